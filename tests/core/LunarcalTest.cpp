/*
 * Runs the lunarcal command in-process and pins down what it prints: the month grid, the year
 * view, the tab-separated listing, help, version and errors. Tests hand arguments to RunWith or
 * RunInColumns, which call RunLunarcal with string streams, a chosen date and a chosen width, so
 * neither the clock nor a real terminal matters. The captured text is then compared whole, or cut
 * up by Lines and Fields, or measured by ShownWidth and LayoutOf. The rules for colour and width
 * are checked directly through UseColour and OutputColumns. The tests share no changing state, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/Lunarcal.h"
#include "core/Version.h"
#include "support/Fixtures.h"

namespace quillot {
namespace {

using namespace std::chrono;

using testing::Ymd;

struct LunarcalRun {
    int status;
    std::string out;
    std::string err;
};

// The fixed default date keeps results independent of the day the tests run. A width of 0 means no
// limit, which gives the widest layout.
LunarcalRun RunWith(const std::vector<std::string>& args, bool colour = false,
                    Date today = Ymd(2012, 5, 21), int columns = 0) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunLunarcal(args, out, err, {colour, columns}, today);
    return {status, out.str(), err.str()};
}

// Here the width comes before the colour flag, the reverse of RunWith. Today is 3 February 2011,
// so coloured 2011 views include the today mark.
LunarcalRun RunInColumns(const std::vector<std::string>& args, int columns, bool colour = false) {
    return RunWith(args, colour, Ymd(2011, 2, 3), columns);
}

// Blank lines stay as empty strings, but the newline that ends the text adds no extra entry, so
// the size is the number of printed lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Splits on tabs and keeps empty fields, also at the end: n tabs always give n + 1 fields, so
// "a\t\t" yields "a", "" and "". Reading with getline would lose that last empty field and spoil
// the field count.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
        fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    return fields;
}

// Cells are ten columns: a two-column day, a space, six columns of text and a gap. The last cell
// has no gap, so a full week takes 6 * 10 + 9 = 69 columns, and the 19-column title is centred by
// (69 - 19) / 2 = 25 spaces. The first is a Tuesday, hence two empty cells, 20 spaces, before "
// 1".
constexpr const char* kMay2012 =
    "                         2012年5月  壬辰龙年\n"
    "日        一        二        三        四        五        六\n"
    "                     1 劳动节  2 十二    3 十三    4 青年节  5 立夏\n"
    " 6 十六    7 十七    8 红十字  9 十九   10 二十   11 廿一   12 护士节\n"
    "13 母亲节 14 廿四   15 家庭日 16 廿六   17 电信日 18 博物馆 19 助残日\n"
    "20 小满   21 闰四   22 初二   23 牛奶日 24 初四   25 初五   26 初六\n"
    "27 初七   28 初八   29 初九   30 初十   31 无烟日\n";

TEST(LunarcalGrid, PrintsTheGivenMonth) {
    const LunarcalRun run = RunWith({"2012", "05"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kMay2012);
    EXPECT_EQ(run.err, "");
}

// The date differs from the default one but lies in the same month, and without colour the day
// leaves no trace, so the same text is expected.
TEST(LunarcalGrid, WithoutArgumentsPrintsTodaysMonth) {
    const LunarcalRun run = RunWith({}, false, Ymd(2012, 5, 3));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kMay2012);
}

// The lunar year turns on 3 February 2011, so the title needs the old name and the new one.
TEST(LunarcalGrid, NamesBothLunarYearsOfAMonthThatHoldsTheNewYear) {
    const LunarcalRun run = RunWith({"2011", "2"});
    ASSERT_FALSE(Lines(run.out).empty());
    EXPECT_NE(Lines(run.out)[0].find("2011年2月  庚寅虎年/辛卯兔年"), std::string::npos);
}

// The 1st stands alone after six empty cells of ten columns, which are the 60 spaces. Four full
// weeks then reach the 29th, leaving the 30th and 31st for a sixth row.
TEST(LunarcalGrid, MonthStartingOnSaturdayFillsSixRows) {
    const std::vector<std::string> lines = Lines(RunWith({"2011", "1"}).out);
    ASSERT_EQ(lines.size(), 8u);  // title, weekdays, six weeks
    EXPECT_EQ(lines[2], std::string(60, ' ') + " 1 元旦节");
    EXPECT_EQ(lines[7], "30 廿七   31 廿八");
}

// With no lunar dates to go by, the title carries the single name belonging to the Gregorian year
// 2101, even in January.
TEST(LunarcalGrid, OutsideTheTableShowsGregorianFestivalsOnly) {
    const std::vector<std::string> lines = Lines(RunWith({"2101", "1"}).out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[0].find("2101年1月  辛酉鸡年"), std::string::npos) << lines[0];
    EXPECT_NE(lines[2].find(" 1 元旦节"), std::string::npos);
    EXPECT_EQ(lines[2].find("初"), std::string::npos);
}

TEST(LunarcalGrid, ColoursOnlyWhenAsked) {
    EXPECT_EQ(RunWith({"2012", "5"}, false).out.find('\x1b'), std::string::npos);

    // Today has to lie in the printed month for its mark to appear. The 21st also opens the leap
    // month, so its number is reversed while its text keeps the red of a month name.
    const std::string coloured = RunWith({"2012", "5"}, true, Ymd(2012, 5, 21)).out;
    EXPECT_NE(coloured.find("\x1b[38;5;63m立夏\x1b[0m"), std::string::npos) << "terms blue";
    EXPECT_NE(coloured.find("\x1b[38;5;208m劳动节\x1b[0m"), std::string::npos)
        << "festivals orange";
    EXPECT_NE(coloured.find("\x1b[31m闰四\x1b[0m"), std::string::npos) << "month names red";
    EXPECT_NE(coloured.find("\x1b[31m 6\x1b[0m \x1b[31m十六\x1b[0m"), std::string::npos)
        << "Sunday column red";
    EXPECT_NE(coloured.find(" 7 十七"), std::string::npos) << "weekdays in the terminal colour";
    EXPECT_NE(coloured.find("\x1b[7m21\x1b[0m"), std::string::npos) << "today marked";
}

TEST(LunarcalTsv, HeaderAndOneLinePerDay) {
    // Both ends of the range are printed. The code is the lunar month times 100 plus the day, so
    // 1229 is the 29th of the twelfth month and 101 is New Year's Day. The year names change with
    // that day, on the 3rd, and not with 立春 on the 4th.
    const LunarcalRun run = RunWith({"--tsv", "2011-02-01", "2011-02-04"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "date\tcode\tmonth_name\tday_name\tganzhi\tanimal\tterm\tlunar_festival\t"
              "solar_festival\tconstellation\n"
              "2011-02-01\t1229\t腊月\t廿九\t庚寅虎\t寅虎\t\t\t\t水瓶座\n"
              "2011-02-02\t1230\t腊月\t三十\t庚寅虎\t寅虎\t\t除夕\t湿地日\t水瓶座\n"
              "2011-02-03\t101\t正月\t初一\t辛卯兔\t卯兔\t\t春节\t\t水瓶座\n"
              "2011-02-04\t102\t正月\t初二\t辛卯兔\t卯兔\t立春\t\t\t水瓶座\n");
}

TEST(LunarcalTsv, LeapMonthsAndDatesOutsideTheTable) {
    const std::vector<std::string> lines =
        Lines(RunWith({"--tsv", "2012-05-21", "2012-05-21"}).out);
    // A leap month has a negative code: -401 is the first day of the leap fourth month.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "2012-05-21\t-401\t闰四\t初一\t壬辰龙\t辰龙\t\t\t\t双子座");

    // These two days straddle the end of the table. The second one gets code 0 and empty month and
    // day names, but keeps its year names, solar festival and constellation, and the status is
    // still 0.
    const LunarcalRun outside = RunWith({"--tsv", "2100-12-31", "2101-01-01"});
    EXPECT_EQ(outside.status, 0);
    const std::vector<std::string> outsideLines = Lines(outside.out);
    ASSERT_EQ(outsideLines.size(), 3u);
    EXPECT_EQ(outsideLines[1], "2100-12-31\t1201\t腊月\t初一\t庚申猴\t申猴\t\t\t\t摩羯座");
    EXPECT_EQ(outsideLines[2], "2101-01-01\t0\t\t\t辛酉鸡\t酉鸡\t\t\t元旦节\t摩羯座");

    const std::vector<std::string> early =
        Lines(RunWith({"--tsv", "0001-01-01", "0001-01-01"}).out);
    ASSERT_EQ(early.size(), 2u);
    EXPECT_EQ(early[1], "0001-01-01\t0\t\t\t辛酉鸡\t酉鸡\t\t\t元旦节\t摩羯座");
}

TEST(LunarcalTsv, EveryLineHasTenFields) {
    const LunarcalRun run = RunWith({"--tsv", "2099-12-01", "2101-01-31"});
    const std::vector<std::string> lines = Lines(run.out);
    // The header, December 2099, the whole of 2100 and January 2101. The year 2100 has 365 days,
    // as a century year not divisible by 400 is no leap year.
    ASSERT_EQ(lines.size(), 1u + 31 + 365 + 31);
    for (const std::string& line : lines) ASSERT_EQ(Fields(line).size(), 10u) << line;
    EXPECT_EQ(Fields(lines[1])[0], "2099-12-01");
    EXPECT_EQ(Fields(lines.back())[0], "2101-01-31");
}

TEST(Lunarcal, HelpPrintsUsage) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"-h"},
          std::vector<std::string>{"2011", "--help"}}) {
        const LunarcalRun run = RunWith(args);
        EXPECT_EQ(run.status, 0);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(run.out.rfind("Usage: lunarcal", 0), 0u) << run.out;
        // Both forms, as the manual page lists them.
        EXPECT_NE(run.out.find("-h, --help"), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

TEST(Lunarcal, BadArgumentsGiveOneLineOnStandardErrorAndStatusTwo) {
    // Numbers must be plain digits, without sign or space, and one too long for 64 bits is refused
    // instead of wrapping round. Dates need the exact YYYY-MM-DD shape and must exist: 2011-02-30
    // has the shape but is no day.
    const std::vector<std::vector<std::string>> cases = {
        {"2011", "13"},
        {"2011", "0"},
        {"2011", "x"},
        {"2011", "-1"},
        {"2011", " 2"},
        {"2011", "+2"},
        {"abc", "2"},
        {"0", "2"},
        {"10000", "2"},
        {"99999999999999999999", "2"},
        {"0"},
        {"10000"},
        {"20x1"},
        {"2011", "--bogus"},
        {"2011", "2", "3"},
        {"--bogus"},
        {"--tsv"},
        {"--tsv", "2011-02-01"},
        {"--tsv", "2011-02-01", "2011-02-02", "2011-02-03"},
        {"--tsv", "2011-02-30", "2011-03-01"},
        {"--tsv", "2011-02-01", "2011-04-31"},
        {"--tsv", "2011-13-01", "2011-12-01"},
        {"--tsv", "2011-3-1", "2011-03-02"},
        {"--tsv", "20110301", "2011-03-02"},
        {"--tsv", "2011/03/01", "2011-03-02"},
        {"--tsv", "abcd-ef-gh", "2011-03-02"},
        {"--tsv", "2011-03-02", "2011-03-01"},  // FROM after TO
        {"--tsv", "0000-01-01", "0001-01-01"},  // no year 0, as in the grid
        {"--tsv", "0000-12-31", "0000-12-31"},
    };
    for (const std::vector<std::string>& args : cases) {
        std::string shown;
        // The brackets make spaces and argument borders visible in a failure message, as in
        // "[2011][ 2]".
        for (const std::string& arg : args) shown += "[" + arg + "]";
        const LunarcalRun run = RunWith(args);
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        // This must stop the case before the newline check below: for an empty text, size() - 1
        // wraps round to npos, which is also what find returns, and the comparison would pass.
        ASSERT_FALSE(run.err.empty()) << shown;
        EXPECT_EQ(run.err.rfind("lunarcal: ", 0), 0u) << shown << run.err;
        // The first newline is the last character, so the message is exactly one finished line.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << shown << run.err;
    }
}

// The stream is broken before the run, so nothing can be written to it. The status is 1, which
// keeps a failed write apart from the 2 for bad arguments.
TEST(Lunarcal, FailedWriteIsNotSuccess) {
    std::ostringstream out;
    std::ostringstream err;
    out.setstate(std::ios::badbit);
    EXPECT_EQ(RunLunarcal({"--tsv", "2011-02-01", "2011-02-02"}, out, err, {}, Ymd(2011, 2, 1)), 1);
    EXPECT_NE(err.str().find("lunarcal: "), std::string::npos);
}

// Terminal columns of a line: ANSI sequences take none, CJK characters two.
int ShownWidth(const std::string& line) {
    int width = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Plain char may be signed, and then UTF-8 bytes would be negative and fall into the ASCII
        // branch.
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte == 0x1b) {
            // Jumps to the "m" that ends a colour sequence, and the loop's increment then steps
            // past it. Thus "\x1b[31m 6\x1b[0m" counts as two columns.
            i = line.find('m', i);
            if (i == std::string::npos) break;
        } else if (byte < 0x80) {
            width += 1;
        } else if (byte >= 0xC0) {
            // Only the lead byte of a UTF-8 character counts. Continuation bytes, 0x80 to 0xBF,
            // match no branch and add nothing, so " 6 十六" gives 3 + 4 = 7.
            width += 2;
        }
    }
    return width;
}

TEST(Lunarcal, VersionPrintsTheReleaseNumber) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, std::vector<std::string>{"2011", "--version"}}) {
        const LunarcalRun run = RunWith(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "lunarcal " + std::string(kQuillotVersion) + "\n");
        EXPECT_EQ(run.err, "");
    }
}

// An empty NO_COLOR counts as unset, while "0" is a value like any other and turns colour off.
// Without a terminal there is no colour in either case.
TEST(LunarcalTerminal, ColourUnlessNoColorHasAValue) {
    struct Case {
        bool terminal;
        std::optional<std::string_view> noColor;
        bool expected;
    };
    const Case cases[] = {
        {true, std::nullopt, true},   {true, "", true},   {true, "1", false}, {true, "0", false},
        {false, std::nullopt, false}, {false, "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UseColour(c.terminal, c.noColor), c.expected)
            << c.terminal << " NO_COLOR=" << (c.noColor ? std::string(*c.noColor) : "(unset)");
    }
}

// Only a positive whole number that fits an int is taken from the variable. Anything else falls
// back to the terminal's width, where 0 stands for unknown: "99999999999" with an unknown width
// gives 0.
TEST(LunarcalTerminal, ColumnsVariableBeforeTheTerminalsWidth) {
    struct Case {
        std::optional<std::string_view> columnsVariable;
        int terminalColumns;
        int expected;
    };
    const Case cases[] = {
        {"80", 132, 80},      {std::nullopt, 132, 132}, {"", 132, 132},    {"wide", 132, 132},
        {"0", 132, 132},      {"-40", 132, 132},        {" 80", 132, 132}, {"120", 0, 120},
        {std::nullopt, 0, 0}, {"99999999999", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OutputColumns(c.columnsVariable, c.terminalColumns), c.expected)
            << "COLUMNS=" << (c.columnsVariable ? std::string(*c.columnsVariable) : "(unset)")
            << " terminal " << c.terminalColumns;
    }
}

// Months per row and the width of a day cell, read off a year's first weekday line.
struct YearLayout {
    int perRow;
    int cellWidth;
    friend bool operator==(const YearLayout&, const YearLayout&) = default;
};

// A year opens with its title, a blank line and the month names, so the weekdays are on the fourth
// line, where each month contributes one "日". Offsets are in bytes, and each weekday takes three:
// in ten-column cells eight spaces follow "日", so "一" is at byte 11 and 11 - 3 + 2 = 10. Output
// too short to have that line gives {0, 0}, which no case expects.
YearLayout LayoutOf(const std::string& out) {
    const std::vector<std::string> lines = Lines(out);
    if (lines.size() < 4) return {0, 0};
    const std::string& header = lines[3];
    int perRow = 0;
    for (std::size_t at = 0; (at = header.find("日", at)) != std::string::npos; at += 3) ++perRow;
    // "日", the gap, "一": the gap is a cell less the weekday's two columns.
    const int cellWidth = static_cast<int>(header.find("一")) - 3 + 2;
    return {perRow, cellWidth};
}

// A month of cell width c takes 7c - 1 columns, so 69, 55 or 20, and neighbours are three columns
// apart. The limits follow: 3 * 69 + 2 * 3 = 213, 3 * 55 + 6 = 171, 2 * 69 + 3 = 141, 2 * 55 + 3 =
// 113, and 2 * 20 + 3 = 43 for bare days. Between 55 and 68 columns two bare months would fit, but
// one month with its texts wins. Below 20 the layout stays at one bare month.
TEST(LunarcalYear, KeepsTheLunarTextsBeforeTheThirdMonthOfARow) {
    struct Case {
        int columns;
        YearLayout expected;
    };
    // Cells of ten columns hold three CJK characters, eight hold two, three only the day.
    const Case cases[] = {
        {0, {3, 10}},   {213, {3, 10}}, {212, {3, 8}}, {171, {3, 8}},  {170, {2, 10}},
        {141, {2, 10}}, {140, {2, 8}},  {113, {2, 8}}, {112, {1, 10}}, {80, {1, 10}},
        {69, {1, 10}},  {68, {1, 8}},   {55, {1, 8}},  {54, {2, 3}},   {43, {2, 3}},
        {42, {1, 3}},   {20, {1, 3}},   {12, {1, 3}},
    };
    for (const Case& c : cases) {
        const LunarcalRun run = RunInColumns({"2011"}, c.columns);
        EXPECT_EQ(run.status, 0);
        const YearLayout layout = LayoutOf(run.out);
        EXPECT_EQ(layout, c.expected) << c.columns << " columns: " << layout.perRow
                                      << " months to a row, cells of " << layout.cellWidth;
    }
}

TEST(LunarcalYear, NeverWiderThanTheTerminal) {
    // The widths start at 20, the least that one month of bare days needs, and include many of the
    // points where the layout changes.
    for (const int columns : {20, 30, 42, 43, 54, 55, 60, 68, 69, 100, 113, 141, 171, 213}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"2011"}, std::vector<std::string>{"2026"},
              std::vector<std::string>{"2101"}, std::vector<std::string>{"2011", "2"},
              std::vector<std::string>{"2012", "5"}}) {
            for (const bool colour : {false, true}) {
                const LunarcalRun run = RunInColumns(args, columns, colour);
                ASSERT_EQ(run.status, 0);
                for (const std::string& line : Lines(run.out)) {
                    EXPECT_LE(ShownWidth(line), columns)
                        << args[0] << " in " << columns << " columns: " << line;
                }
            }
        }
    }
}

TEST(LunarcalYear, TwoBareMonthsSideBySide) {
    // The narrowest width for two months: 20 + 3 + 20.
    const std::vector<std::string> lines = Lines(RunInColumns({"2011"}, 43).out);
    ASSERT_GE(lines.size(), 13u);
    const std::vector<std::string> expected = {
        "         2011年  庚寅虎年/辛卯兔年",
        "",
        "        1月                    2月",
        "日 一 二 三 四 五 六   日 一 二 三 四 五 六",
        "                   1          1  2  3  4  5",
        " 2  3  4  5  6  7  8    6  7  8  9 10 11 12",
        " 9 10 11 12 13 14 15   13 14 15 16 17 18 19",
        "16 17 18 19 20 21 22   20 21 22 23 24 25 26",
        "23 24 25 26 27 28 29   27 28",
        "30 31",
        "",
        "        3月                    4月",
    };
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 12), expected);
    // November's short last week leaves December in its column.
    EXPECT_EQ(lines.back(), "27 28 29 30            25 26 27 28 29 30 31");
}

TEST(LunarcalYear, EachMonthAsItsOwnGridShowsIt) {
    // One month to a row: every month's block is the month view without its title.
    const std::vector<std::string> year = Lines(RunInColumns({"2012"}, 80).out);
    for (unsigned month = 1; month <= 12; ++month) {
        // The whole trimmed line is compared, as a mere search for "1月" would also hit "11月".
        const std::string title = std::to_string(month) + "月";
        const auto at = std::find_if(year.begin(), year.end(), [&](const std::string& line) {
            return line.find_first_not_of(' ') != std::string::npos &&
                   line.substr(line.find_first_not_of(' ')) == title;
        });
        ASSERT_NE(at, year.end()) << title;
        const std::vector<std::string> alone =
            Lines(RunInColumns({"2012", std::to_string(month)}, 80).out);
        // Starts at 1 because the first lines differ: the month view's title also names the year.
        // From there on, both blocks run in step.
        for (std::size_t i = 1; i < alone.size(); ++i) {
            ASSERT_LT(static_cast<std::size_t>(at - year.begin()) + i, year.size());
            EXPECT_EQ(at[static_cast<std::ptrdiff_t>(i)], alone[i]) << title << " line " << i;
        }
    }
}

TEST(LunarcalYear, ThreeMonthsToARowWithoutALimit) {
    const LunarcalRun run = RunWith({"2012"});
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0].substr(lines[0].find_first_not_of(' ')), "2012年  辛卯兔年/壬辰龙年");
    // May 2012 opens in the middle of the second row, after April's first week.
    const auto may = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("1 劳动节") != std::string::npos;
    });
    ASSERT_NE(may, lines.end());
    // April's full week takes 69 columns and the space between months 3, then come two empty
    // ten-column cells, as 1 May is a Tuesday. The width is measured in columns because April's
    // texts have more bytes than columns.
    EXPECT_EQ(ShownWidth(may->substr(0, may->find(" 1 劳动节"))), 69 + 3 + 2 * 10);
}

// Sixty columns are too few for the 69 of ten-column cells but enough for the 55 of eight-column
// ones. Festival names of three characters no longer fit, so the 1st shows its lunar day 十一
// instead of 劳动节, while two-character texts such as 立夏 and 闰四 stay.
TEST(LunarcalGrid, NarrowCellsKeepTwoCharacterTexts) {
    const LunarcalRun run = RunInColumns({"2012", "5"}, 60);
    EXPECT_EQ(run.out,
              "                  2012年5月  壬辰龙年\n"
              "日      一      二      三      四      五      六\n"
              "                 1 十一  2 十二  3 十三  4 十四  5 立夏\n"
              " 6 十六  7 十七  8 十八  9 十九 10 二十 11 廿一 12 廿二\n"
              "13 廿三 14 廿四 15 廿五 16 廿六 17 廿七 18 廿八 19 廿九\n"
              "20 小满 21 闰四 22 初二 23 初三 24 初四 25 初五 26 初六\n"
              "27 初七 28 初八 29 初九 30 初十 31 十一\n");
}

// The full title would take 28 columns, so it drops the animals and one space to come down to 19.
TEST(LunarcalGrid, BareDaysWithAShortTitle) {
    const LunarcalRun run = RunInColumns({"2011", "2"}, 20);
    EXPECT_EQ(run.out,
              "2011年2月 庚寅/辛卯\n"
              "日 一 二 三 四 五 六\n"
              "       1  2  3  4  5\n"
              " 6  7  8  9 10 11 12\n"
              "13 14 15 16 17 18 19\n"
              "20 21 22 23 24 25 26\n"
              "27 28\n");
}

}  // namespace
}  // namespace quillot
