#include "ui/Controls.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace quillot {
namespace {

constexpr QChar kTimeBlank = QLatin1Char('_');

// The size the hand-placed layouts were drawn for.
constexpr double kDesignedPoints = 9.0;

}  // namespace

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString ToQString(const std::filesystem::path& path) {
    return ToQString(std::string_view(path.native()));
}

QDate ToQDate(std::chrono::year_month_day date) {
    return QDate(static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())),
                 static_cast<int>(unsigned(date.day())));
}

std::chrono::year_month_day ToYearMonthDay(const QDate& date) {
    return std::chrono::year_month_day{std::chrono::year{date.year()},
                                       std::chrono::month{static_cast<unsigned>(date.month())},
                                       std::chrono::day{static_cast<unsigned>(date.day())}};
}

double LayoutScale(const QFont& font) {
    QFont designed = font;
    designed.setPointSizeF(kDesignedPoints);
    const QFontMetricsF actual(font);
    const QFontMetricsF reference(designed);
    // Hinting rounds widths and heights apart: the larger of both ratios keeps both the
    // texts' lengths and the lines' heights inside their grown boxes. The sample mixes
    // the Chinese, digits and brackets that the windows' captions are made of.
    const QString sample = QStringLiteral("提醒间隔时间(分钟)0123456789:");
    const double wider = actual.horizontalAdvance(sample) / reference.horizontalAdvance(sample);
    const double taller = actual.height() / reference.height();
    return std::max({1.0, wider, taller});
}

int Scaled(int pixels, double scale) {
    return static_cast<int>(std::lround(pixels * scale));
}

QRect Scaled(const QRect& designed, double scale) {
    const int left = Scaled(designed.x(), scale);
    const int top = Scaled(designed.y(), scale);
    return QRect(left, top, Scaled(designed.x() + designed.width(), scale) - left,
                 Scaled(designed.y() + designed.height(), scale) - top);
}

QSize Scaled(const QSize& designed, double scale) {
    return QSize(Scaled(designed.width(), scale), Scaled(designed.height(), scale));
}

void Place(QWidget* widget, const QRect& designed) {
    widget->setGeometry(Scaled(designed, LayoutScale(widget->parentWidget()->font())));
}

void Place(QWidget* widget, const QPoint& designed) {
    widget->move(
        Scaled(QRect(designed, QSize()), LayoutScale(widget->parentWidget()->font())).topLeft());
}

void FixSize(QWidget* window, const QSize& designed) {
    window->setFixedSize(Scaled(designed, LayoutScale(window->font())));
}

QString PlainToolTip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

QLabel* MakeLabel(const QString& text, int left, int top, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    Place(label, QPoint(left, top));
    label->adjustSize();
    return label;
}

QCheckBox* MakeCheckBox(const QString& text, int left, int top, int width, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    Place(box, QRect(left, top, width, 20));
    return box;
}

void ShowStoredText(QLineEdit* field, const QString& text) {
    field->setText(text);
    field->setCursorPosition(0);
}

MaskedTimeEdit::MaskedTimeEdit(QWidget* parent) : QLineEdit(parent) {
    // Qt's '0' is an optional digit and '9' a required one: the hour's first digit may
    // stay empty, the other three must be filled.
    setInputMask(QStringLiteral("09:99;_"));
    setMaxLength(5);
    setText(QStringLiteral("00:00"));
    connect(this, &QLineEdit::textChanged, this, &MaskedTimeEdit::showAsStored);
}

QString MaskedTimeEdit::maskedText() const {
    // text() drops the empty positions ("9:30" for " 9:30"); the displayed text keeps
    // every position, and only an empty one shows the blank character. setText(" 9:30")
    // puts the 9 into the first position: a lone hour digit moves behind the blank.
    QString display = displayText();
    if (display.size() >= 2 && display.at(0).isDigit() && display.at(1) == kTimeBlank) {
        display[1] = display.at(0);
        display[0] = kTimeBlank;
    }
    return display.replace(kTimeBlank, QLatin1Char(' '));
}

void MaskedTimeEdit::showAsStored() {
    // Only the program's own changes are redrawn: rewriting the text while the user types
    // would move the cursor under the fingers.
    if (hasFocus()) return;
    QString shown = maskedText();
    shown.replace(QLatin1Char(' '), kTimeBlank);
    if (shown != displayText()) setText(shown);
}

}  // namespace quillot
