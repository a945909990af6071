/*
 * Turns the result of a sync into a single line of name=value fields. DescribeOutcome builds the
 * counters once, returns early with "ok" on success, and otherwise adds the remote error and the
 * file error as far as each is there, with the error's kind spelled by RemoteErrorKindName. Both
 * functions are inline and keep no state, so several translation units can include them.
 */
#pragma once

// A sync's outcome on one line, for the tool's output and the tests' failure messages.

#include <string>

#include "core/CalendarSync.h"

namespace quillot {

inline const char* RemoteErrorKindName(RemoteError::Kind kind) {
    switch (kind) {
        case RemoteError::Kind::None:
            return "None";
        case RemoteError::Kind::Network:
            return "Network";
        case RemoteError::Kind::Timeout:
            return "Timeout";
        case RemoteError::Kind::Certificate:
            return "Certificate";
        case RemoteError::Kind::CertificateChanged:
            return "CertificateChanged";
        case RemoteError::Kind::InsecurePassword:
            return "InsecurePassword";
        case RemoteError::Kind::Auth:
            return "Auth";
        case RemoteError::Kind::NotFound:
            return "NotFound";
        case RemoteError::Kind::Conflict:
            return "Conflict";
        case RemoteError::Kind::Server:
            return "Server";
        case RemoteError::Kind::Refused:
            return "Refused";
        case RemoteError::Kind::TooLarge:
            return "TooLarge";
        case RemoteError::Kind::Malformed:
            return "Malformed";
        case RemoteError::Kind::Stopped:
            return "Stopped";
    }
    // Reached only by a value that matches no case. The switch has no default label, so a compiler
    // that warns about unhandled enumerators can point here when a kind is added.
    return "?";
}

inline std::string DescribeOutcome(const SyncOutcome& outcome) {
    std::string counts = "sent=" + std::to_string(outcome.Sent) +
                         " received=" + std::to_string(outcome.Received) +
                         " deleted-there=" + std::to_string(outcome.DeletedThere) +
                         " deleted-here=" + std::to_string(outcome.DeletedHere) +
                         " conflicts=" + std::to_string(outcome.Conflicts) +
                         " unrepresentable=" + std::to_string(outcome.Unrepresentable.size());
    if (outcome.ok()) return "ok " + counts;
    std::string line = "failed " + counts;
    if (outcome.Error.failed())
        line += " error=" + std::string(RemoteErrorKindName(outcome.Error.kind)) +
                " status=" + std::to_string(outcome.Error.status) +
                " detail=" + outcome.Error.detail;
    // Tested apart from the remote error, so a sync that failed on both sides shows both.
    if (!outcome.Status.ok) line += " file=" + outcome.Status.error;
    return line;
}

}  // namespace quillot
