/*
 * Runs SyncCalendar against a calendar server held in memory and INI files in temporary folders,
 * then compares the topics left in each file with those on the server. Free helpers add, edit and
 * delete reminders on disk, ForeignEvent and WithSummary play another client, and the fixture
 * provides two files that stand for two machines sharing one server. The server counts requests
 * and can fail one or run a hook before one. Request numbers run from the last resetCounts, so a
 * test that has already synced resets before it picks a number.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>

#include "core/Alert.h"
#include "core/CalendarSync.h"
#include "core/DataFile.h"
#include "core/DateText.h"
#include "core/ReminderKeys.h"
#include "mock/MemoryCalendarServer.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

namespace quillot {
namespace {

namespace fs = std::filesystem;
using testing::At;
using testing::MemoryCalendarServer;
using testing::TempDir;
using testing::Ymd;
using Kind = RemoteError::Kind;
using Request = MemoryCalendarServer::Request;

constexpr std::string_view kZone = "Asia/Shanghai";
// Load, Edit and the fixture's Sync all use this fixed moment instead of the wall clock. Daily
// starts its reminders on the same day, by default at 09:00, an hour earlier.
const LocalDateTime kNow = At(2026, 12, 18, 10, 0);

// Tests find a reminder again by its topic, so a topic must be unique within its file. Add settles
// the Id and the Uid.
Reminder Daily(std::string topic, std::string time = "09:00") {
    Reminder reminder = testing::DailyReminder("", "2026-12-18", std::move(time));
    reminder.Topic = std::move(topic);
    reminder.Content = "说明";
    return reminder;
}

// Takes the reminder by value and fills it in inside the update, so the Id is chosen against the
// very document that is written. A Uid given by the caller is kept. Failure is an EXPECT because
// gtest's ASSERT macros cannot be used in a function that returns a value.
std::string Add(const fs::path& file, Reminder reminder) {
    EXPECT_TRUE(IniFile(file).update([&](IniDocument& document) {
        reminder.Id = NewReminderId(document);
        if (reminder.Uid.empty()) reminder.Uid = NewReminderUid();
        WriteReminderSection(document, reminder);
    }));
    return reminder.Id;
}

// Reads the file afresh on each call, so a test sees what reached the disk and not a table kept in
// memory. Sections such as SysSet and the sync's own records are passed over.
ReminderTable Load(const fs::path& file) {
    ReminderTable table;
    const IniDocument document = IniDocument::load(file);
    const ReminderReadContext context(kNow);
    document.forEachSection([&](std::string_view name, const IniDocument::SectionReader& section) {
        if (IsReminderSection(name))
            table.push_back(ReadReminder(section, std::string(name), context));
    });
    return table;
}

// Returns the first match in file order. A missing topic is recorded as a failure but does not
// stop the test, so the caller goes on with an empty id.
std::string IdOf(const fs::path& file, std::string_view topic) {
    for (const Reminder& reminder : Load(file))
        if (reminder.Topic == topic) return reminder.Id;
    ADD_FAILURE() << "no reminder " << topic;
    return "";
}

// Looks the reminder up by topic, then reads it again inside the update, so the change applies to
// the section as it stands when written. After a change of topic, later calls must use the new
// one. A failed ASSERT leaves only this function, not the test that called it.
template <typename Change>
void Edit(const fs::path& file, std::string_view topic, Change change) {
    const std::string id = IdOf(file, topic);
    ASSERT_TRUE(IniFile(file).update([&](IniDocument& document) {
        Reminder reminder = ReadReminder(document.reader(id), id, ReminderReadContext(kNow));
        change(reminder);
        WriteReminderSection(document, reminder);
    }));
}

// Goes through DeleteReminder instead of dropping the section by hand, because that call also
// records a synced reminder's href for the next sync to delete on the server.
void Delete(const fs::path& file, std::string_view topic) {
    ReminderTable table = Load(file);
    ASSERT_TRUE(DeleteReminder(file, table, IdOf(file, topic)));
}

// Sorted, so comparisons do not depend on the order of sections. Duplicates stay in, so a reminder
// taken in twice shows up as an extra entry.
std::vector<std::string> Topics(const fs::path& file) {
    std::vector<std::string> topics;
    for (const Reminder& reminder : Load(file)) topics.push_back(reminder.Topic);
    std::sort(topics.begin(), topics.end());
    return topics;
}

// Reads each event back as a sync would. An event that does not give exactly one reminder appears
// as a question mark and its href, so it cannot drop out of a comparison unnoticed.
std::vector<std::string> ServerTopics(const MemoryCalendarServer& server) {
    std::vector<std::string> topics;
    for (const auto& [href, event] : server.events()) {
        const CalendarReading reading = ReadCalendar(event.Text, kNow, kZone);
        if (reading.Reminders.size() != 1) {
            topics.push_back("?" + href);
            continue;
        }
        topics.push_back(reading.Reminders[0].Topic);
    }
    std::sort(topics.begin(), topics.end());
    return topics;
}

using Topic = std::vector<std::string>;

// Returns an empty string both for a missing key and for an empty value. Where that difference
// matters, the tests use IniDocument::find instead.
std::string SectionKey(const fs::path& file, std::string_view topic, std::string_view key) {
    return IniFile(file).readString(IdOf(file, topic), key, "");
}

// An event as another client writes it.
std::string ForeignEvent(std::string_view uid, std::string_view summary,
                         std::string_view rule = "FREQ=DAILY") {
    // The lines end in CRLF as iCalendar requires. The event starts at 08:00 on 2026-12-20, two
    // days after kNow, and its alarm goes off at the start. A caller passes another rule, such as
    // FREQ=HOURLY, to get an event that no reminder can express.
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\nUID:" +
           std::string(uid) +
           "\r\nDTSTAMP:20261201T000000Z\r\nDTSTART;TZID=Asia/Shanghai:20261220T080000\r\n"
           "RRULE:" +
           std::string(rule) + "\r\nSUMMARY:" + std::string(summary) +
           "\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER:PT0S\r\nEND:VALARM\r\n"
           "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// The event text with its SUMMARY replaced, as another client edits one.
std::string WithSummary(std::string text, std::string_view summary) {
    // The text must contain a SUMMARY line: without one, find gives npos and replace throws. Only
    // that line changes, so the UID stays and the result is an edit of the same event.
    const auto at = text.find("SUMMARY:");
    const auto end = text.find("\r\n", at);
    return text.replace(at, end - at, "SUMMARY:" + std::string(summary));
}

// Each test gets a new fixture, and so empty folders and an empty server. The files a_ and b_
// never meet except through server_, which is what makes them two machines.
class CalendarSyncTest : public ::testing::Test {
protected:
    // Must be declared before a_ and b_: members are initialised in the order of declaration, and
    // both paths are built from this folder.
    TempDir folder_;
    fs::path a_ = folder_ / "a" / "System.ini";
    fs::path b_ = folder_ / "b" / "System.ini";
    MemoryCalendarServer server_;

    // Both files begin with a setting that has nothing to do with sync, so the sync keys join a
    // SysSet section that already exists.
    void SetUp() override {
        fs::create_directories(a_.parent_path());
        fs::create_directories(b_.parent_path());
        testing::WriteText(a_, "[SysSet]\nIsUseScene=0\n");
        testing::WriteText(b_, "[SysSet]\nIsUseScene=0\n");
    }

    // Returns the outcome unchecked, so that tests of faults and conflicts can look at it. The
    // default keepGoing is an empty function.
    SyncOutcome Sync(const fs::path& file, const std::function<bool()>& keepGoing = {}) {
        return SyncCalendar(file, server_, kNow, kZone, keepGoing);
    }
    // Syncs both files until neither has anything more to send or take in.
    void Settle() {
        // One round is not enough after a conflict. If b_ makes a copy in round one and sends it
        // only in round two, a_ receives it in round three.
        for (int round = 0; round < 3; ++round) {
            EXPECT_TRUE(Sync(a_).ok());
            EXPECT_TRUE(Sync(b_).ok());
        }
    }
    std::string HrefOf(const fs::path& file, std::string_view topic) {
        return SectionKey(file, topic, kSyncHrefKey);
    }
};

// --- Both ways --------------------------------------------------------------------

TEST_F(CalendarSyncTest, AddEditAndDeleteTravelBothWaysBetweenTwoMachines) {
    Add(a_, Daily("牙医"));
    SyncOutcome outcome = Sync(a_);
    ASSERT_TRUE(outcome.ok()) << outcome.Error.detail;
    EXPECT_EQ(outcome.Sent, 1u);
    EXPECT_EQ(ServerTopics(server_), Topic{"牙医"});

    outcome = Sync(b_);
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.Received, 1u);
    EXPECT_EQ(Topics(b_), Topic{"牙医"});
    ASSERT_EQ(outcome.Written.size(), 1u);
    EXPECT_EQ(outcome.Written[0].Topic, "牙医");
    // The Uid travels with the event and is what both machines share; the Id is local to each
    // file.
    EXPECT_EQ(outcome.Written[0].Uid, Load(a_)[0].Uid);

    Edit(b_, "牙医", [](Reminder& r) {
        r.Topic = "牙医复诊";
        r.StartTime = "15:30";
    });
    Add(b_, Daily("交房租"));
    // Two are sent: the edited event and the new one. The sync of a_ that follows therefore
    // receives two.
    EXPECT_EQ(Sync(b_).Sent, 2u);
    outcome = Sync(a_);
    EXPECT_EQ(outcome.Received, 2u);
    EXPECT_EQ(Topics(a_), (Topic{"交房租", "牙医复诊"}));
    // Index 0 is file order, not the sorted order of Topics: the edited reminder was the first
    // section in a_ and is updated in place.
    EXPECT_EQ(Load(a_)[0].StartTime, "15:30");

    Delete(a_, "牙医复诊");
    outcome = Sync(a_);
    EXPECT_EQ(outcome.DeletedThere, 1u);
    EXPECT_EQ(ServerTopics(server_), Topic{"交房租"});
    // The record of a deletion must go once the server has carried it out, or later syncs would
    // try it again.
    EXPECT_TRUE(IniFile(a_).readSection(kSyncDeletedSection).empty());
    outcome = Sync(b_);
    EXPECT_EQ(outcome.DeletedHere, 1u);
    ASSERT_EQ(outcome.Removed.size(), 1u);
    EXPECT_EQ(Topics(b_), Topic{"交房租"});
    // Deleted because the server did: nothing to delete there again.
    EXPECT_TRUE(IniFile(b_).readSection(kSyncDeletedSection).empty());
    Settle();
    EXPECT_EQ(Topics(a_), Topic{"交房租"});
    EXPECT_EQ(Topics(b_), Topic{"交房租"});
}

TEST_F(CalendarSyncTest, EventsOfAnotherClientBecomeRemindersAndItsEditsAndDeletesCome) {
    server_.write("/user/calendar/phone.ics", ForeignEvent("phone-1", "手机上建的"));
    SyncOutcome outcome = Sync(a_);
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(Topics(a_), Topic{"手机上建的"});
    // The reminder takes over the event's own UID instead of getting a new one, so later versions
    // of the event are matched to it.
    EXPECT_EQ(Load(a_)[0].Uid, "phone-1");
    EXPECT_EQ(Load(a_)[0].StartDate, "2026-12-20");

    server_.write("/user/calendar/phone.ics", ForeignEvent("phone-1", "手机上改的"));
    EXPECT_EQ(Sync(a_).Received, 1u);
    EXPECT_EQ(Topics(a_), Topic{"手机上改的"});

    // The event vanishes from the server while the reminder here is unchanged since the last sync,
    // so the reminder goes too. Had it been edited here, it would be sent again, as a later test
    // shows.
    server_.erase("/user/calendar/phone.ics");
    outcome = Sync(a_);
    EXPECT_EQ(outcome.DeletedHere, 1u);
    EXPECT_TRUE(Topics(a_).empty());
}

// --- Conflicts ------------------------------------------------------------------------

TEST_F(CalendarSyncTest, BothChangedKeepsTheServersVersionAndTheLocalEditAsACopy) {
    Add(a_, Daily("会议"));
    Settle();
    Edit(a_, "会议", [](Reminder& r) { r.Topic = "会议A"; });
    Edit(b_, "会议", [](Reminder& r) { r.Topic = "会议B"; });
    // The order decides who wins. a_ syncs first, so its version is on the server when b_ looks;
    // the unsent edit in b_ then becomes the copy, with a suffix on its topic.
    ASSERT_TRUE(Sync(a_).ok());
    const SyncOutcome outcome = Sync(b_);
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.Conflicts, 1u);
    EXPECT_EQ(Topics(b_), (Topic{"会议A", "会议B（冲突副本）"}));
    Settle();
    EXPECT_EQ(Topics(a_), (Topic{"会议A", "会议B（冲突副本）"}));
    EXPECT_EQ(Topics(b_), Topics(a_));
    EXPECT_EQ(ServerTopics(server_), Topics(a_));
    // Settled: a further sync takes one request.
    server_.resetCounts();
    EXPECT_TRUE(Sync(a_).ok());
    EXPECT_EQ(server_.requests(), 1u);
}

TEST_F(CalendarSyncTest, PreconditionFailedOnPutIsAConflictNeverAnOverwrite) {
    Add(a_, Daily("体检"));
    ASSERT_TRUE(Sync(a_).ok());
    // Fetched before the edit, because afterwards the old topic no longer finds the reminder.
    const std::string href = HrefOf(a_, "体检");
    Edit(a_, "体检", [](Reminder& r) { r.Topic = "体检（本机）"; });
    // Another client writes between this sync's look at the changes and its PUT.
    server_.resetCounts();
    // Request 1 is the look at the changes and request 2 the PUT. The hook changes the event
    // between them, so the ETag the sync knows is out of date when its PUT arrives.
    server_.beforeRequest(2, [&] {
        server_.write(href, WithSummary(server_.events().at(href).Text, "体检（手机）"));
    });
    const SyncOutcome outcome = Sync(a_);
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(server_.count(Request::Put), 1u);
    EXPECT_EQ(outcome.Conflicts, 1u);
    EXPECT_EQ(Topics(a_), (Topic{"体检（手机）", "体检（本机）（冲突副本）"}));
    // The copy exists only in the file so far. A conflict found through a refused PUT leaves the
    // copy for the next sync to send.
    EXPECT_EQ(ServerTopics(server_), Topic{"体检（手机）"});
    server_.clearFaults();
    Settle();
    EXPECT_EQ(ServerTopics(server_), (Topic{"体检（手机）", "体检（本机）（冲突副本）"}));
}

TEST_F(CalendarSyncTest, DeletedHereAndChangedThereComesBack) {
    Add(a_, Daily("还书"));
    ASSERT_TRUE(Sync(a_).ok());
    const std::string href = HrefOf(a_, "还书");
    // The deletion is recorded with the ETag of the version seen here. The write that follows
    // gives the event newer content, and the sync prefers that edit to the deletion.
    Delete(a_, "还书");
    server_.write(href, WithSummary(server_.events().at(href).Text, "还书（改过）"));
    const SyncOutcome outcome = Sync(a_);
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(Topics(a_), Topic{"还书（改过）"});
    EXPECT_EQ(ServerTopics(server_), Topic{"还书（改过）"});
    // If the record stayed, the next sync could delete the reminder that has just come back.
    EXPECT_TRUE(IniFile(a_).readSection(kSyncDeletedSection).empty());
}

TEST_F(CalendarSyncTest, DeletedThereAndChangedHereIsSentAgain) {
    Add(a_, Daily("浇花"));
    ASSERT_TRUE(Sync(a_).ok());
    server_.erase(HrefOf(a_, "浇花"));
    // The mirror of the case before: the server has lost the event, but an unsent edit here
    // outweighs that deletion, so the reminder stays and goes up again.
    Edit(a_, "浇花", [](Reminder& r) { r.StartTime = "18:00"; });
    ASSERT_TRUE(Sync(a_).ok());
    EXPECT_EQ(Topics(a_), Topic{"浇花"});
    EXPECT_EQ(ServerTopics(server_), Topic{"浇花"});
}

// --- Faults -------------------------------------------------------------------------

// Two machines in step, then changes on both sides and on the server.
struct Scenario {
    // Brings both files into step, then leaves these changes unsynced: in a two additions, an edit
    // and a deletion, in both files an edit of 三, and on the server one changed and one new event.
    // It takes its files and server as parameters so that each fault can start from a fresh copy
    // of the same state.
    static void Prepare(CalendarSyncTest& test, const fs::path& a, const fs::path& b,
                        MemoryCalendarServer& server) {
        for (const char* topic : {"一", "二", "三", "四"}) Add(a, Daily(topic));
        server.write("/user/calendar/phone-1.ics", ForeignEvent("phone-1", "手机一"));
        (void)test;
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(SyncCalendar(a, server, kNow, kZone).ok());
            EXPECT_TRUE(SyncCalendar(b, server, kNow, kZone).ok());
        }
        Add(a, Daily("新甲"));
        Add(a, Daily("新乙"));
        Edit(a, "一", [](Reminder& r) { r.Topic = "一改"; });
        Delete(a, "二");
        // Both edit 三, so whichever file syncs first wins and the other edit becomes a conflict
        // copy. The tests below always sync a first, which keeps the result the same with and
        // without faults.
        Edit(b, "三", [](Reminder& r) { r.Topic = "三改B"; });
        Edit(a, "三", [](Reminder& r) { r.Topic = "三改A"; });
        const std::string phone = "/user/calendar/phone-1.ics";
        server.write(phone, ForeignEvent("phone-1", "手机一改"));
        server.write("/user/calendar/phone-2.ics", ForeignEvent("phone-2", "手机二"));
    }
};

// Measures a run without faults, then repeats it with one fault at each request in turn. Whatever
// fails, the later syncs must end with the same topics in both files and on the server, with
// nothing lost and nothing doubled.
TEST_F(CalendarSyncTest, AFaultAtAnyRequestLosesNothingAndTheNextSyncsFinish) {
    // The outcome without faults, for comparison.
    Scenario::Prepare(*this, a_, b_, server_);
    server_.resetCounts();
    ASSERT_TRUE(Sync(a_).ok());
    // The number of requests in one clean sync of a_ is the upper bound for the fault's position
    // below, so every request gets its turn and the fault is sure to be reached.
    const std::size_t requests = server_.requests();
    Settle();
    const Topic expected = Topics(a_);
    ASSERT_EQ(Topics(b_), expected);
    ASSERT_EQ(ServerTopics(server_), expected);
    // Keeps the loop from passing on too few positions. Two additions and two edits make four
    // PUTs, and the deletion is a fifth request even before the look at the changes is counted.
    ASSERT_GE(requests, 5u);

    for (const Kind kind : {Kind::Network, Kind::Server, Kind::Timeout}) {
        // With applied set, the server carries the request out and only the answer is lost. The
        // sync cannot tell the two cases apart, so its next attempt must recognise its own earlier
        // write instead of making a copy.
        for (const bool applied : {false, true}) {
            for (std::size_t k = 1; k <= requests; ++k) {
                SCOPED_TRACE("fault " + std::to_string(int(kind)) + " at request " +
                             std::to_string(k) + (applied ? " after it took effect" : ""));
                TempDir folder;
                const fs::path a = folder / "a.ini";
                const fs::path b = folder / "b.ini";
                testing::WriteText(a, "");
                testing::WriteText(b, "");
                MemoryCalendarServer server;
                Scenario::Prepare(*this, a, b, server);
                server.resetCounts();
                server.failRequest(k, kind, applied);
                const SyncOutcome outcome = SyncCalendar(a, server, kNow, kZone);
                // Error speaks of the server and Status of writing the local file, so a failed
                // request must leave Status in order.
                EXPECT_EQ(outcome.Error.kind, kind);
                EXPECT_TRUE(outcome.Status.ok);
                server.clearFaults();
                for (int round = 0; round < 3; ++round) {
                    EXPECT_TRUE(SyncCalendar(a, server, kNow, kZone).ok());
                    EXPECT_TRUE(SyncCalendar(b, server, kNow, kZone).ok());
                }
                EXPECT_EQ(Topics(a), expected);
                EXPECT_EQ(Topics(b), expected);
                EXPECT_EQ(ServerTopics(server), expected);
            }
        }
    }
}

TEST_F(CalendarSyncTest, StoppingBetweenRequestsIsNoErrorAndTheNextSyncFinishes) {
    for (int i = 0; i < 5; ++i) Add(a_, Daily("提醒" + std::to_string(i)));
    int asked = 0;
    // The callback says yes three times and no at the fourth. That covers the look at the changes
    // and two PUTs, so 2 of the 5 reminders go out and the next sync sends the remaining 3.
    const SyncOutcome outcome = Sync(a_, [&] { return ++asked <= 3; });
    EXPECT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.Sent, 2u);
    EXPECT_EQ(server_.events().size(), 2u);
    EXPECT_EQ(Sync(a_).Sent, 3u);
    EXPECT_EQ(server_.events().size(), 5u);
}

// Root writes into a read-only folder: run unprivileged (see CMakeLists.txt).
TEST_F(CalendarSyncTest, AFailedWriteLosesNothingAndTheNextSyncFinishes) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    Scenario::Prepare(*this, a_, b_, server_);
    server_.resetCounts();
    ASSERT_TRUE(Sync(a_).ok());
    const std::size_t requests = server_.requests();
    Settle();
    const Topic expected = Topics(a_);

    for (std::size_t k = 1; k <= requests; ++k) {
        SCOPED_TRACE("folder read-only from request " + std::to_string(k));
        TempDir folder;
        // The file a has a folder of its own, so that taking away write permission there does not
        // touch b.ini beside it.
        fs::create_directories(folder / "a");
        const fs::path a = folder / "a" / "System.ini";
        const fs::path b = folder / "b.ini";
        testing::WriteText(a, "");
        testing::WriteText(b, "");
        MemoryCalendarServer server;
        Scenario::Prepare(*this, a, b, server);
        const std::string before = testing::ReadText(a);
        server.resetCounts();
        // A read-only folder bars creating and renaming files in it, though an existing file could
        // still be written in place. The failure expected here thus rests on the update having to
        // make a file in that folder. The permission is restored after the sync, so that the later
        // rounds can write.
        server.beforeRequest(k, [&] { ::chmod(a.parent_path().c_str(), 0555); });
        const SyncOutcome outcome = SyncCalendar(a, server, kNow, kZone);
        // Expected for every k, the last request included, so the sync must still write to the
        // file after its final answer. What it could not record has to be worked out again by the
        // next sync.
        EXPECT_FALSE(outcome.Status.ok);
        ::chmod(a.parent_path().c_str(), 0755);
        server.clearFaults();
        for (int round = 0; round < 3; ++round) {
            EXPECT_TRUE(SyncCalendar(a, server, kNow, kZone).ok());
            EXPECT_TRUE(SyncCalendar(b, server, kNow, kZone).ok());
        }
        EXPECT_EQ(Topics(a), expected);
        EXPECT_EQ(Topics(b), expected);
        EXPECT_EQ(ServerTopics(server), expected);
    }
}

// --- What stays here ------------------------------------------------------------------

TEST_F(CalendarSyncTest, ReleaseForTodayAndSnoozeStayHereAndSendNothing) {
    Add(a_, Daily("吃药", "08:00"));
    Add(a_, Daily("喝水", "09:00"));
    ASSERT_TRUE(Sync(a_).ok());
    ASSERT_TRUE(Sync(b_).ok());
    ReminderTable table = Load(a_);
    std::vector<std::string> queue;
    // Both decisions are taken at the very minute the reminder is due, and both change the file.
    // The sync must still send nothing, since neither change is part of what an event says.
    ASSERT_TRUE(ApplyAlertDecision(a_, table, IdOf(a_, "吃药"), AlertDecision::ReleaseToday, 5,
                                   At(2026, 12, 18, 8, 0), queue));
    ASSERT_TRUE(ApplyAlertDecision(a_, table, IdOf(a_, "喝水"), AlertDecision::Snooze, 10,
                                   At(2026, 12, 18, 9, 0), queue));
    server_.resetCounts();
    ASSERT_TRUE(Sync(a_).ok());
    EXPECT_EQ(server_.count(Request::Put), 0u);
    for (const auto& [href, event] : server_.events())
        EXPECT_EQ(event.Text.find("EXDATE"), std::string::npos);

    // A change made elsewhere keeps the release for today.
    server_.write(HrefOf(a_, "吃药"),
                  WithSummary(server_.events().at(HrefOf(a_, "吃药")).Text, "吃药（饭后）"));
    ASSERT_TRUE(Sync(a_).ok());
    // Taking in the server's version replaces what the event describes but must not clear keys
    // that exist only here. Otherwise the reminder would lose its release for today.
    EXPECT_EQ(SectionKey(a_, "吃药（饭后）", kReleaseDateKey), "2026-12-18");
    ASSERT_TRUE(Sync(b_).ok());
    EXPECT_EQ(SectionKey(b_, "吃药（饭后）", kReleaseDateKey), "");
}

TEST_F(CalendarSyncTest, AnEventNoReminderCanSayIsListedOnceAndLeftAlone) {
    // The second pass has the server answer with complete lists, so the same event turns up at
    // every look. The sync has to remember that it has already reported it.
    for (const bool syncCollection : {true, false}) {
        SCOPED_TRACE(syncCollection ? "sync-collection" : "complete lists");
        TempDir folder;
        const fs::path file = folder / "System.ini";
        testing::WriteText(file, "");
        MemoryCalendarServer server;
        server.setSyncCollection(syncCollection);
        const std::string text = ForeignEvent("hourly", "每小时", "FREQ=HOURLY");
        const std::string etag = server.write("/user/calendar/hourly.ics", text);
        SyncOutcome outcome = SyncCalendar(file, server, kNow, kZone);
        ASSERT_TRUE(outcome.ok());
        ASSERT_EQ(outcome.Unrepresentable.size(), 1u);
        EXPECT_EQ(outcome.Unrepresentable[0].Summary, "每小时");
        EXPECT_TRUE(Load(file).empty());
        outcome = SyncCalendar(file, server, kNow, kZone);
        EXPECT_TRUE(outcome.Unrepresentable.empty());
        EXPECT_EQ(server.events().at("/user/calendar/hourly.ics").ETag, etag);
        EXPECT_EQ(server.events().at("/user/calendar/hourly.ics").Text, text);
        EXPECT_EQ(server.count(Request::Put), 0u);
    }
}

TEST_F(CalendarSyncTest, ASyncedReminderWhoseNewVersionNoReminderCanSayIsKeptOnBothSides) {
    Add(a_, Daily("晨跑"));
    ASSERT_TRUE(Sync(a_).ok());
    const std::string href = HrefOf(a_, "晨跑");
    const std::string uid = Load(a_)[0].Uid;
    // Keeps the UID of the synced reminder but gives it an hourly rule, so the server's version
    // can no longer be taken in.
    const std::string hourly = ForeignEvent(uid, "晨跑每小时", "FREQ=HOURLY");
    server_.write(href, hourly);
    const SyncOutcome outcome = Sync(a_);
    ASSERT_TRUE(outcome.ok());
    ASSERT_EQ(outcome.Unrepresentable.size(), 1u);
    EXPECT_EQ(Topics(a_), Topic{"晨跑"});
    // The reminder gets a new Uid and so parts from the event. The same sync sends it as an event
    // of its own, which leaves two on the server: the hourly one untouched, and 晨跑.
    EXPECT_NE(Load(a_)[0].Uid, uid);
    EXPECT_EQ(server_.events().at(href).Text, hourly);
    EXPECT_EQ(ServerTopics(server_), (Topic{"?" + href, "晨跑"}));
    EXPECT_TRUE(Sync(a_).Unrepresentable.empty());
}

TEST_F(CalendarSyncTest, ExpiredRemindersLeaveTheServerAloneAndDoNotComeBack) {
    // Daily sets the flag for every day, so it is cleared here as the flag for a single day is
    // set. The reminder is due on 2026-12-18 only and has expired on the 19th.
    Reminder once = Daily("今天一次");
    once.IsEveryDay = false;
    once.IsOnlyThisDay = true;
    Add(a_, once);
    ASSERT_TRUE(Sync(a_).ok());
    ReminderTable table = Load(a_);
    ASSERT_TRUE(PruneExpiredReminders(a_, table, Ymd(2026, 12, 19)));
    EXPECT_TRUE(Load(a_).empty());
    // Without its token the sync has to look at the whole calendar again and meets the event as if
    // it were new. It must neither bring the expired reminder back nor delete the event.
    server_.forgetTokens();
    const SyncOutcome outcome = SyncCalendar(a_, server_, At(2026, 12, 19, 8, 0), kZone);
    ASSERT_TRUE(outcome.ok());
    EXPECT_TRUE(outcome.Unrepresentable.empty());
    EXPECT_EQ(server_.events().size(), 1u);
    EXPECT_TRUE(Load(a_).empty());
}

// --- The deletions that reach the server -------------------------------------------------

TEST_F(CalendarSyncTest, EveryDeletionOfASyncedReminderIsRecordedForTheServer) {
    for (const char* topic : {"删一", "删二", "删三"}) Add(a_, Daily(topic));
    ASSERT_TRUE(Sync(a_).ok());
    Add(a_, Daily("本地"));  // never synced: nothing to delete there
    // Maps each href to its ETag, the form in which deletions are recorded. It has to be filled
    // before the deletions, because both keys go with the reminder's section.
    std::map<std::string, std::string> expected;
    for (const char* topic : {"删一", "删二", "删三"})
        expected[HrefOf(a_, topic)] = SectionKey(a_, topic, kSyncETagKey);

    // Three separate paths remove a synced reminder: a single deletion, the alert's release for
    // good, and a deletion of several at once. Each must leave a record, while 本地 has no href and
    // leaves none.
    ReminderTable table = Load(a_);
    ASSERT_TRUE(DeleteReminder(a_, table, IdOf(a_, "删一")));
    std::vector<std::string> queue;
    ASSERT_TRUE(ApplyAlertDecision(a_, table, IdOf(a_, "删二"), AlertDecision::ReleaseForever, 5,
                                   kNow, queue));
    ApplyDeleteQueue(table, queue);
    ASSERT_TRUE(DeleteAllReminders(a_, table, {IdOf(a_, "删三"), IdOf(a_, "本地")}));
    const IniDocument document = IniDocument::load(a_);
    std::map<std::string, std::string> recorded;
    for (const std::string& href : document.keyNames(kSyncDeletedSection))
        recorded[href] = document.readString(kSyncDeletedSection, href, "");
    EXPECT_EQ(recorded, expected);
    EXPECT_EQ(Sync(a_).DeletedThere, 3u);
    EXPECT_TRUE(server_.events().empty());
}

TEST_F(CalendarSyncTest, AnotherAccountForgetsEverythingOfTheOldCalendar) {
    Add(a_, Daily("一"));
    Add(a_, Daily("二"));
    ASSERT_TRUE(IniFile(a_).update([](IniDocument& d) {
        WriteSyncSettings(d, {"https://a.example", "me", "https://a.example/cal/", "日历", ""});
    }));
    ASSERT_TRUE(Sync(a_).ok());
    // This and the next steps fill every kind of sync state: a token, an event listed as
    // unrepresentable, and a deletion still pending. The deletion of 二 is synced and its record
    // gone, so only that of 一 is counted below.
    Delete(a_, "二");
    server_.write("/user/calendar/hourly.ics", ForeignEvent("h", "每小时", "FREQ=HOURLY"));
    ASSERT_TRUE(Sync(a_).ok());
    Delete(a_, "一");
    Add(a_, Daily("三"));

    // Only the display name or the certificate: the same calendar.
    ASSERT_TRUE(IniFile(a_).update([](IniDocument& d) {
        WriteSyncSettings(d,
                          {"https://a.example", "me", "https://a.example/cal/", "工作", "ab:cd"});
    }));
    EXPECT_FALSE(IniFile(a_).readString("SysSet", kSyncTokenKey, "").empty());
    EXPECT_EQ(IniFile(a_).readSection(kSyncDeletedSection).size(), 1u);

    ASSERT_TRUE(IniFile(a_).update([](IniDocument& d) {
        // Only now does the calendar's address change. Hrefs, token and records belong to the old
        // calendar and would be wrong in the new one.
        WriteSyncSettings(d, {"https://a.example", "me", "https://a.example/other/", "其他", ""});
    }));
    const IniDocument document = IniDocument::load(a_);
    EXPECT_EQ(ReadSyncSettings(document).Calendar, "https://a.example/other/");
    EXPECT_EQ(document.find("SysSet", kSyncTokenKey), std::nullopt);
    EXPECT_FALSE(document.hasSection(kSyncDeletedSection));
    EXPECT_FALSE(document.hasSection(kSyncListedSection));
    for (const std::string& name : document.sectionNames())
        EXPECT_EQ(document.find(name, kSyncHrefKey), std::nullopt) << name;

    MemoryCalendarServer other;
    const SyncOutcome outcome = SyncCalendar(a_, other, kNow, kZone);
    // Only 三 is left in the file and it goes up as new. The pending deletion of 一 must not be
    // carried over to the other server.
    EXPECT_EQ(outcome.Sent, 1u);
    EXPECT_EQ(other.count(Request::Remove), 0u);
    EXPECT_EQ(ServerTopics(other), Topic{"三"});
}

// --- Edits during a sync ----------------------------------------------------------------

TEST_F(CalendarSyncTest, AnEditMadeHereDuringASyncSurvives) {
    Add(a_, Daily("甲"));
    Add(a_, Daily("乙"));
    ASSERT_TRUE(Sync(a_).ok());
    // The server changes 甲; the user edits 甲 while the sync fetches it, and 乙 while
    // its PUT is on its way.
    const std::string href = HrefOf(a_, "甲");
    server_.write(href, WithSummary(server_.events().at(href).Text, "甲（服务器）"));
    Edit(a_, "乙", [](Reminder& r) { r.Topic = "乙一"; });
    server_.resetCounts();
    // Request 1 is the look at the changes, 2 fetches 甲 and 3 sends 乙一. Both hooks change the file
    // in the middle of the sync, which therefore may not write back what it read at the start.
    server_.beforeRequest(2, [&] { Edit(a_, "甲", [](Reminder& r) { r.Topic = "甲（本机）"; }); });
    server_.beforeRequest(3, [&] { Edit(a_, "乙一", [](Reminder& r) { r.Topic = "乙二"; }); });
    ASSERT_TRUE(Sync(a_).ok());
    EXPECT_EQ(server_.count(Request::Fetch), 1u);
    EXPECT_EQ(server_.count(Request::Put), 2u);  // 乙 and the copy of 甲
    const Topic expected = {"乙二", "甲（服务器）", "甲（本机）（冲突副本）"};
    EXPECT_EQ(Topics(a_), expected);
    server_.clearFaults();
    // The first sync sent 乙一, so 乙二 still counts as unsent and goes up now. Had the sync marked
    // the newer text as sent, the server would keep the older one.
    ASSERT_TRUE(Sync(a_).ok());
    EXPECT_EQ(ServerTopics(server_), expected);
}

TEST_F(CalendarSyncTest, AReminderDeletedWhileItsPutIsOnItsWayIsDeletedThereNext) {
    Add(a_, Daily("新的"));
    // The deletion comes just before the PUT is carried out, when the reminder has no href yet.
    // The event still arrives on the server, and the sync must leave enough behind for the next
    // one to remove it.
    server_.beforeRequest(2, [&] { Delete(a_, "新的"); });
    ASSERT_TRUE(Sync(a_).ok());
    EXPECT_EQ(server_.events().size(), 1u);
    server_.clearFaults();
    ASSERT_TRUE(Sync(a_).ok());
    EXPECT_TRUE(server_.events().empty());
    EXPECT_TRUE(Load(a_).empty());
}

// --- Requests -----------------------------------------------------------------------------

TEST_F(CalendarSyncTest, OneEditTakesOneLookAtTheChangesAndOnePut) {
    for (const bool syncCollection : {true, false}) {
        SCOPED_TRACE(syncCollection ? "sync-collection" : "complete lists");
        TempDir folder;
        const fs::path file = folder / "System.ini";
        testing::WriteText(file, "");
        MemoryCalendarServer server;
        server.setSyncCollection(syncCollection);
        for (int i = 0; i < 20; ++i) Add(file, Daily("提醒" + std::to_string(i)));
        ASSERT_TRUE(SyncCalendar(file, server, kNow, kZone).ok());
        // The second sync lets the file catch up with the server's view of the 20 events just
        // sent, so that the counts below belong to the one edit alone.
        ASSERT_TRUE(SyncCalendar(file, server, kNow, kZone).ok());
        Edit(file, "提醒7", [](Reminder& r) { r.Content = "改了"; });
        server.resetCounts();
        const SyncOutcome outcome = SyncCalendar(file, server, kNow, kZone);
        ASSERT_TRUE(outcome.ok());
        EXPECT_EQ(server.count(Request::Changes), 1u);
        EXPECT_EQ(server.count(Request::Put), 1u);
        EXPECT_EQ(server.requests(), 2u);
        server.resetCounts();
        ASSERT_TRUE(SyncCalendar(file, server, kNow, kZone).ok());
        EXPECT_EQ(server.requests(), 1u);
    }
}

TEST_F(CalendarSyncTest, APutAnsweredWithoutETagIsNotTakenForAnEditThere) {
    // A server may answer a PUT without an ETag. The sync then stores an empty one and learns the
    // real one at its next look, where the unknown ETag must not pass for an edit by someone else.
    server_.setETagOnPut(false);
    Add(a_, Daily("无标签"));
    ASSERT_TRUE(Sync(a_).ok());
    EXPECT_EQ(SectionKey(a_, "无标签", kSyncETagKey), "");
    const SyncOutcome outcome = Sync(a_);
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.Conflicts, 0u);
    EXPECT_EQ(outcome.Received, 0u);
    EXPECT_EQ(SectionKey(a_, "无标签", kSyncETagKey),
              server_.events().at(HrefOf(a_, "无标签")).ETag);
    // Deleted before its ETag was known: deleted there once it is.
    Edit(a_, "无标签", [](Reminder& r) { r.Topic = "无标签二"; });
    ASSERT_TRUE(Sync(a_).ok());
    Delete(a_, "无标签二");
    // Two syncs are allowed here: one to learn the ETag of the last PUT, and one to delete the
    // event with it.
    ASSERT_TRUE(Sync(a_).ok());
    ASSERT_TRUE(Sync(a_).ok());
    EXPECT_TRUE(server_.events().empty());
    EXPECT_TRUE(Load(a_).empty());
}

// --- What an event says ---------------------------------------------------------------------

TEST_F(CalendarSyncTest, ALunarYearlyReminderStaysLunarYearlyThroughTheServer) {
    Reminder lunar = Daily("中秋");
    lunar.IsEveryDay = false;
    lunar.Repeat = RepeatKind::LunarYearly;
    lunar.StartDate = "2027-09-15";  // 八月十五
    Add(a_, lunar);
    ASSERT_TRUE(Sync(a_).ok());
    ASSERT_TRUE(Sync(b_).ok());
    const ReminderTable received = Load(b_);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].Repeat, RepeatKind::LunarYearly);
    EXPECT_EQ(received[0].StartDate, "2027-09-15");
    // If the lunar rule changed on its way through the event, the reminder would look edited and
    // be sent again. No PUT from either machine shows that it does not.
    server_.resetCounts();
    ASSERT_TRUE(Sync(a_).ok());
    ASSERT_TRUE(Sync(b_).ok());
    EXPECT_EQ(server_.count(Request::Put), 0u);
}

// The fingerprint tells the sync whether a reminder has changed, so it must survive the trip
// through an event. A difference caused by writing and reading alone would look like an edit and
// lead to needless PUTs or conflicts.
TEST(SyncFingerprintTest, AReminderAndItsEventReadBackHaveTheSameFingerprint) {
    struct Case {
        const char* what;
        RepeatKind kind;
        const char* start;
        WeekdaySet weekdays;
    };
    const Case cases[] = {
        {"once", RepeatKind::Once, "2026-12-20", {}},
        {"daily", RepeatKind::Daily, "2026-12-01", {}},
        {"weekly from a day off",
         RepeatKind::Weekly,
         "2026-12-16",
         {std::chrono::Monday, std::chrono::Friday}},
        {"monthly on the 31st", RepeatKind::Monthly, "2026-12-31", {}},
        {"yearly on 29 February", RepeatKind::Yearly, "2028-02-29", {}},
        {"lunar yearly", RepeatKind::LunarYearly, "2027-09-15", {}},
    };
    for (const Case& c : cases) {
        // The interval also switches other fields, so three values cover several combinations: 0
        // has no content, 5 puts the end date in force except for a single day, and 30 turns the
        // alarm sound on.
        for (const int interval : {0, 5, 30}) {
            SCOPED_TRACE(std::string(c.what) + " snooze " + std::to_string(interval));
            // The blanks around the topic and the unpadded hour are deliberate: the fingerprint
            // must come out the same even if the event returns them in a tidier form.
            Reminder reminder = Daily("  主题  ", " 7:05");
            reminder.Uid = "fingerprint-case";
            reminder.Content = interval == 0 ? "" : "第一行\n第二行 ";
            reminder.StartDate = c.start;
            reminder.Interval = interval;
            reminder.IsUseAlarmSound = interval == 30;
            reminder.IsEveryDay = c.kind == RepeatKind::Daily;
            reminder.IsOnlyThisDay = c.kind == RepeatKind::Once;
            reminder.IsEveryWeek = c.kind == RepeatKind::Weekly;
            reminder.Weekdays = c.weekdays;
            // Once, daily and weekly are expressed by the three flags above, and the other kinds
            // by Repeat. The comparison relies on the enum placing Monthly and the calendar kinds
            // after the older ones.
            if (c.kind >= RepeatKind::Monthly) reminder.Repeat = c.kind;
            reminder.EndDateFlag = interval == 5 && c.kind != RepeatKind::Once;
            reminder.EndDate = "2031-06-30";
            const CalendarText text = WriteCalendar({reminder}, kNow, {std::string(kZone)});
            const CalendarReading read = ReadCalendar(text.Text, kNow, kZone);
            ASSERT_EQ(read.Reminders.size(), 1u);
            EXPECT_EQ(SyncFingerprint(read.Reminders[0]), SyncFingerprint(reminder));
            Reminder edited = reminder;
            edited.StartTime = "7:06";
            EXPECT_NE(SyncFingerprint(edited), SyncFingerprint(reminder));
            // Starts again from the original, so that only the release date and the last time
            // differ. Both belong to this machine and must not count as a change to send.
            edited = reminder;
            edited.ReleaseDate = "2026-12-18";
            edited.LastTime = std::chrono::hours(8);
            EXPECT_EQ(SyncFingerprint(edited), SyncFingerprint(reminder));
        }
    }
}

TEST(DescribeRemoteErrorTest, SaysWhatWentWrongInChinese) {
    EXPECT_EQ(DescribeRemoteError({Kind::Auth, 401, "x"}), "用户名或密码不正确");
    EXPECT_EQ(DescribeRemoteError({Kind::Server, 503, "x"}), "服务器出错（HTTP 503）");
    EXPECT_EQ(DescribeRemoteError({Kind::Refused, 400, "x"}), "服务器拒绝了请求（HTTP 400）");
    EXPECT_EQ(DescribeRemoteError({}), "");
    // Relies on the kinds having consecutive values from Network to Stopped. A new kind placed
    // between them is checked without touching this test.
    for (int kind = int(Kind::Network); kind <= int(Kind::Stopped); ++kind)
        EXPECT_FALSE(DescribeRemoteError({Kind(kind), 0, ""}).empty()) << kind;
}

// Not a check: the time of a first sync of a large list, printed for the record.
TEST(CalendarSyncSize, FirstSyncOfTenThousandReminders) {
    TempDir folder;
    const fs::path file = folder / "System.ini";
    ASSERT_TRUE(IniFile(file).update([](IniDocument& document) {
        // All reminders go in through one update, which writes the file once instead of 10,000
        // times. The Id comes from the loop counter and not from the document.
        for (int i = 0; i < 10'000; ++i) {
            Reminder reminder = Daily("提醒 " + std::to_string(i));
            reminder.Id = NewReminderId(i);
            reminder.Uid = NewReminderUid();
            WriteReminderSection(document, reminder);
        }
    }));
    MemoryCalendarServer server;
    const auto start = std::chrono::steady_clock::now();
    const SyncOutcome outcome = SyncCalendar(file, server, kNow, kZone);
    const auto first = std::chrono::steady_clock::now();
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.Sent, 10'000u);
    server.resetCounts();
    ASSERT_TRUE(SyncCalendar(file, server, kNow, kZone).ok());
    const auto second = std::chrono::steady_clock::now();
    EXPECT_EQ(server.requests(), 1u);
    using std::chrono::milliseconds;
    std::cout << "first sync of 10000 reminders: "
              << std::chrono::duration_cast<milliseconds>(first - start).count()
              << " ms; the next, with nothing to do: "
              << std::chrono::duration_cast<milliseconds>(second - first).count() << " ms\n";
}

}  // namespace
}  // namespace quillot
