#include "platform/safe_replace.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

#include "platform/platform.h"

namespace platform {

namespace {

constexpr std::string_view kTemporaryPrefix = "/.vantrel-";
constexpr int kNameAttempts = 100;

// The access control list, as the kernel keeps it among the extended
// attributes: a version word, then entries of a tag, permission bits and
// an id, little-endian.
constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr uint32_t kAclVersion = 2;
constexpr std::size_t kAclHeaderSize = 4;
constexpr std::size_t kAclEntrySize = 8;
constexpr uint16_t kAclGroupObject = 0x04;
constexpr uint16_t kAclMask = 0x10;
constexpr mode_t kGroupBits = 070;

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

// A filesystem or kernel without unnamed files answers O_TMPFILE so.
bool no_unnamed_files(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

int open_unnamed(const std::string& directory) {
  return ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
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

uint32_t little_endian(const std::string& bytes, std::size_t at, std::size_t size) {
  uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// What the owning group may do under an access control list: its own
// entry within the mask. None when the list cannot be read.
mode_t acl_group_bits(const std::string& acl) {
  if (acl.size() < kAclHeaderSize || (acl.size() - kAclHeaderSize) % kAclEntrySize != 0 ||
      little_endian(acl, 0, 4) != kAclVersion)
    return 0;
  uint32_t group = 0;
  uint32_t mask = 7;
  for (std::size_t at = kAclHeaderSize; at < acl.size(); at += kAclEntrySize) {
    uint32_t tag = little_endian(acl, at, 2);
    uint32_t permissions = little_endian(acl, at + 2, 2) & 7;
    if (tag == kAclGroupObject) group = permissions;
    if (tag == kAclMask) mask = permissions;
  }
  return static_cast<mode_t>((group & mask) << 3);
}

// A value that may change size between the two calls is asked for again.
template <typename Get>
bool read_sized(std::string& out, Get&& get) {
  for (;;) {
    ssize_t size = get(nullptr, 0);
    if (size < 0) return false;
    out.resize(static_cast<std::size_t>(size));
    ssize_t got = get(out.data(), out.size());
    if (got >= 0) {
      out.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

// Copies every extended attribute of `from` that the process may give,
// the access control list among them, and sets `mode` to the mode the new
// file is to have: the old one, or with the group's bits narrowed when its
// list could not be given, since under a list those bits are the mask that
// named users and groups reach up to. An attribute that cannot be copied
// (a security label, say) is left to the new file's own, but a list of
// them or an access control list that cannot be read fails the copy with
// the system's reason: a list taken for absent would leave its mask as the
// owning group's bits. Returns 0 or that reason.
int copy_attributes(const std::string& from, int to, mode_t& mode) {
  std::string names;
  if (!read_sized(names, [&](char* list, std::size_t size) { return ::listxattr(from.c_str(), list, size); })) {
    if (errno != ENOTSUP) return errno;  // a filesystem without attributes has none to lose
    names.clear();
  }
  bool had_acl = false;
  for (std::size_t at = 0; at < names.size();) {
    std::string name = names.c_str() + at;
    at += name.size() + 1;
    std::string value;
    bool is_acl = name == kAccessAcl;
    if (!read_sized(value, [&](char* buffer, std::size_t size) {
          return ::getxattr(from.c_str(), name.c_str(), buffer, size);
        })) {
      if (is_acl && errno != ENODATA) return errno;  // ENODATA: removed since it was listed
      continue;
    }
    had_acl = had_acl || is_acl;
    if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0 && is_acl)
      mode = (mode & ~kGroupBits) | acl_group_bits(value);
  }
  // A list the directory's default gave the new file was never the old
  // file's, and may give others what the old one did not.
  if (!had_acl && ::fremovexattr(to, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) return errno;
  return 0;
}

int prepare(int fd, const std::string& real, const struct stat& old) {
  // The owner goes first: a change of owner clears the set-user and
  // set-group bits that the mode then puts back.
  int error = keep_owner(fd, old);
  if (error != 0) return error;
  mode_t mode = old.st_mode & 07777;
  error = copy_attributes(real, fd, mode);
  if (error != 0) return error;
  return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

// Whether `name` may be replaced, and is still `expected`: its real path
// and what it is now, for the replacement.
ReplaceOutcome judge_replacement(const char* name, const FileIdentity& expected, std::string& real,
                                 struct stat& old) {
  int error = file_to_replace(name, real, old);
  if (error == ENOENT || error == ENOTSUP || (error == 0 && !same_identity(identity_of(old), expected)))
    return {ReplaceResult::kChanged, 0};
  if (error != 0) return {ReplaceResult::kFailed, error};
  return {ReplaceResult::kDone, 0};
}

// A leftover of a replacement: ".vantrel-" and six letters or digits, as
// fresh_name and mkstemp make them.
bool leftover_name(const char* entry) {
  constexpr std::string_view kPrefix = kTemporaryPrefix.substr(1);
  if (std::string_view(entry).substr(0, kPrefix.size()) != kPrefix) return false;
  const char* rest = entry + kPrefix.size();
  for (int i = 0; i < 6; ++i) {
    char c = rest[i];
    bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter_or_digit) return false;
  }
  return rest[6] == '\0';
}

// Opens a candidate leftover without following a link or waiting on a
// FIFO; one the process may only write is opened for writing.
int open_leftover(int directory, const char* entry) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::openat(directory, entry, O_RDONLY | kFlags);
  if (fd < 0 && errno == EACCES) fd = ::openat(directory, entry, O_WRONLY | kFlags);
  return fd;
}

// Removes the leftover open as `fd` when no replacement holds it, it is not
// another name of the file being replaced (`kept`), and the name is still
// that file.
void remove_if_left_over(int directory, const char* entry, int fd, const struct stat& kept) {
  struct stat open, named;
  if (::fstat(fd, &open) != 0 || !S_ISREG(open.st_mode)) return;
  if ((open.st_dev == kept.st_dev && open.st_ino == kept.st_ino) || lock_without_waiting(fd) != 0) return;
  if (::fstatat(directory, entry, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != open.st_dev ||
      named.st_ino != open.st_ino)
    return;
  ::unlinkat(directory, entry, 0);
}

std::string fresh_name(const std::string& directory) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static uint64_t sequence = 0;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  uint64_t seed = static_cast<uint64_t>(now.tv_nsec) ^ static_cast<uint64_t>(::getpid()) << 32 ^
                  ++sequence * 0x9E3779B97F4A7C15ull;
  std::string name = directory + std::string(kTemporaryPrefix);
  for (int i = 0; i < 6; ++i) {
    name += kLetters[seed % (sizeof kLetters - 1)];
    seed /= sizeof kLetters - 1;
  }
  return name;
}

}  // namespace

FileIdentity identity_of(const struct stat& status) {
  return {status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

bool same_identity(const FileIdentity& a, const FileIdentity& b) {
  auto same_time = [](const timespec& x, const timespec& y) { return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec; };
  return a.device == b.device && a.inode == b.inode && a.size == b.size && same_time(a.modified, b.modified) &&
         same_time(a.changed, b.changed);
}

bool still_identical(const char* name, const FileIdentity& expected) {
  struct stat status;
  return ::stat(name, &status) == 0 && same_identity(identity_of(status), expected);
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

int lock_without_waiting(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

bool names_open_file(const char* name, int fd) {
  struct stat named, open;
  return ::stat(name, &named) == 0 && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

std::string replacement_directory(const char* name) {
  struct stat status;
  if (::lstat(name, &status) == 0 && S_ISLNK(status.st_mode)) {
    if (char* resolved = ::realpath(name, nullptr)) {
      std::string directory = directory_of(resolved);
      std::free(resolved);
      return directory;
    }
  }
  return directory_of(name);
}

bool filesystem_has_no_locks(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS; }

void remove_leftover_replacements(const char* name) {
  struct stat kept;
  if (::stat(name, &kept) != 0) return;
  std::string directory = replacement_directory(name);
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return;
  int at = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    if (!leftover_name(entry->d_name)) continue;
    int fd = open_leftover(at, entry->d_name);
    if (fd < 0) continue;
    remove_if_left_over(at, entry->d_name, fd, kept);
    ::close(fd);
  }
  ::closedir(listing);
}

int can_create_files_in(const char* directory) {
  int fd = open_unnamed(directory);
  if (fd >= 0) {
    ::close(fd);
    return 0;
  }
  if (!no_unnamed_files(errno)) return errno;
  return ::faccessat(AT_FDCWD, directory, W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

FileReplacement::~FileReplacement() { drop(); }

void FileReplacement::drop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    track_(nullptr);
    temp_.clear();
  }
}

ReplaceOutcome check_replaceable(const char* name, const FileIdentity& expected) {
  std::string real;
  struct stat old;
  return judge_replacement(name, expected, real, old);
}

ReplaceOutcome FileReplacement::begin(const char* name, const FileIdentity& expected, TemporaryFileHook track) {
  drop();
  expected_ = expected;
  track_ = track;
  synced_ = false;
  struct stat old;
  ReplaceOutcome judged = judge_replacement(name, expected, real_, old);
  if (judged.result != ReplaceResult::kDone) return judged;
  directory_ = directory_of(real_);
  fd_ = open_unnamed(directory_);
  if (fd_ < 0 && no_unnamed_files(errno)) {
    std::string temp = directory_ + std::string(kTemporaryPrefix) + "XXXXXX";
    // The hold makes creating the named file and telling the exit path
    // about it one step.
    hold_signals();
    fd_ = ::mkstemp(temp.data());
    const int create_error = errno;
    if (fd_ >= 0) {
      temp_ = std::move(temp);
      track_(temp_.c_str());
    }
    release_signals();
    errno = create_error;
  }
  if (fd_ < 0) return {ReplaceResult::kFailed, errno};
  // Held until the new file has its place: a later run's clean-up of
  // leftovers passes over it. Where the filesystem keeps no locks there is
  // no clean-up either.
  lock_without_waiting(fd_);
  int error = prepare(fd_, real_, old);
  if (error != 0) {
    drop();
    return {ReplaceResult::kFailed, error};
  }
  return {ReplaceResult::kDone, 0};
}

// An unnamed file gets its name only now, for the rename: through the
// process's own view of its descriptors, which needs no privilege, or the
// descriptor itself where that view is missing.
ReplaceOutcome FileReplacement::give_name() {
  const std::string own_view = "/proc/self/fd/" + std::to_string(fd_);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string temp = fresh_name(directory_);
    int linked = ::linkat(AT_FDCWD, own_view.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT) linked = ::linkat(fd_, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH);
    if (linked == 0) {
      // Moved, not copied: an allocation that failed here would end the
      // run with the new name made and not yet known to the exit path.
      temp_ = std::move(temp);
      track_(temp_.c_str());
      return {ReplaceResult::kDone, 0};
    }
    if (errno != EEXIST) return {ReplaceResult::kFailed, errno};
  }
  return {ReplaceResult::kFailed, EEXIST};
}

ReplaceOutcome FileReplacement::sync() {
  if (::fsync(fd_) != 0) {
    int error = errno;
    drop();
    return {ReplaceResult::kFailed, error};
  }
  synced_ = true;
  return {ReplaceResult::kDone, 0};
}

ReplaceOutcome FileReplacement::commit() {
  if (!synced_) {
    ReplaceOutcome synced = sync();
    if (synced.result != ReplaceResult::kDone) return synced;
  }
  // The file about to be renamed over must still be the one that was read;
  // the check is as late as it can be, just before the rename.
  if (!still_identical(real_.c_str(), expected_)) {
    drop();
    return {ReplaceResult::kChanged, 0};
  }
  // From the name given to the rename, no signal may come between.
  hold_signals();
  ReplaceOutcome outcome{ReplaceResult::kDone, 0};
  if (temp_.empty()) outcome = give_name();
  if (outcome.result == ReplaceResult::kDone && ::rename(temp_.c_str(), real_.c_str()) != 0)
    outcome = {ReplaceResult::kFailed, errno};
  if (outcome.result == ReplaceResult::kDone) {
    track_(nullptr);
    temp_.clear();
  }
  // Closed only now: the open descriptor holds the new file's lock up to
  // its rename, and its data is on the disk already, so nothing the close
  // could say is left to lose.
  drop();
  release_signals();
  return outcome;
}

}  // namespace platform
