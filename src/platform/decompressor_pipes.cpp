#include "platform/decompressor_pipes.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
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
  int stop_signal = 0;                     // what stopped it, when it was ended for being stopped
  // The read end of the command's error stream, while it is passed on, and
  // whom to.
  int errors_fd = -1;
  void (*pass_on)(const char* text, std::size_t length) = nullptr;
};

void (*errors_pass_on)(const char* text, std::size_t length) = nullptr;

// Only one logfile is open at a time, so a few slots are plenty.
PipeChild pipe_children[8];

constexpr int kDeepPipeBytes = 1 << 20;
// A decompressor asked to end gets this long before it is killed.
constexpr int kTermGraceMs = 1000;
// While the leader runs, a silent pipe is looked at this often to learn
// whether it has exited.
constexpr int kWatchMs = 250;
constexpr unsigned long kLongestLingerMs = 3600UL * 1000;
// What decompressors leave behind is looked for this many times over (each
// process ended may leave processes of its own), this many at a time.
constexpr int kAdoptedRounds = 8;
constexpr int kAdoptedRoom = 64;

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

// The signal that has stopped the leader; 0 while it is not stopped.
int leader_stop_signal(pid_t leader) {
  siginfo_t info {};
  if (waitid(P_PID, static_cast<id_t>(leader), &info, WSTOPPED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) return 0;
  return info.si_code == CLD_STOPPED ? info.si_status : 0;
}

// Whether process `pid` is stopped and a member of `group`, as /proc tells.
bool stopped_in_group(long pid, pid_t group) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[512];
  ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return false;
  text[got] = '\0';
  // "pid (name) state parent group ...": the name may hold any byte, so the
  // fields are read after its last ')'.
  const char* after_name = std::strrchr(text, ')');
  char state = 0;
  long parent = 0;
  long its_group = 0;
  return after_name != nullptr && std::sscanf(after_name + 1, " %c %ld %ld", &state, &parent, &its_group) == 3 &&
         state == 'T' && its_group == group;
}

// Whether any member of the group is stopped (a stopped process is 'T' in
// /proc; a traced one, 't', is someone's debugging and left alone).
bool member_stopped(pid_t group) {
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return false;
  bool stopped = false;
  while (!stopped) {
    const dirent* entry = readdir(processes);
    if (entry == nullptr) break;
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (pid > 0 && *end == '\0') stopped = stopped_in_group(pid, group);
  }
  closedir(processes);
  return stopped;
}

// Whether the decompressor's group has stopped, and so will never write
// again: nothing in this run would ever continue it. The terminal stops
// every member when one reads it, the leader among them, which tells the
// signal; a member that stopped alone is found through /proc, the dearer
// look, made only when `members_too`.
bool group_stopped(PipeChild& child, bool members_too) {
  child.stop_signal = leader_stop_signal(child.group);
  return child.stop_signal != 0 || (members_too && member_stopped(child.group));
}

// Hands on what the command has written to its error stream so far. At the
// stream's end, or when `finishing` (the command is gone, and what it left
// behind is not waited for), the pipe is closed.
void pass_on_errors(PipeChild& child, bool finishing) {
  if (child.errors_fd < 0) return;
  char text[4096];
  for (;;) {
    ssize_t got = read(child.errors_fd, text, sizeof text);
    if (got > 0) {
      child.pass_on(text, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN && !finishing) return;
    break;
  }
  close(child.errors_fd);
  child.errors_fd = -1;
}

// Waits up to `ms` for error text, passing on what comes.
void wait_for_errors(PipeChild& child, int ms) {
  pollfd ready {child.errors_fd, POLLIN, 0};
  if (poll(&ready, child.errors_fd >= 0 ? 1 : 0, ms) > 0) pass_on_errors(child, false);
}

// Waits up to the linger time for the leader to exit, looking ever less
// often and passing on its error text meanwhile. Returns the status its
// group is to be ended with: 0 once it has exited.
int await_leader(PipeChild& child) {
  const int linger_ms = decompressor_linger_ms();
  timespec start {};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (int pause = 1;; pause = pause < 100 ? pause * 2 : pause) {
    if (has_exited(child.group)) return 0;
    long waited = elapsed_ms(start);
    if (group_stopped(child, waited >= kWatchMs)) return kDecompressorStopped;
    if (waited >= linger_ms) return kDecompressorOutlived;
    wait_for_errors(child, pause);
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
  for (int pause = 1; members_left && elapsed_ms(start) < kTermGraceMs; pause = pause < 10 ? pause * 2 : 10) {
    int wait_status = 0;
    for (pid_t ended; (ended = waitpid(-leader, &wait_status, WNOHANG)) > 0;) {
      if (ended != leader) continue;
      leader_status = exit_status(wait_status);
      leader_reaped = true;
    }
    members_left = !leader_reaped || kill(-leader, 0) == 0;
    if (members_left) poll(nullptr, 0, pause);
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

// A forked process must not run this program's signal handlers; what is
// ignored stays ignored, as an exec would leave it.
void drop_caught_handlers() {
  for (int number = 1; number < NSIG; ++number) {
    struct sigaction action {};
    if (sigaction(number, nullptr, &action) != 0) continue;
    if (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN) signal(number, SIG_DFL);
  }
}

// The decompressor must not run this program's signal handlers between
// the fork and the exec, nor keep the broken-pipe signal ignored.
void restore_child_signals() {
  drop_caught_handlers();
  // A reader that stops early closes the pipe; the command must then end
  // at its next write.
  signal(SIGPIPE, SIG_DFL);
  release_signals();
}

// The descriptors a decompressor's output and error stream go to, and the
// process that starts it.
struct ChildEnds {
  int output;
  int errors;  // -1: the error stream is inherited
  pid_t parent;
};

[[noreturn]] void run_child(const ChildEnds& ends, const std::string& script, const std::string& argument) {
  if (setpgid(0, 0) != 0) _exit(127);
  // A command started by exec (or a shell with nothing after it) dies
  // with its reader; the watcher below ends the rest of its group.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != ends.parent) _exit(127);
  restore_child_signals();
  // A command whose output is not the pipe would write its lines to this
  // program's own standard output; one that fails at once is reported.
  if (dup2(ends.output, STDOUT_FILENO) < 0) _exit(127);
  if (ends.errors >= 0 && dup2(ends.errors, STDERR_FILENO) < 0) _exit(127);
  execl("/bin/sh", "sh", "-c", script.c_str(), "sh", argument.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

// The process the watchers of the decompressor groups watch for.
pid_t watched_parent = 0;

void on_parent_death(int) {
  if (getppid() != watched_parent) kill(0, SIGKILL);
}

// A member of the decompressor's group that does nothing but wait for the
// end of this program. The parent-death signal reaches only the process
// that asked for it, and the shell runs the command as a child of its own:
// when this program is killed outright, a command blocked on something
// other than its output (a terminal, a network, a FIFO with no writer)
// would live on. The signal reaches the watcher, which ends its whole
// group. The group's end (TERM) ends the watcher too. Uses only calls that
// are safe after a fork.
[[noreturn]] void watch_group(pid_t group, pid_t parent) {
  if (setpgid(0, group) != 0) _exit(0);
  watched_parent = parent;
  drop_caught_handlers();
  // The group's end must end it, however the run was started.
  signal(SIGTERM, SIG_DFL);
  struct sigaction on_death {};
  on_death.sa_handler = on_parent_death;
  sigfillset(&on_death.sa_mask);
  sigaction(SIGUSR1, &on_death, nullptr);
  prctl(PR_SET_PDEATHSIG, SIGUSR1);
  // It must hold no end of the decompressor's pipes, nor anything else of
  // this program's.
  if (close_range(0, ~0U, 0) != 0) {
    for (int fd = 0; fd < 1024; ++fd) close(fd);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (getppid() != parent) kill(0, SIGKILL);
  for (;;) pause();
}

// Starts the watcher of the group led by `leader`; without one the group
// still works, and ends with this program only where its command does.
void start_watcher(pid_t leader) {
  pid_t parent = getpid();
  pid_t watcher = fork();
  if (watcher == 0) watch_group(leader, parent);
  if (watcher <= 0 || setpgid(watcher, leader) == 0) return;
  // One that could not join the group is not left in this program's own.
  kill(watcher, SIGKILL);
  while (waitpid(watcher, nullptr, 0) < 0 && errno == EINTR) {
  }
}

PipeChild* free_slot() { return child_of(-1); }

// What a decompressor leaves running when it exits comes to this process
// rather than to init, so that its end is seen (and reaped) at once.
void adopt_orphans() {
#ifdef PR_SET_CHILD_SUBREAPER
  // By process: a worker forked after this process started adopting does
  // not inherit it, and adopts for the decompressors it starts itself.
  static pid_t adopting = 0;
  if (adopting != getpid() && prctl(PR_SET_CHILD_SUBREAPER, 1) == 0) adopting = getpid();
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

// A silent decompressor that will never write again is ended, and its
// output reads as ended.
long end_silent(PipeChild& child, int fd, int status) {
  end_child(child, status);
  read_as_ended(fd);
  return 0;
}

// A pipe for the command's error stream, when its text is to be passed
// on: the read end (which never blocks) in `errors_fd`, the write end in
// `write_end`; both -1 otherwise.
bool open_errors_pipe(PipeChild& slot, int& write_end) {
  slot.errors_fd = write_end = -1;
  slot.pass_on = errors_pass_on;
  if (slot.pass_on == nullptr) return true;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  slot.errors_fd = ends[0];
  write_end = ends[1];
  return true;
}

void close_errors_pipe(PipeChild& slot) {
  if (slot.errors_fd >= 0) close(slot.errors_fd);
  slot.errors_fd = -1;
}

// Writes `number` in decimal at `to`; the end of what it wrote. For the way
// out of the process, where stdio may not be used.
char* write_number(char* to, long number) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  while (count > 0) *to++ = digits[--count];
  return to;
}

// The children of this process that it adopted: those outside its own
// process group (a worker shares it; every decompressor's leader has been
// reaped by the time this is asked). At most `room`, from /proc; none
// where /proc cannot tell. Async-signal-safe.
int adopted_children(pid_t* found, int room) {
  char path[64] = "/proc/self/task/";
  char* end = write_number(path + std::strlen(path), static_cast<long>(getpid()));
  std::memcpy(end, "/children", sizeof "/children");
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[1024];
  ssize_t got = read(fd, text, sizeof text);
  close(fd);
  int count = 0;
  long pid = 0;
  bool in_number = false;
  // A number cut off at the end of a full buffer is left to the next round.
  for (ssize_t i = 0; i < got && count < room; ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      pid = pid * 10 + (text[i] - '0');
      in_number = true;
      continue;
    }
    if (in_number && getpgid(static_cast<pid_t>(pid)) != getpgrp()) found[count++] = static_cast<pid_t>(pid);
    pid = 0;
    in_number = false;
  }
  return count;
}

// Ends the processes `found` as a group is ended: TERM (and CONT, for a
// stopped one), the grace, then KILL; each is reaped.
void end_processes(pid_t* found, int count) {
  for (int i = 0; i < count; ++i) {
    kill(found[i], SIGTERM);
    kill(found[i], SIGCONT);
  }
  timespec start {};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (int left = count; left > 0;) {
    left = 0;
    for (int i = 0; i < count; ++i) {
      if (found[i] <= 0) continue;
      pid_t ended = waitpid(found[i], nullptr, WNOHANG);
      if (ended == found[i] || (ended < 0 && errno != EINTR)) found[i] = 0;
      else ++left;
    }
    if (left == 0 || elapsed_ms(start) >= kTermGraceMs) break;
    poll(nullptr, 0, 10);
  }
  for (int i = 0; i < count; ++i) {
    if (found[i] <= 0) continue;
    kill(found[i], SIGKILL);
    while (waitpid(found[i], nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

// What the decompressors left behind came to this process (it is their
// subreaper): a process that made a session or a group of its own is out of
// reach of its command's group, and is ended here. Each one ended may
// leave processes of its own, which come here in their turn.
void end_adopted() {
  for (int round = 0; round < kAdoptedRounds; ++round) {
    pid_t found[kAdoptedRoom];
    int count = adopted_children(found, kAdoptedRoom);
    if (count == 0) return;
    end_processes(found, count);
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
  int errors_write_end = -1;
  if (!open_errors_pipe(*slot, errors_write_end)) {
    close(fds[0]);
    close(fds[1]);
    return nullptr;
  }
  ChildEnds ends {fds[1], errors_write_end, getpid()};
  // A signal between the fork and the record of the child would leave the
  // child running after the run.
  hold_signals();
  pid_t pid = fork();
  if (pid == 0) run_child(ends, script, argument);
  close(fds[1]);
  if (errors_write_end >= 0) close(errors_write_end);
  if (pid < 0) {
    release_signals();
    close(fds[0]);
    close_errors_pipe(*slot);
    return nullptr;
  }
  // Set from both sides, so that the group exists whichever runs first.
  setpgid(pid, pid);
  start_watcher(pid);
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
    close_errors_pipe(*slot);
  }
  return stream;
}

PipeEnd close_pipe(std::FILE* stream) {
  PipeChild* child = child_of(fileno(stream));
  std::fclose(stream);
  if (child == nullptr) return {};
  // The leader is given its time, then the group goes, with anything the
  // command left running behind it.
  if (child->group > 0) end_child(*child, await_leader(*child));
  pass_on_errors(*child, true);
  PipeEnd end {child->status, child->status == kDecompressorStopped ? child->stop_signal : 0};
  child->fd = -1;
  return end;
}

long read_input(int fd, char* to, std::size_t n) {
  PipeChild* child = child_of(fd);
  if (child == nullptr || child->group <= 0) return read_retrying(fd, to, n);
  for (bool leader_gone = false;;) {
    pollfd ready[] = {{fd, POLLIN, 0}, {child->errors_fd, POLLIN, 0}};
    int answer = poll(ready, child->errors_fd >= 0 ? 2 : 1, leader_gone ? decompressor_linger_ms() : kWatchMs);
    if (answer < 0 && errno == EINTR) continue;
    if (answer > 0 && ready[1].revents != 0) pass_on_errors(*child, false);
    if (answer > 0 && ready[0].revents == 0) continue;
    if (answer != 0) {
      long got = read_retrying(fd, to, n);
      // What the command wrote to its error stream before its output ended
      // is handed on now, before whatever is said of the end.
      if (got == 0) pass_on_errors(*child, false);
      return got;
    }
    if (leader_gone) return end_silent(*child, fd, kDecompressorOutlived);
    if (group_stopped(*child, true)) return end_silent(*child, fd, kDecompressorStopped);
    leader_gone = has_exited(child->group);
  }
}

void route_decompressor_errors(void (*pass_on)(const char* text, std::size_t length)) { errors_pass_on = pass_on; }

void pass_on_decompressor_text(const char* text, std::size_t length) {
  if (errors_pass_on != nullptr) errors_pass_on(text, length);
  else write_all(STDERR_FILENO, text, length);
}

void end_decompressors() {
  for (PipeChild& child : pipe_children) {
    if (child.group > 0) end_child(child, -1);
  }
  end_adopted();
}

}  // namespace platform
