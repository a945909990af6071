#pragma once

// The perpetual calendar "万年历": one Gregorian month as a grid of day cells with the lunar
// date, solar terms and festivals, a month list, a year list, "今天", and an information bar
// for the selected day. Every lunar text comes from core (DateCn and CalendarCell), so the
// window and the terminal calendar always agree.

#include <QColor>
#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>

#include "core/Clock.h"
#include "core/DateCn.h"

class QComboBox;
class QEvent;
class QLabel;
class QPaintEvent;
class QShowEvent;

namespace quillot {

// The faces standing in for "宋体" and "Arial Black", which Linux does not have. The first
// family that is installed wins, so a Windows build still gets the original faces.
inline constexpr const char* kChineseFontFamily = "WenQuanYi Micro Hei";
inline constexpr const char* kChineseFontFallback = "SimSun";
inline constexpr const char* kDigitFontFamily = "DejaVu Sans";
inline constexpr const char* kDigitFontFallback = "Arial Black";

// Number of days of the month the date lies in (February has 29 in leap years).
std::uint16_t DaysInMonthOf(Date date);

// year-month-day, with the day lowered to the month's last day when the month is shorter.
// `month` must be 1..12.
Date SafeEncodeDate(std::uint16_t year, std::uint16_t month, std::uint16_t day);

// A filled rectangle with a one-pixel border, drawn behind whatever lies above it.
class RectangleShape : public QWidget {
public:
    RectangleShape(const QColor& fill, const QColor& pen, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor pen_;
};

class CalendarWindow : public QDialog {
    Q_OBJECT

public:
    static constexpr int kCellCount = 37;

    // Opens on the machine's current date.
    explicit CalendarWindow(QWidget* parent = nullptr);
    // Opens on `clock`'s date, and "今天" asks `clock` again; `clock` must outlive the window.
    explicit CalendarWindow(const quillot::Clock& clock, QWidget* parent = nullptr);

    // The date the window opens on: today when the window was created.
    quillot::Date NDate;

    // The selected date. The day may exceed the shown month's length: it is lowered only
    // for display, so that going back to a longer month selects the original day again.
    std::uint16_t SelectedYear = 0;
    std::uint16_t SelectedMonth = 0;
    std::uint16_t SelectedDay = 0;

    QWidget* Panel1;
    quillot::RectangleShape* Shape1;
    QComboBox* ComboBox1;
    QLabel* Label18;
    QComboBox* ComboBox2;
    QLabel* Label19;
    QLabel* lbl4;
    QWidget* image_today;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label6;
    QLabel* Label5;
    QLabel* Label8;
    QLabel* Label7;
    QWidget* Bevel2;
    QLabel* Label20;
    QLabel* Label16;
    quillot::RectangleShape* Shape2;
    QLabel* day1;
    QLabel* Cnday;
    quillot::RectangleShape* shp1;
    QLabel* lbl1;
    QLabel* lbl3;
    QLabel* lbl2;
    QLabel* Label22;
    QLabel* Label21;

    // Cell k (1..37) is DayLabels[k - 1] with LunarLabels[k - 1]: column (k - 1) % 7 from
    // Sunday, row (k - 1) / 7. The property "Tag" of both holds the day of month shown.
    std::array<QLabel*, kCellCount> DayLabels{};
    std::array<QLabel*, kCellCount> LunarLabels{};

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormDeactivate();
    void ComboBox1Click();
    void ComboBox2Click();
    void lbl4Click();
    void image_todayClick();
    void CnDayClick(QLabel* label);
    void CnDayMouseDown(QLabel* label);
    void CHnDayClick(QLabel* label);
    void ChnDateMouseDown(QLabel* label);

    void CreateDayCells();
    void ShowMonth(quillot::Date date);
    // lbl1, lbl2 and lbl3 for one date.
    void FillInformationBar(quillot::Date date);
    void BackToToday();

    void CreateControls();

    const quillot::Clock& clock_;
};

}  // namespace quillot
