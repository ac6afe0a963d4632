// Replacing a file that others may read or write meanwhile: the new text is
// written to a new file beside the old one and renamed over it, so that at
// every moment the name holds either the whole old or the whole new text,
// and only while the file is still the one that was read.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>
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

// Takes an exclusive lock on the open file `fd` without waiting: 0,
// EWOULDBLOCK when another process holds one, or another reason. The lock
// lasts while any descriptor of that open file is open.
int lock_without_waiting(int fd);
// Whether `name` still names the file open as `fd`.
bool names_open_file(const char* name, int fd);

// The directory a replacement of the file `name` is made in: the one the
// name stands in, or, for a symbolic link, the one its file stands in.
std::string replacement_directory(const char* name);
// 0 when a new file can be made in `directory`, else the reason. Nothing
// is left there by the trial.
int can_create_files_in(const char* directory);

enum class ReplaceResult { kDone, kChanged, kFailed };

struct ReplaceOutcome {
  ReplaceResult result;
  int error;  // the system's reason when the result is kFailed
};

// Told the path of a new file whenever one has a name, and null once it
// has none again, so that an exit between the two can remove it.
using TemporaryFileHook = void (*)(const char* path);

// One replacement: begin() makes the new file, the caller writes the new
// text to fd(), commit() puts it in the old one's place. A replacement
// dropped before its commit leaves nothing behind; the new file has no name
// until the moment of the rename wherever the filesystem allows (O_TMPFILE),
// and a hidden name beside the old file elsewhere.
class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Follows a symbolic link (the link stays, its file is replaced). The new
  // file takes the old one's owner, group, mode, access control list and
  // extended attributes, as far as the process may give them, and never
  // more access than the old one gave. kChanged when the file is no longer
  // `expected` (replaced, rewritten, removed, or no longer a regular file).
  ReplaceOutcome begin(const char* name, const FileIdentity& expected, TemporaryFileHook track);
  int fd() const { return fd_; }
  // Flushes the new file to the disk and renames it over the old one,
  // unless the old one is no longer `expected` (kChanged).
  ReplaceOutcome commit();

 private:
  ReplaceOutcome give_name();
  void drop();

  std::string real_;
  std::string directory_;
  std::string temp_;  // the new file's name while it has one
  FileIdentity expected_;
  TemporaryFileHook track_ = nullptr;
  int fd_ = -1;
};

}  // namespace platform
