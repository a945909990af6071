#pragma once

// The perpetual calendar "万年历": one Gregorian month as a grid of day cells with the lunar
// date, solar terms and festivals, a month list, a year list, "今天", and an information bar
// for the chosen day. Every text comes from core (GetMonthPage), so the window and the
// terminal calendar always agree; the window only paints the page.

#include <QColor>
#include <QDialog>
#include <QString>
#include <array>
#include <vector>

#include "core/Clock.h"
#include "core/MonthPage.h"

class QComboBox;
class QEvent;
class QKeyEvent;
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

// A filled rectangle with a one-pixel border, drawn behind whatever lies above it.
class RectangleShape : public QWidget {
public:
    RectangleShape(const QColor& fill, const QColor& pen, QWidget* parent);
    QColor fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor pen_;
};

// Controls carry object names for tests and tools: "page", "monthBox", "yearBox",
// "todayLabel", "todayArea", "weekdayLabel0".."weekdayLabel6" (Sunday first),
// "yearWatermark", "monthWatermark", "selectionFrame", "informationBar",
// "selectedDateLabel", "lunarDateLabel", "dayEventsLabel", "constellationLabel",
// "yearNameLabel", and for cell k (1..37) "dayNumber<k>" and "dayText<k>", whose
// property "day" holds the day of month shown, and "reminderMark<k>", a small mark
// inside the day number shown when a reminder falls on that day.
class CalendarWindow : public QDialog {
    Q_OBJECT

public:
    static constexpr int kCellCount = 37;

    // Opens on the machine's current date.
    explicit CalendarWindow(QWidget* parent = nullptr);
    // Opens on `clock`'s date, and "今天" asks `clock` again; `clock` must outlive the window.
    explicit CalendarWindow(const quillot::Clock& clock, QWidget* parent = nullptr);

    // The date the window opens on: today when the window was created.
    quillot::Date openingDate() const { return openingDate_; }
    // The month shown and the chosen day, which may exceed the month's length.
    quillot::MonthSelection selection() const { return selection_; }

    // The reminders whose days are marked and named; set before the window is shown.
    void setReminders(std::vector<quillot::CalendarReminder> reminders);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pickMonth();
    void pickYear();
    void showToday();
    void chooseCell(int cell);
    void select(const quillot::MonthSelection& selection);

    void createControls();
    void createDayCells();
    // The whole page: grid, frame and information bar.
    void showPage(const quillot::MonthPage& page);
    // The frame and the bar only; the year name stays that of the month as it was shown.
    void showChosenDay(const quillot::MonthPage& page);

    const quillot::Clock& clock_;
    quillot::Date openingDate_;
    quillot::MonthSelection selection_;
    std::vector<quillot::CalendarReminder> reminders_;

    QWidget* page_ = nullptr;
    RectangleShape* pageBorder_ = nullptr;
    QComboBox* monthBox_ = nullptr;
    QLabel* monthUnitLabel_ = nullptr;
    QComboBox* yearBox_ = nullptr;
    QLabel* yearUnitLabel_ = nullptr;
    QLabel* todayLabel_ = nullptr;
    QWidget* todayArea_ = nullptr;
    std::array<QLabel*, 7> weekdayLabels_{};
    QWidget* headingRule_ = nullptr;
    QLabel* yearWatermark_ = nullptr;
    QLabel* monthWatermark_ = nullptr;
    RectangleShape* selectionFrame_ = nullptr;
    RectangleShape* informationBar_ = nullptr;
    QLabel* selectedDateLabel_ = nullptr;
    QLabel* dayEventsLabel_ = nullptr;
    QLabel* lunarDateLabel_ = nullptr;
    QLabel* constellationLabel_ = nullptr;
    QLabel* yearNameLabel_ = nullptr;
    // Cell k (1..37) is dayNumbers_[k - 1] over dayTexts_[k - 1]: column (k - 1) % 7 from
    // Sunday, row (k - 1) / 7.
    std::array<QLabel*, kCellCount> dayNumbers_{};
    std::array<QLabel*, kCellCount> dayTexts_{};
    std::array<QWidget*, kCellCount> reminderMarks_{};
};

}  // namespace quillot
