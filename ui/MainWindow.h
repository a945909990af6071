#pragma once

// The main window: the reminder list, the 10-second timer that drives the due check,
// the eye-rest trigger and the scheduled power-off, the commands that open every
// other window, and the tray icon the program hides in when minimised.

#include <QMainWindow>
#include <QString>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/ReminderTable.h"
#include "platform/Autostart.h"
#include "platform/Desktop.h"
#include "platform/PowerOff.h"
#include "platform/Sound.h"
#include "ui/Links.h"
#include "ui/Scheduler.h"
#include "ui/SettingsHost.h"
#include "ui/SyncServices.h"

class QAction;
class QDialog;
class QFrame;
class QLabel;
class QMenu;
class QProgressDialog;
class QPushButton;
class QSystemTrayIcon;
class QThread;
class QTimer;
class QToolButton;
class QTreeView;

namespace quillot {
class ReminderEditorDialog;
class AboutDialog;
class AlertWindow;
class EyeRestScreen;
class SettingsDialog;
class SyncController;
class SyncPasswordDialog;
class CalendarWindow;
class MobileLookupDialog;
class ReminderListModel;
struct ImportJob;

// The calendar file a command asks for: one to write, or one to read.
enum class CalendarFileRole { Export, Import };
// Asks for a calendar file over `parent` and hands its path to `chosen` once picked;
// `chosen` is never called when the user gives up.
using CalendarFileChooser = std::function<void(QWidget* parent, CalendarFileRole role,
                                               std::function<void(const QString&)> chosen)>;
// The desktop's file dialog, opened without an event loop of its own.
void AskForCalendarFile(QWidget* parent, CalendarFileRole role,
                        std::function<void(const QString&)> chosen);

// What the main window needs from the world; main() passes the real ones, tests
// pass fakes.
struct MainWindowServices {
    const quillot::Clock& clock;
    quillot::Desktop& desktop;
    // Powers the machine off when the scheduled time comes.
    quillot::PowerOff& powerOff;
    // The start-at-login entry the settings window switches.
    quillot::Autostart& autostart;
    // Players for the alert chime and the eye-rest music.
    quillot::SoundPlayerFactory soundFactory;
    // Whether the desktop offers a system tray; without one, minimising must not
    // hide the window or it could not be reached again.
    std::function<bool()> isSystemTrayAvailable;
    quillot::WebLinks links = quillot::DefaultWebLinks();
    // The alert chime (empty: "提示音.mp3" beside the data file) and the default eye-rest
    // music (empty: none).
    std::string alertSoundPath = {};
    std::string defaultMusicPath = {};
    // What LoadSettings gives for the data file, read while the program started;
    // none: the window reads the file as it is built.
    std::function<LoadedSettings()> takeStartupSettings = {};
    // The system's zone (IANA name) for the times of exported and imported events;
    // empty: floating local times.
    std::string timeZone = {};
    // The file dialogs of the export and import commands.
    CalendarFileChooser chooseCalendarFile = AskForCalendarFile;
    // The calendar server and the password store; none: sync cannot be set up.
    SyncServices sync = {};
};

class MainWindow : public QMainWindow, public SettingsHost {
    Q_OBJECT

public:
    // `dataFile` is the System.ini in use.
    MainWindow(std::filesystem::path dataFile, MainWindowServices services,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Scheduled power-off, set by the settings window; off at every start.
    void schedulePowerOff(bool on, quillot::TimeOfDay time) override;
    bool isPowerOffScheduled() const override;
    quillot::TimeOfDay powerOffTime() const override;

    // Opens the eye-rest screen with the saved settings; the scheduler hears when it
    // has closed.
    void showEyeRest();
    // The settings window's preview; neither stops the timer nor moves the last time.
    void previewEyeRest(bool isRandom, int stayMilliseconds,
                        const std::vector<std::string>& pictures, bool isUseMusic,
                        const QString& musicPath) override;

    // The rest of what the settings window needs from here.
    void setPowerOffStatusText(const QString& text) override;
    quillot::SysSettings eyeRestSettings() const override;
    std::vector<std::string> savedEyeRestPictures() const override;
    void applyEyeRestSettings(const quillot::SysSettings& settings,
                              const std::vector<std::string>& pictures) override;
    quillot::Autostart& startAtLogin() override;
    quillot::SyncSettings syncSettings() const override;
    QString syncPassword() const override;
    SyncServices::Discover calendarDiscovery() const override;
    void applySyncSettings(const quillot::SyncSettings& settings, const QString& password) override;
    SyncController& syncController() { return *sync_; }
    // The password prompt of the start, while open.
    SyncPasswordDialog* openPasswordPrompt() const { return passwordPrompt_; }
    // The eye-rest screen or preview now open, if any.
    EyeRestScreen* openEyeRestScreen() const { return eyeRestScreen_; }

    // The tick, the reminder table and the settings it shows.
    Scheduler& scheduler() { return *scheduler_; }
    const Scheduler& scheduler() const { return *scheduler_; }
    const std::filesystem::path& dataFile() const override;
    // The alert now open, if any.
    AlertWindow* openAlert() const { return alertWindow_; }
    // Panels 0..2 of the status bar.
    QLabel* statusPanel(int index) const {
        return statusPanels_.at(static_cast<std::size_t>(index));
    }

    // Rebuilds the list from the table.
    void refreshList();

public slots:
    // The commands behind the buttons, menus and tray.
    void addReminder();
    void editSelectedReminder();
    void deleteSelectedReminder();
    void deleteAllReminders();
    void openSettings();
    void openCalendar();
    void openMobileLookup();
    void startTextEditor();
    void startCalculator();
    void openTranslator();
    void openAbout();
    // Asks for a file and writes every reminder into it as an iCalendar file.
    void exportCalendar();
    // Asks for an iCalendar file and merges its events into the reminders, on a worker
    // thread behind a progress dialog that can cancel it.
    void importCalendar();
    void showHelp();
    // "立即同步".
    void syncNow();
    void exitProgram();
    void restoreFromTray();
    void editOnDoubleClick();

signals:
    // The window was closed by one of its commands or its close box: the program ends.
    void programEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The Id of the row chosen in the list.
    std::optional<std::string> selectedReminderId() const;
    void placeAndStart();
    void buildControls();
    void buildMenus();
    // Shows the tray icon while a tray is there to hold it.
    void showTrayIconWhenTrayAppears();
    void loadSettings();
    void showAlert(std::size_t index);
    void fillEditor(ReminderEditorDialog& editor, const QString& reminderId);
    void openUrl(const QUrl& url);
    // Places a window opened from here at offsets from this window's top and left.
    void placeFromMain(QWidget* window, int top, int left);
    // Places and opens the editor; once closed it is freed and the list rebuilt.
    void showEditor();
    // Opens `dialog` modal to this window; once it has closed, `onClosed` runs and the
    // dialog is freed.
    void openFromMain(QDialog* dialog, std::function<void()> onClosed);
    // A new eye-rest screen over every window; `onClosed` runs once it has closed.
    EyeRestScreen* openEyeRest(std::function<void()> onClosed);
    // Asks the platform to power the machine off now.
    void powerOffNow();
    void writeCalendar(const QString& file);
    void startImport(const QString& file);
    // The worker has ended: says what the import did.
    void finishImport(const QString& file);
    // At start: the account the load read, its password from the store (or the user),
    // then the first sync.
    void startSync();
    void askForSyncPassword(const SyncSettings& settings, bool keptInMemory);
    // Something the server should hear of changed here.
    void noteLocalChange();
    void showSyncStarted();
    // Takes what the sync changed into the table and says how it went.
    void finishSync(const SyncOutcome& outcome);
    void setSyncStatus(const QString& text);
    // A reminder the server deleted leaves the table as a deleted one does.
    void forgetRemovedReminder(const std::string& section, const std::string& uid);
    QToolButton* addSideButton(const char* name, const QString& tip, const QIcon& icon, int top);

    MainWindowServices services_;
    Scheduler* scheduler_;

    std::array<QLabel*, 3> statusPanels_{};

    QFrame* sideBar_ = nullptr;
    QToolButton* googleButton_ = nullptr;
    QToolButton* googleTranslateButton_ = nullptr;
    QToolButton* baiduButton_ = nullptr;
    QToolButton* hao123Button_ = nullptr;
    QToolButton* netEaseButton_ = nullptr;
    QToolButton* sohuButton_ = nullptr;
    QToolButton* taobaoButton_ = nullptr;
    QToolButton* shopButton_ = nullptr;
    QToolButton* shop2Button_ = nullptr;
    QToolButton* sideExitButton_ = nullptr;
    QFrame* listPanel_ = nullptr;
    QTreeView* reminderList_ = nullptr;
    ReminderListModel* listModel_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* editButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* settingsButton_ = nullptr;
    QPushButton* exitButton_ = nullptr;
    QSystemTrayIcon* trayIcon_ = nullptr;
    QMenu* listMenu_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QMenu* toolsMenu_ = nullptr;  // 工具
    QAction* calendarAction_ = nullptr;
    QAction* notepadAction_ = nullptr;
    QAction* calculatorAction_ = nullptr;
    QMenu* onlineMenu_ = nullptr;  // 在线
    QAction* mobileLookupAction_ = nullptr;
    QAction* translateAction_ = nullptr;
    QMenu* helpMenu_ = nullptr;  // 帮助
    QAction* aboutAction_ = nullptr;
    QAction* helpAction_ = nullptr;
    QAction* exportAction_ = nullptr;
    QAction* importAction_ = nullptr;
    QAction* syncNowAction_ = nullptr;
    QAction* traySyncAction_ = nullptr;
    QAction* listAddAction_ = nullptr;
    QAction* listEditAction_ = nullptr;
    QAction* listDeleteAction_ = nullptr;
    QAction* deleteAllAction_ = nullptr;
    QAction* showAction_ = nullptr;
    QAction* trayExitAction_ = nullptr;
    QTimer* trayWatch_ = nullptr;

    // The windows opened from here; empty while closed.
    ReminderEditorDialog* editor_ = nullptr;
    AboutDialog* aboutDialog_ = nullptr;
    AlertWindow* alertWindow_ = nullptr;
    EyeRestScreen* eyeRestScreen_ = nullptr;
    SettingsDialog* settingsDialog_ = nullptr;
    CalendarWindow* calendarWindow_ = nullptr;
    quillot::MobileLookupDialog* mobileLookup_ = nullptr;
    // The import under way, if any.
    std::shared_ptr<ImportJob> importJob_;
    QThread* importThread_ = nullptr;
    QProgressDialog* importProgress_ = nullptr;
    SyncController* sync_ = nullptr;
    // The account the load read, until startSync takes it.
    SyncSettings startupSync_;
    SyncPasswordDialog* passwordPrompt_ = nullptr;
    // What the last sync reported as not fit for a reminder, shown while open.
    QDialog* syncNotes_ = nullptr;
};

}  // namespace quillot
