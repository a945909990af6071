/*
 * Checks INI text handling on two levels: documents parsed from strings and edited in memory, and
 * files on disk that are loaded, changed and replaced. The in-memory tests parse a literal, edit
 * it, then compare lookups, name lists and the serialized bytes, often parsing the output again to
 * show that it reads back. The disk tests work in a temporary folder of their own, write raw bytes
 * there, go through the file object and inspect both the bytes and the folder's entries. Failure
 * tests bring about real system errors and require the matching error text along with an unharmed
 * old file. Parameterized suites hold the tables of values, and no test relies on another having
 * run first.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/IniFile.h"
#include "core/Text.h"

namespace quillot {
namespace {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

// A folder of its own under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        static std::atomic<int> counter{0};
        // The process id separates test programs running at the same time, and the counter
        // separates folders made within one process, so two tests never share a folder.
        path_ = fs::temp_directory_path() / ("quillot-ini-test-" + std::to_string(::getpid()) +
                                             "-" + std::to_string(counter++));
        // Process ids are reused, so a crashed earlier run may have left a folder of this name.
        // Clearing it first lets each test start from an empty folder.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() {
        // The error_code overloads keep file system errors from being thrown here. An exception
        // leaving a destructor would end the whole test program.
        std::error_code error;
        // Give back write permission that a test took away, or removal fails.
        for (const auto& entry : fs::recursive_directory_iterator(path_, error)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
        // The iterator visits only what is inside the folder, not the folder itself. Entries
        // cannot be unlinked from a folder without write permission, so this must come before the
        // removal.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(path_, error);
    }
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// Reads in binary mode through the stream buffer, so blanks, CR and NUL bytes arrive unchanged. A
// file that cannot be opened gives an empty string, not an error, and callers that need content
// have to check for that.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The stream is closed when the function returns, so the bytes
// are visible to the code under test straight afterwards.
void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Names FolderEntries(const fs::path& folder) {
    Names names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // The writers' lock file stays beside the data file by design.
        if (entry.path().extension() == ".lock") continue;
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order. Sorting lets tests compare the result with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// --- Reading ------------------------------------------------------------------

TEST(IniDocumentRead, DefaultOnlyForAnAbsentKey) {
    // MusicPath is present with an empty value, which must stay distinct from a missing key: it
    // reads as "" even though a default is given. Name shows that outer blanks go while the one
    // inside "x y" stays.
    const IniDocument document = IniDocument::parse("[SysSet]\nMusicPath=\nName = x y \n");
    EXPECT_EQ(document.readString("SysSet", "MusicPath", "default"), "");
    EXPECT_EQ(document.readString("SysSet", "Name", "default"), "x y");
    EXPECT_EQ(document.readString("SysSet", "Missing", "default"), "default");
    EXPECT_EQ(document.readString("Other", "Name", "default"), "default");
    EXPECT_EQ(document.find("SysSet", "MusicPath"), std::optional<std::string>(""));
    EXPECT_EQ(document.find("SysSet", "Missing"), std::nullopt);
}

TEST(IniDocumentRead, NamesIgnoreAsciiCase) {
    const IniDocument document = IniDocument::parse("[Item_1]\nTopic=t\n[中文]\nÄb=1\n");
    EXPECT_EQ(document.readString("ITEM_1", "topic", ""), "t");
    EXPECT_EQ(document.readString("item_1", "TOPIC", ""), "t");
    EXPECT_TRUE(document.hasSection("iTeM_1"));
    EXPECT_EQ(document.readString("中文", "ÄB", ""), "1");
    // Only ASCII letters fold: Ä and ä are different names.
    EXPECT_EQ(document.readString("中文", "äb", "none"), "none");
}

TEST(IniDocumentRead, AKeyIsFoundOnlyByItsWholeName) {
    const IniDocument document = IniDocument::parse(
        "[s]\nab=prefix\n  a b = spaced\na\t=tab\nabc =longer\n=nameless\nx==two\n");
    const struct {
        const char* key;
        const char* expected;
    } cases[] = {
        {"a", "tab"},       // not "ab", "a b" or "abc", which only begin with it
        {"ab", "prefix"},   // not "abc"
        {"a b", "spaced"},  // blanks inside a name are part of it
        {"ABC", "longer"},  //
        {"x", "=two"},      // the value begins after the first '='
        {"a=b", "none"},    // no stored name holds '='
        {"b", "none"},      //
        {"", "none"},       //
    };
    // Each name goes through both routes, the lookup on the document and the one on a section's
    // reader, so that the two cannot come to disagree.
    for (const auto& c : cases) {
        EXPECT_EQ(document.readString("s", c.key, "none"), c.expected) << c.key;
        EXPECT_EQ(document.reader("s").readString(c.key, "none"), c.expected) << c.key;
    }
}

TEST(IniDocumentRead, CaseIsIgnoredAtEveryPositionOfLongNames) {
    // Names are compared several bytes at a time; a capital in any position, and
    // the characters right beside the letters, must behave as single bytes do.
    const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ@[`{";
    const std::string lower = "abcdefghijklmnopqrstuvwxyz@[`{";
    std::string text;
    // Builds one section per length, from [A] with key a up to the full 30 characters, with the
    // length as the value. Each name is a prefix of all later ones, so a comparison that
    // overlooked the length would return a wrong number.
    for (std::size_t length = 1; length <= upper.size(); ++length) {
        text.append("[").append(upper, 0, length).append("]\n");
        text.append(lower, 0, length).append("=").append(std::to_string(length)).append("\n");
    }
    const IniDocument document = IniDocument::parse(text);
    for (std::size_t length = 1; length <= upper.size(); ++length) {
        // The cases are swapped against the stored text: the section is asked for in small letters
        // and the key in capitals. Each length therefore tests folding in both directions.
        EXPECT_EQ(document.readInteger(lower.substr(0, length), upper.substr(0, length), 0),
                  static_cast<int>(length));
    }
    // '@' and '[' are next to the capitals, '`' and '{' next to the small letters:
    // they are not letters and do not fold.
    const IniDocument symbols = IniDocument::parse("[a@]\nk[=1\n");
    EXPECT_EQ(symbols.readString("A@", "K[", ""), "1");
    // '@' and '`' differ only in the bit that also separates 'A' from 'a', and so do '[' and '{'.
    // Folding by that bit alone, without checking for a letter, would make these lookups succeed.
    EXPECT_EQ(symbols.readString("a`", "k[", "none"), "none");
    EXPECT_EQ(symbols.readString("a@", "k{", "none"), "none");
}

TEST(IniDocumentRead, NamesAndValuesAreTrimmedOfBlanksAndTabs) {
    // The header has blanks before '[', inside the brackets and after ']', and the key line mixes
    // tabs and blanks around the name and the value. None of them may show up in the results.
    const IniDocument document = IniDocument::parse("  [ Sec ]  \n\t Key \t=\t value \t\n");
    EXPECT_EQ(document.sectionNames(), Names{"Sec"});
    EXPECT_EQ(document.keyNames("Sec"), Names{"Key"});
    EXPECT_EQ(document.readString(" Sec ", "Key", ""), "value");
}

struct IntegerCase {
    const char* value;
    int expected;
};

class IniDocumentReadInteger : public ::testing::TestWithParam<IntegerCase> {};

// The default of -99 is not the numeric result of any row in the table, so getting it back can
// only mean that the text was rejected as a number.
TEST_P(IniDocumentReadInteger, ConvertsDecimalOrGivesTheDefault) {
    const IntegerCase& c = GetParam();
    const IniDocument document = IniDocument::parse(std::string("[s]\nk=") + c.value + "\n");
    EXPECT_EQ(document.readInteger("s", "k", -99), c.expected) << "value \"" << c.value << "\"";
}

// Both ends of the int range are accepted, and one step beyond either gives the default, not a
// clamped or wrapped number. The whole value has to be a number: "12abc" is not read as 12, and
// hexadecimal forms, doubled signs, lone signs and full-width digits are rejected.
INSTANTIATE_TEST_SUITE_P(
    Table, IniDocumentReadInteger,
    ::testing::Values(IntegerCase{"12", 12}, IntegerCase{"  12\t", 12}, IntegerCase{"-7", -7},
                      IntegerCase{"+5", 5}, IntegerCase{"007", 7}, IntegerCase{"0", 0},
                      IntegerCase{"2147483647", INT_MAX}, IntegerCase{"-2147483648", INT_MIN},
                      IntegerCase{"2147483648", -99}, IntegerCase{"-2147483649", -99},
                      IntegerCase{"99999999999999999999", -99}, IntegerCase{"12abc", -99},
                      IntegerCase{"", -99}, IntegerCase{"0x10", -99}, IntegerCase{"$10", -99},
                      IntegerCase{"1.5", -99}, IntegerCase{"1 2", -99}, IntegerCase{"- 5", -99},
                      IntegerCase{"+-5", -99}, IntegerCase{"+", -99}, IntegerCase{"-", -99},
                      IntegerCase{"yes", -99}, IntegerCase{"１２", -99}));

TEST(IniDocumentReadIntegerAbsent, GivesTheDefault) {
    const IniDocument document = IniDocument::parse("[s]\nother=1\n");
    EXPECT_EQ(document.readInteger("s", "k", 60), 60);
    // Here the section itself is absent, not only the key, and the caller's default must come back
    // all the same.
    EXPECT_EQ(document.readInteger("none", "k", 5000), 5000);
}

struct BoolCase {
    const char* line;  // nullptr: the key is absent
    bool defaultValue;
    bool expected;
};

class IniDocumentReadBool : public ::testing::TestWithParam<BoolCase> {};

TEST_P(IniDocumentReadBool, NonZeroIsTrueAndNonNumbersGiveTheDefault) {
    const BoolCase& c = GetParam();
    std::string text = "[s]\n";
    // With a null line the key is left out altogether, while an empty line gives "k=", a key that
    // is present without a value. Both yield the default, the second because an empty value is not
    // a number.
    if (c.line != nullptr) text += std::string("k=") + c.line + "\n";
    const IniDocument document = IniDocument::parse(text);
    EXPECT_EQ(document.readBool("s", "k", c.defaultValue), c.expected)
        << "value " << (c.line ? c.line : "(absent)") << ", default " << c.defaultValue;
}

// Each numeric row carries the opposite default, so a conversion that fell back to the default
// would fail. "yes" and "" appear with both defaults to show that the result follows the default
// and is not fixed at false.
INSTANTIATE_TEST_SUITE_P(
    Table, IniDocumentReadBool,
    ::testing::Values(BoolCase{"1", false, true}, BoolCase{"0", true, false},
                      BoolCase{"2", false, true}, BoolCase{"-1", false, true},
                      BoolCase{" 0 ", true, false}, BoolCase{"yes", false, false},
                      BoolCase{"yes", true, true}, BoolCase{"true", false, false},
                      BoolCase{"", true, true}, BoolCase{"", false, false},
                      BoolCase{nullptr, true, true}, BoolCase{nullptr, false, false}));

TEST(IniDocumentRead, LoneCarriageReturnEndsALineLikeLfAndCrLf) {
    // Old Mac files end every line with CR; a CR inside a line must not hide the keys
    // after it.
    const IniDocument document = IniDocument::parse("[s]\rab=1\rcd=2\r\nef=3\n\r[t]\rgh=4\r\rij=5");
    // The text mixes all the line ends. "\r\n" counts as one, while "\n\r" and "\r\r" are two line
    // ends with an empty line between them, and such empty lines must not disturb the sections or
    // keys around them.
    EXPECT_EQ(document.sectionNames(), (Names{"s", "t"}));
    EXPECT_EQ(document.keyNames("s"), (Names{"ab", "cd", "ef"}));
    EXPECT_EQ(document.keyNames("t"), (Names{"gh", "ij"}));
    EXPECT_EQ(document.readString("s", "ab", ""), "1");
    EXPECT_EQ(document.readString("t", "ij", ""), "5");
    // Conversion is about the encoding only. Unusual line ends in valid UTF-8 text do not set the
    // flag.
    EXPECT_FALSE(document.convertedOnLoad());
}

TEST(IniDocumentRead, CallersNamesAreTrimmedAndCutLikeTheFilesNames) {
    const IniDocument document =
        IniDocument::parse("[item_12345678]\nIsUseAlarmSound=1\n[中文节]\n键名=2\n");
    struct Lookup {
        std::string section;
        std::string key;
        int expected;  // 0: absent
    };
    // A caller's name is cut at its first CR or LF and then trimmed, so "item_12345678\rjunk"
    // still finds the section. "IsUseAlarm\rSound" becomes "IsUseAlarm", which is not stored. The
    // section names one digit shorter and one digit longer show that neither a prefix nor an
    // extension matches.
    const Lookup lookups[] = {
        {"item_12345678", "IsUseAlarmSound", 1},
        {"ITEM_12345678", "isusealarmsound", 1},
        {" item_12345678\t", "\tIsUseAlarmSound ", 1},
        {"item_12345678\rjunk", "IsUseAlarmSound\nmore", 1},
        {"item_12345678\r\n", "IsUseAlarm\rSound", 0},
        {"item_1234567", "IsUseAlarmSound", 0},
        {"item_123456789", "IsUseAlarmSound", 0},
        {"中文节", "键名", 2},
        {" 中文节", "键名\r\n", 2},
        {"中文节\rx", " 键名 ", 2},
    };
    for (const Lookup& lookup : lookups) {
        // The default 0 stands for absence. The stored values are 1 and 2, so a found key cannot
        // be mistaken for a missing one.
        EXPECT_EQ(document.readInteger(lookup.section, lookup.key, 0), lookup.expected)
            << "[" << lookup.section << "] " << lookup.key;
    }
}

TEST(IniDocumentRead, SectionsAndKeysInFileOrderFirstSpellingOnce) {
    const IniDocument document =
        IniDocument::parse("[b]\nz=1\na=2\nZ=3\nm=4\n[A]\nk=1\n[B]\nlate=1\n[c]\n");
    // [B] repeats [b] in another case, so it adds no name of its own, and the spelling seen first
    // is reported.
    EXPECT_EQ(document.sectionNames(), (Names{"b", "A", "c"}));
    // Z=3 repeats z and is left out, and "late", which stands under the repeated header, is not
    // listed either.
    EXPECT_EQ(document.keyNames("B"), (Names{"z", "a", "m"}));
    EXPECT_EQ(document.keyNames("c"), Names{});
    EXPECT_EQ(document.keyNames("missing"), Names{});
    // The first of repeated keys and of repeated sections is the one read.
    EXPECT_EQ(document.readString("b", "z", ""), "1");
    EXPECT_EQ(document.readString("b", "late", "absent"), "absent");
}

// The pass over every section sees what the names and the lookups by name see, erased
// sections and repeated headers included.
TEST(IniDocumentRead, EverySectionPassMatchesTheLookupsByName) {
    IniDocument document =
        IniDocument::parse("[b]\nz=1\n[gone]\nz=9\n[A]\nz=2\n[B]\nz=3\n[c]\nz=4\n[GONE]\nz=8\n");
    // The erased name occurs twice, as [gone] and [GONE]. If only the first were removed, the
    // second would become visible and the pass below would visit it.
    document.eraseSection("gone");
    document.writeString("new", "z", "5");
    Names visited;
    std::vector<int> values;
    document.forEachSection([&](std::string_view name, const IniDocument::SectionReader& section) {
        // The callback receives a view of the name, so a copy is stored for the comparisons made
        // after the pass has ended.
        visited.emplace_back(name);
        values.push_back(section.readInteger("Z", -1));
    });
    EXPECT_EQ(visited, document.sectionNames());
    EXPECT_EQ(visited, (Names{"b", "A", "c", "new"}));
    // The missing numbers tell what was skipped: 3 belongs to the repeated header [B], while 9 and
    // 8 belong to the two erased sections. A -1 would mean that a visited section's key was not
    // found.
    EXPECT_EQ(values, (std::vector<int>{1, 2, 4, 5}));
    EXPECT_EQ(document.sectionCount(), 4u);
}

// Repeats a whole piece of text. The string constructor taking a count and a char cannot do this
// for characters that need several UTF-8 bytes. A count of zero gives an empty string.
std::string Repeat(std::string_view piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// A section's reader, in the pass over every section and by name, reads what the rules
// say: the first line of a name, names compared ignoring case and trimmed, values
// limited, a repeated header's keys unseen, and after edits that delete, replace and
// add key lines.
TEST(IniDocumentRead, SectionReaderFollowsTheRulesAfterEdits) {
    IniDocument document = IniDocument::parse(
        "top=0\n[s]\na=1\n;c\nb = 2 \nA=3\nc=\t4\t\nlong=" + std::string(3000, 'z') +
        "\ndup=first\nDup=second\nn= 12 \n\n[S]\nx=hidden\nadded=no\n[t]\nx=5\n");
    document.deleteKey("s", "a");               // the repeated "A=3" becomes the key
    document.writeString("s", "b", "22");       // replaced where it stands
    document.writeString("s", "added", "new");  // a line after the last key
    // The expectations are kept in one lambda because they are applied twice, to the reader handed
    // out by the pass and to the one fetched by name.
    const auto expectRules = [](const IniDocument::SectionReader& s) {
        EXPECT_EQ(s.readString("a", "default"), "3");
        EXPECT_EQ(s.readInteger("B", 0), 22);
        EXPECT_EQ(s.readString(" c ", "default"), "4");
        EXPECT_EQ(s.readString("missing", "default"), "default");
        EXPECT_EQ(s.readInteger("missing", -7), -7);
        EXPECT_TRUE(s.readBool("missing", true));
        // 3000 letters are stored, and reading stops at 2047.
        EXPECT_EQ(s.readString("long", ""), std::string(2047, 'z'));
        EXPECT_EQ(s.readString("x", "unseen"), "unseen");  // only under the repeated header
        EXPECT_EQ(s.readString("dup", ""), "first");
        EXPECT_EQ(s.readString("DUP", ""), "first");
        EXPECT_EQ(s.readInteger("n", 0), 12);
        EXPECT_TRUE(s.readBool("top", true));  // above the first header: in no section
        // The text already has "added=no", but under the repeated header [S]. The write must not
        // take that line for the key; it adds a new one to the first section, and that is the one
        // read here.
        EXPECT_EQ(s.readString("added", ""), "new");
    };
    Names visited;
    document.forEachSection([&](std::string_view name, const IniDocument::SectionReader& section) {
        visited.emplace_back(name);
        if (name == "s") expectRules(section);
    });
    EXPECT_EQ(visited, (Names{"s", "t"}));
    expectRules(document.reader("S"));
    EXPECT_EQ(document.reader("missing").readString("a", "default"), "default");
    // With "a=1" deleted, the first line of that name is "A=3", so the name takes its new place
    // after b and its new spelling. The added key follows n, the last key before the repeated
    // header.
    EXPECT_EQ(document.keyNames("s"), (Names{"b", "A", "c", "long", "dup", "n", "added"}));
}

// Values are read back as at most 2047 characters counted as UTF-16 units, the way the
// Windows program counted them: a Chinese character is one, a character beyond the
// Basic Multilingual Plane two, and no character is ever split.
struct LimitCase {
    // Becomes part of the generated test's name, so it must be non-empty, unique in the table and
    // made of ASCII letters and digits.
    const char* name;
    std::string stored;
    std::string read;
};

class IniDocumentValueLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(IniDocumentValueLimit, ReadsAtMost2047Utf16Units) {
    const LimitCase& c = GetParam();
    IniDocument document = IniDocument::parse("[s]\nk=" + c.stored + "\nnext=1\n");
    EXPECT_EQ(document.readString("s", "k", ""), c.read);
    EXPECT_EQ(document.find("s", "k"), std::optional<std::string>(c.read));
    // A default value is limited the same way.
    EXPECT_EQ(document.readString("s", "absent", c.stored), c.read);
    // The file keeps the whole value.
    document.writeString("s", "other", "x");
    // The line is searched for with its line break, so a value cut short in the output would not
    // match.
    EXPECT_NE(document.serialize().find("k=" + c.stored + "\n"), std::string::npos);
}

// The rows lie on both sides of the limit. 2047 Chinese characters take 6141 bytes and are still
// read whole, so bytes are not what is counted. In ChineseAfterAscii, 2046 letters and one Chinese
// character make 2047 units and the next character is dropped. In EmojiFillsExactly, 1 + 2 * 1023
// is 2047, which leaves no room for the final b.
INSTANTIATE_TEST_SUITE_P(
    Values, IniDocumentValueLimit,
    ::testing::Values(LimitCase{"Ascii2047", std::string(2047, 'b'), std::string(2047, 'b')},
                      LimitCase{"Ascii3000", std::string(3000, 'a'), std::string(2047, 'a')},
                      LimitCase{"Chinese2047", Repeat("中", 2047), Repeat("中", 2047)},
                      LimitCase{"Chinese2048", Repeat("中", 2048), Repeat("中", 2047)},
                      LimitCase{"TwoByte2048", Repeat("é", 2048), Repeat("é", 2047)},
                      LimitCase{"ChineseAfterAscii", std::string(2046, 'a') + "中文",
                                std::string(2046, 'a') + "中"},
                      // 1023 emoji are 2046 units; the 1024th would need units 2047 and 2048.
                      LimitCase{"EmojiNeverSplit", Repeat("😀", 1024), Repeat("😀", 1023)},
                      LimitCase{"EmojiFillsExactly",
                                std::string("a").append(Repeat("😀", 1023)).append("b"),
                                std::string("a").append(Repeat("😀", 1023))}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

TEST(IniDocumentWrite, ReplacesAValueWhereItStands) {
    IniDocument document = IniDocument::parse("; head\n[s]\nA = old \n; note\nB=2\n[t]\nA=keep\n");
    document.writeString("S", "a", "new");
    document.writeInteger("s", "b", -12);
    // Only the value's text is exchanged. The key keeps its spelling and the blanks around '=',
    // but the blank after the old value goes. The key A under [t] is untouched, since the search
    // ends with the section.
    EXPECT_EQ(document.serialize(), "; head\n[s]\nA = new\n; note\nB=-12\n[t]\nA=keep\n");
}

TEST(IniDocumentWrite, NewKeyGoesAfterTheLastKeyOfItsSection) {
    IniDocument document =
        IniDocument::parse("[s]\na=1\n; comment about s\n\n[empty]\n\n[t]\nb=2\n");
    document.writeString("s", "new", "x");
    document.writeBool("empty", "flag", true);
    document.writeBool("t", "flag", false);
    // The insertion point is the last key line, not the end of the section, so the comment and the
    // blank line stay behind the new key. A section without keys gets its first one directly below
    // the header.
    EXPECT_EQ(document.serialize(),
              "[s]\na=1\nnew=x\n; comment about s\n\n[empty]\nflag=1\n\n[t]\nb=2\nflag=0\n");
    EXPECT_EQ(document.keyNames("s"), (Names{"a", "new"}));
}

TEST(IniDocumentWrite, InsertingIntoAMiddleSectionLeavesItsNeighboursAndCopiesAlone) {
    const std::string text = "[a]\nk=1\n[b]\nk=2\n; about b\n[c]\nk=3\n";
    IniDocument document = IniDocument::parse(text);
    // Copied before any edit, so that the checks at the end can show that editing one document
    // does not reach into the other.
    const IniDocument copy = document;
    document.writeString("b", "new", "x");
    document.writeString("b", "k", "22");
    // Comes after a line was inserted into [b], which moves everything below it. The write must
    // land in [c] at its new position, not where the section stood when the text was parsed.
    document.writeString("c", "more", "y");
    EXPECT_EQ(document.serialize(), "[a]\nk=1\n[b]\nk=22\nnew=x\n; about b\n[c]\nk=3\nmore=y\n");
    EXPECT_EQ(document.readString("a", "k", ""), "1");
    EXPECT_EQ(document.readString("b", "new", ""), "x");
    EXPECT_EQ(document.readString("c", "k", ""), "3");
    EXPECT_EQ(document.keyNames("b"), (Names{"k", "new"}));
    EXPECT_EQ(copy.serialize(), text);
    EXPECT_EQ(copy.readString("b", "new", "none"), "none");
}

TEST(IniDocumentWrite, NewSectionGoesToTheEnd) {
    IniDocument document = IniDocument::parse("[a]\nk=1");  // no final line break
    document.writeString("b", "k", "2");
    document.writeString("a", "j", "3");
    // The last line had no line break and is given one before [b] is added; otherwise the header
    // would run on from "k=1". The later key j still goes into [a], ahead of the new section.
    EXPECT_EQ(document.serialize(), "[a]\nk=1\nj=3\n[b]\nk=2\n");
    EXPECT_EQ(document.sectionNames(), (Names{"a", "b"}));
}

TEST(IniDocumentWrite, ValueIsCutAtTheFirstLineBreak) {
    IniDocument document;
    document.writeString("s", "a", "first\nsecond=evil\n[x]");
    document.writeString("s", "b", "one\rtwo");
    // The value begins with a line break, so nothing is left after the cut. The key is still
    // written, with an empty value.
    document.writeString("s", "c", "\r\nall gone");
    // Uncut, the value of a would have put "second=evil" and "[x]" into the file as lines of their
    // own, which the next parse would take for a key and a section.
    EXPECT_EQ(document.serialize(), "[s]\na=first\nb=one\nc=\n");
    EXPECT_EQ(document.sectionNames(), Names{"s"});
}

TEST(IniDocumentWrite, NamesThatCannotBeReadBackAreRefused) {
    // Each of these would come back as something else or not at all. "a=b" written with the value
    // v gives "a=b=v", which reads as key a with the value "b=v", and a leading ';' or '#' marks a
    // comment.
    for (const char* key : {"", "  ", "a=b", ";c", "#c", "[x]"}) {
        EXPECT_FALSE(IniDocument::isValidKeyName(key)) << key;
        IniDocument document = IniDocument::parse("[s]\n");
        // The document ignores a refused name without reporting it. The caller has to ask
        // isValidKeyName, or use the file object, whose write returns a failure for such a name.
        document.writeString("s", key, "v");
        EXPECT_EQ(document.serialize(), "[s]\n") << key;
    }
    // Outer blanks do not make a name invalid, because names are trimmed anyway.
    EXPECT_TRUE(IniDocument::isValidKeyName(" Topic "));
}

TEST(IniDocumentWrite, WrittenSectionNamesReadBack) {
    IniDocument document;
    // Section names are less restricted than key names: '=' and even an empty name are accepted.
    // "a]b" shows that a name does not end at its first ']'.
    for (const char* name : {"plain", " padded ", "a]b", "[x", "", "a=b", "中文"}) {
        document.writeString(name, "k", "v");
    }
    const Names expected{"plain", "padded", "a]b", "[x", "", "a=b", "中文"};
    EXPECT_EQ(document.sectionNames(), expected);
    // Comparing against the parsed output proves that the brackets written around each name are
    // understood again, not merely that the names were remembered in memory.
    EXPECT_EQ(IniDocument::parse(document.serialize()).sectionNames(), expected);
}

TEST(IniDocumentWrite, InvalidUtf8InAValueIsReplacedSoTheFileStaysUtf8) {
    IniDocument document = IniDocument::parse("[s]\nTopic=中文\n");
    // The literal is split because a hexadecimal escape takes in all following hex digits, so
    // "\xFFb" would be read as one escape.
    document.writeString("s", "bad",
                         "a\xFF"
                         "b");
    const std::string bytes = document.serialize();
    // Had the byte 0xFF been written as it was, the file would no longer be valid UTF-8 and the
    // next parse would convert it.
    EXPECT_TRUE(IsValidUtf8(bytes));
    const IniDocument reread = IniDocument::parse(bytes);
    EXPECT_EQ(reread.readString("s", "Topic", ""), "中文");
    // The single bad byte becomes one U+FFFD, the bytes EF BF BD, and the letters on both sides
    // stay.
    EXPECT_EQ(reread.readString("s", "bad", ""),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(IniDocumentErase, RemovesTheSectionAndItsRepeatedHeaders) {
    IniDocument document =
        IniDocument::parse("[a]\nk=1\n; a's comment\n[b]\nk=2\n[A]\nk=3\nstray line\n[c]\nk=4\n");
    document.eraseSection("a");
    // Everything from a header to the next one goes with it, including the comment and the stray
    // line without '='. The part under [A] goes too; otherwise it would turn up as the first
    // section of that name.
    EXPECT_EQ(document.serialize(), "[b]\nk=2\n[c]\nk=4\n");
    EXPECT_EQ(document.sectionNames(), (Names{"b", "c"}));
    EXPECT_FALSE(document.hasSection("A"));
    EXPECT_EQ(document.readString("a", "k", "gone"), "gone");
    // Written again, it is a new section at the end.
    document.writeString("a", "k", "5");
    EXPECT_EQ(document.sectionNames(), (Names{"b", "c", "a"}));
    EXPECT_EQ(document.serialize(), "[b]\nk=2\n[c]\nk=4\n[a]\nk=5\n");
}

TEST(IniDocumentErase, ManySectionsOfOneDocument) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "[item_" + std::to_string(i) + "]\nTopic=t\n";
    IniDocument document = IniDocument::parse(text);
    for (int i = 0; i < 2000; ++i) {
        // Keeps every third section, so erased and kept ones alternate over the whole document and
        // lookups have to stay right while many lines disappear.
        if (i % 3 != 0) document.eraseSection("item_" + std::to_string(i));
    }
    const Names names = document.sectionNames();
    // The multiples of 3 from 0 to 1998 are 667 numbers. This is an ASSERT because front() and
    // back() below must not be called on an empty list.
    ASSERT_EQ(names.size(), 667u);
    EXPECT_EQ(names.front(), "item_0");
    EXPECT_EQ(names.back(), "item_1998");
    EXPECT_EQ(IniDocument::parse(document.serialize()).sectionNames(), names);
}

// Small sections are searched line by line, large ones through a table: both must
// agree on which of repeated keys counts.
class IniDocumentDeleteRepeatedKey : public ::testing::TestWithParam<int> {};

TEST_P(IniDocumentDeleteRepeatedKey, RemovesOnlyThatLine) {
    std::string filler;
    Names fillerNames;
    // The parameter is the number of unrelated keys put before the repeated ones, giving a section
    // of 4 or of 44 key lines while the rest of the test stays the same.
    for (int i = 0; i < GetParam(); ++i) {
        const std::string name = std::string("f").append(std::to_string(i));
        filler += name + "=x\n";
        fillerNames.push_back(name);
    }
    IniDocument document =
        IniDocument::parse("[s]\n" + filler + "a=1\n;c\nb=2\nA=3\nB=4\n[t]\na=5\n");
    // Takes the list by value and puts the filler names in front, so the expectations below read
    // alike for both section sizes.
    const auto withFiller = [&](Names names) {
        names.insert(names.begin(), fillerNames.begin(), fillerNames.end());
        return names;
    };
    EXPECT_EQ(document.keyNames("s"), withFiller({"a", "b"}));
    EXPECT_EQ(document.readString("s", "B", ""), "2");
    document.deleteKey("S", "A");
    // Only the first line of that name goes. "A=3" further down and the key a in [t] stay where
    // they are.
    EXPECT_EQ(document.serialize(), "[s]\n" + filler + ";c\nb=2\nA=3\nB=4\n[t]\na=5\n");
    // The repeated key below now is the key.
    EXPECT_EQ(document.readString("s", "a", ""), "3");
    // The key is now listed at the place and in the spelling of the remaining line, after b.
    EXPECT_EQ(document.keyNames("s"), withFiller({"b", "A"}));
    document.deleteKey("s", "a");
    EXPECT_EQ(document.readString("s", "a", "gone"), "gone");
    EXPECT_EQ(document.keyNames("s"), withFiller({"b"}));
    // Deleting or erasing something that is not there must not count as a change, so the counter
    // is compared around three such calls.
    const std::uint64_t changes = document.changeCount();
    document.deleteKey("s", "missing");
    document.deleteKey("missing", "a");
    document.eraseSection("missing");
    EXPECT_EQ(document.changeCount(), changes);
    EXPECT_EQ(document.readString("t", "a", ""), "5");
}

INSTANTIATE_TEST_SUITE_P(SectionSizes, IniDocumentDeleteRepeatedKey, ::testing::Values(0, 40));

TEST(IniDocumentEdit, LongRunOfEditsAgreesWithASimpleModel) {
    // Many writes, deletes and erasures of one document, checked after every step
    // against lists kept here: names are looked up through tables that reuse and
    // regrow their slots, which this drives through many rounds.
    IniDocument document = IniDocument::parse("[keep]\nk=1\n");
    // This list and keys below form the model: keys[i] holds the key names of sections[i]. Both
    // must grow and shrink together, or the indexes no longer match.
    Names sections{"keep"};
    std::vector<Names> keys{{"k"}};
    // Gives sections.size() for an unknown name, and the code below uses that value as the sign
    // that the section is absent.
    const auto sectionAt = [&](const std::string& name) {
        return static_cast<std::size_t>(std::find(sections.begin(), sections.end(), name) -
                                        sections.begin());
    };
    for (int step = 0; step < 3000; ++step) {
        // The section, the key and the kind of step repeat with periods 7, 41 and 5. These have no
        // common factor, so each combination comes up once in 1435 steps and the loop covers them
        // all at least twice. Step 8, for example, deletes Key22 from Sec1.
        const std::string section = "Sec" + std::to_string(step % 7);
        const std::string key = "Key" + std::to_string((step * 13) % 41);
        std::size_t at = sectionAt(section);
        switch (step % 5) {
            case 0:
            case 1:
            case 2: {
                document.writeInteger(section, key, step);
                // The index was taken before the write. For a new section it equals the old size,
                // so once both lists have grown, keys[at] is the entry just added.
                if (at == sections.size()) {
                    sections.push_back(section);
                    keys.emplace_back();
                }
                Names& names = keys[at];
                // A key already present keeps its place when it is written again; only a new one
                // goes to the end, as in the document.
                if (std::find(names.begin(), names.end(), key) == names.end()) names.push_back(key);
                ASSERT_EQ(document.readInteger(section, key, -1), step);
                break;
            }
            case 3:
                // The section stays in the model even when its last key is gone, because deleting
                // keys does not remove the header.
                document.deleteKey(section, key);
                if (at < sections.size()) std::erase(keys[at], key);
                ASSERT_EQ(document.readInteger(section, key, -1), -1);
                break;
            case 4:
                // True for steps 4, 39, 74 and so on, all of which fall on Sec4. That section is
                // erased time and again and comes back at the end of the document with the next
                // write to it. The other steps of this kind change nothing.
                if (step % 35 == 4) {
                    document.eraseSection(section);
                    if (at < sections.size()) {
                        sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(at));
                        keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(at));
                    }
                }
                break;
        }
        ASSERT_EQ(document.sectionNames(), sections) << "step " << step;
        // The step may have added or removed the section, so the index from before it cannot be
        // used again.
        at = sectionAt(section);
        ASSERT_EQ(document.keyNames(section), at < keys.size() ? keys[at] : Names{})
            << "step " << step;
    }
    // After the last step the text itself is checked: parsed afresh, it must give the same
    // sections and keys as the edited document did.
    const IniDocument reread = IniDocument::parse(document.serialize());
    EXPECT_EQ(reread.sectionNames(), sections);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        EXPECT_EQ(reread.keyNames(sections[i]), keys[i]);
    }
    EXPECT_EQ(reread.readString("KEEP", "K", ""), "1");
}

TEST(IniDocumentDeleteKey, ThenWriteAddsItAtTheEndOfTheSection) {
    // The picture list is rewritten this way: ScenePath0 deleted, then written again
    // after a key of another name.
    IniDocument document = IniDocument::parse("[ScenePic]\nScenePath0=/a.jpg\nfoo=/b.jpg\n");
    document.deleteKey("ScenePic", "ScenePath0");
    // ScenePath1 does not exist. Deleting it has to be harmless and must not take another line
    // with it.
    document.deleteKey("ScenePic", "ScenePath1");
    document.writeString("ScenePic", "ScenePath0", "/c.jpg");
    // A deleted key leaves no reserved place. Written again it is a new key and goes behind foo,
    // so the order of the list changes.
    EXPECT_EQ(document.keyNames("ScenePic"), (Names{"foo", "ScenePath0"}));
    EXPECT_EQ(document.serialize(), "[ScenePic]\nfoo=/b.jpg\nScenePath0=/c.jpg\n");
}

// --- Line endings, byte order mark, encodings -----------------------------------

TEST(IniDocumentFormat, CrLfFileKeepsCrLfAndNewLinesUseIt) {
    IniDocument document = IniDocument::parse("[s]\r\na=1\r\n\r\n[t]\r\nb=2\r\n");
    document.writeString("s", "a", "9");
    document.writeString("s", "new", "x");
    document.writeString("u", "c", "3");
    // The insertion in [s], the value replaced there and the new section at the end all use CRLF,
    // and the empty line between the sections stays in its place.
    EXPECT_EQ(document.serialize(), "[s]\r\na=9\r\nnew=x\r\n\r\n[t]\r\nb=2\r\n[u]\r\nc=3\r\n");
}

TEST(IniDocumentFormat, MixedLineEndingsStayAsTheyAre) {
    const std::string text = "[s]\r\na=1\nb=2\rb2=x\r\nc=3";
    IniDocument document = IniDocument::parse(text);
    document.writeString("t", "k", "v");
    // The text uses CRLF, LF and a lone CR and has no final line break. Its first line end is
    // CRLF, so the missing break and both added lines take that form, while the old bytes stay as
    // they were.
    EXPECT_EQ(document.serialize(), text + "\r\n[t]\r\nk=v\r\n");
    // The first line end is the one new lines take, a lone CR too.
    IniDocument cr = IniDocument::parse("[s]\ra=1\r");
    cr.writeString("s", "b", "2");
    EXPECT_EQ(cr.serialize(), "[s]\ra=1\rb=2\r");
}

TEST(IniDocumentFormat, ByteOrderMarkIsKeptAndAddedOnlyWhereTextCouldBeMisread) {
    IniDocument withBom = IniDocument::parse("\xEF\xBB\xBF[s]\na=1\n");
    // The mark must not be taken as part of the first line, or the header would not be recognised.
    EXPECT_EQ(withBom.sectionNames(), Names{"s"});
    withBom.writeString("s", "b", "2");
    EXPECT_EQ(withBom.serialize(), "\xEF\xBB\xBF[s]\na=1\nb=2\n");
    IniDocument fresh;
    fresh.writeString("s", "a", "中文");
    fresh.writeString("s", "b", "Café 25°C");
    // Neither the Chinese text nor the accented Western text causes a mark to be added.
    EXPECT_EQ(fresh.serialize(), "[s]\na=中文\nb=Café 25°C\n");
    // Hebrew whose bytes are also Chinese in code page 936: the mark keeps it Hebrew.
    fresh.writeString("s", "c", "צרפת");
    // One such value is enough for the whole file to start with the mark, although the other lines
    // were fine without it.
    EXPECT_EQ(fresh.serialize(), "\xEF\xBB\xBF[s]\na=中文\nb=Café 25°C\nc=צרפת\n");
    EXPECT_EQ(IniDocument::parse(fresh.serialize()).readString("s", "c", ""), "צרפת");
    // The counterpart of the check above: the same Hebrew bytes without the mark are decoded as
    // something else. This ambiguity is the reason for adding it.
    EXPECT_NE(IniDocument::parse("[s]\nc=צרפת\n").readString("s", "c", ""), "צרפת");
}

TEST(IniDocumentFormat, Gb18030FileIsDecodedAndWrittenBackAsUtf8) {
    // "[中文]\n名称=中文\n提示音=1\n" as the Windows program wrote it.
    const std::string gb =
        "[\xD6\xD0\xCE\xC4]\r\n\xC3\xFB\xB3\xC6=\xD6\xD0\xCE\xC4\r\n"
        "\xCC\xE1\xCA\xBE\xD2\xF4=1\r\n; \xD6\xD0\r\n";
    // The section name, two key names, a value and the comment all hold GB bytes. The whole text
    // has to be decoded, not only the values, or lookups by Chinese names would fail.
    IniDocument document = IniDocument::parse(gb);
    EXPECT_EQ(document.sectionNames(), Names{"中文"});
    EXPECT_EQ(document.readString("中文", "名称", ""), "中文");
    EXPECT_TRUE(document.readBool("中文", "提示音", false));
    document.writeString("中文", "名称", "新");
    // With the UTF-8 byte order mark, so that the next read takes it as UTF-8 whole.
    EXPECT_EQ(document.serialize(), "\xEF\xBB\xBF[中文]\r\n名称=新\r\n提示音=1\r\n; 中\r\n");
}

TEST(IniDocumentFormat, BytesOfNoCharacterBecomeReplacementCharacters) {
    // 0xFF starts no character in either encoding; a lone lead byte ends the file.
    // The readable text around them stays.
    const std::string bytes = "[s]\nbad=\xFFx\xFFy\n[t]\nlast=\xD6";
    IniDocument document = IniDocument::parse(bytes);
    // Replacing bytes counts as a conversion, so a later write through the file object will keep
    // the original, which the replacement characters cannot restore.
    EXPECT_TRUE(document.convertedOnLoad());
    EXPECT_EQ(document.sectionNames(), (Names{"s", "t"}));
    EXPECT_EQ(document.readString("s", "bad", ""), "\xEF\xBF\xBDx\xEF\xBF\xBDy");
    EXPECT_EQ(document.readString("t", "last", ""), "\xEF\xBF\xBD");
    document.writeString("s", "ok", "1");
    // The new key goes into [s], so the last line is not touched and still ends without a line
    // break. The output starts with the mark because the text was converted.
    EXPECT_EQ(document.serialize(),
              "\xEF\xBB\xBF[s]\nbad=\xEF\xBF\xBDx\xEF\xBF\xBDy\nok=1\n[t]\nlast=\xEF\xBF\xBD");
}

// Files the reader does not fully understand load, and a write into a new section
// keeps every byte of them.
struct MalformedCase {
    const char* name;
    std::string text;
};

class IniDocumentMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(IniDocumentMalformed, LoadsAndLosesNoLineOnTheNextWrite) {
    const std::string& text = GetParam().text;
    IniDocument document = IniDocument::parse(text);
    (void)document.sectionNames();
    // A new section goes to the end, so the expected output is simply the old text with the new
    // lines after it. Any line that was dropped or reformatted would show up in the comparison.
    document.writeString("added", "k", "v");
    const std::string written = document.serialize();
    // An unfinished last line has to be closed before the new header. Empty text has no line to
    // close, and adding a break there would leave an empty line at the top.
    const bool openLastLine = !text.empty() && text.back() != '\n';
    EXPECT_EQ(written, text + (openLastLine ? "\n" : "") + "[added]\nk=v\n");
}

// These texts end in LF or in no line break at all, which is what the expected output above
// assumes. NulBytes passes its length of 12 explicitly, because a string built from the bare
// literal would end at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Files, IniDocumentMalformed,
    ::testing::Values(
        MalformedCase{"Empty", ""}, MalformedCase{"NoSections", "a=1\njust text\n"},
        MalformedCase{"KeysBeforeAnySection", "k=1\n; c\n[s]\nk=2\n"},
        MalformedCase{"LinesWithoutEquals", "[s]\nno equals here\n=nokey\n[unclosed\n"},
        MalformedCase{"RepeatedSectionsAndKeys", "[s]\nk=1\nk=2\n[t]\n[S]\nk=3\n"},
        MalformedCase{"CommentsAndBlanks", "# hash\n  ; semi\n\t\n\n[s] ; trailing\nk=1\n"},
        MalformedCase{"NoFinalLineBreak", "[s]\nk=1"},
        MalformedCase{"NulBytes", std::string("[s]\nk=a\0b\n\0\n", 12)},
        MalformedCase{"OneMegabyteLine", "[s]\nbig=" + std::string(1 << 20, 'x') + "\nk=1\n"},
        MalformedCase{"OneMegabyteLineWithoutEquals", std::string(1 << 20, '[') + "\n"}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

// --- Every file a user may have -------------------------------------------------

struct StoredValue {
    const char* section;
    const char* key;
    const char* value;
};

struct FixtureCase {
    const char* file;  // in tests/core/fixtures/ini, made by make_fixtures.sh
    bool converted;    // not UTF-8 as it stands, so the first rewrite keeps the original
    std::vector<StoredValue> values;
};

// Each file loads as its author wrote it; a rewrite gives UTF-8 that reads back the
// same, with nothing turned into U+FFFD, and keeps a converted file's bytes once.
TEST(IniFileFixtures, EveryFileReadsAsWrittenAndARewriteLosesNothing) {
    const FixtureCase cases[] = {
        {"gbk.ini",
         true,
         {{"item_1", "Topic", "部门例会"},
          {"item_1", "Content", "带上本周的进度报告"},
          {"item_2", "Topic", "交电费 100€"},
          {"item_2", "Content", "水费 ￥35"}}},
        {"gbk-short-topic.ini", true, {{"item_1", "Topic", "通知"}}},
        {"gb18030-extra.ini",
         true,
         {{"item_1", "Topic", "㐀先生生日 😀"}, {"item_1", "Content", "买蛋糕"}}},
        {"utf8-with-gbk-section.ini",
         true,
         {{"item_1", "Topic", "部门例会"},
          {"item_2", "Topic", "通知"},
          {"item_2", "Content", "交电费 100€"},
          {"item_3", "Topic", "体检"}}},
        {"utf8-western.ini",
         false,
         {{"item_1", "Topic", "Café à 25°C"},
          {"item_1", "Content", "Müller, © 2024"},
          {"item_2", "Content", "naïve"}}},
        {"utf8-bom.ini", false, {{"item_1", "Topic", "部门例会"}}},
        {"utf16le.ini",
         true,
         {{"item_1", "Topic", "部门例会"},
          {"item_1", "Content", "带上本周的进度报告"},
          {"item_2", "Topic", "生日 😀"}}},
        {"utf16be.ini", true, {{"item_1", "Topic", "部门例会"}}},
        {"cr-only.ini",
         false,
         {{"item_1", "Topic", "部门例会"}, {"item_1", "Content", "带上本周的进度报告"}}},
        {"mixed-line-ends.ini",
         false,
         {{"item_1", "Topic", "部门例会"},
          {"item_1", "Content", "带上"},
          {"item_1", "StartDate", "2024-03-15"},
          {"item_2", "Topic", "体检"},
          {"item_2", "Content", "空腹"}}},
    };
    const fs::path fixtures = fs::path(QUILLOT_TEST_FIXTURES) / "ini";
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.file);
        // A new folder for each fixture, so an original kept for one file cannot be mistaken for
        // that of the next.
        TempFolder folder;
        const fs::path path = folder / "System.ini";
        const fs::path original = folder / "System.ini.orig";
        const std::string bytes = ReadBytes(fixtures / c.file);
        // A missing fixture reads as an empty string, so without this stop the failures further
        // down would point at the parser and not at the missing file.
        ASSERT_FALSE(bytes.empty());
        WriteBytes(path, bytes);

        const IniDocument before = IniDocument::load(path);
        EXPECT_EQ(before.convertedOnLoad(), c.converted);
        for (const StoredValue& v : c.values) {
            EXPECT_EQ(before.readString(v.section, v.key, "absent"), v.value)
                << v.section << "/" << v.key;
        }
        // These two entries are expected in every fixture, besides the values listed for it. The
        // first is the one changed below, so its starting value must be known.
        EXPECT_EQ(before.readInteger("SysSet", "EyeSightTime", 0), 60);
        EXPECT_EQ(before.readString("item_1", "StartTime", ""), "09:30");

        const IniFile file(path);
        ASSERT_TRUE(file.writeString("SysSet", "EyeSightTime", "45"));
        const std::string written = ReadBytes(path);
        EXPECT_TRUE(IsValidUtf8(written));
        // The UTF-8 check alone would also accept text whose characters had been lost and
        // replaced, so U+FFFD is looked for separately.
        EXPECT_EQ(written.find("\xEF\xBF\xBD"), std::string::npos);
        const IniDocument after = IniDocument::load(path);
        // The rewritten file is read as it stands. If it were converted again, each write could
        // alter the text and keep one more original.
        EXPECT_FALSE(after.convertedOnLoad());
        ASSERT_EQ(after.sectionNames(), before.sectionNames());
        for (const std::string& section : before.sectionNames()) {
            ASSERT_EQ(after.keyNames(section), before.keyNames(section)) << section;
            for (const std::string& key : before.keyNames(section)) {
                if (section == "SysSet" && key == "EyeSightTime") continue;
                // Comparing the optional results also notices a key that went missing, which
                // reading with a default could hide.
                EXPECT_EQ(after.find(section, key), before.find(section, key))
                    << section << "/" << key;
            }
        }
        EXPECT_EQ(after.readInteger("SysSet", "EyeSightTime", 0), 45);

        // The original bytes stay beside the file, and a later write leaves them be.
        EXPECT_EQ(fs::exists(original), c.converted);
        // By now the file is UTF-8. This write must neither keep another copy nor overwrite the
        // first one with converted text, which the comparison below checks against the original
        // bytes.
        ASSERT_TRUE(file.writeString("SysSet", "EyeSightTime", "30"));
        if (c.converted) {
            EXPECT_EQ(ReadBytes(original), bytes);
        }
    }
}

TEST(IniFileFixtures, AnExistingOriginalIsNeverReplaced) {
    TempFolder folder;
    const fs::path path = folder / "System.ini";
    const std::string gbk = ReadBytes(fs::path(QUILLOT_TEST_FIXTURES) / "ini" / "gbk.ini");
    WriteBytes(path, gbk);
    // The name is taken by a file with other content, so the original has to go to the next name,
    // with ".1" added. Overwriting would lose what was kept before.
    WriteBytes(folder / "System.ini.orig", "kept from before");
    ASSERT_TRUE(IniFile(path).writeString("SysSet", "IsUseScene", "0"));
    EXPECT_EQ(ReadBytes(folder / "System.ini.orig"), "kept from before");
    EXPECT_EQ(ReadBytes(folder / "System.ini.orig.1"), gbk);
    EXPECT_EQ(IniFile(path).readString("item_1", "Topic", ""), "部门例会");
}

// Each legacy file put in the data file's place after the last was converted keeps
// its bytes under the next free name.
TEST(IniFileFixtures, EveryConvertedFileKeepsItsOwnOriginal) {
    TempFolder folder;
    const fs::path path = folder / "System.ini";
    const fs::path fixtures = fs::path(QUILLOT_TEST_FIXTURES) / "ini";
    // Three kinds of file that need converting: GBK, bytes that are not valid UTF-8, and UTF-16.
    // The one in the middle matters most, since its text could not be rebuilt from the converted
    // file.
    const std::string legacy[] = {ReadBytes(fixtures / "gbk.ini"),
                                  std::string("[SysSet]\nMusicPath=\xff\xfe\x80\n"),
                                  ReadBytes(fixtures / "utf16le.ini")};
    const char* const kept[] = {"System.ini.orig", "System.ini.orig.1", "System.ini.orig.2"};
    for (std::size_t i = 0; i < std::size(legacy); ++i) {
        WriteBytes(path, legacy[i]);
        ASSERT_TRUE(IniFile(path).writeString("SysSet", "IsUseScene", "1"));
        // Looks again at the originals kept in earlier rounds, so a later conversion that
        // overwrote or shifted one of them is noticed.
        for (std::size_t j = 0; j <= i; ++j) EXPECT_EQ(ReadBytes(folder / kept[j]), legacy[j]);
        // The data file and one original per round: 2 entries after the first round and 4 after
        // the third.
        EXPECT_EQ(FolderEntries(folder.path()).size(), i + 2);
    }
}

// A rewrite that failed after the original was kept leaves the file as it was, with
// its second name: the next rewrite finds the bytes kept already.
TEST(IniFileFixtures, TheSameFileIsNotKeptTwice) {
    TempFolder folder;
    const fs::path path = folder / "System.ini";
    WriteBytes(path, ReadBytes(fs::path(QUILLOT_TEST_FIXTURES) / "ini" / "gbk.ini"));
    // A hard link gives the same file a second name, which is the state left behind when a rewrite
    // stops after keeping the original but before replacing the file.
    ASSERT_EQ(::link(path.c_str(), (folder / "System.ini.orig").c_str()), 0);
    ASSERT_TRUE(IniFile(path).writeString("SysSet", "IsUseScene", "1"));
    // An entry named System.ini.orig.1 would mean that the bytes were kept a second time.
    EXPECT_EQ(FolderEntries(folder.path()), (Names{"System.ini", "System.ini.orig"}));
}

// --- Files ----------------------------------------------------------------------

TEST(IniFileOnDisk, MissingFileReadsAsEmptyAndTheFirstWriteCreatesIt) {
    TempFolder folder;
    const IniFile file(folder / "System.ini");
    EXPECT_EQ(file.readString("SysSet", "MusicPath", "d"), "d");
    EXPECT_EQ(file.readInteger("SysSet", "EyeSightTime", 60), 60);
    EXPECT_FALSE(file.readBool("SysSet", "IsUseScene", false));
    EXPECT_EQ(file.readSections(), Names{});
    EXPECT_EQ(file.readSection("ScenePic"), Names{});
    // Changing nothing creates nothing.
    EXPECT_TRUE(file.eraseSection("item_1"));
    EXPECT_TRUE(file.deleteKey("SysSet", "x"));
    EXPECT_FALSE(fs::exists(file.path()));

    ASSERT_TRUE(file.writeString("item_1", "Topic", "开会"));
    ASSERT_TRUE(file.writeInteger("item_1", "Interval", 5));
    ASSERT_TRUE(file.writeBool("item_1", "IsEveryDay", true));
    // Each call reads the file left by the one before it, so three separate writes must add up to
    // one section with its keys in the order written.
    EXPECT_EQ(ReadBytes(file.path()), "[item_1]\nTopic=开会\nInterval=5\nIsEveryDay=1\n");
    EXPECT_EQ(file.readString("item_1", "Topic", ""), "开会");
    EXPECT_EQ(file.readInteger("item_1", "Interval", 0), 5);
    EXPECT_TRUE(file.readBool("item_1", "IsEveryDay", false));
    EXPECT_EQ(file.readSections(), Names{"item_1"});
    EXPECT_EQ(file.readSection("item_1"), (Names{"Topic", "Interval", "IsEveryDay"}));
    // Shows that the repeated rewrites left no temporary file and kept no needless original.
    EXPECT_EQ(FolderEntries(folder.path()), Names{"System.ini"});
}

TEST(IniFileOnDisk, EraseAndDeleteReachTheFile) {
    TempFolder folder;
    const IniFile file(folder / "System.ini");
    WriteBytes(file.path(), "[item_1]\r\nTopic=a\r\n[item_2]\r\nTopic=b\r\nLastTime=08:00\r\n");
    // The names differ in case from those in the file, and what remains must still end its lines
    // with CRLF.
    ASSERT_TRUE(file.eraseSection("ITEM_1"));
    ASSERT_TRUE(file.deleteKey("item_2", "lasttime"));
    EXPECT_EQ(ReadBytes(file.path()), "[item_2]\r\nTopic=b\r\n");
}

TEST(IniFileOnDisk, UpdateMakesSeveralChangesInOneWrite) {
    TempFolder folder;
    const IniFile file(folder / "System.ini");
    // The callback edits the document passed to it and returns nothing; whether the changes
    // reached the disk is told by the status that update returns.
    ASSERT_TRUE(file.update([](IniDocument& document) {
        document.writeBool("SysSet", "IsUseScene", true);
        document.writeInteger("SysSet", "EyeSightTime", 45);
        document.writeString("ScenePic", "ScenePath0", "/图片/a.jpg");
    }));
    EXPECT_EQ(ReadBytes(file.path()),
              "[SysSet]\nIsUseScene=1\nEyeSightTime=45\n[ScenePic]\nScenePath0=/图片/a.jpg\n");
}

TEST(IniFileOnDisk, InvalidKeyNameIsReportedAndChangesNothing) {
    TempFolder folder;
    const IniFile file(folder / "System.ini");
    // Unlike the document, which ignores such a name, the file object returns a failure with a
    // message, and it does so without creating the file.
    const IoStatus status = file.writeString("s", "a=b", "v");
    EXPECT_FALSE(status);
    EXPECT_FALSE(status.error.empty());
    EXPECT_FALSE(fs::exists(file.path()));
}

TEST(IniFileOnDisk, Gb18030FileWithALongLineLosesNothingOnWrite) {
    TempFolder folder;
    const IniFile file(folder / "System.ini");
    const std::string longValue(1 << 20, 'z');
    WriteBytes(file.path(), "[\xD6\xD0\xCE\xC4]\r\nlong=" + longValue + "\r\nno equals\r\n");
    ASSERT_TRUE(file.writeString("中文", "k", "1"));
    // The new key goes after "long", the last key line, and so ahead of the line without '='. The
    // value of 1048576 bytes is written in full even though the text was converted.
    EXPECT_EQ(ReadBytes(file.path()),
              "\xEF\xBB\xBF[中文]\r\nlong=" + longValue + "\r\nk=1\r\nno equals\r\n");
    // Reading is still limited. The value is plain ASCII, so the size in bytes equals the number
    // of characters counted.
    EXPECT_EQ(file.readString("中文", "long", "").size(), kMaxIniValueLength);
}

TEST(IniFileOnDisk, PermissionBitsOfTheOldFileAreKept) {
    TempFolder folder;
    const fs::path path = folder / "System.ini";
    WriteBytes(path, "[s]\na=1\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(IniFile(path).writeString("s", "a", "2"));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask removes the file type from st_mode and leaves the permission bits with the set-id
    // and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(IniFileOnDisk, WritesThroughASymbolicLinkToItsFile) {
    TempFolder folder;
    const fs::path real = folder / "real.ini";
    const fs::path link = folder / "System.ini";
    WriteBytes(real, "[s]\na=1\n");
    fs::create_symlink(real, link);
    ASSERT_TRUE(IniFile(link).writeString("s", "a", "2"));
    // If the link's own name were replaced, a regular file would take its place and real.ini would
    // keep the old value. The new content has to land in the file the link points to.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(real), "[s]\na=2\n");
}

// --- Failed writes --------------------------------------------------------------

// After a failed write the old file is whole and no temporary file is left behind.
void ExpectUntouched(const TempFolder& folder, const fs::path& path, const std::string& before,
                     const Names& entriesBefore) {
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(FolderEntries(folder.path()), entriesBefore);
}

TEST(IniFileWriteFailure, ReadOnlyFileIsRefused) {
    TempFolder folder;
    const fs::path path = folder / "System.ini";
    const std::string before = "[s]\na=1\n";
    WriteBytes(path, before);
    // Replacing a file by renaming another over it needs write permission on the folder only, so
    // the file's own mode has to be respected explicitly. The test is not skipped for root, for
    // whom opening the file would succeed as well.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const IoStatus status = IniFile(path).writeString("s", "a", "2");
    EXPECT_FALSE(status);
    EXPECT_EQ(status.error, std::strerror(EACCES));
    ExpectUntouched(folder, path, before, Names{"System.ini"});
    EXPECT_FALSE(IniFile(path).eraseSection("s"));
    EXPECT_EQ(ReadBytes(path), before);
}

TEST(IniFileWriteFailure, FolderThatCannotExistIsReported) {
    // A folder whose parent is a regular file fails for root as well.
    TempFolder folder;
    WriteBytes(folder / "plainfile", "x");
    // The path passes through a regular file, which gives ENOTDIR. The second case below has a
    // parent that does not exist and gives ENOENT. The two must stay distinguishable in the error
    // text.
    const IoStatus status = IniFile(folder / "plainfile" / "System.ini").writeString("s", "a", "1");
    EXPECT_FALSE(status);
    EXPECT_EQ(status.error, std::strerror(ENOTDIR));
    const IoStatus missing = IniFile(folder / "nofolder" / "System.ini").writeString("s", "a", "1");
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.error, std::strerror(ENOENT));
    // Neither attempt may create the missing folder or leave a temporary file.
    EXPECT_EQ(FolderEntries(folder.path()), Names{"plainfile"});
}

TEST(IniFileWriteFailure, ReadOnlyFolderIsReported) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TempFolder folder;
    const fs::path path = folder / "System.ini";
    const std::string before = "[s]\na=1\n";
    WriteBytes(path, before);
    // The folder can still be listed and the file in it read, but no new file can be created
    // there, so the write fails before the old file is touched.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
    const IoStatus status = IniFile(path).writeString("s", "a", "2");
    EXPECT_FALSE(status);
    EXPECT_EQ(status.error, std::strerror(EACCES));
    ExpectUntouched(folder, path, before, Names{"System.ini"});
}

TEST(IniFileWriteFailure, PathThatIsAFolderIsReportedAndReadsAsEmpty) {
    TempFolder folder;
    const fs::path path = folder / "System.ini";
    fs::create_directory(path);
    const IniFile file(path);
    // Reading cannot report an error, so a folder at this path looks like an empty file. The write
    // that follows must name the real reason.
    EXPECT_EQ(file.readString("s", "a", "d"), "d");
    const IoStatus status = file.writeString("s", "a", "1");
    EXPECT_FALSE(status);
    EXPECT_EQ(status.error, std::strerror(EISDIR));
    EXPECT_TRUE(fs::is_directory(path));
}

TEST(IniFileWriteFailure, UnreadableFileIsNotReplacedByANearlyEmptyOne) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempFolder folder;
    const fs::path path = folder / "System.ini";
    WriteBytes(path, "[s]\na=1\n");
    // Writable but not readable: the folder and the file would both allow a replacement, so only
    // the failed read can stop it.
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    const IniFile file(path);
    // A read may treat the file as empty, but a write must not: starting from an empty document it
    // would leave just "b=2" and lose "a=1".
    EXPECT_EQ(file.readString("s", "a", "d"), "d");
    const IoStatus status = file.writeString("s", "b", "2");
    EXPECT_FALSE(status);
    EXPECT_EQ(status.error, std::strerror(EACCES));
    // Read permission has to come back before the bytes can be compared.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(ReadBytes(path), "[s]\na=1\n");
}

TEST(IniFileWriteFailure, FullDiskIsReported) {
    // On Linux, writes to this device fail with ENOSPC, which gives a full disk without filling
    // one.
    int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) GTEST_SKIP() << "no /dev/full";
    const IoStatus direct = detail::WriteAllAndSync(full, "[s]\na=1\n");
    ::close(full);
    EXPECT_FALSE(direct);
    EXPECT_EQ(direct.error, std::strerror(ENOSPC));
}

TEST(IniFileWriteFailure, DiskFullHalfwayLeavesTheOldFileWhole) {
    TempFolder folder;
    const fs::path path = folder / "System.ini";
    const std::string before = "[s]\na=1\n";
    WriteBytes(path, before);
    // The temporary file receives half the bytes, then the disk is full.
    const auto halfThenFull = [](int fd, std::string_view bytes) {
        // The new text is 32 bytes long, so 16 of them really reach the temporary file and the
        // other 16 are sent to the full device.
        const std::string_view half = bytes.substr(0, bytes.size() / 2);
        if (::write(fd, half.data(), half.size()) != static_cast<ssize_t>(half.size())) {
            // A message of its own, so that trouble in this preparation fails the comparison with
            // ENOSPC below and does not pass for the intended error.
            return IoStatus::failure("short write");
        }
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        // Where the device is missing, the same error is returned directly, so the cleanup after a
        // partial write is tested there too.
        if (full < 0) return IoStatus::failure(std::strerror(ENOSPC));
        IoStatus status = detail::WriteAllAndSync(full, bytes.substr(half.size()));
        ::close(full);
        return status;
    };
    // The function that writes the bytes is passed in, which lets the failure happen after a
    // temporary file exists but before it could replace the old one.
    const IoStatus status =
        detail::WriteFileAtomically(path, "[s]\na=a much longer new content\n", halfThenFull);
    EXPECT_FALSE(status);
    // The writer's error has to arrive unchanged and must not be hidden by anything that happens
    // while the temporary file is removed.
    EXPECT_EQ(status.error, std::strerror(ENOSPC));
    ExpectUntouched(folder, path, before, Names{"System.ini"});
}

}  // namespace
}  // namespace quillot
