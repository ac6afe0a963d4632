#include "platform/safe_replace.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {

namespace {

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file that is replaced: a symbolic link is followed to the file it
// names, so the link stays and its target gets the new text. Only a regular
// file that may be written is replaced, as writing it in place would need.
// Returns 0 or the reason it cannot be.
int file_to_replace(const char* name, std::string& real, struct stat& status) {
  char* resolved = ::realpath(name, nullptr);
  if (resolved == nullptr) return errno;
  real = resolved;
  std::free(resolved);
  if (::stat(real.c_str(), &status) != 0) return errno;
  if (S_ISDIR(status.st_mode)) return EISDIR;
  if (!S_ISREG(status.st_mode)) return ENOTSUP;  // a device or pipe is never swapped for a file
  if (::faccessat(AT_FDCWD, real.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

// The new file takes the old one's owner and group where the process may
// give them (as root), so a nightly run as root hands nobody's report to
// root; anyone else keeps at least the group when they belong to it, and
// otherwise writes the new report as their own.
int keep_owner(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return 0;
  if (errno != EPERM) return errno;
  if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0 || errno == EPERM) return 0;
  return errno;
}

int fill(int fd, const struct stat& old, std::string_view text) {
  // The owner goes first: a change of owner clears the set-user and
  // set-group bits that the mode then puts back.
  int error = keep_owner(fd, old);
  if (error == 0 &&
      (::fchmod(fd, old.st_mode & 07777) != 0 || !write_all(fd, text.data(), text.size()) || ::fsync(fd) != 0))
    error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

// The file about to be renamed over must still be the one that was read;
// the check is as late as it can be, just before the rename.
bool still_expected(const std::string& real, const FileIdentity& expected) {
  struct stat status;
  return ::stat(real.c_str(), &status) == 0 && same_identity(identity_of(status), expected);
}

}  // namespace

FileIdentity identity_of(const struct stat& status) {
  return {status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

bool same_identity(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
         a.modified.tv_nsec == b.modified.tv_nsec;
}

std::FILE* open_regular_file(const char* name, struct stat& status) {
  status = {};
  if (::stat(name, &status) != 0) return nullptr;
  if (!S_ISREG(status.st_mode)) {
    errno = S_ISDIR(status.st_mode) ? EISDIR : ENOTSUP;
    return nullptr;
  }
  // The name may have been given to a FIFO since the test above.
  int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  int error = 0;
  if (::fstat(fd, &status) != 0)
    error = errno;
  else if (!S_ISREG(status.st_mode))
    error = S_ISDIR(status.st_mode) ? EISDIR : ENOTSUP;
  else if (::fcntl(fd, F_SETFL, 0) != 0)
    error = errno;
  std::FILE* file = error == 0 ? ::fdopen(fd, "rb") : nullptr;
  if (file == nullptr) {
    if (error == 0) error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

ReplaceOutcome replace_file(const char* name, const FileIdentity& expected, std::string_view text,
                            TemporaryFileHook track) {
  std::string real;
  struct stat old;
  int error = file_to_replace(name, real, old);
  if (error == ENOENT || error == ENOTSUP || (error == 0 && !same_identity(identity_of(old), expected)))
    return {ReplaceResult::kChanged, 0};
  if (error != 0) return {ReplaceResult::kFailed, error};
  std::string temp = directory_of(real) + "/.vantrel-XXXXXX";
  // From its creation until the rename (or the removal below) the temporary
  // file exists; an interrupt or a fatal error removes it on the way out.
  // A signal between the creation and the registration would leave it.
  hold_signals();
  int fd = ::mkstemp(temp.data());
  const int create_error = errno;
  if (fd >= 0) track(temp.c_str());
  release_signals();
  if (fd < 0) return {ReplaceResult::kFailed, create_error};
  error = fill(fd, old, text);
  const bool changed = error == 0 && !still_expected(real, expected);
  if (error == 0 && !changed && ::rename(temp.c_str(), real.c_str()) != 0) error = errno;
  if (error != 0 || changed) ::unlink(temp.c_str());
  track(nullptr);
  if (changed) return {ReplaceResult::kChanged, 0};
  if (error != 0) return {ReplaceResult::kFailed, error};
  return {ReplaceResult::kReplaced, 0};
}

}  // namespace platform
