#include "core/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "core/AtomicFile.h"

namespace quillot {

std::filesystem::path LockFilePath(const std::filesystem::path& dataFile) {
    std::filesystem::path lock = ResolveDataFile(dataFile);
    lock += ".lock";
    return lock;
}

DataFileLock::DataFileLock(const std::filesystem::path& dataFile) {
    const std::filesystem::path lock = LockFilePath(dataFile);
    fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // flock works on a descriptor opened for reading as well: a lock file left by a
    // user with more rights still serves.
    if (fd_ < 0) fd_ = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    // flock, not fcntl: its lock belongs to the open file, so two opens in one process
    // exclude each other too, and closing an unrelated descriptor of the same file
    // cannot drop it.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        ::close(fd_);
        fd_ = -1;
        return;
    }
}

DataFileLock::~DataFileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace quillot
