#pragma once

// The offline lookup lives in a library of its own, loaded at the first lookup:
// libphonenumber's geocoding data alone fills some 15 MB with relocations when it is
// loaded, which every start of the program would otherwise pay for a window few open.

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/OfflineMobileLookup.h"

namespace quillot {

// The library's file name, and where the program looks for it: $QUILLOT_LOOKUP_MODULE
// when set (the tests' build tree), beside the program (a build), then in its installed
// folder relative to the program's.
inline constexpr char kOfflineLookupLibrary[] = "libquillot-offline-lookup.so";
QStringList OfflineLookupLibraryCandidates();

// LookUpMobileOffline through the library; nothing when the number is not a valid
// Chinese mobile number, or when the library cannot be loaded (said once in the log).
// Safe from any thread.
std::optional<MobileLookupFields> LookUpMobileOfflineOnDemand(const QString& number);

}  // namespace quillot
