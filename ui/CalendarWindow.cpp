#include "ui/CalendarWindow.h"

#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QStringList>
#include <chrono>
#include <string>

#include "core/CalendarCell.h"

namespace quillot {

using quillot::Date;

std::uint16_t DaysInMonthOf(Date date) {
    const std::chrono::year_month_day_last last{date.year(),
                                                std::chrono::month_day_last{date.month()}};
    return static_cast<std::uint16_t>(static_cast<unsigned>(last.day()));
}

Date SafeEncodeDate(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
    const std::chrono::year gregorianYear{year};
    const std::chrono::month gregorianMonth{month};
    const std::uint16_t length =
        DaysInMonthOf(Date{gregorianYear, gregorianMonth, std::chrono::day{1}});
    return Date{gregorianYear, gregorianMonth, std::chrono::day{day > length ? length : day}};
}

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

using quillot::CellColour;

constexpr int kColumnStep = 42;
constexpr int kRowStep = 32;
constexpr int kFirstListedYear = 1990;
constexpr int kLastListedYear = 2100;
// 11 points on the 96 dpi screen the layout is measured in; a pixel size keeps the digits
// inside their 16-pixel-high cells on any screen.
constexpr int kDayNumberPixels = 15;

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

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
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

QColor TextColour(const QWidget* widget) {
    return widget->palette().color(QPalette::WindowText);
}

void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    if (palette.color(QPalette::WindowText) == colour) return;
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

QLabel* NewLabel(QWidget* parent, const QString& text, const QFont& font, const QColor& colour,
                 QPoint place) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    SetTextColour(label, colour);
    label->move(place);
    label->adjustSize();
    return label;
}

// A label of fixed size whose text is centred both ways.
QLabel* NewCentredLabel(QWidget* parent, const QString& text, const QFont& font,
                        const QColor& colour, QRect geometry) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    SetTextColour(label, colour);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(geometry);
    return label;
}

void SetAutoSizedText(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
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
    : QDialog(parent), clock_(clock) {
    setWindowTitle("万年历");
    // A dialog border with the system menu only: no minimise, maximise or help buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(312, 300);
    setFont(ChineseFont(12));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, White());
    setPalette(palette);
    setAutoFillBackground(true);

    CreateControls();
    FormCreate();

    if (const QScreen* screen =
            parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen()) {
        move(screen->geometry().center() - rect().center());
    }
}

void CalendarWindow::CreateControls() {
    // Creation order is stacking order: each control lies above those created before it,
    // and the day cells, created last, lie above all of them.
    Panel1 = new QWidget(this);
    Panel1->setGeometry(0, 0, 312, 300);
    Panel1->setAutoFillBackground(true);

    Shape1 = new quillot::RectangleShape(White(), Black(), Panel1);
    Shape1->setGeometry(Panel1->rect());

    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setGeometry(8, 13, 57, 20);
    for (int month = 1; month <= 12; ++month) ComboBox1->addItem(QString::number(month));
    Label18 = NewLabel(Panel1, "月", ChineseFont(14, true), Black(), {69, 15});

    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setGeometry(112, 13, 81, 20);
    Label19 = NewLabel(Panel1, "年", ChineseFont(14, true), Black(), {205, 16});

    lbl4 = new QLabel("今天", Panel1);
    lbl4->setFont(ChineseFont(12, true));
    SetTextColour(lbl4, Green());
    lbl4->setGeometry(271, 17, 26, 12);
    // No picture: a larger click area around "今天".
    image_today = new QWidget(Panel1);
    image_today->setGeometry(247, 0, 65, 40);

    const QRect heading(0, 40, 36, 12);
    Label2 = NewCentredLabel(Panel1, "星期日", font(), Red(), heading.translated(19, 0));
    Label3 = NewCentredLabel(Panel1, "星期一", font(), Black(), heading.translated(59, 0));
    Label4 = NewCentredLabel(Panel1, "星期二", font(), Black(), heading.translated(99, 0));
    Label6 = NewCentredLabel(Panel1, "星期三", font(), Black(), heading.translated(139, 0));
    Label5 = NewCentredLabel(Panel1, "星期四", font(), Black(), heading.translated(179, 0));
    Label8 = NewCentredLabel(Panel1, "星期五", font(), Black(), heading.translated(219, 0));
    Label7 = NewCentredLabel(Panel1, "星期六", font(), Red(), heading.translated(259, 0));

    Bevel2 = new BottomLineBevel(Panel1);
    Bevel2->setGeometry(9, 46, 297, 10);

    Label20 =
        NewCentredLabel(Panel1, "2000", DigitFont(64), QColor(255, 232, 221), {0, 56, 313, 72});
    Label16 =
        NewCentredLabel(Panel1, "1", DigitFont(120), QColor(235, 235, 235), {0, 98, 313, 134});

    Shape2 = new quillot::RectangleShape(QColor(126, 226, 129), Green(), Panel1);
    Shape2->setGeometry(13, 57, 38, 30);

    day1 = NewCentredLabel(Panel1, "1", DigitFont(14), Black(), {14, 56, 36, 16});
    day1->hide();
    Cnday = NewCentredLabel(Panel1, "初一", font(), QColor(0, 64, 0), {13, 73, 36, 12});
    Cnday->hide();

    shp1 = new quillot::RectangleShape(SkyBlue(), Black(), Panel1);
    shp1->setGeometry(0, 247, 312, 52);

    lbl1 = NewLabel(Panel1, "lbl1", font(), Blue(), {10, 256});
    lbl3 = NewLabel(Panel1, "lbl3", font(), Blue(), {219, 256});
    lbl2 = NewLabel(Panel1, "lbl2", font(), Blue(), {10, 278});
    Label22 = NewLabel(Panel1, "Label22", font(), Blue(), {140, 278});
    Label21 = NewLabel(Panel1, "Label21", font(), Blue(), {219, 278});

    // `activated` comes only from the user's pick, never from ShowMonth's own selection.
    connect(ComboBox1, &QComboBox::activated, this, &CalendarWindow::ComboBox1Click);
    connect(ComboBox2, &QComboBox::activated, this, &CalendarWindow::ComboBox2Click);
    lbl4->installEventFilter(this);
    image_today->installEventFilter(this);
}

void CalendarWindow::FormCreate() {
    ComboBox2->clear();
    for (int year = kFirstListedYear; year <= kLastListedYear; ++year) {
        ComboBox2->addItem(QString::number(year));
    }
    CreateDayCells();
    NDate = clock_.Now().date;
}

void CalendarWindow::CreateDayCells() {
    for (int k = 1; k <= kCellCount; ++k) {
        auto* dayLabel = new QLabel(Panel1);
        auto* lunarLabel = new QLabel(Panel1);
        DayLabels[k - 1] = dayLabel;
        LunarLabels[k - 1] = lunarLabel;
        dayLabel->installEventFilter(this);
        lunarLabel->installEventFilter(this);

        dayLabel->resize(day1->size());
        dayLabel->setAlignment(day1->alignment());
        lunarLabel->resize(Cnday->size());
        lunarLabel->setAlignment(Cnday->alignment());

        if (k == 1) {
            dayLabel->move(day1->pos());
            lunarLabel->move(Cnday->pos());
        } else if ((k - 1) % 7 == 0) {
            dayLabel->move(day1->x(), DayLabels[k - 2]->y() + kRowStep);
            lunarLabel->move(Cnday->x(), LunarLabels[k - 2]->y() + kRowStep);
        } else {
            dayLabel->move(DayLabels[k - 2]->x() + kColumnStep, DayLabels[k - 2]->y());
            lunarLabel->move(LunarLabels[k - 2]->x() + kColumnStep, LunarLabels[k - 2]->y());
        }

        dayLabel->setFont(day1->font());
        SetTextColour(dayLabel, Black());
        lunarLabel->setFont(Cnday->font());
        SetTextColour(lunarLabel, TextColour(Cnday));
        dayLabel->hide();
        lunarLabel->hide();
    }
}

void CalendarWindow::ShowMonth(Date date) {
    const int year = quillot::GetDateYear(date);
    const int month = quillot::GetDateMonth(date);
    const int day = quillot::GetDateDay(date);

    Label20->setText(QString::number(year));
    ComboBox1->setCurrentIndex(ComboBox1->findText(QString::number(month)));
    Label16->setText(ComboBox1->currentText());
    // A year outside the list leaves the box without a selection (index -1).
    ComboBox2->setCurrentIndex(ComboBox2->findText(QString::number(year)));
    SetAutoSizedText(Label21, FromUtf8(quillot::GetLunarGanZhi(date)));
    FillInformationBar(date);

    QFont dayFont = day1->font();
    dayFont.setPixelSize(kDayNumberPixels);
    for (int k = 1; k <= kCellCount; ++k) {
        QLabel* dayLabel = DayLabels[k - 1];
        QLabel* lunarLabel = LunarLabels[k - 1];
        dayLabel->hide();
        lunarLabel->hide();
        dayLabel->setFont(dayFont);
        const bool weekend = k % 7 == 1 || k % 7 == 0;
        SetTextColour(dayLabel, weekend ? Red() : Black());
        SetTextColour(lunarLabel, weekend ? Red() : TextColour(Cnday));
    }

    const quillot::MonthGrid grid = quillot::GetMonthGrid(date.year(), date.month());
    for (int d = 1; d <= grid.dayCount; ++d) {
        const int k = grid.firstCell + d - 1;
        QLabel* dayLabel = DayLabels[k - 1];
        QLabel* lunarLabel = LunarLabels[k - 1];
        const Date cellDate{date.year(), date.month(), std::chrono::day(static_cast<unsigned>(d))};
        const quillot::CalendarCell cell = quillot::GetCalendarCell(cellDate);

        dayLabel->setText(QString::number(d));
        dayLabel->setProperty("Tag", d);
        lunarLabel->setProperty("Tag", d);
        lunarLabel->setText(FromUtf8(cell.text.text));
        SetTextColour(dayLabel, ToQColor(cell.dayColour));
        SetTextColour(lunarLabel, ToQColor(cell.textColour));

        if (d == day) {
            Shape2->move(dayLabel->x() - 1, dayLabel->y() + 1);
            SetAutoSizedText(Label22, FromUtf8(quillot::GetConstellation(day, cellDate)));
        }
        dayLabel->show();
        lunarLabel->show();
    }
}

void CalendarWindow::FillInformationBar(Date date) {
    SetAutoSizedText(lbl1, FromUtf8(quillot::GetSelectedDateText(date)));
    SetAutoSizedText(lbl2, FromUtf8(quillot::GetLunarDateText(date)));
    SetAutoSizedText(lbl3, FromUtf8(quillot::GetDayEventsText(date)));
}

void CalendarWindow::FormShow() {
    SelectedYear = static_cast<std::uint16_t>(quillot::GetDateYear(NDate));
    SelectedMonth = static_cast<std::uint16_t>(quillot::GetDateMonth(NDate));
    SelectedDay = static_cast<std::uint16_t>(quillot::GetDateDay(NDate));
    ShowMonth(NDate);
}

void CalendarWindow::FormDeactivate() {
    // Qt keeps the calendar active while one of its own lists is open, so only a switch
    // to another window gets here.
    close();
}

void CalendarWindow::ComboBox1Click() {
    SelectedMonth = static_cast<std::uint16_t>(ComboBox1->currentIndex() + 1);
    ShowMonth(quillot::SafeEncodeDate(SelectedYear, SelectedMonth, SelectedDay));
}

void CalendarWindow::ComboBox2Click() {
    SelectedYear = ComboBox2->currentText().toUShort();
    ShowMonth(quillot::SafeEncodeDate(SelectedYear, SelectedMonth, SelectedDay));
}

void CalendarWindow::BackToToday() {
    const Date today = clock_.Now().date;
    SelectedYear = static_cast<std::uint16_t>(quillot::GetDateYear(today));
    SelectedMonth = static_cast<std::uint16_t>(quillot::GetDateMonth(today));
    SelectedDay = static_cast<std::uint16_t>(quillot::GetDateDay(today));
    ShowMonth(today);
}

void CalendarWindow::lbl4Click() {
    BackToToday();
}

void CalendarWindow::image_todayClick() {
    BackToToday();
}

void CalendarWindow::CnDayClick(QLabel* label) {
    SelectedDay = static_cast<std::uint16_t>(label->property("Tag").toUInt());
}

void CalendarWindow::CHnDayClick(QLabel* label) {
    SelectedDay = static_cast<std::uint16_t>(label->property("Tag").toUInt());
}

void CalendarWindow::CnDayMouseDown(QLabel* label) {
    Shape2->move(label->x() - 1, label->y() + 1);
    SelectedDay = static_cast<std::uint16_t>(label->property("Tag").toUInt());
    const Date selected = quillot::SafeEncodeDate(SelectedYear, SelectedMonth, SelectedDay);
    SetAutoSizedText(Label22, FromUtf8(quillot::GetConstellation(SelectedDay, selected)));
    FillInformationBar(selected);
}

void CalendarWindow::ChnDateMouseDown(QLabel* label) {
    // The lunar text sits 17 px below the day number and 1 px further left, so this is the
    // same place as for the cell's day number.
    Shape2->move(label->x(), label->y() - 16);
    SelectedDay = static_cast<std::uint16_t>(label->property("Tag").toUInt());
    const Date selected = quillot::SafeEncodeDate(SelectedYear, SelectedMonth, SelectedDay);
    SetAutoSizedText(Label22, FromUtf8(quillot::GetConstellation(SelectedDay, selected)));
    FillInformationBar(selected);
}

void CalendarWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void CalendarWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) {
        FormDeactivate();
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

    if (watched == image_today || watched == lbl4) {
        if (click) watched == lbl4 ? lbl4Click() : image_todayClick();
        return true;
    }
    for (QLabel* label : DayLabels) {
        if (watched == label) {
            press ? CnDayMouseDown(label) : CnDayClick(label);
            return true;
        }
    }
    for (QLabel* label : LunarLabels) {
        if (watched == label) {
            press ? ChnDateMouseDown(label) : CHnDayClick(label);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace quillot
