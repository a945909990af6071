/*
 * Finds the sync library at run time and passes calendar calls through to it. The first call runs
 * the search, and its outcome, two function pointers or the reason for having none, is kept for
 * the rest of the run. A library installed after a failed search is therefore not seen until the
 * program restarts.
 */
#include "platform/SyncModule.h"

#include <QCoreApplication>
#include <QLibrary>

#include "platform/SyncEntryPoints.h"

namespace quillot {

namespace {

struct SyncModule {
    DiscoverCalendarsFunction discover = nullptr;
    OpenCalendarFunction open = nullptr;
    std::string missing;  // why there is none
};

SyncModule Load() {
    QStringList tried;
    for (const QString& path : SyncModuleCandidates()) {
        QLibrary library(path);
        // Kept loaded for the rest of the run: the calendars' code lives in it.
        library.setLoadHints(QLibrary::PreventUnloadHint);
        // resolve() loads the library when it is not loaded yet, so the hint has to be set before
        // this.
        SyncModule module{
            reinterpret_cast<DiscoverCalendarsFunction>(
                library.resolve("quillot_discover_calendars")),
            reinterpret_cast<OpenCalendarFunction>(library.resolve("quillot_open_calendar")),
            {}};
        // A library with only one of the two entry points is passed over and the next path is
        // tried.
        if (module.discover != nullptr && module.open != nullptr) return module;
        tried << (library.isLoaded() ? path + QStringLiteral(": not the sync module")
                                     : library.errorString());
    }
    SyncModule none;
    none.missing = tried.join(QStringLiteral("; ")).toStdString();
    qWarning("The sync module is not available: %s", none.missing.c_str());
    return none;
}

const SyncModule& Module() {
    // Threads that get here together wait for one Load(), as a local static is initialised once.
    static const SyncModule module = Load();
    return module;
}

}  // namespace

QStringList SyncModuleCandidates() {
    QStringList candidates;
    const QString fromEnvironment = qEnvironmentVariable("QUILLOT_SYNC_MODULE");
    // A path set here is tried first but does not replace the others, which still follow if it
    // fails.
    if (!fromEnvironment.isEmpty()) candidates << fromEnvironment;
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString name = QString::fromLatin1(kSyncModuleLibrary);
    candidates << programFolder + u'/' + name
               << programFolder + QStringLiteral("/" QUILLOT_LOOKUP_MODULE_DIR "/") + name;
    return candidates;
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
    // Null after a failed search; the reason goes to the log, not to the caller.
    const OpenCalendarFunction open = Module().open;
    return std::unique_ptr<CalendarServer>(open != nullptr ? open(account, calendarUrl, keepGoing)
                                                           : nullptr);
}

}  // namespace quillot
