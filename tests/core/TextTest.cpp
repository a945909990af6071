#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/Text.h"

namespace quillot {
namespace {

TEST(TextTest, TrimBlanksRemovesControlCharactersAndTrimSpacesAndTabsOnlyThose) {
    EXPECT_EQ(TrimBlanks(" \t\r\n abc d \x01\n"), "abc d");
    EXPECT_EQ(TrimBlanks("   "), "");
    EXPECT_EQ(TrimBlanks("中文 "), "中文");
    EXPECT_EQ(TrimSpacesAndTabs(" \t\x01"
                                "abc\r \t"),
              "\x01"
              "abc\r");
    EXPECT_EQ(TrimSpacesAndTabs("\u3000中文\u3000"), "\u3000中文\u3000");  // not ASCII blanks
}

TEST(TextTest, ParseDecimalTakesOneSignAndDigitsWithinRange) {
    EXPECT_EQ(ParseDecimal<int>("+42"), 42);
    EXPECT_EQ(ParseDecimal<int>("-42"), -42);
    EXPECT_EQ(ParseDecimal<int>("+-42"), std::nullopt);
    EXPECT_EQ(ParseDecimal<int>(" 42"), std::nullopt);
    EXPECT_EQ(ParseDecimal<int>("2147483648"), std::nullopt);
    EXPECT_EQ(ParseDecimal<std::int64_t>("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(ParseDecimal<std::int64_t>("9223372036854775808"), std::nullopt);
    EXPECT_TRUE(IsAsciiDigits("0123"));
    EXPECT_FALSE(IsAsciiDigits("+1"));
    EXPECT_FALSE(IsAsciiDigits(""));
}

TEST(TextTest, Utf16LengthCountsChineseAsOneAndAstralAsTwo) {
    EXPECT_EQ(Utf16Length("abc"), 3u);
    EXPECT_EQ(Utf16Length("中文"), 2u);
    EXPECT_EQ(Utf16Length("\xF0\x9F\x98\x80"), 2u);  // one emoji: a surrogate pair
    EXPECT_EQ(Utf16Length("\xFF\xFE"), 2u);
    // An overlong form and an encoded surrogate are no characters: one unit a byte,
    // as the reader that cuts values counts them.
    EXPECT_EQ(Utf16Length("\xE0\x80\x80"), 3u);
    EXPECT_EQ(Utf16Length("\xED\xA0\x80"), 3u);
}

struct PrefixCase {
    std::string text;
    std::size_t maxUnits;
    std::size_t bytes;
};

TEST(TextTest, Utf16PrefixLengthCountsUnitsAndKeepsCharactersWhole) {
    const PrefixCase cases[] = {
        {"", 0, 0},
        {"abc", 0, 0},
        {"abc", 2, 2},
        {"中文", 1, 3},
        {"é中😀x", 3, 5},  // é 1 unit, 中 1, 😀 would end at unit 4
        {"é中😀x", 4, 9},
        {"é中😀x", 5, 10},
        // Bytes of no well-formed character count one unit each.
        {"\xFF\xFE\xFD"
         "abc",
         2, 2},
        {"\xE4\xB8xyz", 3, 3},
        {"\xF0\x9F\x98", 2, 2},
    };
    for (const PrefixCase& c : cases) {
        EXPECT_EQ(Utf16PrefixLength(c.text, c.maxUnits), c.bytes)
            << "text \"" << c.text << "\", " << c.maxUnits << " units";
    }
}

// --- Writing ------------------------------------------------------------------

TEST(TextTest, AppendUtf8WritesEveryLengthAndRefusesSurrogates) {
    std::string text;
    for (const char32_t c : {U'a', U'é', U'€', U'😀', char32_t{0xD800}, char32_t{0x110000}})
        AppendUtf8(text, c);
    EXPECT_EQ(text, "aé€😀\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace quillot
