/*
 * Checks how arguments become an action, what the help and version texts contain, and how
 * reminders are printed as lines. A table of ParseCase rows runs through one parameterised test,
 * while single tests cover the calendar file and the wording. The listing tests parse INI text in
 * memory and pass a fixed time to ListReminders, then compare whole lines, tabs included. The file
 * names in the arguments are only text and are not opened here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CommandLine.h"
#include "core/Version.h"
#include "support/Fixtures.h"

namespace quillot {
namespace {

using Arguments = std::vector<std::string>;

// One row of the table. The name becomes part of the gtest name, so it must be unique and made of
// letters and digits. For rows that end in an error, dataFile is expected to be empty.
struct ParseCase {
    const char* name;
    Arguments arguments;
    CommandAction action;
    std::string dataFile;
};

// Adds nothing to the base class; it only ties the parameter type to the suite's name.
class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, DecidesTheAction) {
    const CommandLine parsed = ParseCommandLine(GetParam().arguments);
    EXPECT_EQ(parsed.action, GetParam().action) << parsed.error;
    EXPECT_EQ(parsed.dataFile, GetParam().dataFile);
    // Holds in both directions: an error always has a text, and any other action never has one.
    EXPECT_EQ(parsed.error.empty(), parsed.action != CommandAction::Error);
}

// The rows also fix which option wins. An error beats everything, so --bogus after --help is still
// an error; help and version beat list and export. Export, import and list exclude each other, and
// --lunar-rrule does not go with import.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLineTest,
    ::testing::Values(
        ParseCase{"Nothing", {}, CommandAction::Run, ""},
        ParseCase{"Data", {"--data", "/tmp/a b.ini"}, CommandAction::Run, "/tmp/a b.ini"},
        ParseCase{"DataEquals", {"--data=rel/S.ini"}, CommandAction::Run, "rel/S.ini"},
        ParseCase{"ListWithData", {"--list", "--data", "x.ini"}, CommandAction::List, "x.ini"},
        ParseCase{"DataBeforeList", {"--data", "x.ini", "--list"}, CommandAction::List, "x.ini"},
        // A file whose name starts like an option is still the option's FILE.
        ParseCase{"DataNamedLikeOption", {"--data", "--list"}, CommandAction::Run, "--list"},
        ParseCase{"Help", {"--help"}, CommandAction::Help, ""},
        ParseCase{"ShortHelp", {"-h"}, CommandAction::Help, ""},
        ParseCase{"Version", {"--version"}, CommandAction::Version, ""},
        ParseCase{"HelpWinsOverList", {"--list", "--help"}, CommandAction::Help, ""},
        ParseCase{"VersionWinsOverList", {"--list", "--version"}, CommandAction::Version, ""},
        ParseCase{"Unknown", {"--lsit"}, CommandAction::Error, ""},
        ParseCase{"UnknownAfterHelp", {"--help", "--bogus"}, CommandAction::Error, ""},
        ParseCase{"DataWithoutFile", {"--data"}, CommandAction::Error, ""},
        ParseCase{"DataEmpty", {"--data", ""}, CommandAction::Error, ""},
        ParseCase{"DataEqualsEmpty", {"--data="}, CommandAction::Error, ""},
        ParseCase{"StrayArgument", {"System.ini"}, CommandAction::Error, ""},
        ParseCase{
            "Export", {"--export", "out.ics", "--data", "x.ini"}, CommandAction::Export, "x.ini"},
        ParseCase{"ExportLunarRule", {"--lunar-rrule", "--export", "-"}, CommandAction::Export, ""},
        ParseCase{
            "Import", {"--data", "x.ini", "--import", "in.ics"}, CommandAction::Import, "x.ini"},
        ParseCase{"ExportWithoutFile", {"--export"}, CommandAction::Error, ""},
        ParseCase{"ExportAndImport",
                  {"--export", "a.ics", "--import", "b.ics"},
                  CommandAction::Error,
                  ""},
        ParseCase{"ListAndImport", {"--list", "--import", "b.ics"}, CommandAction::Error, ""},
        ParseCase{"LunarRuleWithImport",
                  {"--import", "b.ics", "--lunar-rrule"},
                  CommandAction::Error,
                  ""},
        ParseCase{"HelpWinsOverExport", {"--export", "a.ics", "--help"}, CommandAction::Help, ""}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// The word after --export or --import is taken as the file whatever it looks like, so a lone dash
// or a name with leading dashes is not read as an option. The --lunar-rrule flag may stand before
// or after --export.
TEST(CommandLineText, CalendarFileAndLunarForm) {
    const CommandLine exported = ParseCommandLine({"--export", "-", "--lunar-rrule"});
    EXPECT_EQ(exported.calendarFile, "-");
    EXPECT_TRUE(exported.lunarRule);
    const CommandLine imported = ParseCommandLine({"--import", "--named-like-an-option.ics"});
    EXPECT_EQ(imported.action, CommandAction::Import);
    EXPECT_EQ(imported.calendarFile, "--named-like-an-option.ics");
    EXPECT_FALSE(imported.lunarRule);
}

TEST(CommandLineText, ErrorIsOneLineNamingTheOption) {
    const CommandLine parsed = ParseCommandLine({"--frobnicate"});
    EXPECT_NE(parsed.error.find("--frobnicate"), std::string::npos);
    // There is no line break even at the end, so whoever prints the message has to add it.
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
}

TEST(CommandLineText, VersionAndUsage) {
    EXPECT_EQ(VersionText(), "quillot " + std::string(kQuillotVersion));
    // As the manual page lists them; -h is --help's short form.
    for (const char* option : {"--data FILE", "--list", "--export FILE.ics", "--import FILE.ics",
                               "--lunar-rrule", "-h, --help", "--version"}) {
        // Looks for each option together with its argument's name, so rewording FILE in the usage
        // text means changing this list as well.
        EXPECT_NE(UsageText().find(option), std::string::npos) << option;
    }
}

TEST(ListReminders, OneTabSeparatedLinePerReminder) {
    // The sections cover what a listing must cope with: settings between reminders, dates and
    // times that cannot be read, missing keys, and a RepeatKind that is unknown or contradicted by
    // the older flags. The tab in Stand\tup must come out as a space, or the line would gain a
    // column.
    const IniDocument document = IniDocument::parse(
        "[SysSet]\nEyeSightTime=60\n"
        "[item_1]\nTopic=交电费\nStartDate=2026-12-01\nStartTime= 9:05\nIsOnlyThisDay=1\n"
        "EndDateFlag=1\nEndDate=2027-01-01\n"
        "[item_2]\nTopic=Stand\tup\nStartDate=2026-01-02\nStartTime=14:30\nIsOnlyThisDay=0\n"
        "IsEveryDay=1\nEndDateFlag=1\nEndDate=2026-12-31\n"
        "[item_3]\nTopic=周会\nStartDate=2026-01-05\nStartTime=10:00\nIsOnlyThisDay=0\n"
        "IsEveryWeek=1\nIsMonday=1\nIsFriday=1\nIsSunday=1\nEndDateFlag=0\nEndDate=2026-02-01\n"
        "[ScenePic]\nScenePath0=/a.jpg\n"
        "[item_7]\nTopic=坏日期\nStartDate=2026-13-01\nStartTime=10:00\n"
        "[item_8]\nTopic=坏时间\nStartDate=2026-01-01\nStartTime=25:00\n"
        "[item_9]\nTopic=坏结束\nStartDate=2026-01-01\nStartTime=08:00\nIsOnlyThisDay=0\n"
        "IsEveryDay=1\nEndDateFlag=1\nEndDate=someday\n"
        "[item_10]\nStartDate=2026-01-01\nStartTime=08:00\nIsOnlyThisDay=0\n"
        "[my_item_11]\nTopic=无重复\nStartDate=2026-01-01\nStartTime=07:00\nIsOnlyThisDay=0\n"
        "[item_12]\nTopic=妈妈生日\nStartDate=2026-09-25\nStartTime=08:00\nIsOnlyThisDay=0\n"
        "IsEveryDay=0\nIsEveryWeek=1\nEndDateFlag=0\nRepeatKind=lunar-yearly\n"
        "[item_13]\nTopic=房租\nStartDate=2026-01-31\nStartTime=09:00\nIsOnlyThisDay=0\n"
        "IsEveryDay=0\nIsEveryWeek=1\nEndDateFlag=1\nEndDate=2027-12-31\nRepeatKind=monthly\n"
        "[item_14]\nTopic=纪念日\nStartDate=2026-02-14\nStartTime=09:00\nIsOnlyThisDay=0\n"
        "IsEveryDay=0\nIsEveryWeek=1\nRepeatKind=yearly\n"
        // Saved as weekly on Monday by a program that knows only the old keys.
        "[item_15]\nTopic=改过\nStartDate=2026-02-14\nStartTime=09:00\nIsOnlyThisDay=0\n"
        "IsEveryDay=0\nIsEveryWeek=1\nIsMonday=1\nRepeatKind=yearly\n"
        "[item_16]\nTopic=未知\nStartDate=2026-02-14\nStartTime=09:00\nIsOnlyThisDay=0\n"
        "IsEveryDay=1\nIsEveryWeek=0\nRepeatKind=fortnightly\n");
    // The last column is the main list's: the start date, and for a calendar kind the
    // next day it falls on.
    const std::vector<std::string> expected = {
        // One day: an end date does not apply.
        "item_1\t交电费\t2026-12-01\t09:05\tonce\t\t2026-12-01 09:05",
        "item_2\tStand up\t2026-01-02\t14:30\tdaily\t2026-12-31\t2026-01-02 14:30",
        // The end date is not in force without its flag.
        "item_3\t周会\t2026-01-05\t10:00\tweekly Mon,Fri,Sun\t\t2026-01-05 10:00",
        "item_7\t坏日期\tunreadable",
        "item_8\t坏时间\tunreadable",
        "item_9\t坏结束\tunreadable",
        // Missing keys read as the program reads them.
        "item_10\tNo topic\t2026-01-01\t08:00\tdaily\t\t2026-01-01 08:00",
        "my_item_11\t无重复\t2026-01-01\t07:00\tdaily\t\t2026-01-01 07:00",
        "item_12\t妈妈生日\t2026-09-25\t08:00\tlunar-yearly\t\t2026-09-25 08:00",
        "item_13\t房租\t2026-01-31\t09:00\tmonthly\t2027-12-31\t2026-03-31 09:00",
        "item_14\t纪念日\t2026-02-14\t09:00\tyearly\t\t2027-02-14 09:00",
        "item_15\t改过\t2026-02-14\t09:00\tweekly Mon\t\t2026-02-14 09:00",
        "item_16\t未知\t2026-02-14\t09:00\tdaily\t\t2026-02-14 09:00",
    };
    // The time matters for the calendar kinds. On 2026-03-10 the monthly reminder of the 31st is
    // next due on 03-31, and the yearly one of 14 February only in 2027. The lunar one keeps its
    // start date, which is still ahead. Lines come in file order, without SysSet and ScenePic.
    EXPECT_EQ(ListReminders(document, testing::At(2026, 3, 10, 11, 0)), expected);
}

// The last column as the main window's list shows it: a calendar kind's next day from
// today on (from tomorrow when today's is released), the start date for the old kinds.
TEST(ListReminders, PrintsTheDayAndTimeTheListShows) {
    const LocalDateTime now = testing::At(2026, 4, 10, 12, 0);  // a Friday
    // Each case is a file with a single reminder. With today at 10 April, a release dated the 10th
    // moves the monthly reminder to 10 May, while one dated the 9th has no effect and leaves it
    // today.
    const struct {
        const char* what;
        const char* section;
        const char* expected;
    } cases[] = {
        {"weekly: its start date",
         "[item_1]\nTopic=w\nStartDate=2026-01-05\nStartTime= 7:30\nIsOnlyThisDay=0\n"
         "IsEveryWeek=1\nIsMonday=1\nIsFriday=1\n",
         "item_1\tw\t2026-01-05\t07:30\tweekly Mon,Fri\t\t2026-01-05 07:30"},
        {"monthly on the 31st: April's last day",
         "[item_2]\nTopic=m\nStartDate=2026-01-31\nStartTime=09:00\nIsOnlyThisDay=0\n"
         "IsEveryWeek=1\nRepeatKind=monthly\n",
         "item_2\tm\t2026-01-31\t09:00\tmonthly\t\t2026-04-30 09:00"},
        {"lunar: next 正月初一 (2027-02-06)",
         "[item_3]\nTopic=l\nStartDate=2026-02-17\nStartTime=08:00\nIsOnlyThisDay=0\n"
         "IsEveryWeek=1\nRepeatKind=lunar-yearly\n",
         "item_3\tl\t2026-02-17\t08:00\tlunar-yearly\t\t2027-02-06 08:00"},
        {"monthly, today's released: next month",
         "[item_4]\nTopic=r\nStartDate=2026-01-10\nStartTime=18:00\nIsOnlyThisDay=0\n"
         "IsEveryWeek=1\nRepeatKind=monthly\nReleaseDate=2026-04-10\n",
         "item_4\tr\t2026-01-10\t18:00\tmonthly\t\t2026-05-10 18:00"},
        {"monthly, released yesterday: today",
         "[item_5]\nTopic=y\nStartDate=2026-01-10\nStartTime=18:00\nIsOnlyThisDay=0\n"
         "IsEveryWeek=1\nRepeatKind=monthly\nReleaseDate=2026-04-09\n",
         "item_5\ty\t2026-01-10\t18:00\tmonthly\t\t2026-04-10 18:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ListReminders(IniDocument::parse(c.section), now),
                  std::vector<std::string>{c.expected})
            << c.what;
    }
}

// Where the listing once had defaults of its own, it now reads a section as the load
// does: what the program fires is listed, and what it never fires is unreadable.
TEST(ListReminders, ReadsMissingAndBadKeysAsTheProgramDoes) {
    // The minutes are deliberately not round: 12:34 in a line can only have come from this time,
    // and so shows that the missing start time was filled in from it.
    const LocalDateTime now = testing::At(2026, 4, 10, 12, 34);
    // A missing key and an unreadable one are treated differently. The first gets a default taken
    // from the current time and is listed; the second makes the whole reminder unreadable, even
    // where the bad value would not apply, such as the end date of a single day.
    const struct {
        const char* what;
        const char* section;
        const char* expected;
    } cases[] = {
        // The load reads a missing start time as its own time, and fires the reminder.
        {"missing start time", "[item_4]\nTopic=t\nStartDate=2026-01-01\n",
         "item_4\tt\t2026-01-01\t12:34\tonce\t\t2026-01-01 12:34"},
        // A missing end date reads as today's: in force, and over tomorrow.
        {"end date in force but missing",
         "[item_5]\nTopic=e\nStartDate=2026-01-01\nStartTime=08:00\nIsOnlyThisDay=0\n"
         "IsEveryDay=1\nEndDateFlag=1\n",
         "item_5\te\t2026-01-01\t08:00\tdaily\t2026-04-10\t2026-01-01 08:00"},
        // The due check never fires a reminder with an unreadable end date or last time.
        {"one day, bad end date",
         "[item_6]\nTopic=b\nStartDate=2026-05-01\nStartTime=08:00\nEndDate=soon\n",
         "item_6\tb\tunreadable"},
        {"bad last time", "[item_7]\nTopic=l\nStartDate=2026-05-01\nStartTime=08:00\nLastTime=8h\n",
         "item_7\tl\tunreadable"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ListReminders(IniDocument::parse(c.section), now),
                  std::vector<std::string>{c.expected})
            << c.what;
    }
}

// No sections give an empty list, not a line saying that there is nothing.
TEST(ListReminders, EmptyFileListsNothing) {
    EXPECT_TRUE(ListReminders(IniDocument::parse(""), testing::At(2026, 4, 10, 12, 0)).empty());
}

}  // namespace
}  // namespace quillot
