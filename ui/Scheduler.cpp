#include "ui/Scheduler.h"

#include <QTimer>
#include <utility>

#include "core/AutoShut.h"
#include "core/EyeRest.h"

namespace quillot {

Scheduler::Scheduler(std::filesystem::path dataFile, const Clock& clock, QObject* parent)
    : QObject(parent), dataFile_(std::move(dataFile)), clock_(clock), timer_(new QTimer(this)) {
    timer_->setInterval(kTickMilliseconds);
    connect(timer_, &QTimer::timeout, this, &Scheduler::tick);
}

Scheduler::~Scheduler() = default;

Scheduler::LoadOutcome Scheduler::Load(const std::string& defaultMusic) {
    return Load(LoadSettings(dataFile_, clock_.Now(), defaultMusic));
}

Scheduler::LoadOutcome Scheduler::Load(LoadedSettings loaded) {
    sceneSettings_ = loaded.Settings;
    // The eye-rest interval counts from the start of the program.
    lastSceneTime_ = clock_.Now();
    scenePaths_ = std::move(loaded.ScenePaths);
    items_ = std::move(loaded.Items);
    return {loaded.ReadStatus, loaded.PruneStatus};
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
    eyeRestCheckPending_ = true;
    powerOffCheckPending_ = true;
    checkItems();
}

void Scheduler::checkItems() {
    if (pass_) return;
    pass_.emplace(items_, deleteQueue_, clock_);
    resumePass();
}

void Scheduler::resumePass() {
    if (const std::optional<std::size_t> index = pass_->next()) {
        timer_->stop();
        emit alertDue(*index);
        return;
    }
    const bool showedAlert = pass_->showedAlert();
    pass_.reset();
    if (showedAlert) emit itemsChanged();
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
    const LocalDateTime now = clock_.Now();
    if (IsEyeSceneDue(sceneSettings_.IsUseScene, lastSceneTime_.Moment(),
                      sceneSettings_.EyeSightTime, now.Moment())) {
        lastSceneTime_ = now;
        eyeRestOpen_ = true;
        emit eyeRestDue();
        return;
    }
    endEyeRestCheck();
}

void Scheduler::eyeRestClosed() {
    if (!std::exchange(eyeRestOpen_, false)) return;
    endEyeRestCheck();
}

void Scheduler::endEyeRestCheck() {
    timer_->start();
    if (std::exchange(powerOffCheckPending_, false)) checkPowerOff();
}

void Scheduler::checkPowerOff() {
    if (IsAutoShutDue(powerOffScheduled_, powerOffTime_, clock_.Now().time)) emit powerOffDue();
}

void Scheduler::applySceneSettings(const SysSettings& settings,
                                   std::vector<std::string> scenePaths) {
    sceneSettings_ = settings;
    scenePaths_ = std::move(scenePaths);
}

void Scheduler::schedulePowerOff(bool on, TimeOfDay time) {
    powerOffScheduled_ = on;
    powerOffTime_ = time;
}

}  // namespace quillot
