#pragma once
// File-system steps of snapshots and recordings that must never leave a partial or lost file:
// atomic writes, moves that never overwrite, the owner-only folder of the temporary recording.
// Plain C++ over POSIX calls (this file and file_ops_posix.cpp are the platform seam of media/).
// Any thread. Errors read "function(): reason", with the failed call and its errno text.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace pixmora {

// One piece of a file's contents; pieces are written in order, without copying them together.
struct ByteSpan {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Writes the pieces to a new file of that name: first to a hidden temporary name in the same
// folder, then renamed onto fileName without replacing anything that exists by then. A failure
// (missing or read-only folder, full disk, name taken meanwhile) removes the temporary file, so no
// partial file is left, and returns the reason; success returns an empty string. The file gets
// the usual permissions (0666 less the umask). Not flushed to the disk (fsync) on purpose: a
// snapshot is complete once the program has renamed it.
std::string WriteFileAtomically(const std::string& fileName, std::span<const ByteSpan> pieces);

// Moves a file to a name that must not exist yet: rename() on the same file system, otherwise
// copy + fsync + remove of the source (the source is removed only after the copy is safely on
// disk; a failed copy is removed and the source kept). Either way the moved file gets the mode a
// file newly created there gets (0666 less the umask), not the source's own (the private
// temporary recording is 0600). Returns the reason of a failure, empty on success.
std::string MoveFileNoReplace(const std::string& from, const std::string& to);

// Creates folder and its missing parents (mode 0777 less the umask). Empty string: it exists or
// was made; otherwise the reason.
std::string EnsureFolder(const std::string& folder);

// Makes folder (and missing parents) a folder only the user can write: created with mode 0700;
// an existing one must be a real folder (not a link) owned by the user, and loses any group or
// other write permission. Returns the reason when it is not safe to use.
std::string EnsurePrivateFolder(const std::string& folder);

// Size of a regular file in bytes; -1 when it does not exist, is no regular file (a link is
// never followed), or cannot be examined.
int64_t RegularFileSize(const std::string& fileName);

// Removes a file (a link itself, never its target). True when it is gone afterwards.
bool RemoveFile(const std::string& fileName);

// Shortens a regular file to length bytes (never follows a link). Empty on success.
std::string TruncateFile(const std::string& fileName, int64_t length);

} // namespace pixmora
