// Replacing a file that others may read or write meanwhile: the new text is
// written beside the old file and renamed over it, so that at every moment
// the name holds either the whole old or the whole new text, and only while
// the file is still the one that was read.
#pragma once

#include <cstdio>
#include <ctime>
#include <string_view>
#include <sys/stat.h>

namespace platform {

// What a reader saw of a file: the same file, of the same size, not
// modified since.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  timespec modified = {};
};

FileIdentity identity_of(const struct stat& status);
bool same_identity(const FileIdentity& a, const FileIdentity& b);

// Opens `name` for binary reading only when it is a regular file, and never
// waits: a FIFO given that name would hold the open until some writer came.
// `status` is what the name was found to be (all zero when nothing is
// there); a directory fails with EISDIR, a FIFO, device or socket with
// ENOTSUP.
std::FILE* open_regular_file(const char* name, struct stat& status);

enum class ReplaceResult { kReplaced, kChanged, kFailed };

struct ReplaceOutcome {
  ReplaceResult result;
  int error;  // the system's reason when the result is kFailed
};

// Told the temporary file's path once it exists and null once it is gone,
// so that an exit between the two can remove it.
using TemporaryFileHook = void (*)(const char* path);

// Replaces the file `name` names with `text`. A symbolic link is followed
// and stays; the new file keeps the old one's owner, group and mode where
// the process may give them. kChanged when the file is no longer `expected`
// (replaced, rewritten, removed, or no longer a regular file); nothing is
// written then.
ReplaceOutcome replace_file(const char* name, const FileIdentity& expected, std::string_view text,
                            TemporaryFileHook track);

}  // namespace platform
