#include "core/CalendarSync.h"

#include <array>
#include <cstdio>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/DataFile.h"
#include "core/DateText.h"
#include "core/FileLock.h"
#include "core/IniFile.h"
#include "core/ReminderEditor.h"
#include "core/ReminderKeys.h"
#include "core/Text.h"

namespace quillot {

namespace {

constexpr std::array<std::string_view, 5> kAccountKeys = {
    kSyncServerKey, kSyncUserKey, kSyncCalendarKey, kSyncCalendarNameKey, kSyncCertificateKey};

// Requests between two writes of the data file: a list of thousands is not rewritten
// after every request, and a kill loses little work.
constexpr std::size_t kRequestsPerWrite = 500;
// Events asked for in one fetch.
constexpr std::size_t kFetchBatch = 200;

// Another calendar knows nothing of what this one did: every reminder goes to it as
// a new event.
void ForgetSyncState(IniDocument& document) {
    document.deleteKey(kSysSetSection, kSyncTokenKey);
    document.eraseSection(kSyncDeletedSection);
    document.eraseSection(kSyncListedSection);
    std::vector<std::string> synced;
    document.forEachSection([&](std::string_view name, const IniDocument::SectionReader& section) {
        if (IsReminderSection(name) && !section.readString(kSyncHrefKey, "").empty())
            synced.emplace_back(name);
    });
    for (const std::string& name : synced)
        for (const std::string_view key : {kSyncHrefKey, kSyncETagKey, kSyncHashKey})
            document.deleteKey(name, key);
}

}  // namespace

SyncSettings ReadSyncSettings(const IniDocument& document) {
    const auto read = [&](std::string_view key) {
        return std::string(TrimBlanks(document.readString(kSysSetSection, key, "")));
    };
    return {read(kSyncServerKey), read(kSyncUserKey), read(kSyncCalendarKey),
            read(kSyncCalendarNameKey), read(kSyncCertificateKey)};
}

void WriteSyncSettings(IniDocument& document, const SyncSettings& settings) {
    const SyncSettings old = ReadSyncSettings(document);
    const bool anotherCalendar = old.Server != settings.Server || old.User != settings.User ||
                                 old.Calendar != settings.Calendar;
    const std::array<const std::string*, 5> values = {&settings.Server, &settings.User,
                                                      &settings.Calendar, &settings.CalendarName,
                                                      &settings.Certificate};
    for (std::size_t i = 0; i < kAccountKeys.size(); ++i) {
        if (values[i]->empty())
            document.deleteKey(kSysSetSection, kAccountKeys[i]);
        else if (document.find(kSysSetSection, kAccountKeys[i]) != *values[i])
            document.writeString(kSysSetSection, kAccountKeys[i], *values[i]);
    }
    if (anotherCalendar) ForgetSyncState(document);
}

std::string SyncFingerprint(const Reminder& reminder) {
    // What an event says, in the form a trip to the server and back gives it: the day
    // is the first the reminder falls on (DTSTART), the time a time, and the topic,
    // description and snooze minutes as the import reads them.
    std::string text = SavedTopic(reminder.Topic);
    if (text.empty()) text = "(无主题)";
    text += '\x1f';
    text += TrimBlanks(reminder.Content);
    text += '\x1f';
    const std::optional<Recurrence> recurrence = RecurrenceOf(reminder);
    const std::optional<TimeOfDay> time = ParseTime(TrimBlanks(reminder.StartTime));
    if (!recurrence || !time) {
        text += "unreadable\x1f" + reminder.StartDate + '\x1f' + reminder.StartTime;
    } else {
        const Date first =
            NextOccurrence(*recurrence, recurrence->Start).value_or(recurrence->Start);
        text += std::to_string(int(recurrence->Kind)) + '\x1f' + FormatDate(first) + '\x1f' +
                std::to_string(time->count() / 60);
        if (recurrence->Kind == RepeatKind::Weekly) {
            text += '\x1f';
            for (unsigned day = 0; day < 7; ++day)
                text += recurrence->Weekdays.contains(std::chrono::weekday(day)) ? '1' : '0';
        }
        if (reminder.EndDateFlag && recurrence->Kind != RepeatKind::Once)
            text +=
                "\x1f"
                "end " +
                reminder.EndDate;
    }
    const int snooze =
        reminder.Interval > 0 && reminder.Interval <= 24 * 60 ? reminder.Interval : 5;
    text += '\x1f' + std::to_string(snooze) + (reminder.IsUseAlarmSound ? "\x1fsound" : "");
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(text)));
    return hash;
}

namespace {

Reminder ReadSection(const IniDocument& document, const std::string& name,
                     const ReminderReadContext& context) {
    return ReadReminder(document.reader(name), name, context);
}

std::string Key(const IniDocument& document, std::string_view section, std::string_view key) {
    return std::string(TrimBlanks(document.readString(section, key, "")));
}

// An href is a key of [SyncDeleted] or [SyncListed]; one that cannot be a key (it
// holds "=") is never recorded there.
void RecordAddress(IniDocument& document, std::string_view section, const std::string& href,
                   const std::string& etag) {
    if (document.find(section, href) != etag) document.writeString(section, href, etag);
}

void WriteSyncKeys(IniDocument& document, const std::string& name, const std::string& href,
                   const std::string& etag, const std::string& hash) {
    for (const auto& [key, value] : {std::pair{kSyncHrefKey, &href}, std::pair{kSyncETagKey, &etag},
                                     std::pair{kSyncHashKey, &hash}})
        if (document.find(name, key) != *value) document.writeString(name, key, *value);
}

void DropSyncKeys(IniDocument& document, const std::string& name) {
    for (const std::string_view key : {kSyncHrefKey, kSyncETagKey, kSyncHashKey})
        document.deleteKey(name, key);
}

// A synced reminder's section as a sync finds it.
struct LocalEntry {
    std::string Section;
    std::string Uid;
    std::string Href;
    std::string ETag;
    std::string Hash;
};

// A server's event read by the import's rules.
struct ServerVersion {
    std::string Href;
    std::string ETag;
    std::optional<Reminder> Made;  // nothing when no reminder can say it
    CalendarNote Refusal;
    std::string Fingerprint;
    bool Past() const { return !Made && Refusal.Reason == kPastEventReason; }
};

class Sync {
public:
    Sync(std::filesystem::path dataFile, CalendarServer& server, LocalDateTime now,
         std::string_view timeZone, const std::function<bool()>& keepGoing)
        : dataFile_(std::move(dataFile)),
          server_(server),
          now_(now),
          timeZone_(timeZone),
          keepGoing_(keepGoing),
          context_(now) {}

    SyncOutcome run() {
        if (!load()) return std::move(outcome_);
        if (takeIn()) send();
        flush();
        return std::move(outcome_);
    }

private:
    // What a write learns, kept until it reached the file.
    struct Tally {
        std::size_t Sent = 0, Received = 0, DeletedThere = 0, DeletedHere = 0, Conflicts = 0;
        std::vector<CalendarNote> Unrepresentable;
        std::vector<std::string> Written;  // sections
        std::vector<std::pair<std::string, std::string>> Removed;
    };
    using Change = std::function<void(IniDocument&, Tally&)>;

    // --- The file -------------------------------------------------------------------

    bool load() {
        const DataFileLock lock(dataFile_);
        outcome_.Status = IniDocument::tryLoad(dataFile_, snapshot_);
        if (!outcome_.Status) return false;
        index();
        return true;
    }

    void index() {
        entries_.clear();
        byHref_.clear();
        byUid_.clear();
        deleted_.clear();
        listed_.clear();
        snapshot_.forEachSection(
            [&](std::string_view name, const IniDocument::SectionReader& section) {
                if (!IsReminderSection(name)) return;
                LocalEntry entry{std::string(name),
                                 std::string(TrimBlanks(section.readString(kReminderUidKey, ""))),
                                 std::string(TrimBlanks(section.readString(kSyncHrefKey, ""))),
                                 std::string(TrimBlanks(section.readString(kSyncETagKey, ""))),
                                 std::string(TrimBlanks(section.readString(kSyncHashKey, "")))};
                const std::size_t at = entries_.size();
                if (!entry.Href.empty()) byHref_.emplace(entry.Href, at);
                if (!entry.Uid.empty()) byUid_.emplace(entry.Uid, at);
                entries_.push_back(std::move(entry));
            });
        for (const std::string& href : snapshot_.keyNames(kSyncDeletedSection))
            deleted_[href] = Key(snapshot_, kSyncDeletedSection, href);
        for (const std::string& href : snapshot_.keyNames(kSyncListedSection))
            listed_[href] = Key(snapshot_, kSyncListedSection, href);
    }

    // Applies the changes learnt since the last write, in one locked atomic write.
    // Each change checks the file as it is now: the user may have edited meanwhile.
    // With `keep`, the document as written becomes the snapshot the rest plans from.
    bool flush(bool keep = false) {
        if (pending_.empty() || !outcome_.Status) return outcome_.Status.ok;
        Tally tally;
        ReminderTable written;
        std::vector<Change> changes = std::move(pending_);
        pending_.clear();
        nextNumber_ = -1;
        uids_.reset();
        outcome_.Status = IniFile(dataFile_).update([&](IniDocument& document) {
            for (const Change& change : changes) change(document, tally);
            for (const std::string& section : tally.Written)
                if (document.hasSection(section))
                    written.push_back(ReadSection(document, section, context_));
            if (keep) snapshot_ = document;
        });
        sinceWrite_ = 0;
        if (!outcome_.Status) return false;
        staleSnapshot_ = !keep;
        outcome_.Sent += tally.Sent;
        outcome_.Received += tally.Received;
        outcome_.DeletedThere += tally.DeletedThere;
        outcome_.DeletedHere += tally.DeletedHere;
        outcome_.Conflicts += tally.Conflicts;
        for (CalendarNote& note : tally.Unrepresentable)
            outcome_.Unrepresentable.push_back(std::move(note));
        for (Reminder& reminder : written) {
            if (const auto at = writtenAt_.find(reminder.Id); at != writtenAt_.end())
                outcome_.Written[at->second] = std::move(reminder);
            else {
                writtenAt_.emplace(reminder.Id, outcome_.Written.size());
                outcome_.Written.push_back(std::move(reminder));
            }
        }
        for (auto& removed : tally.Removed) outcome_.Removed.push_back(std::move(removed));
        return true;
    }

    void later(Change change) { pending_.push_back(std::move(change)); }

    // A request is about to be made: false when the sync must end here.
    bool request() {
        if (keepGoing_ && !keepGoing_()) return false;
        if (++sinceWrite_ >= kRequestsPerWrite) return flush();
        return true;
    }

    bool failed(const RemoteError& error) {
        if (!error.failed()) return false;
        outcome_.Error = error;
        return true;
    }

    // The UIDs of the file being written, found once per write.
    std::unordered_set<std::string>& uidsInFile(const IniDocument& document) {
        if (!uids_) {
            uids_.emplace();
            document.forEachSection(
                [&](std::string_view name, const IniDocument::SectionReader& section) {
                    if (IsReminderSection(name))
                        uids_->emplace(TrimBlanks(section.readString(kReminderUidKey, "")));
                });
        }
        return *uids_;
    }

    std::string newSection(IniDocument& document) {
        // Counting on from the highest number once per write, not once per section.
        if (nextNumber_ < 0) nextNumber_ = HighestReminderNumber(document);
        std::string name;
        do name = NewReminderId(nextNumber_++);
        while (document.hasSection(name));
        return name;
    }

    // --- Reading the server's events -------------------------------------------------

    ServerVersion Read(const RemoteEvent& event) const {
        ServerVersion version{event.Href, event.ETag, std::nullopt, {}, {}};
        CalendarReading reading = ReadCalendar(event.Text, now_, timeZone_);
        if (!reading.Error.empty()) {
            version.Refusal = {event.Href, reading.Error};
        } else if (reading.Reminders.size() == 1 && reading.Refused.empty()) {
            version.Made = std::move(reading.Reminders[0]);
            version.Fingerprint = SyncFingerprint(*version.Made);
        } else if (!reading.Refused.empty()) {
            version.Refusal = std::move(reading.Refused[0]);
        } else {
            version.Refusal = {event.Href, reading.Reminders.empty() ? "没有事件或待办事项"
                                                                     : "一个地址上有多个事件"};
        }
        return version;
    }

    // The server's version over the reminder's section. A release for today stays, as
    // it does in an import; a pending snooze goes, as with any edit.
    static void WriteServerVersion(IniDocument& document, const std::string& section,
                                   Reminder reminder, const std::string& todayText) {
        reminder.Id = section;
        if (reminder.ReleaseDate.empty() &&
            document.readString(section, kReleaseDateKey, "") == todayText)
            reminder.ReleaseDate = todayText;
        WriteReminderSection(document, reminder);
    }

    std::string FingerprintOf(const IniDocument& document, const std::string& section) const {
        return SyncFingerprint(ReadSection(document, section, context_));
    }

    void Unrepresentable(IniDocument& document, Tally& tally, const ServerVersion& version) {
        // A version already listed without its ETag (an expired reminder's) stays quiet.
        const auto listed = document.find(kSyncListedSection, version.Href);
        const bool quiet = version.Past() && listed.has_value();
        RecordAddress(document, kSyncListedSection, version.Href, version.ETag);
        if (!quiet) tally.Unrepresentable.push_back(version.Refusal);
    }

    // The server's version of an event, taken in. `section` is the reminder it belongs
    // to (by address, or by UID for a write whose record was lost), or empty.
    void TakeIn(IniDocument& document, Tally& tally, const ServerVersion& version,
                const std::string& section, const std::string& uid) {
        const std::string todayText = FormatDate(now_.date);
        if (!section.empty() && HoldsReminder(document, section, uid)) {
            const std::string currentHref = Key(document, section, kSyncHrefKey);
            // Only the sync writes these keys: another address means the plan is stale.
            if (!currentHref.empty() && currentHref != version.Href) return;
            const std::string hash = Key(document, section, kSyncHashKey);
            const std::string local = FingerprintOf(document, section);
            const bool changedHere = currentHref.empty() || local != hash;
            if (!version.Made) {
                if (version.Past() && !changedHere) {
                    // Over on the server as here: it ends as an expired reminder does.
                    EraseExpiredReminderSections(document, {section});
                    RecordAddress(document, kSyncListedSection, version.Href, version.ETag);
                    tally.Removed.emplace_back(section, uid);
                    ++tally.DeletedHere;
                    return;
                }
                // Neither side loses: the server's event stays as it is, listed; the
                // reminder goes on here under a UID of its own and is sent as a new
                // event, since its old one now says what no reminder can.
                DropSyncKeys(document, section);
                document.writeString(section, kReminderUidKey, NewReminderUid());
                tally.Written.push_back(section);
                Unrepresentable(document, tally, version);
                return;
            }
            if (version.Fingerprint == local) {
                // The same on both sides (a write here whose answer was lost).
                WriteSyncKeys(document, section, version.Href, version.ETag, local);
                return;
            }
            if (!changedHere) {
                WriteServerVersion(document, section, *version.Made, todayText);
                WriteSyncKeys(document, section, version.Href, version.ETag,
                              FingerprintOf(document, section));
                tally.Written.push_back(section);
                ++tally.Received;
                return;
            }
            if (!currentHref.empty() && version.Fingerprint == hash) {
                // The server still says what was last synced: the edit here goes there.
                WriteSyncKeys(document, section, version.Href, version.ETag, hash);
                return;
            }
            // Both changed: the server's version is the reminder, the edit made here a
            // copy of its own, sent as a new event.
            Reminder copy = ReadSection(document, section, context_);
            copy.Id = newSection(document);
            copy.Uid = NewReminderUid();
            copy.Topic += kConflictCopySuffix;
            WriteReminderSection(document, copy);
            uidsInFile(document).insert(copy.Uid);
            WriteServerVersion(document, section, *version.Made, todayText);
            WriteSyncKeys(document, section, version.Href, version.ETag,
                          FingerprintOf(document, section));
            tally.Written.push_back(copy.Id);
            tally.Written.push_back(section);
            ++tally.Conflicts;
            ++tally.Received;
            return;
        }
        // Its reminder went meanwhile (deleted here): the next sync sees to it.
        if (!section.empty()) return;
        if (!version.Made) {
            Unrepresentable(document, tally, version);
            return;
        }
        if (!uidsInFile(document).insert(version.Made->Uid).second) {
            Unrepresentable(document, tally,
                            {version.Href,
                             version.ETag,
                             std::nullopt,
                             {version.Made->Topic, "UID 与另一个事件重复"},
                             {}});
            return;
        }
        Reminder reminder = *version.Made;
        reminder.Id = newSection(document);
        WriteReminderSection(document, reminder);
        WriteSyncKeys(document, reminder.Id, version.Href, version.ETag,
                      FingerprintOf(document, reminder.Id));
        document.deleteKey(kSyncListedSection, version.Href);
        tally.Written.push_back(reminder.Id);
        ++tally.Received;
    }

    // The event at `href` is gone from the server.
    void Gone(IniDocument& document, Tally& tally, const std::string& href,
              const std::string& section, const std::string& uid) {
        document.deleteKey(kSyncListedSection, href);
        document.deleteKey(kSyncDeletedSection, href);
        if (section.empty() || !HoldsReminder(document, section, uid)) return;
        if (Key(document, section, kSyncHrefKey) != href) return;
        if (FingerprintOf(document, section) == Key(document, section, kSyncHashKey)) {
            EraseReminderSections(document, {section});
            tally.Removed.emplace_back(section, uid);
            ++tally.DeletedHere;
        } else {
            // Edited here since: kept, and sent again as a new event.
            DropSyncKeys(document, section);
        }
    }

    const LocalEntry* EntryOfHref(const std::string& href) const {
        const auto found = byHref_.find(href);
        return found != byHref_.end() ? &entries_[found->second] : nullptr;
    }

    // The reminder a server's version belongs to: by address, or by UID for a reminder
    // whose write reached the server without its record reaching the file.
    std::pair<std::string, std::string> Owner(const ServerVersion& version) const {
        if (const LocalEntry* entry = EntryOfHref(version.Href))
            return {entry->Section, entry->Uid};
        if (version.Made) {
            if (const auto found = byUid_.find(version.Made->Uid); found != byUid_.end()) {
                const LocalEntry& entry = entries_[found->second];
                if (entry.Href.empty()) return {entry.Section, entry.Uid};
            }
        }
        return {};
    }

    // Fetches `hrefs` and takes each version in; false when the sync must end.
    bool FetchAndTakeIn(const std::vector<std::string>& hrefs, bool goneIsRemoved) {
        for (std::size_t at = 0; at < hrefs.size(); at += kFetchBatch) {
            const std::vector<std::string> batch(
                hrefs.begin() + std::ptrdiff_t(at),
                hrefs.begin() + std::ptrdiff_t(std::min(hrefs.size(), at + kFetchBatch)));
            if (!request()) return false;
            std::vector<RemoteEvent> events;
            if (failed(server_.fetch(batch, events))) return false;
            std::unordered_set<std::string> came;
            for (const RemoteEvent& event : events) {
                came.insert(event.Href);
                ServerVersion version = Read(event);
                const auto [section, uid] = Owner(version);
                later([this, version = std::move(version), section, uid](IniDocument& document,
                                                                         Tally& tally) {
                    TakeIn(document, tally, version, section, uid);
                });
            }
            if (goneIsRemoved) {
                for (const std::string& href : batch) {
                    if (came.contains(href)) continue;
                    const LocalEntry* entry = EntryOfHref(href);
                    later([this, href, section = entry ? entry->Section : std::string(),
                           uid = entry ? entry->Uid : std::string()](IniDocument& document,
                                                                     Tally& tally) {
                        Gone(document, tally, href, section, uid);
                    });
                }
            }
        }
        return true;
    }

    // --- The server's changes ---------------------------------------------------------

    bool takeIn() {
        if (!request()) return false;
        RemoteChanges changes;
        if (failed(
                server_.changes(snapshot_.readString(kSysSetSection, kSyncTokenKey, ""), changes)))
            return false;

        std::vector<std::string> fetch;
        std::unordered_set<std::string> listedNow;
        for (const RemoteVersion& version : changes.Changed) {
            listedNow.insert(version.Href);
            if (const auto found = deleted_.find(version.Href); found != deleted_.end()) {
                // Deleted here: its removal below needs the ETag, which a write whose
                // answer had none did not give.
                if (found->second.empty())
                    later(
                        [href = version.Href, etag = version.ETag](IniDocument& document, Tally&) {
                            if (document.find(kSyncDeletedSection, href) == "")
                                document.writeString(kSyncDeletedSection, href, etag);
                        });
                continue;
            }
            if (const LocalEntry* entry = EntryOfHref(version.Href)) {
                if (entry->ETag != version.ETag) fetch.push_back(version.Href);
                continue;
            }
            if (const auto found = listed_.find(version.Href);
                found != listed_.end() && found->second == version.ETag)
                continue;
            fetch.push_back(version.Href);
        }
        if (!FetchAndTakeIn(fetch, false)) return false;

        std::vector<std::string> gone = changes.Removed;
        if (changes.Complete) {
            for (const LocalEntry& entry : entries_)
                if (!entry.Href.empty() && !listedNow.contains(entry.Href))
                    gone.push_back(entry.Href);
            for (const auto& pairs : {&deleted_, &listed_})
                for (const auto& [href, etag] : *pairs)
                    if (!listedNow.contains(href)) gone.push_back(href);
        }
        for (const std::string& href : gone) {
            const LocalEntry* entry = EntryOfHref(href);
            later([this, href, section = entry ? entry->Section : std::string(),
                   uid = entry ? entry->Uid : std::string()](IniDocument& document, Tally& tally) {
                Gone(document, tally, href, section, uid);
            });
        }
        // The token goes with the last of what it stands for.
        if (changes.Token != snapshot_.readString(kSysSetSection, kSyncTokenKey, ""))
            later([token = changes.Token](IniDocument& document, Tally&) {
                if (token.empty())
                    document.deleteKey(kSysSetSection, kSyncTokenKey);
                else if (document.find(kSysSetSection, kSyncTokenKey) != token)
                    document.writeString(kSysSetSection, kSyncTokenKey, token);
            });
        // The rest is planned from the file as the server's changes left it.
        if (pending_.empty()) return !staleSnapshot_ || load();
        if (!flush(true)) return false;
        index();
        return true;
    }

    // --- This side's changes -----------------------------------------------------------

    std::optional<std::string> EventText(const Reminder& reminder) const {
        // A release for today stays here.
        Reminder sent = reminder;
        sent.ReleaseDate.clear();
        CalendarText text = WriteCalendar({sent}, now_, {std::string(timeZone_), LunarForm::Dates});
        if (!text.Skipped.empty()) return std::nullopt;
        return std::move(text.Text);
    }

    bool send() {
        // A reminder is sent under its UID, which must be in the file before the write
        // reaches the server, or the next sync could not tell the event is its own.
        for (LocalEntry& entry : entries_) {
            if (!entry.Uid.empty()) continue;
            entry.Uid = NewReminderUid();
            later([section = entry.Section, uid = entry.Uid](IniDocument& document, Tally&) {
                if (HoldsReminder(document, section, "") &&
                    Key(document, section, kReminderUidKey).empty())
                    document.writeString(section, kReminderUidKey, uid);
            });
        }
        if (!flush()) return false;

        for (const auto& [href, etag] : deleted_) {
            if (etag.empty()) continue;  // its ETag comes with the next changes
            if (!request()) return false;
            const RemoteError error = server_.remove(href, etag);
            if (error.kind == RemoteError::Kind::Conflict) {
                // Changed there after it was deleted here: the server's version comes
                // back, so that neither edit is lost.
                later([href](IniDocument& document, Tally&) {
                    document.deleteKey(kSyncDeletedSection, href);
                });
                if (!FetchAndTakeIn({href}, false)) return false;
                continue;
            }
            if (failed(error)) return false;
            later([href, etag](IniDocument& document, Tally& tally) {
                if (document.find(kSyncDeletedSection, href) == etag)
                    document.deleteKey(kSyncDeletedSection, href);
                ++tally.DeletedThere;
            });
        }

        const Date today = now_.date;
        for (const LocalEntry& entry : entries_) {
            const Reminder reminder = ReadSection(snapshot_, entry.Section, context_);
            const std::string fingerprint = SyncFingerprint(reminder);
            const bool isNew = entry.Href.empty();
            if (!isNew && fingerprint == entry.Hash) continue;
            // Its ETag comes with the next changes; a write before that would be refused.
            if (!isNew && entry.ETag.empty()) continue;
            if (isNew) {
                // One that can never fire again is about to be pruned, not sent.
                const std::optional<Recurrence> recurrence = RecurrenceOf(reminder);
                if (!recurrence) continue;
                const auto next = NextOccurrence(*recurrence, today);
                const auto end = ParseDate(reminder.EndDate);
                if (!next || (reminder.EndDateFlag && recurrence->Kind != RepeatKind::Once && end &&
                              *end < *next))
                    continue;
            }
            const std::optional<std::string> text = EventText(reminder);
            if (!text) continue;
            const std::string href = isNew ? server_.hrefFor(entry.Uid) : entry.Href;
            if (!request()) return false;
            std::string etag;
            const RemoteError error = server_.put(href, *text, isNew ? "" : entry.ETag, etag);
            if (error.kind == RemoteError::Kind::Conflict ||
                (!isNew && error.kind == RemoteError::Kind::NotFound)) {
                // Not the version last seen: the server's is taken in by the rule of a
                // change on both sides, never written over.
                if (!request()) return false;
                std::vector<RemoteEvent> events;
                if (failed(server_.fetch({href}, events))) return false;
                if (events.empty()) {
                    if (!isNew)
                        later([this, href, entry](IniDocument& document, Tally& tally) {
                            Gone(document, tally, href, entry.Section, entry.Uid);
                        });
                    continue;
                }
                ServerVersion version = Read(events[0]);
                if (isNew && version.Made && version.Made->Uid != entry.Uid) continue;
                later([this, version = std::move(version), entry](IniDocument& document,
                                                                  Tally& tally) {
                    TakeIn(document, tally, version, entry.Section, entry.Uid);
                });
                continue;
            }
            if (failed(error)) return false;
            later([href, etag, fingerprint, entry](IniDocument& document, Tally& tally) {
                ++tally.Sent;
                if (HoldsReminder(document, entry.Section, entry.Uid)) {
                    WriteSyncKeys(document, entry.Section, href, etag, fingerprint);
                } else {
                    // Deleted here while it was on its way: deleted there next time.
                    RecordAddress(document, kSyncDeletedSection, href, etag);
                }
            });
        }
        return true;
    }

    std::filesystem::path dataFile_;
    CalendarServer& server_;
    LocalDateTime now_;
    std::string_view timeZone_;
    const std::function<bool()>& keepGoing_;
    ReminderReadContext context_;
    SyncOutcome outcome_;

    IniDocument snapshot_;
    std::vector<LocalEntry> entries_;
    std::unordered_map<std::string, std::size_t> byHref_;
    std::unordered_map<std::string, std::size_t> byUid_;
    std::unordered_map<std::string, std::string> deleted_;
    std::unordered_map<std::string, std::string> listed_;
    std::optional<std::unordered_set<std::string>> uids_;  // of the file being written

    std::vector<Change> pending_;
    std::size_t sinceWrite_ = 0;
    bool staleSnapshot_ = false;  // the file was written since the snapshot was taken
    std::int64_t nextNumber_ = -1;
    std::unordered_map<std::string, std::size_t> writtenAt_;
};

}  // namespace

SyncOutcome SyncCalendar(const std::filesystem::path& dataFile, CalendarServer& server,
                         LocalDateTime now, std::string_view timeZone,
                         const std::function<bool()>& keepGoing) {
    return Sync(dataFile, server, now, timeZone, keepGoing).run();
}

}  // namespace quillot
