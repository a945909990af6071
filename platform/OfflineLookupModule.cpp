/*
 * Finds the lookup's library among the candidate paths, resolves its C entry point and calls
 * through that pointer. The search runs once per process and its result is kept, a null pointer
 * included, so a library that turns up later is not noticed until the next start.
 */
#include "platform/OfflineLookupModule.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QStringList>

namespace quillot {

namespace {

using LookUpFunction = bool (*)(const QString&, MobileLookupFields&);

LookUpFunction LoadLookUp() {
    QStringList tried;
    for (const QString& path : OfflineLookupLibraryCandidates()) {
        QLibrary library(path);
        // Kept loaded for the rest of the run: the function lives in it.
        library.setLoadHints(QLibrary::PreventUnloadHint);
        // Resolving checks the name only: the entry's parameters and result must be kept equal to
        // LookUpFunction by hand.
        if (auto function = reinterpret_cast<LookUpFunction>(
                library.resolve("quillot_look_up_mobile_offline"))) {
            return function;
        }
        tried << library.errorString();
    }
    qWarning("The offline mobile lookup is not available: %s",
             qPrintable(tried.join(QStringLiteral("; "))));
    return nullptr;
}

}  // namespace

QStringList OfflineLookupLibraryCandidates() {
    QStringList candidates;
    const QString fromEnvironment = qEnvironmentVariable("QUILLOT_LOOKUP_MODULE");
    if (!fromEnvironment.isEmpty()) candidates << fromEnvironment;
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString name = QString::fromLatin1(kOfflineLookupLibrary);
    candidates << programFolder + u'/' + name
               << programFolder + QStringLiteral("/" QUILLOT_LOOKUP_MODULE_DIR "/") + name;
    return candidates;
}

std::optional<MobileLookupFields> LookUpMobileOfflineOnDemand(const QString& number) {
    // Lookups that start together on several threads wait here for one load, as a local static is
    // initialised once.
    static const LookUpFunction lookUp = LoadLookUp();
    MobileLookupFields fields;
    if (lookUp == nullptr || !lookUp(number, fields)) return std::nullopt;
    return fields;
}

}  // namespace quillot
