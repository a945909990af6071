/*
 * Checks which data file the program uses and in which folders it looks for its sounds. The inputs
 * are plain DataLocationFacts values, and file existence is answered by a callback, so nothing
 * here depends on the disk or the environment of the machine running it. The table cases start
 * from one set of facts, change a few of them and compare the whole result, including its order.
 * The tests at the end then pick sound files out of such folder lists.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/DataLocation.h"

namespace quillot {
namespace {

using Folders = std::vector<std::string>;

// The common starting point: a program in /usr/bin and a home folder, every other fact left at its
// default. A case changes only the facts it is about.
DataLocationFacts Installed() {
    DataLocationFacts facts;
    facts.executableDirectory = "/usr/bin";
    facts.home = "/home/li";
    return facts;
}

// An expected value of nullopt means that no location can be worked out. The name becomes part of
// the test's name, so it may hold only letters, digits and underscores and must be unique within
// the suite.
struct DataFileCase {
    const char* name;
    DataLocationFacts facts;
    std::optional<DataFileLocation> expected;
};

class DataFileTest : public testing::TestWithParam<DataFileCase> {};

TEST_P(DataFileTest, ChoosesTheFile) {
    EXPECT_EQ(FindDataFile(GetParam().facts), GetParam().expected);
}

// The facts are taken by value, so a change touches only this case's copy. The callers' lambdas
// capture nothing, which is what lets them convert to a plain function pointer.
DataLocationFacts With(DataLocationFacts facts, void (*change)(DataLocationFacts&)) {
    change(facts);
    return facts;
}

// An absolute XDG data folder comes before the one under home; a relative one is ignored and home
// is used instead. A relative home is no use either, which leaves nullopt. Slashes at the end are
// dropped before joining: "/data/li//" gives /data/li/quillot, and a home of "/" gives /.local and
// not //.local.
INSTANTIATE_TEST_SUITE_P(
    DataLocation, DataFileTest,
    testing::Values(
        DataFileCase{"InstalledUsesTheHomeDefault", Installed(),
                     DataFileLocation{"/home/li/.local/share/quillot/System.ini", DataMode::User}},
        DataFileCase{"XdgDataHomeWins",
                     With(Installed(), [](auto& f) { f.xdgDataHome = "/data/li"; }),
                     DataFileLocation{"/data/li/quillot/System.ini", DataMode::User}},
        DataFileCase{"TrailingSlashesAreNotDoubled",
                     With(Installed(), [](auto& f) { f.xdgDataHome = "/data/li//"; }),
                     DataFileLocation{"/data/li/quillot/System.ini", DataMode::User}},
        DataFileCase{"RelativeXdgDataHomeIsIgnored",
                     With(Installed(), [](auto& f) { f.xdgDataHome = "data"; }),
                     DataFileLocation{"/home/li/.local/share/quillot/System.ini", DataMode::User}},
        DataFileCase{"RootHome", With(Installed(), [](auto& f) { f.home = "/"; }),
                     DataFileLocation{"/.local/share/quillot/System.ini", DataMode::User}},
        DataFileCase{"PortableWhenTheFileIsBesideTheExecutable",
                     With(Installed(),
                          [](auto& f) {
                              f.executableDirectory = "/opt/工具/quillot";
                              // A data file beside the executable wins even though xdgDataHome is
                              // set as well.
                              f.dataFileBesideExecutable = true;
                              f.xdgDataHome = "/data/li";
                          }),
                     DataFileLocation{"/opt/工具/quillot/System.ini", DataMode::Portable}},
        DataFileCase{"PortableNeedsNoHome",
                     With(Installed(),
                          [](auto& f) {
                              f.executableDirectory = "/media/stick";
                              f.dataFileBesideExecutable = true;
                              f.home.clear();
                          }),
                     DataFileLocation{"/media/stick/System.ini", DataMode::Portable}},
        DataFileCase{"DataOptionReplacesTheUserFile",
                     With(Installed(), [](auto& f) { f.dataOption = "/tmp/other.ini"; }),
                     DataFileLocation{"/tmp/other.ini", DataMode::User}},
        DataFileCase{"DataOptionReplacesThePortableFile",
                     With(Installed(),
                          [](auto& f) {
                              // The option replaces the path but not the mode. The mode still
                              // follows the file beside the executable, so it is Portable here and
                              // User in the case before.
                              f.dataFileBesideExecutable = true;
                              f.dataOption = "/tmp/other.ini";
                          }),
                     DataFileLocation{"/tmp/other.ini", DataMode::Portable}},
        DataFileCase{"NowhereWithoutHomeOrXdgDataHome",
                     With(Installed(), [](auto& f) { f.home.clear(); }), std::nullopt},
        DataFileCase{"NowhereWithARelativeHome", With(Installed(), [](auto& f) { f.home = "li"; }),
                     std::nullopt}),
    [](const testing::TestParamInfo<DataFileCase>& info) { return info.param.name; });

// The expected folders are compared as a list, so their order counts: the first one that has a
// sound wins.
struct SoundFoldersCase {
    const char* name;
    DataLocationFacts facts;
    Folders expected;
};

class SoundFoldersTest : public testing::TestWithParam<SoundFoldersCase> {};

TEST_P(SoundFoldersTest, SearchesInOrder) {
    EXPECT_EQ(SoundSearchDirectories(GetParam().facts), GetParam().expected);
}

// The order is the executable's folder, the user's data folder, then the system ones. The value
// ":share::/a:" splits at its colons into three empty entries, the relative "share" and "/a"; only
// the last is absolute, so /a/quillot is the one system folder left.
INSTANTIATE_TEST_SUITE_P(
    DataLocation, SoundFoldersTest,
    testing::Values(
        SoundFoldersCase{"Defaults",
                         Installed(),
                         {"/usr/bin", "/home/li/.local/share/quillot", "/usr/local/share/quillot",
                          "/usr/share/quillot"}},
        SoundFoldersCase{
            "XdgVariables",
            With(Installed(),
                 [](auto& f) {
                     f.xdgDataHome = "/data/li";
                     // A set xdgDataDirs takes the place of the /usr/local/share and /usr/share
                     // defaults instead of adding to them.
                     f.xdgDataDirs = "/opt/share/:/usr/share";
                 }),
            {"/usr/bin", "/data/li/quillot", "/opt/share/quillot", "/usr/share/quillot"}},
        SoundFoldersCase{"EmptyAndRelativeEntriesAreSkipped",
                         With(Installed(), [](auto& f) { f.xdgDataDirs = ":share::/a:"; }),
                         {"/usr/bin", "/home/li/.local/share/quillot", "/a/quillot"}},
        SoundFoldersCase{"PortableModeStillSearchesEveryFolder",
                         With(Installed(),
                              [](auto& f) {
                                  f.executableDirectory = "/media/stick";
                                  f.dataFileBesideExecutable = true;
                                  // The data option has no say in where sounds are looked for:
                                  // /elsewhere does not appear in the expected list.
                                  f.dataOption = "/elsewhere/System.ini";
                                  f.xdgDataDirs = "/usr/share";
                              }),
                         {"/media/stick", "/home/li/.local/share/quillot", "/usr/share/quillot"}},
        SoundFoldersCase{"NoHome",
                         With(Installed(),
                              [](auto& f) {
                                  // Without a home the user's folder is left out of the list, and
                                  // the search goes on with the rest. The data file, by contrast,
                                  // has no location in that situation.
                                  f.home.clear();
                                  f.xdgDataDirs = "/usr/share";
                              }),
                         {"/usr/bin", "/usr/share/quillot"}}),
    [](const testing::TestParamInfo<SoundFoldersCase>& info) { return info.param.name; });

TEST(DataLocation, FindSoundFileTakesTheFirstFolderThatHasIt) {
    const Folders folders = {"/usr/bin", "/home/li/.local/share/quillot", "/usr/share/quillot"};
    const std::set<std::string> files = {"/home/li/.local/share/quillot/传奇.mp3",
                                         "/usr/share/quillot/传奇.mp3",
                                         "/usr/share/quillot/提示音.mp3"};
    // The callback records each path it is asked about, so the order of the search can be checked
    // as well as its result.
    std::vector<std::string> asked;
    const auto exists = [&](const std::string& path) {
        asked.push_back(path);
        return files.contains(path);
    };

    // /usr/bin is asked first and has no music. The copy under home is then found before the one
    // in /usr/share/quillot, which also exists.
    EXPECT_EQ(FindSoundFile(folders, kDefaultMusicName, exists),
              "/home/li/.local/share/quillot/传奇.mp3");
    EXPECT_EQ(FindSoundFile(folders, kAlertSoundName, exists), "/usr/share/quillot/提示音.mp3");
    EXPECT_EQ(asked.front(), "/usr/bin/传奇.mp3");
    EXPECT_EQ(FindSoundFile(folders, "missing.mp3", exists), std::nullopt);
    // An empty folder list is a plain miss, not an error.
    EXPECT_EQ(FindSoundFile({}, kAlertSoundName, exists), std::nullopt);
}

// The package installs the chime under /usr/share/quillot and no music: the default
// music is then none, never a path beside the program where nothing is.
TEST(DataLocation, DefaultSoundsAreFilesThatExistOrNoMusic) {
    struct Case {
        const char* what;
        std::set<std::string> files;
        SoundFiles expected;
    };
    const Case cases[] = {
        {"installed package",
         {"/usr/share/quillot/提示音.mp3"},
         {"/usr/share/quillot/提示音.mp3", ""}},
        {"music the user put in the data folder",
         {"/usr/share/quillot/提示音.mp3", "/home/li/.local/share/quillot/传奇.mp3"},
         {"/usr/share/quillot/提示音.mp3", "/home/li/.local/share/quillot/传奇.mp3"}},
        {"portable copy with both",
         {"/usr/bin/提示音.mp3", "/usr/bin/传奇.mp3"},
         {"/usr/bin/提示音.mp3", "/usr/bin/传奇.mp3"}},
        // The chime is still looked for beside the program, where a user may put it.
        {"nothing anywhere", {}, {"/usr/bin/提示音.mp3", ""}},
    };
    // The two sounds are looked up separately and may come from different folders, as in the
    // second row. They also differ when missing: the music becomes an empty string, while the
    // alert keeps a path in the first folder, /usr/bin.
    for (const Case& c : cases) {
        const SoundFiles found = FindSoundFiles(
            Installed(), [&](const std::string& path) { return c.files.contains(path); });
        EXPECT_EQ(found.alert, c.expected.alert) << c.what;
        EXPECT_EQ(found.music, c.expected.music) << c.what;
    }
}

}  // namespace
}  // namespace quillot
