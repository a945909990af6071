// Two data files ("two machines") synced through one real Radicale, started by the test
// on 127.0.0.1, with python3-caldav as a third client that knows nothing of Quillot.
// The reminders are made, changed and deleted through the program's own paths
// (SaveReminder, DeleteReminder), and every sync goes over the real CalDAV client.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/CalendarSync.h"
#include "core/DataFile.h"
#include "core/IniFile.h"
#include "core/ReminderEditor.h"
#include "core/ReminderTable.h"
#include "platform/CalDav.h"
#include "tests/platform/RadicaleServer.h"
#include "tests/sync/ObservedServer.h"
#include "tests/sync/SyncText.h"

namespace quillot {
namespace {

using namespace std::chrono;
using testing::RadicaleServer;

constexpr char kZone[] = "Asia/Shanghai";
const LocalDateTime kNow{2026y / December / 18, hours(10)};

// Binary mode keeps line endings as they are, so two readings can be compared byte for byte. A
// file that cannot be opened gives an empty string.
std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct PeerResult {
    // Stays -1 when the script did not finish, so a check for exit code 0 fails then too.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// One data file, as one machine's copy of Quillot keeps it.
struct Machine {
    // The only state of a machine. The methods below load the table from this file again on each
    // call, so they see what the last save or sync wrote and are const themselves.
    std::filesystem::path file;

    ReminderTable load() const { return LoadSettings(file, kNow, "").Reminders; }

    // Sorted by the bytes of the UTF-8 text, so the order in the file does not matter to a
    // comparison. Duplicates stay in: a reminder that arrived twice makes the list longer and the
    // test fail.
    std::vector<std::string> topics() const {
        std::vector<std::string> found;
        for (const Reminder& reminder : load()) found.push_back(reminder.Topic);
        std::sort(found.begin(), found.end());
        return found;
    }

    // Returns a copy, because the table it searches is a temporary that ends with the loop. With
    // two reminders of the same topic the first one wins.
    std::optional<Reminder> find(const std::string& topic) const {
        for (const Reminder& reminder : load())
            if (reminder.Topic == topic) return reminder;
        return std::nullopt;
    }

    // The UID of the reminder of this topic; "(none)" when there is none.
    std::string uidOf(const std::string& topic) const {
        const auto found = find(topic);
        return found ? found->Uid : "(none)";
    }

    // The editor's "确定" on a new reminder: every day from 2027-03-01 at 09:30 unless
    // told otherwise.
    std::string add(const std::string& topic, RepeatKind kind = RepeatKind::Daily,
                    year_month_day start = 2027y / March / 1) const {
        // Of the three repeat flags set below at most one is true, since each compares the same
        // kind with a different value. A kind other than these three would leave them all false.
        ReminderInput input;
        input.Topic = topic;
        input.Content = "说明：" + topic;
        input.StartDate = start;
        input.EndDate = start;  // the editor shows the start date there
        input.StartTimeText = " 9:30";
        input.IsOnlyThisDay = kind == RepeatKind::Once;
        input.IsEveryDay = kind == RepeatKind::Daily;
        input.IsEveryLunarYear = kind == RepeatKind::LunarYearly;
        ReminderTable table = load();
        // The empty id stands for a new reminder; retitle passes the id of an existing one through
        // the same call.
        const SaveReminderResult saved = SaveReminder(file, table, input, "");
        // An ASSERT macro returns without a value and so does not compile in a function that
        // returns a string; EXPECT records the failure and goes on.
        EXPECT_TRUE(saved.Status.ok) << saved.Status.error;
        return saved.ReminderId;
    }

    // The editor's "确定" on the reminder of this topic, with a new topic.
    void retitle(const std::string& topic, const std::string& newTopic) const {
        ReminderTable table = load();
        const auto found = std::find_if(table.begin(), table.end(),
                                        [&](const Reminder& r) { return r.Topic == topic; });
        // A failed ASSERT leaves this helper only. The test is marked as failed but runs on after
        // the call.
        ASSERT_NE(found, table.end()) << topic;
        // Starts from the input the editor would show for this reminder, so that the topic is the
        // one field the test changes.
        ReminderInput input = EditorInputFor(*found, 2027y / March / 1);
        input.Topic = newTopic;
        // Copied before the save, because SaveReminder is handed the same table that found points
        // into.
        const std::string id = found->Id;
        const SaveReminderResult saved = SaveReminder(file, table, input, id);
        ASSERT_TRUE(saved.Status.ok) << saved.Status.error;
    }

    // "删除" in the main window.
    void remove(const std::string& topic) const {
        ReminderTable table = load();
        const auto found = std::find_if(table.begin(), table.end(),
                                        [&](const Reminder& r) { return r.Topic == topic; });
        ASSERT_NE(found, table.end()) << topic;
        const IoStatus status = DeleteReminder(file, table, found->Id);
        ASSERT_TRUE(status.ok) << status.error;
    }
};

// GoogleTest builds a new fixture for each test, so each has its own folder, server and calendar.
// A test changes a machine's file through Machine, moves the change with sync or clean, and looks
// at the server through peer, which shares no code with the client under test.
class TwoMachines : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        // The order matters: the calendar is made on the running server, and the settings written
        // further down need its address. Each ASSERT ends the setup, and GoogleTest then skips the
        // test body.
        ASSERT_TRUE(radicale_.start()) << radicale_.error().toStdString();
        calendarUrl_ = radicale_.makeCalendar("quillot", "Quillot").toStdString();
        ASSERT_FALSE(calendarUrl_.empty()) << radicale_.error().toStdString();
        a_.file = std::filesystem::path(folder_.path().toStdString()) / "A" / "System.ini";
        b_.file = std::filesystem::path(folder_.path().toStdString()) / "B" / "System.ini";
        // Both machines get the same server, user and calendar, and differ only in their data
        // file. No password is set here; account() takes it as an argument.
        for (const Machine* machine : {&a_, &b_}) {
            // The folders A and B do not exist in the new temporary folder, so they are made
            // before the file is written.
            std::filesystem::create_directories(machine->file.parent_path());
            SyncSettings settings;
            settings.Server = radicale_.base().toStdString();
            settings.User = radicale_.user().toStdString();
            settings.Calendar = calendarUrl_;
            settings.CalendarName = "Quillot";
            const IoStatus written = IniFile(machine->file).update([&](IniDocument& document) {
                WriteSyncSettings(document, settings);
            });
            ASSERT_TRUE(written.ok) << written.error;
        }
    }

    // The password is a parameter so that a test can give a wrong one while the address and user
    // stay right.
    CalDavAccount account(const std::string& password) const {
        return {radicale_.base().toStdString(), radicale_.user().toStdString(), password, ""};
    }

    // Makes a new client for the shared calendar on each call, so two syncs have no connection
    // object in common.
    std::unique_ptr<CalendarServer> open(const std::string& password) const {
        auto server = OpenCalendar(account(password), calendarUrl_);
        EXPECT_TRUE(server);
        return server;
    }

    // Takes any CalendarServer, which lets a test put an ObservedServer between the sync and the
    // real client. The fixed time and zone keep the result independent of the day and the computer
    // the test runs on.
    SyncOutcome syncThrough(const Machine& machine, CalendarServer& server) const {
        return SyncCalendar(machine.file, server, kNow, kZone);
    }

    // The client lives for this one sync. Whatever the next sync knows of this one comes from the
    // data file and the server, as after a restart of the program.
    SyncOutcome sync(const Machine& machine) const {
        auto server = open(radicale_.password().toStdString());
        return syncThrough(machine, *server);
    }

    // A sync that must succeed.
    SyncOutcome clean(const Machine& machine) const {
        const SyncOutcome outcome = sync(machine);
        EXPECT_TRUE(outcome.ok()) << DescribeOutcome(outcome);
        return outcome;
    }

    // Runs the Python client to its end and collects its output. It blocks the caller, so when it
    // returns with exit code 0 the change it made is on the server.
    PeerResult peer(const QStringList& arguments) const {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The password goes by the environment and not among the arguments. TZ gives the script
        // the same zone that syncThrough passes to the sync, so a time such as 08:15 means the
        // same moment to both.
        environment.insert("QUILLOT_SYNC_PASSWORD", radicale_.password());
        environment.insert("TZ", kZone);
        process.setProcessEnvironment(environment);
        process.start("/usr/bin/python3",
                      QStringList{QUILLOT_SOURCE_DIR "/scripts/caldav-peer.py",
                                  QString::fromStdString(calendarUrl_), radicale_.user()} +
                          arguments);
        PeerResult result;
        // After a minute, or when the script could not be started, the wait returns false. The
        // process is then killed and waited for, since a QProcess should not be destroyed while it
        // runs, and the result keeps its -1 and empty texts.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitCode();
        result.out = process.readAllStandardOutput().toStdString();
        result.err = process.readAllStandardError().toStdString();
        return result;
    }

    // The server's events as python3-caldav lists them: "UID<tab>SUMMARY<tab>RRULE<tab>path".
    std::vector<std::string> serverEvents() const {
        // A failed listing is reported here with the script's own error text; otherwise it would
        // look like an empty calendar.
        const PeerResult listed = peer({"list"});
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        std::vector<std::string> lines;
        std::istringstream in(listed.out);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
        return lines;
    }

    std::vector<std::string> serverSummaries() const {
        std::vector<std::string> summaries;
        // Cuts out the second field. For "u1<tab>AB<tab><tab>p" the first tab is at 2 and the next
        // at 5, so the text starts at 3 and is 5 - 2 - 1 = 2 characters long: "AB".
        for (const std::string& line : serverEvents()) {
            const auto first = line.find('\t');
            summaries.push_back(line.substr(first + 1, line.find('\t', first + 1) - first - 1));
        }
        // The same byte order as Machine::topics, so the two lists can be compared directly.
        std::sort(summaries.begin(), summaries.end());
        return summaries;
    }

    // Holds both data files; QTemporaryDir removes them with the fixture.
    QTemporaryDir folder_;
    RadicaleServer radicale_;
    std::string calendarUrl_;
    Machine a_, b_;
};

using Topics = std::vector<std::string>;

TEST_F(TwoMachines, AddEditAndDeleteTravelBothWays) {
    a_.add("交房租");
    clean(a_);
    clean(b_);
    EXPECT_EQ(b_.topics(), Topics{"交房租"});
    // The same UID on both sides shows that B holds the same event and not a new one with equal
    // text. The edit and the delete below depend on that.
    EXPECT_EQ(b_.uidOf("交房租"), a_.uidOf("交房租"));
    // A missing reminder becomes an empty one here, so the check fails with a message instead of
    // reading an empty optional.
    EXPECT_EQ(b_.find("交房租").value_or(Reminder{}).Content, "说明：交房租");

    // The edit is made on the machine that received the reminder, so the way back is tested too.
    b_.retitle("交房租", "交房租和水电");
    clean(b_);
    clean(a_);
    EXPECT_EQ(a_.topics(), Topics{"交房租和水电"});
    EXPECT_EQ(serverSummaries(), Topics{"交房租和水电"});

    a_.remove("交房租和水电");
    const SyncOutcome deleting = clean(a_);
    // The two counters tell the directions apart: A removes the event from the server, and B then
    // removes its own reminder because the event is gone.
    EXPECT_EQ(deleting.DeletedThere, 1u);
    EXPECT_EQ(serverSummaries(), Topics{});
    const SyncOutcome following = clean(b_);
    EXPECT_EQ(following.DeletedHere, 1u);
    EXPECT_EQ(b_.topics(), Topics{});
    // Nothing left to do on either side, and nothing comes back.
    EXPECT_EQ(clean(a_).Received, 0u);
    EXPECT_EQ(a_.topics(), Topics{});
}

TEST_F(TwoMachines, BothEditedKeepsTheServersVersionAndACopyOfTheOther) {
    a_.add("体检");
    clean(a_);
    clean(b_);
    // Both edits start from the state that the syncs above made equal, and neither machine has
    // seen the other's change.
    a_.retitle("体检", "体检（A 改）");
    b_.retitle("体检", "体检（B 改）");
    clean(b_);  // B reaches the server first

    const SyncOutcome conflict = clean(a_);
    EXPECT_EQ(conflict.Conflicts, 1u);
    const std::string copy = std::string("体检（A 改）") + std::string(kConflictCopySuffix);
    EXPECT_EQ(a_.topics(), (Topics{copy, "体检（B 改）"}));  // in byte order
    // The copy is a reminder of its own, not the server's event under another name.
    EXPECT_NE(a_.uidOf(copy), a_.uidOf("体检（B 改）"));

    // B last synced before the copy was made, so it needs another round. A goes first to send what
    // it still holds, and once more at the end to take in whatever B's sync put on the server.
    clean(a_);
    clean(b_);
    clean(a_);
    EXPECT_EQ(b_.topics(), a_.topics());
    EXPECT_EQ(serverSummaries(), a_.topics());
    // The conflict is settled for good: a further sync does not find it again.
    EXPECT_EQ(clean(b_).Conflicts, 0u);
}

TEST_F(TwoMachines, LunarYearlyStaysLunarYearlyOnTheOtherMachine) {
    // 2027-09-15 is 八月十五.
    a_.add("中秋", RepeatKind::LunarYearly, 2027y / September / 15);
    clean(a_);
    clean(b_);
    const auto got = b_.find("中秋");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Repeat, RepeatKind::LunarYearly);
    EXPECT_EQ(got->StartDate, "2027-09-15");
    // Tells a lunar repeat from a solar one: a plain yearly repeat would give 2028-09-15, while
    // the lunar date falls 18 days later.
    EXPECT_EQ(ReminderStartDate(*got, 2028y / January / 1), "2028-10-03");
    // Received as it was sent: a second round changes nothing on either side.
    EXPECT_EQ(clean(a_).Sent + clean(b_).Sent, 0u);
}

TEST_F(TwoMachines, AnIndependentClientSeesQuillotsRemindersAndQuillotSeesItsEvents) {
    a_.add("从 Quillot 来");
    clean(a_);
    const PeerResult added = peer({"add", "phone-1", "从手机来", "2027-03-02T08:15"});
    ASSERT_EQ(added.exitCode, 0) << added.err;

    // The server now holds two events, but the count is 1: A's own event, unchanged since it was
    // sent, does not count as received.
    const SyncOutcome received = clean(a_);
    EXPECT_EQ(received.Received, 1u);
    const auto got = a_.find("从手机来");
    ASSERT_TRUE(got);
    // The other client's UID is kept as it is. The edit and the delete below name the event by it.
    EXPECT_EQ(got->Uid, "phone-1");
    EXPECT_EQ(got->StartDate, "2027-03-02");
    EXPECT_EQ(got->StartTime, "08:15");
    EXPECT_EQ(serverSummaries(), (Topics{"从 Quillot 来", "从手机来"}));

    // An edit by the other client reaches the reminder; its delete removes it.
    ASSERT_EQ(peer({"edit", "phone-1", "从手机来（改）"}).exitCode, 0);
    clean(a_);
    EXPECT_EQ(a_.topics(), (Topics{"从 Quillot 来", "从手机来（改）"}));
    ASSERT_EQ(peer({"delete", "phone-1"}).exitCode, 0);
    EXPECT_EQ(clean(a_).DeletedHere, 1u);
    EXPECT_EQ(a_.topics(), Topics{"从 Quillot 来"});
}

TEST_F(TwoMachines, AnEventNoReminderCanHoldIsListedOnceAndLeftAlone) {
    ASSERT_EQ(
        peer({"add", "count-1", "三次会议", "2027-03-02T08:15", "--rrule", "FREQ=DAILY;COUNT=3"})
            .exitCode,
        0);
    // Taken before any sync has seen the event, to compare with the server's text at the end.
    const std::string before = peer({"get", "count-1"}).out;

    const SyncOutcome first = clean(a_);
    ASSERT_EQ(first.Unrepresentable.size(), 1u);
    EXPECT_EQ(first.Unrepresentable[0].Summary, "三次会议");
    EXPECT_NE(first.Unrepresentable[0].Reason.find("COUNT"), std::string::npos)
        << first.Unrepresentable[0].Reason;
    EXPECT_EQ(a_.topics(), Topics{});

    // Gives the second sync something to send, so the event is shown to stay untouched by a sync
    // that does write.
    a_.add("别的提醒");
    const SyncOutcome second = clean(a_);
    // A's file remembers that the event was listed. B has its own file and so lists it once
    // itself.
    EXPECT_TRUE(second.Unrepresentable.empty());
    EXPECT_TRUE(clean(b_).Unrepresentable.size() == 1u) << "each machine lists it once";
    EXPECT_EQ(peer({"get", "count-1"}).out, before);
    EXPECT_EQ(serverSummaries(), (Topics{"三次会议", "别的提醒"}));
}

TEST_F(TwoMachines, AWrongPasswordIsAnAuthErrorAndChangesNothing) {
    // Without a reminder waiting to be sent, the check that nothing was sent would prove nothing.
    a_.add("密码不对");
    // Read after the add, so that only the failed sync could make a difference.
    const std::string before = ReadAll(a_.file);
    auto server = open("not-the-password");
    const SyncOutcome outcome = syncThrough(a_, *server);
    EXPECT_EQ(outcome.Error.kind, RemoteError::Kind::Auth) << DescribeOutcome(outcome);
    EXPECT_EQ(outcome.Error.status, 401);
    EXPECT_EQ(outcome.Sent, 0u);
    EXPECT_EQ(ReadAll(a_.file), before);
    // The peer logs in with the right password, so the empty list shows the server's real state.
    EXPECT_EQ(serverEvents(), std::vector<std::string>{});
}

// The server goes away before the k-th request of a sync that has work both ways; it
// comes back, and the next sync finishes the work with nothing lost and nothing twice.
class ServerStopsMidSync : public TwoMachines, public ::testing::WithParamInterface<int> {};

TEST_P(ServerStopsMidSync, TheNextSyncFinishesTheWork) {
    const int stopBefore = GetParam();
    Topics expected;
    // Six reminders wait here and four events there, so the sync has to write as well as read.
    for (int i = 1; i <= 6; ++i) {
        const std::string topic = "本机 " + std::to_string(i);
        a_.add(topic);
        expected.push_back(topic);
    }
    for (int i = 1; i <= 4; ++i) {
        const std::string topic = "手机 " + std::to_string(i);
        ASSERT_EQ(peer({"add", QString::fromStdString("phone-" + std::to_string(i)),
                        QString::fromStdString(topic), "2027-03-03T07:00"})
                      .exitCode,
                  0);
        expected.push_back(topic);
    }
    std::sort(expected.begin(), expected.end());

    auto real = open(radicale_.password().toStdString());
    ObservedServer observed(*real);
    // Runs before each request. With stopBefore 0 the server is gone before the first one. The
    // isRunning check keeps a later call with the same count from stopping it again.
    observed.before = [&](ObservedServer::Call, std::size_t done, const std::string&) {
        if (done == static_cast<std::size_t>(stopBefore) && radicale_.isRunning()) radicale_.stop();
    };
    const SyncOutcome cut = syncThrough(a_, observed);
    EXPECT_FALSE(cut.ok());
    // A server that is gone can show as a failed connection or as no answer in time; both are
    // right here.
    EXPECT_TRUE(cut.Error.kind == RemoteError::Kind::Network ||
                cut.Error.kind == RemoteError::Kind::Timeout)
        << DescribeOutcome(cut);

    // The calendar is not made again: after the restart it must still be there under the same URL,
    // with the events that got through before the stop.
    ASSERT_TRUE(radicale_.start()) << radicale_.error().toStdString();
    clean(a_);
    clean(b_);
    // The lists keep duplicates, so this fails for an item that was lost and also for one that was
    // sent or received twice.
    EXPECT_EQ(a_.topics(), expected);
    EXPECT_EQ(b_.topics(), expected);
    EXPECT_EQ(serverSummaries(), expected);
}

// Each number must be lower than the count of requests the sync makes. Otherwise the server would
// never be stopped, the sync would succeed and the test would fail at its first check.
INSTANTIATE_TEST_SUITE_P(BeforeRequest, ServerStopsMidSync, ::testing::Values(0, 1, 2, 4, 7));

TEST_F(TwoMachines, AnEventChangedBetweenReadAndWriteIsAConflictNotAnOverwrite) {
    a_.add("牙医");
    clean(a_);
    // Read before the rename, since uidOf searches by topic. The peer needs it to name the event.
    const std::string uid = a_.uidOf("牙医");
    a_.retitle("牙医", "牙医（改到下午）");

    auto real = open(radicale_.password().toStdString());
    ObservedServer observed(*real);
    bool changed = false;
    // Called just before a request goes out. At the first Put the sync has made up its mind from
    // what it read, and the peer's edit then makes that reading stale. The flag keeps later Puts
    // from causing a second edit.
    observed.before = [&](ObservedServer::Call call, std::size_t, const std::string&) {
        if (call != ObservedServer::Call::Put || changed) return;
        changed = true;
        const PeerResult edited = peer({"edit", QString::fromStdString(uid), "牙医（手机改）"});
        EXPECT_EQ(edited.exitCode, 0) << edited.err;
    };
    const SyncOutcome outcome = syncThrough(a_, observed);
    ASSERT_TRUE(changed) << "the sync sent nothing";
    // The 412 is not an error of the sync: the next one settles it.
    clean(a_);
    // The second round gives a copy made by the first one the chance to reach the server before
    // the two sides are compared.
    clean(a_);
    const std::string copy = std::string("牙医（改到下午）") + std::string(kConflictCopySuffix);
    EXPECT_EQ(a_.topics(), (Topics{"牙医（手机改）", copy})) << DescribeOutcome(outcome);
    EXPECT_EQ(serverSummaries(), a_.topics());
    // The event keeps its UID and the server's text; the local edit lives on in the copy.
    EXPECT_EQ(a_.uidOf("牙医（手机改）"), uid);
}

}  // namespace
}  // namespace quillot

int main(int argc, char** argv) {
    // The harness's own requests (MKCALENDAR) run on Qt's network classes.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The result becomes the exit code, which is not 0 when a test failed. The application object
    // stays alive until all tests are done.
    return RUN_ALL_TESTS();
}
