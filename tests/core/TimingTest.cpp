/*
 * Pins down when an eye rest and a power-off fall due, how the eye-rest pictures follow each
 * other, and which file names and sizes count as fitting. Most cases are rows of a local table run
 * by one loop, whose message names the row that failed. The due checks are handed both moments,
 * built by At or Hm, so their edges are tested to the second.
 */
#include <gtest/gtest.h>

#include "core/EyeRest.h"
#include "core/PowerOffTime.h"
#include "support/Fixtures.h"

namespace quillot {
namespace {

using testing::At;
using testing::Hm;

// The last two rows use 1500 minutes, which is 25 hours: a check on the time of day alone would go
// wrong there, so whole moments are compared.
TEST(EyeRestTest, OpensStrictlyAfterTheIntervalAcrossMidnightAndDays) {
    struct Case {
        const char* what;
        LocalDateTime last, now;
        int minutes;
        bool due;
    } cases[] = {
        {"exactly an hour", At(2010, 12, 6, 10, 0), At(2010, 12, 6, 11, 0), 60, false},
        {"just past the hour", At(2010, 12, 6, 10, 0), At(2010, 12, 6, 11, 0, 1), 60, true},
        {"across midnight", At(2010, 12, 6, 23, 30), At(2010, 12, 7, 0, 30, 5), 60, true},
        {"not yet after midnight", At(2010, 12, 6, 23, 30), At(2010, 12, 7, 0, 29), 60, false},
        {"1500 minutes, 24 h later", At(2010, 12, 6, 10, 0), At(2010, 12, 7, 10, 0), 1500, false},
        {"1500 minutes, 25 h later", At(2010, 12, 6, 10, 0), At(2010, 12, 7, 11, 0, 1), 1500, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsEyeRestDue(true, c.last.moment(), c.minutes, c.now.moment()), c.due) << c.what;
    EXPECT_FALSE(
        IsEyeRestDue(false, At(2010, 12, 6, 10, 0).moment(), 1, At(2010, 12, 9, 10, 0).moment()));
}

// Opening on "c", index 2, gives indexes 3, 4, 0, 1, hence "deab". An opening picture that is not
// in the list starts the walk at index 0.
TEST(EyeRestTest, NextPictureWalksOnFromTheOpeningPicture) {
    const std::vector<std::string> five = {"a", "b", "c", "d", "e"};
    auto walk = [](const std::vector<std::string>& list, const std::string& opening, int steps) {
        // Only next changes between the calls, so it carries the place in the list; -1 stands for
        // no step taken yet.
        int next = -1;
        std::string seen;
        for (int i = 0; i < steps; ++i) seen += list[*NextEyeRestPicture(list, opening, next)];
        return seen;
    };
    EXPECT_EQ(walk({"a", "b", "c"}, "a", 3), "bca");        // random off: opened on the first
    EXPECT_EQ(walk(five, "c", 4), "deab");                  // random on, opened on the third
    EXPECT_EQ(walk(five, "", 2), "ab");                     // opening picture missing
    EXPECT_EQ(walk(five, "/other/list.jpg", 6), "abcdea");  // preview list differs
    EXPECT_EQ(walk(five, "C", 1), "a");                     // exact, case-sensitive comparison

    // An empty list has no index to give, and next must stay untouched.
    int next = -1;
    EXPECT_FALSE(NextEyeRestPicture({}, "a", next));
    EXPECT_EQ(next, -1);
}

// The ending must be the last thing in the path, dot included: a folder called pics.jpg or a file
// called plain jpg does not count.
TEST(EyeRestPictureTest, OnlyLowerCaseJpgAndBmpAreTaken) {
    struct Case {
        const char* path;
        bool taken;
    } cases[] = {
        {"/pics/湖光.jpg", true},     {"/pics/a.bmp", true},
        {"/pics/photo.JPG", false},   {"/pics/a.jpeg", false},
        {"/pics/a.png", false},       {"/pics/jpg", false},
        {"/pics.jpg/picture", false}, {"/pics/archive.jpg.gz", false},
        {"C:\\pics\\a.bmp", true},    {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(HasPictureExtension(c.path), c.taken) << c.path;
}

// 1920 x 900 and 1080 x 1600 are both 1728000, so the first pair matches; a width of 1601 already
// breaks the equality.
TEST(EyeRestPictureTest, ProportionsCompareExactlyInWholeNumbers) {
    EXPECT_TRUE(HasScreenProportions(1920, 1080, 1600, 900));
    EXPECT_FALSE(HasScreenProportions(1920, 1080, 1024, 768));
    EXPECT_FALSE(HasScreenProportions(1920, 1080, 1601, 900));
    // Products beyond 32 bits still compare exactly.
    EXPECT_TRUE(HasScreenProportions(1920, 1080, 1920 * 40000, 1080 * 40000));
    EXPECT_FALSE(HasScreenProportions(1920, 1080, 1920 * 40000, 1080 * 40000 + 1));
}

// Due means more than 0 and less than 300 seconds after the set time on the same day. For 23:58,
// 00:01 is three minutes later on the clock but a smaller time of day, so it is not due.
TEST(PowerOffDueTest, WindowIsStrictlyInsideFiveMinutesAndEndsAtMidnight) {
    struct Case {
        TimeOfDay shut, now;
        bool due;
    } cases[] = {
        {Hm(22, 30), Hm(22, 29, 59), false}, {Hm(22, 30), Hm(22, 30), false},
        {Hm(22, 30), Hm(22, 30, 1), true},   {Hm(22, 30), Hm(22, 34, 59), true},
        {Hm(22, 30), Hm(22, 35), false},     {Hm(0, 0), Hm(0, 0, 10), true},
        {Hm(23, 58), Hm(23, 59, 50), true},  {Hm(23, 58), Hm(0, 1), false},
        {Hm(22, 20), Hm(22, 32), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPowerOffDue(true, c.shut, c.now), c.due)
            << c.shut.count() << " at " << c.now.count();
    EXPECT_FALSE(IsPowerOffDue(false, Hm(22, 30), Hm(22, 31)));
}

}  // namespace
}  // namespace quillot
