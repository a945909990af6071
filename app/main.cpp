#include <QApplication>
#include <QSystemTrayIcon>

#include "core/DataFile.h"
#include "platform/Autostart.h"
#include "platform/Desktop.h"
#include "platform/Music.h"
#include "platform/PowerOff.h"
#include "platform/Sound.h"
#include "ui/MainWindow.h"

int main(int argc, char** argv) {
    // Qt's ffmpeg media backend crashes on machines without a sound device.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");

    // Window placement and stay-on-top need X11: on a Wayland session run on XWayland
    // unless the user chose a platform.
    const bool waylandSession =
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && waylandSession &&
        !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication app(argc, argv);
    // No display name: Qt would append it to every caption.
    QApplication::setApplicationName(QStringLiteral("Quillot"));
    quillot::UseChineseLocale();
    // For the screenshot script: a dark theme as a dark desktop would give.
    if (qEnvironmentVariableIsSet("QUILLOT_DARK")) quillot::UseDarkFusionTheme();
    // The program lives on in the tray, and alerts come and go while the main window
    // is hidden there: only the main window's closing ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    // Qt's own buttons (OK, Yes, No) in Chinese.
    quillot::InstallQtChineseTranslation();

    quillot::SystemClock clock;
    quillot::SystemDesktop desktop;
    quillot::LogindPowerOff powerOff;
    quillot::XdgAutostart autostart(QCoreApplication::applicationFilePath());
    quillot::MainWindowServices services{
        clock, desktop, powerOff, autostart, quillot::MediaSoundPlayerFactory(), [] {
            return QSystemTrayIcon::isSystemTrayAvailable();
        }};
    services.MusicFactory = quillot::MusicPlayerFactory();
    const std::filesystem::path dataFile = quillot::DataFilePath(
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()));

    quillot::MainWindow mainWindow(dataFile, std::move(services));
    QObject::connect(&mainWindow, &quillot::MainWindow::programEnded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    mainWindow.show();
    return QApplication::exec();
}
