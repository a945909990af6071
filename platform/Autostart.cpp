#include "platform/Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringConverter>
#include <QTextStream>

namespace quillot {

namespace {

constexpr auto kEntryName = "Tavrik.desktop";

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

QString XdgAutostart::entryText(const QString& executablePath) {
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Quillot\n"
               "Comment=备忘提醒与视力保护\n"
               "Exec=%1\n"
               "Icon=io.github.quillot.Quillot\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(execValue(executablePath));
}

bool XdgAutostart::isEnabled() const {
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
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
        if (line.left(equals).trimmed() == QStringLiteral("Hidden") &&
            line.mid(equals + 1).trimmed() == QStringLiteral("true")) {
            return false;
        }
    }
    return true;
}

IoStatus XdgAutostart::setEnabled(bool on) {
    const QString path = entryPath();
    if (!on) {
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return IoStatus::success();
        QFile file(path);
        if (!file.remove()) {
            return IoStatus::failure(
                QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
        }
        return IoStatus::success();
    }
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
