#include <QApplication>
#include <QPixmapCache>
#include <QSystemTrayIcon>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "core/AtomicFile.h"
#include "core/CommandLine.h"
#include "core/DataFile.h"
#include "core/DataFileMessages.h"
#include "core/DataLocation.h"
#include "core/ICalendar.h"
#include "core/IniDocument.h"
#include "core/ReminderTable.h"
#include "core/Version.h"
#include "platform/Autostart.h"
#include "platform/Desktop.h"
#include "platform/PasswordStore.h"
#include "platform/PowerOff.h"
#include "platform/SingleInstance.h"
#include "platform/Sound.h"
#include "platform/SyncModule.h"
#include "ui/Appearance.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"
#include "ui/Pictures.h"

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The facts the data location is decided from. The executable's folder is the real
// file's, so that a link in ~/bin to a portable copy still finds its System.ini.
quillot::DataLocationFacts GatherFacts(const std::string& dataOption) {
    namespace fs = std::filesystem;
    std::error_code error;
    quillot::DataLocationFacts facts;
    const fs::path executable = fs::canonical("/proc/self/exe", error);
    if (!error) facts.executableDirectory = executable.parent_path().string();
    if (!facts.executableDirectory.empty()) {
        // A link whose target is still to be written counts as the file being there.
        const fs::path beside = fs::path(facts.executableDirectory) / quillot::kDataFileName;
        facts.dataFileBesideExecutable =
            fs::symlink_status(beside, error).type() != fs::file_type::not_found;
    }
    facts.xdgDataHome = Environment("XDG_DATA_HOME");
    facts.home = Environment("HOME");
    facts.xdgDataDirs = Environment("XDG_DATA_DIRS");
    if (!dataOption.empty()) facts.dataOption = fs::absolute(dataOption, error).string();
    return facts;
}

int ListReminders(const std::filesystem::path& dataFile) {
    quillot::IniDocument document;
    // A file not written yet holds no reminders; one that cannot be read is an error.
    if (const quillot::IoStatus loaded = quillot::IniDocument::tryLoad(dataFile, document);
        !loaded) {
        std::cerr << "quillot: " << dataFile.string() << ": " << quillot::FailureReason(loaded)
                  << '\n';
        return 1;
    }
    for (const std::string& line : quillot::ListReminders(document, quillot::SystemClock().now()))
        std::cout << line << '\n';
    return 0;
}

// Says why this start ends without a window: on the standard error, and in a message
// box where there is a display to show one on (a start from the menu has no terminal).
// Without one, or on a platform nobody sees, a box would only wait for ever.
int RefuseToStart(int argc, char** argv, const std::string& reason, const QString& text) {
    std::cerr << "quillot: " << reason << '\n';
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if ((qEnvironmentVariableIsEmpty("DISPLAY") &&
         qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) ||
        platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return 1;
    QApplication app(argc, argv);
    quillot::UseChineseLocale();
    quillot::InstallQtChineseTranslation();
    quillot::showMessage(quillot::MessageKind::Error, text);
    return 1;
}

std::string LocalZone() {
    const char* tz = std::getenv("TZ");
    return quillot::LocalTimeZoneName(
        tz != nullptr ? std::optional<std::string_view>(tz) : std::nullopt, "/etc/localtime",
        "/etc/timezone");
}

void PrintNotes(const std::vector<quillot::CalendarNote>& notes, std::string_view verb) {
    for (const quillot::CalendarNote& note : notes)
        std::cerr << "quillot: " << verb << "「" << note.Summary << "」：" << note.Reason << '\n';
}

int ExportCalendar(const std::filesystem::path& dataFile, const std::string& target,
                   bool lunarRule) {
    quillot::CalendarExportOptions options;
    options.TimeZone = LocalZone();
    options.Lunar = lunarRule ? quillot::LunarForm::Rule : quillot::LunarForm::Dates;
    const quillot::ExportResult result = quillot::ExportReminders(
        dataFile, quillot::SystemClock().now(), options, quillot::NewReminderUid);
    if (!result.Status) {
        std::cerr << "quillot: " << dataFile.string() << ": " << result.Status.error << '\n';
        return 1;
    }
    PrintNotes(result.Calendar.Skipped, "未导出");
    if (target == "-") {
        std::cout << result.Calendar.Text << std::flush;
        return std::cout ? 0 : 1;
    }
    // Whole or not at all, as every file this program writes.
    if (const quillot::IoStatus written =
            quillot::WriteFileAtomically(target, result.Calendar.Text);
        !written) {
        std::cerr << "quillot: " << target << ": " << written.error << '\n';
        return 1;
    }
    return 0;
}

int ImportCalendar(const std::filesystem::path& dataFile, const std::string& source) {
    // The first import may come before the first start made the data folder.
    std::error_code ignored;
    std::filesystem::create_directories(dataFile.parent_path(), ignored);
    const quillot::ImportResult result =
        quillot::ImportCalendar(source, dataFile, quillot::SystemClock().now(), LocalZone());
    if (!result.Error.empty()) {
        std::cerr << "quillot: " << source << ": " << result.Error << '\n';
        return 1;
    }
    PrintNotes(result.Refused, "未导入");
    if (!result.Status) {
        std::cerr << "quillot: " << dataFile.string() << ": " << result.Status.error << '\n';
        return 1;
    }
    std::cerr << "quillot: 新增 " << result.Count.Added << " 条，更新 " << result.Count.Updated
              << " 条，未导入 " << result.Refused.size() << " 条\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Read before any window: --help, --version and --list need no display.
    const quillot::CommandLine command =
        quillot::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (command.action) {
        case quillot::CommandAction::Error:
            std::cerr << "quillot: " << command.error << '\n';
            return 2;
        case quillot::CommandAction::Help:
            std::cout << quillot::UsageText();
            return 0;
        case quillot::CommandAction::Version:
            std::cout << quillot::VersionText() << '\n';
            return 0;
        case quillot::CommandAction::List:
        case quillot::CommandAction::Export:
        case quillot::CommandAction::Import:
        case quillot::CommandAction::Run:
            break;
    }

    const quillot::DataLocationFacts facts = GatherFacts(command.dataFile);
    const std::optional<quillot::DataFileLocation> location = quillot::FindDataFile(facts);
    if (!location) {
        std::cerr << "quillot: no place for the data file: set HOME or XDG_DATA_HOME, or use "
                     "--data FILE\n";
        return 1;
    }
    const std::filesystem::path dataFile = location->path;
    if (command.action == quillot::CommandAction::List) return ListReminders(dataFile);
    if (command.action == quillot::CommandAction::Export)
        return ExportCalendar(dataFile, command.calendarFile, command.lunarRule);
    if (command.action == quillot::CommandAction::Import)
        return ImportCalendar(dataFile, command.calendarFile);

    // One copy per data file: a second start shows the running copy's window instead. It
    // asks before it makes an application, so it ends without meeting the display.
    quillot::SingleInstance instance(QString::fromStdString(dataFile.string()));
    const QString shownPath = QString::fromStdString(dataFile.string());
    switch (instance.claim()) {
        case quillot::SingleInstance::Claim::First:
            // It runs all the same; a later start will say it cannot reach this one.
            if (!instance.problem().isEmpty())
                std::cerr << "quillot: " << instance.problem().toStdString() << '\n';
            break;
        case quillot::SingleInstance::Claim::AskedRunningCopy:
            return 0;
        case quillot::SingleInstance::Claim::NoAnswer:
            return RefuseToStart(
                argc, argv,
                "another copy is running for " + dataFile.string() +
                    " but does not answer: " + instance.problem().toStdString(),
                QStringLiteral("另一个 Quillot 正在使用数据文件 %1，但它没有响应，本次启动已取消。"
                               "\n请在托盘中找到它；如果它已停止响应，请结束它后再启动。")
                    .arg(shownPath));
        case quillot::SingleInstance::Claim::NotOurs:
            return RefuseToStart(
                argc, argv,
                "another copy seems to run for " + dataFile.string() +
                    ", but what answers for it is not this user's: " +
                    instance.problem().toStdString(),
                QStringLiteral("另一个 Quillot 似乎正在使用数据文件 %1，但用来联系它的文件或进程"
                               "不属于当前用户，可能有人冒充它。为安全起见，本次启动已取消。")
                    .arg(shownPath));
    }

    // The user's data folder is made before the first write needs it.
    if (location->mode == quillot::DataMode::User && facts.dataOption.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(dataFile.parent_path(), ignored);
    }

    const quillot::SoundFiles sounds = quillot::FindSoundFiles(facts, [](const std::string& path) {
        std::error_code ignored;
        return std::filesystem::is_regular_file(path, ignored);
    });
    const std::string defaultMusic = sounds.music;

    // The data file is read on a thread of its own while Qt starts and the window is
    // built: where a second core is free, a file of many reminders then costs the start
    // little more than a short one (a start with and without the thread shows it pays
    // for a long list). Only the copy that runs reads it, as the read may erase expired
    // reminders.
    quillot::SystemClock clock;
    std::future<quillot::LoadedSettings> startupSettings;
    try {
        startupSettings = std::async(std::launch::async, [&clock, dataFile, defaultMusic] {
            return quillot::LoadSettings(dataFile, clock.now(), defaultMusic);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the window reads the file itself.
    }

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
    QApplication::setApplicationVersion(
        QString::fromUtf8(quillot::kQuillotVersion.data(), quillot::kQuillotVersion.size()));
    // The launcher's name: desktops match the windows to it for the icon and the name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quillot.Quillot"));
    quillot::UseChineseLocale();
    // For the screenshot script: a dark theme as a dark desktop would give.
    if (qEnvironmentVariableIsSet("QUILLOT_DARK")) quillot::UseDarkFusionTheme();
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

    quillot::SystemDesktop desktop;
    quillot::LogindPowerOff powerOff;
    quillot::XdgAutostart autostart(QCoreApplication::applicationFilePath());
    quillot::MainWindowServices services{
        clock, desktop, powerOff, autostart, quillot::MediaSoundPlayerFactory(), [] {
            return QSystemTrayIcon::isSystemTrayAvailable();
        }};
    services.alertSoundPath = sounds.alert;
    services.defaultMusicPath = defaultMusic;
    services.timeZone = LocalZone();
    if (startupSettings.valid())
        services.takeStartupSettings = [&startupSettings] { return startupSettings.get(); };
    // The CalDAV client is loaded at the first discovery or sync, never at the start of a
    // program that does not sync.
    const std::unique_ptr<quillot::PasswordStore> passwords = quillot::MakeDesktopPasswordStore();
    services.sync.discover = [](const quillot::CalDavAccount& account,
                                const std::function<bool()>& keepGoing) {
        return quillot::DiscoverCalendarsOnDemand(account, keepGoing);
    };
    services.sync.openCalendar = [](const quillot::CalDavAccount& account,
                                    const std::string& calendarUrl,
                                    const std::function<bool()>& keepGoing) {
        return quillot::OpenCalendarOnDemand(account, calendarUrl, keepGoing);
    };
    services.sync.passwordStore = passwords.get();

    quillot::MainWindow mainWindow(dataFile, std::move(services));
    QObject::connect(&mainWindow, &quillot::MainWindow::programEnded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QObject::connect(&instance, &quillot::SingleInstance::showRequested, &mainWindow,
                     &quillot::MainWindow::restoreFromTray);
    instance.serve();
    mainWindow.show();
    return QApplication::exec();
}
