#include "base/exit_path.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/decompressor_pipes.h"
#include "platform/platform.h"
#include "platform/worker_process.h"

namespace {

const volatile std::sig_atomic_t kStandardError = STDERR_FILENO;
const char* const kDefaultName = "quorix";

ExitHooks hooks{&kStandardError, &kDefaultName, nullptr};

// The file to remove when a signal ends the run. The handler reads the path
// only while `cleanup_armed` is set, so it never sees one half copied.
char cleanup_path[PATH_MAX];
volatile std::sig_atomic_t cleanup_armed = 0;
// A status line stands at the terminal's cursor: the signal report erases it.
volatile std::sig_atomic_t report_erases_line = 0;

// The held ERRFILE texts a signal report gives out first. An entry is
// filled before `held_count` counts it.
struct HeldText {
  volatile std::sig_atomic_t text_fd;
  volatile std::sig_atomic_t target_fd;
  volatile std::sig_atomic_t clear;
};
constexpr int kHeldTexts = 16;
HeldText held_texts[kHeldTexts];
volatile std::sig_atomic_t held_count = 0;
volatile std::sig_atomic_t held_current = -1;

// Whether a signal that the process was started with ignored is caught all
// the same.
enum class WhenIgnored : bool { kCaught, kLeftIgnored };

struct SignalWord {
  int number;
  const char* word;
  WhenIgnored when_ignored;
};

// The signals that end a run as an interrupt does, each named in its report
// ("Received hangup signal: exiting"); the first row names any other. A
// hangup that arrives ignored was ignored on purpose (nohup, a shell's
// `trap '' HUP`) and stays so. Interrupt and quit arrive ignored in every
// background job of a script, which must still be able to end the run.
constexpr SignalWord kSignalWords[] = {
    {SIGINT, "interrupt", WhenIgnored::kCaught},
    {SIGTERM, "termination", WhenIgnored::kCaught},
    {SIGHUP, "hangup", WhenIgnored::kLeftIgnored},
    {SIGQUIT, "quit", WhenIgnored::kCaught},
    {SIGUSR1, "user 1", WhenIgnored::kCaught},
    {SIGUSR2, "user 2", WhenIgnored::kCaught},
    {SIGALRM, "alarm", WhenIgnored::kCaught},
    {SIGXCPU, "CPU time limit", WhenIgnored::kCaught},
};

const char* signal_word(int signal_number) {
  for (const SignalWord& row : kSignalWords) {
    if (row.number == signal_number) return row.word;
  }
  return kSignalWords[0].word;
}

// Collects a line in a fixed buffer and writes it with as few write calls
// as it can; the signal handler's only means of output.
class RawLine {
 public:
  explicit RawLine(int fd) : fd_(fd) {}
  RawLine& operator<<(const char* text) {
    for (; *text != '\0'; ++text) {
      if (length_ == sizeof text_) flush();
      text_[length_++] = *text;
    }
    return *this;
  }
  void flush() {
    platform::write_all(fd_, text_, length_);
    length_ = 0;
  }

 private:
  int fd_;
  std::size_t length_ = 0;
  char text_[256];
};

// Copies what was written to `from` onto `to`; safe in a signal handler.
void copy_held(int from, int to) {
  char block[4096];
  if (lseek(from, 0, SEEK_SET) != 0) return;
  for (;;) {
    ssize_t got = read(from, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || !platform::write_all(to, block, static_cast<std::size_t>(got))) return;
  }
}

// Gives every held text out and says where the report goes: the current
// held file when it is clear, else standard error.
int give_out_held_texts(int fd) {
  int count = held_count;
  for (int i = 0; i < count; ++i) {
    const HeldText& held = held_texts[i];
    if (held.text_fd < 0) continue;
    if (!held.clear) {
      copy_held(held.text_fd, STDERR_FILENO);
      continue;
    }
    struct stat status;
    if (fstat(held.target_fd, &status) == 0 && S_ISREG(status.st_mode)) {
      if (ftruncate(held.target_fd, 0) != 0) continue;
      lseek(held.target_fd, 0, SEEK_SET);
    }
    copy_held(held.text_fd, held.target_fd);
  }
  int current = held_current;
  if (count == 0 || current < 0 || current >= count) return fd;
  return held_texts[current].clear ? static_cast<int>(held_texts[current].target_fd) : STDERR_FILENO;
}

}  // namespace

void hold_error_text(int text_fd, int target_fd) {
  int index = held_count;
  if (index >= kHeldTexts) return;
  held_texts[index].text_fd = text_fd;
  held_texts[index].target_fd = target_fd;
  held_texts[index].clear = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  held_count = index + 1;
}

void mark_error_text_clear(int index, bool clear) {
  if (index >= 0 && index < kHeldTexts) held_texts[index].clear = clear ? 1 : 0;
}

void set_current_error_text(int index) { held_current = index; }

void release_error_texts() {
  held_count = 0;
  held_current = -1;
}

void set_exit_hooks(const ExitHooks& given) { hooks = given; }

void catch_exit_signals() {
  int numbers[std::size(kSignalWords)];
  std::size_t count = 0;
  for (const SignalWord& row : kSignalWords) {
    if (row.when_ignored == WhenIgnored::kLeftIgnored && platform::signal_is_ignored(row.number)) continue;
    numbers[count++] = row.number;
  }
  platform::install_signal_handlers(signal_exit, numbers, count);
  // Past a file-size limit a write fails with its own error, which is
  // reported, instead of the process being killed halfway through a file.
  platform::ignore_signal(SIGXFSZ);
}

void exit_cleanup(int code) {
  // A fatal error in the middle of a rewrite must not leave its temporary
  // file behind either.
  if (cleanup_armed) unlink(cleanup_path);
  platform::end_workers();
  platform::end_decompressors();
  if (hooks.shut_errfile != nullptr) hooks.shut_errfile();
  std::fflush(stdout);
  std::exit(code);
}

void signal_exit(int signal_number) {
  const char* word = signal_word(signal_number);
  int fd = give_out_held_texts(*hooks.message_fd);
  RawLine report(fd);
  if (report_erases_line) report << "\r\033[K";
  report << *hooks.program_name << ": Received " << word << " signal: exiting\n";
  report.flush();
  if (fd != STDERR_FILENO) {
    RawLine repeat(STDERR_FILENO);
    repeat << "Received " << word << " signal: exiting\n";
    repeat.flush();
  }
  if (cleanup_armed) unlink(cleanup_path);
  platform::end_workers();
  platform::end_decompressors();
  // The error stream is unbuffered and each message is handed to it whole,
  // so ending here loses nothing written before; a message still being
  // put together is left out whole. The process's descriptors close with
  // it.
  _exit(2);
}

void set_report_erases_line(bool erase) { report_erases_line = erase ? 1 : 0; }

void set_signal_cleanup_file(const char* path) {
  cleanup_armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (path == nullptr) return;
  std::size_t length = std::strlen(path);
  // A shortened name could remove some other file; such a file stays.
  if (length >= sizeof cleanup_path) return;
  std::memcpy(cleanup_path, path, length + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  cleanup_armed = 1;
}
