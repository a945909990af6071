#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/Lunarcal.h"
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

LunarcalRun RunWith(const std::vector<std::string>& args, bool colour = false,
                    Date today = Ymd(2012, 5, 21)) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunLunarcal(args, out, err, colour, today);
    return {status, out.str(), err.str()};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
        fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    return fields;
}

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

TEST(LunarcalGrid, WithoutArgumentsPrintsTodaysMonth) {
    const LunarcalRun run = RunWith({}, false, Ymd(2012, 5, 3));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kMay2012);
}

TEST(LunarcalGrid, NamesBothLunarYearsOfAMonthThatHoldsTheNewYear) {
    const LunarcalRun run = RunWith({"2011", "2"});
    ASSERT_FALSE(Lines(run.out).empty());
    EXPECT_NE(Lines(run.out)[0].find("2011年2月  庚寅虎年/辛卯兔年"), std::string::npos);
}

TEST(LunarcalGrid, MonthStartingOnSaturdayFillsSixRows) {
    const std::vector<std::string> lines = Lines(RunWith({"2011", "1"}).out);
    ASSERT_EQ(lines.size(), 8u);  // title, weekdays, six weeks
    EXPECT_EQ(lines[2], std::string(60, ' ') + " 1 元旦节");
    EXPECT_EQ(lines[7], "30 廿七   31 廿八");
}

TEST(LunarcalGrid, OutsideTheTableShowsGregorianFestivalsOnly) {
    const std::vector<std::string> lines = Lines(RunWith({"2101", "1"}).out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[0].find("2101年1月  辛酉鸡年"), std::string::npos) << lines[0];
    EXPECT_NE(lines[2].find(" 1 元旦节"), std::string::npos);
    EXPECT_EQ(lines[2].find("初"), std::string::npos);
}

TEST(LunarcalGrid, ColoursOnlyWhenAsked) {
    EXPECT_EQ(RunWith({"2012", "5"}, false).out.find('\x1b'), std::string::npos);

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
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "2012-05-21\t-401\t闰四\t初一\t壬辰龙\t辰龙\t\t\t\t双子座");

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
        EXPECT_EQ(run.out.rfind("Usage: lunarcal", 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

TEST(Lunarcal, BadArgumentsGiveOneLineOnStandardErrorAndStatusTwo) {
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
        {"2011"},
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
    };
    for (const std::vector<std::string>& args : cases) {
        std::string shown;
        for (const std::string& arg : args) shown += "[" + arg + "]";
        const LunarcalRun run = RunWith(args);
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        ASSERT_FALSE(run.err.empty()) << shown;
        EXPECT_EQ(run.err.rfind("lunarcal: ", 0), 0u) << shown << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << shown << run.err;
    }
}

TEST(Lunarcal, FailedWriteIsNotSuccess) {
    std::ostringstream out;
    std::ostringstream err;
    out.setstate(std::ios::badbit);
    EXPECT_EQ(RunLunarcal({"--tsv", "2011-02-01", "2011-02-02"}, out, err, false, Ymd(2011, 2, 1)),
              1);
    EXPECT_NE(err.str().find("lunarcal: "), std::string::npos);
}

}  // namespace
}  // namespace quillot
