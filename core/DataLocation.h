#pragma once

// Where Quillot keeps System.ini and where it looks for its sound files. The caller gathers
// the facts (the executable's folder, whether a System.ini sits there, the XDG variables);
// these functions only decide, so that every case can be tested without touching the
// environment or the file system.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/DataFile.h"

namespace quillot {

inline constexpr std::string_view kAlertSoundName = "提示音.mp3";
inline constexpr std::string_view kDefaultMusicName = "传奇.mp3";

struct DataLocationFacts {
    // The folder of the running executable with every symlink resolved (/proc/self/exe),
    // so that a link in ~/bin to a portable copy still finds the copy's System.ini.
    std::string executableDirectory;
    bool dataFileBesideExecutable = false;
    // An empty value means "not set", as the XDG base directory rules treat it.
    std::string xdgDataHome;
    std::string home;
    std::string xdgDataDirs;
    // An absolute path given with --data; empty when the option was not given.
    std::string dataOption;
};

enum class DataMode { Portable, User };

struct DataFileLocation {
    std::string path;
    DataMode mode = DataMode::User;

    friend bool operator==(const DataFileLocation&, const DataFileLocation&) = default;
};

// $XDG_DATA_HOME/quillot, or ~/.local/share/quillot; std::nullopt when neither
// XDG_DATA_HOME nor HOME gives an absolute path.
std::optional<std::string> UserDataDirectory(const DataLocationFacts& facts);

// Portable mode when a System.ini exists beside the executable, otherwise the user's data
// folder; --data replaces the file but not the mode. std::nullopt when there is nowhere
// to keep the data.
std::optional<DataFileLocation> FindDataFile(const DataLocationFacts& facts);

// The folders searched for the sound files, in order: beside the executable, the user's
// data folder, then every $XDG_DATA_DIRS entry (default /usr/local/share:/usr/share) with
// /quillot appended.
std::vector<std::string> SoundSearchDirectories(const DataLocationFacts& facts);

// The first `directory/name` for which `exists` holds.
std::optional<std::string> FindSoundFile(const std::vector<std::string>& directories,
                                         std::string_view name,
                                         const std::function<bool(const std::string&)>& exists);

// The alert chime and the default eye-rest music, wherever they were installed. A chime
// found nowhere is looked for beside the program, where a user may put it. Music found
// nowhere is none (empty): a path to nothing would play as silence.
struct SoundFiles {
    std::string alert;
    std::string music;
};
SoundFiles FindSoundFiles(const DataLocationFacts& facts,
                          const std::function<bool(const std::string&)>& exists);

}  // namespace quillot
