/*
 * Decides where the data file lies and where sounds are looked for, working only from the
 * DataLocationFacts and the `exists` callback it is given, so it reads no environment or disk
 * itself. UserDataDirectory applies the XDG rule for the user's folder, and both FindDataFile and
 * SoundSearchDirectories build on it. FindSoundFiles then walks the resulting directories in
 * order.
 */
#include "core/DataLocation.h"

namespace quillot {

namespace {

constexpr std::string_view kProgramFolder = "quillot";
constexpr std::string_view kDefaultDataDirs = "/usr/local/share:/usr/share";

// The XDG rules ignore a relative path in any of their variables.
bool IsAbsolute(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

// Puts exactly one slash between the parts: "/opt//" and "a" give "/opt/a". The root keeps its
// only slash, so "/" and "a" give "/a", not "//a".
std::string Join(std::string_view folder, std::string_view name) {
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    std::string path(folder);
    if (path != "/") path += '/';
    path += name;
    return path;
}

}  // namespace

// A relative xdgDataHome counts as unset, so home is tried next: "/home/a" gives
// "/home/a/.local/share/quillot". With neither absolute there is no folder to offer.
std::optional<std::string> UserDataDirectory(const DataLocationFacts& facts) {
    if (IsAbsolute(facts.xdgDataHome)) return Join(facts.xdgDataHome, kProgramFolder);
    if (IsAbsolute(facts.home)) return Join(Join(facts.home, ".local/share"), kProgramFolder);
    return std::nullopt;
}

std::optional<DataFileLocation> FindDataFile(const DataLocationFacts& facts) {
    const DataMode mode = facts.dataFileBesideExecutable ? DataMode::Portable : DataMode::User;
    // An explicit file wins and is taken as given, even when relative. The mode still reports
    // whether a data file lies beside the executable.
    if (!facts.dataOption.empty()) return DataFileLocation{facts.dataOption, mode};
    if (mode == DataMode::Portable) {
        return DataFileLocation{Join(facts.executableDirectory, kDataFileName), mode};
    }
    const std::optional<std::string> folder = UserDataDirectory(facts);
    // Reached only without --data and without a file beside the executable; the caller must then
    // cope with having no location.
    if (!folder) return std::nullopt;
    return DataFileLocation{Join(*folder, kDataFileName), mode};
}

// The order is the priority, since FindSoundFile stops at the first hit: the executable's
// directory, the user's folder, then the system folders.
std::vector<std::string> SoundSearchDirectories(const DataLocationFacts& facts) {
    std::vector<std::string> directories;
    if (IsAbsolute(facts.executableDirectory)) directories.push_back(facts.executableDirectory);
    if (std::optional<std::string> user = UserDataDirectory(facts)) {
        directories.push_back(std::move(*user));
    }
    const std::string_view dataDirs =
        facts.xdgDataDirs.empty() ? kDefaultDataDirs : std::string_view(facts.xdgDataDirs);
    std::size_t start = 0;
    // Splits at colons. "/a:b:/c" adds "/a/quillot" and "/c/quillot"; the relative "b" is dropped,
    // as are empty entries from doubled or trailing colons. For the last entry `end` is the size,
    // so `start` passes it and the loop ends.
    while (start <= dataDirs.size()) {
        std::size_t end = dataDirs.find(':', start);
        if (end == std::string_view::npos) end = dataDirs.size();
        const std::string_view entry = dataDirs.substr(start, end - start);
        if (IsAbsolute(entry)) directories.push_back(Join(entry, kProgramFolder));
        start = end + 1;
    }
    return directories;
}

std::optional<std::string> FindSoundFile(const std::vector<std::string>& directories,
                                         std::string_view name,
                                         const std::function<bool(const std::string&)>& exists) {
    for (const std::string& directory : directories) {
        std::string path = Join(directory, name);
        if (exists(path)) return path;
    }
    return std::nullopt;
}

SoundFiles FindSoundFiles(const DataLocationFacts& facts,
                          const std::function<bool(const std::string&)>& exists) {
    const std::vector<std::string> directories = SoundSearchDirectories(facts);
    // The two fallbacks differ. The alert sound always gets a path, which may name a file that
    // does not exist, while missing music gives an empty string.
    return {FindSoundFile(directories, kAlertSoundName, exists)
                .value_or(Join(facts.executableDirectory, kAlertSoundName)),
            FindSoundFile(directories, kDefaultMusicName, exists).value_or("")};
}

}  // namespace quillot
