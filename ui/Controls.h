#pragma once

// Small building blocks shared by the windows laid out by hand.

#include <QDate>
#include <QLineEdit>
#include <QRect>
#include <QString>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

class QCheckBox;
class QFont;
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

// The windows placed by hand are drawn for the default 9-pt application font. A larger
// font grows a window as a whole: every coordinate and size by one factor, the font's
// metrics against those of the same family at 9 pt (never below 1, so the default
// layout stays to the pixel). Two places that meet keep meeting: edges are scaled, not
// widths.
double LayoutScale(const QFont& font);
int Scaled(int pixels, double scale);
QRect Scaled(const QRect& designed, double scale);
QSize Scaled(const QSize& designed, double scale);
// Puts `widget` at `designed`, grown by its parent's font; a widget sized to its own
// content takes a point.
void Place(QWidget* widget, const QRect& designed);
void Place(QWidget* widget, const QPoint& designed);
// The window's fixed size, grown by its own font.
void FixSize(QWidget* window, const QSize& designed);

// A label sized to its text at left,top (grown with the parent's font, as Place does).
QLabel* MakeLabel(const QString& text, int left, int top, QWidget* parent);
// A check box at left,top, `width` wide and 20 high (grown as Place does).
QCheckBox* MakeCheckBox(const QString& text, int left, int top, int width, QWidget* parent);

// Fills a one-line field with a stored text, showing its beginning: setText leaves the
// cursor, and with it the view, at the end of a text longer than the field.
void ShowStoredText(QLineEdit* field, const QString& text);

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
