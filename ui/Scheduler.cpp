#include "ui/Scheduler.h"

#include <QTimer>

#include "core/AutoShut.h"
#include "core/DueCheck.h"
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
    checkItems();
    checkEyeRest();
    checkPowerOff();
}

void Scheduler::checkItems() {
    CheckItemsHooks hooks;
    hooks.IsAlertOpen = [this] { return alertOpen_; };
    hooks.PopupHint = [this](std::size_t index) {
        // The alert runs its own event loop: no tick may start a second pass inside it.
        timer_->stop();
        alertOpen_ = true;
        emit alertDue(index);
        alertOpen_ = false;
        timer_->start();
    };
    hooks.RefreshItemList = [this] { emit itemsChanged(); };
    CheckItems(items_, deleteQueue_, clock_, hooks);
}

void Scheduler::checkEyeRest() {
    timer_->stop();
    const LocalDateTime now = clock_.Now();
    if (IsEyeSceneDue(sceneSettings_.IsUseScene, lastSceneTime_.Moment(),
                      sceneSettings_.EyeSightTime, now.Moment())) {
        lastSceneTime_ = now;
        emit eyeRestDue();
    }
    timer_->start();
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
