#include <gtest/gtest.h>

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

TEST(AlertTest, SpinTextThatIsNoIntegerCountsAsZero) {
    struct Case {
        const char* text;
        int minutes;
    } cases[] = {{"10", 10}, {" 7 ", 7}, {"-3", -3},        {"", 0},
                 {"abc", 0}, {"5x", 0},  {"99999999999", 0}};
    for (const Case& c : cases) EXPECT_EQ(SnoozeMinutesFromText(c.text), c.minutes) << c.text;
}

class AlertDecisionTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteText(file_,
                  "[item_1]\nTopic=a\nStartTime=08:30\nLastTime=08:30\nReleaseDate=\n"
                  "[item_2]\nTopic=b\nStartTime= 9:05\nLastTime= 9:05\nReleaseDate=\n");
        table_ = {DailyReminder("item_1", "2010-12-01", "08:30"),
                  DailyReminder("item_2", "2010-12-01", "9:05")};
        table_[1].StartTime = " 9:05";
    }
    TempDir dir_;
    std::filesystem::path file_ = dir_ / "System.ini";
    ItemTable table_;
    std::vector<std::string> queue_;
};

TEST_F(AlertDecisionTest, SnoozeKeepsTheMomentInMemoryAndTheMinuteInTheFile) {
    const LocalDateTime now = At(2010, 12, 6, 9, 7, 45);
    ASSERT_TRUE(
        ApplyAlertDecision(file_, table_, 0, "item_1", AlertDecision::Snooze, 5, now, queue_));
    EXPECT_EQ(table_[0].LastTime, Hm(9, 7, 45));
    EXPECT_EQ(table_[0].LastInterval, 5);
    EXPECT_EQ(IniFile(file_).ReadString("item_1", "LastTime", ""), "09:07");
    EXPECT_TRUE(queue_.empty());
    // Back at the first tick at or after 09:12:45.
    EXPECT_FALSE(IsItemDue(table_[0], At(2010, 12, 6, 9, 12, 44)));
    EXPECT_TRUE(IsItemDue(table_[0], At(2010, 12, 6, 9, 12, 45)));
}

TEST_F(AlertDecisionTest, ReleaseForTodayWritesDateAndResetsTheSnooze) {
    table_[1].LastTime = Hm(9, 20, 10);  // a snooze was pending
    table_[1].LastInterval = 10;
    ASSERT_TRUE(ApplyAlertDecision(file_, table_, 1, "item_2", AlertDecision::ReleaseToday, 10,
                                   At(2010, 12, 6, 9, 30), queue_));
    EXPECT_EQ(table_[1].ReleaseDate, "2010-12-06");
    EXPECT_EQ(table_[1].LastTime, Hm(9, 5));
    EXPECT_EQ(IniFile(file_).ReadString("item_2", "ReleaseDate", ""), "2010-12-06");
    EXPECT_EQ(IniFile(file_).ReadString("item_2", "LastTime", ""), "09:05");
    EXPECT_FALSE(IsItemDue(table_[1], At(2010, 12, 6, 23, 0)));
    EXPECT_TRUE(IsItemDue(table_[1], At(2010, 12, 7, 9, 5)));
}

TEST_F(AlertDecisionTest, ReleaseForeverErasesAtOnceAndQueuesTheEntry) {
    ASSERT_TRUE(ApplyAlertDecision(file_, table_, 0, "item_1", AlertDecision::ReleaseForever, 5,
                                   At(2010, 12, 6, 9, 0), queue_));
    EXPECT_EQ(IniFile(file_).ReadSections(), std::vector<std::string>{"item_2"});
    EXPECT_EQ(queue_, std::vector<std::string>{"item_1"});
    EXPECT_EQ(table_.size(), 2u);  // leaves the table only when the pass applies the queue
}

TEST_F(AlertDecisionTest, FailedWriteChangesNothingInMemory) {
    const std::string before = ReadText(file_);
    std::filesystem::permissions(file_, std::filesystem::perms::owner_read);
    const ItemTable tableBefore = table_;
    for (AlertDecision decision :
         {AlertDecision::Snooze, AlertDecision::ReleaseToday, AlertDecision::ReleaseForever}) {
        const IoStatus status = ApplyAlertDecision(file_, table_, 0, "item_1", decision, 7,
                                                   At(2010, 12, 6, 9, 0), queue_);
        EXPECT_FALSE(status);
        EXPECT_FALSE(status.error.empty());
    }
    EXPECT_EQ(table_[0].LastTime, tableBefore[0].LastTime);
    EXPECT_EQ(table_[0].LastInterval, tableBefore[0].LastInterval);
    EXPECT_EQ(table_[0].ReleaseDate, tableBefore[0].ReleaseDate);
    EXPECT_TRUE(queue_.empty());
    EXPECT_EQ(ReadText(file_), before);
}

}  // namespace
}  // namespace quillot
