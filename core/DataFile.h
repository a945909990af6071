#pragma once

// System.ini: its path, the reminder sections and their keys, SysSet and ScenePic.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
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

// "item_" followed by maxReminderNumber + 1.
std::string NewReminderId(std::int64_t maxReminderNumber);
// The Id for a new reminder in `document`: "item_" and the first number past the
// largest (from 1 when that is the largest there is, a crafted file) whose section
// does not exist in any spelling. Never a name already in use.
std::string NewReminderId(const IniDocument& document);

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
// IsMonday .. IsSunday, RepeatKind for a calendar kind (deleted for the others), then
// ContentEscaped; a pending snooze's keys go. Existing keys keep their places.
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
