#pragma once

// The advisory lock that every read-modify-write of the data file holds, so that two
// writers (two copies of the program, or a script) never lose each other's changes.
// The data file itself is replaced by a rename at every write and so cannot carry a
// lock: the lock lives on a file of its own beside it, "<name>.lock", which stays.

#include <filesystem>

namespace quillot {

// "<name>.lock" beside the file that `dataFile` names (through a symbolic link, beside
// its target, so that every path to one file shares one lock).
std::filesystem::path LockFilePath(const std::filesystem::path& dataFile);

class DataFileLock {
public:
    // Waits until the lock is held. Where no lock file can be opened (a read-only
    // folder or file system) nothing is held: no writer can replace the file there.
    explicit DataFileLock(const std::filesystem::path& dataFile);
    ~DataFileLock();
    DataFileLock(const DataFileLock&) = delete;
    DataFileLock& operator=(const DataFileLock&) = delete;

    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace quillot
