#include "platform/LookupModule.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QStringList>

namespace quillot {

namespace {

using LookUpFunction = bool (*)(const QString&, MobileLookupFields&);

struct LookupModule {
    LookUpFunction lookUp = nullptr;
    StartMobileLookupFetchFunction startFetch = nullptr;
};

LookupModule Load() {
    QStringList tried;
    for (const QString& path : LookupModuleCandidates()) {
        QLibrary library(path);
        // Kept loaded for the rest of the run: the functions live in it.
        library.setLoadHints(QLibrary::PreventUnloadHint);
        LookupModule module{
            reinterpret_cast<LookUpFunction>(library.resolve("quillot_look_up_mobile_offline")),
            reinterpret_cast<StartMobileLookupFetchFunction>(
                library.resolve("quillot_start_mobile_lookup_fetch"))};
        if (module.lookUp != nullptr && module.startFetch != nullptr) return module;
        tried << (library.isLoaded() ? path + QStringLiteral(": not the lookup module")
                                     : library.errorString());
    }
    qWarning("The mobile lookup module is not available: %s",
             qPrintable(tried.join(QStringLiteral("; "))));
    return {};
}

const LookupModule& Module() {
    static const LookupModule module = Load();
    return module;
}

}  // namespace

QStringList LookupModuleCandidates() {
    QStringList candidates;
    const QString fromEnvironment = qEnvironmentVariable("QUILLOT_LOOKUP_MODULE");
    if (!fromEnvironment.isEmpty()) candidates << fromEnvironment;
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString name = QString::fromLatin1(kLookupModuleLibrary);
    candidates << programFolder + u'/' + name
               << programFolder + QStringLiteral("/" QUILLOT_LOOKUP_MODULE_DIR "/") + name;
    return candidates;
}

std::optional<MobileLookupFields> LookUpMobileOfflineOnDemand(const QString& number) {
    const LookUpFunction lookUp = Module().lookUp;
    MobileLookupFields fields;
    if (lookUp == nullptr || !lookUp(number, fields)) return std::nullopt;
    return fields;
}

QObject* StartMobileLookupFetch(const QUrl& url, const MobileLookupLimits& limits,
                                const MobileLookupFetchDone& done) {
    const StartMobileLookupFetchFunction startFetch = Module().startFetch;
    return startFetch != nullptr ? startFetch(url, limits, done) : nullptr;
}

}  // namespace quillot
