/*
 * Checks the rules by which reminders and settings are laid out in System.ini: how sections are
 * numbered and named, how descriptions are stored, which keys are written and what is read when
 * keys are absent. Some tests work on plain strings or a document parsed in memory; the others
 * write a real file in a temporary folder of their own and load it again. Data mostly goes in
 * through one function and comes out through another, so a change to the stored form has to be
 * made on both sides.
 */
#include <gtest/gtest.h>

#include "core/DataFile.h"
#include "core/ReminderTable.h"
#include "support/TempDir.h"

namespace quillot {
namespace {

using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

TEST(DataFileTest, PathIsTheExecutablesFolderAndSystemIni) {
    EXPECT_EQ(DataFilePath("/opt/quillot"), std::filesystem::path("/opt/quillot/System.ini"));
}

TEST(DataFileTest, ReminderNumbersFollowTheTextAfterTheFirstUnderscore) {
    // The two functions are independent. ReminderNumber parses what follows the first underscore
    // without looking at the prefix, so "ITEM_3" gives 3 although it is no reminder section. In
    // "my_item_5" that text is "item_5", which is not a number and gives 0. Twenty nines do not
    // fit in 64 bits and give 0 as well.
    struct Case {
        const char* name;
        bool isReminder;
        std::int64_t number;
    } cases[] = {
        {"item_7", true, 7},
        {"item_x", true, 0},
        {"my_item_5", true, 0},
        {"item_ 12 ", true, 12},
        {"SysSet", false, 0},
        {"ITEM_3", false, 3},
        {"item_99999999999", true, 99999999999},
        {"item_99999999999999999999", true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsReminderSection(c.name), c.isReminder) << c.name;
        EXPECT_EQ(ReminderNumber(c.name), c.number) << c.name;
    }
}

TEST(DataFileTest, NewReminderIdFollowsTheLargestNumberInTheFile) {
    TempDir dir;
    const auto file = dir / "System.ini";
    EXPECT_EQ(NewReminderId(GetMaxReminderNumber(file)), "item_1");  // no file yet

    // The largest number here is 7: "my_item_50" counts as 0, not 50, and "item_x" as 0, so the
    // next name is item_8.
    WriteText(file, "[item_3]\nTopic=a\n[SysSet]\n[item_7]\nTopic=b\n[item_x]\n[my_item_50]\n");
    EXPECT_EQ(NewReminderId(GetMaxReminderNumber(file)), "item_8");

    // The number comes from what the file holds now, not from a stored counter. With item_7 gone
    // the largest is 3, and item_4 follows.
    ASSERT_TRUE(IniFile(file).eraseSection("item_7"));
    EXPECT_EQ(NewReminderId(GetMaxReminderNumber(file)), "item_4");

    // Past the largest 32-bit number the count goes on instead of wrapping to a name
    // that is in use.
    WriteText(file, "[item_2147483647]\n[item_2147483648]\n");
    EXPECT_EQ(NewReminderId(GetMaxReminderNumber(file)), "item_2147483649");
}

TEST(DataFileTest, NewReminderIdIsNeverTheNameOfASectionInTheDocument) {
    // Section names match without regard to case or surrounding blanks, so a candidate has to be
    // compared with the names in the document and not only with the largest number. In the last
    // row the largest 64-bit number has no successor; the search then starts from the bottom,
    // finds item_1 taken and settles on item_2.
    struct Case {
        const char* file;
        const char* expected;
    } const cases[] = {
        {"[item_2]\n", "item_3"},
        // Spelled otherwise, the section is not counted, yet it owns the name.
        {"[Item_1]\nTopic=not ours\n", "item_2"},
        {"[item_1]\n[ITEM_2]\n[ item_3 ]\n", "item_4"},
        {"[item_9223372036854775807]\n[item_1]\n", "item_2"},
    };
    for (const Case& c : cases) {
        const IniDocument document = IniDocument::parse(c.file);
        EXPECT_EQ(NewReminderId(document), c.expected) << c.file;
    }
}

TEST(DataFileTest, DescriptionsRoundTripOnOneLine) {
    const std::string cases[] = {
        "plain one line",
        "两行\n第二行",
        "windows\r\nbreaks\r\n",
        "[item_9]\nTopic=injected",
        "back\\slash \\n literal",
        "\\",
        "",
        "trailing backslash\\",
    };
    for (const std::string& description : cases) {
        // The file holds one value per line, so neither kind of line break may survive encoding.
        // The backslash has to be escaped too, or a typed backslash followed by "n" would come
        // back as a line break.
        const std::string stored = EncodeDescription(description);
        EXPECT_EQ(stored.find('\n'), std::string::npos) << description;
        EXPECT_EQ(stored.find('\r'), std::string::npos) << description;
        EXPECT_EQ(DecodeDescription(stored), description);
    }
    // Text without backslashes or line breaks is stored unchanged.
    EXPECT_EQ(EncodeDescription("一行，没有反斜杠"), "一行，没有反斜杠");
    // Written by the Windows program: a lone backslash reads as it stands.
    EXPECT_EQ(DecodeDescription("C:\\temp\\x"), "C:\\temp\\x");
}

TEST(DataFileTest, MultiLineDescriptionCannotOpenASectionInTheFile) {
    TempDir dir;
    const auto file = dir / "System.ini";
    Reminder reminder;
    reminder.Id = "item_1";
    reminder.Content = "first\n[item_2]\nTopic=evil";
    ASSERT_TRUE(IniFile(file).update([&](IniDocument& d) { WriteReminderSection(d, reminder); }));

    const IniDocument document = IniDocument::load(file);
    // Had the line breaks reached the file as they are, the second line of the text would parse as
    // a header and item_2 would be listed here.
    EXPECT_EQ(document.sectionNames(), std::vector<std::string>{"item_1"});
    EXPECT_EQ(DecodeDescription(document.readString("item_1", "Content", "")), reminder.Content);
}

TEST(DataFileTest, ReminderKeysAreWrittenInTheEditorsOrderAndKeepTheirPlaces) {
    TempDir dir;
    const auto file = dir / "System.ini";
    Reminder reminder;
    reminder.Id = "item_1";
    reminder.StartTime = " 9:30";
    ASSERT_TRUE(IniFile(file).update([&](IniDocument& d) { WriteReminderSection(d, reminder); }));
    // ContentEscaped comes last and is written even for a reminder whose Content was never set.
    const std::vector<std::string> order = {
        "Topic",         "Content",    "StartDate",   "StartTime",       "LastTime",
        "EndDateFlag",   "EndDate",    "ReleaseDate", "IsUseAlarmSound", "Interval",
        "IsOnlyThisDay", "IsEveryDay", "IsEveryWeek", "IsMonday",        "IsTuesday",
        "IsWednesday",   "IsThursday", "IsFriday",    "IsSaturday",      "IsSunday",
        "ContentEscaped"};
    EXPECT_EQ(IniFile(file).readSection("item_1"), order);

    // Saved twice: one section, keys in place.
    reminder.Topic = "changed";
    ASSERT_TRUE(IniFile(file).update([&](IniDocument& d) { WriteReminderSection(d, reminder); }));
    EXPECT_EQ(IniFile(file).readSections(), std::vector<std::string>{"item_1"});
    EXPECT_EQ(IniFile(file).readSection("item_1"), order);
    EXPECT_EQ(IniFile(file).readString("item_1", "Topic", ""), "changed");
}

TEST(DataFileTest, SysSetDefaultsApplyOnlyToAbsentKeys) {
    const IniDocument empty;
    // The second argument is the music path to use when the document has no MusicPath key.
    const SysSettings defaults = ReadSysSet(empty, "/opt/q/传奇.mp3");
    EXPECT_FALSE(defaults.IsUseScene);
    EXPECT_EQ(defaults.EyeSightTime, 60);
    EXPECT_EQ(defaults.SceneStayTime, 5000);
    EXPECT_EQ(defaults.MusicPath, "/opt/q/传奇.mp3");

    const IniDocument document = IniDocument::parse(
        "[SysSet]\nIsUseScene=2\nIsUseMusic=yes\nMusicPath=\nEyeSightTime=abc\nSceneStayTime="
        "7000\n");
    const SysSettings read = ReadSysSet(document, "/opt/q/传奇.mp3");
    EXPECT_TRUE(read.IsUseScene);   // any non-zero integer
    EXPECT_FALSE(read.IsUseMusic);  // not a number: the default
    EXPECT_EQ(read.MusicPath, "");  // present and empty stays empty
    EXPECT_EQ(read.EyeSightTime, 60);
    EXPECT_EQ(read.SceneStayTime, 7000);
}

TEST(DataFileTest, SettingsSaveRoundTripsAndKeepsForeignPictureKeys) {
    TempDir dir;
    const auto file = dir / "System.ini";
    WriteText(file, "[ScenePic]\nScenePath0=/p/a.jpg\nfoo=/p/foo.jpg\n");
    const IniDocument before = IniDocument::load(file);
    // Every key in ScenePic counts as a picture whatever its name, so foo is listed too, in file
    // order.
    const auto paths = ReadEyeRestPictures(before);
    ASSERT_EQ(paths, (std::vector<std::string>{"/p/a.jpg", "/p/foo.jpg"}));

    SysSettings settings;
    settings.IsUseScene = true;
    settings.IsUseMusic = true;
    settings.MusicPath = "/music/传奇.mp3";
    settings.EyeSightTime = 45;
    settings.SceneStayTime = 9000;
    // The third argument is the number of pictures read earlier, here 2 because foo is counted. It
    // decides how many ScenePath names are cleared, from 0 upwards, before the new list is
    // written.
    ASSERT_TRUE(SaveSystemSettings(file, settings, paths.size(), {"/p/new.jpg"}));

    const IniDocument after = IniDocument::load(file);
    // MusicPath was saved, so the default given here must not show up in the result.
    EXPECT_EQ(ReadSysSet(after, "unused"), settings);
    // ScenePath0 and ScenePath1 deleted, foo kept, the new ScenePath0 after it.
    EXPECT_EQ(ReadEyeRestPictures(after), (std::vector<std::string>{"/p/foo.jpg", "/p/new.jpg"}));
    EXPECT_EQ(after.keyNames("SysSet"),
              (std::vector<std::string>{"IsUseScene", "IsSceneRandom", "IsUseMusic", "MusicPath",
                                        "EyeSightTime", "SceneStayTime"}));
}

TEST(DataFileTest, ShorterPictureListLeavesNoStaleKeys) {
    TempDir dir;
    const auto file = dir / "System.ini";
    ASSERT_TRUE(SaveSystemSettings(file, {}, 0, {"/a.jpg", "/b.jpg", "/c.jpg"}));
    // Passing 3 clears ScenePath0 to ScenePath2 before two are written. With 2, the old ScenePath2
    // would stay and /c.jpg would be listed twice.
    ASSERT_TRUE(SaveSystemSettings(file, {}, 3, {"/a.jpg", "/c.jpg"}));
    EXPECT_EQ(IniFile(file).readSection("ScenePic"),
              (std::vector<std::string>{"ScenePath0", "ScenePath1"}));
}

}  // namespace
}  // namespace quillot
