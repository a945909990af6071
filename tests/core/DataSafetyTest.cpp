// Data that must never be lost: two writers at once, a kill during a save, a file
// the program cannot read or write, files crafted or left by the Windows program.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include "core/Alert.h"
#include "core/AtomicFile.h"
#include "core/DataFileMessages.h"
#include "core/FileLock.h"
#include "core/IniReading.h"
#include "core/ReminderEditor.h"
#include "core/ReminderTable.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

namespace quillot {
namespace {

namespace fs = std::filesystem;
using testing::At;
using testing::DailyReminder;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;
using testing::Ymd;

// Each writer is a process of its own, as a second copy of the program would be;
// without the lock each rewrite drops the keys the other added since its read.
TEST(DataFileLockTest, TwoProcessesWritingAtOnceKeepEveryKey) {
    TempDir dir;
    const fs::path file = dir / "System.ini";
    // Each key is a full read and rewrite of the file, so 300 of them per process give the two
    // writers many chances to overlap.
    constexpr int kKeys = 300;
    pid_t children[2];
    for (int writer = 0; writer < 2; ++writer) {
        children[writer] = ::fork();
        ASSERT_GE(children[writer], 0);
        // The child has to leave through _exit. If it returned, it would run the remaining tests a
        // second time, and its copy of the TempDir would clean up the folder the parent still
        // uses.
        if (children[writer] == 0) {
            const IniFile ini(file);
            const std::string section = "writer" + std::to_string(writer);
            for (int i = 0; i < kKeys; ++i)
                if (!ini.writeInteger(section, "Key" + std::to_string(i), i)) ::_exit(1);
            ::_exit(0);
        }
    }
    // Both writers must have ended before the file is loaded, or the key counts would be taken too
    // early. A write that failed shows up as exit code 1.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const IniDocument document = IniDocument::load(file);
    EXPECT_EQ(document.keyNames("writer0").size(), static_cast<std::size_t>(kKeys));
    EXPECT_EQ(document.keyNames("writer1").size(), static_cast<std::size_t>(kKeys));
    // The lock file stays in place after both writers are done.
    EXPECT_TRUE(fs::exists(LockFilePath(file)));
}

// While one holder has the lock, a writer waits for it instead of writing over.
TEST(DataFileLockTest, AWriterWaitsForTheHolder) {
    TempDir dir;
    const fs::path file = dir / "System.ini";
    // The child sends one byte through this pipe once it holds the lock and has loaded the
    // document.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child takes the lock by hand so that it can pause between its load and its save. It
        // ends with _exit, which runs no destructors, so the lock is held until the process itself
        // is gone.
        const DataFileLock lock(file);
        IniDocument document;
        (void)IniDocument::tryLoad(file, document);
        (void)!::write(ready[1], "x", 1);
        ::usleep(300 * 1000);  // the parent's write comes in now, and must wait
        document.writeString("child", "Key", "1");
        ::_exit(document.save(file) ? 0 : 1);
    }
    char byte = 0;
    // Blocks until the child has the lock. Without this the parent could write first, and the test
    // would pass without any waiting.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_TRUE(IniFile(file).writeString("parent", "Key", "1"));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const IniDocument document = IniDocument::load(file);
    // The child saves a document it loaded before the parent's write. Had the parent not waited,
    // that save would have dropped the "parent" section, so finding both shows that the parent
    // read the file after the child's save.
    EXPECT_TRUE(document.hasSection("child"));
    EXPECT_TRUE(document.hasSection("parent"));
    ::close(ready[0]);
    ::close(ready[1]);
}

// Each test gets a new folder. The order of the members matters, because file_ is built from dir_,
// and the file itself does not exist until a test creates it.
class LoadSafetyTest : public ::testing::Test {
protected:
    TempDir dir_;
    fs::path file_ = dir_ / "System.ini";
    // A daily reminder without an end date, so a load at the test's date keeps it and has no
    // reason to erase it.
    static constexpr const char* kReminder =
        "[item_1]\nTopic=a\nStartDate=2010-12-01\nStartTime=08:30\nLastTime=08:30\n"
        "IsOnlyThisDay=0\nIsEveryDay=1\nEndDateFlag=0\n";
};

TEST_F(LoadSafetyTest, OurStaleTemporariesGoAtStartAndNothingElse) {
    WriteText(file_, kReminder);
    // Our names are a dot, the data file's name, ".tmp-" and two numbers joined by a hyphen. Each
    // name in the second list breaks that pattern in one way: no numbers, no leading dot, another
    // file's name, or a letter after the last digit.
    const char* ours[] = {".System.ini.tmp-4242-0", ".System.ini.tmp-1-17"};
    const char* others[] = {".System.ini.tmp-mine", "System.ini.tmp-4242-0",
                            ".Other.ini.tmp-4242-0", ".System.ini.tmp-12-3x"};
    for (const char* name : ours) WriteText(dir_ / name, "[half");
    for (const char* name : others) WriteText(dir_ / name, "keep");
    // The clean-up is part of loading, so no separate call is needed.
    const LoadedSettings loaded = LoadSettings(file_, At(2010, 12, 6, 9, 0), "");
    EXPECT_EQ(loaded.Reminders.size(), 1u);
    for (const char* name : ours) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
    for (const char* name : others) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
}

TEST_F(LoadSafetyTest, UnreadableFileIsReportedNotShownAsEmpty) {
    // A folder in the file's place cannot be read as a file by anyone, root included, so this half
    // of the test works for every user.
    fs::create_directory(file_);
    const LoadedSettings loaded = LoadSettings(file_, At(2010, 12, 6, 9, 0), "");
    EXPECT_FALSE(loaded.ReadStatus);
    EXPECT_EQ(FailureReason(loaded.ReadStatus), "这是一个文件夹，不是文件");
    // Nothing was read, so nothing was pruned and there is no second failure to report.
    EXPECT_TRUE(loaded.PruneStatus);
    EXPECT_TRUE(loaded.Reminders.empty());

    if (::geteuid() == 0) return;  // root reads every file
    fs::remove(file_);
    WriteText(file_, kReminder);
    // Write permission alone: the file is there and has a reminder in it, but opening it for
    // reading fails.
    fs::permissions(file_, fs::perms::owner_write);
    const LoadedSettings unreadable = LoadSettings(file_, At(2010, 12, 6, 9, 0), "");
    EXPECT_FALSE(unreadable.ReadStatus);
    EXPECT_EQ(FailureReason(unreadable.ReadStatus),
              "没有访问权限（文件或所在文件夹是只读的，或属于其他用户）");
}

// A file far larger than any list of reminders (a mistake, or an attack) is not read:
// the start would stall and take gigabytes. It is reported, and no writer replaces it
// with what it could not read. Tiny sections cost the most for their bytes, so their
// number is bounded as well.
TEST_F(LoadSafetyTest, AFileBeyondTheSizeBoundIsRefusedAndLeftAsItIs) {
    // 64 shifted left by 20 is 67,108,864 bytes; a file of one byte more is refused.
    constexpr std::uintmax_t kBound = 64u << 20;
    // Builds the given number of "[a]" lines. For UTF-16 it starts with the little-endian mark and
    // puts a NUL after each character. Even then 100,001 sections take only about 800 KB, far
    // below the size bound, so it must be the section count that refuses them.
    const auto sections = [](std::size_t count, bool utf16) {
        std::string text = utf16 ? "\xff\xfe" : "";
        for (std::size_t i = 0; i < count; ++i) {
            for (const char c : std::string("[a]\n")) {
                text += c;
                if (utf16) text += '\0';
            }
        }
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        std::uintmax_t size;  // padded with NUL bytes to this size when larger
        bool refused;
    } cases[] = {
        {"one byte past the bound", "", kBound + 1, true},
        {"too many sections", sections(100'001, false), 0, true},
        {"too many sections, UTF-16", sections(100'001, true), 0, true},
        {"as many sections as are read", sections(99'999, false), 0, false},  // and item_1
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Expired, so that a load that read it would erase it and rewrite the file.
        WriteText(file_,
                  "[item_1]\nTopic=a\nStartDate=2010-12-01\nStartTime=08:30\n"
                  "IsOnlyThisDay=1\n" +
                      c.text);
        // Growing a file with resize_file fills the new part with NUL bytes, so the big text never
        // has to be built in memory.
        if (c.size > fs::file_size(file_)) fs::resize_file(file_, c.size);
        const std::uintmax_t size = fs::file_size(file_);
        // The size alone would not reveal a rewrite with equal content, so the time of the last
        // write is compared too.
        const auto before = fs::last_write_time(file_);

        const LoadedSettings loaded = LoadSettings(file_, At(2010, 12, 6, 9, 0), "");
        EXPECT_EQ(!loaded.ReadStatus, c.refused);
        // The accepted file has 99,999 sections plus item_1, exactly 100,000. Its load erases the
        // expired reminder and rewrites the file, so the checks below, which expect an untouched
        // file, do not apply to it.
        if (!c.refused) continue;
        EXPECT_TRUE(loaded.PruneStatus);
        EXPECT_TRUE(loaded.Reminders.empty());
        const std::string message =
            DataFileFailureText(file_, loaded.ReadStatus, DataFileAction::StartupRead);
        EXPECT_NE(message.find("文件太大（超过 64 MB 或多于 100000 节）"), std::string::npos)
            << message;

        // Three ways of writing are tried: a single key, a reminder and the settings. Each has to
        // read the file before replacing it, so each must fail when that read is refused.
        EXPECT_FALSE(IniFile(file_).writeString("SysSet", "IsUseScene", "1"));
        ReminderTable table;
        ReminderInput input;
        input.Topic = "新";
        input.StartDate = Ymd(2010, 12, 6);
        input.StartTimeText = "10:00";
        EXPECT_FALSE(SaveReminder(file_, table, input, "").Status);
        EXPECT_FALSE(SaveSystemSettings(file_, SysSettings{}, 0, {}));
        EXPECT_EQ(fs::file_size(file_), size);
        EXPECT_EQ(fs::last_write_time(file_), before);
        std::ifstream in(file_, std::ios::binary);
        std::string head(8, '\0');
        in.read(head.data(), 8);
        EXPECT_EQ(head, "[item_1]");
    }
}

TEST(SectionCountTest, LinesThatOpenASectionInAnyEncoding) {
    using namespace std::string_literals;
    // A header counts only at the start of a line, after blanks at most, and a lone carriage
    // return ends a line too. That makes three in the second row and none in the third, where the
    // brackets stand inside values. NUL bytes do not hide a header, which is how UTF-16 is counted
    // without converting it.
    struct Case {
        std::string bytes;
        std::size_t count;
    } cases[] = {
        {"[a]\n[b]\nk=v\n", 2},
        {"  [a]\r\n\t[b]\r[c]", 3},
        {"k=[a]\nTopic=x [b]\n", 0},
        {"\xff\xfe[\0a\0]\0\n\0[\0b\0]\0"s, 1},  // the first is behind the mark
        {"\0[\0a\0]\0\n\0[\0b\0]"s, 2},          // UTF-16 big-endian
        {"[a]\n[b]\n[c]\n[d]\n", 3},             // counted no further than the limit
    };
    // With a limit of 2 the result goes no higher than 3, one more than the limit. That is enough
    // to tell "too many" without scanning the rest of a huge file.
    for (const Case& c : cases) EXPECT_EQ(detail::SectionHeadersAtMost(c.bytes, 2), c.count);
}

// A dangling link is a file not made yet: the first write makes its target.
TEST_F(LoadSafetyTest, LinkWhoseTargetDoesNotExistYetKeepsTheLink) {
    const fs::path file = dir_ / "link.ini";
    fs::create_directory(dir_ / "data");
    // The target is relative, so it is resolved from the folder of the link and not from the
    // current directory.
    fs::create_symlink("data/real.ini", file);
    ASSERT_TRUE(IniFile(file).writeString("SysSet", "IsUseScene", "1"));
    // Renaming a finished temporary file onto the link's own path would replace the link with a
    // regular file. The write has to go to the target instead.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(IniDocument::load(dir_ / "data" / "real.ini").readString("SysSet", "IsUseScene", ""),
              "1");
    // The lock lies beside the target, so a writer using the link and one using the real path wait
    // for the same lock.
    EXPECT_TRUE(fs::exists(dir_ / "data" / "real.ini.lock"));
}

TEST(NewReminderIdTest, TheLargestNumberThereIsNeverOverflows) {
    TempDir dir;
    const fs::path file = dir / "System.ini";
    WriteText(file, "[item_9223372036854775807]\nTopic=x\n[item_1]\nTopic=y\n");
    // The table starts empty, yet the first save avoids item_1: new numbers are taken from the
    // file and not from the table.
    ReminderTable table;
    ReminderInput input;
    input.Topic = "新";
    input.StartDate = Ymd(2010, 12, 6);
    input.StartTimeText = "08:30";
    const SaveReminderResult first = SaveReminder(file, table, input, "");
    const SaveReminderResult second = SaveReminder(file, table, input, "");
    ASSERT_TRUE(first.Status);
    ASSERT_TRUE(second.Status);
    EXPECT_EQ(first.ReminderId, "item_2");
    EXPECT_EQ(second.ReminderId, "item_3");
    // Two old sections and two new ones: neither save reused a name that was taken.
    EXPECT_EQ(IniDocument::load(file).sectionNames().size(), 4u);
}

// Only what we wrote in the escaped form is unescaped: the Windows program stored
// backslashes as they are.
TEST(DescriptionFormTest, OldValuesReadAsStoredOursRoundTrip) {
    TempDir dir;
    const fs::path file = dir / "System.ini";
    // Chosen so that unescaping would damage it: "\new" and "\report" begin like a line break and
    // a carriage return, and the double backslash would shrink to one.
    const std::string old = R"(见 D:\资料\new\report.doc 和 \\nas\r2)";
    // The section has no ContentEscaped key, which marks its Content as stored literally. Its day
    // is the day of the load, so it has not expired at 9:00 and stays in the table.
    WriteText(file, "[item_1]\nTopic=old\nContent=" + old +
                        "\nStartDate=2010-12-06\nStartTime=08:30\nIsOnlyThisDay=1\nIsEveryDay=0\n"
                        "IsEveryWeek=0\n");
    ReminderTable table = LoadSettings(file, At(2010, 12, 6, 9, 0), "").Reminders;
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].Content, old);

    ReminderInput input;
    input.Topic = "new";
    // Mixes a real line break with the same backslashes, so both kinds of escape are needed for it
    // to come back whole.
    input.Content = "第一行\n" + old;
    input.StartDate = Ymd(2010, 12, 6);
    input.StartTimeText = "08:30";
    ASSERT_TRUE(SaveReminder(file, table, input, "").Status);
    const ReminderTable reread = LoadSettings(file, At(2010, 12, 6, 9, 0), "").Reminders;
    ASSERT_EQ(reread.size(), 2u);
    // The save rewrote the file around the old section, and its value still reads the same. Both
    // forms can live in one file because each section is read by its own marker.
    EXPECT_EQ(reread[0].Content, old);
    EXPECT_EQ(reread[1].Content, input.Content);
}

// The table knows item_1 and item_2 but the file holds only item_2, as if another program had
// deleted item_1 after the table was loaded.
class SectionGoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteText(file_, "[item_2]\nTopic=b\n");
        table_ = {DailyReminder("item_1", "2010-12-06", "08:30"),
                  DailyReminder("item_2", "2010-12-06", "09:00")};
        input_.Topic = "改过";
        input_.StartDate = Ymd(2010, 12, 6);
        input_.StartTimeText = "10:00";
    }
    TempDir dir_;
    fs::path file_ = dir_ / "System.ini";
    ReminderTable table_;
    ReminderInput input_;
};

TEST_F(SectionGoneTest, EditorSaveWritesNothingAndTheUserMayAddItAgain) {
    const std::string before = ReadText(file_);
    // The last argument names the reminder being edited; the tests that add a new one pass an
    // empty string.
    const SaveReminderResult refused = SaveReminder(file_, table_, input_, "item_1");
    EXPECT_TRUE(refused.Status.sectionGone);
    EXPECT_EQ(ReadText(file_), before);
    // The refused edit must not reach the table either, or the screen would show a change that the
    // file does not have.
    EXPECT_EQ(table_[0].Topic, "topic");

    // The reminder does not get its old name back. The largest number in the file is 2, so it
    // becomes item_3, and the table entry takes the new Id along with the edited fields.
    const SaveReminderResult again = AddReminderAgain(file_, table_, input_, "item_1");
    ASSERT_TRUE(again.Status);
    EXPECT_EQ(again.ReminderId, "item_3");
    ASSERT_EQ(table_.size(), 2u);  // in the old entry's place, not a second entry
    EXPECT_EQ(table_[0].Id, "item_3");
    EXPECT_EQ(table_[0].Topic, "改过");
    EXPECT_EQ(IniDocument::load(file_).sectionNames(),
              (std::vector<std::string>{"item_2", "item_3"}));
}

TEST_F(SectionGoneTest, DeleteSaysSoAndTheEntryGoes) {
    const std::string before = ReadText(file_);
    // Unlike a refused save, this still changes the table: the section is gone already, so
    // dropping the entry makes the table agree with the file. The status only tells the caller
    // that there was nothing to erase.
    const IoStatus status = DeleteReminder(file_, table_, "item_1");
    EXPECT_TRUE(status.sectionGone);
    EXPECT_EQ(ReadText(file_), before);
    ASSERT_EQ(table_.size(), 1u);
    EXPECT_EQ(table_[0].Id, "item_2");
}

TEST(DataFileMessagesTest, CommonReasonsInChineseWithTheFullPath) {
    const fs::path file = "/home/user/.local/share/quillot/System.ini";
    // The reason is chosen by the error number where there is one. A status with text alone is
    // recognised by the system's wording for that error, and an error without a translation, such
    // as ESTALE, keeps its own text.
    struct Case {
        IoStatus status;
        const char* reason;
    } cases[] = {
        {IoStatus::failure("Permission denied", EACCES),
         "没有访问权限（文件或所在文件夹是只读的，或属于其他用户）"},
        {IoStatus::failure("Read-only file system", EROFS), "文件系统是只读的"},
        {IoStatus::failure("No space left on device", ENOSPC), "磁盘空间已满"},
        {IoStatus::failure(std::strerror(EISDIR)), "这是一个文件夹，不是文件"},  // text only
        {IoStatus::failure("Stale file handle", ESTALE), "Stale file handle"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FailureReason(c.status), c.reason);
        const std::string text = DataFileFailureText(file, c.status, DataFileAction::UserChange);
        EXPECT_NE(text.find(file.string()), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
    const IoStatus full = IoStatus::failure("No space left on device", ENOSPC);
    // The sentence saying that this change was not saved belongs to UserChange alone; the loop
    // below checks that the other actions leave it out but still name the file.
    EXPECT_NE(DataFileFailureText(file, full, DataFileAction::UserChange).find("本次修改没有保存"),
              std::string::npos);
    // Nobody changed anything at start; an alert's decision holds for the run.
    for (DataFileAction action : {DataFileAction::StartupPrune, DataFileAction::StartupRead,
                                  DataFileAction::AlertDecision}) {
        const std::string text = DataFileFailureText(file, full, action);
        EXPECT_EQ(text.find("本次修改没有保存"), std::string::npos) << text;
        EXPECT_NE(text.find(file.string()), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace quillot
