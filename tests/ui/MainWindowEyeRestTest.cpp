// The main window's eye-rest trigger, preview, settings window and scheduled power-off,
// wired to the picture window, the settings window and a fake power-off.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "WindowChecks.h"
#include "core/Clock.h"
#include "core/IniFile.h"
#include "mock/FakeAutostart.h"
#include "mock/FakeDesktop.h"
#include "mock/FakePowerOff.h"
#include "mock/FakeSound.h"
#include "platform/Autostart.h"
#include "platform/Desktop.h"
#include "platform/PowerOff.h"
#include "platform/Sound.h"
#include "ui/EyeRestScreen.h"
#include "ui/MainWindow.h"
#include "ui/SettingsDialog.h"

using namespace quillot;
using quillot::testing::Child;

using namespace std::chrono;
using namespace std::chrono_literals;
using quillot::LocalDateTime;

namespace {

// Qt Test cases that run a real MainWindow on a fixed clock with a fake desktop, sound, autostart
// and power-off. Before each test init() renews the fakes it replaces, then MakeMain() writes the
// ini text and opens a window on it. The tests set the clock and call scheduler().tick() by hand,
// so time moves only when a test moves it. Modal windows are answered by WhenModal(), which has to
// be armed before the call that opens the window, since that call may not return until the window
// closes.
LocalDateTime At(int hour, int minute, int second = 0) {
    return {year_month_day{year{2030}, June, day{10}},
            hours(hour) + minutes(minute) + seconds(second)};
}

// Calls `answer` with the next modal window that shows.
void WhenModal(std::function<void(QWidget*)> answer) {
    // Timers keep firing inside a modal window's own event loop, so the answer arrives even while
    // the caller is blocked there. The timer has no parent and deletes itself once it has found a
    // window.
    auto* poll = new QTimer();
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return;
        // Stopped before the answer runs: an answer may start a nested event loop, in which a
        // running timer would fire again and answer twice. deleteLater() waits for control to
        // return to this loop, so the captured `answer` lives through the call.
        poll->stop();
        poll->deleteLater();
        answer(modal);
    });
    poll->start(5);
}

}  // namespace

class MainWindowEyeRestTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> MakeMain(const std::string& ini) {
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before MainWindow opens it.
        std::ofstream(dataFile_, std::ios::binary) << ini;
        MainWindowServices services{
            *clock_, desktop_, powerOff_, autostart_, quillot::FakeSoundPlayerFactory(sounds_), [] {
                return true;
            }};
        auto window = std::make_unique<MainWindow>(dataFile_, std::move(services));
        // An hour (3,600,000 ms) is longer than a test runs, so no tick comes by itself. The timer
        // is still started because the tests check isActive().
        window->scheduler().tickTimer()->setInterval(60 * 60 * 1000);
        window->scheduler().tickTimer()->start();
        return window;
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        dataFile_ = std::filesystem::path(dir_->path().toStdString()) / "System.ini";
        // The start of the eye-rest count: an interval of 60 minutes is measured from 10:00.
        clock_ = std::make_unique<quillot::FixedClock>(At(10, 0));
        sounds_ = std::make_shared<quillot::FakeSoundLog>();
        // The fakes held by value last for the whole run, so they are reset here or the calls of
        // one test would count in the next.
        powerOff_ = {};
        autostart_ = {};
    }

    // A rest is due only once more than the interval has passed: from 10:00 with 60 minutes,
    // 11:00:00 opens nothing and 11:00:10 opens the screen. The tick timer rests while the screen
    // is open and runs again afterwards.
    void eyeRestOpensWhenDueAndTheTimerStartsAgain() {
        auto main = MakeMain("[SysSet]\nIsUseScene=1\nEyeSightTime=60\nSceneStayTime=0\n");
        clock_->set(At(11, 0));
        int opened = 0;
        main->scheduler().tick();  // exactly 60 minutes: not yet
        QVERIFY(main->openEyeRestScreen() == nullptr);
        QVERIFY(
            main->scheduler().tickTimer()->isActive());  // started again when nothing opened, too
        clock_->set(At(11, 0, 10));
        QString info;
        bool timerStoppedMeanwhile = false;
        WhenModal([&](QWidget* modal) {
            auto* screen = qobject_cast<EyeRestScreen*>(modal);
            QVERIFY(screen != nullptr);
            // A failed QVERIFY leaves only this lambda, so the count goes up after the cast is
            // checked; `opened == 1` below then proves that an EyeRestScreen came.
            ++opened;
            info = Child<QLabel>(*screen, "infoLabel")->text();
            timerStoppedMeanwhile = !main->scheduler().tickTimer()->isActive();
            QVERIFY(main->openEyeRestScreen() == screen);
            Child<QToolButton>(*screen, "exitButton")->click();
        });
        main->scheduler().tick();
        QTRY_VERIFY(opened == 1 && main->openEyeRestScreen() == nullptr);
        QCOMPARE(opened, 1);
        QCOMPARE(info, QStringLiteral("60分钟时间到,请注意保护视力......"));
        QVERIFY(timerStoppedMeanwhile);
        QVERIFY(main->scheduler().tickTimer()->isActive());
        QVERIFY(main->openEyeRestScreen() == nullptr);
        QCOMPARE(main->scheduler().lastEyeRestTime(), At(11, 0, 10));
    }

    // With an interval of 1 minute a rest is long due at 10:05. The tick must open no second
    // screen over the preview, yet lastEyeRestTime still moves to 10:05.
    void triggerDuringAPreviewIsSkipped() {
        auto main = MakeMain("[SysSet]\nIsUseScene=1\nEyeSightTime=1\n");
        clock_->set(At(10, 5));
        int modals = 0;
        WhenModal([&](QWidget* modal) {
            ++modals;
            auto* screen = qobject_cast<EyeRestScreen*>(modal);
            QVERIFY(screen != nullptr && screen->isPreview());
            QVERIFY(Child<QLabel>(*screen, "infoLabel")->text().isEmpty());
            main->scheduler().tick();  // due, but the preview is open
            QCOMPARE(main->scheduler().lastEyeRestTime(), At(10, 5));
            Child<QToolButton>(*screen, "exitButton")->click();
        });
        main->previewEyeRest(false, 0, {}, false, QString());
        QTRY_VERIFY(modals == 1 && main->openEyeRestScreen() == nullptr);
        QCOMPARE(modals, 1);
        QVERIFY(main->scheduler().tickTimer()->isActive());
        QVERIFY(main->openEyeRestScreen() == nullptr);
    }

    void settingsWindowAppliesToTheMainWindow() {
        auto main = MakeMain("[SysSet]\nIsUseScene=0\n[ScenePic]\nScenePath0=/a.jpg\nfoo=/b.jpg\n");
        // A known position for the offsets checked below: from (200, 150) the settings window is
        // expected at (240, 180), give or take 4 pixels.
        main->move(200, 150);
        QPoint at;
        int width = 0;
        WhenModal([&](QWidget* modal) {
            auto* settings = qobject_cast<SettingsDialog*>(modal);
            QVERIFY(settings != nullptr);
            at = settings->pos();
            width = settings->frameGeometry().width();
            QCOMPARE(Child<QListWidget>(*settings, "pictureList")->count(), 2);
            Child<QLineEdit>(*settings, "powerOffTimeEdit")->setText(QStringLiteral("22:30"));
            Child<QCheckBox>(*settings, "powerOffCheck")->setChecked(true);
            Child<QCheckBox>(*settings, "eyeRestCheck")->setChecked(true);
            Child<QCheckBox>(*settings, "startAtLoginCheck")->setChecked(true);
            Child<QSpinBox>(*settings, "eyeRestIntervalSpin")->setValue(30);
            // Removes /a.jpg, so that /b.jpg, stored under the key foo, is the one picture left.
            Child<QListWidget>(*settings, "pictureList")->takeItem(0);
            // Armed before the click, which opens a message box with its own loop. The settings
            // window is still the active modal window now, but this timer cannot fire until that
            // loop runs, and by then the box is on top.
            WhenModal(
                [](QWidget* box) { qobject_cast<QMessageBox*>(box)->buttons().first()->click(); });
            Child<QPushButton>(*settings, "okButton")->click();
        });
        main->openSettings();
        QTRY_VERIFY(!at.isNull() && QApplication::activeModalWidget() == nullptr);
        // 30 below the main window; 40 right of it, unless the wider window would then
        // reach past the work area, which keeps it inside.
        QVERIFY(qAbs(at.y() - (main->pos().y() + 30)) <= 4);
        // QRect::right() is the last column inside the area, so one more gives the edge.
        const int right = main->screen()->availableGeometry().right() + 1;
        // The offscreen platform may shift a fresh window by its 2-px frame.
        QVERIFY2(qAbs(at.x() - (main->pos().x() + 40)) <= 4 || at.x() + width <= right + 4,
                 qPrintable(QStringLiteral("%1+%2 past %3").arg(at.x()).arg(width).arg(right)));
        QVERIFY(main->isPowerOffScheduled());
        QCOMPARE(main->powerOffTime(), quillot::TimeOfDay(22h + 30min));
        QCOMPARE(main->statusPanel(1)->text(), QStringLiteral("当前设定 22:30自动关机"));
        QVERIFY(main->scheduler().eyeRestSettings().IsUseScene);
        QCOMPARE(main->scheduler().eyeRestSettings().EyeSightTime, 30);
        QCOMPARE(main->scheduler().eyeRestPictures(), std::vector<std::string>{"/b.jpg"});
        QVERIFY(autostart_.enabled);
        // Read back from the file to show that the change was saved and not just applied. The key
        // foo stays and ScenePath0 is listed after it.
        const auto saved = quillot::IniDocument::load(dataFile_);
        QCOMPARE(saved.keyNames("ScenePic"), (std::vector<std::string>{"foo", "ScenePath0"}));
    }

    // Power-off is asked for on each tick after 22:30:00 and before 22:35:00, both ends excluded.
    void scheduledPowerOffWindow() {
        auto main = MakeMain("");
        main->schedulePowerOff(true, 22h + 30min);
        const struct {
            LocalDateTime now;
            // Running total after the tick, not the calls of that tick: 22:34:59 adds a second
            // call and 22:35:00 adds none.
            int calls;
        } ticks[] = {{At(22, 29, 59), 0},
                     {At(22, 30, 0), 0},
                     {At(22, 30, 1), 1},
                     {At(22, 34, 59), 2},
                     {At(22, 35, 0), 2}};
        for (const auto& tick : ticks) {
            clock_->set(tick.now);
            main->scheduler().tick();
            QCOMPARE(powerOff_.calls, tick.calls);
        }
        main->schedulePowerOff(false, 22h + 30min);
        // Back inside the window, so only the cancelled schedule can keep the total at 2.
        clock_->set(At(22, 31));
        main->scheduler().tick();
        QCOMPARE(powerOff_.calls, 2);
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::filesystem::path dataFile_;
    // The window works on this clock, so it must outlive the window. Each test's window is a local
    // and is gone before init() replaces the clock.
    std::unique_ptr<quillot::FixedClock> clock_;
    quillot::FakeDesktop desktop_;
    std::shared_ptr<quillot::FakeSoundLog> sounds_;
    quillot::FakePowerOff powerOff_;
    quillot::FakeAutostart autostart_;
};

QTEST_MAIN(MainWindowEyeRestTest)
#include "MainWindowEyeRestTest.moc"
