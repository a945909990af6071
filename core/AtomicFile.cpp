#include "core/AtomicFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/IniReading.h"

namespace quillot {
namespace {

IoStatus FailureFromErrno(int error) {
    return IoStatus::failure(std::strerror(error), error);
}

// ".<name>.tmp-": the start of every temporary file written beside `target`; the
// process id, "-" and a counter follow.
std::string TemporaryPrefix(const std::filesystem::path& target) {
    std::string prefix = ".";
    prefix.append(target.filename().string().substr(0, 100)).append(".tmp-");
    return prefix;
}

// Creates a new hidden file beside `target` and opens it for writing; -1 with errno
// set when that fails.
int OpenTemporaryBeside(const std::filesystem::path& target, std::filesystem::path& temporary) {
    static std::atomic<unsigned> counter{0};
    std::string prefix = TemporaryPrefix(target);
    prefix.append(std::to_string(::getpid())).append("-");
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target.parent_path() / (prefix + std::to_string(counter.fetch_add(1)));
        // 0666 so that the process's umask decides a new file's permissions.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    return fd;
}

bool IsDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::filesystem::path ResolveDataFile(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    // A chain of links is followed to its end; a loop is left at the last link seen.
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!std::filesystem::is_symlink(current, error)) return current;
        const std::filesystem::path target = std::filesystem::read_symlink(current, error);
        if (error) return current;
        // The target need not exist yet: the first write creates it, the link stays.
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current;
}

int RemoveStaleTemporaries(const std::filesystem::path& path) {
    const std::filesystem::path target = ResolveDataFile(path);
    const std::string prefix = TemporaryPrefix(target);
    std::error_code error;
    std::filesystem::directory_iterator entries(
        target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path(), error);
    if (error) return 0;
    int removed = 0;
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix)) continue;
        // "<pid>-<counter>" and nothing else: a file a user named alike stays.
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        const std::size_t dash = rest.find('-');
        if (dash == std::string_view::npos || !IsDigits(rest.substr(0, dash)) ||
            !IsDigits(rest.substr(dash + 1)))
            continue;
        std::error_code ignored;
        if (entry.is_regular_file(ignored) && std::filesystem::remove(entry.path(), ignored))
            ++removed;
    }
    return removed;
}

IoStatus detail::WriteAllAndSync(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t count = ::write(fd, data, left);
        if (count < 0) {
            if (errno == EINTR) continue;
            return FailureFromErrno(errno);
        }
        if (count == 0) return FailureFromErrno(EIO);
        data += count;
        left -= static_cast<std::size_t>(count);
    }
    if (::fsync(fd) != 0) return FailureFromErrno(errno);
    return IoStatus::success();
}

IoStatus detail::WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                     WriteBytesFunction writeBytes) {
    const std::filesystem::path target = ResolveDataFile(path);

    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists) {
        if (S_ISDIR(info.st_mode)) return FailureFromErrno(EISDIR);
        if (!S_ISREG(info.st_mode)) return FailureFromErrno(EINVAL);
        // Renaming over a file needs only a writable folder, and root passes every
        // access check; a file nobody may write is read-only and stays as it is.
        if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return FailureFromErrno(EACCES);
        if (::access(target.c_str(), W_OK) != 0) return FailureFromErrno(errno);
    } else if (errno != ENOENT) {
        return FailureFromErrno(errno);
    }

    const std::filesystem::path directory = target.parent_path();
    std::filesystem::path temporary;
    int fd = OpenTemporaryBeside(target, temporary);
    if (fd < 0) return FailureFromErrno(errno);

    const auto fail = [&](IoStatus status) {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        return status;
    };
    if (exists) {
        if (info.st_uid != ::geteuid() || info.st_gid != ::getegid()) {
            // Only root may give the file back to its owner; for anyone else this
            // fails and the file becomes ours, which is no reason to refuse the write.
            [[maybe_unused]] const int ignored = ::fchown(fd, info.st_uid, info.st_gid);
        }
        if (::fchmod(fd, info.st_mode & 07777) != 0) return fail(FailureFromErrno(errno));
    }
    if (IoStatus written = writeBytes(fd, bytes); !written) return fail(std::move(written));
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail(FailureFromErrno(errno));
    if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(FailureFromErrno(errno));

    // Make the rename itself durable. The new file is in place by now, so a failure
    // here is not reported as a failed write.
    const int directoryFd =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd >= 0) {
        ::fsync(directoryFd);
        ::close(directoryFd);
    }
    return IoStatus::success();
}

IoStatus WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    return detail::WriteFileAtomically(path, bytes, &detail::WriteAllAndSync);
}

namespace {

// "<name>.orig", then "<name>.orig.1", "<name>.orig.2", ...
std::filesystem::path OriginalName(const std::filesystem::path& target, int number) {
    std::filesystem::path original = target;
    original += ".orig";
    if (number > 0) original += "." + std::to_string(number);
    return original;
}

// More legacy files than anyone puts in place; past them a save is refused rather
// than a copy replaced.
constexpr int kMaxKeptOriginals = 1000;

}  // namespace

IoStatus KeepOriginalCopy(const std::filesystem::path& path) {
    const std::filesystem::path target = ResolveDataFile(path);
    struct stat file {};
    if (::stat(target.c_str(), &file) != 0) {
        return errno == ENOENT ? IoStatus::success() : FailureFromErrno(errno);
    }
    // A second name for the same bytes costs nothing, and the rename that replaces
    // the file leaves them to this name alone. A name that holds these very bytes
    // already (a rewrite failed after it was made) is enough.
    int number = 0;
    for (; number < kMaxKeptOriginals; ++number) {
        const std::filesystem::path original = OriginalName(target, number);
        if (::link(target.c_str(), original.c_str()) == 0) return IoStatus::success();
        if (errno != EEXIST) break;
        struct stat kept {};
        if (::stat(original.c_str(), &kept) == 0 && kept.st_dev == file.st_dev &&
            kept.st_ino == file.st_ino)
            return IoStatus::success();
    }
    if (number == kMaxKeptOriginals) return FailureFromErrno(EEXIST);

    // A file system without hard links (FAT on a memory stick) gets a copy, written
    // whole under a temporary name first so that a half copy never takes a name.
    std::string bytes;
    int error = 0;
    if (detail::ReadWholeFile(target, bytes, error) != detail::ReadResult::Read) {
        return FailureFromErrno(error);
    }
    std::filesystem::path temporary;
    const int fd = OpenTemporaryBeside(target, temporary);
    if (fd < 0) return FailureFromErrno(errno);
    IoStatus written = detail::WriteAllAndSync(fd, bytes);
    if (::close(fd) != 0 && written) written = FailureFromErrno(errno);
    for (; written && number < kMaxKeptOriginals; ++number) {
        const std::filesystem::path original = OriginalName(target, number);
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, original.c_str(),
                        RENAME_NOREPLACE) == 0) {
            return IoStatus::success();
        }
        if (errno == EEXIST) continue;
        // A file system that cannot refuse to replace: look first.
        if (errno == EINVAL) {
            if (::access(original.c_str(), F_OK) == 0) continue;
            if (::rename(temporary.c_str(), original.c_str()) == 0) return IoStatus::success();
        }
        written = FailureFromErrno(errno);
    }
    if (written) written = FailureFromErrno(EEXIST);
    ::unlink(temporary.c_str());
    return written;
}

}  // namespace quillot
