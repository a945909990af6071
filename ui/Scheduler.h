#pragma once

// The program's clockwork without a window: every 10 seconds it checks which reminders
// are due, whether the eyes need a rest and whether the scheduled power-off has come,
// and says so through its signals. It owns the reminder table, the delete queue, the
// eye-rest settings and picture list, and the power-off setting; the windows read them
// here and ask it to change them.

#include <QObject>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/DataFile.h"
#include "core/DueCheck.h"
#include "core/IniFile.h"
#include "core/ReminderTable.h"

class QTimer;

namespace quillot {

class Scheduler : public QObject {
    Q_OBJECT

public:
    static constexpr int kTickMilliseconds = 10000;

    // `clock` must outlive the scheduler. Nothing is read until load().
    Scheduler(std::filesystem::path dataFile, const Clock& clock, QObject* parent = nullptr);
    ~Scheduler() override;

    // What went wrong at the load, for the main window to say.
    struct LoadOutcome {
        IoStatus readStatus;   // the file exists and could not be read: all is empty
        IoStatus pruneStatus;  // expired reminders could not be erased from it
        SyncSettings sync;     // the calendar account
    };
    // Reads the settings, the picture list and the reminders from the data file,
    // leaving out the expired ones; the eye-rest interval counts from now. A failed
    // removal of expired reminders is reported, the table is loaded all the same.
    // `defaultMusic` stands in for an absent MusicPath.
    [[nodiscard]] LoadOutcome load(const std::string& defaultMusic);
    // The same with what LoadSettings gave for this data file a moment ago.
    [[nodiscard]] LoadOutcome load(LoadedSettings loaded);

    // The 10-second tick.
    void start();
    void stop();
    bool isActive() const;
    // The timer behind the tick, so that tests can stretch its interval.
    QTimer* tickTimer() const { return timer_; }

    // One tick: the due check, the eye-rest check, the power-off check, each after the
    // windows the one before opened have closed. The tick stays stopped meanwhile. The
    // first tick of a new day first drops the reminders the load would drop as expired,
    // from the list and from the file.
    void tick();
    // Starts a pass of the due check, unless one waits for an alert's decision.
    void checkReminders();
    void checkEyeRest();
    void checkPowerOff();
    // The alert shown for alertDue() has closed, decided or by its close box: the pass
    // goes on with the next due reminder.
    void alertClosed();
    // Entry `index` has just left the table (the user deleted it): a pass that waits for
    // an alert goes on from the entry after it, which has moved into its place.
    void reminderRemoved(std::size_t index);
    // The eye-rest screen shown for eyeRestDue() has closed: the tick goes on.
    void eyeRestClosed();

    const std::filesystem::path& dataFile() const { return dataFile_; }
    const Clock& clock() const { return clock_; }

    ReminderTable& reminders() { return reminders_; }
    const ReminderTable& reminders() const { return reminders_; }
    // The reminders an alert released for ever, removed when the pass ends.
    std::vector<std::string>& deleteQueue() { return deleteQueue_; }
    const std::vector<std::string>& deleteQueue() const { return deleteQueue_; }
    // True while a pass waits for an alert's decision.
    bool isAlertOpen() const { return pass_.has_value(); }
    // True while the eye-rest screen of a tick is shown.
    bool isEyeRestOpen() const { return eyeRestOpen_; }

    // The eye-rest settings and picture list in force.
    const SysSettings& eyeRestSettings() const { return eyeRestSettings_; }
    const std::vector<std::string>& eyeRestPictures() const { return eyeRestPictures_; }
    // Takes the settings System.ini has just stored; the last rest time stays, so a
    // new interval counts from the last screen or the start.
    void applyEyeRestSettings(const SysSettings& settings, std::vector<std::string> pictures);
    LocalDateTime lastEyeRestTime() const { return lastEyeRestTime_; }

    // The scheduled power-off of this run: off at every start.
    bool isPowerOffScheduled() const { return powerOffScheduled_; }
    TimeOfDay powerOffTime() const { return powerOffTime_; }
    void schedulePowerOff(bool on, TimeOfDay time);

signals:
    // Reminder `index` of the table is due. The receiver shows it and calls
    // alertClosed() once it has closed; the tick stays stopped meanwhile.
    void alertDue(std::size_t index);
    // The table changed after alerts: lists showing it must be rebuilt.
    void remindersChanged();
    // The eye-rest interval has passed; the receiver shows the screen and calls
    // eyeRestClosed() once it has closed (at once if it shows none).
    void eyeRestDue();
    // The scheduled power-off time has come; asked again on every tick inside its window.
    void powerOffDue();

private:
    // Shows the next due reminder of the pass, or ends the pass and goes on with the tick.
    void resumePass();
    // Starts the tick again and runs its power-off check if the tick waits for it.
    void endEyeRestCheck();
    // On the first tick of a new day, drops what can no longer fire.
    void pruneOnNewDay();

    std::filesystem::path dataFile_;
    const Clock& clock_;
    QTimer* timer_;

    ReminderTable reminders_;
    std::vector<std::string> deleteQueue_;
    // The pass that waits for an alert's decision.
    std::optional<DuePass> pass_;
    // The day of the load or of the last tick.
    Date day_{};
    bool eyeRestOpen_ = false;
    // What of the tick is left to run once the windows of its earlier checks are closed.
    bool eyeRestCheckPending_ = false;
    bool powerOffCheckPending_ = false;

    SysSettings eyeRestSettings_;
    std::vector<std::string> eyeRestPictures_;
    LocalDateTime lastEyeRestTime_;

    bool powerOffScheduled_ = false;
    TimeOfDay powerOffTime_{0};
};

}  // namespace quillot
