#pragma once

// Small helpers shared by the windows.

#include <QMessageBox>
#include <QString>

class QWidget;

namespace quillot {

// A modal message box. Kinds: 0 "错误提示" (error icon, OK), 1 "提示信息"
// (information, OK), 2 "警告" (warning, OK), 3 "确认" (question, Yes and No).
// Returns the button pressed; any other kind shows nothing and returns 0.
int ShowMsg(const QString& text, int kind, QWidget* parent = nullptr);

// The message shown when System.ini could not be written.
QString WriteFailureText(const std::string& systemError);

}  // namespace quillot
