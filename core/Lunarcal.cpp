#include "core/Lunarcal.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/CalendarCell.h"
#include "core/DateText.h"
#include "core/Text.h"
#include "core/Version.h"

namespace quillot {

namespace {

using std::chrono::sys_days;

constexpr std::string_view kUsage =
    "Usage: lunarcal [YYYY [MM]]\n"
    "       lunarcal --tsv FROM TO\n"
    "\n"
    "Shows the Gregorian calendar with the Chinese lunar calendar, solar terms and\n"
    "festivals (the current month without arguments).\n"
    "\n"
    "  YYYY MM          the month to show (year 1-9999, month 1-12)\n"
    "  YYYY             the whole year, up to three months side by side\n"
    "  --tsv FROM TO    one tab-separated line per day from FROM to TO (YYYY-MM-DD,\n"
    "                   both included) after a header line\n"
    "  -h, --help       show this text\n"
    "  --version        show the version\n"
    "\n"
    "The grids fit the terminal's width (COLUMNS, else the terminal's own). Colours are\n"
    "used when standard output is a terminal and NO_COLOR is not set to a non-empty value.\n";

constexpr std::string_view kTsvHeader =
    "date\tcode\tmonth_name\tday_name\tganzhi\tanimal\tterm\tlunar_festival\tsolar_festival\t"
    "constellation\n";

// How many terminal columns a day's lunar text may take, richest first: three wide (CJK)
// characters, two, or none at all, leaving the day numbers as `cal` prints them.
constexpr std::array<int, 3> kTextWidths = {6, 4, 0};

// A cell is a two-digit day, a space and the lunar text, and a gap before the next cell.
constexpr int CellWidth(int textWidth) {
    return 2 + (textWidth > 0 ? 1 + textWidth : 0) + 1;
}
constexpr int GridWidth(int textWidth) {
    return 7 * CellWidth(textWidth) - 1;
}

// Between the months of a year's row.
constexpr int kMonthGap = 3;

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
    return static_cast<int>(
        SumOverUtf8Sequences(text, [](std::size_t length) { return length <= 1 ? 1 : 2; }));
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

// One line of output with its width in terminal columns (the ANSI sequences take none).
struct Line {
    std::string text;
    int width = 0;

    void Append(std::string_view part, std::string_view ansi = {}, bool colour = false) {
        AppendColoured(text, part, ansi, colour);
        width += DisplayWidth(part);
    }
    void Pad(int count) {
        AppendSpaces(text, count);
        width += std::max(count, 0);
    }
};

Line Centred(std::string_view title, int width) {
    Line line;
    line.Pad((width - DisplayWidth(title)) / 2);
    line.Append(title);
    return line;
}

// "壬辰龙" gives "壬辰": three bytes to a CJK character.
std::string_view GanZhiOnly(const std::string& name) {
    return std::string_view(name).substr(0, 6);
}

// "2011年2月  庚寅虎年/辛卯兔年" for a span of days, or without the animals when that is
// wider than `width` allows: "2011年2月 庚寅/辛卯".
std::string SpanTitle(std::string_view period, Date first, Date last, int width) {
    const std::string firstName = GetLunarGanZhi(first);
    const std::string lastName = GetLunarGanZhi(last);
    const bool twoYears = lastName != firstName;
    std::string title = std::string(period) + "  " + firstName + "年";
    if (twoYears) title += "/" + lastName + "年";
    if (DisplayWidth(title) <= width) return title;
    title = std::string(period) + " " + std::string(GanZhiOnly(firstName));
    if (twoYears) title += "/" + std::string(GanZhiOnly(lastName));
    return title;
}

// The lunar text of a cell when only `textWidth` columns are free: a festival that does
// not fit gives way to the plain lunar day (or month) name, which always has two
// characters, rather than being cut into something that reads as another word.
std::pair<std::string, std::string_view> FittingText(Date date, const CalendarCell& cell,
                                                     int textWidth) {
    if (textWidth == 0) return {};
    if (DisplayWidth(cell.text.text) <= textWidth) {
        return {cell.text.text, AnsiOf(cell.textColour)};
    }
    if (std::abs(GetLunarCode(date)) % 100 == 1) {
        return {GetLunarMonthName(date), AnsiOf(CellColour::Red)};
    }
    std::string name = GetLunarDayName(date);
    if (DisplayWidth(name) > textWidth) return {};
    return {std::move(name), AnsiOf(cell.dayColour)};
}

// The weekday header and the weeks of a month, `weeks` rows at least (a year's months
// are padded to six so that the months beside each other line up).
std::vector<Line> MonthBody(std::chrono::year year, std::chrono::month month, const MonthGrid& grid,
                            bool colour, Date today, int textWidth, int weeks) {
    const int cellWidth = CellWidth(textWidth);
    std::vector<Line> lines;

    static constexpr std::array<std::string_view, 7> kWeekdays = {"日", "一", "二", "三",
                                                                  "四", "五", "六"};
    Line header;
    for (std::size_t column = 0; column < kWeekdays.size(); ++column) {
        if (column > 0) header.Pad(cellWidth - 2);
        const bool weekend = column == 0 || column == 6;
        header.Append(kWeekdays[column], weekend ? AnsiOf(CellColour::Red) : "", colour);
    }
    lines.push_back(std::move(header));

    Line line;
    int column = 0;
    for (int cell = 1; cell < grid.firstCell; ++cell, ++column) line.Pad(cellWidth);
    for (int day = 1; day <= grid.dayCount; ++day) {
        const Date date{year, month, std::chrono::day{static_cast<unsigned>(day)}};
        const CalendarCell cell = GetCalendarCell(date);
        const std::string number = TwoDigits(day);
        if (colour && date == today) {
            line.Append(number, kReverse, true);
        } else {
            line.Append(number, AnsiOf(cell.dayColour), colour);
        }
        if (const auto [text, ansi] = FittingText(date, cell, textWidth); !text.empty()) {
            line.Pad(1);
            line.Append(text, ansi, colour);
        }
        if (column == 6 || day == grid.dayCount) {
            lines.push_back(std::move(line));
            line = {};
            column = 0;
        } else {
            line.Pad(cellWidth * (column + 1) - line.width);
            ++column;
        }
    }
    while (static_cast<int>(lines.size()) < 1 + weeks) lines.emplace_back();
    return lines;
}

void PrintLines(std::ostream& out, const std::vector<Line>& lines) {
    for (const Line& line : lines) out << line.text << '\n';
}

int RowWidth(int perRow, int textWidth) {
    return perRow * GridWidth(textWidth) + (perRow - 1) * kMonthGap;
}

}  // namespace

bool UseColour(bool terminal, std::optional<std::string_view> noColor) {
    return terminal && (!noColor || noColor->empty());
}

int OutputColumns(std::optional<std::string_view> columnsVariable, int terminalColumns) {
    if (columnsVariable) {
        if (const auto columns = ParseNumber(*columnsVariable, 1, 100000)) return *columns;
    }
    return std::max(terminalColumns, 0);
}

void PrintLunarMonth(std::ostream& out, std::chrono::year year, std::chrono::month month,
                     const LunarcalOutput& output, Date today) {
    const MonthGrid grid = GetMonthGrid(year, month);
    if (grid.dayCount == 0) return;
    // The richest text that fits; narrower than bare day numbers, print those anyway.
    int textWidth = kTextWidths.back();
    for (const int candidate : kTextWidths) {
        if (output.columns == 0 || GridWidth(candidate) <= output.columns) {
            textWidth = candidate;
            break;
        }
    }
    const int gridWidth = GridWidth(textWidth);

    // A January or February may hold the end of one lunar year and the start of the next.
    const Date first{year, month, std::chrono::day{1}};
    const Date last{year, month, std::chrono::day{static_cast<unsigned>(grid.dayCount)}};
    const std::string period = std::to_string(static_cast<int>(year)) + "年" +
                               std::to_string(static_cast<unsigned>(month)) + "月";
    std::vector<Line> lines = {Centred(SpanTitle(period, first, last, gridWidth), gridWidth)};
    for (Line& line : MonthBody(year, month, grid, output.colour, today, textWidth, 0)) {
        lines.push_back(std::move(line));
    }
    PrintLines(out, lines);
}

void PrintLunarYear(std::ostream& out, std::chrono::year year, const LunarcalOutput& output,
                    Date today) {
    // Three months to a row as `cal -y` has them, fewer on a narrow terminal; the lunar
    // texts go before the second month of a row does, since they are what this calendar
    // is for. Narrower than one bare month, nothing fits: print that anyway.
    struct Layout {
        int perRow;
        int textWidth;
    };
    static constexpr std::array<Layout, 9> kLayouts = {
        {{3, 6}, {3, 4}, {2, 6}, {2, 4}, {1, 6}, {1, 4}, {3, 0}, {2, 0}, {1, 0}}};
    Layout layout = kLayouts.back();
    for (const Layout candidate : kLayouts) {
        if (output.columns == 0 ||
            RowWidth(candidate.perRow, candidate.textWidth) <= output.columns) {
            layout = candidate;
            break;
        }
    }
    const auto [perRow, textWidth] = layout;
    const int gridWidth = GridWidth(textWidth);
    const int rowWidth = RowWidth(perRow, textWidth);

    const std::string period = std::to_string(static_cast<int>(year)) + "年";
    const Date first{year, std::chrono::January, std::chrono::day{1}};
    const Date last{year, std::chrono::December, std::chrono::day{31}};
    PrintLines(out, {Centred(SpanTitle(period, first, last, rowWidth), rowWidth)});

    for (unsigned rowStart = 1; rowStart <= 12; rowStart += static_cast<unsigned>(perRow)) {
        out << '\n';
        std::vector<Line> row;
        for (unsigned month = rowStart;
             month < rowStart + static_cast<unsigned>(perRow) && month <= 12; ++month) {
            const std::chrono::month chronoMonth{month};
            std::vector<Line> block = {Centred(std::to_string(month) + "月", gridWidth)};
            for (Line& line : MonthBody(year, chronoMonth, GetMonthGrid(year, chronoMonth),
                                        output.colour, today, textWidth, 6)) {
                block.push_back(std::move(line));
            }
            if (row.empty()) {
                row = std::move(block);
                continue;
            }
            for (std::size_t i = 0; i < row.size(); ++i) {
                row[i].Pad((gridWidth + kMonthGap) * static_cast<int>(month - rowStart) -
                           row[i].width);
                row[i].text += block[i].text;
                row[i].width += block[i].width;
            }
        }
        for (Line& line : row) {
            // Padding put in for a month that turned out to have nothing on that line.
            while (!line.text.empty() && line.text.back() == ' ') line.text.pop_back();
        }
        while (!row.empty() && row.back().text.empty()) row.pop_back();
        PrintLines(out, row);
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
                const LunarcalOutput& output, Date today) {
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            out << kUsage;
            return Finish(out, err);
        }
        if (arg == "--version") {
            out << "lunarcal " << kQuillotVersion << '\n';
            return Finish(out, err);
        }
    }

    if (args.empty()) {
        if (!today.ok()) return UsageError(err, "today's date is not a valid date");
        PrintLunarMonth(out, today.year(), today.month(), output, today);
        return Finish(out, err);
    }

    if (args[0] == "--tsv") {
        if (args.size() < 3) return UsageError(err, "--tsv needs FROM and TO (YYYY-MM-DD)");
        if (args.size() > 3) return UsageError(err, "too many arguments");
        // Year 0 is refused here as in the grid: the calendar has no such year.
        const auto from = ParseDate(args[1]);
        if (!from || from->year() < std::chrono::year{1})
            return UsageError(err, "not a date (YYYY-MM-DD): " + args[1]);
        const auto to = ParseDate(args[2]);
        if (!to || to->year() < std::chrono::year{1})
            return UsageError(err, "not a date (YYYY-MM-DD): " + args[2]);
        if (*to < *from) return UsageError(err, "FROM " + args[1] + " is after TO " + args[2]);
        PrintLunarTsv(out, *from, *to);
        return Finish(out, err);
    }

    if (args[0].starts_with('-')) return UsageError(err, "unknown option: " + args[0]);
    if (args.size() > 2) return UsageError(err, "too many arguments");
    const auto year = ParseNumber(args[0], 1, 9999);
    if (!year) return UsageError(err, "the year must be a number from 1 to 9999: " + args[0]);
    if (args.size() == 1) {
        PrintLunarYear(out, std::chrono::year{*year}, output, today);
        return Finish(out, err);
    }
    const auto month = ParseNumber(args[1], 1, 12);
    if (!month) return UsageError(err, "the month must be a number from 1 to 12: " + args[1]);
    PrintLunarMonth(out, std::chrono::year{*year},
                    std::chrono::month{static_cast<unsigned>(*month)}, output, today);
    return Finish(out, err);
}

}  // namespace quillot
