// The perpetual calendar window, driven offscreen through its controls.
//
// Run with QUILLOT_CALENDAR_DATE=YYYY-MM-DD and QUILLOT_CALENDAR_SCREENSHOT=file.png, the
// program instead opens the window on that day, saves a picture of it as the window
// system shows it and exits (scripts/screenshots_calendar.sh runs it under Xvfb).

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <cstdio>
#include <memory>

#include "core/CalendarCell.h"
#include "core/Clock.h"
#include "ui/CalendarWindow.h"

using namespace quillot;

using quillot::Date;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(quillot::Date)

namespace {

Date MakeDate(int year, unsigned month, unsigned day) {
    return Date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
}

// Cell (1..37) of a day of the date's month: the 1st lies in the column of its weekday.
int CellOfDay(Date date, unsigned day) {
    const Date first{date.year(), date.month(), std::chrono::day{1}};
    const unsigned weekday = std::chrono::weekday{std::chrono::sys_days{first}}.c_encoding();
    return static_cast<int>(weekday + day);
}

// Where the selection frame stands for cell k.
QPoint FramePlaceOfCell(int k) {
    const int column = (k - 1) % 7;
    const int row = (k - 1) / 7;
    return {13 + 42 * column, 57 + 32 * row};
}

QColor TextColour(const QWidget* widget) {
    return widget->palette().color(QPalette::WindowText);
}

const QColor kRed(255, 0, 0);
const QColor kBlack(0, 0, 0);
const QColor kDarkGreen(0, 64, 0);
const QColor kOrange(255, 128, 0);
const QColor kBlue(83, 83, 255);

// A calendar opened on `today`, as the main window's menu opens it.
struct OpenCalendar {
    explicit OpenCalendar(Date today) : clock({today, 9h}), window(clock) {
        window.show();
        window.activateWindow();
    }
    quillot::FixedClock clock;
    CalendarWindow window;

    QLabel* Day(int k) const { return window.DayLabels[static_cast<std::size_t>(k - 1)]; }
    QLabel* Lunar(int k) const { return window.LunarLabels[static_cast<std::size_t>(k - 1)]; }
};

// Picks an item the way the user does: open the list, move to the entry and take it.
void Pick(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->showPopup();
    QAbstractItemView* view = box->view();
    QTRY_VERIFY(view->isVisible());
    const QModelIndex item = box->model()->index(index, 0);
    view->scrollTo(item);
    view->setCurrentIndex(item);
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(box->currentIndex(), index);
}

}  // namespace

class CalendarWindowTest : public QObject {
    Q_OBJECT

private slots:
    void safeEncodeDateLowersTheDayToTheMonthsLength_data();
    void safeEncodeDateLowersTheDayToTheMonthsLength();

    void opensOnTodayFramedWithItsDetails_data();
    void opensOnTodayFramedWithItsDetails();
    void controlsStandAtTheirPlacesAndStackBehindTheCells();
    void cellsStandOnTheGridOfFortyTwoByThirtyTwo();

    void monthFillsItsCellsFromTheWeekdayOfTheFirst_data();
    void monthFillsItsCellsFromTheWeekdayOfTheFirst();
    void coloursFollowTheColumnsAfterEveryMonthChange();
    void cellTextFollowsItsPriority_data();
    void cellTextFollowsItsPriority();

    void pressOnACellDescribesItButKeepsTheYearName();
    void clickOnACellSelectsItsDay();
    void selectedDayIsLoweredForShortMonthsOnly();
    void yearOutsideTheListLeavesTheYearBoxEmpty_data();
    void yearOutsideTheListLeavesTheYearBoxEmpty();
    void todayReturnsToTheCurrentDate_data();
    void todayReturnsToTheCurrentDate();
    void todayAreaCoversTheTodayLabel();

    void closesWhenAnotherWindowIsActivated();
    void staysOpenWhileItsOwnListIsOpen();
};

void CalendarWindowTest::safeEncodeDateLowersTheDayToTheMonthsLength_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("expectedDay");
    QTest::addColumn<int>("monthLength");
    QTest::newRow("day that exists") << 2026 << 5 << 31 << 31 << 31;
    QTest::newRow("April has 30") << 2026 << 4 << 31 << 30 << 30;
    QTest::newRow("leap February") << 2024 << 2 << 31 << 29 << 29;
    QTest::newRow("common February") << 2023 << 2 << 29 << 28 << 28;
    QTest::newRow("1900 is not a leap year") << 1900 << 2 << 29 << 28 << 28;
    QTest::newRow("2000 is a leap year") << 2000 << 2 << 30 << 29 << 29;
    QTest::newRow("first day") << 2100 << 12 << 1 << 1 << 31;
}

void CalendarWindowTest::safeEncodeDateLowersTheDayToTheMonthsLength() {
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, expectedDay);
    QFETCH(int, monthLength);
    const Date date =
        quillot::SafeEncodeDate(static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(month),
                                static_cast<std::uint16_t>(day));
    QCOMPARE(date,
             MakeDate(year, static_cast<unsigned>(month), static_cast<unsigned>(expectedDay)));
    QCOMPARE(int{quillot::DaysInMonthOf(date)}, monthLength);
}

void CalendarWindowTest::opensOnTodayFramedWithItsDetails_data() {
    QTest::addColumn<Date>("today");
    QTest::addColumn<QString>("yearName");
    QTest::addColumn<QString>("lunarDate");
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("sign");
    QTest::newRow("2026-12-16") << MakeDate(2026, 12, 16) << "丙午马"
                                << "丙午马年冬月初八"
                                << ""
                                << "射手座";
    QTest::newRow("tiger year") << MakeDate(2010, 3, 1) << "庚寅虎"
                                << "庚寅虎年正月十六"
                                << ""
                                << "双鱼座";
    QTest::newRow("new year's day") << MakeDate(2026, 2, 17) << "丙午马"
                                    << "丙午马年正月初一"
                                    << "春节"
                                    << "水瓶座";
    QTest::newRow("leap 11th month") << MakeDate(2034, 1, 10) << "癸丑牛"
                                     << "癸丑牛年闰冬二十"
                                     << ""
                                     << "摩羯座";
}

void CalendarWindowTest::opensOnTodayFramedWithItsDetails() {
    QFETCH(Date, today);
    QFETCH(QString, yearName);
    QFETCH(QString, lunarDate);
    QFETCH(QString, events);
    QFETCH(QString, sign);
    OpenCalendar calendar(today);
    CalendarWindow& window = calendar.window;
    const int year = static_cast<int>(today.year());
    const unsigned month = static_cast<unsigned>(today.month());
    const unsigned day = static_cast<unsigned>(today.day());

    QCOMPARE(window.windowTitle(), "万年历");
    QCOMPARE(window.size(), QSize(312, 300));
    QCOMPARE(window.NDate, today);
    QCOMPARE(int{window.SelectedYear}, year);
    QCOMPARE(unsigned{window.SelectedMonth}, month);
    QCOMPARE(unsigned{window.SelectedDay}, day);

    QCOMPARE(window.Label20->text(), QString::number(year));
    QCOMPARE(window.Label16->text(), QString::number(month));
    QCOMPARE(window.ComboBox1->currentText(), QString::number(month));
    QCOMPARE(window.ComboBox2->currentText(), QString::number(year));
    QCOMPARE(window.Label21->text(), yearName);
    QCOMPARE(window.lbl1->text(),
             QString::asprintf("选定日期为：%04d-%02u-%02u", year, month, day));
    QCOMPARE(window.lbl2->text(), lunarDate);
    QCOMPARE(window.lbl3->text(), events);
    QCOMPARE(window.Label22->text(), sign);
    QCOMPARE(window.Shape2->pos(), FramePlaceOfCell(CellOfDay(today, day)));
    QCOMPARE(window.Shape2->size(), QSize(38, 30));

    // The year list runs from 1990 to 2100 whatever day the window opens on.
    QCOMPARE(window.ComboBox2->count(), 111);
    QCOMPARE(window.ComboBox2->itemText(0), "1990");
    QCOMPARE(window.ComboBox2->itemText(110), "2100");
    QCOMPARE(window.ComboBox1->count(), 12);
}

void CalendarWindowTest::controlsStandAtTheirPlacesAndStackBehindTheCells() {
    OpenCalendar calendar(MakeDate(2026, 12, 16));
    CalendarWindow& window = calendar.window;

    struct Place {
        const QWidget* control;
        QRect geometry;
    };
    const Place places[] = {
        {window.Panel1, {0, 0, 312, 300}},   {window.Shape1, {0, 0, 312, 300}},
        {window.ComboBox1, {8, 13, 57, 20}}, {window.ComboBox2, {112, 13, 81, 20}},
        {window.lbl4, {271, 17, 26, 12}},    {window.image_today, {247, 0, 65, 40}},
        {window.Label2, {19, 40, 36, 12}},   {window.Label3, {59, 40, 36, 12}},
        {window.Label4, {99, 40, 36, 12}},   {window.Label6, {139, 40, 36, 12}},
        {window.Label5, {179, 40, 36, 12}},  {window.Label8, {219, 40, 36, 12}},
        {window.Label7, {259, 40, 36, 12}},  {window.Bevel2, {9, 46, 297, 10}},
        {window.Label20, {0, 56, 313, 72}},  {window.Label16, {0, 98, 313, 134}},
        {window.day1, {14, 56, 36, 16}},     {window.Cnday, {13, 73, 36, 12}},
        {window.shp1, {0, 247, 312, 52}},
    };
    for (const Place& place : places) {
        QCOMPARE(place.control->geometry(), place.geometry);
    }
    const std::pair<const QWidget*, QPoint> barPlaces[] = {
        {window.Label18, {69, 15}},   {window.Label19, {205, 16}}, {window.lbl1, {10, 256}},
        {window.lbl3, {219, 256}},    {window.lbl2, {10, 278}},    {window.Label22, {140, 278}},
        {window.Label21, {219, 278}},
    };
    for (const auto& [control, place] : barPlaces) QCOMPARE(control->pos(), place);
    // Labels sized to their text.
    QCOMPARE(window.lbl1->size(), window.lbl1->sizeHint());

    QCOMPARE(TextColour(window.Label2), kRed);
    QCOMPARE(TextColour(window.Label7), kRed);
    QCOMPARE(TextColour(window.Label5), kBlack);
    QCOMPARE(TextColour(window.Label20), QColor(255, 232, 221));
    QCOMPARE(TextColour(window.Label16), QColor(235, 235, 235));
    QCOMPARE(TextColour(window.lbl4), QColor(0, 128, 0));
    QCOMPARE(TextColour(window.lbl2), QColor(0, 0, 255));
    QCOMPARE(window.Label20->font().pixelSize(), 64);
    QCOMPARE(window.Label16->font().pixelSize(), 120);
    QCOMPARE(window.Label18->font().pixelSize(), 14);
    QVERIFY(window.Label18->font().bold());
    QCOMPARE(window.lbl1->font().pixelSize(), 12);
    QVERIFY(window.day1->isHidden());
    QVERIFY(window.Cnday->isHidden());

    // Stacking follows creation: big numbers, then the frame, then the cells above all.
    const QObjectList children = window.Panel1->children();
    const auto depth = [&](const QObject* control) { return children.indexOf(control); };
    QVERIFY(depth(window.Shape1) < depth(window.Label20));
    QVERIFY(depth(window.Label20) < depth(window.Label16));
    QVERIFY(depth(window.Label16) < depth(window.Shape2));
    QVERIFY(depth(window.shp1) < depth(window.lbl1));
    for (int k = 1; k <= CalendarWindow::kCellCount; ++k) {
        QVERIFY(depth(window.Shape2) < depth(calendar.Day(k)));
        QVERIFY(depth(window.lbl4) < depth(calendar.Lunar(k)));
    }
    // A press in the middle of the framed cell reaches its day number, not the frame.
    const QPoint frameCentre = window.Shape2->geometry().center();
    QCOMPARE(window.Panel1->childAt(frameCentre), calendar.Day(CellOfDay(window.NDate, 16)));
}

void CalendarWindowTest::cellsStandOnTheGridOfFortyTwoByThirtyTwo() {
    OpenCalendar calendar(MakeDate(2026, 12, 16));
    for (int k = 1; k <= CalendarWindow::kCellCount; ++k) {
        const int column = (k - 1) % 7;
        const int row = (k - 1) / 7;
        QCOMPARE(calendar.Day(k)->geometry(), QRect(14 + 42 * column, 56 + 32 * row, 36, 16));
        QCOMPARE(calendar.Lunar(k)->geometry(), QRect(13 + 42 * column, 73 + 32 * row, 36, 12));
        QCOMPARE(calendar.Day(k)->alignment(), Qt::AlignCenter);
        QCOMPARE(calendar.Lunar(k)->alignment(), Qt::AlignCenter);
        QVERIFY(!calendar.Day(k)->autoFillBackground());
        QVERIFY(!calendar.Lunar(k)->autoFillBackground());
    }
}

void CalendarWindowTest::monthFillsItsCellsFromTheWeekdayOfTheFirst_data() {
    QTest::addColumn<Date>("today");
    QTest::addColumn<int>("firstCell");
    QTest::addColumn<int>("lastCell");
    QTest::newRow("31 days from a Saturday") << MakeDate(2022, 1, 10) << 7 << 37;
    QTest::newRow("28 days from a Sunday") << MakeDate(2026, 2, 10) << 1 << 28;
    QTest::newRow("leap February from a Thursday") << MakeDate(2024, 2, 29) << 5 << 33;
}

void CalendarWindowTest::monthFillsItsCellsFromTheWeekdayOfTheFirst() {
    QFETCH(Date, today);
    QFETCH(int, firstCell);
    QFETCH(int, lastCell);
    OpenCalendar calendar(today);
    for (int k = 1; k <= CalendarWindow::kCellCount; ++k) {
        const bool used = k >= firstCell && k <= lastCell;
        QCOMPARE(calendar.Day(k)->isVisible(), used);
        QCOMPARE(calendar.Lunar(k)->isVisible(), used);
        if (!used) continue;
        const int day = k - firstCell + 1;
        QCOMPARE(calendar.Day(k)->text(), QString::number(day));
        QCOMPARE(calendar.Day(k)->property("Tag").toInt(), day);
        QCOMPARE(calendar.Lunar(k)->property("Tag").toInt(), day);
        QVERIFY(!calendar.Lunar(k)->text().isEmpty());
        // The day numbers are drawn at 11 points (15 px at 96 dpi), larger than the template.
        QCOMPARE(calendar.Day(k)->font().pixelSize(), 15);
    }
}

void CalendarWindowTest::coloursFollowTheColumnsAfterEveryMonthChange() {
    // October 2026 starts with an orange festival, November's later cells are plain: the
    // colours of one month must not linger in the next.
    OpenCalendar calendar(MakeDate(2026, 10, 1));
    for (const QString month : {"10", "11", "2", "6"}) {
        Pick(calendar.window.ComboBox1, month);
        int plainDays = 0;
        for (int k = 1; k <= CalendarWindow::kCellCount; ++k) {
            if (!calendar.Day(k)->isVisible()) continue;
            const bool weekend = (k - 1) % 7 == 0 || (k - 1) % 7 == 6;
            QCOMPARE(TextColour(calendar.Day(k)), weekend ? kRed : kBlack);
            const Date day = MakeDate(2026, month.toUInt(), calendar.Day(k)->text().toUInt());
            if (quillot::GetCellText(day).kind == quillot::CellTextKind::LunarDay) {
                ++plainDays;
                QCOMPARE(TextColour(calendar.Lunar(k)), weekend ? kRed : kDarkGreen);
            }
        }
        QVERIFY2(plainDays > 15, qPrintable(month));
    }
}

void CalendarWindowTest::cellTextFollowsItsPriority_data() {
    QTest::addColumn<Date>("day");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("lunar festival over solar term") << MakeDate(2015, 2, 19) << "春节" << kOrange;
    QTest::newRow("lunar festival over Gregorian festival")
        << MakeDate(2024, 2, 10) << "春节" << kOrange;
    QTest::newRow("solar term over Gregorian festival") << MakeDate(2020, 9, 22) << "秋分" << kBlue;
    QTest::newRow("solar term over month name") << MakeDate(2034, 1, 20) << "大寒" << kBlue;
    QTest::newRow("Gregorian festival alone") << MakeDate(2026, 10, 1) << "国庆节" << kOrange;
    QTest::newRow("Gregorian festival on a Saturday")
        << MakeDate(2022, 1, 1) << "元旦节" << kOrange;
    QTest::newRow("month name on a weekday") << MakeDate(2026, 3, 19) << "二月" << kRed;
    QTest::newRow("leap month name") << MakeDate(2033, 12, 22) << "闰冬" << kRed;
    QTest::newRow("day name on a weekday") << MakeDate(2026, 3, 18) << "三十" << kDarkGreen;
    QTest::newRow("day name on a Saturday") << MakeDate(2026, 2, 21) << "初五" << kRed;
}

void CalendarWindowTest::cellTextFollowsItsPriority() {
    QFETCH(Date, day);
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    // Open on the 28th so that the cell under test is not the selected one.
    OpenCalendar calendar(Date{day.year(), day.month(), std::chrono::day{28}});
    const int k = CellOfDay(day, static_cast<unsigned>(day.day()));
    QCOMPARE(calendar.Day(k)->text(), QString::number(static_cast<unsigned>(day.day())));
    QCOMPARE(calendar.Lunar(k)->text(), text);
    QCOMPARE(TextColour(calendar.Lunar(k)), colour);
}

void CalendarWindowTest::pressOnACellDescribesItButKeepsTheYearName() {
    // 1 February 2026 still belongs to the snake year; the 17th starts the horse year.
    OpenCalendar calendar(MakeDate(2026, 2, 1));
    CalendarWindow& window = calendar.window;
    QCOMPARE(window.Label21->text(), "乙巳蛇");

    QTest::mousePress(calendar.Day(20), Qt::LeftButton);
    QCOMPARE(int{window.SelectedDay}, 20);
    QCOMPARE(window.Shape2->pos(), FramePlaceOfCell(20));
    QCOMPARE(window.lbl1->text(), "选定日期为：2026-02-20");
    QCOMPARE(window.lbl2->text(), "丙午马年正月初四");
    QCOMPARE(window.lbl3->text(), "");
    QCOMPARE(window.Label22->text(), "双鱼座");
    QCOMPARE(window.Label21->text(), "乙巳蛇");
    QTest::mouseRelease(calendar.Day(20), Qt::LeftButton);

    // Any button, and the lunar text of a cell frames the same place as its day number.
    QTest::mousePress(calendar.Lunar(17), Qt::RightButton);
    QCOMPARE(int{window.SelectedDay}, 17);
    QCOMPARE(window.Shape2->pos(), FramePlaceOfCell(17));
    QCOMPARE(window.lbl1->text(), "选定日期为：2026-02-17");
    QCOMPARE(window.lbl2->text(), "丙午马年正月初一");
    QCOMPARE(window.lbl3->text(), "春节");
    QCOMPARE(window.Label22->text(), "水瓶座");
    QCOMPARE(window.Label21->text(), "乙巳蛇");
    QCOMPARE(window.lbl3->size(), window.lbl3->sizeHint());
    QTest::mouseRelease(calendar.Lunar(17), Qt::RightButton);

    // The grid itself is not redrawn by a press.
    QCOMPARE(window.Label16->text(), "2");
    QCOMPARE(calendar.Lunar(17)->text(), "春节");
}

void CalendarWindowTest::clickOnACellSelectsItsDay() {
    OpenCalendar calendar(MakeDate(2026, 2, 1));
    QTest::mouseClick(calendar.Day(9), Qt::LeftButton);
    QCOMPARE(int{calendar.window.SelectedDay}, 9);
    QTest::mouseClick(calendar.Lunar(12), Qt::LeftButton);
    QCOMPARE(int{calendar.window.SelectedDay}, 12);
    QCOMPARE(calendar.window.lbl1->text(), "选定日期为：2026-02-12");
}

void CalendarWindowTest::selectedDayIsLoweredForShortMonthsOnly() {
    OpenCalendar calendar(MakeDate(2026, 1, 10));
    CalendarWindow& window = calendar.window;
    QTest::mouseClick(calendar.Day(CellOfDay(window.NDate, 31)), Qt::LeftButton);
    QCOMPARE(int{window.SelectedDay}, 31);

    Pick(window.ComboBox1, "4");
    QCOMPARE(int{window.SelectedMonth}, 4);
    QCOMPARE(int{window.SelectedDay}, 31);
    QCOMPARE(window.Label16->text(), "4");
    QCOMPARE(window.Shape2->pos(), FramePlaceOfCell(CellOfDay(MakeDate(2026, 4, 1), 30)));
    QCOMPARE(window.lbl1->text(), "选定日期为：2026-04-30");
    QCOMPARE(window.Label22->text(), "金牛座");

    Pick(window.ComboBox1, "5");
    QCOMPARE(window.Shape2->pos(), FramePlaceOfCell(CellOfDay(MakeDate(2026, 5, 1), 31)));
    QCOMPARE(window.lbl1->text(), "选定日期为：2026-05-31");
    QCOMPARE(window.Label22->text(), "双子座");

    // The year list moves the same day to another year: February 2024 has a 29th.
    Pick(window.ComboBox1, "2");
    Pick(window.ComboBox2, "2024");
    QCOMPARE(int{window.SelectedYear}, 2024);
    QCOMPARE(window.Label20->text(), "2024");
    QCOMPARE(window.Shape2->pos(), FramePlaceOfCell(CellOfDay(MakeDate(2024, 2, 1), 29)));
    QCOMPARE(window.lbl1->text(), "选定日期为：2024-02-29");
    QCOMPARE(window.Label21->text(), "甲辰龙");
    // A press now belongs to the shown month and year.
    QTest::mousePress(calendar.Day(CellOfDay(MakeDate(2024, 2, 1), 10)), Qt::LeftButton);
    QCOMPARE(window.lbl1->text(), "选定日期为：2024-02-10");
    QCOMPARE(window.lbl3->text(), "春节气象节");
}

void CalendarWindowTest::yearOutsideTheListLeavesTheYearBoxEmpty_data() {
    QTest::addColumn<Date>("today");
    QTest::addColumn<int>("days");
    QTest::newRow("before 1990") << MakeDate(1985, 6, 15) << 30;
    QTest::newRow("after 2100") << MakeDate(2101, 3, 1) << 31;
}

void CalendarWindowTest::yearOutsideTheListLeavesTheYearBoxEmpty() {
    QFETCH(Date, today);
    QFETCH(int, days);
    OpenCalendar calendar(today);
    CalendarWindow& window = calendar.window;
    QCOMPARE(window.ComboBox2->currentIndex(), -1);
    QCOMPARE(window.ComboBox2->currentText(), "");
    QCOMPARE(window.ComboBox1->currentText(), QString::number(unsigned(today.month())));
    QCOMPARE(window.Label20->text(), QString::number(int(today.year())));
    int shown = 0;
    for (int k = 1; k <= CalendarWindow::kCellCount; ++k) shown += calendar.Day(k)->isVisible();
    QCOMPARE(shown, days);
    QCOMPARE(window.Shape2->pos(), FramePlaceOfCell(CellOfDay(today, unsigned(today.day()))));
}

void CalendarWindowTest::todayReturnsToTheCurrentDate_data() {
    QTest::addColumn<bool>("throughTheLabel");
    QTest::newRow("image_today") << false;
    QTest::newRow("lbl4") << true;
}

void CalendarWindowTest::todayReturnsToTheCurrentDate() {
    QFETCH(bool, throughTheLabel);
    OpenCalendar calendar(MakeDate(2026, 12, 16));
    CalendarWindow& window = calendar.window;
    Pick(window.ComboBox1, "3");
    Pick(window.ComboBox2, "2030");
    QTest::mousePress(calendar.Day(CellOfDay(MakeDate(2030, 3, 1), 5)), Qt::LeftButton);
    QCOMPARE(window.lbl1->text(), "选定日期为：2030-03-05");

    // Midnight has passed since the window opened: "今天" means the new day.
    calendar.clock.Set({MakeDate(2026, 12, 17), 0s});
    QTest::mouseClick(throughTheLabel ? static_cast<QWidget*>(window.lbl4) : window.image_today,
                      Qt::LeftButton);
    QCOMPARE(int{window.SelectedYear}, 2026);
    QCOMPARE(int{window.SelectedMonth}, 12);
    QCOMPARE(int{window.SelectedDay}, 17);
    QCOMPARE(window.Label20->text(), "2026");
    QCOMPARE(window.Label16->text(), "12");
    QCOMPARE(window.ComboBox2->currentText(), "2026");
    QCOMPARE(window.lbl1->text(), "选定日期为：2026-12-17");
    QCOMPARE(window.Shape2->pos(), FramePlaceOfCell(CellOfDay(MakeDate(2026, 12, 1), 17)));
    QCOMPARE(window.NDate, MakeDate(2026, 12, 16));

    // The information bar and the grid agree again: a press gives a day of today's month.
    QTest::mousePress(calendar.Day(CellOfDay(MakeDate(2026, 12, 1), 20)), Qt::LeftButton);
    QCOMPARE(window.lbl1->text(), "选定日期为：2026-12-20");
}

void CalendarWindowTest::todayAreaCoversTheTodayLabel() {
    OpenCalendar calendar(MakeDate(2026, 12, 16));
    CalendarWindow& window = calendar.window;
    QCOMPARE(window.Panel1->childAt(window.lbl4->geometry().center()), window.image_today);
    QCOMPARE(window.Panel1->childAt(250, 3), window.image_today);
    // Only a left click counts; a press alone changes nothing.
    Pick(window.ComboBox1, "3");
    QTest::mouseClick(window.image_today, Qt::RightButton);
    QCOMPARE(window.Label16->text(), "3");
    QTest::mousePress(window.image_today, Qt::LeftButton);
    QCOMPARE(window.Label16->text(), "3");
    QTest::mouseRelease(window.image_today, Qt::LeftButton);
    QCOMPARE(window.Label16->text(), "12");
}

void CalendarWindowTest::closesWhenAnotherWindowIsActivated() {
    OpenCalendar calendar(MakeDate(2026, 12, 16));
    QTRY_VERIFY(calendar.window.isActiveWindow());
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_VERIFY(!calendar.window.isVisible());
    QCOMPARE(calendar.window.result(), int{QDialog::Rejected});
}

void CalendarWindowTest::staysOpenWhileItsOwnListIsOpen() {
    OpenCalendar calendar(MakeDate(2026, 12, 16));
    QTRY_VERIFY(calendar.window.isActiveWindow());
    calendar.window.ComboBox2->showPopup();
    QTRY_VERIFY(calendar.window.ComboBox2->view()->isVisible());
    QTest::qWait(50);
    QVERIFY(calendar.window.isVisible());
    calendar.window.ComboBox2->hidePopup();
    QTRY_VERIFY(calendar.window.isActiveWindow());
    QVERIFY(calendar.window.isVisible());
}

// Opens the window on `today` and saves what the window system shows of it to `path`.
static int SaveScreenshot(const QString& today, const QString& path) {
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    if (std::sscanf(today.toLatin1().constData(), "%d-%u-%u", &year, &month, &day) != 3 ||
        !MakeDate(year, month, day).ok()) {
        std::fprintf(stderr, "QUILLOT_CALENDAR_DATE must be YYYY-MM-DD\n");
        return 2;
    }
    auto calendar = std::make_unique<OpenCalendar>(MakeDate(year, month, day));
    int status = 1;
    QTimer::singleShot(1500, [&] {
        QWidget& window = calendar->window;
        QPixmap picture = window.screen()->grabWindow(window.winId());
        if (picture.isNull() || picture.size() != window.size() * picture.devicePixelRatio()) {
            picture = window.grab();
        }
        status = picture.save(path, "PNG") && window.isVisible() ? 0 : 1;
        if (!window.isVisible()) std::fprintf(stderr, "the calendar closed before the picture\n");
        QApplication::quit();
    });
    QApplication::exec();
    return status;
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString today = qEnvironmentVariable("QUILLOT_CALENDAR_DATE");
    const QString screenshot = qEnvironmentVariable("QUILLOT_CALENDAR_SCREENSHOT");
    if (!today.isEmpty() && !screenshot.isEmpty()) return SaveScreenshot(today, screenshot);
    CalendarWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CalendarWindowTest.moc"
