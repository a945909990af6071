#include "platform/Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringConverter>
#include <QTextStream>
#include <optional>

namespace quillot {

namespace {

constexpr auto kEntryName = "io.github.quillot.Quillot.desktop";
constexpr auto kLegacyEntryName = "Tavrik.desktop";

// The keys of the entry's [Desktop Entry] group as written; nothing when there is no
// entry to read.
std::optional<QHash<QString, QString>> ReadMainGroup(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QHash<QString, QString> keys;
    bool inMainGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup) continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) continue;
        keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

bool IsShown(const QHash<QString, QString>& keys) {
    return keys.value(QStringLiteral("Hidden")) != QStringLiteral("true");
}

// A "Tavrik.desktop" that an earlier Quillot wrote starts a program named quillot; one
// that starts anything else is not ours to read or remove.
bool IsOurLegacyEntry(const QHash<QString, QString>& keys) {
    static const QRegularExpression namesQuillot(QStringLiteral(R"((^|[/"\s])quillot(["\s]|$))"));
    return namesQuillot.match(keys.value(QStringLiteral("Exec"))).hasMatch();
}

IoStatus RemoveEntry(const QString& path) {
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return IoStatus::success();
    QFile file(path);
    if (!file.remove()) {
        return IoStatus::failure(
            QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    }
    return IoStatus::success();
}

}  // namespace

XdgAutostart::XdgAutostart(QString executablePath, QString configHome)
    : executablePath_(std::move(executablePath)), configHome_(std::move(configHome)) {
    if (configHome_.isEmpty()) {
        const QString fromEnvironment = qEnvironmentVariable("XDG_CONFIG_HOME");
        // The basedir rules say a relative value is to be ignored.
        configHome_ = QDir::isAbsolutePath(fromEnvironment)
                          ? fromEnvironment
                          : QDir::homePath() + QStringLiteral("/.config");
    }
}

QString XdgAutostart::entryPath() const {
    return configHome_ + QStringLiteral("/autostart/") + QLatin1String(kEntryName);
}

QString XdgAutostart::legacyEntryPath() const {
    return configHome_ + QStringLiteral("/autostart/") + QLatin1String(kLegacyEntryName);
}

QString XdgAutostart::execValue(const QString& executablePath) {
    // GLib checks that the program of an entry exists before it runs it, looking for
    // the path as written, so a %% in the program is a program it cannot find and the
    // entry is refused. In an argument %% is read as %: such a path is given to the
    // shell, which starts it. (Not env: it would take a path holding "=" for a
    // variable.)
    const bool throughShell = executablePath.contains(u'%');
    // Two layers: the Exec quoting (inside double quotes, " ` $ \ take a backslash),
    // then the string escapes of every value (a backslash is written twice). A
    // literal % is written %% so it is not read as a field code.
    QString quoted;
    quoted.reserve(executablePath.size() + 8);
    for (const QChar c : executablePath) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return {};  // no line breaks in a value
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    // The shell's command, exec "$0", written with both layers of escapes.
    QString value =
        throughShell ? QStringLiteral(R"(sh -c "exec \\"\\$0\\"" ")") : QStringLiteral("\"");
    for (const QChar c : quoted) {
        if (c == u'\\') {
            value += QStringLiteral("\\\\");
        } else if (c == u'%') {
            value += QStringLiteral("%%");
        } else {
            value += c;
        }
    }
    value += u'"';
    return value;
}

QString XdgAutostart::tryExecValue(const QString& executablePath) {
    QString value;
    value.reserve(executablePath.size() + 2);
    for (const QChar c : executablePath) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return {};
        if (c == u'\\') value += u'\\';
        value += c;
    }
    return value;
}

QString XdgAutostart::entryText(const QString& executablePath) {
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Quillot\n"
               "Comment=备忘提醒与视力保护\n"
               "TryExec=%2\n"
               "Exec=%1\n"
               "Icon=io.github.quillot.Quillot\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(execValue(executablePath), tryExecValue(executablePath));
}

bool XdgAutostart::isEnabled() const {
    if (const auto entry = ReadMainGroup(entryPath())) return IsShown(*entry);
    const auto legacy = ReadMainGroup(legacyEntryPath());
    return legacy && IsOurLegacyEntry(*legacy) && IsShown(*legacy);
}

IoStatus XdgAutostart::setEnabled(bool on) {
    IoStatus status = on ? writeEntry() : RemoveEntry(entryPath());
    if (!status) return status;
    // The earlier entry goes once the setting holds without it.
    const auto legacy = ReadMainGroup(legacyEntryPath());
    if (legacy && IsOurLegacyEntry(*legacy)) return RemoveEntry(legacyEntryPath());
    return status;
}

IoStatus XdgAutostart::writeEntry() {
    const QString path = entryPath();
    if (execValue(executablePath_).isEmpty() || executablePath_.isEmpty()) {
        return IoStatus::failure(
            QStringLiteral("程序路径无法写入启动项: %1").arg(executablePath_).toStdString());
    }
    const QString directory = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(directory)) {
        return IoStatus::failure(QStringLiteral("无法创建文件夹 %1").arg(directory).toStdString());
    }
    // Written beside and renamed over, so a failed write leaves the old entry whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return IoStatus::failure(
            QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    }
    file.write(entryText(executablePath_).toUtf8());
    if (!file.commit()) {
        return IoStatus::failure(
            QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    }
    return IoStatus::success();
}

}  // namespace quillot
