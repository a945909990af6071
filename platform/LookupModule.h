#pragma once

// The mobile number lookup's heavy parts live in a library of their own, loaded at the
// first lookup: libphonenumber's geocoding data alone fills some 15 MB with relocations
// when it is loaded, and the online fetch brings Qt's network stack (with Kerberos,
// libproxy and the resolver behind it) and the HTML parser. Every start of the program
// would otherwise pay for a window few open.

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/MobileLookupFetch.h"
#include "platform/OfflineMobileLookup.h"

namespace quillot {

// The library's file name, and where the program looks for it: $QUILLOT_LOOKUP_MODULE
// when set (the tests' build tree), beside the program (a build), then in its installed
// folder relative to the program's.
inline constexpr char kLookupModuleLibrary[] = "libquillot-lookup.so";
QStringList LookupModuleCandidates();

// The library is loaded by the first of these calls, from any thread; when it cannot be
// loaded, that is said once in the log and each call answers as below.

// LookUpMobileOffline through the library; nothing when the number is not a valid
// Chinese mobile number, or without the library.
std::optional<MobileLookupFields> LookUpMobileOfflineOnDemand(const QString& number);

// quillot_start_mobile_lookup_fetch through the library; null without it.
QObject* StartMobileLookupFetch(const QUrl& url, const MobileLookupLimits& limits,
                                const MobileLookupFetchDone& done);

}  // namespace quillot
