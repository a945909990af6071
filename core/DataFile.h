#pragma once

// System.ini: its path, the reminder sections and their keys, SysSet and ScenePic.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/IniFile.h"

namespace quillot {

struct Reminder;

inline constexpr std::string_view kDataFileName = "System.ini";
inline constexpr std::string_view kSysSetSection = "SysSet";
inline constexpr std::string_view kScenePicSection = "ScenePic";
inline constexpr std::string_view kReminderSectionMarker = "item_";

// The executable's directory followed by "System.ini".
std::filesystem::path DataFilePath(const std::filesystem::path& executableDirectory);

// A section whose name contains "item_" anywhere is a reminder.
bool IsReminderSection(std::string_view sectionName);

// The number after the first "_" of a reminder section's name, trimmed; 0 when it is
// not an integer (item_x, my_item_5). 64 bits wide, so that counting on from the
// largest 32-bit number can never wrap to a name already in use.
std::int64_t ReminderNumber(std::string_view sectionName);

// The largest reminder number among the sections; 0 when the file does not exist or
// holds none.
std::int64_t GetMaxReminderNumber(const std::filesystem::path& dataFile);
std::int64_t GetMaxReminderNumber(const IniDocument& document);

// A key of our own in SysSet: the highest reminder number this file ever gave, once a
// section of that number has been erased. A
// name once given is never given again, so a decision or a delete made for an erased
// reminder cannot reach a new one of the same name. The settings section holds it as
// the one section every writer of the file keeps; the Windows program ignores it.
inline constexpr std::string_view kHighestReminderNumberKey = "HighestItemNumber";

// The highest reminder number given: the recorded one, or the largest section's when
// that is higher (a file from before the record, or a program that keeps none).
std::int64_t HighestReminderNumber(const IniDocument& document);

// "item_" followed by maxReminderNumber + 1.
std::string NewReminderId(std::int64_t maxReminderNumber);
// The Id for a new reminder in `document`: "item_" and the first number past the
// highest given and past `atLeast` (from 1 when that is the largest there is, a
// crafted file) whose section does not exist in any spelling. Never a name in use.
std::string NewReminderId(const IniDocument& document, std::int64_t atLeast = 0);
// Erases the sections, recording first the highest number given, so that the
// largest name going does not come back. A new section needs no record: while it is
// there, its own number is the highest.
void EraseReminderSections(IniDocument& document, const std::vector<std::string>& reminderIds);
// The user's deletion (删除, 删除全部, 永久解除): EraseReminderSections, and each synced
// reminder's address and ETag go to [SyncDeleted], so that the next sync deletes its
// event on the server too.
void DeleteReminderSections(IniDocument& document, const std::vector<std::string>& reminderIds);
// Reminders that can never fire again: erased, and left on the server, where they stay
// as past events. Their addresses go to [SyncListed], so that a sync does not bring them
// back as events that cannot be reminders.
void EraseExpiredReminderSections(IniDocument& document,
                                  const std::vector<std::string>& reminderIds);

// A key of our own in a reminder's section: its lasting identity, written when the
// reminder is made, in the form of an RFC 4122 version 4 UUID. It is what an export
// or a calendar sync calls the reminder; a reminder from before it gets one the next
// time its section is written.
inline constexpr std::string_view kReminderUidKey = "UID";

// A fresh random UID, "xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx", lower case.
std::string NewReminderUid();

// Whether the document still holds this reminder: its section, with the same UID when
// the reminder has one (a section of that name without it, or with another, is a
// different reminder made under an old name).
bool HoldsReminder(const IniDocument& document, std::string_view reminderId, std::string_view uid);

// The UID of the reminder's section, a new one written there when it has none.
std::string GiveReminderUid(IniDocument& document, std::string_view reminderId);

// An update of the reminder's own section, made only while the file holds that
// reminder (HoldsReminder); otherwise nothing is written and the status is sectionGone.
template <typename Edit>
[[nodiscard]] IoStatus UpdateReminderSection(const std::filesystem::path& dataFile,
                                             std::string_view reminderId, std::string_view uid,
                                             Edit&& edit) {
    return IniFile(dataFile).updateIf(
        [&](const IniDocument& document) { return HoldsReminder(document, reminderId, uid); },
        std::forward<Edit>(edit));
}

// Keys of our own in a reminder section; the Windows program ignores keys it does not
// know. ContentEscaped=1 marks a Content written in the escaped form below: a value
// without it is read exactly as stored. SnoozeDate is the day of a pending snooze and
// SnoozedOccurrence the day of the alert it put off, so that a snooze running past
// midnight survives a restart and its release for today releases that day.
inline constexpr std::string_view kContentEscapedKey = "ContentEscaped";
inline constexpr std::string_view kSnoozeDateKey = "SnoozeDate";
inline constexpr std::string_view kSnoozedOccurrenceKey = "SnoozedOccurrence";

// A description is stored on one line: "\" becomes "\\", a line feed "\n" and a
// carriage return "\r". A one-line description without backslashes is stored as
// it is. Decoding reads "\\", "\n", "\r" back and keeps any other backslash as it
// stands. Only values marked ContentEscaped are decoded: the Windows program wrote
// paths such as "D:\资料\new" as they are.
std::string EncodeDescription(std::string_view description);
std::string DecodeDescription(std::string_view stored);

// Writes every key of the reminder's section in the editor's order (ReminderKeys):
// Topic, Content, StartDate, StartTime, LastTime (= StartTime), EndDateFlag, EndDate,
// ReleaseDate, IsUseAlarmSound, Interval, IsOnlyThisDay, IsEveryDay, IsEveryWeek,
// IsMonday .. IsSunday, RepeatKind for a calendar kind (deleted for the others),
// ContentEscaped, then UID when the reminder has one (one in the file is never
// deleted); a pending snooze's keys go. Existing keys keep their places.
void WriteReminderSection(IniDocument& document, const Reminder& reminder);

// The eye-rest and music settings of section SysSet.
struct SysSettings {
    bool IsUseScene = false;
    int EyeSightTime = 60;     // minutes
    int SceneStayTime = 5000;  // milliseconds
    bool IsSceneRandom = false;
    bool IsUseMusic = false;
    std::string MusicPath;

    friend bool operator==(const SysSettings&, const SysSettings&) = default;
};

// Absent keys give the defaults; an absent MusicPath gives `defaultMusicPath`
// (the executable's directory followed by "传奇.mp3"), a present empty one stays empty.
SysSettings ReadSysSet(const IniDocument& document, std::string_view defaultMusicPath);
// In the settings window's order: IsUseScene, IsSceneRandom, IsUseMusic, MusicPath,
// EyeSightTime, SceneStayTime.
void WriteSysSet(IniDocument& document, const SysSettings& settings);

// The values of ScenePic in the order of its keys, whatever their names.
std::vector<std::string> ReadEyeRestPictures(const IniDocument& document);
// Deletes ScenePath0 .. ScenePath{oldCount-1} and writes ScenePath0.. for `paths`;
// keys of other names stay.
void RewriteEyeRestPictures(IniDocument& document, std::size_t oldCount,
                            const std::vector<std::string>& paths);

// The settings window's save: SysSet and the picture list in one atomic rewrite.
[[nodiscard]] IoStatus SaveSystemSettings(const std::filesystem::path& dataFile,
                                          const SysSettings& settings, std::size_t oldPictureCount,
                                          const std::vector<std::string>& eyeRestPictures);

}  // namespace quillot
