#include "platform/SyncModule.h"

#include "platform/LoadableModule.h"
#include "platform/SyncEntryPoints.h"

namespace quillot {

namespace {

struct SyncModule {
    DiscoverCalendarsFunction discover = nullptr;
    OpenCalendarFunction open = nullptr;
    std::string missing;  // why there is none
};

SyncModule Load() {
    QString missing;
    const std::vector<QFunctionPointer> functions = LoadModule(
        SyncModuleCandidates(), {"quillot_discover_calendars", "quillot_open_calendar"}, missing);
    if (functions.empty()) {
        qWarning("The sync module is not available: %s", qPrintable(missing));
        return {nullptr, nullptr, missing.toStdString()};
    }
    return {reinterpret_cast<DiscoverCalendarsFunction>(functions[0]),
            reinterpret_cast<OpenCalendarFunction>(functions[1]),
            {}};
}

const SyncModule& Module() {
    static const SyncModule module = Load();
    return module;
}

}  // namespace

QStringList SyncModuleCandidates() {
    return ModuleCandidates("QUILLOT_SYNC_MODULE", kSyncModuleLibrary);
}

CalendarDiscovery DiscoverCalendarsOnDemand(const CalDavAccount& account,
                                            const std::function<bool()>& keepGoing) {
    const SyncModule& module = Module();
    CalendarDiscovery discovery;
    if (module.discover == nullptr) {
        discovery.Error = {RemoteError::Kind::Refused, 0,
                           "the sync library is not installed: " + module.missing};
        return discovery;
    }
    module.discover(account, keepGoing, discovery);
    return discovery;
}

std::unique_ptr<CalendarServer> OpenCalendarOnDemand(const CalDavAccount& account,
                                                     const std::string& calendarUrl,
                                                     const std::function<bool()>& keepGoing) {
    const OpenCalendarFunction open = Module().open;
    return std::unique_ptr<CalendarServer>(open != nullptr ? open(account, calendarUrl, keepGoing)
                                                           : nullptr);
}

}  // namespace quillot
