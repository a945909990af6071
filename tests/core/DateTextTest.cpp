/*
 * Checks the text forms of dates and times in both directions: strings go through ParseDate or
 * ParseTime and are compared with an optional value, and values go back through the formatters to
 * fixed-width text.
 */
#include <gtest/gtest.h>

#include "core/DateText.h"
#include "support/Fixtures.h"

namespace quillot {
namespace {

using testing::Hm;
using testing::Ymd;

TEST(DateTextTest, DatesReadOnlyInTheirFixedForm) {
    EXPECT_EQ(ParseDate("2010-12-03"), Ymd(2010, 12, 3));
    EXPECT_EQ(ParseDate("2024-02-29"), Ymd(2024, 2, 29));
    for (const char* bad : {"", "2010-12-3", "2010/12/03", "03-12-2010", "2010-13-01", "2023-02-29",
                            "2010-12-03 ", "20a0-12-03", "2010-00-10"})
        EXPECT_FALSE(ParseDate(bad)) << bad;
    // The year is padded to four digits, so 987 comes out as 0987 and the text keeps its ten
    // characters.
    EXPECT_EQ(FormatDate(Ymd(987, 1, 2)), "0987-01-02");
    EXPECT_EQ(FormatDate(Ymd(2026, 12, 16)), "2026-12-16");
}

TEST(DateTextTest, TimesAcceptTheMaskedFieldsBlankHour) {
    struct Case {
        const char* text;
        std::optional<TimeOfDay> expected;
    } cases[] = {
        {"08:30", Hm(8, 30)}, {" 9:30", Hm(9, 30)},
        {"9:30", Hm(9, 30)},  {"23:59", Hm(23, 59)},
        {"00:00", Hm(0, 0)},  {"24:00", {}},
        {"12:60", {}},        {"1 :30", {}},
        {"12:3", {}},         {"", {}},
        {"  :  ", {}},        {"123:00", {}},
        {"12.30", {}},        {"-1:30", {}},
        {"12:30:00", {}},
    };
    // The quotes in the message make a leading or inner blank visible when a case fails.
    for (const Case& c : cases) EXPECT_EQ(ParseTime(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(FormatTime(Hm(9, 7, 45)), "09:07");
}

}  // namespace
}  // namespace quillot
