#include "core/Lunarcal.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string_view>

#include "core/CalendarCell.h"
#include "core/DateText.h"
#include "core/Text.h"

namespace quillot {

namespace {

using std::chrono::sys_days;

constexpr std::string_view kUsage =
    "Usage: lunarcal [YYYY MM]\n"
    "       lunarcal --tsv FROM TO\n"
    "\n"
    "Shows a month of the Gregorian calendar with the Chinese lunar calendar, solar\n"
    "terms and festivals (the current month without arguments).\n"
    "\n"
    "  YYYY MM          the month to show (year 1-9999, month 1-12)\n"
    "  --tsv FROM TO    one tab-separated line per day from FROM to TO (YYYY-MM-DD,\n"
    "                   both included) after a header line\n"
    "  --help           show this text\n"
    "\n"
    "Colours are used when standard output is a terminal and NO_COLOR is not set.\n";

constexpr std::string_view kTsvHeader =
    "date\tcode\tmonth_name\tday_name\tganzhi\tanimal\tterm\tlunar_festival\tsolar_festival\t"
    "constellation\n";

// Every cell is this many terminal columns wide: a two-digit day, a space, up to three
// wide (CJK) characters, and a gap before the next cell.
constexpr int kCellWidth = 10;
constexpr int kGridWidth = 7 * kCellWidth - 1;

constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kReverse = "\x1b[7m";

std::string_view AnsiOf(CellColour colour) {
    switch (colour) {
        case CellColour::Red:
            return "\x1b[31m";
        case CellColour::Orange:
            return "\x1b[38;5;208m";
        case CellColour::Blue:
            return "\x1b[38;5;63m";
        case CellColour::Black:
        case CellColour::DarkGreen:
            // The terminal's own text colour: black or dark green vanish on a dark background.
            break;
    }
    return {};
}

// Terminal columns of a UTF-8 text whose non-ASCII characters are all wide (CJK).
int DisplayWidth(std::string_view text) {
    int width = 0;
    ForEachUtf8Sequence(text, [&](std::size_t, std::size_t length) {
        width += length <= 1 ? 1 : 2;
        return true;
    });
    return width;
}

void AppendSpaces(std::string& line, int count) {
    if (count > 0) line.append(static_cast<std::size_t>(count), ' ');
}

void AppendColoured(std::string& line, std::string_view text, std::string_view ansi, bool colour) {
    if (colour && !ansi.empty()) {
        line.append(ansi).append(text).append(kReset);
    } else {
        line.append(text);
    }
}

std::string TwoDigits(int value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%2d", value);
    return digits;
}

// A number made of ASCII digits only (no sign, no spaces), within [low, high].
std::optional<int> ParseNumber(std::string_view text, int low, int high) {
    if (!IsAsciiDigits(text)) return std::nullopt;
    const std::optional<int> value = ParseDecimal<int>(text);
    if (!value || *value < low || *value > high) return std::nullopt;
    return value;
}

int UsageError(std::ostream& err, std::string_view message) {
    err << "lunarcal: " << message << " (try --help)\n";
    return kLunarcalUsageError;
}

int Finish(std::ostream& out, std::ostream& err) {
    out.flush();
    if (!out) {
        err << "lunarcal: cannot write the output\n";
        return 1;
    }
    return 0;
}

}  // namespace

void PrintLunarMonth(std::ostream& out, std::chrono::year year, std::chrono::month month,
                     bool colour, Date today) {
    const MonthGrid grid = GetMonthGrid(year, month);
    if (grid.dayCount == 0) return;

    // A January or February may hold the end of one lunar year and the start of the next.
    const Date first{year, month, std::chrono::day{1}};
    const Date last{year, month, std::chrono::day{static_cast<unsigned>(grid.dayCount)}};
    std::string title = std::to_string(static_cast<int>(year)) + "年" +
                        std::to_string(static_cast<unsigned>(month)) + "月  " +
                        GetLunarGanZhi(first) + "年";
    if (const std::string lastName = GetLunarGanZhi(last); lastName != GetLunarGanZhi(first)) {
        title += "/" + lastName + "年";
    }
    std::string line;
    AppendSpaces(line, (kGridWidth - DisplayWidth(title)) / 2);
    line += title;
    out << line << '\n';

    static constexpr std::array<std::string_view, 7> kWeekdays = {"日", "一", "二", "三",
                                                                  "四", "五", "六"};
    line.clear();
    for (std::size_t column = 0; column < kWeekdays.size(); ++column) {
        if (column > 0) AppendSpaces(line, kCellWidth - 2);
        const bool weekend = column == 0 || column == 6;
        AppendColoured(line, kWeekdays[column], weekend ? AnsiOf(CellColour::Red) : "", colour);
    }
    out << line << '\n';

    line.clear();
    int column = 0;
    for (int cell = 1; cell < grid.firstCell; ++cell, ++column) {
        AppendSpaces(line, kCellWidth);
    }
    for (int day = 1; day <= grid.dayCount; ++day) {
        const Date date{year, month, std::chrono::day{static_cast<unsigned>(day)}};
        const CalendarCell cell = GetCalendarCell(date);
        const std::string number = TwoDigits(day);
        if (colour && date == today) {
            line.append(kReverse).append(number).append(kReset);
        } else {
            AppendColoured(line, number, AnsiOf(cell.dayColour), colour);
        }
        const bool endOfRow = column == 6 || day == grid.dayCount;
        if (!cell.text.text.empty()) {
            line += ' ';
            AppendColoured(line, cell.text.text, AnsiOf(cell.textColour), colour);
        }
        if (endOfRow) {
            out << line << '\n';
            line.clear();
            column = 0;
        } else {
            const int used = 2 + (cell.text.text.empty() ? 0 : 1 + DisplayWidth(cell.text.text));
            AppendSpaces(line, kCellWidth - used);
            ++column;
        }
    }
}

void PrintLunarTsv(std::ostream& out, Date from, Date to) {
    out << kTsvHeader;
    std::string line;
    for (sys_days day{from}; day <= sys_days{to}; day += std::chrono::days{1}) {
        const Date date{day};
        line = FormatDate(date);
        line += '\t';
        line += std::to_string(GetLunarCode(date));
        for (const std::string& field :
             {GetLunarMonthName(date), GetLunarDayName(date), GetLunarGanZhi(date),
              GetLunarAnimal(date), GetSolarTerm(date), GetLunarFestival(date),
              GetSolarFestival(GetDateDay(date), date), GetConstellationOfDate(date)}) {
            line += '\t';
            line += field;
        }
        line += '\n';
        out << line;
    }
}

int RunLunarcal(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                bool colour, Date today) {
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            out << kUsage;
            return Finish(out, err);
        }
    }

    if (args.empty()) {
        if (!today.ok()) return UsageError(err, "today's date is not a valid date");
        PrintLunarMonth(out, today.year(), today.month(), colour, today);
        return Finish(out, err);
    }

    if (args[0] == "--tsv") {
        if (args.size() < 3) return UsageError(err, "--tsv needs FROM and TO (YYYY-MM-DD)");
        if (args.size() > 3) return UsageError(err, "too many arguments");
        const auto from = ParseDate(args[1]);
        if (!from) return UsageError(err, "not a date (YYYY-MM-DD): " + args[1]);
        const auto to = ParseDate(args[2]);
        if (!to) return UsageError(err, "not a date (YYYY-MM-DD): " + args[2]);
        if (*to < *from) return UsageError(err, "FROM " + args[1] + " is after TO " + args[2]);
        PrintLunarTsv(out, *from, *to);
        return Finish(out, err);
    }

    if (args[0].starts_with('-')) return UsageError(err, "unknown option: " + args[0]);
    if (args.size() == 1) return UsageError(err, "a month is needed after the year: YYYY MM");
    if (args.size() > 2) return UsageError(err, "too many arguments");
    const auto year = ParseNumber(args[0], 1, 9999);
    if (!year) return UsageError(err, "the year must be a number from 1 to 9999: " + args[0]);
    const auto month = ParseNumber(args[1], 1, 12);
    if (!month) return UsageError(err, "the month must be a number from 1 to 12: " + args[1]);
    PrintLunarMonth(out, std::chrono::year{*year},
                    std::chrono::month{static_cast<unsigned>(*month)}, colour, today);
    return Finish(out, err);
}

}  // namespace quillot
