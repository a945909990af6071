// A reminder's name is never given twice, and a decision or a delete reaches only the
// reminder it was made for: another copy of the program (or an older program) may
// have erased it and made a new one meanwhile.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "core/Alert.h"
#include "core/ReminderEditor.h"
#include "core/ReminderKeys.h"
#include "core/ReminderTable.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

namespace quillot {
namespace {

namespace fs = std::filesystem;
using testing::At;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;
using testing::Ymd;

const LocalDateTime kNow = At(2030, 5, 6, 9, 0);

std::string DailySection(int number, const std::string& topic, const std::string& extra = "") {
    return "[item_" + std::to_string(number) + "]\nTopic=" + topic +
           "\nContent=c\nStartDate=2030-05-01\nStartTime=08:00\nLastTime=08:00\nEndDateFlag=0\n"
           "EndDate=2030-05-01\nReleaseDate=\nIsUseAlarmSound=1\nInterval=5\nIsOnlyThisDay=0\n"
           "IsEveryDay=1\nIsEveryWeek=0\n" +
           extra;
}

ReminderInput Input(const std::string& topic) {
    ReminderInput input;
    input.Topic = topic;
    input.Content = "c";
    input.StartDate = Ymd(2030, 5, 6);
    input.StartTimeText = "10:00";
    input.IsOnlyThisDay = false;
    input.IsEveryDay = true;
    return input;
}

class ReminderIdentityTest : public ::testing::Test {
protected:
    ReminderTable Load() { return LoadSettings(file_, kNow, "").Reminders; }
    std::string Added(ReminderTable& table, const std::string& topic) {
        const SaveReminderResult saved = SaveReminder(file_, table, Input(topic), "");
        EXPECT_TRUE(saved.Status) << saved.Status.error;
        return saved.ReminderId;
    }
    std::vector<std::string> Sections() { return IniDocument::load(file_).sectionNames(); }

    TempDir dir_;
    fs::path file_ = dir_ / "System.ini";
    std::vector<std::string> queue_;
};

// Two copies on one file: B deletes item_5 and adds a reminder; A still shows the
// old item_5 and releases it for ever, or deletes it from its list.
TEST_F(ReminderIdentityTest, AStaleDecisionOrDeleteLeavesTheNextNewReminderAlone) {
    for (const bool decision : {true, false}) {
        SCOPED_TRACE(decision ? "release for ever" : "delete");
        std::string text;
        for (int i = 1; i <= 5; ++i) text += DailySection(i, "旧" + std::to_string(i));
        WriteText(file_, text);
        ReminderTable copyA = Load();
        ReminderTable copyB = Load();

        ASSERT_TRUE(DeleteReminder(file_, copyB, "item_5"));
        const std::string added = Added(copyB, "新的");
        EXPECT_NE(added, "item_5");

        const IoStatus stale =
            decision ? ApplyAlertDecision(file_, copyA, "item_5", AlertDecision::ReleaseForever, 5,
                                          kNow, queue_)
                     : DeleteReminder(file_, copyA, "item_5");
        EXPECT_TRUE(stale.sectionGone);
        EXPECT_EQ(IniDocument::load(file_).readString(added, "Topic", ""), "新的");
        fs::remove(file_);
    }
}

// An older program (or the Windows one) counts only the sections and makes a new
// item_5 after ours was erased: the UID tells the two apart.
TEST_F(ReminderIdentityTest, ADecisionForAReminderReplacedUnderTheSameNameWritesNothing) {
    const std::string mine = "0b5c2f4e-9a43-4c1e-8f6e-3d2a1b0c9d8e";
    const std::string theirs = "7d1e2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b";
    enum class Act { Snooze, ReleaseToday, ReleaseForever, Delete };
    for (const Act act : {Act::Snooze, Act::ReleaseToday, Act::ReleaseForever, Act::Delete}) {
        SCOPED_TRACE(static_cast<int>(act));
        WriteText(file_, DailySection(1, "一") + DailySection(5, "旧的", "UID=" + mine + "\n"));
        ReminderTable table = Load();
        const std::string replaced = DailySection(1, "一") + DailySection(5, "别人的新提醒") +
                                     (act == Act::Delete ? "" : "UID=" + theirs + "\n");
        WriteText(file_, replaced);

        const IoStatus status =
            act == Act::Delete ? DeleteReminder(file_, table, "item_5")
            : act == Act::Snooze
                ? ApplyAlertDecision(file_, table, "item_5", AlertDecision::Snooze, 5, kNow, queue_)
            : act == Act::ReleaseToday
                ? ApplyAlertDecision(file_, table, "item_5", AlertDecision::ReleaseToday, 5, kNow,
                                     queue_)
                : ApplyAlertDecision(file_, table, "item_5", AlertDecision::ReleaseForever, 5, kNow,
                                     queue_);
        EXPECT_TRUE(status.sectionGone);
        EXPECT_EQ(ReadText(file_), replaced);
    }
}

// The highest number given is kept in the file: a later run (a fresh load), a delete
// of every reminder and the erasing of expired ones at start never bring it down.
TEST_F(ReminderIdentityTest, ANameOnceGivenIsNeverGivenAgain) {
    WriteText(file_, DailySection(1, "一") + DailySection(2, "二"));
    ReminderTable table = Load();
    EXPECT_EQ(Added(table, "三"), "item_3");
    ASSERT_TRUE(DeleteReminder(file_, table, "item_3"));
    table = Load();
    EXPECT_EQ(Added(table, "四"), "item_4");

    ASSERT_TRUE(DeleteAllReminders(file_, table, {"item_1", "item_2", "item_4"}));
    table = Load();
    EXPECT_EQ(Added(table, "五"), "item_5");

    // Expired at the next start: a one-day reminder of an earlier day.
    ASSERT_TRUE(IniFile(file_).update([](IniDocument& document) {
        document.writeString("item_5", "IsOnlyThisDay", "1");
        document.writeString("item_5", "IsEveryDay", "0");
        document.writeString("item_5", "StartDate", "2030-05-01");
    }));
    table = Load();
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(Sections(), std::vector<std::string>{"SysSet"});
    EXPECT_EQ(Added(table, "六"), "item_6");
}

// A file from before the count was kept starts from its largest section; the count
// wins when the file's sections are lower, the sections when a program that does not
// keep the count added past it.
TEST_F(ReminderIdentityTest, TheCountStartsFromTheLargestSectionOfAnOlderFile) {
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {DailySection(3, "a") + DailySection(7, "b"), "item_8"},
        {"[SysSet]\nHighestItemNumber=20\n" + DailySection(3, "a"), "item_21"},
        {"[SysSet]\nHighestItemNumber=20\n" + DailySection(30, "a"), "item_31"},
        {"[SysSet]\nHighestItemNumber=x\n" + DailySection(2, "a"), "item_3"},
        {"[SysSet]\nHighestItemNumber=-9\n", "item_1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteText(file_, c.text);
        ReminderTable table = Load();
        EXPECT_EQ(Added(table, "新"), c.expected);
    }
}

// A name still listed in memory is not given either: an older program may have erased
// its section without counting.
TEST_F(ReminderIdentityTest, ANameStillListedIsNotGivenToANewReminder) {
    WriteText(file_, DailySection(1, "一") + DailySection(2, "二"));
    ReminderTable table = Load();
    WriteText(file_, DailySection(1, "一"));  // item_2 erased by a program that keeps no count
    const std::string added = Added(table, "新");
    EXPECT_EQ(added, "item_3");
    EXPECT_EQ(table.size(), 3u);
}

const std::regex kUidForm("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

TEST(ReminderUidTest, RandomVersionFourUuids) {
    std::vector<std::string> uids;
    for (int i = 0; i < 200; ++i) {
        uids.push_back(NewReminderUid());
        EXPECT_TRUE(std::regex_match(uids.back(), kUidForm)) << uids.back();
    }
    std::sort(uids.begin(), uids.end());
    EXPECT_EQ(std::adjacent_find(uids.begin(), uids.end()), uids.end());
}

// Made with the reminder, read back by the next load, and kept by the editor's save
// and by the alert's decisions.
TEST_F(ReminderIdentityTest, AReminderKeepsItsUidThroughLoadsSavesAndDecisions) {
    ReminderTable table;
    const std::string first = Added(table, "一");
    const std::string second = Added(table, "二");
    const std::string uid = IniDocument::load(file_).readString(first, "UID", "");
    EXPECT_TRUE(std::regex_match(uid, kUidForm)) << uid;
    EXPECT_NE(IniDocument::load(file_).readString(second, "UID", ""), uid);
    EXPECT_EQ(table[0].Uid, uid);

    table = Load();
    ASSERT_EQ(table[0].Id, first);
    EXPECT_EQ(table[0].Uid, uid);
    ReminderInput changed = Input("一，改过");
    ASSERT_TRUE(SaveReminder(file_, table, changed, first).Status);
    ASSERT_TRUE(ApplyAlertDecision(file_, table, first, AlertDecision::Snooze, 5, kNow, queue_));
    ASSERT_TRUE(
        ApplyAlertDecision(file_, table, first, AlertDecision::ReleaseToday, 5, kNow, queue_));
    EXPECT_EQ(table[0].Uid, uid);
    const IniDocument saved = IniDocument::load(file_);
    EXPECT_EQ(saved.readString(first, "Topic", ""), "一，改过");
    EXPECT_EQ(saved.readString(first, "UID", ""), uid);
    EXPECT_EQ(saved.keyNames(first).back(), "UID");
}

// A reminder from an older file gets its UID when its section is next written, not
// at the load; one that another copy gave a UID meanwhile takes that one.
TEST_F(ReminderIdentityTest, AnOlderReminderGetsItsUidWhenItsSectionIsNextWritten) {
    const std::string given = "7d1e2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b";
    WriteText(file_, DailySection(1, "一") + DailySection(2, "二") + DailySection(3, "三"));
    const std::string before = ReadText(file_);
    ReminderTable table = Load();
    EXPECT_EQ(ReadText(file_), before);
    for (const Reminder& reminder : table) EXPECT_EQ(reminder.Uid, "");

    ASSERT_TRUE(IniFile(file_).writeString("item_3", "UID", given));
    ASSERT_TRUE(ApplyAlertDecision(file_, table, "item_1", AlertDecision::Snooze, 5, kNow, queue_));
    ASSERT_TRUE(SaveReminder(file_, table, Input("二"), "item_2").Status);
    ASSERT_TRUE(
        ApplyAlertDecision(file_, table, "item_3", AlertDecision::ReleaseToday, 5, kNow, queue_));
    const IniDocument document = IniDocument::load(file_);
    for (const Reminder& reminder : table) {
        SCOPED_TRACE(reminder.Id);
        EXPECT_TRUE(std::regex_match(reminder.Uid, kUidForm)) << reminder.Uid;
        EXPECT_EQ(document.readString(reminder.Id, "UID", ""), reminder.Uid);
    }
    EXPECT_EQ(table[2].Uid, given);
    EXPECT_NE(table[0].Uid, table[1].Uid);
}

// The key is in the table every load, save and listing goes through; a save of a
// reminder without one (none loaded yet) leaves the file's as it is.
TEST(ReminderUidTest, TheKeyTableCarriesTheUid) {
    const auto keys = ReminderKeys();
    const auto uid = std::find_if(keys.begin(), keys.end(),
                                  [](const ReminderKey& key) { return key.Name == "UID"; });
    ASSERT_NE(uid, keys.end());

    IniDocument document = IniDocument::parse("[item_1]\nTopic=a\nUID=kept\n");
    Reminder reminder =
        ReadReminder(document.reader("item_1"), "item_1", ReminderReadContext(kNow));
    EXPECT_EQ(reminder.Uid, "kept");
    reminder.Uid.clear();
    WriteReminderSection(document, reminder);
    EXPECT_EQ(document.readString("item_1", "UID", ""), "kept");
    reminder.Uid = "other";
    WriteReminderSection(document, reminder);
    EXPECT_EQ(document.readString("item_1", "UID", ""), "other");
}

}  // namespace
}  // namespace quillot
