#include "ui/CalendarWindow.h"

#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <chrono>
#include <optional>
#include <string>

#include "ui/Appearance.h"
#include "ui/Controls.h"

namespace quillot {

RectangleShape::RectangleShape(const QColor& fill, const QColor& pen, QWidget* parent)
    : QWidget(parent), fill_(fill), pen_(pen) {
    // A decoration only: presses go to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RectangleShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(pen_, 1));
    painter.setBrush(fill_);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

namespace {

constexpr int kWidth = 312;
constexpr int kHeight = 300;
constexpr int kColumnStep = 42;
constexpr int kRowStep = 32;
constexpr int kFirstListedYear = 1990;
constexpr int kLastListedYear = 2100;
constexpr int kTextPixels = 12;
// 11 points on the 96 dpi screen the layout is measured in; a pixel size keeps the digits
// inside their 16-pixel-high cells on any screen.
constexpr int kDayNumberPixels = 15;
// Below this a bar text is no longer read comfortably: the day's reminders are counted
// rather than named, or the text is cut with "…", and the whole text goes into its tool tip.
constexpr int kSmallestBarPixels = 10;
// The information bar's texts end 3 px inside its border or 4 px before the next text.
constexpr int kBarRight = kWidth - 4;
constexpr int kBarSecondColumn = 219;
constexpr int kBarMiddleColumn = 140;

// Where the parts of cell k (1..37) stand.
QRect DayNumberRect(int cell) {
    return {14 + kColumnStep * ((cell - 1) % 7), 56 + kRowStep * ((cell - 1) / 7), 36, 16};
}
QRect DayTextRect(int cell) {
    return {13 + kColumnStep * ((cell - 1) % 7), 73 + kRowStep * ((cell - 1) / 7), 36, 12};
}
QPoint FramePlace(int cell) {
    return DayNumberRect(cell).topLeft() + QPoint(-1, 1);
}

QColor Red() {
    return {255, 0, 0};
}
QColor Black() {
    return {0, 0, 0};
}
QColor Green() {
    return {0, 128, 0};
}
QColor Blue() {
    return {0, 0, 255};
}
QColor White() {
    return {255, 255, 255};
}
QColor SkyBlue() {
    return {166, 202, 240};
}
QColor SelectionFill() {
    return {126, 226, 129};
}

// A day's or a heading's colour, dark enough to be read on the white page and on the
// chosen day's frame.
QColor CellTextColour(const QColor& colour) {
    return ReadableOn(ReadableOn(colour, White()), SelectionFill());
}

QFont ChineseFont(int pixels, bool bold = false) {
    QFont font;
    font.setFamilies({quillot::kChineseFontFamily, quillot::kChineseFontFallback});
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QFont DigitFont(int pixels) {
    QFont font;
    font.setFamilies({quillot::kDigitFontFamily, quillot::kDigitFontFallback});
    font.setPixelSize(pixels);
    font.setWeight(QFont::Black);
    return font;
}

QColor ToQColor(CellColour colour) {
    const quillot::Rgb rgb = quillot::RgbOf(colour);
    return {rgb.red, rgb.green, rgb.blue};
}

QColor Orange() {
    return ToQColor(CellColour::Orange);
}

void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    if (palette.color(QPalette::WindowText) == colour) return;
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& text, const QFont& font,
                 const QColor& colour) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // The bar names reminders by their topics, as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    SetTextColour(label, colour);
    return label;
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& text, const QFont& font,
                 const QColor& colour, QPoint place) {
    QLabel* label = NewLabel(parent, name, text, font, colour);
    label->move(place);
    label->adjustSize();
    return label;
}

// A label of fixed size whose text is centred both ways.
QLabel* NewCentredLabel(QWidget* parent, const char* name, const QString& text, const QFont& font,
                        const QColor& colour, QRect geometry) {
    QLabel* label = NewLabel(parent, name, text, font, colour);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(geometry);
    return label;
}

// The largest pixel size, from the bar's own down to the smallest readable one, at which
// `text` takes no more than `room`; none when it does not fit even then.
std::optional<int> FittingPixels(QFont font, const QString& text, int room) {
    for (int pixels = kTextPixels; pixels >= kSmallestBarPixels; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(text) <= room) return pixels;
    }
    return std::nullopt;
}

// Shows `text` sized to itself, in a smaller font where the text would run past `right`:
// the bar's longest lines ("芒种端午节爱眼日") do not fit at the window's own size. The
// tool tip holds `whole` when the label shows less.
void ShowFitted(QLabel* label, const QString& text, int right, const QString& whole) {
    const int room = right - label->x();
    QFont font = label->font();
    const std::optional<int> pixels = FittingPixels(font, text, room);
    font.setPixelSize(pixels.value_or(kSmallestBarPixels));
    label->setFont(font);
    const QString shown = pixels ? text : QFontMetrics(font).elidedText(text, Qt::ElideRight, room);
    label->setText(shown);
    label->setToolTip(shown == whole ? QString() : PlainToolTip(whole));
    label->adjustSize();
}
void ShowFitted(QLabel* label, const QString& text, int right) {
    ShowFitted(label, text, right, text);
}

// The day's festivals and reminders. When the names do not fit at a readable size, the
// first ones are named and the rest counted ("等 N 项"), or all counted ("N 项提醒").
void ShowEvents(QLabel* label, const InformationBar& bar, int right) {
    const QString events = ToQString(bar.events);
    const QString lead = events.isEmpty() ? QString() : events + QLatin1Char(' ');
    const QString whole = bar.reminders.empty() ? events : lead + ToQString(bar.reminders);
    QStringList topics;
    for (const std::string& topic : bar.reminderTopics) topics << ToQString(topic);
    QStringList candidates{whole};
    if (topics.size() > 1) {
        const QString prefix = lead + ToQString(kRemindersPrefix);
        for (qsizetype named = topics.size() - 1; named >= 1; --named) {
            candidates << prefix + topics.first(named).join(QStringLiteral("、")) +
                              QStringLiteral("等 %1 项").arg(topics.size() - named);
        }
        candidates << lead + QStringLiteral("%1 项提醒").arg(topics.size());
    }
    const int room = right - label->x();
    for (const QString& candidate : candidates) {
        if (FittingPixels(label->font(), candidate, room)) {
            return ShowFitted(label, candidate, right, whole);
        }
    }
    // Not even the count fits beside the festivals: cut, whole in the tool tip.
    ShowFitted(label, whole, right, whole);
}

// A sunken rule along the bottom edge, as under the weekday headings.
class BottomLineBevel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int bottom = height() - 1;
        painter.setPen(QColor(160, 160, 160));
        painter.drawLine(0, bottom - 1, width() - 1, bottom - 1);
        painter.setPen(White());
        painter.drawLine(0, bottom, width() - 1, bottom);
    }
};

const quillot::Clock& MachineClock() {
    static const quillot::SystemClock clock;
    return clock;
}

}  // namespace

CalendarWindow::CalendarWindow(QWidget* parent) : CalendarWindow(MachineClock(), parent) {}

CalendarWindow::CalendarWindow(const quillot::Clock& clock, QWidget* parent)
    : QDialog(parent), clock_(clock), openingDate_(clock.now().date) {
    setObjectName(QStringLiteral("calendarWindow"));
    setWindowTitle("万年历");
    // Opened modally: a minimised calendar would leave the main window blocked with
    // nothing on screen, so the border has no minimise, maximise or help buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(kWidth, kHeight);
    setFont(ChineseFont(kTextPixels));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, White());
    setPalette(palette);
    setAutoFillBackground(true);

    createControls();
    selection_ = SelectionOf(openingDate_);

    if (const QScreen* screen =
            parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen()) {
        move(screen->geometry().center() - rect().center());
    }
}

void CalendarWindow::createControls() {
    // Creation order is stacking order: each control lies above those created before it,
    // and the day cells, created last, lie above all of them.
    page_ = new QWidget(this);
    page_->setObjectName(QStringLiteral("page"));
    page_->setGeometry(0, 0, kWidth, kHeight);
    page_->setAutoFillBackground(true);
    // The page takes the keys that move the frame.
    page_->setFocusPolicy(Qt::StrongFocus);

    pageBorder_ = new RectangleShape(White(), Black(), page_);
    pageBorder_->setObjectName(QStringLiteral("pageBorder"));
    pageBorder_->setGeometry(page_->rect());

    monthBox_ = new QComboBox(page_);
    monthBox_->setObjectName(QStringLiteral("monthBox"));
    monthBox_->setGeometry(8, 13, 57, 20);
    for (int month = 1; month <= 12; ++month) monthBox_->addItem(QString::number(month));
    monthUnitLabel_ =
        NewLabel(page_, "monthUnitLabel", "月", ChineseFont(14, true), Black(), {69, 15});

    yearBox_ = new QComboBox(page_);
    yearBox_->setObjectName(QStringLiteral("yearBox"));
    yearBox_->setGeometry(112, 13, 81, 20);
    for (int year = kFirstListedYear; year <= kLastListedYear; ++year) {
        yearBox_->addItem(QString::number(year));
    }
    yearUnitLabel_ =
        NewLabel(page_, "yearUnitLabel", "年", ChineseFont(14, true), Black(), {205, 16});
    // The page is white whatever the desktop's theme: the lists keep the style's light
    // colours, which a dark theme would otherwise turn into dark boxes on white.
    for (QComboBox* box : {monthBox_, yearBox_}) box->setPalette(box->style()->standardPalette());

    todayLabel_ = NewCentredLabel(page_, "todayLabel", "今天", ChineseFont(kTextPixels, true),
                                  Green(), {271, 16, 26, 14});
    todayLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // No picture: a larger click area around "今天".
    todayArea_ = new QWidget(page_);
    todayArea_->setObjectName(QStringLiteral("todayArea"));
    todayArea_->setGeometry(247, 0, 65, 40);

    const char* const weekdays[] = {"星期日", "星期一", "星期二", "星期三",
                                    "星期四", "星期五", "星期六"};
    for (int column = 0; column < 7; ++column) {
        const bool weekend = column == 0 || column == 6;
        QLabel* heading = NewCentredLabel(page_, "", QString::fromUtf8(weekdays[column]), font(),
                                          CellTextColour(weekend ? Red() : Black()),
                                          {19 + 40 * column, 40, 36, 12});
        heading->setObjectName(QStringLiteral("weekdayLabel%1").arg(column));
        weekdayLabels_[static_cast<std::size_t>(column)] = heading;
    }

    headingRule_ = new BottomLineBevel(page_);
    headingRule_->setObjectName(QStringLiteral("headingRule"));
    headingRule_->setGeometry(9, 46, 297, 10);

    yearWatermark_ = NewCentredLabel(page_, "yearWatermark", "2000", DigitFont(64),
                                     QColor(255, 232, 221), {0, 56, kWidth, 72});
    monthWatermark_ = NewCentredLabel(page_, "monthWatermark", "1", DigitFont(120),
                                      QColor(235, 235, 235), {0, 98, kWidth, 134});

    selectionFrame_ = new RectangleShape(SelectionFill(), Green(), page_);
    selectionFrame_->setObjectName(QStringLiteral("selectionFrame"));
    selectionFrame_->setGeometry(QRect(FramePlace(1), QSize(38, 30)));

    informationBar_ = new RectangleShape(SkyBlue(), Black(), page_);
    informationBar_->setObjectName(QStringLiteral("informationBar"));
    informationBar_->setGeometry(0, 247, kWidth, 52);

    selectedDateLabel_ = NewLabel(page_, "selectedDateLabel", "", font(), Blue(), {10, 256});
    dayEventsLabel_ =
        NewLabel(page_, "dayEventsLabel", "", font(), Blue(), {kBarSecondColumn, 256});
    lunarDateLabel_ = NewLabel(page_, "lunarDateLabel", "", font(), Blue(), {10, 278});
    constellationLabel_ =
        NewLabel(page_, "constellationLabel", "", font(), Blue(), {kBarMiddleColumn, 278});
    yearNameLabel_ = NewLabel(page_, "yearNameLabel", "", font(), Blue(), {kBarSecondColumn, 278});

    createDayCells();

    // `activated` comes only from the user's pick, never from showPage's own selection.
    connect(monthBox_, &QComboBox::activated, this, &CalendarWindow::pickMonth);
    connect(yearBox_, &QComboBox::activated, this, &CalendarWindow::pickYear);
    todayLabel_->installEventFilter(this);
    todayArea_->installEventFilter(this);
}

void CalendarWindow::createDayCells() {
    const QFont dayFont = DigitFont(kDayNumberPixels);
    for (int k = 1; k <= kCellCount; ++k) {
        QLabel* dayNumber = NewCentredLabel(page_, "", "", dayFont, Black(), DayNumberRect(k));
        dayNumber->setObjectName(QStringLiteral("dayNumber%1").arg(k));
        QLabel* dayText =
            NewCentredLabel(page_, "", "", font(), ToQColor(CellColour::DarkGreen), DayTextRect(k));
        dayText->setObjectName(QStringLiteral("dayText%1").arg(k));
        for (QLabel* label : {dayNumber, dayText}) {
            label->setProperty("cell", k);
            label->installEventFilter(this);
            label->hide();
        }
        // In the day number's top right corner, clear of two centred digits.
        auto* mark = new RectangleShape(Orange(), Orange(), dayNumber);
        mark->setObjectName(QStringLiteral("reminderMark%1").arg(k));
        mark->setGeometry(31, 1, 4, 4);
        mark->hide();
        reminderMarks_[static_cast<std::size_t>(k - 1)] = mark;
        dayNumbers_[static_cast<std::size_t>(k - 1)] = dayNumber;
        dayTexts_[static_cast<std::size_t>(k - 1)] = dayText;
    }
}

void CalendarWindow::showPage(const MonthPage& page) {
    const int year = GetDateYear(page.shown);
    const int month = GetDateMonth(page.shown);

    yearWatermark_->setText(QString::number(year));
    monthWatermark_->setText(QString::number(month));
    monthBox_->setCurrentIndex(month - 1);
    // A year outside the list leaves the box without a selection (index -1).
    yearBox_->setCurrentIndex(yearBox_->findText(QString::number(year)));
    ShowFitted(yearNameLabel_, ToQString(page.bar.yearName), kBarRight);

    for (int k = 1; k <= kCellCount; ++k) {
        const int d = k - page.grid.firstCell + 1;
        QLabel* dayNumber = dayNumbers_[static_cast<std::size_t>(k - 1)];
        QLabel* dayText = dayTexts_[static_cast<std::size_t>(k - 1)];
        const bool used = d >= 1 && d <= page.grid.dayCount;
        dayNumber->setVisible(used);
        dayText->setVisible(used);
        if (!used) continue;
        const CalendarCell& cell = page.days[static_cast<std::size_t>(d - 1)];
        dayNumber->setText(QString::number(cell.day));
        dayNumber->setProperty("day", cell.day);
        dayText->setProperty("day", cell.day);
        dayText->setText(ToQString(cell.text.text));
        SetTextColour(dayNumber, CellTextColour(ToQColor(cell.dayColour)));
        SetTextColour(dayText, CellTextColour(ToQColor(cell.textColour)));
        reminderMarks_[static_cast<std::size_t>(k - 1)]->setVisible(cell.hasReminder);
    }
    showChosenDay(page);
}

void CalendarWindow::showChosenDay(const MonthPage& page) {
    selectionFrame_->move(FramePlace(page.selectedCell));
    ShowFitted(selectedDateLabel_, ToQString(page.bar.selectedDate), kBarSecondColumn - 4);
    ShowFitted(lunarDateLabel_, ToQString(page.bar.lunarDate), kBarMiddleColumn - 4);
    ShowFitted(constellationLabel_, ToQString(page.bar.constellation), kBarSecondColumn - 4);
    // The day's reminders follow its festivals.
    ShowEvents(dayEventsLabel_, page.bar, kBarRight);
}

void CalendarWindow::setReminders(std::vector<quillot::CalendarReminder> reminders) {
    reminders_ = std::move(reminders);
    if (isVisible()) select(selection_);
}

void CalendarWindow::select(const MonthSelection& selection) {
    selection_ = selection;
    showPage(GetMonthPage(selection_, reminders_));
}

void CalendarWindow::pickMonth() {
    select({selection_.year, static_cast<unsigned>(monthBox_->currentIndex() + 1), selection_.day});
    // Back to the grid, so that the arrow keys move the frame again.
    page_->setFocus();
}

void CalendarWindow::pickYear() {
    select({yearBox_->currentText().toInt(), selection_.month, selection_.day});
    page_->setFocus();
}

void CalendarWindow::showToday() {
    select(SelectionOf(clock_.now().date));
}

void CalendarWindow::chooseCell(int cell) {
    const int day =
        cell -
        GetMonthGrid(std::chrono::year{selection_.year}, std::chrono::month{selection_.month})
            .firstCell +
        1;
    selection_.day = static_cast<unsigned>(day);
    showChosenDay(GetMonthPage(selection_, reminders_));
}

void CalendarWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    select(SelectionOf(openingDate_));
    page_->setFocus();
}

void CalendarWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Qt keeps the calendar active while one of its own lists is open, so only a switch
    // to another window closes it.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) close();
}

void CalendarWindow::keyPressEvent(QKeyEvent* event) {
    // The arrows of the number pad count too; with Shift, Ctrl or Alt a key is not ours.
    if (event->modifiers() != Qt::NoModifier && event->modifiers() != Qt::KeypadModifier) {
        return QDialog::keyPressEvent(event);
    }
    switch (event->key()) {
        case Qt::Key_Left:
            return select(MoveByDays(selection_, -1));
        case Qt::Key_Right:
            return select(MoveByDays(selection_, 1));
        case Qt::Key_Up:
            return select(MoveByDays(selection_, -7));
        case Qt::Key_Down:
            return select(MoveByDays(selection_, 7));
        case Qt::Key_PageUp:
            return select(MoveByMonths(selection_, -1));
        case Qt::Key_PageDown:
            return select(MoveByMonths(selection_, 1));
        case Qt::Key_Home:
            return showToday();
        default:
            return QDialog::keyPressEvent(event);
    }
}

bool CalendarWindow::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::MouseButtonPress;
    // A click is a left-button release over the control that took the press.
    const bool click = [&] {
        if (event->type() != QEvent::MouseButtonRelease) return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto* widget = static_cast<QWidget*>(watched);
        return mouse->button() == Qt::LeftButton &&
               widget->rect().contains(mouse->position().toPoint());
    }();
    if (!press && !click) return QDialog::eventFilter(watched, event);

    if (watched == todayArea_ || watched == todayLabel_) {
        if (click) showToday();
        return true;
    }
    // Any button chooses a day as soon as it goes down; the release adds nothing.
    if (const QVariant cell = watched->property("cell"); cell.isValid()) {
        if (press) {
            chooseCell(cell.toInt());
            page_->setFocus();
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace quillot
