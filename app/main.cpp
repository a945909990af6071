#include <QApplication>
#include <QPixmapCache>
#include <QSystemTrayIcon>

#include "core/DataFile.h"
#include "platform/Autostart.h"
#include "platform/Desktop.h"
#include "platform/Music.h"
#include "platform/PowerOff.h"
#include "platform/Sound.h"
#include "ui/MainWindow.h"
#include "ui/Pictures.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillot"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillot"));
    // The program lives on in the tray, and alerts come and go while the main window
    // is hidden there: only the main window's closing ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    QApplication::setStyle(new quillot::DrawnIconsStyle(QApplication::style()->name()));
    // The style caches the frames it draws under keys that include the palette, and a
    // window that sets its own colours (the alert, the calendar) has a new palette,
    // so new keys, at every opening: the entries of closed windows piled up to the
    // cache's limit, 10 MB by default, before any went. A small limit keeps what the
    // open window draws and lets the rest go.
    QPixmapCache::setCacheLimit(256);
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
