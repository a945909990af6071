#pragma once

// Small building blocks shared by the windows laid out by hand.

#include <QDate>
#include <QLineEdit>
#include <QString>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

class QCheckBox;
class QLabel;
class QWidget;

namespace quillot {

// Core's UTF-8 texts and paths as Qt's.
QString ToQString(std::string_view text);
inline QString ToQString(const std::string& text) {
    return ToQString(std::string_view(text));
}
QString ToQString(const std::filesystem::path& path);

// Dates between the date pickers and core.
QDate ToQDate(std::chrono::year_month_day date);
std::chrono::year_month_day ToYearMonthDay(const QDate& date);

// A tool tip that shows `text` as typed: Qt takes a tip that looks like markup for rich
// text, and names and paths from files or servers may look so ("<b>", "<img src=…>").
QString PlainToolTip(const QString& text);

// A label sized to its text at left,top.
QLabel* MakeLabel(const QString& text, int left, int top, QWidget* parent);
// A check box at left,top, `width` wide and 20 high.
QCheckBox* MakeCheckBox(const QString& text, int left, int top, int width, QWidget* parent);

// The time-of-day field "hh:mm" whose first hour digit may stay empty: five
// positions, a fixed colon, an empty position shown as "_". maskedText() gives the
// text with the colon and with a blank for an empty position, and a single hour digit
// stands right-aligned after a blank (" 9:30"), wherever it was typed or set.
class MaskedTimeEdit : public QLineEdit {
public:
    explicit MaskedTimeEdit(QWidget* parent = nullptr);
    QString maskedText() const;

private:
    void showAsStored();
};

}  // namespace quillot
