#include "ui/Main.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include "core/DataFile.h"
#include "platform/Autostart.h"
#include "platform/Desktop.h"
#include "platform/Music.h"
#include "platform/PowerOff.h"
#include "platform/Sound.h"
#include "ui/Pictures.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillot"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillot"));
    // The program lives on in the tray, and alerts come and go while the main window
    // is hidden there: only the main window's closing ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    QApplication::setStyle(new quillot::DrawnIconsStyle(QApplication::style()->name()));
    // Qt's own buttons (OK, Yes, No) in Chinese.
    InstallQtChineseTranslation();

    quillot::SystemClock clock;
    quillot::SystemDesktop desktop;
    quillot::LogindPowerOff powerOff;
    quillot::XdgAutostart autostart(QCoreApplication::applicationFilePath());
    MainServices services{clock, desktop, quillot::MediaSoundPlayerFactory(),
                          [] { return QSystemTrayIcon::isSystemTrayAvailable(); }};
    services.PowerOff = &powerOff;
    services.Autostart = &autostart;
    services.MusicFactory = quillot::MusicPlayerFactory();
    const std::filesystem::path dataFile = quillot::DataFilePath(
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()));

    Tfrm_Main mainWindow(dataFile, std::move(services));
    QObject::connect(&mainWindow, &Tfrm_Main::programEnded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    mainWindow.show();
    return QApplication::exec();
}
