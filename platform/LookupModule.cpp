/*
 * Forwards the offline lookup and the online fetch to functions resolved from a library at run
 * time. Both wrappers go through Module(), whose first call loads the library and keeps the two
 * pointers. After a failed load both are null, and each wrapper answers empty.
 */
#include "platform/LookupModule.h"

#include "platform/LoadableModule.h"

namespace quillot {

namespace {

using LookUpFunction = bool (*)(const QString&, MobileLookupFields&);

struct LookupModule {
    LookUpFunction lookUp = nullptr;
    StartMobileLookupFetchFunction startFetch = nullptr;
};

LookupModule Load() {
    QString missing;
    const std::vector<QFunctionPointer> functions = LoadModule(
        LookupModuleCandidates(),
        {"quillot_look_up_mobile_offline", "quillot_start_mobile_lookup_fetch"}, missing);
    if (functions.empty()) {
        qWarning("The mobile lookup module is not available: %s", qPrintable(missing));
        return {};
    }
    // Matched by position with the names above: reordering one list without the other would call a
    // function through the wrong signature.
    return {reinterpret_cast<LookUpFunction>(functions[0]),
            reinterpret_cast<StartMobileLookupFetchFunction>(functions[1])};
}

const LookupModule& Module() {
    // Initialised once even when several threads arrive together. A failed load is kept too, so it
    // is not tried again.
    static const LookupModule module = Load();
    return module;
}

}  // namespace

QStringList LookupModuleCandidates() {
    return ModuleCandidates("QUILLOT_LOOKUP_MODULE", kLookupModuleLibrary);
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
