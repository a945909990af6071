/*
 * Maps a reminder between its INI section and a Reminder through one ordered table, where each
 * entry pairs a key with the function that reads it and the function that writes it. ReadReminder
 * runs the readers from top to bottom over a fresh Reminder, then checks the dates and the start
 * time. Some readers use fields filled by earlier entries, so moving an entry can change what is
 * read. The writers do not mirror the readers everywhere: they end a pending snooze and store the
 * repeat flags in a form chosen by the repeat kind.
 */
#include "core/ReminderKeys.h"

#include <vector>

#include "core/DataFile.h"
#include "core/DateText.h"
#include "core/ReminderTable.h"

namespace quillot {
namespace {

using Section = IniDocument::SectionReader;
using Context = ReminderReadContext;
using Key = ReminderKey;

// The repeat keys as they are written: a calendar kind in the form that a program
// knowing only the old keys never fires.
RepeatFlags StoredRepeatFlags(const Reminder& reminder) {
    // For a calendar kind the flags and weekdays held in the Reminder are passed over; what is
    // stored follows from the kind alone.
    return IsCalendarKind(reminder.Repeat) ? RepeatFlagsFor(reminder.Repeat, {})
                                           : RepeatFlagsOf(reminder);
}

// The field is a template argument, so each instantiation is a plain function that fits the
// table's Reader pointer; a lambda capturing the field would not.
template <std::string Reminder::*Field>
void ReadText(const Section& section, const Key& key, const Context&, Reminder& reminder) {
    reminder.*Field = section.readString(key.Name, key.Default);
}

template <std::string Reminder::*Field>
void WriteText(IniDocument& document, std::string_view section, const Key& key,
               const Reminder& reminder) {
    document.writeString(section, key.Name, reminder.*Field);
}

template <bool Reminder::*Field>
void ReadFlag(const Section& section, const Key& key, const Context&, Reminder& reminder) {
    // Only the exact default "1" means yes; any other default, an empty one included, reads a
    // missing key as no.
    reminder.*Field = section.readBool(key.Name, key.Default == "1");
}

template <bool Reminder::*Field>
void WriteFlag(IniDocument& document, std::string_view section, const Key& key,
               const Reminder& reminder) {
    document.writeBool(section, key.Name, reminder.*Field);
}

template <bool RepeatFlags::*Field>
void WriteRepeatFlag(IniDocument& document, std::string_view section, const Key& key,
                     const Reminder& reminder) {
    // Goes through StoredRepeatFlags, not the Reminder's own field as WriteFlag does, so that the
    // repeat keys and the weekday keys of one save agree with each other.
    document.writeBool(section, key.Name, StoredRepeatFlags(reminder).*Field);
}

void ReadWeekday(const Section& section, const Key& key, const Context&, Reminder& reminder) {
    // Only adds days and never takes one out, so it relies on Weekdays being empty when the
    // reading starts.
    if (section.readBool(key.Name, key.Default == "1")) reminder.Weekdays.insert(key.Weekday);
}

void WriteWeekday(IniDocument& document, std::string_view section, const Key& key,
                  const Reminder& reminder) {
    document.writeBool(section, key.Name,
                       StoredRepeatFlags(reminder).Weekdays.contains(key.Weekday));
}

void DeleteKey(IniDocument& document, std::string_view section, const Key& key, const Reminder&) {
    document.deleteKey(section, key.Name);
}

std::vector<ReminderKey> MakeReminderKeys() {
    std::vector<ReminderKey> keys = {
        {"Topic", ReadText<&Reminder::Topic>, WriteText<&Reminder::Topic>, "No topic"},
        // Decoded by ContentEscaped below, when that says it was written encoded.
        {"Content", ReadText<&Reminder::Content>,
         [](IniDocument& d, std::string_view s, const Key& k, const Reminder& r) {
             // The text is always encoded here because the ContentEscaped writer always stores
             // true; changing one without the other would make the next read decode plain text or
             // show encoded text.
             d.writeString(s, k.Name, EncodeDescription(r.Content));
         },
         "No content"},
        {"StartDate", ReadText<&Reminder::StartDate>, WriteText<&Reminder::StartDate>,
         "1900-01-01"},
        {"StartTime",
         [](const Section& s, const Key& k, const Context& c, Reminder& r) {
             r.StartTime = s.readString(k.Name, c.nowText);
         },
         WriteText<&Reminder::StartTime>},
        // A save ends any snooze: the last time is the start time again.
        {kLastTimeKey,
         [](const Section& s, const Key& k, const Context& c, Reminder& r) {
             const auto lastTime = ParseTime(s.readString(k.Name, c.nowText));
             r.LastTime = lastTime.value_or(TimeOfDay(0));
             // Only the parsed time is kept, not its text, so a failure has to be recorded here;
             // ReadReminder could not find it afterwards.
             if (!lastTime) r.IsReadable = false;
         },
         [](IniDocument& d, std::string_view s, const Key& k, const Reminder& r) {
             d.writeString(s, k.Name, r.StartTime);
         }},
        {"EndDateFlag", ReadFlag<&Reminder::EndDateFlag>, WriteFlag<&Reminder::EndDateFlag>, "0"},
        {"EndDate",
         [](const Section& s, const Key& k, const Context& c, Reminder& r) {
             r.EndDate = s.readString(k.Name, c.todayText);
         },
         WriteText<&Reminder::EndDate>},
        {kReleaseDateKey, ReadText<&Reminder::ReleaseDate>, WriteText<&Reminder::ReleaseDate>, ""},
        {"IsUseAlarmSound", ReadFlag<&Reminder::IsUseAlarmSound>,
         WriteFlag<&Reminder::IsUseAlarmSound>, "0"},
        {"Interval",
         [](const Section& s, const Key& k, const Context&, Reminder& r) {
             r.Interval = s.readInteger(k.Name, 5);
             // The minutes in force have no key of their own, so every read sets them back to the
             // stored interval.
             r.LastInterval = r.Interval;
         },
         [](IniDocument& d, std::string_view s, const Key& k, const Reminder& r) {
             d.writeInteger(s, k.Name, r.Interval);
         }},
        {"IsOnlyThisDay", ReadFlag<&Reminder::IsOnlyThisDay>,
         WriteRepeatFlag<&RepeatFlags::IsOnlyThisDay>, "1"},
        {"IsEveryDay", ReadFlag<&Reminder::IsEveryDay>, WriteRepeatFlag<&RepeatFlags::IsEveryDay>,
         "0"},
        {"IsEveryWeek", ReadFlag<&Reminder::IsEveryWeek>,
         WriteRepeatFlag<&RepeatFlags::IsEveryWeek>, "0"},
    };
    // The weekdays go in before the entries below because the RepeatKind reader takes them, with
    // the three flags above, through RepeatFlagsOf.
    for (const WeekdayKey& weekday : kWeekdayKeys)
        keys.push_back({weekday.Key, ReadWeekday, WriteWeekday, "0", weekday.Weekday});
    const std::vector<ReminderKey> after = {
        // Read after the old repeat keys: it counts only beside them in the form it was
        // written with. An old kind drops one left from an earlier save, which would
        // otherwise still be honoured beside a weekly reminder on no weekday.
        {kRepeatKindKey,
         [](const Section& s, const Key& k, const Context&, Reminder& r) {
             r.Repeat = ReadRepeatKind(RepeatFlagsOf(r), s.readString(k.Name, ""));
         },
         [](IniDocument& d, std::string_view s, const Key& k, const Reminder& r) {
             if (IsCalendarKind(r.Repeat))
                 d.writeString(s, k.Name, FormatRepeatKind(r.Repeat));
             else
                 d.deleteKey(s, k.Name);
         }},
        {kContentEscapedKey,
         [](const Section& s, const Key& k, const Context&, Reminder& r) {
             // Content was read raw further up and is decoded in place, once. Without this key it
             // stays as it was stored.
             if (s.readBool(k.Name, false)) r.Content = DecodeDescription(r.Content);
         },
         [](IniDocument& d, std::string_view s, const Key& k, const Reminder&) {
             d.writeBool(s, k.Name, true);
         }},
        // The day of a pending snooze, when it is today's or yesterday's: a snooze that
        // ran past midnight carries into today; an older one is over. A save ends it.
        {kSnoozeDateKey,
         [](const Section& s, const Key& k, const Context& c, Reminder& r) {
             const auto startTime = ParseTime(r.StartTime);
             const auto snoozeDate = ParseDate(s.readString(k.Name, ""));
             // Needs StartTime and LastTime from above: equal times mean that no snooze is
             // pending. With today the 10th, a snooze of the 9th passes (9 + 1 >= 10), one of the
             // 8th does not (9 < 10), and one of the 11th fails the last test. The step through
             // sys_days gives day arithmetic that carries over month ends.
             if (startTime && *startTime != r.LastTime && snoozeDate &&
                 std::chrono::sys_days(*snoozeDate) + std::chrono::days(1) >=
                     std::chrono::sys_days(c.today) &&
                 *snoozeDate <= c.today)
                 r.SnoozeDate = snoozeDate;
         },
         DeleteKey},
        {kSnoozedOccurrenceKey,
         [](const Section& s, const Key& k, const Context&, Reminder& r) {
             // Depends on the entry above having accepted the snooze. With no readable date here,
             // the alert put off counts as one of the day the snooze began.
             if (r.SnoozeDate)
                 r.SnoozedOccurrence = ParseDate(s.readString(k.Name, "")).value_or(*r.SnoozeDate);
         },
         DeleteKey},
        // The reminder's identity beyond this file (an exported event's UID).
        {"UID", ReadText<&Reminder::Uid>,
         [](IniDocument& d, std::string_view s, const Key& k, const Reminder& r) {
             // An empty Uid leaves the key untouched, so an identity already in the section is not
             // overwritten with a blank.
             if (!r.Uid.empty()) d.writeString(s, k.Name, r.Uid);
         },
         ""},
    };
    keys.insert(keys.end(), after.begin(), after.end());
    return keys;
}

}  // namespace

// All three values come from one moment, so reminders read with the same context share the same
// defaults.
ReminderReadContext::ReminderReadContext(const LocalDateTime& now)
    : today(now.date), todayText(FormatDate(now.date)), nowText(FormatTime(now.time)) {}

std::span<const ReminderKey> ReminderKeys() {
    // Built on the first call and kept until the program ends, which keeps the returned span
    // valid.
    static const std::vector<ReminderKey> keys = MakeReminderKeys();
    return keys;
}

Reminder ReadReminder(const IniDocument::SectionReader& section, std::string reminderId,
                      const ReminderReadContext& context) {
    Reminder reminder;
    reminder.Id = std::move(reminderId);
    for (const ReminderKey& key : ReminderKeys()) key.Read(section, key, context, reminder);
    // Keeps a false already set by the LastTime reader. EndDate must parse even when EndDateFlag
    // is off; a missing one passes, since it reads as today.
    reminder.IsReadable = reminder.IsReadable && ParseDate(reminder.StartDate) &&
                          ParseTime(reminder.StartTime) && ParseDate(reminder.EndDate);
    return reminder;
}

}  // namespace quillot
