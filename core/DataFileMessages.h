#pragma once

// What the user is told when the data file cannot be read or written: the file's
// full path, and the system's reason in Chinese words where it is a common one.

#include <filesystem>
#include <string>

#include "core/IoStatus.h"

namespace quillot {

// The reason of a failed read or write: permission, a read-only file system, a full
// disk and the like in Chinese; any other the system's own text.
std::string FailureReason(const IoStatus& status);

// Who met the failure, for the message's last sentence.
enum class DataFileAction {
    UserChange,     // a change the user made (delete, editor, settings): not saved
    AlertDecision,  // the alert's decision: held for this run, not saved
    StartupPrune,   // erasing expired reminders at start: nothing the user did
    StartupRead,    // the file could not be read at start
};

std::string DataFileFailureText(const std::filesystem::path& dataFile, const IoStatus& status,
                                DataFileAction action);

}  // namespace quillot
