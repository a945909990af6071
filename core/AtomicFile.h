#pragma once

// Replacing a file so that a reader sees the old file or the new one, never a
// mixture.

#include <filesystem>
#include <string_view>

#include "core/IoStatus.h"

namespace quillot {

// Replaces the file at `path` by `bytes`: a temporary file beside it is written,
// flushed to the disk and renamed over it. The old file's permission bits are kept.
// A file without any write permission is refused, as Windows refuses a read-only
// file. On failure the old file is untouched, the temporary file is removed and the
// error is the system's text.
IoStatus WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Keeps the bytes of the file at `path` beside it, so that a conversion of the file
// can be undone: as "<name>.orig", or when that is taken by the first name free of
// "<name>.orig.1", "<name>.orig.2", ... An existing copy is never replaced; a name
// that holds this very file already (hard-linked) is enough. A missing file has
// nothing to keep.
IoStatus KeepOriginalCopy(const std::filesystem::path& path);

// The file that `path` names: through symbolic links, their target, which need not
// exist yet. Writes replace that file and keep the links.
std::filesystem::path ResolveDataFile(const std::filesystem::path& path);

// Removes the temporary files that a write beside `path` left when the program was
// killed during it (".<name>.tmp-<pid>-<n>", our naming and nothing else), and
// returns how many. Only while the data file's lock is held, or a running write
// would lose its file.
int RemoveStaleTemporaries(const std::filesystem::path& path);

namespace detail {

// Writes all of `bytes` to the open descriptor and flushes them to the disk.
IoStatus WriteAllAndSync(int fd, std::string_view bytes);

// WriteFileAtomically with the step that fills the temporary file replaced, so that
// tests can make it meet a full disk (/dev/full).
using WriteBytesFunction = IoStatus (*)(int fd, std::string_view bytes);
IoStatus WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                             WriteBytesFunction writeBytes);

}  // namespace detail
}  // namespace quillot
