/*
 * Checks how the answer to a reminder alert becomes a decision and what that decision does to the
 * reminder table, the ini file and the delete queue. Free functions turn the user's choices into
 * an AlertDecision and the typed text into minutes; ApplyAlertDecision then changes table and file
 * and returns a status. The fixture gives each test its own directory with two reminders, present
 * in both stores. Most tests then ask IsReminderDue at fixed times, so they also check when the
 * alert comes back.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "core/Alert.h"
#include "core/DueCheck.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

namespace quillot {
namespace {

using testing::At;
using testing::DailyReminder;
using testing::Hm;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

// The kind counts only while release is set and the kind is visible. Release with a hidden kind
// means for ever, so the index 0 it carries must not turn into ReleaseToday.
TEST(AlertTest, ReleaseKindCountsOnlyWhenReleaseIsChecked) {
    struct Case {
        bool release, kindVisible;
        int kindIndex;
        AlertDecision expected;
    } cases[] = {
        {false, true, 0, AlertDecision::Snooze},
        {false, true, 1, AlertDecision::Snooze},  // "永久解除" shown but "解除" clear
        {false, false, 0, AlertDecision::Snooze},
        {true, true, 0, AlertDecision::ReleaseToday},
        {true, true, 1, AlertDecision::ReleaseForever},
        {true, false, 0, AlertDecision::ReleaseForever},  // one-day reminder
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideAlert(c.release, c.kindVisible, c.kindIndex), c.expected)
            << c.release << c.kindVisible << c.kindIndex;
}

// Apart from blanks around it, the whole text has to be one integer: 5x gives 0, not 5. Negative
// values pass unchanged, and 99999999999, too large for a 32-bit int, gives 0 rather than a
// wrapped number.
TEST(AlertTest, SpinTextThatIsNoIntegerCountsAsZero) {
    struct Case {
        const char* text;
        int minutes;
    } cases[] = {{"10", 10}, {" 7 ", 7}, {"-3", -3},        {"", 0},
                 {"abc", 0}, {"5x", 0},  {"99999999999", 0}};
    for (const Case& c : cases) EXPECT_EQ(SnoozeMinutesFromText(c.text), c.minutes) << c.text;
}

// Members are initialised in declaration order, so dir_ has to stay above file_, whose path is
// built from it. queue_ collects the ids of reminders released for ever.
class AlertDecisionTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteText(file_,
                  "[item_1]\nTopic=a\nStartTime=08:30\nLastTime=08:30\nReleaseDate=\n"
                  "[item_2]\nTopic=b\nStartTime= 9:05\nLastTime= 9:05\nReleaseDate=\n");
        table_ = {DailyReminder("item_1", "2010-12-01", "08:30"),
                  DailyReminder("item_2", "2010-12-01", "9:05")};
        // Gives the table the same blank-padded form as the file. The release test expects 09:05
        // in the file, so the start time has to be parsed and formatted anew, not copied as text.
        table_[1].StartTime = " 9:05";
    }
    TempDir dir_;
    std::filesystem::path file_ = dir_ / "System.ini";
    ReminderTable table_;
    std::vector<std::string> queue_;
};

TEST_F(AlertDecisionTest, SnoozeKeepsTheMomentInMemoryAndTheMinuteInTheFile) {
    // The 45 seconds tell the two stores apart: the table keeps 09:07:45, the file only 09:07.
    const LocalDateTime now = At(2010, 12, 6, 9, 7, 45);
    ASSERT_TRUE(ApplyAlertDecision(file_, table_, "item_1", AlertDecision::Snooze, 5, now, queue_));
    EXPECT_EQ(table_[0].LastTime, Hm(9, 7, 45));
    EXPECT_EQ(table_[0].LastInterval, 5);
    EXPECT_EQ(IniFile(file_).readString("item_1", "LastTime", ""), "09:07");
    EXPECT_TRUE(queue_.empty());
    // Back at the first tick at or after 09:12:45.
    EXPECT_FALSE(IsReminderDue(table_[0], At(2010, 12, 6, 9, 12, 44)));
    EXPECT_TRUE(IsReminderDue(table_[0], At(2010, 12, 6, 9, 12, 45)));
}

TEST_F(AlertDecisionTest, ReleaseForTodayWritesDateAndResetsTheSnooze) {
    table_[1].LastTime = Hm(9, 20, 10);  // a snooze was pending
    table_[1].LastInterval = 10;
    ASSERT_TRUE(ApplyAlertDecision(file_, table_, "item_2", AlertDecision::ReleaseToday, 10,
                                   At(2010, 12, 6, 9, 30), queue_));
    EXPECT_EQ(table_[1].ReleaseDate, "2010-12-06");
    // Left in place, 09:20:10 plus 10 minutes would hold the alert back until 09:30:10; going back
    // to the start time lets it come at 09:05 the next day.
    EXPECT_EQ(table_[1].LastTime, Hm(9, 5));
    EXPECT_EQ(IniFile(file_).readString("item_2", "ReleaseDate", ""), "2010-12-06");
    EXPECT_EQ(IniFile(file_).readString("item_2", "LastTime", ""), "09:05");
    EXPECT_FALSE(IsReminderDue(table_[1], At(2010, 12, 6, 23, 0)));
    EXPECT_TRUE(IsReminderDue(table_[1], At(2010, 12, 7, 9, 5)));
}

TEST_F(AlertDecisionTest, ReleaseForeverErasesAtOnceAndQueuesTheEntry) {
    ASSERT_TRUE(ApplyAlertDecision(file_, table_, "item_1", AlertDecision::ReleaseForever, 5,
                                   At(2010, 12, 6, 9, 0), queue_));
    // SetUp writes no SysSet section, so this one comes from the release, which stores the highest
    // item number as it erases item_1.
    EXPECT_EQ(IniFile(file_).readSections(), (std::vector<std::string>{"item_2", "SysSet"}));
    EXPECT_EQ(IniFile(file_).readString("SysSet", "HighestItemNumber", ""), "2");
    EXPECT_EQ(queue_, std::vector<std::string>{"item_1"});
    EXPECT_EQ(table_.size(), 2u);  // leaves the table only when the pass applies the queue
}

// A file that cannot take the decision must not bring the alert back every tick:
// the decision holds for this run and the file stays as it was.
TEST_F(AlertDecisionTest, FailedWriteHoldsTheDecisionInMemoryAndLeavesTheFile) {
    const std::string before = ReadText(file_);
    // Replaces all permission bits, so the file can still be read for the comparison at the end
    // but not written.
    std::filesystem::permissions(file_, std::filesystem::perms::owner_read);
    const LocalDateTime now = At(2010, 12, 6, 9, 0);

    IoStatus status =
        ApplyAlertDecision(file_, table_, "item_1", AlertDecision::Snooze, 7, now, queue_);
    EXPECT_FALSE(status);
    EXPECT_EQ(status.code, EACCES);
    EXPECT_EQ(table_[0].LastTime, Hm(9, 0));
    EXPECT_EQ(table_[0].LastInterval, 7);
    EXPECT_FALSE(IsReminderDue(table_[0], At(2010, 12, 6, 9, 6, 50)));
    EXPECT_TRUE(IsReminderDue(table_[0], At(2010, 12, 6, 9, 7)));

    status =
        ApplyAlertDecision(file_, table_, "item_2", AlertDecision::ReleaseToday, 5, now, queue_);
    EXPECT_FALSE(status);
    EXPECT_EQ(table_[1].ReleaseDate, "2010-12-06");
    EXPECT_FALSE(IsReminderDue(table_[1], At(2010, 12, 6, 23, 0)));

    // item_1 still carries the snooze from above. The release queues it all the same, so a pass
    // can drop it from the table although its section stays in the file.
    status =
        ApplyAlertDecision(file_, table_, "item_1", AlertDecision::ReleaseForever, 5, now, queue_);
    EXPECT_FALSE(status);
    EXPECT_EQ(queue_, std::vector<std::string>{"item_1"});
    EXPECT_EQ(ReadText(file_), before);
}

// Another writer erased the section: no decision may make up a stub section of a
// key or two for it.
TEST_F(AlertDecisionTest, SectionErasedElsewhereGetsNoStubAndIsReported) {
    for (AlertDecision decision :
         {AlertDecision::Snooze, AlertDecision::ReleaseToday, AlertDecision::ReleaseForever}) {
        // Written again in each round, so that a stub left by one decision cannot pass as the
        // starting state of the next. The table still holds item_1, because queueing does not
        // remove it.
        WriteText(file_, "[item_2]\nTopic=b\n");
        const std::string before = ReadText(file_);
        const IoStatus status =
            ApplyAlertDecision(file_, table_, "item_1", decision, 5, At(2010, 12, 6, 9, 0), queue_);
        EXPECT_FALSE(status);
        // Tells this case apart from a failed write, and is expected for the erase as well as for
        // the decisions that set keys.
        EXPECT_TRUE(status.sectionGone);
        EXPECT_EQ(ReadText(file_), before) << static_cast<int>(decision);
    }
}

// ReleaseForever is the decision that would otherwise both erase and queue. An unknown id counts
// as success, since there is nothing to change.
TEST_F(AlertDecisionTest, AReminderIdNoLongerInTheTableChangesNothing) {
    const std::string before = ReadText(file_);
    EXPECT_TRUE(ApplyAlertDecision(file_, table_, "item_9", AlertDecision::ReleaseForever, 5,
                                   At(2010, 12, 6, 9, 0), queue_));
    EXPECT_TRUE(queue_.empty());
    EXPECT_EQ(ReadText(file_), before);
}

// The alert of 12-06 snoozed at 23:58 for 5 minutes comes back at 00:03 on 12-07;
// "仅今日解除" then releases 12-06, so that 12-07's own alert at 08:30 still comes.
TEST_F(AlertDecisionTest, ReleaseAfterMidnightReleasesTheDayOfTheAlertShown) {
    ASSERT_TRUE(ApplyAlertDecision(file_, table_, "item_1", AlertDecision::Snooze, 5,
                                   At(2010, 12, 6, 23, 58), queue_));
    // 00:03 lies long before the 08:30 start, so only the snooze carried over from the day before
    // can make it due.
    ASSERT_TRUE(IsReminderDue(table_[0], At(2010, 12, 7, 0, 3)));
    // Snoozed again at 00:03 for 2 minutes: still the alert of 12-06.
    ASSERT_TRUE(ApplyAlertDecision(file_, table_, "item_1", AlertDecision::Snooze, 2,
                                   At(2010, 12, 7, 0, 3), queue_));
    ASSERT_TRUE(IsReminderDue(table_[0], At(2010, 12, 7, 0, 5)));
    ASSERT_TRUE(ApplyAlertDecision(file_, table_, "item_1", AlertDecision::ReleaseToday, 5,
                                   At(2010, 12, 7, 0, 5), queue_));
    EXPECT_EQ(table_[0].ReleaseDate, "2010-12-06");
    EXPECT_EQ(IniFile(file_).readString("item_1", "ReleaseDate", ""), "2010-12-06");
    EXPECT_FALSE(IsReminderDue(table_[0], At(2010, 12, 7, 8, 29)));
    EXPECT_TRUE(IsReminderDue(table_[0], At(2010, 12, 7, 8, 30)));
    // The snooze's own keys go with the snooze.
    EXPECT_FALSE(IniDocument::load(file_).find("item_1", kSnoozeDateKey));
}

// Closed at 23:59 with a snooze to 00:03, started again at 00:01: the alert comes at
// 00:03 and its release still releases 12-06.
TEST_F(AlertDecisionTest, SnoozePastMidnightSurvivesARestart) {
    // LoadSettings builds the reminder from the file alone, so this section holds the start date
    // and repeat flags that the fixture's short one lacks.
    WriteText(file_,
              "[item_1]\nTopic=a\nStartDate=2010-12-01\nStartTime=08:30\nLastTime=08:30\n"
              "IsOnlyThisDay=0\nIsEveryDay=1\nEndDateFlag=0\nInterval=5\n");
    ASSERT_TRUE(ApplyAlertDecision(file_, table_, "item_1", AlertDecision::Snooze, 5,
                                   At(2010, 12, 6, 23, 58, 30), queue_));
    ReminderTable restarted = LoadSettings(file_, At(2010, 12, 7, 0, 1), "").Reminders;
    ASSERT_EQ(restarted.size(), 1u);
    EXPECT_FALSE(IsReminderDue(restarted[0], At(2010, 12, 7, 0, 2, 50)));
    // The file dropped the 30 seconds: after the restart 23:58:00 plus 5 minutes gives 00:03:00,
    // where the running program would wait until 00:03:30.
    EXPECT_TRUE(IsReminderDue(restarted[0], At(2010, 12, 7, 0, 3)));
    ASSERT_TRUE(ApplyAlertDecision(file_, restarted, "item_1", AlertDecision::ReleaseToday, 5,
                                   At(2010, 12, 7, 0, 3), queue_));
    EXPECT_EQ(restarted[0].ReleaseDate, "2010-12-06");
    // A snooze day older than yesterday is over: the reminder keeps its own times.
    ASSERT_TRUE(ApplyAlertDecision(file_, restarted, "item_1", AlertDecision::Snooze, 5,
                                   At(2010, 12, 7, 23, 58), queue_));
    // On 12-09 the snooze of 12-07 is two days old and is dropped, whereas the one of 12-06 was
    // kept when loaded on 12-07.
    ReminderTable later = LoadSettings(file_, At(2010, 12, 9, 0, 1), "").Reminders;
    EXPECT_FALSE(later[0].SnoozeDate);
}

}  // namespace
}  // namespace quillot
