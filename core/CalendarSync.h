#pragma once

// Two-way sync of the reminders with one calendar on a CalDAV server.
//
// What the data file keeps, in keys and sections of its own, written in the same locked
// atomic write as the reminders they belong to:
// - in SysSet, the account (never the password) and the server's last sync token;
// - in each synced reminder's section, the event's address on the server, its ETag,
//   and a fingerprint of what was last sent or received, so that an edit made here
//   since shows as a difference, whoever made it;
// - in [SyncDeleted], the address, ETag and fingerprint of each synced reminder deleted
//   here (删除, 永久解除), until the server has deleted it too;
// - in [SyncListed], the server's events that cannot be reminders, by address and ETag,
//   so that each is reported once and left alone on the server.
//
// A sync reads the file, asks the server what changed, takes the server's changes in,
// sends the file's, and writes what it learns as it goes. Work cut short (a kill, a
// server gone mid-way, a full disk) is finished by the next sync: every step can be
// done twice. When both sides changed a reminder, the server's version becomes the
// reminder and the edit made here is kept as a second reminder named a conflicting
// copy. A snooze and a release for today stay here.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/CalendarServer.h"
#include "core/Clock.h"
#include "core/ICalendar.h"
#include "core/IniDocument.h"
#include "core/IoStatus.h"
#include "core/ReminderTable.h"
#include "core/SyncSettings.h"

namespace quillot {

// SysSet keys of our own.
inline constexpr std::string_view kSyncServerKey = "SyncServer";  // the address as typed
inline constexpr std::string_view kSyncUserKey = "SyncUser";
inline constexpr std::string_view kSyncCalendarKey = "SyncCalendar";  // the calendar's URL
inline constexpr std::string_view kSyncCalendarNameKey = "SyncCalendarName";
// The certificate the user accepted for a server the system does not trust.
inline constexpr std::string_view kSyncCertificateKey = "SyncCertificate";
inline constexpr std::string_view kSyncTokenKey = "SyncToken";

// Keys of our own in a synced reminder's section.
inline constexpr std::string_view kSyncHrefKey = "SyncHref";
inline constexpr std::string_view kSyncETagKey = "SyncETag";
inline constexpr std::string_view kSyncHashKey = "SyncHash";

// Sections of our own: href = ETag.
inline constexpr std::string_view kSyncDeletedSection = "SyncDeleted";
inline constexpr std::string_view kSyncListedSection = "SyncListed";

// Added to the topic of the copy that keeps an edit made here when the server's
// version of the same reminder changed too.
inline constexpr std::string_view kConflictCopySuffix = "（冲突副本）";

SyncSettings ReadSyncSettings(const IniDocument& document);
// Writes the account. Another server, user or calendar than the file's forgets what
// the file knew of the old calendar (token, addresses, ETags, deletions, listed
// events): every reminder goes to the new calendar as a new event.
void WriteSyncSettings(IniDocument& document, const SyncSettings& settings);

struct SyncOutcome {
    // The failure that ended the sync early; what was done before it is kept, and
    // the next sync goes on from there.
    RemoteError Error;
    IoStatus Status;               // of the data file
    std::size_t Sent = 0;          // events written to the server
    std::size_t Received = 0;      // reminders added or changed here from the server
    std::size_t DeletedThere = 0;  // events deleted on the server
    std::size_t DeletedHere = 0;   // reminders deleted here because the server did
    std::size_t Conflicts = 0;     // conflicting copies made
    // Server events found in this sync that cannot be reminders, with the reason; each
    // is reported by one sync only.
    std::vector<CalendarNote> Unrepresentable;
    // For the window's table: the reminders written here, as a load reads them, and
    // the sections erased, as (section, UID).
    ReminderTable Written;
    std::vector<std::pair<std::string, std::string>> Removed;

    bool ok() const { return !Error.failed() && Status.ok; }
};

// The fingerprint of what a reminder says to the calendar (topic, description, days,
// time, end date, snooze minutes, sound), in the form a trip through the server gives
// it: a reminder and the same reminder read back from its event have the same one. A
// release for today and a pending snooze stay out: they are this machine's. Stored as
// SyncHash after each send or receipt, so that an edit since, by any writer, shows.
std::string SyncFingerprint(const Reminder& reminder);

// The user's deletion (删除, 删除全部, 永久解除): EraseReminderSections, and each synced
// reminder goes to [SyncDeleted], so that the next sync deletes its event on the server
// too.
void DeleteReminderSections(IniDocument& document, const std::vector<std::string>& reminderIds);
// Reminders that can never fire again: erased, and left on the server, where they stay
// as past events. Their addresses go to [SyncListed], so that a sync does not bring them
// back as events that cannot be reminders.
void EraseExpiredReminderSections(IniDocument& document,
                                  const std::vector<std::string>& reminderIds);

// One sync of the data file with the calendar. `timeZone` is the system's (IANA name,
// as for an export). `keepGoing`, asked between requests, may end the sync early (at
// exit); that is not an error.
SyncOutcome SyncCalendar(const std::filesystem::path& dataFile, CalendarServer& server,
                         LocalDateTime now, std::string_view timeZone,
                         const std::function<bool()>& keepGoing = {});

}  // namespace quillot
