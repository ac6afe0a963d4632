/*
 * Wraps the POSIX calls for signals, files, time, terminals and process details in functions that
 * report failure by a return value or errno. The signal functions share two static sets:
 * install_signal_handlers fills the first, and the hold, release and ignore calls rely on it, so
 * it has to run before them. The reading and writing helpers build on one another, with the retry
 * after an interruption kept in the lowest loop. File tests go through stat, so a symbolic link
 * counts as what it leads to.
 */
#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pthread.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
// Names know only '*' and '?' as wildcards; the other characters that
// fnmatch would read as a pattern ('[' and '\\') stand for themselves.
std::string literal_brackets(const char* name) {
  // A backslash goes before each '[' and '\', so "a[1]*" becomes "a\[1]*". The ']' needs none, as
  // it has no meaning to fnmatch without an open bracket.
  std::string out;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c == '[' || *c == '\\') out += '\\';
    out += *c;
  }
  return out;
}
}  // namespace

void lower_priority() {
  // nice returns the new value, so -1 can also be a success (from -2 to -1); errno, cleared first,
  // tells the two apart.
  errno = 0;
  if (nice(1) == -1 && errno != 0) {
    // Running at normal priority is harmless; nothing to report.
  }
}

const char* invoked_name() {
  return program_invocation_name != nullptr && *program_invocation_name != '\0' ? program_invocation_name : "vantrel";
}

const char* executable_dir() {
  static std::string dir;
  static bool looked = false;
  // The search is made once, even if it fails. The string is not changed after that, so the
  // pointer handed out stays good for later callers.
  if (!looked) {
    looked = true;
    char path[PATH_MAX];
    // readlink writes no terminating zero; the byte held back leaves room for it.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) {
      path[n] = '\0';
      // The slash is kept: "/opt/bin/tool" gives "/opt/bin/".
      if (char* slash = std::strrchr(path, '/')) dir.assign(path, slash + 1);
    }
  }
  return dir.c_str();
}

bool is_regular_file(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool is_directory(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {
sigset_t caught_signals;
// Holds one mask, so holds do not nest: a second hold_signals before the release would save the
// already blocked mask, and release_signals would then leave the signals blocked.
sigset_t signals_before_hold;
}  // namespace

void install_signal_handlers(void (*handler)(int), const int* signals, std::size_t count) {
  sigemptyset(&caught_signals);
  for (std::size_t i = 0; i < count; ++i) sigaddset(&caught_signals, signals[i]);
  // No SA_RESTART is set, so a blocking call that a handler interrupts can fail with EINTR, which
  // the read and write loops here retry.
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = caught_signals;
  for (std::size_t i = 0; i < count; ++i) sigaction(signals[i], &action, nullptr);
}

void ignore_signal(int signal) { ::signal(signal, SIG_IGN); }

bool signal_is_ignored(int signal) {
  struct sigaction now {};
  return sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

void ignore_broken_pipe() { ignore_signal(SIGPIPE); }

void ignore_caught_signals() {
  for (int number = 1; number < NSIG; ++number) {
    if (sigismember(&caught_signals, number) == 1) std::signal(number, SIG_IGN);
  }
}

void hold_signals() { sigprocmask(SIG_BLOCK, &caught_signals, &signals_before_hold); }

void release_signals() { sigprocmask(SIG_SETMASK, &signals_before_hold, nullptr); }

void with_signals_blocked(void (*body)(void*), void* context) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  // The mask is restored only after this call, so the body has to return normally.
  body(context);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

long read_at(int fd, void* to, std::size_t n, std::uint64_t offset) {
  for (;;) {
    ssize_t got = pread(fd, to, n, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

long read_full_at(int fd, void* to, std::size_t n, std::uint64_t offset) {
  std::size_t got = 0;
  while (got < n) {
    // A short read moves both the target and the offset on: with n = 100 and 60 bytes read, the
    // next call asks for 40 at offset + 60. An error on a later part discards the count so far.
    long part = read_at(fd, static_cast<char*>(to) + got, n - got, offset + got);
    if (part < 0) return -1;
    if (part == 0) break;
    got += static_cast<std::size_t>(part);
  }
  return static_cast<long>(got);
}

std::tm local_time(std::time_t t) {
  std::tm parts {};
  // localtime_r need not look at TZ again; tzset makes a changed TZ count.
  tzset();
  localtime_r(&t, &parts);
  return parts;
}

std::time_t now_seconds() { return std::time(nullptr); }

std::FILE* open_for_reading(const char* name) {
  std::FILE* stream = std::fopen(name, "rb");
  if (stream == nullptr) return nullptr;
  struct stat info {};
  if (fstat(fileno(stream), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(stream);
    // Set after fclose, which may change errno itself.
    errno = EISDIR;
    return nullptr;
  }
  return stream;
}

int reading_refused(const char* name) {
  struct stat info {};
  if (stat(name, &info) != 0) return errno;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  // AT_EACCESS tests with the effective user and group, as opening the file does; the default
  // would use the real ones.
  return faccessat(AT_FDCWD, name, R_OK, AT_EACCESS) == 0 ? 0 : errno;
}

double monotonic_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool is_terminal(std::FILE* stream) {
  int fd = fileno(stream);
  return fd >= 0 && isatty(fd) == 1;
}

int terminal_columns(std::FILE* stream) {
  int fd = fileno(stream);
  winsize size {};
  if (fd < 0 || ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

int64_t read_position(std::FILE* stream) {
  int fd = fileno(stream);
  if (fd < 0) return -1;
  // This is the descriptor's position, which counts bytes that stdio has read ahead into its
  // buffer but not yet given out.
  off_t at = lseek(fd, 0, SEEK_CUR);
  return at < 0 ? -1 : static_cast<int64_t>(at);
}

int64_t regular_file_size(const char* path) {
  struct stat info {};
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<int64_t>(info.st_size);
}

bool write_all(int fd, const char* text, std::size_t len) {
  // write may take only part of the text, so the loop goes on with the rest.
  while (len > 0) {
    ssize_t n = write(fd, text, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

int open_for_writing_kept(const char* path, bool& created) {
  created = false;
  // O_EXCL makes the open fail when the name exists, so success proves that this call created the
  // file.
  int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    created = true;
    return fd;
  }
  if (errno != EEXIST) return -1;
  // Without O_CREAT, a file removed since the first open gives an error here, and `created` stays
  // true to its word.
  return ::open(path, O_WRONLY | O_CLOEXEC);
}

bool write_from_start(int fd, const char* text, std::size_t len) {
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    // ftruncate leaves the descriptor's position where it was; without the seek, a write at
    // position 50 would leave 50 zero bytes before the text.
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) return false;
  }
  return write_all(fd, text, len);
}

std::FILE* open_memory_stream(char** text, std::size_t* size) { return ::open_memstream(text, size); }

std::FILE* open_scratch_stream() {
  std::FILE* stream = std::tmpfile();
  if (stream != nullptr) {
    ::fcntl(fileno(stream), F_SETFD, FD_CLOEXEC);
    // The buffering has to be set before any other operation on the stream.
    std::setvbuf(stream, nullptr, _IONBF, 0);
  }
  return stream;
}

int expand_wildcard(const char* pattern, void (*found)(const char* path, void* context), void* context) {
  // Only the last part of the name is matched; its directory is taken as
  // written. A wildcard in a directory part then finds nothing, rather than
  // sending the search through every directory it could stand for.
  const char* slash = std::strrchr(pattern, '/');
  std::string dir = slash != nullptr ? std::string(pattern, slash + 1) : std::string();
  std::string name = literal_brackets(slash != nullptr ? slash + 1 : pattern);
  DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
  if (listing == nullptr) return errno;
  int error = 0;
  for (;;) {
    // readdir returns null both at the end and on an error, and errno may be left over from stat
    // or `found`, so it is cleared before each call.
    errno = 0;
    const dirent* entry = readdir(listing);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    // With no flags, a leading dot is matched like any other character, so "*" finds hidden files
    // too; "." and ".." drop out at the regular file test.
    if (fnmatch(name.c_str(), entry->d_name, 0) != 0) continue;
    std::string path = dir + entry->d_name;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) found(path.c_str(), context);
  }
  closedir(listing);
  return error;
}

bool same_file(const char* a, const char* b) {
  struct stat first {};
  struct stat second {};
  // An inode number is unique only within its device, so both have to agree.
  return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace platform
