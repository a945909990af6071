#pragma once

// The main window: the reminder list, the 10-second timer that drives the due check,
// the eye-rest trigger and the scheduled power-off, the commands that open every
// other window, and the tray icon the program hides in when minimised.

#include <QMainWindow>
#include <QString>
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/ItemTable.h"
#include "platform/Autostart.h"
#include "platform/Desktop.h"
#include "platform/PowerOff.h"
#include "platform/Sound.h"
#include "ui/Links.h"
#include "ui/Scheduler.h"
#include "ui/SettingsHost.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quillot {
class ReminderEditorDialog;
class AboutDialog;
class AlertWindow;
class EyeRestScreen;
class SettingsDialog;
class CalendarWindow;
class MobileLookupDialog;

// What the main window needs from the world; main() passes the real ones, tests
// pass fakes.
struct MainWindowServices {
    const quillot::Clock& Clock;
    quillot::Desktop& Desktop;
    // Powers the machine off when the scheduled time comes.
    quillot::PowerOff& PowerOff;
    // The start-at-login entry the settings window switches.
    quillot::Autostart& Autostart;
    quillot::SoundPlayerFactory SoundFactory;
    // Whether the desktop offers a system tray; without one, minimising must not
    // hide the window or it could not be reached again.
    std::function<bool()> IsSystemTrayAvailable;
    quillot::WebLinks Links = quillot::DefaultWebLinks();
    // The eye-rest music's player; none: the SoundFactory's.
    quillot::SoundPlayerFactory MusicFactory = {};
    // The alert chime and the default eye-rest music; empty: "提示音.mp3" and "传奇.mp3"
    // beside the data file.
    std::string AlertSoundPath = {};
    std::string DefaultMusicPath = {};
};

// Qt's own texts (the OK, Yes and No buttons) in Chinese, from Qt's zh_CN translation;
// false when that translation is not installed.
bool InstallQtChineseTranslation();

class MainWindow : public QMainWindow, public SettingsHost {
    Q_OBJECT

public:
    // `dataFile` is the System.ini in use.
    MainWindow(std::filesystem::path dataFile, MainWindowServices services,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Scheduled power-off, set by the settings window; off at every start.
    void SetShutInfo(bool isUse, quillot::TimeOfDay aTime) override;
    bool IsUseAutoShut() const override;
    quillot::TimeOfDay AutoShutOffTime() const override;

    // Opens the eye-rest screen with the saved settings; returns when it has closed.
    void PopupEyeScene();
    // The settings window's preview; neither stops the timer nor moves the last time.
    void PreviewEyeScene(bool aIsSceneRandom, int aPreviewStayTime,
                         const std::vector<std::string>& aPreviewScenePaths, bool aIsUseMusic,
                         const QString& aMusicPath) override;

    // The rest of what the settings window needs from here.
    void SetShutStatusText(const QString& text) override;
    quillot::SysSettings SceneSettings() const override;
    std::vector<std::string> SavedScenePaths() const override;
    void ApplySceneSettings(const quillot::SysSettings& settings,
                            const std::vector<std::string>& scenePaths) override;
    quillot::Autostart& StartAtLogin() override;
    // The eye-rest screen or preview now open, if any.
    EyeRestScreen* OpenScene() const { return eyeRestScreen_; }

    // The tick, the reminder table and the settings it shows.
    Scheduler& scheduler() { return *scheduler_; }
    const Scheduler& scheduler() const { return *scheduler_; }
    const std::filesystem::path& DataFile() const override;
    // The alert now open, if any.
    AlertWindow* OpenAlert() const { return alertWindow_; }
    // Panels 0..2 of the status bar.
    QLabel* StatusPanel(int index) const {
        return statusPanels_.at(static_cast<std::size_t>(index));
    }

    // Shows the window in front, also out of the tray: a second start asks for it.
    void bringToFront();

    // Rebuilds the list from the table.
    void RefreshItemList();

    // Commands.
    void btn_AddClick();
    void btn_updateClick();
    void btn_deleteClick();
    void N12Click();
    void btn_SetClick();
    void N1Click();
    void N8Click();
    void N2Click();
    void N3Click();
    void N9Click();
    void N6Click();
    void N14Click();
    void btn_ExitClick();
    void TrayIcon1DblClick();
    void N15Click();
    void ListView1DblClick();

    QFrame* Panel3;
    QToolButton* btn_google;
    QToolButton* btn_googleTrans;
    QToolButton* btn_baidu;
    QToolButton* btn_hao123;
    QToolButton* btn_163;
    QToolButton* btn_sohu;
    QToolButton* btn_taobao;
    QToolButton* btn_myshop;
    QToolButton* BitBtn1;
    QToolButton* btn_close;
    QFrame* Panel1;
    QTreeWidget* ListView1;
    QPushButton* btn_Add;
    QPushButton* btn_update;
    QPushButton* btn_delete;
    QPushButton* btn_Set;
    QPushButton* btn_Exit;
    QSystemTrayIcon* TrayIcon1;
    QMenu* PopupMenu1;
    QMenu* PopupMenu2;
    QMenu* N4;  // 工具
    QAction* N1;
    QAction* N2;
    QAction* N3;
    QMenu* N7;  // 在线
    QAction* N8;
    QAction* N9;
    QMenu* N5;  // 帮助
    QAction* N6;
    QAction* N14;
    QAction* N13;
    QAction* N11;
    QAction* N10;
    QAction* N12;
    QAction* N15;
    QAction* N16;

signals:
    // The window was closed by one of its commands or its close box: the program ends.
    void programEnded();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void BuildControls();
    void BuildMenus();
    void LoadSettings();
    void PopupHint(std::size_t index);
    void FillEditor(ReminderEditorDialog& editor, const QString& itemId);
    void OpenUrl(const QUrl& url);
    // Places a window opened from here at offsets from this window's top and left.
    void PlaceFromMain(QWidget* window, int top, int left);
    // Places, shows and frees the editor, then rebuilds the list.
    void ShowEditor();
    // Asks the platform to power the machine off now.
    void ShutDownComputer();
    quillot::SoundPlayerFactory MusicFactory() const;
    QToolButton* AddSideButton(const QString& tip, const QIcon& icon, int top);

    MainWindowServices services_;
    Scheduler* scheduler_;

    std::array<QLabel*, 3> statusPanels_{};

    // The windows opened from here; empty while closed.
    ReminderEditorDialog* editor_ = nullptr;
    AboutDialog* aboutDialog_ = nullptr;
    AlertWindow* alertWindow_ = nullptr;
    EyeRestScreen* eyeRestScreen_ = nullptr;
    SettingsDialog* settingsDialog_ = nullptr;
    CalendarWindow* calendarWindow_ = nullptr;
    quillot::MobileLookupDialog* mobileLookup_ = nullptr;
};

}  // namespace quillot
