/*
 * Tests the iCalendar writer and reader from two sides. Exported text is parsed by libical, and
 * its properties and alarms are compared with the reminder; repeat rules are expanded by libical's
 * iterator and compared day by day with what NextOccurrence gives. The import tests feed text to
 * ReadCalendar, or files to ImportCalendar, and check the reminders, the reasons for refusal and
 * what is left in the data file. The constants kNow and kZone fix what counts as today and as
 * local time, and kExportCases drives both the export test and the round trip.
 */
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "core/DataFile.h"
#include "core/DateText.h"
#include "core/ICalendar.h"
#include "core/Text.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

namespace quillot {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using testing::At;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;
using testing::Ymd;

// Shanghai is at UTC+8 without summer time in the years tested, so the expected values can be
// worked out by hand: 08:30 local is 00:30Z, and 01:00Z is 09:00 local.
constexpr std::string_view kZone = "Asia/Shanghai";
// A Friday. The expected results hang on this day: a release dated 2026-12-18 is in force, one
// dated 2026-12-17 is over, and a single event of 2026-01-01 is refused as past.
const LocalDateTime kNow = At(2026, 12, 18, 10, 0);

// Releases a parsed tree with libical's own function. Freeing the root frees its children too, so
// the raw pointers taken from FirstEvent and the property getters hold only while the owning
// Component lives.
struct Freer {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, Freer>;

// The result is null when libical can make no component of the text, which is why the test over
// every kind asserts on it before looking for an event.
Component Parse(const std::string& text) {
    return Component(icalparser_parse_string(text.c_str()));
}

// Borrowed from the calendar, not owned by the caller, and null if there is no VEVENT.
icalcomponent* FirstEvent(icalcomponent* calendar) {
    return icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
}

// Drops time and zone, so a DTSTART at 08:30 and an RDATE of the same day give the same text.
std::string DateText(const icaltimetype& t) {
    return FormatDate(Ymd(t.year, unsigned(t.month), unsigned(t.day)));
}

// A rule as libical writes it, so that two spellings of one rule compare equal.
std::string NormalRule(const std::string& rule) {
    // The struct comes back by value, but its rscale member points to a heap string that the
    // caller has to release.
    icalrecurrencetype r = icalrecurrencetype_from_string(rule.c_str());
    char* text = icalrecurrencetype_as_string_r(&r);
    std::string result = text;
    // The _r function hands its buffer over to the caller, so it is copied into a string first and
    // then given back to libical.
    icalmemory_free_buffer(text);
    // Null for a rule without RSCALE, which free accepts.
    std::free(r.rscale);
    return result;
}

// Gives "" for an event without an RRULE, as a one-off reminder or the dates form of a lunar one
// has. The struct is a shallow copy whose rscale still belongs to the property, so unlike in
// NormalRule it must not be freed here.
std::string RuleOf(icalcomponent* event) {
    icalproperty* p = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
    if (p == nullptr) return "";
    icalrecurrencetype r = icalproperty_get_rrule(p);
    char* text = icalrecurrencetype_as_string_r(&r);
    std::string result = text;
    icalmemory_free_buffer(text);
    return result;
}

// libical keeps all X- properties under one kind, so the name has to be compared for each. The
// first match wins, and "" means that there is none. The walk uses an iterator kept inside the
// event, so two walks over the properties of one event must not be nested.
std::string XValue(icalcomponent* event, std::string_view name) {
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_X_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(event, ICAL_X_PROPERTY))
        if (icalproperty_get_x_name(p) == name) return icalproperty_get_x(p);
    return "";
}

// The repetition is held twice in a Reminder, in Repeat and in the flags with the weekdays. The
// flags are derived from the kind here so that the two agree; setting one alone in a test would
// make a reminder that contradicts itself.
Reminder MakeReminder(RepeatKind kind, Date start, std::string time = "08:30",
                      WeekdaySet weekdays = {}) {
    Reminder r;
    r.Id = "item_1";
    r.Uid = "uid-1@test";
    r.Topic = "开会";
    r.Content = "带上材料";
    r.StartDate = FormatDate(start);
    r.StartTime = std::move(time);
    // EndDateFlag is left at its default. A test that wants an end sets the flag and overwrites
    // this date.
    r.EndDate = r.StartDate;
    r.Interval = 10;
    r.LastInterval = 10;
    r.Repeat = kind;
    const RepeatFlags flags = RepeatFlagsFor(kind, weekdays);
    r.IsOnlyThisDay = flags.IsOnlyThisDay;
    r.IsEveryDay = flags.IsEveryDay;
    r.IsEveryWeek = flags.IsEveryWeek;
    r.Weekdays = flags.Weekdays;
    r.IsUseAlarmSound = true;
    return r;
}

// Writes a calendar with this one reminder, as of kNow. The list of skipped reminders is dropped,
// so a reminder the writer cannot carry shows up only as a missing event.
std::string Export(const Reminder& reminder, LunarForm form = LunarForm::Dates,
                   std::string_view zone = kZone) {
    return WriteCalendar({reminder}, kNow, {std::string(zone), form}).Text;
}

// --- Export, read back by libical -------------------------------------------------------

struct ExportCase {
    const char* what;
    RepeatKind kind;
    // The reminder's own start day. It is kept apart from firstDay because a weekly reminder may
    // start on a day that is not one of its weekdays.
    Date start;
    WeekdaySet weekdays;
    const char* rule;  // as written; "" for none
    Date firstDay;     // DTSTART
};

// Days after the 28th need a fallback in short months. BYMONTHDAY=28,29,30,31 with BYSETPOS=-1
// picks the last listed day that the month has: the 31st in January, the 30th in April, the 28th
// in February 2027. The lunar rules use RSCALE, where 6L is the leap sixth month and SKIP=BACKWARD
// moves a day that does not exist back to an earlier one. UNTIL is not part of these texts; the
// export test appends it.
const ExportCase kExportCases[] = {
    {"once", RepeatKind::Once, Ymd(2026, 12, 20), {}, "", Ymd(2026, 12, 20)},
    {"daily", RepeatKind::Daily, Ymd(2026, 12, 20), {}, "FREQ=DAILY", Ymd(2026, 12, 20)},
    {"weekly from a Sunday: DTSTART moves to the first chosen day",
     RepeatKind::Weekly,
     Ymd(2026, 12, 20),
     {std::chrono::Monday, std::chrono::Friday},
     "FREQ=WEEKLY;BYDAY=MO,FR",
     Ymd(2026, 12, 21)},
    {"weekly on Sunday",
     RepeatKind::Weekly,
     Ymd(2026, 12, 20),
     {std::chrono::Sunday},
     "FREQ=WEEKLY;BYDAY=SU",
     Ymd(2026, 12, 20)},
    {"monthly on the 15th",
     RepeatKind::Monthly,
     Ymd(2026, 12, 15),
     {},
     "FREQ=MONTHLY;BYMONTHDAY=15",
     Ymd(2026, 12, 15)},
    {"monthly on the 28th",
     RepeatKind::Monthly,
     Ymd(2027, 1, 28),
     {},
     "FREQ=MONTHLY;BYMONTHDAY=28",
     Ymd(2027, 1, 28)},
    {"monthly on the 29th",
     RepeatKind::Monthly,
     Ymd(2027, 1, 29),
     {},
     "FREQ=MONTHLY;BYMONTHDAY=28,29;BYSETPOS=-1",
     Ymd(2027, 1, 29)},
    {"monthly on the 30th",
     RepeatKind::Monthly,
     Ymd(2027, 1, 30),
     {},
     "FREQ=MONTHLY;BYMONTHDAY=28,29,30;BYSETPOS=-1",
     Ymd(2027, 1, 30)},
    {"monthly on the 31st",
     RepeatKind::Monthly,
     Ymd(2026, 12, 31),
     {},
     "FREQ=MONTHLY;BYMONTHDAY=28,29,30,31;BYSETPOS=-1",
     Ymd(2026, 12, 31)},
    {"yearly",
     RepeatKind::Yearly,
     Ymd(2027, 3, 14),
     {},
     "FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=14",
     Ymd(2027, 3, 14)},
    {"yearly on 29 February",
     RepeatKind::Yearly,
     Ymd(2028, 2, 29),
     {},
     "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=28,29;BYSETPOS=-1",
     Ymd(2028, 2, 29)},
    {"lunar 八月十五",
     RepeatKind::LunarYearly,
     Ymd(2027, 9, 15),
     {},
     "RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=8;BYMONTHDAY=15;SKIP=BACKWARD",
     Ymd(2027, 9, 15)},
    {"lunar 闰六月初一 (2025-07-25)",
     RepeatKind::LunarYearly,
     Ymd(2025, 7, 25),
     {},
     "RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=6L;BYMONTHDAY=1;SKIP=BACKWARD",
     Ymd(2025, 7, 25)},
    {"lunar 八月三十 (2029-10-07)",
     RepeatKind::LunarYearly,
     Ymd(2029, 10, 7),
     {},
     "RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=8;BYMONTHDAY=30;SKIP=BACKWARD",
     Ymd(2029, 10, 7)},
};

// The export is read by libical and not by ReadCalendar, so a mistake that our writer and reader
// share cannot hide here.
TEST(ICalendarExportTest, EveryKindReadsBackWithEveryField) {
    for (const ExportCase& c : kExportCases) {
        for (const LunarForm form : {LunarForm::Rule, LunarForm::Dates}) {
            // The lunar form has no bearing on the other kinds in this test, so they run once,
            // with Rule. The round trip further down runs them with both forms.
            if (form == LunarForm::Dates && c.kind != RepeatKind::LunarYearly) continue;
            SCOPED_TRACE(c.what);
            Reminder reminder = MakeReminder(c.kind, c.start, "08:30", c.weekdays);
            // Every kind but the one-off gets an end date. It adds UNTIL to the rule and bounds
            // the list of dates in the lunar dates form.
            reminder.EndDateFlag = c.kind != RepeatKind::Once;
            reminder.EndDate = "2035-06-30";
            const Component calendar = Parse(Export(reminder, form));
            ASSERT_NE(calendar, nullptr);
            icalcomponent* event = FirstEvent(calendar.get());
            ASSERT_NE(event, nullptr);
            EXPECT_STREQ(icalcomponent_get_uid(event), "uid-1@test");
            EXPECT_STREQ(icalcomponent_get_summary(event), "开会");
            EXPECT_STREQ(icalcomponent_get_description(event), "带上材料");
            const icaltimetype start = icalcomponent_get_dtstart(event);
            // Compared with firstDay, not with start: the Monday and Friday case starts on Sunday
            // 2026-12-20, but its DTSTART must be Monday 2026-12-21.
            EXPECT_EQ(DateText(start), FormatDate(c.firstDay));
            EXPECT_EQ(start.hour, 8);
            EXPECT_EQ(start.minute, 30);
            // Hour and minute above are bare wall time. It is this parameter on DTSTART that makes
            // them 08:30 in Shanghai.
            icalproperty* dtstart = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
            icalparameter* tzid = icalproperty_get_first_parameter(dtstart, ICAL_TZID_PARAMETER);
            ASSERT_NE(tzid, nullptr);
            EXPECT_STREQ(icalparameter_get_tzid(tzid), "Asia/Shanghai");
            EXPECT_EQ(XValue(event, kSnoozeProperty), "10");

            // UNTIL is the start time on the end date in UTC: 08:30 in Shanghai on 2035-06-30 is
            // 00:30Z. Passing the rule through NormalRule puts its parts in the order in which
            // RuleOf gets them from libical.
            const std::string expectedRule =
                *c.rule == '\0'
                    ? ""
                    : NormalRule(std::string(c.rule) +
                                 (reminder.EndDateFlag ? ";UNTIL=20350630T003000Z" : ""));
            // In the dates form the event has no RRULE. Its occurrences are listed as RDATEs, and
            // the rule itself travels in an X- property.
            if (form == LunarForm::Dates && c.kind == RepeatKind::LunarYearly) {
                EXPECT_EQ(RuleOf(event), "");
                EXPECT_EQ(NormalRule(XValue(event, kLunarRuleProperty)), expectedRule);
                // The dates are those of our own engine up to the end date.
                std::vector<std::string> rdates;
                for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY);
                     p != nullptr; p = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY))
                    rdates.push_back(DateText(icalproperty_get_rdate(p).time));
                // DTSTART is itself the first occurrence and is not repeated as an RDATE, so the
                // search begins one day after firstDay. NextOccurrence may return the very day it
                // is asked about, so each further search also starts a day after the last hit.
                std::vector<std::string> expected;
                const Recurrence r{RepeatKind::LunarYearly, c.start};
                for (auto d = NextOccurrence(r, Date{sys_days{c.firstDay} + days(1)});
                     d && *d <= Ymd(2035, 6, 30);
                     d = NextOccurrence(r, Date{sys_days{*d} + days(1)}))
                    expected.push_back(FormatDate(*d));
                EXPECT_EQ(rdates, expected);
                // Without this, two empty lists would pass the comparison above.
                EXPECT_FALSE(expected.empty());
            } else {
                EXPECT_EQ(RuleOf(event), expectedRule);
            }

            // A display alarm at the time, and a sounding one as the switch says.
            std::set<int> actions;
            // The actions go into a set, so the order of the alarms in the event does not matter.
            for (icalcomponent* alarm =
                     icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT);
                 alarm != nullptr;
                 alarm = icalcomponent_get_next_component(event, ICAL_VALARM_COMPONENT)) {
                actions.insert(int(icalproperty_get_action(
                    icalcomponent_get_first_property(alarm, ICAL_ACTION_PROPERTY))));
                const icaltriggertype trigger = icalproperty_get_trigger(
                    icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY));
                // A null time says that the trigger is a duration and not a fixed moment. With a
                // duration of zero the alarm goes off exactly at the start.
                EXPECT_TRUE(icaltime_is_null_time(trigger.time));
                EXPECT_EQ(icaldurationtype_as_int(trigger.duration), 0);
            }
            // MakeReminder switches the sound on, so the audio alarm must be there beside the
            // display one.
            EXPECT_EQ(actions, (std::set<int>{int(ICAL_ACTION_DISPLAY), int(ICAL_ACTION_AUDIO)}));
        }
    }
}

// The daily reminder started on 2026-12-01, so today, 2026-12-18, is one of its occurrences and
// can be excluded.
TEST(ICalendarExportTest, ReleaseForTodayIsAnExdateOfToday) {
    Reminder reminder = MakeReminder(RepeatKind::Daily, Ymd(2026, 12, 1));
    reminder.ReleaseDate = "2026-12-18";
    const Component calendar = Parse(Export(reminder));
    icalcomponent* event = FirstEvent(calendar.get());
    icalproperty* exdate = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY);
    ASSERT_NE(exdate, nullptr);
    const icaltimetype day = icalproperty_get_exdate(exdate);
    EXPECT_EQ(DateText(day), "2026-12-18");
    // The time has to be there as well: an EXDATE removes an occurrence only if it equals its
    // start, so a bare date would not match an event at 08:30.
    EXPECT_EQ(day.hour, 8);
    EXPECT_EQ(day.minute, 30);
    // A release of another day is over: no EXDATE.
    reminder.ReleaseDate = "2026-12-17";
    const Component later = Parse(Export(reminder));
    EXPECT_EQ(icalcomponent_get_first_property(FirstEvent(later.get()), ICAL_EXDATE_PROPERTY),
              nullptr);
}

TEST(ICalendarExportTest, UntilIsTheLastOccurrenceInUtcAcrossSummerTime) {
    Reminder reminder = MakeReminder(RepeatKind::Daily, Ymd(2026, 12, 1), "09:15");
    reminder.EndDateFlag = true;
    reminder.EndDate = "2027-07-01";  // summer time in Berlin: UTC+2
    const Component calendar = Parse(Export(reminder, LunarForm::Dates, "Europe/Berlin"));
    // DTSTART lies in winter time, UTC+1, and the end in summer time, so the offset must be that
    // of the end date: 09:15 on 2027-07-01 is 07:15Z. The offset of the start would give 08:15Z.
    EXPECT_EQ(RuleOf(FirstEvent(calendar.get())), "FREQ=DAILY;UNTIL=20270701T071500Z");
}

TEST(ICalendarExportTest, TextIsEscapedAndFoldedOnCharacterBoundaries) {
    Reminder reminder = MakeReminder(RepeatKind::Once, Ymd(2026, 12, 20));
    reminder.Topic = "a,b;c\\d";
    // Mixes the characters that need a backslash with a line break, 120 ASCII letters and a run of
    // three-byte characters, so that folds fall into both single-byte and multi-byte text.
    reminder.Content =
        "第一行, 有逗号; 分号 \\ 反斜杠\n第二行" + std::string(40 * 3, 'x') +
        "很长的中文描述很长的中文描述很长的中文描述很长的中文描述很长的中文描述很长的中文描述";
    const std::string text = Export(reminder);
    EXPECT_NE(text.find("SUMMARY:a\\,b\\;c\\\\d"), std::string::npos) << text;
    // Every physical line within 75 octets, each a whole run of characters.
    std::size_t continuations = 0;
    // Each turn takes the text up to the next CRLF and moves two bytes past it. The measured
    // length leaves out the CRLF but counts the blank that opens a continuation line.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "lines end in CRLF";
        const std::string_view line(text.data() + at, end - at);
        EXPECT_LE(line.size(), 75u) << line;
        // A fold inside a three-byte character would leave a broken sequence on both sides of it.
        EXPECT_TRUE(IsValidUtf8(line)) << line;
        if (!line.empty() && line[0] == ' ') ++continuations;
        at = end + 2;
    }
    // The letters and the repeated Chinese phrase alone are 120 + 126 = 246 bytes, more than three
    // lines of 75, so at least three continuations must follow.
    EXPECT_GE(continuations, 3u);
    const Component calendar = Parse(text);
    icalcomponent* event = FirstEvent(calendar.get());
    // libical undoes folding and escaping, so the texts must come back byte for byte.
    EXPECT_EQ(std::string(icalcomponent_get_summary(event)), reminder.Topic);
    EXPECT_EQ(std::string(icalcomponent_get_description(event)), reminder.Content);
}

// One reminder is weekly with an empty set of weekdays, the other is flagged unreadable. The third
// is fine and comes last, which shows that a skipped reminder does not end the export. Skipped
// keeps the order of the input.
TEST(ICalendarExportTest, RemindersNoEventCanCarryAreListed) {
    Reminder noDays = MakeReminder(RepeatKind::Weekly, Ymd(2026, 12, 20));
    Reminder unreadable = MakeReminder(RepeatKind::Daily, Ymd(2026, 12, 20));
    unreadable.IsReadable = false;
    Reminder good = MakeReminder(RepeatKind::Daily, Ymd(2026, 12, 20));
    const CalendarText calendar =
        WriteCalendar({noDays, unreadable, good}, kNow, {std::string(kZone)});
    ASSERT_EQ(calendar.Skipped.size(), 2u);
    EXPECT_NE(calendar.Skipped[0].Reason.find("没有选择星期"), std::string::npos);
    EXPECT_NE(calendar.Skipped[1].Reason.find("无法读取"), std::string::npos);
    const Component parsed = Parse(calendar.Text);
    EXPECT_EQ(icalcomponent_count_components(parsed.get(), ICAL_VEVENT_COMPONENT), 1);
}

// --- libical's expansion against our own days -------------------------------------------

std::vector<Date> OurDays(const Recurrence& recurrence, Date last) {
    std::vector<Date> result;
    for (auto d = NextOccurrence(recurrence, recurrence.Start); d && *d <= last;
         d = NextOccurrence(recurrence, Date{sys_days{*d} + days(1)}))
        result.push_back(*d);
    return result;
}

// Expands the rule with libical from first to last, both included, in ascending order. The rule
// must not bring its own UNTIL or COUNT, because an UNTIL is appended to it.
std::vector<Date> LibicalDays(const std::string& rule, Date first, Date last) {
    // UNTIL bounds the search too: a leap month that never comes again would keep
    // libical looking for centuries.
    std::string until = FormatDate(last);
    // Takes out the hyphens, since rules and date values use the basic form: 2100-12-31 becomes
    // 21001231.
    until.erase(std::remove(until.begin(), until.end(), '-'), until.end());
    icalrecurrencetype r = icalrecurrencetype_from_string((rule + ";UNTIL=" + until).c_str());
    // icaltime_null_date() as a start never moves on: a date from text does.
    std::string text = FormatDate(first);
    text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
    const icaltimetype start = icaltime_from_string(text.c_str());
    icalrecur_iterator* it = icalrecur_iterator_new(r, start);
    std::vector<Date> result;
    // The iterator reports its end with a null time.
    for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t);
         t = icalrecur_iterator_next(it)) {
        const Date d = Ymd(t.year, unsigned(t.month), unsigned(t.day));
        if (d > last) break;
        result.push_back(d);
    }
    icalrecur_iterator_free(it);
    // The iterator received the rule by value, a copy that shares this pointer, so the string is
    // released only after the iterator.
    std::free(r.rscale);
    return result;
}

TEST(ICalendarAgreementTest, Rfc5545KindsExpandToOurDaysForTenYears) {
    const struct {
        RepeatKind kind;
        Date start;
        WeekdaySet weekdays;
    } cases[] = {
        {RepeatKind::Daily, Ymd(2026, 12, 20), {}},
        {RepeatKind::Weekly, Ymd(2026, 12, 20), {std::chrono::Monday, std::chrono::Friday}},
        {RepeatKind::Weekly,
         Ymd(2026, 12, 23),
         {std::chrono::Sunday, std::chrono::Wednesday, std::chrono::Saturday}},
        {RepeatKind::Monthly, Ymd(2026, 12, 1), {}},
        {RepeatKind::Monthly, Ymd(2027, 1, 28), {}},
        {RepeatKind::Monthly, Ymd(2027, 1, 29), {}},
        {RepeatKind::Monthly, Ymd(2027, 1, 30), {}},
        {RepeatKind::Monthly, Ymd(2027, 1, 31), {}},
        {RepeatKind::Yearly, Ymd(2027, 3, 14), {}},
        {RepeatKind::Yearly, Ymd(2026, 12, 31), {}},
        {RepeatKind::Yearly, Ymd(2028, 2, 29), {}},
        {RepeatKind::Yearly, Ymd(2027, 2, 28), {}},
    };
    for (const auto& c : cases) {
        const Recurrence recurrence{c.kind, c.start, c.weekdays};
        SCOPED_TRACE(RepeatRuleFor(recurrence) + " from " + FormatDate(c.start));
        // Ten years with three leap days in them: 10 * 365 + 3. The yearly cases thus reach their
        // tenth anniversary and give eleven days, which is what the count of more than ten below
        // relies on. With 3652 days, 2027-03-14 would give only ten.
        const Date last{sys_days{c.start} + days(3653)};
        const std::vector<Date> ours = OurDays(recurrence, last);
        // libical starts from our first occurrence, the day that an export writes as DTSTART, and
        // not from c.start: for Monday and Friday from Sunday 2026-12-20 that is the 21st.
        EXPECT_EQ(LibicalDays(RepeatRuleFor(recurrence), ours.front(), last), ours);
        EXPECT_GT(ours.size(), 10u);
    }
}

// Where libical's Chinese calendar (ICU) is wrong, checked against the astronomical
// tables our engine carries: the first days of lunar months that ICU puts on another day
// (its first day, the true one), and the years where ICU puts the leap month elsewhere
// (ICU's first day of the leap month, the true one; found by expanding BYMONTH=mL with
// libical, which takes minutes for the months whose leap never comes, so not here).
const std::vector<std::pair<Date, Date>> kIcuMonthStarts = {
    {Ymd(1954, 2, 4), Ymd(1954, 2, 3)},   {Ymd(1955, 2, 23), Ymd(1955, 2, 22)},
    {Ymd(1999, 1, 18), Ymd(1999, 1, 17)}, {Ymd(2012, 8, 18), Ymd(2012, 8, 17)},
    {Ymd(2018, 11, 7), Ymd(2018, 11, 8)}, {Ymd(2027, 2, 7), Ymd(2027, 2, 6)},
    {Ymd(2030, 2, 2), Ymd(2030, 2, 3)},   {Ymd(2070, 3, 13), Ymd(2070, 3, 12)},
};
// In each pair the two days are 29 days, one lunar month, apart, such as 1917-04-21 and
// 1917-03-23. CauseOf uses the true day's year from here.
const std::vector<std::pair<Date, Date>> kIcuLeapMonths = {
    {Ymd(1917, 4, 21), Ymd(1917, 3, 23)},
    {Ymd(1922, 7, 24), Ymd(1922, 6, 25)},
    {Ymd(1987, 8, 24), Ymd(1987, 7, 26)},
};

// GetLunarCode gives month * 100 + day, negative in a leap month, so 601 and -601 are the first
// days of the sixth and the leap sixth month. The remainder of the absolute value picks the first
// day of both sorts.
std::vector<Date> OurFirstDays() {
    std::vector<Date> days;
    // Spelled std::chrono::days because the local vector hides the shorter name.
    for (sys_days d{Ymd(1901, 2, 19)}; d <= sys_days{Ymd(2100, 12, 31)}; d += std::chrono::days(1))
        if (std::abs(GetLunarCode(Date{d})) % 100 == 1) days.push_back(Date{d});
    return days;
}

// A leap month put in the wrong place does not show here, since that changes the name of a month
// but not the day on which it begins. Only shifted month starts are left over.
TEST(ICalendarAgreementTest, LibicalsChineseCalendarDiffersOnlyOnTheListedMonths) {
    const std::vector<Date> ours = OurFirstDays();
    const std::vector<Date> theirs = LibicalDays("RSCALE=CHINESE;FREQ=MONTHLY;BYMONTHDAY=1",
                                                 Ymd(1901, 2, 19), Ymd(2100, 12, 31));
    std::vector<Date> oursOnly, theirsOnly;
    // set_difference needs sorted input, and both lists are built in ascending order. A shifted
    // month leaves one date on each side, so the leftovers pair up by index: libical's 2027-02-07
    // with our 2027-02-06.
    std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(),
                        std::back_inserter(oursOnly));
    std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(),
                        std::back_inserter(theirsOnly));
    std::vector<std::pair<Date, Date>> found;
    for (std::size_t i = 0; i < oursOnly.size() && i < theirsOnly.size(); ++i)
        found.push_back({theirsOnly[i], oursOnly[i]});
    // The pairing stops at the shorter list, so a surplus date on one side would go unnoticed
    // without this check.
    EXPECT_EQ(oursOnly.size(), theirsOnly.size());
    // The lists must match exactly, so the test also fails when ICU no longer gets a listed month
    // wrong; its entry then has to go.
    EXPECT_EQ(found, kIcuMonthStarts);
}

// Why libical's day for a lunar rule differs from ours; "" when nothing explains it.
std::string CauseOf(int month, bool leap, std::optional<Date> theirs, std::optional<Date> ours) {
    const auto near = [](Date a, Date b, int within) {
        return std::abs((sys_days{a} - sys_days{b}).count()) <= within;
    };
    // Either side may be missing, so both days are looked at. The listed ICU errors are tried
    // before the fallback rules below, so a day they can explain is not counted as a SKIP
    // difference.
    for (const std::optional<Date>& d : {theirs, ours}) {
        if (!d) continue;
        // A shifted month start can disturb the days of the month before and after it, hence the
        // 31 days. If both sides gave a day, the two must also lie within two days of each other,
        // so a gap of a whole month is not blamed on a new moon that is one day off.
        for (const auto& [icu, truth] : kIcuMonthStarts)
            if (near(*d, truth, 31) && (!theirs || !ours || near(*theirs, *ours, 2)))
                return "ICU puts the new moon of " + FormatDate(truth) + " on " + FormatDate(icu);
        // The year after counts as well, because a lunar year runs on into the next January or
        // February: the entry of 1987 explains days in 1987 and 1988.
        for (const auto& [icu, truth] : kIcuLeapMonths)
            if (d->year() == truth.year() || d->year() == truth.year() + std::chrono::years(1))
                return "ICU puts the leap month of " + std::to_string(int(truth.year())) +
                       " elsewhere";
    }
    // In a year without the leap month, libical falls back to the month before the
    // ordinary one instead of to the ordinary month.
    const int before = month == 1 ? 12 : month - 1;
    // A positive code for our day means that the year lacks the leap month and we took the
    // ordinary one. For 11L, day 1, ours is 2036-12-17 with code 1101, while libical gives
    // 2036-11-18 with code 1001, so its month is 10, which is before.
    if (leap && theirs && ours && GetLunarCode(*ours) > 0 &&
        std::abs(GetLunarCode(*ours)) / 100 == month &&
        std::abs(GetLunarCode(*theirs)) / 100 == before)
        return "libical's SKIP=BACKWARD falls back to the month before the ordinary month";
    // Both at once: the month before, whose end ICU puts a day off.
    if (leap && theirs && ours && GetLunarCode(*ours) > 0)
        for (const auto& [icu, truth] : kIcuMonthStarts)
            if (near(*theirs, truth, 1) &&
                std::abs(GetLunarCode(Date{sys_days{truth} - days(1)})) / 100 == before)
                return "libical's SKIP=BACKWARD falls back to the month before, which ICU ends "
                       "on " +
                       FormatDate(Date{sys_days{icu} - days(1)});
    // An empty cause makes the caller's expectation fail, with the rule and both dates in the
    // message.
    return "";
}

// Takes every lunar day from 1 to 30 of the twelve ordinary and the twelve leap months, expands
// its rule on both sides up to 2100, and requires a known cause for each day on which they differ.
TEST(ICalendarAgreementTest, LunarRuleExpandsToOurDaysTo2100SaveLibicalsErrors) {
    std::map<std::string, int> causes;
    bool sawIssueExample = false;
    for (const bool leap : {false, true}) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= 30; ++day) {
                // The same form as GetLunarCode returns: the first day of the leap eleventh month
                // is -1101.
                const int code = (leap ? -1 : 1) * (month * 100 + day);
                // The first such day from 2026 on, else from 1901 on.
                std::optional<Date> start;
                for (const Date from : {Ymd(2026, 1, 1), Ymd(1901, 1, 1)}) {
                    // The test of start in the loop condition ends the walk at the first match;
                    // otherwise a later day would replace it.
                    for (sys_days d{from}; d <= sys_days{Ymd(2100, 12, 31)} && !start; d += days(1))
                        if (GetLunarCode(Date{d}) == code) start = Date{d};
                    if (start) break;
                }
                if (!start) continue;  // a leap month or a 三十 that never comes
                const Recurrence recurrence{RepeatKind::LunarYearly, *start};
                const std::string rule = RepeatRuleFor(recurrence);
                const std::vector<Date> ours = OurDays(recurrence, Ymd(2100, 12, 31));
                const std::vector<Date> theirs = LibicalDays(rule, *start, Ymd(2100, 12, 31));
                // The days only one side gives, paired in order.
                std::vector<Date> oursOnly, theirsOnly;
                std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(),
                                    std::back_inserter(oursOnly));
                std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(),
                                    std::back_inserter(theirsOnly));
                // Runs to the end of the longer list. The side that has run out passes an empty
                // optional, which CauseOf accepts.
                for (std::size_t i = 0; i < std::max(oursOnly.size(), theirsOnly.size()); ++i) {
                    const auto t =
                        i < theirsOnly.size() ? std::optional(theirsOnly[i]) : std::nullopt;
                    const auto o = i < oursOnly.size() ? std::optional(oursOnly[i]) : std::nullopt;
                    const std::string cause = CauseOf(month, leap, t, o);
                    EXPECT_NE(cause, "")
                        << rule << " from " << FormatDate(*start) << ": libical "
                        << (t ? FormatDate(*t) : "-") << ", ours " << (o ? FormatDate(*o) : "-");
                    ++causes[cause];
                    // An empty optional is never equal to a date, so a day that only one side
                    // gives cannot count as the example.
                    if (leap && month == 11 && day == 1 && t == Ymd(2036, 11, 18) &&
                        o == Ymd(2036, 12, 17))
                        sawIssueExample = true;
                }
            }
        }
    }
    // Proves that the loops really met a difference. If libical gave nothing to compare, or agreed
    // everywhere, the checks above would pass without having tested CauseOf.
    EXPECT_TRUE(sawIssueExample) << "11L;1: libical 2036-11-18 (十月初一), true 2036-12-17";
    for (const auto& [cause, count] : causes) std::cout << count << " days: " << cause << '\n';
}

// --- Import ---------------------------------------------------------------------------

void ExpectSameReminder(const Reminder& got, const Reminder& want) {
    EXPECT_EQ(got.Uid, want.Uid);
    EXPECT_EQ(got.Topic, want.Topic);
    EXPECT_EQ(got.Content, want.Content);
    EXPECT_EQ(got.StartDate, want.StartDate);
    EXPECT_EQ(got.StartTime, want.StartTime);
    EXPECT_EQ(got.EndDateFlag, want.EndDateFlag);
    if (want.EndDateFlag) {
        EXPECT_EQ(got.EndDate, want.EndDate);
    }
    EXPECT_EQ(got.ReleaseDate, want.ReleaseDate);
    EXPECT_EQ(got.IsUseAlarmSound, want.IsUseAlarmSound);
    EXPECT_EQ(got.Interval, want.Interval);
    EXPECT_EQ(got.Repeat, want.Repeat);
    EXPECT_EQ(RepeatFlagsOf(got), RepeatFlagsOf(want));
}

TEST(ICalendarImportTest, ExportThenImportGivesTheSameReminders) {
    for (const ExportCase& c : kExportCases) {
        for (const LunarForm form : {LunarForm::Rule, LunarForm::Dates}) {
            for (const bool withEnd : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (withEnd ? " with end" : "") +
                             (form == LunarForm::Rule ? " rule" : " dates"));
                // A one-off event before kNow would be refused as past instead of read back.
                if (c.start < kNow.date && c.kind == RepeatKind::Once) continue;
                // Starts on firstDay because an import can know only DTSTART: a reminder from
                // Sunday 2026-12-20 would come back with Monday the 21st. The time has a blank
                // first digit, as the editor's field may leave it, and is expected back as 07:05.
                Reminder reminder = MakeReminder(c.kind, c.firstDay, " 7:05", c.weekdays);
                reminder.Topic = "生日, 快乐; \\ 祝福";
                reminder.Content =
                    "第一行\n第二行, ; \\ 结束\n" +
                    std::string("很长的中文描述很长的中文描述很长的中文描述很长的中文描述");
                reminder.EndDateFlag = withEnd && c.kind != RepeatKind::Once;
                // 2031-01-01 is no occurrence of the monthly and yearly cases, yet the end date
                // must come back unchanged and not as the last day on which the reminder fires.
                reminder.EndDate = reminder.EndDateFlag ? "2031-01-01" : reminder.StartDate;
                reminder.IsUseAlarmSound = withEnd;
                const CalendarReading read = ReadCalendar(Export(reminder, form), kNow, kZone);
                ASSERT_EQ(read.Error, "");
                // The message is evaluated only when the check fails, and then the list has a
                // first entry.
                ASSERT_EQ(read.Refused.size(), 0u) << read.Refused[0].Reason;
                ASSERT_EQ(read.Reminders.size(), 1u);
                reminder.StartTime = "07:05";
                ExpectSameReminder(read.Reminders[0], reminder);
            }
        }
    }
}

// Today is a Friday, one of the two chosen weekdays. The EXDATE of today turns into ReleaseDate,
// whereas the test below has an EXDATE of a later day refused.
TEST(ICalendarImportTest, ReleaseForTodayComesBack) {
    Reminder reminder = MakeReminder(RepeatKind::Weekly, Ymd(2026, 12, 14), "08:30",
                                     {std::chrono::Friday, std::chrono::Monday});
    reminder.StartDate = "2026-12-14";
    reminder.ReleaseDate = "2026-12-18";
    const CalendarReading read = ReadCalendar(Export(reminder), kNow, kZone);
    ASSERT_EQ(read.Reminders.size(), 1u);
    EXPECT_EQ(read.Reminders[0].ReleaseDate, "2026-12-18");
}

// The END line follows the body directly, so each line in the body must already end in CRLF.
std::string Calendar(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n" + body + "END:VCALENDAR\r\n";
}

// The UID is made from the summary, so two events with the same summary share one. The moved
// occurrence below needs this to belong to its series, and the repeated import to find its
// reminders again.
std::string Event(const std::string& summary, const std::string& lines) {
    return "BEGIN:VEVENT\r\nUID:" + summary + "@test\r\nSUMMARY:" + summary + "\r\n" + lines +
           "END:VEVENT\r\n";
}

// Some of these look close to a kind we have but mean something else. A plain monthly rule from
// the 31st leaves out shorter months, while ours falls back to their last day. 2027-01-01 is a
// Friday, so BYDAY=MO does not fit that start. 09:00 in New York is 22:00 in Shanghai in winter
// and 21:00 in summer, so a weekly series has no single local time.
TEST(ICalendarImportTest, WhatNoReminderCanSayIsRefusedWithItsReason) {
    const struct {
        const char* summary;
        const char* lines;
        const char* reason;  // a part of it
    } cases[] = {
        {"interval", "DTSTART:20270101T090000\r\nRRULE:FREQ=DAILY;INTERVAL=2\r\n", "INTERVAL=2"},
        {"count", "DTSTART:20270101T090000\r\nRRULE:FREQ=DAILY;COUNT=5\r\n", "COUNT"},
        {"second Tuesday", "DTSTART:20270112T090000\r\nRRULE:FREQ=MONTHLY;BYDAY=2TU\r\n",
         "BYDAY=2TU"},
        {"hourly", "DTSTART:20270101T090000\r\nRRULE:FREQ=HOURLY\r\n", "按小时"},
        {"hebrew", "DTSTART:20270101T090000\r\nRRULE:RSCALE=HEBREW;FREQ=YEARLY\r\n",
         "RSCALE=HEBREW"},
        {"31st skipping", "DTSTART:20270131T090000\r\nRRULE:FREQ=MONTHLY\r\n", "跳过"},
        {"29 Feb skipping", "DTSTART:20280229T090000\r\nRRULE:FREQ=YEARLY\r\n", "平年跳过"},
        {"lunar 30 omitted",
         "DTSTART:20270205T090000\r\nRRULE:RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=12;BYMONTHDAY=30\r\n",
         "SKIP=BACKWARD"},
        {"lunar start elsewhere",
         "DTSTART:20270101T090000\r\nRRULE:RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=8;BYMONTHDAY=15\r\n",
         "不是规则中的农历日子"},
        {"past", "DTSTART:20260101T090000\r\n", "已过去"},
        {"past series", "DTSTART:20250101T090000\r\nRRULE:FREQ=DAILY;UNTIL=20261201T010000Z\r\n",
         "已过去"},
        {"future exdate",
         "DTSTART:20270101T090000\r\nRRULE:FREQ=DAILY\r\nEXDATE:20270105T090000\r\n", "EXDATE"},
        {"rdate", "DTSTART:20270101T090000\r\nRDATE:20270105T090000\r\n", "RDATE"},
        {"weekly off its day", "DTSTART:20270101T090000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO\r\n",
         "星期几"},
        {"alarm the day before a series",
         "DTSTART:20270101T090000\r\nRRULE:FREQ=WEEKLY\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
         "TRIGGER:-P1D\r\nDESCRIPTION:x\r\nEND:VALARM\r\n",
         "不在同一天"},
        {"new york weekly",
         "DTSTART;TZID=America/New_York:20270101T090000\r\nRRULE:FREQ=WEEKLY\r\n", "时区"},
        {"cancelled", "DTSTART:20270101T090000\r\nSTATUS:CANCELLED\r\n", "取消"},
    };
    std::string body;
    for (const auto& c : cases) body += Event(c.summary, c.lines);
    // A series whose one occurrence was moved.
    body += Event("moved", "DTSTART:20270101T090000\r\nRRULE:FREQ=DAILY\r\n");
    body += Event("moved", "RECURRENCE-ID:20270103T090000\r\nDTSTART:20270103T110000\r\n");
    const CalendarReading read = ReadCalendar(Calendar(body), kNow, kZone);
    ASSERT_EQ(read.Error, "");
    EXPECT_EQ(read.Reminders.size(), 0u);
    // The two events called moved share a UID and give one refusal together, hence one more than
    // the table has.
    ASSERT_EQ(read.Refused.size(), std::size(cases) + 1);
    // Refusals come in the order of the events, so the index leads back to the case.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(read.Refused[i].Summary, cases[i].summary);
        EXPECT_NE(read.Refused[i].Reason.find(cases[i].reason), std::string::npos)
            << cases[i].summary << ": " << read.Refused[i].Reason;
    }
    EXPECT_EQ(read.Refused.back().Summary, "moved");
    EXPECT_NE(read.Refused.back().Reason.find("RECURRENCE-ID"), std::string::npos);
}

// The times show how a reminder's moment is found: an alarm 15 minutes before 09:00 gives 08:45,
// 01:00Z gives 09:00 in Shanghai, and an all-day event without an alarm gets 09:00. Only an audio
// alarm turns the sound on.
TEST(ICalendarImportTest, RulesOtherProgramsWriteThatMapExactly) {
    const struct {
        const char* summary;
        const char* lines;
        RepeatKind kind;
        const char* startDate;
        const char* startTime;
        bool sound;
    } cases[] = {
        {"weekdays as daily",
         "DTSTART:20270104T090000\r\nRRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR\r\n", RepeatKind::Weekly,
         "2027-01-04", "09:00", false},
        {"last day of month from a 31st",
         "DTSTART:20270131T090000\r\nRRULE:FREQ=MONTHLY;BYMONTHDAY=-1\r\n", RepeatKind::Monthly,
         "2027-01-31", "09:00", false},
        {"gregorian skip backward",
         "DTSTART:20270131T090000\r\nRRULE:RSCALE=GREGORIAN;FREQ=MONTHLY;SKIP=BACKWARD\r\n",
         RepeatKind::Monthly, "2027-01-31", "09:00", false},
        {"all-day with no alarm", "DTSTART;VALUE=DATE:20270314\r\nRRULE:FREQ=YEARLY\r\n",
         RepeatKind::Yearly, "2027-03-14", "09:00", false},
        {"alarm 15 minutes before, sounding",
         "DTSTART:20270101T090000\r\nBEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER:-PT15M\r\n"
         "END:VALARM\r\n",
         RepeatKind::Once, "2027-01-01", "08:45", true},
        {"utc time", "DTSTART:20270101T010000Z\r\n", RepeatKind::Once, "2027-01-01", "09:00",
         false},
    };
    std::string body;
    for (const auto& c : cases) body += Event(c.summary, c.lines);
    body +=
        "BEGIN:VTODO\r\nUID:todo@test\r\nSUMMARY:交报告\r\nDUE;VALUE=DATE:20270201\r\nEND:"
        "VTODO\r\n";
    body += "BEGIN:VTODO\r\nUID:todo2@test\r\nSUMMARY:没有截止\r\nEND:VTODO\r\n";
    const CalendarReading read = ReadCalendar(Calendar(body), kNow, kZone);
    ASSERT_EQ(read.Error, "");
    // The task with a due date becomes a reminder too, the last one; the task without one has no
    // day to remind on and is refused.
    ASSERT_EQ(read.Reminders.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].summary);
        EXPECT_EQ(read.Reminders[i].Repeat, cases[i].kind);
        EXPECT_EQ(read.Reminders[i].StartDate, cases[i].startDate);
        EXPECT_EQ(read.Reminders[i].StartTime, cases[i].startTime);
        EXPECT_EQ(read.Reminders[i].IsUseAlarmSound, cases[i].sound);
    }
    EXPECT_EQ(read.Reminders.back().Topic, "交报告");
    EXPECT_EQ(read.Reminders.back().StartTime, "09:00");
    ASSERT_EQ(read.Refused.size(), 1u);
    EXPECT_EQ(read.Refused[0].Summary, "没有截止");
}

// --- Files made by other programs ---------------------------------------------------

TEST(ICalendarImportTest, HandWrittenFilesInCommonExportersForms) {
    const struct {
        const char* file;
        std::vector<std::string> reminders;  // "topic|start date|time|repeat|end"
        std::vector<std::string> refused;    // summaries
    } cases[] = {
        {"google.ics",
         {"周会|2027-01-04|09:50|weekly|2027-06-28", "交房租|2027-01-05|09:00|monthly|",
          "很长的标题，被折成了好几行，其中还有中文字符跨越了折行的位置，读回时应当完整无缺|2027-"
          "02-01|"
          "14:30|once|"},
         {"每月第二个星期二"}},
        {"thunderbird.ics", {"元旦|2027-01-01|09:00|yearly|", "牙医|2027-01-20|15:45|once|"}, {}},
        {"apple-lf.ics",
         {"妈妈生日|2027-09-15|08:00|lunar-yearly|", "交报告|2027-02-01|17:00|once|"},
         {"每两周"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string text;
        // The return value is an optional error, so nullopt means that the text was read.
        ASSERT_EQ(ReadCalendarFile(std::string(QUILLOT_TEST_FIXTURES) + "/ics/" + c.file, text),
                  std::nullopt);
        const CalendarReading read = ReadCalendar(text, kNow, kZone);
        ASSERT_EQ(read.Error, "");
        std::vector<std::string> got;
        for (const Reminder& r : read.Reminders) {
            std::string repeat = r.Repeat == RepeatKind::Once    ? "once"
                                 : r.Repeat == RepeatKind::Daily ? "daily"
                                 : r.Repeat == RepeatKind::Weekly
                                     ? "weekly"
                                     : std::string(FormatRepeatKind(r.Repeat));
            // Puts the compared fields on one line, so a failure shows the whole reminder. The
            // last field stays empty without an end date, which is why expected texts end in a
            // bar.
            got.push_back(r.Topic + "|" + r.StartDate + "|" + r.StartTime + "|" + repeat + "|" +
                          (r.EndDateFlag ? r.EndDate : ""));
        }
        EXPECT_EQ(got, c.reminders);
        std::vector<std::string> refused;
        for (const CalendarNote& note : read.Refused) refused.push_back(note.Summary);
        EXPECT_EQ(refused, c.refused);
    }
}

// --- Hostile files, and the data file left alone ------------------------------------

TEST(ICalendarImportTest, HostileFilesAreRefusedAndChangeNothing) {
    const std::string valid = Calendar(Event("ok", "DTSTART:20270101T090000\r\n"));
    // The END lines of calendar and event take 15 and 12 bytes with their CRLF, so 30 bytes also
    // cut the last three from the DTSTART line.
    std::string truncated = valid.substr(0, valid.size() - 30);
    // 33 MiB in a single line, but the reason expected is the size of the file, so that limit has
    // to act before the one for lines.
    std::string huge = Calendar(std::string(33u << 20, ' '));
    // At 10 MiB the file stays below the size limit, so it is the length of the line that must be
    // refused.
    std::string longLine = Calendar(Event(
        "long", "DTSTART:20270101T090000\r\nDESCRIPTION:" + std::string(10u << 20, 'x') + "\r\n"));
    // Each empty component takes 20 bytes, about 20 MB in all. That is within the size limit and
    // leaves the count of components as the reason.
    std::string manyComponents = "BEGIN:VCALENDAR\r\n";
    for (int i = 0; i < 1'000'000; ++i) manyComponents += "BEGIN:X-A\r\nEND:X-A\r\n";
    manyComponents += "END:VCALENDAR\r\n";
    // 0xC3 opens a two-byte sequence, but 0x28 is an ASCII bracket and cannot continue it.
    const std::string invalidUtf8 =
        Calendar(Event("bad \xC3\x28 bytes", "DTSTART:20270101T090000\r\n"));
    const std::string badDate = Calendar(Event("bad date", "DTSTART:20261345T250000\r\n"));
    const std::string badRule =
        Calendar(Event("bad rule", "DTSTART:20270101T090000\r\nRRULE:FREQ=SOMETIMES\r\n"));
    const std::string notCalendar = "hello\r\n";
    const struct {
        const char* what;
        // A reference, so the large texts are not copied into the table; the strings above must
        // outlive it.
        const std::string& text;
        const char* error;
    } cases[] = {
        {"truncated", truncated, "不完整"},
        {"33 MB", huge, "32 MB"},
        {"10 MB line", longLine, "1 MB"},
        {"1,000,000 components", manyComponents, "组件超过"},
        {"invalid UTF-8", invalidUtf8, "UTF-8"},
        {"bad date", badDate, "DTSTART"},
        {"bad rule", badRule, "RRULE"},
        {"not a calendar", notCalendar, "VCALENDAR"},
    };
    TempDir dir;
    const auto dataFile = dir / "System.ini";
    const std::string before = "[item_1]\r\nTopic=旧的\r\nUID=keep\r\n";
    WriteText(dataFile, before);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = dir / "in.ics";
        WriteText(file, c.text);
        const ImportResult result = ImportCalendar(file, dataFile, kNow, kZone);
        EXPECT_NE(result.Error.find(c.error), std::string::npos) << result.Error;
        // Checked after each case against the same first content, since the cases share one data
        // file.
        EXPECT_EQ(ReadText(dataFile), before);
    }
}

TEST(ICalendarImportTest, ImportingAgainUpdatesByUidAndKeepsTodaysRelease) {
    TempDir dir;
    const auto dataFile = dir / "System.ini";
    WriteText(dataFile, "[SysSet]\r\nIsUseScene=0\r\n[item_7]\r\nTopic=别的\r\n");
    const auto file = dir / "in.ics";
    WriteText(file, Calendar(Event("daily", "DTSTART:20261201T090000\r\nRRULE:FREQ=DAILY\r\n") +
                             Event("once", "DTSTART:20270101T090000\r\n")));
    ImportResult first = ImportCalendar(file, dataFile, kNow, kZone);
    ASSERT_TRUE(first.Status) << first.Status.error;
    EXPECT_EQ(first.Count.Added, 2u);
    EXPECT_EQ(first.Count.Updated, 0u);
    IniDocument document = IniDocument::load(dataFile);
    // New entries are numbered on from the highest one in use: after item_7 come item_8 and
    // item_9.
    EXPECT_EQ(document.sectionNames(),
              (std::vector<std::string>{"SysSet", "item_7", "item_8", "item_9"}));
    EXPECT_EQ(document.readString("item_8", "UID", ""), "daily@test");
    // The user releases today's alert; the calendar changes the summary.
    ASSERT_TRUE(IniFile(dataFile).writeString("item_8", "ReleaseDate", "2026-12-18"));
    WriteText(file, Calendar(Event("daily",
                                   "DTSTART:20261201T090000\r\nRRULE:FREQ=DAILY\r\n"
                                   "DESCRIPTION:新的说明\r\n") +
                             Event("once", "DTSTART:20270101T090000\r\n")));
    ImportResult second = ImportCalendar(file, dataFile, kNow, kZone);
    ASSERT_TRUE(second.Status);
    EXPECT_EQ(second.Count.Added, 0u);
    // Updated counts the events whose UID was found, not those that changed: the event called once
    // is the same as before and still counts.
    EXPECT_EQ(second.Count.Updated, 2u);
    // A loaded document is a snapshot, so the file has to be read again to see the second import.
    document = IniDocument::load(dataFile);
    EXPECT_EQ(document.sectionCount(), 4u);
    EXPECT_EQ(document.readString("item_8", "Content", ""), "新的说明");
    // The calendar has no EXDATE for today, so taking the event's fields alone would have wiped
    // out the user's release.
    EXPECT_EQ(document.readString("item_8", "ReleaseDate", ""), "2026-12-18");
}

// The window puts an import into the table it runs on rather than loading the file
// again: what comes back must be what a load would read, and storing it must leave the
// other entries where they were, with what only memory holds.
TEST(ICalendarImportTest, WrittenRemindersAreWhatALoadReadsAndStoreInPlace) {
    TempDir dir;
    const auto dataFile = dir / "System.ini";
    WriteText(dataFile,
              "[SysSet]\r\nIsUseScene=0\r\n"
              "[item_1]\r\nTopic=别的\r\nStartDate=2026-12-01\r\nStartTime=08:00\r\n"
              "LastTime=08:00\r\nIsOnlyThisDay=0\r\nIsEveryDay=1\r\nEndDateFlag=0\r\n"
              "[item_2]\r\nTopic=daily\r\nUID=daily@test\r\nStartDate=2026-12-01\r\n"
              "StartTime=09:00\r\nLastTime=09:00\r\nIsOnlyThisDay=0\r\nIsEveryDay=1\r\n"
              "EndDateFlag=0\r\n");
    // Plays the part of the table in the window, loaded before the import and from then on changed
    // only through StoreImported.
    ReminderTable table = LoadSettings(dataFile, kNow, "").Reminders;
    ASSERT_EQ(table.size(), 2u);
    table[0].LastInterval = 17;  // a snooze in force, which the file does not hold

    const auto file = dir / "in.ics";
    WriteText(file, Calendar(Event("daily", "DTSTART:20261201T093000\r\nRRULE:FREQ=DAILY\r\n") +
                             Event("once", "DTSTART:20270101T090000\r\n")));
    ImportResult result = ImportCalendar(file, dataFile, kNow, kZone);
    ASSERT_TRUE(result.Status) << result.Status.error;
    const ReminderTable loaded = LoadSettings(dataFile, kNow, "").Reminders;
    ASSERT_EQ(result.Written.size(), 2u);
    for (const Reminder& written : result.Written) {
        const auto index = FindReminder(loaded, written.Id);
        ASSERT_TRUE(index) << written.Id;
        ExpectSameReminder(written, loaded[*index]);
        // LastTime and IsReadable are not covered by ExpectSameReminder, so they are compared
        // here.
        EXPECT_EQ(written.LastTime, loaded[*index].LastTime) << written.Id;
        EXPECT_EQ(written.IsReadable, loaded[*index].IsReadable) << written.Id;
    }

    // The written reminders are moved into the table, so result.Written must not be used
    // afterwards. The one with a known Id replaces its entry in place, and the new one goes to the
    // end.
    StoreImported(table, std::move(result.Written));
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].Id, "item_1");
    EXPECT_EQ(table[0].LastInterval, 17);
    EXPECT_EQ(table[1].Id, "item_2");
    EXPECT_EQ(table[1].StartTime, "09:30");
    EXPECT_EQ(table[2].Topic, "once");
}

TEST(ICalendarImportTest, FailedWriteOrCancelLeavesTheFileAsItWas) {
    TempDir dir;
    const auto file = dir / "in.ics";
    WriteText(file, Calendar(Event("once", "DTSTART:20270101T090000\r\n")));
    // A data file that cannot be read: nothing is written over it.
    const auto folder = dir / "folder";
    // A directory stands where the data file should be, so the calendar itself is good and only
    // the target fails.
    std::filesystem::create_directory(folder);
    const ImportResult failed = ImportCalendar(file, folder, kNow, kZone);
    EXPECT_FALSE(failed.Status);
    EXPECT_EQ(failed.Count.Added, 0u);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Cancelled after the merge: the file stays as it was.
    const auto dataFile = dir / "System.ini";
    WriteText(dataFile, "[item_1]\r\nTopic=x\r\n");
    // The callback returns false to stop. It does so only when done reaches total, which is the
    // latest point at which a cancel can still come.
    const ImportResult cancelled =
        ImportCalendar(file, dataFile, kNow, kZone,
                       [](std::size_t done, std::size_t total) { return done < total; });
    EXPECT_TRUE(cancelled.Cancelled);
    EXPECT_EQ(ReadText(dataFile), "[item_1]\r\nTopic=x\r\n");
}

TEST(ICalendarExportTest, ExportGivesEachReminderAUidOnceAndKeepsIt) {
    TempDir dir;
    const auto dataFile = dir / "System.ini";
    WriteText(
        dataFile,
        "[item_1]\r\nTopic=甲\r\nStartDate=2026-12-20\r\nStartTime=08:00\r\nLastTime=08:00\r\n"
        "EndDate=2026-12-20\r\n[item_2]\r\nTopic=乙\r\nStartDate=2026-12-21\r\n"
        "StartTime=09:00\r\nLastTime=09:00\r\nEndDate=2026-12-21\r\nUID=given\r\n");
    int made = 0;
    // Counts its calls, which shows how many UIDs were really made.
    const auto newUid = [&] { return "made-" + std::to_string(++made); };
    const ExportResult first = ExportReminders(dataFile, kNow, {std::string(kZone)}, newUid);
    ASSERT_TRUE(first.Status);
    EXPECT_NE(first.Calendar.Text.find("UID:made-1"), std::string::npos);
    EXPECT_NE(first.Calendar.Text.find("UID:given"), std::string::npos);
    EXPECT_EQ(IniDocument::load(dataFile).readString("item_1", "UID", ""), "made-1");
    const ExportResult second = ExportReminders(dataFile, kNow, {std::string(kZone)}, newUid);
    // Still 1 after two exports: item_2 brought its own UID, and item_1 got its one from the data
    // file the second time. A fresh UID for each export would make other calendars take the same
    // reminder for a new event.
    EXPECT_EQ(made, 1);
    EXPECT_NE(second.Calendar.Text.find("UID:made-1"), std::string::npos);
}

// The sources are tried in order: the TZ value, the target of the link, then the text file. A
// leading colon or the zoneinfo directory is stripped from TZ. CST-8 is a POSIX rule and not a
// zone name, so the link decides there, and Nowhere/City with nothing else to go by gives an empty
// name.
TEST(ICalendarTest, LocalZoneFromTzTheLinkOrTheFile) {
    TempDir dir;
    const auto link = dir / "localtime";
    std::filesystem::create_symlink("/usr/share/zoneinfo/Asia/Tokyo", link);
    const auto file = dir / "timezone";
    WriteText(file, "Europe/Berlin\n");
    const auto none = dir / "none";
    const struct {
        std::optional<std::string_view> tz;
        std::filesystem::path link, file;
        const char* zone;
    } cases[] = {
        {":Asia/Shanghai", link, file, "Asia/Shanghai"},
        {"America/New_York", link, file, "America/New_York"},
        {"/usr/share/zoneinfo/Europe/Paris", link, file, "Europe/Paris"},
        {"CST-8", link, file, "Asia/Tokyo"},
        {std::nullopt, link, file, "Asia/Tokyo"},
        {std::nullopt, none, file, "Europe/Berlin"},
        {"Nowhere/City", none, none, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalTimeZoneName(c.tz, c.link, c.file), c.zone) << c.tz.value_or("(unset)");
}

}  // namespace
}  // namespace quillot
