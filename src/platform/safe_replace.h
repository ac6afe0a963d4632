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

// What a reader saw of a file: the same file, of the same size, neither
// modified nor changed since. The change time catches a rewrite that put
// the old modification time back (cp -p, rsync -t --inplace), which no
// process can set back itself.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  timespec modified = {};
  timespec changed = {};
};

FileIdentity identity_of(const struct stat& status);
bool same_identity(const FileIdentity& a, const FileIdentity& b);
// Whether `name` (a symbolic link followed) is still the file `expected`.
bool still_identical(const char* name, const FileIdentity& expected);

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
// Whether a failed lock says only that the filesystem keeps no locks (some
// network filesystems), rather than that this lock could not be had.
bool filesystem_has_no_locks(int error);
// Whether `name` still names the file open as `fd`.
bool names_open_file(const char* name, int fd);

// The directory a replacement of the file `name` is made in: the one the
// name stands in, or, for a symbolic link, the one its file stands in.
std::string replacement_directory(const char* name);
// 0 when a new file can be made in `directory`, else the reason. Nothing
// is left there by the trial.
int can_create_files_in(const char* directory);

// Removes from beside the file `name` (in the directory its replacement is
// made in) what a replacement killed between naming its new file and the
// rename left: files named as those new files are (".vantrel-" and six
// letters or digits) that no running replacement holds and that are not
// another name of `name` itself. Each running replacement holds a lock on
// its new file until the rename, so a run on another report in the same
// directory keeps its own. Quiet: what cannot be removed stays.
void remove_leftover_replacements(const char* name);

enum class ReplaceResult { kDone, kChanged, kFailed };

struct ReplaceOutcome {
  ReplaceResult result;
  int error;  // the system's reason when the result is kFailed
};

// What begin() would answer, without making anything: a dry run judges by
// it.
ReplaceOutcome check_replaceable(const char* name, const FileIdentity& expected);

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
  // Whether a new file was begun and not yet put in place or dropped.
  bool begun() const { return fd_ >= 0; }
  // Flushes the new file to the disk.
  ReplaceOutcome sync();
  // Renames the new file over the old one, flushed first unless sync() has
  // done it, unless the old one is no longer `expected` (kChanged).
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
  bool synced_ = false;
};

}  // namespace platform
