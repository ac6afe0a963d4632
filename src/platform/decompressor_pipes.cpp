#include "platform/decompressor_pipes.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {

namespace {

// One open decompressor pipe. The signal handler reads `group` at any
// moment, so each field is written whole, the group last when a pipe opens
// and first when it closes. The leader's process id names the group.
struct PipeChild {
  volatile std::sig_atomic_t fd = -1;
  volatile std::sig_atomic_t group = -1;  // -1 once the group has been ended
  volatile std::sig_atomic_t status = -1;  // the exit status, once the group has been ended
};

// Only one logfile is open at a time, so a few slots are plenty.
PipeChild pipe_children[8];

constexpr int kDeepPipeBytes = 1 << 20;
// A decompressor asked to end gets this long before it is killed.
constexpr int kTermGraceMs = 1000;
// While the leader runs, a silent pipe is looked at this often to learn
// whether it has exited.
constexpr int kWatchMs = 250;
constexpr unsigned long kLongestLingerMs = 3600UL * 1000;

PipeChild* child_of(int fd) {
  for (PipeChild& child : pipe_children) {
    if (child.fd == fd) return &child;
  }
  return nullptr;
}

long elapsed_ms(const timespec& since) {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - since.tv_sec) * 1000L + (now.tv_nsec - since.tv_nsec) / 1000000L;
}

int exit_status(int wait_status) { return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1; }

// Whether the leader has exited; it is left unreaped, so that its process
// id, and with it the group's, cannot pass to another process meanwhile.
bool has_exited(pid_t leader) {
  siginfo_t info {};
  return waitid(P_PID, static_cast<id_t>(leader), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

// Waits up to `limit_ms` for the leader to exit, looking ever less often.
bool exits_within(pid_t leader, int limit_ms) {
  timespec start {};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (int pause = 1;; pause = pause < 100 ? pause * 2 : pause) {
    if (has_exited(leader)) return true;
    if (elapsed_ms(start) >= limit_ms) return false;
    poll(nullptr, 0, pause);
  }
}

// TERM to the whole group (CONT too, so that a stopped member sees it),
// then the grace for every member to go, then KILL for whatever is left.
// Members that have ended are reaped here, the leader and, this process
// being their subreaper, those the leader left behind; the group's id stays
// theirs while any member lives, which is what the empty signal asks. Uses
// only calls a signal handler may make. Returns the leader's exit status as
// close_pipe gives it.
int end_group(pid_t leader) {
  kill(-leader, SIGTERM);
  kill(-leader, SIGCONT);
  timespec start {};
  clock_gettime(CLOCK_MONOTONIC, &start);
  int leader_status = -1;
  bool leader_reaped = false;
  bool members_left = true;
  while (members_left && elapsed_ms(start) < kTermGraceMs) {
    int wait_status = 0;
    for (pid_t ended; (ended = waitpid(-leader, &wait_status, WNOHANG)) > 0;) {
      if (ended != leader) continue;
      leader_status = exit_status(wait_status);
      leader_reaped = true;
    }
    members_left = !leader_reaped || kill(-leader, 0) == 0;
    if (members_left) poll(nullptr, 0, 10);
  }
  if (members_left) kill(-leader, SIGKILL);
  while (!leader_reaped) {
    int wait_status = 0;
    pid_t ended = waitpid(leader, &wait_status, 0);
    if (ended < 0 && errno == EINTR) continue;
    leader_reaped = true;
    if (ended == leader) leader_status = exit_status(wait_status);
  }
  return leader_status;
}

void end_child(PipeChild& child, int status) {
  pid_t leader = child.group;
  child.group = -1;
  int own = end_group(leader);
  child.status = status != 0 ? status : own;
}

// The decompressor must not run this program's signal handlers between
// the fork and the exec, nor keep the broken-pipe signal ignored.
void restore_child_signals() {
  for (int number = 1; number < NSIG; ++number) {
    struct sigaction action {};
    if (sigaction(number, nullptr, &action) != 0) continue;
    if (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN) signal(number, SIG_DFL);
  }
  // A reader that stops early closes the pipe; the command must then end
  // at its next write.
  signal(SIGPIPE, SIG_DFL);
  release_signals();
}

[[noreturn]] void run_child(int write_end, int read_end, const std::string& script, const std::string& argument) {
  if (setpgid(0, 0) != 0) _exit(127);
  restore_child_signals();
  dup2(write_end, STDOUT_FILENO);
  close(read_end);
  close(write_end);
  execl("/bin/sh", "sh", "-c", script.c_str(), "sh", argument.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

PipeChild* free_slot() { return child_of(-1); }

// What a decompressor leaves running when it exits comes to this process
// rather than to init, so that its end is seen (and reaped) at once.
void adopt_orphans() {
#ifdef PR_SET_CHILD_SUBREAPER
  static bool adopting = false;
  if (!adopting) adopting = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
#endif
}

// The pipe reads as ended from now on, whoever still holds its other end.
void read_as_ended(int fd) {
  int empty = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (empty < 0) return;
  dup2(empty, fd);
  close(empty);
}

long read_retrying(int fd, char* to, std::size_t n) {
  for (;;) {
    ssize_t got = read(fd, to, n);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

int decompressor_linger_ms() {
  const char* text = std::getenv("VANTREL_DECOMPRESSOR_LINGER_MS");
  if (text != nullptr && *text >= '0' && *text <= '9') {
    char* end = nullptr;
    unsigned long ms = std::strtoul(text, &end, 10);
    if (*end == '\0' && ms <= kLongestLingerMs) return static_cast<int>(ms);
  }
  return kDecompressorLingerSeconds * 1000;
}

std::FILE* open_pipe(const char* command, const char* name) {
  // The shell parses only the configured command; the file name reaches
  // it as "$1" and is never re-read as shell text. A name that begins with
  // '-' would be read as an option.
  std::string script = std::string(command) + " \"$1\"";
  std::string argument = name[0] == '-' ? std::string("./") + name : std::string(name);
  PipeChild* slot = free_slot();
  if (slot == nullptr) return nullptr;
  adopt_orphans();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  // A signal between the fork and the record of the child would leave the
  // child running after the run.
  hold_signals();
  pid_t pid = fork();
  if (pid == 0) run_child(fds[1], fds[0], script, argument);
  close(fds[1]);
  if (pid < 0) {
    release_signals();
    close(fds[0]);
    return nullptr;
  }
  // Set from both sides, so that the group exists whichever runs first.
  setpgid(pid, pid);
  slot->status = -1;
  slot->fd = fds[0];
  slot->group = pid;
  release_signals();
#ifdef F_SETPIPE_SZ
  // A deep pipe lets the decompressor run ahead while a stretch of lines is
  // counted, instead of both taking turns on every 64 KiB.
  fcntl(fds[0], F_SETPIPE_SZ, kDeepPipeBytes);
#endif
  std::FILE* stream = fdopen(fds[0], "rb");
  if (stream == nullptr) {
    end_child(*slot, -1);
    slot->fd = -1;
    close(fds[0]);
  }
  return stream;
}

int close_pipe(std::FILE* stream) {
  PipeChild* child = child_of(fileno(stream));
  std::fclose(stream);
  if (child == nullptr) return -1;
  if (child->group > 0) {
    pid_t leader = child->group;
    // The leader is given its time, then the group goes, with anything the
    // command left running behind it.
    end_child(*child, exits_within(leader, decompressor_linger_ms()) ? 0 : kDecompressorOutlived);
  }
  int status = child->status;
  child->fd = -1;
  return status;
}

long read_input(int fd, char* to, std::size_t n) {
  PipeChild* child = child_of(fd);
  if (child == nullptr || child->group <= 0) return read_retrying(fd, to, n);
  for (bool leader_gone = false;;) {
    pollfd ready {fd, POLLIN, 0};
    int answer = poll(&ready, 1, leader_gone ? decompressor_linger_ms() : kWatchMs);
    if (answer > 0 || (answer < 0 && errno != EINTR)) return read_retrying(fd, to, n);
    if (answer < 0) continue;
    if (leader_gone) {
      end_child(*child, kDecompressorOutlived);
      read_as_ended(fd);
      return 0;
    }
    leader_gone = has_exited(child->group);
  }
}

void end_decompressors() {
  for (PipeChild& child : pipe_children) {
    if (child.group > 0) end_child(child, -1);
  }
}

}  // namespace platform
