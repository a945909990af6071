#pragma once

#include <string>

namespace quillot {

// The calendar account a data file syncs with (keys of our own in SysSet; never the
// password). Read and written by ReadSyncSettings and WriteSyncSettings (CalendarSync.h).
struct SyncSettings {
    std::string Server;
    std::string User;
    std::string Calendar;
    std::string CalendarName;
    std::string Certificate;

    bool isSetUp() const { return !Server.empty() && !Calendar.empty(); }
    friend bool operator==(const SyncSettings&, const SyncSettings&) = default;
};

}  // namespace quillot
