#pragma once

// The program's modal message boxes and the texts several windows share.

#include <QMessageBox>
#include <QString>
#include <filesystem>
#include <string>

#include "core/DataFileMessages.h"

class QWidget;

namespace quillot {

// Each kind brings its own caption, icon and buttons.
enum class MessageKind {
    Error,        // "错误提示", OK
    Information,  // "提示信息", OK
    Warning,      // "警告", OK
    Question,     // "确认", Yes (the default) and No
};

// Shows a modal box over `parent` (the active window when none) and returns the
// button pressed.
int showMessage(MessageKind kind, const QString& text, QWidget* parent = nullptr);
// The same box opened modal to `parent` without an event loop of its own; it frees
// itself once closed.
QMessageBox* openMessage(MessageKind kind, const QString& text, QWidget* parent);

// The message shown when the data file could not be read or written.
QString WriteFailureText(const std::filesystem::path& dataFile, const IoStatus& status,
                         DataFileAction action = DataFileAction::UserChange);

}  // namespace quillot
