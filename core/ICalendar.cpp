/*
 * Exchanges reminders with iCalendar text through libical. Export reads the data file under its
 * lock, gives each reminder without a UID a stored one, and builds one VEVENT per reminder,
 * listing those it cannot express with a reason. Import checks the raw text, parses it, reads each
 * event into a Reminder or a refusal, and merges the result into the data file by UID.
 * RepeatRuleFor and KindForRule are two halves of one mapping: a rule form changed in one must
 * still be understood by the other.
 */
#include "core/ICalendar.h"

#include <libical/ical.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/DataFile.h"
#include "core/DateText.h"
#include "core/FileLock.h"
#include "core/ReminderEditor.h"
#include "core/ReminderKeys.h"
#include "core/Text.h"
#include "core/Version.h"

namespace quillot {
namespace {

using std::chrono::days;
using std::chrono::sys_days;

// The last day the lunar table covers. It ends the list of RDATEs for a lunar reminder that has no
// end date of its own.
constexpr Date kLunarEnd{std::chrono::year{kLunarLastYear} / std::chrono::December / 31};

// Frees a component with everything attached to it. Properties, alarms and events added to a
// calendar belong to it and must not be freed separately, and raw pointers into the tree die with
// it.
struct ComponentDeleter {
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentDeleter>;

// libical's strings from *_r calls are the caller's to free.
std::string TakeString(char* text) {
    // The text is copied before the buffer goes back to libical; a null result becomes an empty
    // string.
    std::string result = text != nullptr ? text : "";
    icalmemory_free_buffer(text);
    return result;
}

// libical keeps this setting for the whole process, so the static initialiser sets it once. With
// fatal errors on, a malformed property could end the program instead of being reported. Both
// WriteCalendar and ReadCalendar call this before any other libical work.
void UseNonFatalErrors() {
    static const bool once = [] {
        icalerror_set_errors_are_fatal(0);
        return true;
    }();
    (void)once;
}

// Null for an empty name or one libical does not know. The zone belongs to libical and is not
// freed here.
icaltimezone* ZoneNamed(std::string_view name) {
    if (name.empty()) return nullptr;
    return icaltimezone_get_builtin_timezone(std::string(name).c_str());
}

// Builds a floating time, since a null time carries no zone; a caller that needs a zone sets it
// afterwards. Seconds are dropped: 34200 gives 09:30:00. The time must be less than a day, as
// hours are not carried into the date.
icaltimetype IcalDateTime(Date date, TimeOfDay time) {
    icaltimetype t = icaltime_null_time();
    t.year = int(date.year());
    t.month = int(unsigned(date.month()));
    t.day = int(unsigned(date.day()));
    const auto seconds = time.count();
    t.hour = int(seconds / 3600);
    t.minute = int(seconds / 60 % 60);
    t.second = 0;
    return t;
}

// Takes the calendar day as written, without converting zones or checking that the day exists.
Date DateOf(const icaltimetype& t) {
    return std::chrono::year{t.year} / std::chrono::month(unsigned(t.month)) /
           std::chrono::day(unsigned(t.day));
}

// --- Export ----------------------------------------------------------------------------

constexpr std::array<std::string_view, 7> kIcalWeekdays = {"SU", "MO", "TU", "WE",
                                                           "TH", "FR", "SA"};

// A day the month may lack, said in RFC 5545 as "the last of 28..day that the month has".
std::string LastOfDays(unsigned day) {
    // For day 31 this gives "28,29,30,31;BYSETPOS=-1", which picks the 30th in April and the 28th
    // in February of a common year.
    std::string days = "28";
    for (unsigned d = 29; d <= day; ++d) days += "," + std::to_string(d);
    return days + ";BYSETPOS=-1";
}

// The first day a reminder falls on, which DTSTART must be: RFC 5545 counts DTSTART
// as an occurrence whether the rule matches it or not.
std::optional<Date> FirstDay(const Recurrence& recurrence) {
    // The search includes the start day itself. A weekly reminder whose start is not on a chosen
    // weekday therefore gets a later DTSTART.
    return NextOccurrence(recurrence, recurrence.Start);
}

void AddTextProperty(icalcomponent* component, icalproperty* property) {
    icalcomponent_add_property(component, property);
}

// An empty zone name adds no TZID and leaves the time floating. The same property is returned, so
// the call can be wrapped around a constructor.
icalproperty* WithZone(icalproperty* property, const std::string& zone) {
    if (!zone.empty()) icalproperty_add_parameter(property, icalparameter_new_tzid(zone.c_str()));
    return property;
}

// libical's constructor takes only the value, so the X- name is set in a second step. The value
// comes back unchanged through icalproperty_get_x on import.
icalproperty* XProperty(std::string_view name, const std::string& value) {
    icalproperty* property = icalproperty_new_x(value.c_str());
    icalproperty_set_x_name(property, std::string(name).c_str());
    return property;
}

// The null time makes the trigger a relative one and the null duration makes its offset zero, so
// the alarm goes off at the event's start. The caller must add the alarm to a component, which
// then owns it.
icalcomponent* Alarm(icalproperty_action action, const std::string& text) {
    icalcomponent* alarm = icalcomponent_new_valarm();
    icalcomponent_add_property(alarm, icalproperty_new_action(action));
    icaltriggertype trigger{};
    trigger.time = icaltime_null_time();
    trigger.duration = icaldurationtype_null_duration();
    icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
    // RFC 5545 requires a DESCRIPTION in a DISPLAY alarm but not in an AUDIO one.
    if (action == ICAL_ACTION_DISPLAY)
        icalcomponent_add_property(alarm, icalproperty_new_description(text.c_str()));
    return alarm;
}

// UNTIL names the last occurrence: with a zone it must be in UTC.
std::string UntilText(Date endDate, TimeOfDay time, icaltimezone* zone) {
    icaltimetype until = IcalDateTime(endDate, time);
    // Without a zone DTSTART is floating too, and UNTIL has to be of the same form.
    if (zone == nullptr) return icaltime_as_ical_string(until);
    // The end is read as local time and then moved to UTC: 09:30 on 2025-03-10 in Asia/Shanghai
    // becomes 20250310T013000Z.
    until.zone = zone;
    until = icaltime_convert_to_zone(until, icaltimezone_get_utc_timezone());
    return icaltime_as_ical_string(until);
}

// Going through libical's parser keeps RepeatRuleFor's text the single source of the rule. The
// property holds its own copy of the rule, so the RSCALE string allocated by the parse is released
// here; it is null for a rule without RSCALE.
icalproperty* RuleProperty(const std::string& rule) {
    icalrecurrencetype recurrence = icalrecurrencetype_from_string(rule.c_str());
    icalproperty* property = icalproperty_new_rrule(recurrence);
    std::free(recurrence.rscale);
    return property;
}

// The reason a reminder cannot be exported, or nothing.
std::optional<std::string> ExportProblem(const Reminder& reminder,
                                         const std::optional<Recurrence>& recurrence) {
    // This test comes first because the ones below dereference the recurrence.
    if (!reminder.IsReadable || !recurrence) return "日期或时间无法读取，本程序也不会提醒";
    if (recurrence->Kind == RepeatKind::Weekly && recurrence->Weekdays.empty())
        return "每周提醒没有选择星期，不会提醒";
    // AddEvent dereferences FirstDay without a test and relies on this refusal.
    if (!FirstDay(*recurrence)) return "在农历可查的年份（1901–2100）内没有提醒日";
    return std::nullopt;
}

// Builds one VEVENT and hands it to the calendar. ExportProblem must have found nothing wrong with
// the reminder. `zone` and options.TimeZone describe the same zone: the name goes into TZID, the
// object converts UNTIL to UTC.
void AddEvent(icalcomponent* calendar, const Reminder& reminder, const Recurrence& recurrence,
              LocalDateTime now, const CalendarExportOptions& options, icaltimezone* zone,
              const icaltimetype& stamp) {
    const TimeOfDay time = ParseTime(reminder.StartTime).value_or(TimeOfDay(0));
    const Date first = *FirstDay(recurrence);
    icalcomponent* event = icalcomponent_new_vevent();
    AddTextProperty(event, icalproperty_new_uid(reminder.Uid.c_str()));
    icalcomponent_add_property(event, icalproperty_new_dtstamp(stamp));
    AddTextProperty(event, icalproperty_new_summary(reminder.Topic.c_str()));
    if (!reminder.Content.empty())
        AddTextProperty(event, icalproperty_new_description(reminder.Content.c_str()));
    icalcomponent_add_property(
        event, WithZone(icalproperty_new_dtstart(IcalDateTime(first, time)), options.TimeZone));

    // A one-time reminder has no rule to end, so its end date is ignored even when the flag is
    // set.
    const std::optional<Date> endDate = reminder.EndDateFlag && recurrence.Kind != RepeatKind::Once
                                            ? ParseDate(reminder.EndDate)
                                            : std::nullopt;
    const std::string rule = RepeatRuleFor(recurrence);
    // UNTIL carries the reminder's own time of day, so the occurrence on the end date itself is
    // still included.
    const std::string until = endDate ? ";UNTIL=" + UntilText(*endDate, time, zone) : "";
    // The dates form serves calendars that cannot read RSCALE: each later occurrence is written
    // out as an RDATE. The rule goes into a private property, from which ReadEvent restores the
    // repetition without looking at the dates.
    if (recurrence.Kind == RepeatKind::LunarYearly && options.Lunar == LunarForm::Dates) {
        AddTextProperty(event, XProperty(kLunarRuleProperty, rule + until));
        const Date last = endDate ? std::min(*endDate, kLunarEnd) : kLunarEnd;
        // Starts on the day after the first occurrence, because DTSTART already stands for that
        // one. Each step searches from the day after the last hit; searching from the hit itself
        // would find it again and never end.
        for (auto day = NextOccurrence(recurrence, Date{sys_days{first} + days(1)});
             day && *day <= last;
             day = NextOccurrence(recurrence, Date{sys_days{*day} + days(1)})) {
            icaldatetimeperiodtype value{};
            value.time = IcalDateTime(*day, time);
            value.period = icalperiodtype_null_period();
            icalcomponent_add_property(event,
                                       WithZone(icalproperty_new_rdate(value), options.TimeZone));
        }
    } else if (!rule.empty()) {
        // One-time reminders have an empty rule and get no RRULE.
        icalcomponent_add_property(event, RuleProperty(rule + until));
    }
    // Released for today: today's occurrence is off, the others stand.
    if (reminder.ReleaseDate == FormatDate(now.date) && OccursOn(recurrence, now.date))
        icalcomponent_add_property(
            event,
            WithZone(icalproperty_new_exdate(IcalDateTime(now.date, time)), options.TimeZone));
    // iCalendar has no plain property for this snooze length, so it travels in a private one that
    // ReadEvent reads back.
    AddTextProperty(event, XProperty(kSnoozeProperty, std::to_string(reminder.Interval)));
    icalcomponent_add_component(event, Alarm(ICAL_ACTION_DISPLAY, reminder.Topic));
    // Sound is expressed as a second alarm of the AUDIO kind; ReadAlarms sets its sound flag when
    // it meets one.
    if (reminder.IsUseAlarmSound) icalcomponent_add_component(event, Alarm(ICAL_ACTION_AUDIO, ""));
    icalcomponent_add_component(calendar, event);
}

}  // namespace

// Gives the RRULE value without UNTIL, or an empty string where there is no rule to write: a
// one-time reminder, a weekly one with no weekday, or a lunar one whose start has no lunar date.
std::string RepeatRuleFor(const Recurrence& recurrence) {
    const Date start = recurrence.Start;
    const unsigned day = unsigned(start.day());
    const unsigned month = unsigned(start.month());
    switch (recurrence.Kind) {
        case RepeatKind::Once:
            return "";
        case RepeatKind::Daily:
            return "FREQ=DAILY";
        case RepeatKind::Weekly: {
            std::string days;
            for (unsigned weekday = 1; weekday <= 7; ++weekday) {
                // Monday first, as people read them.
                const std::chrono::weekday w{weekday % 7};
                if (!recurrence.Weekdays.contains(w)) continue;
                if (!days.empty()) days += ',';
                days += kIcalWeekdays[weekday % 7];
            }
            return days.empty() ? "" : "FREQ=WEEKLY;BYDAY=" + days;
        }
        case RepeatKind::Monthly:
            // Every month has days 1 to 28, so these need no fallback.
            return day <= 28 ? "FREQ=MONTHLY;BYMONTHDAY=" + std::to_string(day)
                             : "FREQ=MONTHLY;BYMONTHDAY=" + LastOfDays(day);
        case RepeatKind::Yearly:
            // The rule names 28 and 29 February and takes the last that exists: the 29th in leap
            // years, the 28th in the others.
            if (month == 2 && day == 29)
                return "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=" + LastOfDays(29);
            return "FREQ=YEARLY;BYMONTH=" + std::to_string(month) +
                   ";BYMONTHDAY=" + std::to_string(day);
        case RepeatKind::LunarYearly: {
            // The code is month * 100 + day, negative in a leap month: -401 gives
            // BYMONTH=4L;BYMONTHDAY=1.
            const int code = GetLunarCode(start);
            if (code == 0) return "";
            // SKIP=BACKWARD: 三十 falls on 廿九, a leap month's day on the ordinary month.
            return "RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=" + std::to_string(std::abs(code) / 100) +
                   (code < 0 ? "L" : "") + ";BYMONTHDAY=" + std::to_string(std::abs(code) % 100) +
                   ";SKIP=BACKWARD";
        }
    }
    return "";
}

// Builds the whole calendar in memory and touches no file. A reminder that cannot be expressed
// goes to Skipped with its topic and reason and does not stop the others. Every reminder should
// already have its UID, as it is written as it stands.
CalendarText WriteCalendar(const ReminderTable& reminders, LocalDateTime now,
                           const CalendarExportOptions& options) {
    UseNonFatalErrors();
    CalendarText result;
    icaltimezone* zone = ZoneNamed(options.TimeZone);
    icaltimetype stamp = IcalDateTime(now.date, now.time);
    // IcalDateTime drops the seconds; the stamp, being the moment of export, gets them back.
    stamp.second = int(now.time.count() % 60);
    // DTSTAMP is written in UTC when the local zone is known. Otherwise it stays the local time
    // without a zone.
    if (zone != nullptr) {
        stamp.zone = zone;
        stamp = icaltime_convert_to_zone(stamp, icaltimezone_get_utc_timezone());
    }
    ComponentPtr calendar(icalcomponent_new_vcalendar());
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    const std::string productId = "-//Quillot//Quillot " + std::string(kQuillotVersion) + "//ZH";
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid(productId.c_str()));
    icalcomponent_add_property(calendar.get(), XProperty("X-WR-CALNAME", "Quillot"));
    for (const Reminder& reminder : reminders) {
        std::optional<Recurrence> recurrence = RecurrenceOf(reminder);
        // For the calendar kinds the reminder's own Repeat decides, whatever kind RecurrenceOf
        // returned.
        if (recurrence && IsCalendarKind(reminder.Repeat)) recurrence->Kind = reminder.Repeat;
        if (const auto problem = ExportProblem(reminder, recurrence)) {
            result.Skipped.push_back({reminder.Topic, *problem});
            continue;
        }
        AddEvent(calendar.get(), reminder, *recurrence, now, options, zone, stamp);
    }
    result.Text = TakeString(icalcomponent_as_ical_string_r(calendar.get()));
    return result;
}

// Exports the reminders stored in the data file, saving new UIDs there first. If loading or saving
// fails, the result carries the status and no calendar text.
ExportResult ExportReminders(const std::filesystem::path& dataFile, LocalDateTime now,
                             const CalendarExportOptions& options,
                             const std::function<std::string()>& newUid) {
    ExportResult result;
    ReminderTable reminders;
    {
        // The lock is taken before the load and kept until after the save, so no change by another
        // holder of the lock can fall between them and be overwritten. The block releases it
        // before the calendar is built, which needs no file.
        const DataFileLock lock(dataFile);
        IniDocument document;
        result.Status = IniDocument::tryLoad(dataFile, document);
        if (!result.Status) return result;
        const ReminderReadContext context(now);
        // Positions are kept instead of pointers, since `reminders` may move its elements as it
        // grows. The UIDs are written after the walk, so that the document does not change while
        // its sections are being visited.
        std::vector<std::size_t> withoutUid;
        document.forEachSection(
            [&](std::string_view name, const IniDocument::SectionReader& section) {
                if (!IsReminderSection(name)) return;
                reminders.push_back(ReadReminder(section, std::string(name), context));
                if (reminders.back().Uid.empty()) withoutUid.push_back(reminders.size() - 1);
            });
        for (const std::size_t index : withoutUid) {
            // The UID is stored so that the next export names the same event again, and a later
            // import of that event finds this reminder.
            reminders[index].Uid = newUid();
            document.writeString(reminders[index].Id, kReminderUidKey, reminders[index].Uid);
        }
        // A file in which every reminder has a UID is not rewritten.
        if (!withoutUid.empty()) result.Status = document.save(dataFile);
        // UIDs that could not be stored would differ in the next export, so no calendar is handed
        // out with them.
        if (!result.Status) return result;
    }
    result.Calendar = WriteCalendar(reminders, now, options);
    return result;
}

// --- Import ----------------------------------------------------------------------------

namespace {

// Line numbers count physical lines from 1, for the messages.
std::optional<std::string> CheckCalendarShape(std::string_view text) {
    // Runs on the raw text before libical sees it and limits total size, line length, number of
    // components and nesting depth. It also insists on matching BEGIN and END lines, so a file cut
    // short is refused as a whole instead of being imported in part.
    if (text.size() > kMaxCalendarBytes) return "文件超过 32 MB，未导入";
    std::size_t lineNumber = 0;
    std::size_t components = 0;
    std::vector<std::string> open;
    bool sawCalendar = false;
    // An exporter may fold inside a character: UTF-8 is checked on unfolded lines.
    std::string logical;
    std::size_t logicalStart = 0;
    // Checks one complete logical line. It runs when the next unfolded line begins and once more
    // after the loop, as the last line has no successor.
    const auto finish = [&]() -> std::optional<std::string> {
        if (!IsValidUtf8(logical))
            return "第 " + std::to_string(logicalStart) + " 行不是有效的 UTF-8 文本，未导入";
        // Only the start of the line matters here. It is put in upper case because iCalendar names
        // ignore case: "begin:vevent" pairs with "END:VEVENT".
        std::string head = logical.substr(0, 64);
        for (char& c : head)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (head.starts_with("BEGIN:")) {
            if (++components > kMaxCalendarComponents)
                return "文件中的组件超过 " + std::to_string(kMaxCalendarComponents) + " 个，未导入";
            // Sixteen components may be open at once; the seventeenth BEGIN is refused. This also
            // bounds the recursion of CollectEvents.
            if (open.size() >= 16)
                return "第 " + std::to_string(logicalStart) + " 行：组件嵌套过深，未导入";
            open.emplace_back(TrimBlanks(std::string_view(head).substr(6)));
            if (open.back() == "VCALENDAR") sawCalendar = true;
        } else if (head.starts_with("END:")) {
            if (open.empty() || open.back() != TrimBlanks(std::string_view(head).substr(4)))
                return "第 " + std::to_string(logicalStart) + " 行的 END 与 BEGIN 不配对，未导入";
            open.pop_back();
        }
        return std::nullopt;
    };
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // Steps over the newline. After a last line without one, `at` ends up past the text and
        // the loop stops.
        at = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A leading space or tab continues the line before: "SUMMARY:ab" followed by " c" is read
        // as "SUMMARY:abc". Only that one character is removed.
        const bool continuation = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        if (continuation) {
            line.remove_prefix(1);
        } else {
            // A line that is no continuation closes the previous one. For the first line of the
            // file the pending text is still empty.
            if (auto error = finish()) return error;
            logical.clear();
            logicalStart = lineNumber;
        }
        // Tested before appending, so the buffer does not grow past the limit however many
        // continuation lines follow.
        if (logical.size() + line.size() > kMaxCalendarLineBytes)
            return "第 " + std::to_string(logicalStart) + " 行超过 1 MB，未导入";
        logical += line;
    }
    if (auto error = finish()) return error;
    if (!sawCalendar) return "不是 iCalendar 文件（没有 BEGIN:VCALENDAR），未导入";
    if (!open.empty()) return "文件不完整（缺少 END:" + open.back() + "），未导入";
    return std::nullopt;
}

// The month is checked before the length of the month is asked for. Second 60 is let through as a
// leap second, and a date without a time skips the clock fields.
bool IsRealTime(const icaltimetype& t) {
    if (t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1) return false;
    if (t.day > icaltime_days_in_month(t.month, t.year)) return false;
    return t.is_date || (t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 &&
                         t.second >= 0 && t.second <= 60);
}

std::string SummaryOf(icalcomponent* component) {
    const char* summary = icalcomponent_get_summary(component);
    return summary != nullptr ? std::string(summary) : std::string();
}

// A property that decides the days or the time and that libical could not read makes
// the file unusable; others (an empty LOCATION, which libical reports too) do not.
std::optional<std::string> UnreadableProperty(icalcomponent* component) {
    // The names are searched for inside libical's error messages. X-QUILLOT is a prefix that
    // covers private properties beginning with it.
    static constexpr std::array<std::string_view, 10> kDecisive = {
        "DTSTART", "DTEND",  "DUE",           "DURATION", "RRULE",
        "RDATE",   "EXDATE", "RECURRENCE-ID", "TRIGGER",  "X-QUILLOT"};
    // First pass: libical leaves an X-LIC-ERROR property where it could not parse something.
    for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(component, ICAL_XLICERROR_PROPERTY)) {
        const std::string message = icalproperty_get_xlicerror(p);
        for (const std::string_view name : kDecisive)
            if (message.find(name) != std::string::npos) return message;
    }
    // Second pass: values that did parse but name no real moment, such as 20250230. They must be
    // caught here, because DateOf and the later date arithmetic do not check.
    for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_ANY_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(component, ICAL_ANY_PROPERTY)) {
        const icalproperty_kind kind = icalproperty_isa(p);
        if (kind != ICAL_DTSTART_PROPERTY && kind != ICAL_DTEND_PROPERTY &&
            kind != ICAL_DUE_PROPERTY && kind != ICAL_EXDATE_PROPERTY &&
            kind != ICAL_RECURRENCEID_PROPERTY)
            continue;
        const icalvalue* value = icalproperty_get_value(p);
        if (value == nullptr) continue;
        const icaltimetype t = icalvalue_get_datetime(value);
        if (!IsRealTime(t))
            return std::string(icalproperty_kind_to_string(kind)) + " 的日期无法读取：" +
                   TakeString(icalproperty_get_value_as_string_r(p));
    }
    return std::nullopt;
}

// A local day and time of day. With allDay set, the zero time is only a filler and does not mean
// midnight; ReadEvent chooses the time for such events.
struct LocalTime {
    Date date;
    TimeOfDay time{0};
    bool allDay = false;
};

// The wall time of `t` in the local zone: floating times are local already; an all-day
// date has no time.
LocalTime ToLocal(icaltimetype t, icaltimezone* zone) {
    // A plain date is returned before any conversion, since shifting it between zones could change
    // the day.
    if (t.is_date) return {DateOf(t), TimeOfDay(0), true};
    // 01:30 UTC on 2025-03-10 becomes 09:30 in Asia/Shanghai. If the local zone is unknown, UTC
    // stands in for it.
    if (t.zone != nullptr)
        t = icaltime_convert_to_zone(t, zone != nullptr ? zone : icaltimezone_get_utc_timezone());
    return {DateOf(t), TimeOfDay(t.hour * 3600 + t.minute * 60), false};
}

// libical marks the end of a BY list with ICAL_RECURRENCE_ARRAY_MAX, so that value in the first
// place means the part was not given.
bool HasParts(const short* parts, std::size_t size) {
    return size > 0 && parts[0] != ICAL_RECURRENCE_ARRAY_MAX;
}

template <std::size_t N>
std::vector<int> Values(const short (&parts)[N]) {
    std::vector<int> values;
    // The length is tested as well as the end marker, so a completely filled list stays within its
    // array.
    for (std::size_t i = 0; i < N && parts[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        values.push_back(parts[i]);
    return values;
}

// The list that LastOfDays writes, as numbers: 30 gives 28, 29, 30. KindForRule compares with it
// to recognise the exported month-end form.
std::vector<int> DaysFrom28(unsigned last) {
    std::vector<int> values;
    for (unsigned d = 28; d <= last; ++d) values.push_back(int(d));
    return values;
}

// Holds a rule or, when Rule is empty, the reason to show the user.
struct RuleReading {
    std::optional<Recurrence> Rule;
    std::string Refusal;
};

RuleReading Refuse(std::string reason) {
    return {std::nullopt, std::move(reason)};
}

// The repeat kind that says exactly what `rule` says from `start`, or why none does.
RuleReading KindForRule(const icalrecurrencetype& rule, Date start) {
    // Everything the reminder model cannot express is refused first. The rest of the function may
    // then assume an interval of one, no COUNT and at most one occurrence a day.
    if (rule.freq == ICAL_NO_RECURRENCE) return Refuse("重复规则无法读取");
    if (rule.freq == ICAL_SECONDLY_RECURRENCE || rule.freq == ICAL_MINUTELY_RECURRENCE ||
        rule.freq == ICAL_HOURLY_RECURRENCE)
        return Refuse("按小时或更短周期重复，本程序只能每天最多提醒一次");
    if (rule.interval > 1)
        return Refuse("间隔重复（INTERVAL=" + std::to_string(rule.interval) + "），本程序不支持");
    if (rule.count > 0) return Refuse("按次数结束（COUNT），本程序只能按截止日期结束");
    if (HasParts(rule.by_second, ICAL_BY_SECOND_SIZE) ||
        HasParts(rule.by_minute, ICAL_BY_MINUTE_SIZE) || HasParts(rule.by_hour, ICAL_BY_HOUR_SIZE))
        return Refuse("一天内多次重复（BYHOUR/BYMINUTE），本程序不支持");
    if (HasParts(rule.by_year_day, ICAL_BY_YEARDAY_SIZE) ||
        HasParts(rule.by_week_no, ICAL_BY_WEEKNO_SIZE))
        return Refuse("按年中第几天或第几周重复，本程序不支持");

    const std::vector<int> monthDays = Values(rule.by_month_day);
    const std::vector<int> months = Values(rule.by_month);
    const std::vector<int> setPositions = Values(rule.by_set_pos);
    std::vector<int> weekdays;
    for (const int day : Values(rule.by_day)) {
        // A position other than zero, as in 2TU, asks for the second Tuesday of a period and not
        // for every Tuesday.
        if (icalrecurrencetype_day_position(short(day)) != 0)
            return Refuse("按第几个星期几重复（如 BYDAY=2TU），本程序不支持");
        // libical counts Sunday as 1 and std::chrono as 0, so Monday goes from 2 to 1.
        weekdays.push_back(int(icalrecurrencetype_day_day_of_week(short(day))) - 1);
    }
    const std::string rscale = rule.rscale != nullptr ? rule.rscale : "";
    std::string rscaleUpper = rscale;
    for (char& c : rscaleUpper) c = char(std::toupper(static_cast<unsigned char>(c)));
    const bool backward = rule.skip == ICAL_SKIP_BACKWARD;
    const unsigned startDay = unsigned(start.day());
    const unsigned startMonth = unsigned(start.month());
    const bool plainSetPositions = setPositions.empty();
    // BYSETPOS=-1 takes the last day of the set, which is how LastOfDays expresses the fallback to
    // a shorter month.
    const bool lastOfSet = setPositions == std::vector<int>{-1};

    if (rscaleUpper == "CHINESE") {
        if (rule.freq != ICAL_YEARLY_RECURRENCE || months.size() != 1 || monthDays.size() != 1 ||
            !weekdays.empty() || !plainSetPositions)
            return Refuse(
                "农历规则只支持每年某月某日（RSCALE=CHINESE;FREQ=YEARLY;BYMONTH;BYMONTHDAY）");
        const bool leap = icalrecurrencetype_month_is_leap(short(months[0])) != 0;
        const int month = icalrecurrencetype_month_month(short(months[0]));
        const int day = monthDays[0];
        if (month < 1 || month > 12 || day < 1 || day > 30) return Refuse("农历月或日超出范围");
        // Not every year has a given leap month, nor every lunar month a 30th day. Only
        // SKIP=BACKWARD moves such a day back as a reminder does.
        if ((leap || day == 30) && !backward)
            return Refuse(
                "农历闰月或三十的规则没有 SKIP=BACKWARD，缺日之年会跳过，与本程序的规则不同");
        const int code = GetLunarCode(start);
        if (code == 0) return Refuse("开始日期不在农历可查的年份（1901–2100）内");
        // A lunar reminder stores no month or day of its own and takes them from its start date,
        // so both must agree. BYMONTH=4L;BYMONTHDAY=1 requires a start whose code is -401.
        if (code != (leap ? -1 : 1) * (month * 100 + day))
            return Refuse("开始日期（DTSTART）不是规则中的农历日子");
        return {Recurrence{RepeatKind::LunarYearly, start}, ""};
    }
    if (!rscale.empty() && rscaleUpper != "GREGORIAN")
        return Refuse("不支持的历法 RSCALE=" + rscale);
    // With RSCALE=GREGORIAN;SKIP=BACKWARD a missing day falls back as in this program.
    const bool clamps = !rscale.empty() && backward;

    switch (rule.freq) {
        case ICAL_DAILY_RECURRENCE:
            if (!monthDays.empty() || !months.empty() || !plainSetPositions)
                return Refuse("带限定条件的每日重复，本程序不支持");
            // A daily rule limited by BYDAY means the same as a weekly one on those days, so it
            // goes on into the weekly case.
            if (weekdays.empty()) return {Recurrence{RepeatKind::Daily, start}, ""};
            [[fallthrough]];
        case ICAL_WEEKLY_RECURRENCE: {
            if (!monthDays.empty() || !months.empty() || !plainSetPositions)
                return Refuse("带限定条件的每周重复，本程序不支持");
            WeekdaySet set;
            for (const int weekday : weekdays) set.insert(std::chrono::weekday(unsigned(weekday)));
            // Without BYDAY the rule repeats on the weekday of DTSTART.
            if (weekdays.empty()) set.insert(std::chrono::weekday(sys_days(start)));
            // DTSTART counts as an occurrence in iCalendar even off the listed weekdays; a weekly
            // reminder would leave out that first day.
            if (!set.contains(std::chrono::weekday(sys_days(start))))
                return Refuse("开始日期（DTSTART）不在所选的星期几上");
            return {Recurrence{RepeatKind::Weekly, start, set}, ""};
        }
        case ICAL_MONTHLY_RECURRENCE: {
            if (!weekdays.empty() || !months.empty())
                return Refuse("按星期几或限定月份的每月重复，本程序不支持");
            // The rule names just the start's own day, or none, in which case the start implies
            // it.
            const bool plainDay =
                plainSetPositions &&
                (monthDays.empty() || monthDays == std::vector<int>{int(startDay)});
            // Up to the 28th no month lacks the day. Beyond that the rule must itself ask for the
            // fallback, or it would skip months in which the reminder fires.
            if (plainDay && (startDay <= 28 || clamps))
                return {Recurrence{RepeatKind::Monthly, start}, ""};
            // "Last day of the month" equals a reminder on the 31st, which falls back in shorter
            // months. From a start on 30 April it would not: the rule gives 31 May, the reminder
            // 30 May.
            if (plainSetPositions && monthDays == std::vector<int>{-1} && startDay == 31)
                return {Recurrence{RepeatKind::Monthly, start}, ""};
            // The form RepeatRuleFor writes for days 29 to 31.
            if (lastOfSet && startDay > 28 && monthDays == DaysFrom28(startDay))
                return {Recurrence{RepeatKind::Monthly, start}, ""};
            if (plainDay)
                return Refuse("每月" + std::to_string(startDay) +
                              "日的规则在没有这一天的月份跳过，本程序会在月末提醒");
            return Refuse("每月重复的日子与开始日期（DTSTART）不符或不止一天");
        }
        case ICAL_YEARLY_RECURRENCE: {
            if (!weekdays.empty()) return Refuse("按星期几的每年重复，本程序不支持");
            const bool monthMatches = months.empty() || months == std::vector<int>{int(startMonth)};
            const bool leapDay = startMonth == 2 && startDay == 29;
            if (monthMatches && plainSetPositions &&
                (monthDays.empty() || monthDays == std::vector<int>{int(startDay)})) {
                // Only 29 February can be missing from a year, so every other day needs no
                // fallback.
                if (!leapDay || clamps) return {Recurrence{RepeatKind::Yearly, start}, ""};
                return Refuse("2月29日的规则在平年跳过，本程序会在2月28日提醒");
            }
            // The form RepeatRuleFor writes for 29 February.
            if (leapDay && months == std::vector<int>{2} && lastOfSet &&
                monthDays == DaysFrom28(29))
                return {Recurrence{RepeatKind::Yearly, start}, ""};
            return Refuse("每年重复的日子与开始日期（DTSTART）不符或不止一天");
        }
        default:
            return Refuse("重复规则无法读取");
    }
}

// Gives the whole first property of that kind as text, name and parameters included, or an empty
// string if there is none. ReadEvent uses it only to fingerprint events without a UID.
std::string PropertyText(icalcomponent* component, icalproperty_kind kind) {
    icalproperty* p = icalcomponent_get_first_property(component, kind);
    return p != nullptr ? TakeString(icalproperty_as_ical_string_r(p)) : std::string();
}

// Compares the name with its case and returns the first match, or null. The property still belongs
// to the component.
icalproperty* XPropertyNamed(icalcomponent* component, std::string_view name) {
    for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_X_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(component, ICAL_X_PROPERTY)) {
        const char* x = icalproperty_get_x_name(p);
        if (x != nullptr && std::string_view(x) == name) return p;
    }
    return nullptr;
}

// What ReadEvent needs to know beyond the event itself. changedUids must be complete before the
// first call, since an exception may stand after its series in the file.
struct EventContext {
    LocalDateTime now;
    icaltimezone* zone = nullptr;
    // UIDs whose events have an exception with a changed time from today on.
    std::unordered_set<std::string> changedUids;
};

// Holds a reminder or, when Made is empty, the reason for the refusal.
struct EventReading {
    std::optional<quillot::Reminder> Made;
    std::string Refusal;
};

EventReading RefuseEvent(std::string reason) {
    return {std::nullopt, std::move(reason)};
}

// The alarm's offset from the event's start (or its end when so related) in seconds,
// an absolute alarm time, and whether any alarm sounds.
struct AlarmReading {
    std::optional<icaltriggertype> Trigger;
    bool RelatedToEnd = false;
    bool Sound = false;
};

// Reduces all alarms of an event to what one reminder can hold: a single trigger and a sound flag.
AlarmReading ReadAlarms(icalcomponent* event) {
    AlarmReading reading;
    for (icalcomponent* alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT);
         alarm != nullptr; alarm = icalcomponent_get_next_component(event, ICAL_VALARM_COMPONENT)) {
        icalproperty* action = icalcomponent_get_first_property(alarm, ICAL_ACTION_PROPERTY);
        if (action != nullptr && icalproperty_get_action(action) == ICAL_ACTION_AUDIO)
            reading.Sound = true;
        icalproperty* trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
        // The first trigger wins. The loop still goes on, because a later alarm may be the AUDIO
        // one, as it is in an exported event.
        if (trigger == nullptr || reading.Trigger) continue;
        reading.Trigger = icalproperty_get_trigger(trigger);
        icalparameter* related = icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER);
        // Without a RELATED parameter the offset counts from the start.
        reading.RelatedToEnd =
            related != nullptr && icalparameter_get_related(related) == ICAL_RELATED_END;
    }
    return reading;
}

// Turns one event or to-do into a reminder, or says why it cannot. The order matters: base time,
// repeat rule, alarm time, recurrence, end date, exclusions, and only then the fields. Each step
// uses the results before it, and a refusal leaves nothing half made.
EventReading ReadEvent(icalcomponent* event, const EventContext& context) {
    const bool todo = icalcomponent_isa(event) == ICAL_VTODO_COMPONENT;
    icalproperty* statusProperty = icalcomponent_get_first_property(event, ICAL_STATUS_PROPERTY);
    const icalproperty_status status =
        statusProperty != nullptr ? icalproperty_get_status(statusProperty) : ICAL_STATUS_NONE;
    if (status == ICAL_STATUS_CANCELLED) return RefuseEvent("已取消");
    if (todo && status == ICAL_STATUS_COMPLETED) return RefuseEvent("待办事项已完成");

    icaltimetype base;
    if (todo) {
        if (icalcomponent_get_first_property(event, ICAL_DUE_PROPERTY) == nullptr)
            return RefuseEvent("待办事项没有截止时间（DUE）");
        base = icalcomponent_get_due(event);
    } else {
        if (icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY) == nullptr)
            return RefuseEvent("没有开始时间（DTSTART）");
        base = icalcomponent_get_dtstart(event);
    }
    const std::string uidText = [&] {
        const char* uid = icalcomponent_get_uid(event);
        return uid != nullptr ? std::string(uid) : std::string();
    }();
    // An exception with a changed time sits in a component of its own, so the series is refused by
    // UID.
    if (context.changedUids.contains(uidText))
        return RefuseEvent("有改动了时间的单次例外（RECURRENCE-ID），本程序不能表示");

    // The rule: ours first (the dates form keeps it beside its RDATEs), then RRULE.
    const int ruleCount = icalcomponent_count_properties(event, ICAL_RRULE_PROPERTY);
    icalproperty* ours = XPropertyNamed(event, kLunarRuleProperty);
    if (ours == nullptr && ruleCount > 1)
        return RefuseEvent("有多条重复规则（RRULE），本程序不支持");
    // With our private rule present the RDATEs only spell out that rule and are passed over.
    // Without it they are extra days that a reminder has no place for.
    if (ours == nullptr && icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY) != nullptr)
        return RefuseEvent("另加的日子（RDATE），本程序不能表示");
    std::optional<icalrecurrencetype> rule;
    if (ours != nullptr) {
        const char* value = icalproperty_get_x(ours);
        rule = icalrecurrencetype_from_string(value != nullptr ? value : "");
    } else if (icalproperty* rrule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY)) {
        rule = icalproperty_get_rrule(rrule);
    }
    // Freed on every path: the X- rule's RSCALE is our copy.
    struct RscaleOwner {
        // Points into `rule` above, which is declared first and so outlives this owner. It stays
        // null for an RRULE, whose RSCALE string remains with the property.
        icalrecurrencetype* rule = nullptr;
        ~RscaleOwner() {
            if (rule != nullptr) std::free(rule->rscale);
        }
    } rscaleOwner{ours != nullptr && rule ? &*rule : nullptr};

    const LocalTime start = ToLocal(base, context.zone);
    if (rule && !base.is_date && base.zone != nullptr) {
        // Repeating in another zone: the local day and time must not move with it.
        icaltimetype later = base;
        // Looks about half a year ahead, where a summer time difference shows. 09:00 in New York
        // is 22:00 in Shanghai in January but 21:00 in July, so no fixed local time fits.
        icaltime_adjust(&later, 182, 0, 0, 0);
        const LocalTime laterLocal = ToLocal(later, context.zone);
        // The day must match as well: if the conversion moves the event to the next local day, its
        // weekday or day of the month no longer fits the rule.
        if (start.date != DateOf(base) || laterLocal.time != start.time)
            return RefuseEvent("在另一时区重复，换算到本地后日子或时间会变化");
    }

    // The alarm's time: the start (or due time) moved by the trigger.
    const AlarmReading alarm = ReadAlarms(event);
    LocalTime alarmTime = start;
    // An all-day event without a trigger rings at 09:00.
    if (start.allDay) alarmTime.time = std::chrono::hours(9);
    if (alarm.Trigger) {
        if (!icaltime_is_null_time(alarm.Trigger->time)) {
            // One fixed moment cannot follow the later occurrences.
            if (rule) return RefuseEvent("重复事件的提醒是固定时刻，本程序不能表示");
            alarmTime = ToLocal(alarm.Trigger->time, context.zone);
            if (alarmTime.allDay) alarmTime.time = std::chrono::hours(9);
        } else {
            icaltimetype moment = base;
            // For a to-do the due time is already both ends, so only events look up their end.
            if (alarm.RelatedToEnd && !todo) moment = icalcomponent_get_dtend(event);
            if (icaltime_is_null_time(moment)) moment = base;
            // An offset from an all-day date counts from its midnight: a trigger of PT9H rings at
            // 09:00 that day.
            if (moment.is_date) {
                moment.is_date = 0;
                moment.hour = moment.minute = moment.second = 0;
            }
            moment = icaltime_add(moment, alarm.Trigger->duration);
            alarmTime = ToLocal(moment, context.zone);
            // The rule's days belong to the event, so the alarm must share them. A start at 00:10
            // with a trigger of -PT15M would ring at 23:55 the day before.
            if (rule && alarmTime.date != start.date)
                return RefuseEvent("提醒与事件不在同一天，重复时本程序不能表示");
        }
    }

    // The reminder is dated by its alarm and not by the event: a single event with an alarm one
    // day ahead becomes a reminder on that earlier day.
    Recurrence recurrence{RepeatKind::Once, alarmTime.date};
    std::optional<Date> endDate;
    if (rule) {
        const RuleReading reading = KindForRule(*rule, alarmTime.date);
        if (!reading.Rule) return RefuseEvent(reading.Refusal);
        recurrence = *reading.Rule;
        if (!icaltime_is_null_time(rule->until)) {
            icaltimetype until = rule->until;
            // A floating UNTIL is in the start's own zone.
            if (!until.is_date && until.zone == nullptr) until.zone = base.zone;
            const LocalTime last = ToLocal(until, context.zone);
            // The end date of a reminder is inclusive, so an UNTIL before the event's time on its
            // day steps back one day. With a start at 09:00, an UNTIL of 08:00 on 10 March ends
            // the reminder on 9 March.
            endDate = last.allDay || last.time >= start.time ? last.date
                                                             : Date{sys_days{last.date} - days(1)};
        }
    }

    const Date today = context.now.date;
    std::string releaseDate;
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY)) {
        icaltimetype excluded = icalproperty_get_exdate(p);
        if (!excluded.is_date && excluded.zone == nullptr) excluded.zone = base.zone;
        const Date day = ToLocal(excluded, context.zone).date;
        // Past exclusions no longer matter, and one on a day without an occurrence removes
        // nothing.
        if (day < today || !OccursOn(recurrence, day)) continue;
        if (day > today) return RefuseEvent("排除了将来的某一天（EXDATE），本程序不能表示");
        // An exclusion for today becomes the release date, the reverse of the EXDATE that AddEvent
        // writes.
        releaseDate = FormatDate(today);
    }

    // If today is excluded, the search for a remaining occurrence starts tomorrow; otherwise today
    // still counts, whatever the time is now.
    const Date from = releaseDate.empty() ? today : Date{sys_days{today} + days(1)};
    const auto next = NextOccurrence(recurrence, from);
    if (!next || (endDate && *next > *endDate)) return RefuseEvent(std::string(kPastEventReason));

    Reminder reminder;
    reminder.Uid = uidText;
    if (reminder.Uid.empty()) {
        // Without a UID an event is known by what it says, so that a second import of
        // the same file finds it again.
        char hash[17];
        // Sixteen hex digits and the terminating zero fill the buffer exactly. The hash covers
        // title, start, due time and rule, so a change to one of these makes the event count as a
        // new one.
        std::snprintf(hash, sizeof hash, "%016llx",
                      static_cast<unsigned long long>(Fnv1a(
                          SummaryOf(event) + '\n' + PropertyText(event, ICAL_DTSTART_PROPERTY) +
                          PropertyText(event, ICAL_DUE_PROPERTY) +
                          PropertyText(event, ICAL_RRULE_PROPERTY))));
        reminder.Uid = std::string("quillot-import-") + hash;
    }
    reminder.Topic = SavedTopic(SummaryOf(event));
    if (reminder.Topic.empty()) reminder.Topic = "(无主题)";
    const char* description = icalcomponent_get_description(event);
    reminder.Content = description != nullptr ? std::string(TrimBlanks(description)) : "";
    reminder.StartDate = FormatDate(recurrence.Start);
    reminder.StartTime = FormatTime(alarmTime.time);
    // LastTime equal to the start time means that no snooze is pending. Both agree to the minute
    // because ToLocal has already dropped the seconds.
    reminder.LastTime = alarmTime.time;
    reminder.EndDateFlag = endDate.has_value();
    // Without an end the start day is stored, so the field holds a readable date even while the
    // flag is off.
    reminder.EndDate = FormatDate(endDate.value_or(recurrence.Start));
    reminder.ReleaseDate = releaseDate;
    reminder.IsUseAlarmSound = alarm.Sound;
    reminder.Interval = 5;
    if (icalproperty* snooze = XPropertyNamed(event, kSnoozeProperty)) {
        const char* value = icalproperty_get_x(snooze);
        // Accepts 1 to 1440 minutes; anything else leaves the default of 5.
        if (const auto minutes = ParseDecimal<int>(value != nullptr ? value : "");
            minutes && *minutes > 0 && *minutes <= 24 * 60)
            reminder.Interval = *minutes;
    }
    reminder.LastInterval = reminder.Interval;
    reminder.Repeat = recurrence.Kind;
    // The repetition is kept twice, as Repeat and as the older-style flags with weekdays. Both
    // come from the same recurrence here and must stay in step, as IsReminderDue reads both.
    const RepeatFlags flags = RepeatFlagsFor(recurrence.Kind, recurrence.Weekdays);
    reminder.IsOnlyThisDay = flags.IsOnlyThisDay;
    reminder.IsEveryDay = flags.IsEveryDay;
    reminder.IsEveryWeek = flags.IsEveryWeek;
    reminder.Weekdays = flags.Weekdays;
    return {std::move(reminder), ""};
}

// Gathers events and to-dos in file order. It descends only into calendars and the root that
// libical puts around several of them, so an event inside any other component is ignored. The
// pointers are borrowed from the parsed tree.
void CollectEvents(icalcomponent* component, std::vector<icalcomponent*>& events) {
    const icalcomponent_kind kind = icalcomponent_isa(component);
    if (kind == ICAL_VEVENT_COMPONENT || kind == ICAL_VTODO_COMPONENT) {
        events.push_back(component);
        return;
    }
    if (kind != ICAL_XROOT_COMPONENT && kind != ICAL_VCALENDAR_COMPONENT) return;
    for (icalcomponent* child = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT);
         child != nullptr; child = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT))
        CollectEvents(child, events);
}

}  // namespace

// Reads calendar text without touching any file. A damaged file gives an Error and no reminders; a
// sound event that no reminder can express is only listed in Refused while the others are read.
CalendarReading ReadCalendar(std::string_view text, LocalDateTime now, std::string_view timeZone) {
    UseNonFatalErrors();
    CalendarReading result;
    if (auto error = CheckCalendarShape(text)) {
        result.Error = std::move(*error);
        return result;
    }
    // The parser needs a terminating zero, which a string_view does not promise.
    const std::string terminated(text);
    ComponentPtr root(icalparser_parse_string(terminated.c_str()));
    if (!root) {
        result.Error = "文件无法解析为 iCalendar，未导入";
        return result;
    }
    std::vector<icalcomponent*> events;
    CollectEvents(root.get(), events);

    EventContext context;
    context.now = now;
    context.zone = ZoneNamed(timeZone);
    // All events and their alarms are checked before the first is read, so one unreadable date
    // rejects the whole file instead of leaving a partial import.
    for (icalcomponent* event : events) {
        std::optional<std::string> problem = UnreadableProperty(event);
        for (icalcomponent* alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT);
             !problem && alarm != nullptr;
             alarm = icalcomponent_get_next_component(event, ICAL_VALARM_COMPONENT))
            problem = UnreadableProperty(alarm);
        if (problem) {
            result.Error = "事件「" + SummaryOf(event) + "」无法读取（" + *problem + "），未导入";
            return result;
        }
    }
    // Exceptions: one that moves an occurrence from today on, or cancels it, makes its
    // series something no reminder can say. One that changes only the text is let be.
    for (icalcomponent* event : events) {
        icalproperty* id = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
        if (id == nullptr) continue;
        const icaltimetype recurrenceId = icalcomponent_get_recurrenceid(event);
        const LocalTime day = ToLocal(recurrenceId, context.zone);
        // An exception for a day already past cannot affect a coming reminder.
        if (day.date < now.date) continue;
        icalproperty* status = icalcomponent_get_first_property(event, ICAL_STATUS_PROPERTY);
        const bool cancelled =
            status != nullptr && icalproperty_get_status(status) == ICAL_STATUS_CANCELLED;
        const icaltimetype start = icalcomponent_get_dtstart(event);
        if (cancelled || icaltime_compare(start, recurrenceId) != 0) {
            const char* uid = icalcomponent_get_uid(event);
            context.changedUids.insert(uid != nullptr ? uid : "");
        }
    }

    std::unordered_set<std::string> seen;
    for (icalcomponent* event : events) {
        // Exceptions are not reminders themselves; the loop above has already taken from them what
        // matters.
        if (icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY) != nullptr)
            continue;
        EventReading reading = ReadEvent(event, context);
        if (!reading.Made) {
            result.Refused.push_back({SummaryOf(event), std::move(reading.Refusal)});
            continue;
        }
        // Two reminders with one UID would end up in the same section of the data file, the second
        // replacing the first, so the later one is refused.
        if (!seen.insert(reading.Made->Uid).second) {
            result.Refused.push_back({SummaryOf(event), "UID 与前面的事件重复"});
            continue;
        }
        result.Reminders.push_back(std::move(*reading.Made));
    }
    return result;
}

// Fills `text` and returns nothing, or returns the message to show. The size is asked for first,
// so that an oversized file is refused before memory is set aside for it.
std::optional<std::string> ReadCalendarFile(const std::filesystem::path& file, std::string& text) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error) return "无法读取 " + file.string() + "：" + error.message();
    if (size > kMaxCalendarBytes) return "文件超过 32 MB，未导入";
    std::ifstream in(file, std::ios::binary);
    if (!in) return "无法打开 " + file.string();
    // Read one byte past the bound: a file that grew meanwhile is still refused.
    text.assign(std::size_t(size) + 1, '\0');
    in.read(text.data(), std::streamsize(kMaxCalendarBytes + 1 < text.size() ? kMaxCalendarBytes + 1
                                                                             : text.size()));
    // Cuts the buffer to what was actually read. Reaching the end of the file early is the normal
    // case here and does not set bad().
    text.resize(std::size_t(in.gcount()));
    if (in.bad()) return "无法读取 " + file.string();
    if (text.size() > kMaxCalendarBytes) return "文件超过 32 MB，未导入";
    return std::nullopt;
}

// Writes the reminders into the document in memory; saving is left to the caller. A known UID
// replaces the fields in its section, an unknown one gets a new section. Sections lists the names
// in the order of `reminders`.
MergeCount MergeReminders(IniDocument& document, const ReminderTable& reminders,
                          std::chrono::year_month_day today) {
    std::unordered_map<std::string, std::string> sectionOfUid;
    document.forEachSection([&](std::string_view name, const IniDocument::SectionReader& section) {
        if (!IsReminderSection(name)) return;
        if (std::string uid = section.readString(kReminderUidKey, ""); !uid.empty())
            sectionOfUid.emplace(std::move(uid), std::string(name));
    });
    MergeCount count;
    std::int64_t number = HighestReminderNumber(document);
    const std::string todayText = FormatDate(today);
    for (Reminder reminder : reminders) {
        if (const auto found = sectionOfUid.find(reminder.Uid); found != sectionOfUid.end()) {
            reminder.Id = found->second;
            // A reminder already released for today stays released when the calendar says nothing
            // about today; otherwise the import would bring today's alert back.
            if (reminder.ReleaseDate.empty() &&
                document.readString(reminder.Id, kReleaseDateKey, "") == todayText)
                reminder.ReleaseDate = todayText;
            ++count.Updated;
        } else {
            // Counting on from the largest number; NewReminderId copes with a file
            // whose largest is the largest there is.
            if (number < INT64_MAX) {
                reminder.Id = NewReminderId(number++);
                // Skips names already taken, so that an import does not write over another
                // reminder.
                while (document.hasSection(reminder.Id) && number < INT64_MAX)
                    reminder.Id = NewReminderId(number++);
            }
            if (document.hasSection(reminder.Id) || reminder.Id.empty())
                reminder.Id = NewReminderId(document);
            // Registers the new section at once, so a later entry with the same UID updates it
            // instead of adding another.
            sectionOfUid.emplace(reminder.Uid, reminder.Id);
            ++count.Added;
        }
        WriteReminderSection(document, reminder);
        count.Sections.push_back(reminder.Id);
    }
    return count;
}

// Brings the list in memory in line with the saved file. Known entries are replaced in place and
// new ones go to the end, so existing positions stay valid.
void StoreImported(ReminderTable& table, ReminderTable imported) {
    for (Reminder& reminder : imported) {
        if (const auto index = FindReminder(table, reminder.Id))
            table[*index] = std::move(reminder);
        else
            table.push_back(std::move(reminder));
    }
}

// Runs the whole import: read, parse, merge, save. The data file changes only at the save, so
// stopping earlier leaves it as it was. The caller passes the returned Written reminders on to its
// own list.
ImportResult ImportCalendar(const std::filesystem::path& calendarFile,
                            const std::filesystem::path& dataFile, LocalDateTime now,
                            std::string_view timeZone,
                            const std::function<bool(std::size_t, std::size_t)>& keepGoing) {
    ImportResult result;
    std::string text;
    if (auto error = ReadCalendarFile(calendarFile, text)) {
        result.Error = std::move(*error);
        return result;
    }
    CalendarReading reading = ReadCalendar(text, now, timeZone);
    result.Refused = std::move(reading.Refused);
    if (!reading.Error.empty()) {
        result.Error = std::move(reading.Error);
        return result;
    }
    // The first question comes before the lock is taken, so another program does not wait while
    // the user decides. The arguments are the number done and the total.
    if (keepGoing && !keepGoing(0, reading.Reminders.size())) {
        result.Cancelled = true;
        return result;
    }
    // Held until the function returns, so that load, merge and save form one step for other
    // holders of the lock.
    const DataFileLock lock(dataFile);
    IniDocument document;
    result.Status = IniDocument::tryLoad(dataFile, document);
    if (!result.Status) return result;
    result.Count = MergeReminders(document, reading.Reminders, now.date);
    // The last chance to stop: the merge exists only in `document`, which is dropped. The counts
    // are cleared because nothing was written.
    if (keepGoing && !keepGoing(reading.Reminders.size(), reading.Reminders.size())) {
        result.Cancelled = true;
        result.Count = {};
        return result;
    }
    // A calendar without a usable event does not cause a rewrite of the file.
    if (!reading.Reminders.empty()) result.Status = document.save(dataFile);
    if (!result.Status) {
        result.Count = {};
        return result;
    }
    const ReminderReadContext context(now);
    // The entries are read back from the merged document and not taken from `reading`, so the list
    // gets what a fresh load would give.
    for (const std::string& section : result.Count.Sections)
        result.Written.push_back(ReadReminder(document.reader(section), section, context));
    return result;
}

// Tries the TZ variable, then the target of the localtime link, then the first line of the
// timezone file. An empty result means unknown: exported times then stay floating, and imported
// zoned times are read as UTC.
std::string LocalTimeZoneName(std::optional<std::string_view> tzVariable,
                              const std::filesystem::path& localtime,
                              const std::filesystem::path& timezoneFile) {
    // Reduces a path or setting to a zone name: "/usr/share/zoneinfo/Asia/Shanghai" becomes
    // "Asia/Shanghai", the 9 being the length of "zoneinfo/". A leading colon, allowed in TZ, is
    // dropped. Names with ".." or unknown to libical give an empty string.
    const auto known = [](std::string_view name) -> std::string {
        name = TrimBlanks(name);
        if (name.starts_with(':')) name.remove_prefix(1);
        if (const auto at = name.find("zoneinfo/"); at != std::string_view::npos)
            name.remove_prefix(at + 9);
        if (name.empty() || name.find("..") != std::string_view::npos) return "";
        return ZoneNamed(name) != nullptr ? std::string(name) : std::string();
    };
    if (tzVariable && !tzVariable->empty()) {
        // A TZ value that libical does not know is passed over, and the system's files are tried.
        if (std::string name = known(*tzVariable); !name.empty()) return name;
    }
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(localtime, error);
    // Where localtime is a plain file and not a link, read_symlink reports an error and the
    // timezone file decides.
    if (!error) {
        if (std::string name = known(target.string()); !name.empty()) return name;
    }
    std::ifstream in(timezoneFile);
    std::string line;
    if (in && std::getline(in, line)) return known(line);
    return "";
}

}  // namespace quillot
