/*
 * Works on reminder sections, their numbers and identities, and the settings and picture sections
 * of an IniDocument. Functions given a document change it in memory; SaveSystemSettings reaches
 * the disk through IniFile, and one GetMaxReminderNumber overload loads the file to count. A new
 * reminder's name starts from HighestReminderNumber, which combines the number recorded in SysSet
 * with the sections present. That holds because EraseReminderSections updates the record before a
 * section disappears. The two functions built on it save sync addresses first, since those live in
 * the sections about to go.
 */
#include "core/DataFile.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <optional>
#include <random>
#include <system_error>

#include "core/CalendarSync.h"
#include "core/DateText.h"
#include "core/ReminderKeys.h"
#include "core/ReminderTable.h"
#include "core/Text.h"

namespace quillot {

std::filesystem::path DataFilePath(const std::filesystem::path& executableDirectory) {
    return executableDirectory / std::string(kDataFileName);
}

bool IsReminderSection(std::string_view sectionName) {
    return sectionName.find(kReminderSectionMarker) != std::string_view::npos;
}

// Only the first underscore counts: "item_12" gives 12, while "my_item_5" leaves "item_5" to parse
// and gives 0. A result of 0 therefore means "no usable number", not a reminder numbered zero.
std::int64_t ReminderNumber(std::string_view sectionName) {
    const auto underscore = sectionName.find('_');
    if (underscore == std::string_view::npos) return 0;
    return ParseDecimal<std::int64_t>(TrimBlanks(sectionName.substr(underscore + 1))).value_or(0);
}

std::int64_t GetMaxReminderNumber(const IniDocument& document) {
    // Starting at 0 keeps zero and negative numbers from ever becoming the maximum.
    std::int64_t maximum = 0;
    for (const std::string& name : document.sectionNames()) {
        if (!IsReminderSection(name)) continue;
        const std::int64_t number = ReminderNumber(name);
        if (number > maximum) maximum = number;
    }
    return maximum;
}

std::int64_t GetMaxReminderNumber(const std::filesystem::path& dataFile) {
    std::error_code error;
    // With the error_code overload a failed check does not throw; it reads as "does not exist" and
    // gives 0 as well.
    if (!std::filesystem::exists(dataFile, error)) return 0;
    return GetMaxReminderNumber(IniDocument::load(dataFile));
}

// Takes the largest number in use, not the new one: 4 gives "item_5". The argument must be below
// the largest 64-bit value, because the addition would overflow.
std::string NewReminderId(std::int64_t maxReminderNumber) {
    return std::string(kReminderSectionMarker) + std::to_string(maxReminderNumber + 1);
}

std::int64_t HighestReminderNumber(const IniDocument& document) {
    const std::string recorded = document.readString(kSysSetSection, kHighestReminderNumberKey, "");
    // A missing or unreadable record counts as 0, so the sections alone decide. With a record of 9
    // and item_3 as the largest section the result is 9.
    const std::int64_t given = ParseDecimal<std::int64_t>(TrimBlanks(recorded)).value_or(0);
    return std::max(given, GetMaxReminderNumber(document));
}

// `atLeast` lets a caller reserve numbers the document does not show yet: with 7 as the highest
// and `atLeast` 10, the first name tried is "item_11".
std::string NewReminderId(const IniDocument& document, std::int64_t atLeast) {
    // The highest number says where to start; a section spelled another way ("Item_9",
    // which the count passes over) would still take the name, as names compare without
    // regard to case, so the first number whose name is free wins. A file holds fewer
    // sections than there are numbers, so one comes soon, also past the largest.
    const std::int64_t highest = std::max(HighestReminderNumber(document), atLeast);
    // NewReminderId adds 1, so the largest 64-bit value cannot be passed on; the search then
    // restarts at 0, which tries "item_1" first.
    std::int64_t number = highest < std::numeric_limits<std::int64_t>::max() ? highest : 0;
    for (;; ++number) {
        std::string name = NewReminderId(number);
        if (!document.hasSection(name)) return name;
    }
}

namespace {

void RecordHighestReminderNumber(IniDocument& document, std::int64_t number) {
    // Without a positive number there is nothing to protect from reuse, so no key is added.
    if (number <= 0) return;
    const std::string text = std::to_string(number);
    // Written only when it changes: an unchanged document is not saved at all.
    if (document.find(kSysSetSection, kHighestReminderNumberKey) != text)
        document.writeString(kSysSetSection, kHighestReminderNumberKey, text);
}

}  // namespace

void EraseReminderSections(IniDocument& document, const std::vector<std::string>& reminderIds) {
    bool any = false;
    // When none of the sections exists the function leaves before recording, so a pointless erase
    // does not change the document.
    for (const std::string& reminderId : reminderIds) any = any || document.hasSection(reminderId);
    if (!any) return;
    // Must come before the erasing, while the doomed sections still count. If item_8 is the
    // largest and goes, 8 is recorded and the next reminder becomes item_9; recorded afterwards,
    // item_8 could be given again.
    RecordHighestReminderNumber(document, HighestReminderNumber(document));
    for (const std::string& reminderId : reminderIds) document.eraseSection(reminderId);
}

namespace {

// Keeps the address and ETag of each synced reminder among `reminderIds` in `section`.
void RecordSyncedAddresses(IniDocument& document, const std::vector<std::string>& reminderIds,
                           std::string_view section) {
    for (const std::string& reminderId : reminderIds) {
        if (!document.hasSection(reminderId)) continue;
        const std::string href = document.readString(reminderId, kSyncHrefKey, "");
        // Without an address the reminder has no counterpart on the server, so there is nothing to
        // remember.
        if (href.empty()) continue;
        // The address is the key and the ETag its value, so the same address again replaces its
        // entry; a missing ETag is kept as an empty value.
        document.writeString(section, href, document.readString(reminderId, kSyncETagKey, ""));
    }
}

}  // namespace

void DeleteReminderSections(IniDocument& document, const std::vector<std::string>& reminderIds) {
    // Reads the address and ETag out of the reminders' own sections, so it has to run before they
    // are erased.
    RecordSyncedAddresses(document, reminderIds, kSyncDeletedSection);
    EraseReminderSections(document, reminderIds);
}

void EraseExpiredReminderSections(IniDocument& document,
                                  const std::vector<std::string>& reminderIds) {
    // Same order as in DeleteReminderSections; only the section receiving the addresses differs,
    // and that choice decides whether the server's event is deleted or left.
    RecordSyncedAddresses(document, reminderIds, kSyncListedSection);
    EraseReminderSections(document, reminderIds);
}

// Fills 16 bytes with random data, overwrites the six bits that the UUID form fixes, and prints
// the rest as hex.
std::string NewReminderUid() {
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    // getrandom may be interrupted by a signal before giving anything, so EINTR just goes round
    // again; a short result is kept and only the remainder requested.
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            // A kernel without getrandom: the library's own source.
            std::random_device device;
            // Goes on after the bytes already filled and keeps the low 8 bits of each value.
            // Reaching 16 also ends the outer loop.
            for (; filled < bytes.size(); ++filled)
                bytes[filled] = static_cast<unsigned char>(device());
        }
    }
    // Replaces the high four bits with 4 and keeps the low ones: 0xA7 becomes 0x47.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    // Sets the top two bits to 10, so the first digit here is 8, 9, a or b: 0xFF becomes 0xBF.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char kHex[] = "0123456789abcdef";
    std::string uid;
    uid.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A hyphen before bytes 4, 6, 8 and 10 gives groups of 8, 4, 4, 4 and 12 digits, 36
        // characters with the hyphens.
        if (i == 4 || i == 6 || i == 8 || i == 10) uid += '-';
        uid += kHex[bytes[i] >> 4];
        uid += kHex[bytes[i] & 0x0F];
    }
    return uid;
}

bool HoldsReminder(const IniDocument& document, std::string_view reminderId, std::string_view uid) {
    if (!document.hasSection(reminderId)) return false;
    // A reminder that carries no UID can only be matched by its section name.
    if (uid.empty()) return true;
    const std::optional<std::string> stored = document.find(reminderId, kReminderUidKey);
    // Blanks around the stored UID are ignored, but those in `uid` are not, so callers pass it
    // trimmed.
    return stored && TrimBlanks(*stored) == uid;
}

std::string GiveReminderUid(IniDocument& document, std::string_view reminderId) {
    std::string uid(TrimBlanks(document.readString(reminderId, kReminderUidKey, "")));
    // A UID of nothing but blanks counts as missing and is replaced; an existing one is returned
    // without touching the document.
    if (uid.empty()) {
        uid = NewReminderUid();
        document.writeString(reminderId, kReminderUidKey, uid);
    }
    return uid;
}

std::string EncodeDescription(std::string_view description) {
    std::string stored;
    stored.reserve(description.size());
    for (char c : description) {
        switch (c) {
            // The backslash must be doubled too. Otherwise a typed backslash followed by "n" would
            // come back as a line feed.
            case '\\':
                stored += "\\\\";
                break;
            case '\n':
                stored += "\\n";
                break;
            case '\r':
                stored += "\\r";
                break;
            default:
                stored += c;
        }
    }
    return stored;
}

std::string DecodeDescription(std::string_view stored) {
    std::string description;
    description.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const char c = stored[i];
        // A backslash at the very end has no partner and falls through to be kept as it is.
        if (c == '\\' && i + 1 < stored.size()) {
            const char escaped = stored[i + 1];
            if (escaped == '\\' || escaped == 'n' || escaped == 'r') {
                description += escaped == '\\' ? '\\' : escaped == 'n' ? '\n' : '\r';
                // Skips the second character of the pair. In a stored "\\n" the two backslashes
                // become one and the "n" stays a letter; without the skip the second backslash
                // would start a line feed.
                ++i;
                continue;
            }
        }
        description += c;
    }
    return description;
}

void WriteReminderSection(IniDocument& document, const Reminder& reminder) {
    // Each table entry brings its own Write function and is handed itself, so one function can
    // serve several keys. The table's order is the order of writing.
    for (const ReminderKey& key : ReminderKeys()) key.Write(document, reminder.Id, key, reminder);
}

SysSettings ReadSysSet(const IniDocument& document, std::string_view defaultMusicPath) {
    // The fallbacks repeat the initial values in SysSettings; change both together, or a file
    // without the key and a fresh SysSettings will disagree.
    SysSettings settings;
    settings.IsUseScene = document.readBool(kSysSetSection, "IsUseScene", false);
    settings.EyeSightTime = document.readInteger(kSysSetSection, "EyeSightTime", 60);
    settings.SceneStayTime = document.readInteger(kSysSetSection, "SceneStayTime", 5000);
    settings.IsSceneRandom = document.readBool(kSysSetSection, "IsSceneRandom", false);
    settings.IsUseMusic = document.readBool(kSysSetSection, "IsUseMusic", false);
    settings.MusicPath = document.readString(kSysSetSection, "MusicPath", defaultMusicPath);
    return settings;
}

void WriteSysSet(IniDocument& document, const SysSettings& settings) {
    document.writeBool(kSysSetSection, "IsUseScene", settings.IsUseScene);
    document.writeBool(kSysSetSection, "IsSceneRandom", settings.IsSceneRandom);
    document.writeBool(kSysSetSection, "IsUseMusic", settings.IsUseMusic);
    document.writeString(kSysSetSection, "MusicPath", settings.MusicPath);
    document.writeInteger(kSysSetSection, "EyeSightTime", settings.EyeSightTime);
    document.writeInteger(kSysSetSection, "SceneStayTime", settings.SceneStayTime);
}

std::vector<std::string> ReadEyeRestPictures(const IniDocument& document) {
    std::vector<std::string> paths;
    for (const std::string& key : document.keyNames(kScenePicSection))
        paths.push_back(document.readString(kScenePicSection, key, ""));
    return paths;
}

void RewriteEyeRestPictures(IniDocument& document, std::size_t oldCount,
                            const std::vector<std::string>& paths) {
    // Deletion comes first, or it would remove the new entries. Going from three pictures to one
    // deletes ScenePath0 to ScenePath2 and writes ScenePath0; without it the two old paths would
    // still be read by ReadEyeRestPictures.
    for (std::size_t i = 0; i < oldCount; ++i)
        document.deleteKey(kScenePicSection, "ScenePath" + std::to_string(i));
    for (std::size_t j = 0; j < paths.size(); ++j)
        document.writeString(kScenePicSection, "ScenePath" + std::to_string(j), paths[j]);
}

IoStatus SaveSystemSettings(const std::filesystem::path& dataFile, const SysSettings& settings,
                            std::size_t oldPictureCount,
                            const std::vector<std::string>& eyeRestPictures) {
    IniFile file(dataFile);
    // Both edits share one update, so the settings cannot be saved without the matching picture
    // list.
    return file.update([&](IniDocument& document) {
        WriteSysSet(document, settings);
        RewriteEyeRestPictures(document, oldPictureCount, eyeRestPictures);
    });
}

}  // namespace quillot
