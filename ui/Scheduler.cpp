/*
 * Runs the tick as a chain that breaks off at each window and is picked up when it closes. tick()
 * goes through checkReminders(), resumePass(), checkEyeRest() and endEyeRestCheck() to
 * checkPowerOff(); where a window is due, the chain emits a signal and returns with the timer
 * stopped. alertClosed() or eyeRestClosed() must then be called, or the timer stays stopped.
 */
#include "ui/Scheduler.h"

#include <QTimer>
#include <utility>

#include "core/EyeRest.h"
#include "core/PowerOffTime.h"

namespace quillot {

Scheduler::Scheduler(std::filesystem::path dataFile, const Clock& clock, QObject* parent)
    : QObject(parent), dataFile_(std::move(dataFile)), clock_(clock), timer_(new QTimer(this)) {
    timer_->setInterval(kTickMilliseconds);
    connect(timer_, &QTimer::timeout, this, &Scheduler::tick);
}

Scheduler::~Scheduler() = default;

Scheduler::LoadOutcome Scheduler::load(const std::string& defaultMusic) {
    return load(LoadSettings(dataFile_, clock_.now(), defaultMusic));
}

Scheduler::LoadOutcome Scheduler::load(LoadedSettings loaded) {
    eyeRestSettings_ = loaded.Settings;
    // The eye-rest interval counts from the start of the program.
    lastEyeRestTime_ = clock_.now();
    // The load has already dropped what expired by this day, so ticks on the same date skip the
    // pruning.
    day_ = lastEyeRestTime_.date;
    eyeRestPictures_ = std::move(loaded.EyeRestPictures);
    reminders_ = std::move(loaded.Reminders);
    return {loaded.ReadStatus, loaded.PruneStatus, std::move(loaded.Sync)};
}

void Scheduler::start() {
    timer_->start();
}

void Scheduler::stop() {
    timer_->stop();
}

bool Scheduler::isActive() const {
    return timer_->isActive();
}

void Scheduler::tick() {
    // Only a direct call gets here while a window of an earlier tick is open.
    if (isAlertOpen() || eyeRestOpen_) return;
    // These flags carry the rest of the tick across open windows. A direct checkReminders() or
    // checkEyeRest() leaves them false, so it ends after its own check.
    eyeRestCheckPending_ = true;
    powerOffCheckPending_ = true;
    pruneOnNewDay();
    checkReminders();
}

void Scheduler::pruneOnNewDay() {
    const Date today = clock_.now().date;
    if (today == day_) return;
    day_ = today;
    const std::size_t before = reminders_.size();
    // A file that cannot take it keeps the sections until the next start tries again;
    // the due rule never fires them meanwhile.
    (void)PruneExpiredReminders(dataFile_, reminders_, today);
    if (reminders_.size() != before) emit remindersChanged();
}

void Scheduler::reminderRemoved(std::size_t index) {
    if (pass_) pass_->entryRemoved(index);
}

void Scheduler::checkReminders() {
    if (pass_) return;
    pass_.emplace(reminders_, deleteQueue_, clock_);
    resumePass();
}

void Scheduler::resumePass() {
    if (const std::optional<std::size_t> index = pass_->next()) {
        // Stopped before the signal: a receiver may call alertClosed() inside the emit, and
        // stopping afterwards would undo its restart of the timer.
        timer_->stop();
        emit alertDue(*index);
        return;
    }
    // Read before reset() destroys the pass. The pass is gone before remindersChanged(), so its
    // receivers find isAlertOpen() false.
    const bool showedAlert = pass_->showedAlert();
    pass_.reset();
    if (showedAlert) emit remindersChanged();
    if (std::exchange(eyeRestCheckPending_, false)) checkEyeRest();
}

void Scheduler::alertClosed() {
    if (!pass_) return;
    // The interval counts from the moment the alert closed.
    timer_->start();
    resumePass();
}

void Scheduler::checkEyeRest() {
    timer_->stop();
    const LocalDateTime now = clock_.now();
    if (IsEyeRestDue(eyeRestSettings_.IsUseScene, lastEyeRestTime_.moment(),
                     eyeRestSettings_.EyeSightTime, now.moment())) {
        // Set when the screen opens, not when it closes, so the time it is shown counts towards
        // the next interval.
        lastEyeRestTime_ = now;
        eyeRestOpen_ = true;
        emit eyeRestDue();
        return;
    }
    endEyeRestCheck();
}

void Scheduler::eyeRestClosed() {
    // A second call for the same screen finds the flag already false and does nothing.
    if (!std::exchange(eyeRestOpen_, false)) return;
    endEyeRestCheck();
}

void Scheduler::endEyeRestCheck() {
    timer_->start();
    if (std::exchange(powerOffCheckPending_, false)) checkPowerOff();
}

void Scheduler::checkPowerOff() {
    if (IsPowerOffDue(powerOffScheduled_, powerOffTime_, clock_.now().time)) emit powerOffDue();
}

void Scheduler::applyEyeRestSettings(const SysSettings& settings,
                                     std::vector<std::string> pictures) {
    eyeRestSettings_ = settings;
    eyeRestPictures_ = std::move(pictures);
}

void Scheduler::schedulePowerOff(bool on, TimeOfDay time) {
    powerOffScheduled_ = on;
    powerOffTime_ = time;
}

}  // namespace quillot
