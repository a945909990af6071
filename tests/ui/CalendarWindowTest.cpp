// The perpetual calendar window, driven offscreen through its controls.
//
// Run with QUILLOT_CALENDAR_DATE=YYYY-MM-DD and QUILLOT_CALENDAR_SCREENSHOT=file.png, the
// program instead opens the window on that day, saves a picture of it as the window
// system shows it and exits (scripts/screenshots_calendar.sh runs it under Xvfb);
// QUILLOT_CALENDAR_DARK=1 shows it under Fusion with a dark palette, and
// QUILLOT_CALENDAR_POINTS=11 with an 11 pt desktop font.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <cstdio>
#include <memory>

#include "WindowChecks.h"
#include "core/CalendarCell.h"
#include "core/Clock.h"
#include "ui/Appearance.h"
#include "ui/CalendarWindow.h"
#include "ui/MainWindow.h"

using namespace quillot;

using quillot::Date;
using namespace std::chrono_literals;

// Checks the perpetual calendar window by opening it on a set date, sending it mouse and key
// events and reading back its texts, colours, geometry and selection; given a date and a picture
// path in the environment, it saves a picture instead. Tests go through OpenCalendar, which pairs
// a settable clock with the window and finds widgets by object name. CellOfDay computes where a
// day should lie, and FramedCell reads from the geometry where the frame really is. What outlives
// a test is the application's font, style and palette, so a test that changes these ends by
// putting them back.
Q_DECLARE_METATYPE(quillot::Date)
Q_DECLARE_METATYPE(quillot::MonthSelection)

namespace {

// Builds the date without checking it: 30 February comes out as a Date whose ok() is false. The
// tests pass literal dates, while SaveScreenshot, which takes its numbers from outside, calls ok()
// itself.
Date MakeDate(int year, unsigned month, unsigned day) {
    return Date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
}

// Cell (1..37) of a day of the date's month: the 1st lies in the column of its weekday.
int CellOfDay(Date date, unsigned day) {
    // The weekday of the 1st is the number of empty cells before it, as c_encoding() counts from
    // Sunday = 0. December 2026 starts on a Tuesday (2), so the 16th lies in cell 2 + 16 = 18. The
    // largest result is 6 + 31 = 37, for the 31st of a month that starts on a Saturday.
    const Date first{date.year(), date.month(), std::chrono::day{1}};
    const unsigned weekday = std::chrono::weekday{std::chrono::sys_days{first}}.c_encoding();
    return static_cast<int>(weekday + day);
}

// Reads the colour from the palette role a QLabel draws its text with, so it reports what the
// window sets through palettes; a colour given by a style sheet or by markup in the text would not
// show up here.
QColor TextColour(const QWidget* widget) {
    return widget->palette().color(QPalette::WindowText);
}

// The cells' red, orange and blue in the shades that read on the white page and on the
// chosen day's green frame (ContrastTest measures them).
const QColor kRed(0xb2, 0, 0);
const QColor kBlack(0, 0, 0);
// Lunar day names on weekdays; in the Saturday and Sunday columns the same texts are red.
const QColor kDarkGreen(0, 64, 0);
// Festivals, lunar and Gregorian alike, whatever the column.
const QColor kOrange(0x88, 0x44, 0);
// Solar terms, whatever the column.
const QColor kBlue(0x2a, 0x2a, 0xff);

// A calendar opened on `today`, as the main window's menu opens it.
struct OpenCalendar {
    // The window is built from the clock member, so clock has to be declared before window:
    // members are constructed in the order of their declaration and destroyed in reverse. With the
    // two swapped, the window would read a clock that does not exist yet.
    explicit OpenCalendar(Date today) : clock({today, 9h}), window(clock) {
        window.show();
        // The calendar closes when another window takes the activation and gets its keys only
        // while active, so it asks for activation at once. The window system may grant that later;
        // tests that depend on it wait for isActiveWindow() first.
        window.activateWindow();
    }
    // Stays reachable so that a test can move the time on while the window is open; the window
    // sees the change, as todayReturnsToTheCurrentDate relies on.
    quillot::FixedClock clock;
    CalendarWindow window;

    template <typename T = QLabel>
    T* find(const QString& name) const {
        // Widgets are found by object name and type, so renaming one in the window breaks the
        // tests that ask for it even if nothing changes on screen.
        return testing::Child<T>(window, name);
    }
    QLabel* Label(const char* name) const { return find(QString::fromLatin1(name)); }
    QComboBox* MonthBox() const { return find<QComboBox>("monthBox"); }
    QComboBox* YearBox() const { return find<QComboBox>("yearBox"); }
    QWidget* Frame() const { return find<QWidget>("selectionFrame"); }
    // Here k is a cell number from 1 to kCellCount, not a day of the month. The two agree only in
    // a month that starts on a Sunday, such as February 2026; elsewhere CellOfDay converts.
    QLabel* Day(int k) const { return find(QStringLiteral("dayNumber%1").arg(k)); }
    QLabel* Lunar(int k) const { return find(QStringLiteral("dayText%1").arg(k)); }
    QString SelectedDate() const { return Label("selectedDateLabel")->text(); }

    // The cell whose day number's centre lies inside the selection frame; 0 for none or several.
    int FramedCell() const {
        // Compares geometry alone, so cells the month leaves hidden count too. Returning 0 on a
        // second hit keeps a frame that is too large or lies between cells from passing as a
        // match, since 0 is not a cell number and CellOfDay cannot give it for a valid day.
        int framed = 0;
        for (int k = 1; k <= CalendarWindow::kCellCount; ++k) {
            if (!Frame()->geometry().contains(Day(k)->geometry().center())) continue;
            if (framed != 0) return 0;
            framed = k;
        }
        return framed;
    }
};

// Picks an item the way the user does: open the list, move to the entry and take it.
void Pick(QComboBox* box, const QString& text) {
    // Looks the entry up by its text, so callers name a month or year and not a position. The
    // checks in here return from Pick alone: after a failure the calling test goes on, and its own
    // comparisons then run against a box that was not moved.
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->showPopup();
    QAbstractItemView* view = box->view();
    // The list opens and closes through the event loop, so both states are waited for. The Return
    // key must reach a visible list to count as taking the entry, and the index is compared only
    // once the list has gone.
    QTRY_VERIFY(view->isVisible());
    const QModelIndex item = box->model()->index(index, 0);
    view->scrollTo(item);
    view->setCurrentIndex(item);
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(box->currentIndex(), index);
}

}  // namespace

// Qt Test runs each private slot as a test, except that a slot named like another with _data added
// runs first and supplies the rows; the test then runs once for each row. The class has no
// members, and each run opens its own calendar on a date of its own, so tests can be added or
// reordered freely.
class CalendarWindowTest : public QObject {
    Q_OBJECT

private slots:
    void opensOnTodayFramedWithItsDetails_data();
    void opensOnTodayFramedWithItsDetails();
    void opensModalWithoutAMinimiseBox();
    void controlsStayInsideAndApartAndBehindTheCells();
    void cellsFormASundayFirstGrid();
    void textsShowWholeAtDesktopFontSizes_data();
    void textsShowWholeAtDesktopFontSizes();
    void longInformationBarTextsFitTheWindow_data();
    void longInformationBarTextsFitTheWindow();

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
    void keysMoveTheFrameAndTheBarFollows_data();
    void keysMoveTheFrameAndTheBarFollows();
    void keysReachTheGridAgainAfterAPickFromAList();

    void daysWithRemindersAreMarkedAndNamed();
    void closesWhenAnotherWindowIsActivated();
    void staysOpenWhileItsOwnListIsOpen();
    void listsStayLightOnTheWhitePageUnderADarkTheme();
};

void CalendarWindowTest::opensOnTodayFramedWithItsDetails_data() {
    // Columns are fetched again by name and exact type with QFETCH. The values travel as QVariant,
    // which is why Date and MonthSelection are declared as metatypes at the top.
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
    // The lunar year, and with it the year name, changes on this day and not on 1 January: the row
    // is the first day of the horse year.
    QTest::newRow("new year's day") << MakeDate(2026, 2, 17) << "丙午马"
                                    << "丙午马年正月初一"
                                    << "春节"
                                    << "水瓶座";
    // January 2034 still belongs to the ox year that began in 2033. The leap month starts on 22
    // December 2033, which leaves ten of its days in December, so 10 January is its 20th day.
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
    // The window's size is part of the expected result, as are the frame's 38 by 30 pixels below;
    // a layout that grows with the desktop font would fail here.
    QCOMPARE(window.size(), QSize(312, 300));
    QCOMPARE(window.openingDate(), today);
    // The selection is kept as year, month and a wanted day, apart from the opening date. The two
    // agree only until the user moves; later tests show the selection changing while openingDate()
    // stays.
    QCOMPARE(window.selection(), (MonthSelection{year, month, day}));

    QCOMPARE(calendar.Label("yearWatermark")->text(), QString::number(year));
    QCOMPARE(calendar.Label("monthWatermark")->text(), QString::number(month));
    QCOMPARE(calendar.MonthBox()->currentText(), QString::number(month));
    QCOMPARE(calendar.YearBox()->currentText(), QString::number(year));
    QCOMPARE(calendar.Label("yearNameLabel")->text(), yearName);
    QCOMPARE(calendar.SelectedDate(),
             QString::asprintf("选定日期为：%04d-%02u-%02u", year, month, day));
    QCOMPARE(calendar.Label("lunarDateLabel")->text(), lunarDate);
    QCOMPARE(calendar.Label("dayEventsLabel")->text(), events);
    QCOMPARE(calendar.Label("constellationLabel")->text(), sign);
    // One comparison covers both the weekday arithmetic and the frame's placing: for 16 December
    // 2026 the frame must surround the number in cell 18, and no other number's centre.
    QCOMPARE(calendar.FramedCell(), CellOfDay(today, day));
    QCOMPARE(calendar.Frame()->size(), QSize(38, 30));

    // The year list runs from 1990 to 2100 whatever day the window opens on.
    QCOMPARE(calendar.YearBox()->count(), 111);
    QCOMPARE(calendar.YearBox()->itemText(0), "1990");
    QCOMPARE(calendar.YearBox()->itemText(110), "2100");
    QCOMPARE(calendar.MonthBox()->count(), 12);
}

void CalendarWindowTest::opensModalWithoutAMinimiseBox() {
    // The main window opens the calendar with exec(): minimised, it would leave the
    // program blocked with no window to bring back.
    OpenCalendar calendar(MakeDate(2026, 12, 16));
    const Qt::WindowFlags flags = calendar.window.windowFlags();
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    // With this hint Qt takes the title bar's parts from the flags as given in place of its
    // defaults, which is why the close button is checked as well as the two absent ones.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
}

void CalendarWindowTest::controlsStayInsideAndApartAndBehindTheCells() {
    OpenCalendar calendar(MakeDate(2026, 12, 16));
    CalendarWindow& window = calendar.window;
    // Overlaps are allowed in this general check because some are intended: the frame and the big
    // numbers lie behind the cells, and the today area covers its label. Widgets that must stay
    // apart are compared group by group below.
    const QString fault =
        testing::LayoutFaults(window, testing::Overlaps::Allowed).join(QLatin1Char('\n'));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    const auto controls = [&](std::initializer_list<const char*> names) {
        QList<const QWidget*> found;
        for (const char* name : names) found << calendar.find<QWidget>(name);
        return found;
    };
    // Three rows of the window: the controls at the top, the weekday headings and the bar's texts.
    // Later checks use the groups by index, 1 for the headings and 2 for the bar, so their order
    // matters.
    const QList<const QWidget*> groups[] = {
        controls({"monthBox", "monthUnitLabel", "yearBox", "yearUnitLabel", "todayLabel"}),
        controls({"weekdayLabel0", "weekdayLabel1", "weekdayLabel2", "weekdayLabel3",
                  "weekdayLabel4", "weekdayLabel5", "weekdayLabel6"}),
        controls({"selectedDateLabel", "dayEventsLabel", "lunarDateLabel", "constellationLabel",
                  "yearNameLabel"}),
    };
    for (const QList<const QWidget*>& group : groups) {
        const QString overlap = testing::OverlapFault(group);
        QVERIFY2(overlap.isEmpty(), qPrintable(overlap));
    }
    // The bar's texts lie on the bar; the cells and headings above it.
    const QRect bar = calendar.find<QWidget>("informationBar")->geometry();
    for (const QWidget* label : groups[2]) QVERIFY(bar.contains(label->geometry()));
    // Includes the cells that December 2026 leaves hidden, since another month may use them.
    QList<const QWidget*> grid;
    for (int k = 1; k <= CalendarWindow::kCellCount; ++k)
        grid << calendar.Day(k) << calendar.Lunar(k);
    for (const QWidget* cell : grid + groups[1]) {
        QVERIFY2(!cell->geometry().intersects(bar), qPrintable(cell->objectName()));
    }
    const QString cellOverlap = testing::OverlapFault(grid);
    QVERIFY2(cellOverlap.isEmpty(), qPrintable(cellOverlap));

    // The headings read in red at the weekend, in black on weekdays.
    for (int column = 0; column < 7; ++column) {
        const QLabel* heading = calendar.find(QStringLiteral("weekdayLabel%1").arg(column));
        QCOMPARE(TextColour(heading), column == 0 || column == 6 ? kRed : kBlack);
    }

    // Stacking follows creation: big numbers, then the frame, then the cells above all.
    const QObjectList children = calendar.find<QWidget>("page")->children();
    const auto depth = [&](const char* name) {
        return children.indexOf(calendar.find<QWidget>(name));
    };
    QVERIFY(depth("pageBorder") < depth("yearWatermark"));
    QVERIFY(depth("yearWatermark") < depth("monthWatermark"));
    QVERIFY(depth("monthWatermark") < depth("selectionFrame"));
    QVERIFY(depth("informationBar") < depth("selectedDateLabel"));
    for (int k = 1; k <= CalendarWindow::kCellCount; ++k) {
        QVERIFY(depth("selectionFrame") < children.indexOf(calendar.Day(k)));
        QVERIFY(depth("selectionFrame") < children.indexOf(calendar.Lunar(k)));
    }
    // A press in the middle of the framed cell reaches its day number, not the frame.
    const QPoint frameCentre = calendar.Frame()->geometry().center();
    // childAt() returns the topmost child at the point, the one a real click would go to. If the
    // frame were above the cells, it would be returned here and the day inside it could not be
    // pressed.
    QCOMPARE(calendar.find<QWidget>("page")->childAt(frameCentre),
             calendar.Day(CellOfDay(window.openingDate(), 16)));
}

void CalendarWindowTest::cellsFormASundayFirstGrid() {
    OpenCalendar calendar(MakeDate(2026, 12, 16));
    // Positions are checked for all 37 cells whether the month shows them or not; they belong to
    // the grid and do not depend on the month.
    for (int k = 1; k <= CalendarWindow::kCellCount; ++k) {
        const QRect day = calendar.Day(k)->geometry();
        const QRect lunar = calendar.Lunar(k)->geometry();
        // The lunar text stands right under its own day number.
        QVERIFY(lunar.top() >= day.bottom());
        // One pixel is allowed because the centre of a rectangle with an even width is rounded.
        QVERIFY(std::abs(lunar.center().x() - day.center().x()) <= 1);
        // Each cell's column lies under its weekday's heading.
        const QRect heading =
            calendar.find(QStringLiteral("weekdayLabel%1").arg((k - 1) % 7))->geometry();
        // The number need not be centred under its heading: its centre may lie up to half the
        // heading's width to either side, which still ties it to one column.
        QVERIFY2(std::abs(heading.center().x() - day.center().x()) <= heading.width() / 2,
                 qPrintable(QString::number(k)));
        // Column 0 holds cells 1, 8, 15, 22, 29 and 36. For k = 8 the cell above is k - 7 = 1,
        // whose lunar text must end before row two begins; cell 1 has nothing above or before it
        // and skips both branches.
        if ((k - 1) % 7 != 0) {
            // Left to right within a row.
            const QRect before = calendar.Day(k - 1)->geometry();
            QCOMPARE(day.top(), before.top());
            QVERIFY(day.left() > before.right());
        } else if (k > 1) {
            // A new row starts below the last one, back at the left.
            QVERIFY(day.top() > calendar.Lunar(k - 7)->geometry().bottom());
            QCOMPARE(day.left(), calendar.Day(1)->geometry().left());
        }
        QCOMPARE(calendar.Day(k)->alignment(), Qt::AlignCenter);
        QCOMPARE(calendar.Lunar(k)->alignment(), Qt::AlignCenter);
        // The cells lie over the watermarks and the selection frame, so a filled background would
        // hide them.
        QVERIFY(!calendar.Day(k)->autoFillBackground());
        QVERIFY(!calendar.Lunar(k)->autoFillBackground());
    }
}

void CalendarWindowTest::textsShowWholeAtDesktopFontSizes_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<Date>("today");
    // The widest texts: eight-character events and lunar dates, "12" as the watermark.
    for (const int points : {9, 10, 11, 13}) {
        // Four sizes with two dates each make eight rows, the size being part of the row's name so
        // that a failure tells which one broke.
        QTest::addRow("%d pt, 2011-06-06", points) << points << MakeDate(2011, 6, 6);
        QTest::addRow("%d pt, 2026-12-30", points) << points << MakeDate(2026, 12, 30);
    }
}

void CalendarWindowTest::textsShowWholeAtDesktopFontSizes() {
    QFETCH(int, points);
    QFETCH(Date, today);
    const QFont desktopFont = QApplication::font();
    QFont larger = desktopFont;
    larger.setPointSize(points);
    QApplication::setFont(larger);
    {
        OpenCalendar calendar(today);
        const QString fault = testing::LayoutFaults(calendar.window, testing::Overlaps::Allowed)
                                  .join(QLatin1Char('\n'));
        // Put back before the first check, because a failing QVERIFY2 returns from the test at
        // once and the tests after it would otherwise run with the larger font.
        QApplication::setFont(desktopFont);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        for (QComboBox* box : {calendar.MonthBox(), calendar.YearBox()}) {
            // The room for an entry is less than the box's width, as the style takes space for the
            // arrow and border. The style works out the remaining field from an option, which
            // initFrom fills with the widget's rectangle, state and font metrics.
            QStyleOptionComboBox option;
            option.initFrom(box);
            const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                             QStyle::SC_ComboBoxEditField, box);
            const QFontMetrics metrics(box->font());
            // The lists' entries are drawn whole in the box's own field.
            QVERIFY2(field.height() >= metrics.height(), qPrintable(box->objectName()));
            for (int index = 0; index < box->count(); ++index) {
                QVERIFY2(metrics.horizontalAdvance(box->itemText(index)) <= field.width(),
                         qPrintable(box->itemText(index)));
            }
        }
    }
    QApplication::setFont(desktopFont);
}

void CalendarWindowTest::longInformationBarTextsFitTheWindow_data() {
    QTest::addColumn<Date>("day");
    QTest::addColumn<QString>("events");
    QTest::newRow("芒种端午节爱眼日") << MakeDate(2011, 6, 6) << "芒种端午节爱眼日";
    QTest::newRow("寒露重阳节邮政日") << MakeDate(1921, 10, 9) << "寒露重阳节邮政日";
    QTest::newRow("a short one keeps the window's font") << MakeDate(2026, 2, 17) << "春节";
}

void CalendarWindowTest::longInformationBarTextsFitTheWindow() {
    QFETCH(Date, day);
    QFETCH(QString, events);
    OpenCalendar calendar(day);
    const QLabel* label = calendar.Label("dayEventsLabel");
    // The whole text, not cut: a smaller font makes room for it.
    QCOMPARE(label->text(), events);
    const QRect bar = calendar.find<QWidget>("informationBar")->geometry();
    // Measured from the text itself with the label's own font, since the label's width alone would
    // not tell whether the text is cut. The label's x and the bar's right edge are both in the
    // page's coordinates and can be compared directly.
    const int width = QFontMetrics(label->font()).horizontalAdvance(events);
    QVERIFY2(label->x() + width < bar.right(), qPrintable(QString::number(width)));
    QVERIFY(bar.contains(label->geometry()));
    QVERIFY(label->font().pixelSize() <= calendar.window.font().pixelSize());
    const bool fitsAtTheWindowsFont =
        label->x() + QFontMetrics(calendar.window.font()).horizontalAdvance(events) < bar.right();
    // Holds in both directions: a text that fits at the window's font must keep it, and one that
    // does not must have got a smaller one. Shrinking every text to be sure of the room would fail
    // the short row.
    QCOMPARE(label->font().pixelSize() == calendar.window.font().pixelSize(), fitsAtTheWindowsFont);
    // A tool tip is there to give the whole text when the bar had to cut it, so an empty one
    // confirms that nothing was left out.
    QVERIFY(label->toolTip().isEmpty());
    const QString fault = testing::TextFault(label);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // The next day's short text is back at the window's font.
    QTest::keyClick(&calendar.window, Qt::Key_Right);
    QCOMPARE(calendar.Label("dayEventsLabel")->font().pixelSize(),
             calendar.window.font().pixelSize());
}

void CalendarWindowTest::monthFillsItsCellsFromTheWeekdayOfTheFirst_data() {
    QTest::addColumn<Date>("today");
    QTest::addColumn<int>("firstCell");
    QTest::addColumn<int>("lastCell");
    // The extremes of the grid and a leap month. Saturday is 6, so January 2022 runs from 6 + 1 =
    // 7 to 6 + 31 = 37, the last cell there is; February 2026 starts on a Sunday and fills exactly
    // four rows; February 2024 starts on a Thursday (4) and runs from 5 to 4 + 29 = 33.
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
        // Cells outside the month must be hidden, not merely emptied. Inside it the day follows
        // from the cell: with firstCell 7, cell 7 is day 1 and cell 37 is day 31.
        const bool used = k >= firstCell && k <= lastCell;
        QCOMPARE(calendar.Day(k)->isVisible(), used);
        QCOMPARE(calendar.Lunar(k)->isVisible(), used);
        if (!used) continue;
        const int day = k - firstCell + 1;
        QCOMPARE(calendar.Day(k)->text(), QString::number(day));
        // Both labels of a cell carry the day as a property besides the printed number, and the
        // two must agree after each refill.
        QCOMPARE(calendar.Day(k)->property("day").toInt(), day);
        QCOMPARE(calendar.Lunar(k)->property("day").toInt(), day);
        QVERIFY(!calendar.Lunar(k)->text().isEmpty());
        // The day numbers are drawn at 11 points (15 px at 96 dpi), larger than the texts.
        QCOMPARE(calendar.Day(k)->font().pixelSize(), 15);
    }
}

void CalendarWindowTest::coloursFollowTheColumnsAfterEveryMonthChange() {
    // October 2026 starts with an orange festival, November's later cells are plain: the
    // colours of one month must not linger in the next.
    OpenCalendar calendar(MakeDate(2026, 10, 1));
    // The first pick takes the month already shown; the others then move on from it, each time
    // reusing cells coloured for the month before.
    for (const QString month : {"10", "11", "2", "6"}) {
        Pick(calendar.MonthBox(), month);
        int plainDays = 0;
        for (int k = 1; k <= CalendarWindow::kCellCount; ++k) {
            if (!calendar.Day(k)->isVisible()) continue;
            const bool weekend = (k - 1) % 7 == 0 || (k - 1) % 7 == 6;
            QCOMPARE(TextColour(calendar.Day(k)), weekend ? kRed : kBlack);
            const Date day = MakeDate(2026, month.toUInt(), calendar.Day(k)->text().toUInt());
            // Only plain lunar days take their colour from the column. Festivals, solar terms and
            // month names have colours of their own, which cellTextFollowsItsPriority checks, so
            // they are passed over here.
            if (quillot::GetCellText(day).kind == quillot::CellTextKind::LunarDay) {
                ++plainDays;
                QCOMPARE(TextColour(calendar.Lunar(k)), weekend ? kRed : kDarkGreen);
            }
        }
        // Makes sure that the colour check above really ran: if GetCellText stopped reporting
        // LunarDay, the loop would compare no lunar text and still pass.
        QVERIFY2(plainDays > 15, qPrintable(month));
    }
}

void CalendarWindowTest::cellTextFollowsItsPriority_data() {
    QTest::addColumn<Date>("day");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    // The order under test, highest first: lunar festival, solar term, Gregorian festival, month
    // name on the first day of a lunar month, day name. The rows with "over" use days on which two
    // of these meet; the others show the colour of one kind, on a weekend too where the column
    // could interfere.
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
    QLabel* yearName = calendar.Label("yearNameLabel");
    QCOMPARE(yearName->text(), "乙巳蛇");

    // The expected texts follow the pressed day alone. February 2026 starts on a Sunday, so cell
    // and day are the same number and the one field serves for both checks.
    struct Press {
        QLabel* target;
        Qt::MouseButton button;
        int cell;
        QString selectedDate, lunarDate, events, sign;
    };
    // Any button, and the lunar text of a cell frames the same place as its day number.
    const Press presses[] = {
        {calendar.Day(20), Qt::LeftButton, 20, "选定日期为：2026-02-20", "丙午马年正月初四", "",
         "双鱼座"},
        {calendar.Lunar(17), Qt::RightButton, 17, "选定日期为：2026-02-17", "丙午马年正月初一",
         "春节", "水瓶座"},
    };
    for (const Press& press : presses) {
        QTest::mousePress(press.target, press.button);
        QCOMPARE(window.selection().day, unsigned(press.cell));
        QCOMPARE(calendar.FramedCell(), press.cell);
        QCOMPARE(calendar.SelectedDate(), press.selectedDate);
        QCOMPARE(calendar.Label("lunarDateLabel")->text(), press.lunarDate);
        QCOMPARE(calendar.Label("dayEventsLabel")->text(), press.events);
        QCOMPARE(calendar.Label("constellationLabel")->text(), press.sign);
        // The year name stays that of the date the window was opened on, although the lunar date
        // beside it has already moved to the horse year.
        QCOMPARE(yearName->text(), "乙巳蛇");
        // The label is resized to each new text; one left at an earlier size would cut a longer
        // text or claim room it does not need.
        QCOMPARE(calendar.Label("dayEventsLabel")->size(),
                 calendar.Label("dayEventsLabel")->sizeHint());
        QTest::mouseRelease(press.target, press.button);
    }

    // The grid itself is not redrawn by a press.
    QCOMPARE(calendar.Label("monthWatermark")->text(), "2");
    QCOMPARE(calendar.Lunar(17)->text(), "春节");
}

void CalendarWindowTest::clickOnACellSelectsItsDay() {
    OpenCalendar calendar(MakeDate(2026, 2, 1));
    QTest::mouseClick(calendar.Day(9), Qt::LeftButton);
    QCOMPARE(calendar.window.selection().day, 9u);
    QTest::mouseClick(calendar.Lunar(12), Qt::LeftButton);
    QCOMPARE(calendar.window.selection().day, 12u);
    QCOMPARE(calendar.SelectedDate(), "选定日期为：2026-02-12");
}

void CalendarWindowTest::selectedDayIsLoweredForShortMonthsOnly() {
    OpenCalendar calendar(MakeDate(2026, 1, 10));
    CalendarWindow& window = calendar.window;
    // January 2026 starts on a Thursday (4), so the 31st is in cell 35. The test goes on with this
    // day through shorter months.
    QTest::mouseClick(calendar.Day(CellOfDay(window.openingDate(), 31)), Qt::LeftButton);
    QCOMPARE(window.selection().day, 31u);

    Pick(calendar.MonthBox(), "4");
    // The selection keeps the wanted 31 while April shows the 30th, in cell 3 + 30 = 33. If the
    // lowered day were stored instead, May below would show the 30th and not return to the 31st.
    QCOMPARE(window.selection(), (MonthSelection{2026, 4, 31}));
    QCOMPARE(calendar.Label("monthWatermark")->text(), "4");
    QCOMPARE(calendar.FramedCell(), CellOfDay(MakeDate(2026, 4, 1), 30));
    QCOMPARE(calendar.SelectedDate(), "选定日期为：2026-04-30");
    QCOMPARE(calendar.Label("constellationLabel")->text(), "金牛座");

    Pick(calendar.MonthBox(), "5");
    QCOMPARE(calendar.FramedCell(), CellOfDay(MakeDate(2026, 5, 1), 31));
    QCOMPARE(calendar.SelectedDate(), "选定日期为：2026-05-31");
    QCOMPARE(calendar.Label("constellationLabel")->text(), "双子座");

    // The year list moves the same day to another year: February 2024 has a 29th.
    Pick(calendar.MonthBox(), "2");
    // Passes through February 2026, which shows the 28th, before reaching 2024. The wanted day is
    // still 31, so the result is the 29th, in cell 4 + 29 = 33, and not the 28th carried over.
    Pick(calendar.YearBox(), "2024");
    QCOMPARE(window.selection().year, 2024);
    QCOMPARE(calendar.Label("yearWatermark")->text(), "2024");
    QCOMPARE(calendar.FramedCell(), CellOfDay(MakeDate(2024, 2, 1), 29));
    QCOMPARE(calendar.SelectedDate(), "选定日期为：2024-02-29");
    QCOMPARE(calendar.Label("yearNameLabel")->text(), "甲辰龙");
    // A press now belongs to the shown month and year.
    QTest::mousePress(calendar.Day(CellOfDay(MakeDate(2024, 2, 1), 10)), Qt::LeftButton);
    QCOMPARE(calendar.SelectedDate(), "选定日期为：2024-02-10");
    QCOMPARE(calendar.Label("dayEventsLabel")->text(), "春节气象节");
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
    // Index -1 is how a QComboBox says that nothing is chosen. The rest of the window must still
    // show the real year, so code that takes the year from this box would be wrong for such dates.
    QCOMPARE(calendar.YearBox()->currentIndex(), -1);
    QCOMPARE(calendar.YearBox()->currentText(), "");
    QCOMPARE(calendar.MonthBox()->currentText(), QString::number(unsigned(today.month())));
    QCOMPARE(calendar.Label("yearWatermark")->text(), QString::number(int(today.year())));
    int shown = 0;
    // Each visible day number adds 1, which gives the length of the month: 30 for June 1985, 31
    // for March 2101.
    for (int k = 1; k <= CalendarWindow::kCellCount; ++k) shown += calendar.Day(k)->isVisible();
    QCOMPARE(shown, days);
    QCOMPARE(calendar.FramedCell(), CellOfDay(today, unsigned(today.day())));
}

void CalendarWindowTest::todayReturnsToTheCurrentDate_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("the area around it") << "todayArea";
    QTest::newRow("the label") << "todayLabel";
}

void CalendarWindowTest::todayReturnsToTheCurrentDate() {
    QFETCH(QString, control);
    OpenCalendar calendar(MakeDate(2026, 12, 16));
    CalendarWindow& window = calendar.window;
    Pick(calendar.MonthBox(), "3");
    Pick(calendar.YearBox(), "2030");
    // Moves year, month and day away from today, so that the click below has to bring back each of
    // the three.
    QTest::mousePress(calendar.Day(CellOfDay(MakeDate(2030, 3, 1), 5)), Qt::LeftButton);
    QCOMPARE(calendar.SelectedDate(), "选定日期为：2030-03-05");

    // Midnight has passed since the window opened: "今天" means the new day.
    calendar.clock.set({MakeDate(2026, 12, 17), 0s});
    // The date is read from the clock at the click. A window that remembered its opening day would
    // answer with the 16th.
    QTest::mouseClick(calendar.find<QWidget>(control), Qt::LeftButton);
    QCOMPARE(window.selection(), (MonthSelection{2026, 12, 17}));
    QCOMPARE(calendar.Label("yearWatermark")->text(), "2026");
    QCOMPARE(calendar.Label("monthWatermark")->text(), "12");
    QCOMPARE(calendar.YearBox()->currentText(), "2026");
    QCOMPARE(calendar.SelectedDate(), "选定日期为：2026-12-17");
    QCOMPARE(calendar.FramedCell(), CellOfDay(MakeDate(2026, 12, 1), 17));
    // The opening date is set once and does not follow the clock or the selection.
    QCOMPARE(window.openingDate(), MakeDate(2026, 12, 16));

    // The information bar and the grid agree again: a press gives a day of today's month.
    QTest::mousePress(calendar.Day(CellOfDay(MakeDate(2026, 12, 1), 20)), Qt::LeftButton);
    QCOMPARE(calendar.SelectedDate(), "选定日期为：2026-12-20");
}

void CalendarWindowTest::todayAreaCoversTheTodayLabel() {
    OpenCalendar calendar(MakeDate(2026, 12, 16));
    QWidget* page = calendar.find<QWidget>("page");
    QWidget* todayArea = calendar.find<QWidget>("todayArea");
    // The area lies above its label, so a click on the label's text lands on the area as well. The
    // second point, near the top edge of the page, shows that it reaches beyond the text.
    QCOMPARE(page->childAt(calendar.Label("todayLabel")->geometry().center()), todayArea);
    QCOMPARE(page->childAt(250, 3), todayArea);
    // Only a left click counts; a press alone changes nothing.
    QLabel* month = calendar.Label("monthWatermark");
    Pick(calendar.MonthBox(), "3");
    QTest::mouseClick(todayArea, Qt::RightButton);
    QCOMPARE(month->text(), "3");
    QTest::mousePress(todayArea, Qt::LeftButton);
    QCOMPARE(month->text(), "3");
    // The return to today happens on the release: the month is still 3 after the press and becomes
    // 12 only here.
    QTest::mouseRelease(todayArea, Qt::LeftButton);
    QCOMPARE(month->text(), "12");
}

void CalendarWindowTest::keysMoveTheFrameAndTheBarFollows_data() {
    QTest::addColumn<Date>("today");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<MonthSelection>("selection");
    QTest::addColumn<QString>("selectedDate");
    QTest::addColumn<QString>("events");
    // Turns a braced list into a QList<int>, the exact type of the column; a bare braced list
    // cannot be streamed into a row.
    const auto keys = [](std::initializer_list<int> list) { return QList<int>(list); };
    QTest::newRow("right to the dragon boat festival")
        << MakeDate(2011, 6, 5) << keys({Qt::Key_Right}) << MonthSelection{2011, 6, 6}
        << "选定日期为：2011-06-06"
        << "芒种端午节爱眼日";
    QTest::newRow("left over the month's start")
        << MakeDate(2011, 6, 1) << keys({Qt::Key_Left}) << MonthSelection{2011, 5, 31}
        << "选定日期为：2011-05-31"
        << "无烟日";
    QTest::newRow("down a week over the year's end")
        << MakeDate(2026, 12, 30) << keys({Qt::Key_Down}) << MonthSelection{2027, 1, 6}
        << "选定日期为：2027-01-06"
        << "";
    QTest::newRow("up a week") << MakeDate(2026, 12, 16) << keys({Qt::Key_Up})
                               << MonthSelection{2026, 12, 9} << "选定日期为：2026-12-09"
                               << "足球日";
    // January 31 goes to February, shown as the 28th, and then to March as the 31st again: paging
    // changes the month and keeps the wanted day.
    QTest::newRow("page down keeps the 31st for the next long month")
        << MakeDate(2026, 1, 31) << keys({Qt::Key_PageDown, Qt::Key_PageDown})
        << MonthSelection{2026, 3, 31} << "选定日期为：2026-03-31"
        << "";
    QTest::newRow("page up into last year")
        << MakeDate(2026, 1, 14) << keys({Qt::Key_PageUp}) << MonthSelection{2025, 12, 14}
        << "选定日期为：2025-12-14"
        << "";
    // Leaves today by a month and a day, to 17 January 2027, so Home has to restore the year as
    // well.
    QTest::newRow("home goes back to today")
        << MakeDate(2026, 12, 16) << keys({Qt::Key_PageDown, Qt::Key_Right, Qt::Key_Home})
        << MonthSelection{2026, 12, 16} << "选定日期为：2026-12-16"
        << "";
}

void CalendarWindowTest::keysMoveTheFrameAndTheBarFollows() {
    QFETCH(Date, today);
    QFETCH(QList<int>, keys);
    QFETCH(MonthSelection, selection);
    QFETCH(QString, selectedDate);
    QFETCH(QString, events);
    OpenCalendar calendar(today);
    QTRY_VERIFY(calendar.window.isActiveWindow());
    // The grid has the keys from the start, not the month list.
    QCOMPARE(QApplication::focusWidget(), calendar.find<QWidget>("page"));
    for (const int key : keys) {
        // Keys go to whichever widget has the focus at that moment, as typed ones would. Sending
        // them to the page directly would hide a focus that had moved to one of the lists. Without
        // an active window there is no focus widget, hence the wait above.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    }
    QCOMPARE(calendar.window.selection(), selection);
    QCOMPARE(calendar.SelectedDate(), selectedDate);
    QCOMPARE(calendar.Label("dayEventsLabel")->text(), events);
    QCOMPARE(calendar.MonthBox()->currentText(), QString::number(selection.month));
    QCOMPARE(calendar.Label("yearWatermark")->text(), QString::number(selection.year));
    // The selection may hold a day the month lacks; ShownDate gives the date really shown, and the
    // frame is checked against that.
    const Date shown = ShownDate(selection);
    QCOMPARE(calendar.FramedCell(), CellOfDay(shown, unsigned(shown.day())));
    QVERIFY(calendar.window.isVisible());
}

void CalendarWindowTest::keysReachTheGridAgainAfterAPickFromAList() {
    OpenCalendar calendar(MakeDate(2026, 12, 16));
    QTRY_VERIFY(calendar.window.isActiveWindow());
    Pick(calendar.MonthBox(), "6");
    // Down moves the frame a week, not the month list to July.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // June is shown with the 16th, and 16 + 7 = 23. Had the month list kept the focus after the
    // pick, the same key would have changed the month.
    QCOMPARE(calendar.window.selection(), (MonthSelection{2026, 6, 23}));
    QCOMPARE(calendar.MonthBox()->currentText(), "6");
    // Escape still closes the calendar.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!calendar.window.isVisible());
}

void CalendarWindowTest::daysWithRemindersAreMarkedAndNamed() {
    // September 2026 begins on a Tuesday: day d lies in cell d + 2.
    OpenCalendar calendar(MakeDate(2026, 9, 25));
    // Marks are named by cell, not by day, so day 25 is looked up as reminderMark27. The offset of
    // 2 holds for September 2026 only; October starts on a Thursday and needs 4, as used at the
    // end.
    const auto mark = [&](int day) {
        return calendar.find<QWidget>(QStringLiteral("reminderMark%1").arg(day + 2));
    };
    // The whole text of a bar label, also when it had to be cut.
    const auto whole = [](const QLabel* label) {
        return label->toolTip().isEmpty() ? label->text() : label->toolTip();
    };
    QLabel* events = calendar.Label("dayEventsLabel");
    QCOMPARE(events->text(), QStringLiteral("中秋节"));
    // Without reminders the marks exist but are hidden, so the lookup succeeds and visibility is
    // what tells.
    for (int day = 1; day <= 30; ++day) QVERIFY(!mark(day)->isVisible());

    // Two repeats that need working out. The lunar one, dated 6 October 2025, falls on 25
    // September in 2026; the monthly one, set on a 31st, moves to the 30th in a month of 30 days.
    // The marks and the bar must change at once, without a change of month.
    calendar.window.setReminders({
        {{RepeatKind::LunarYearly, MakeDate(2025, 10, 6)}, std::nullopt, "赏月"},
        {{RepeatKind::Monthly, MakeDate(2026, 1, 31)}, std::nullopt, "房租"},
    });
    for (int day = 1; day <= 30; ++day)
        QVERIFY2(mark(day)->isVisible() == (day == 25 || day == 30),
                 qPrintable(QString::number(day)));
    // The mark stays inside its day number, clear of the digits.
    const QLabel* number = calendar.Day(25 + 2);
    QVERIFY(number->rect().contains(mark(25)->geometry()));
    // The digits are centred, so their right edge is at half the sum of label and text width: with
    // a label 40 wide and digits 16 wide, at 28. The mark's geometry is relative to the number
    // label, so it has to begin at or beyond that value.
    QVERIFY(mark(25)->geometry().left() >=
            (number->width() + number->fontMetrics().horizontalAdvance("25")) / 2);
    QCOMPARE(whole(events), QStringLiteral("中秋节 提醒：赏月"));
    QVERIFY(events->geometry().right() <= calendar.window.width() - 4);

    QTest::mousePress(calendar.Day(30 + 2), Qt::LeftButton);
    QCOMPARE(whole(events), QStringLiteral("提醒：房租"));
    QTest::mousePress(calendar.Day(24 + 2), Qt::LeftButton);
    // A day with neither festival nor reminder empties the text, and the tool tip must go too, or
    // whole() would return the one left from the day before.
    QCOMPARE(whole(events), QString());
    // Another month marks its own days: October's 中秋 has passed, its 31st is the rent's.
    Pick(calendar.MonthBox(), QStringLiteral("10"));
    QVERIFY(calendar.find<QWidget>(QStringLiteral("reminderMark%1").arg(31 + 4))->isVisible());
    QVERIFY(!calendar.find<QWidget>(QStringLiteral("reminderMark%1").arg(25 + 4))->isVisible());
}

void CalendarWindowTest::closesWhenAnotherWindowIsActivated() {
    OpenCalendar calendar(MakeDate(2026, 12, 16));
    QTRY_VERIFY(calendar.window.isActiveWindow());
    QWidget other;
    other.show();
    other.activateWindow();
    // The change of activation arrives through the event loop, so closing is waited for. The
    // result is the same as for a dialog dismissed without a choice.
    QTRY_VERIFY(!calendar.window.isVisible());
    QCOMPARE(calendar.window.result(), int{QDialog::Rejected});
}

void CalendarWindowTest::staysOpenWhileItsOwnListIsOpen() {
    OpenCalendar calendar(MakeDate(2026, 12, 16));
    QTRY_VERIFY(calendar.window.isActiveWindow());
    calendar.YearBox()->showPopup();
    QTRY_VERIFY(calendar.YearBox()->view()->isVisible());
    // An open list is a window of its own and can take the activation from the calendar. The pause
    // lets a close that was merely delayed happen before the check, as an immediate one could pass
    // too early.
    QTest::qWait(50);
    QVERIFY(calendar.window.isVisible());
    calendar.YearBox()->hidePopup();
    QTRY_VERIFY(calendar.window.isActiveWindow());
    QVERIFY(calendar.window.isVisible());
}

// The page is white whatever the theme: under a dark one the month and year lists must
// not turn into dark boxes, nor their text or open list lose its contrast.
void CalendarWindowTest::listsStayLightOnTheWhitePageUnderADarkTheme() {
    // Style and palette belong to the whole application, so both are saved before the dark theme
    // replaces them.
    const QPalette before = QApplication::palette();
    const QString styleBefore = QApplication::style()->name();
    quillot::UseDarkFusionTheme();
    {
        // The block ends the calendar's life before the theme is put back, so the window exists
        // under the dark theme alone.
        OpenCalendar calendar(MakeDate(2026, 12, 16));
        for (QComboBox* box : {calendar.MonthBox(), calendar.YearBox()}) {
            const QPalette palette = box->palette();
            const auto pair = [&](QPalette::ColorRole face, QPalette::ColorRole text) {
                return QStringLiteral("%1 %2 on %3")
                    .arg(box->objectName(), palette.color(text).name(), palette.color(face).name());
            };
            // Each pair is a background and the text drawn on it. Checking only one of the two
            // would let dark text on a dark box through, or light text on a light one.
            for (const auto& [face, text] : {std::pair{QPalette::Button, QPalette::ButtonText},
                                             std::pair{QPalette::Base, QPalette::Text},
                                             std::pair{QPalette::Window, QPalette::WindowText}}) {
                // Lightness runs from 0 to 255: backgrounds must reach 200 and texts stay at or
                // below 80, which keeps at least 120 between them.
                QVERIFY2(palette.color(face).lightness() >= 200, qPrintable(pair(face, text)));
                QVERIFY2(palette.color(text).lightness() <= 80, qPrintable(pair(face, text)));
            }
            box->showPopup();
            QTRY_VERIFY(box->view()->isVisible());
            // The open list is a separate widget with a palette of its own, so a light box does
            // not prove a light list.
            const QPalette list = box->view()->palette();
            QVERIFY(list.color(QPalette::Base).lightness() >= 200);
            QVERIFY(list.color(QPalette::Text).lightness() <= 80);
            box->hidePopup();
        }
    }
    // Style first, then palette, as setting a style can change the application's palette.
    QApplication::setStyle(styleBefore);
    QApplication::setPalette(before);
}

// Opens the window on `today` and saves what the window system shows of it to `path`.
static int SaveScreenshot(const QString& today, const QString& path) {
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    // All three numbers must be read, and the date must exist: "2026-12" stops after two numbers
    // and "2026-02-30" fails ok(). Both end with status 2, before a window is opened.
    if (std::sscanf(today.toLatin1().constData(), "%d-%u-%u", &year, &month, &day) != 3 ||
        !MakeDate(year, month, day).ok()) {
        std::fprintf(stderr, "QUILLOT_CALENDAR_DATE must be YYYY-MM-DD\n");
        return 2;
    }
    auto calendar = std::make_unique<OpenCalendar>(MakeDate(year, month, day));
    // Starts as failure: if the event loop ends before the timer fires, for instance because the
    // calendar was closed, no picture was taken and 1 is returned.
    int status = 1;
    // The delay gives the window system time to map and paint the window. Capturing by reference
    // is sound because exec() below does not return before the lambda has run or the loop has
    // ended, and the locals live until then.
    QTimer::singleShot(1500, [&] {
        QWidget& window = calendar->window;
        QPixmap picture = window.screen()->grabWindow(window.winId());
        // A pixmap's size is in device pixels: at a ratio of 2 the 312 by 300 window must give 624
        // by 600. When the screen gives nothing or another size, the widget draws itself into the
        // picture instead, without the window system's part.
        if (picture.isNull() || picture.size() != window.size() * picture.devicePixelRatio()) {
            picture = window.grab();
        }
        // Success needs both a written file and a window still open; a closed one gives 1 even if
        // a picture was saved, since the calendar may have closed on losing the activation.
        status = picture.save(path, "PNG") && window.isVisible() ? 0 : 1;
        if (!window.isVisible()) std::fprintf(stderr, "the calendar closed before the picture\n");
        QApplication::quit();
    });
    QApplication::exec();
    return status;
}

// Written out where QTEST_MAIN would do for tests alone, because the same program also takes
// pictures. That mode needs both the date and the file name; with only one of them set, the tests
// run.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString today = qEnvironmentVariable("QUILLOT_CALENDAR_DATE");
    const QString screenshot = qEnvironmentVariable("QUILLOT_CALENDAR_SCREENSHOT");
    if (!today.isEmpty() && !screenshot.isEmpty()) {
        // Theme and font are set before SaveScreenshot creates the window, so that it is built
        // with them from the start.
        if (qEnvironmentVariableIntValue("QUILLOT_CALENDAR_DARK") != 0)
            quillot::UseDarkFusionTheme();
        // An unset variable or one that is not a number reads as 0 and leaves the desktop's font
        // alone.
        if (const int points = qEnvironmentVariableIntValue("QUILLOT_CALENDAR_POINTS");
            points > 0) {
            QFont font = QApplication::font();
            font.setPointSize(points);
            QApplication::setFont(font);
        }
        return SaveScreenshot(today, screenshot);
    }
    CalendarWindowTest test;
    // The exit status is qExec's result, 0 when the tests have passed.
    return QTest::qExec(&test, argc, argv);
}

#include "CalendarWindowTest.moc"
