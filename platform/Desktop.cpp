/*
 * Hands addresses to Qt's desktop services and starts the first installed program from an ordered
 * list of names.
 */
#include "platform/Desktop.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace quillot {

bool SystemDesktop::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

bool SystemDesktop::startProgram(const QStringList& candidates) {
    for (const QString& program : candidates) {
        const QString path = QStandardPaths::findExecutable(program);
        // Only the first program found is tried: if it fails to start, the result is false and
        // later candidates are not reached.
        if (!path.isEmpty()) return QProcess::startDetached(path, {});
    }
    return false;
}

// Bare executable names for startProgram, where the order decides which installed one wins.
QStringList TextEditorPrograms() {
    return {QStringLiteral("gnome-text-editor"),
            QStringLiteral("gedit"),
            QStringLiteral("kate"),
            QStringLiteral("kwrite"),
            QStringLiteral("mousepad"),
            QStringLiteral("pluma"),
            QStringLiteral("xed"),
            QStringLiteral("leafpad")};
}

QStringList CalculatorPrograms() {
    return {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),
            QStringLiteral("galculator"),       QStringLiteral("mate-calc"),
            QStringLiteral("qalculate-gtk"),    QStringLiteral("xcalc")};
}

}  // namespace quillot
