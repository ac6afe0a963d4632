#include "platform/worker_process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <ctime>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {

namespace {

constexpr int kResultPipeBytes = 1 << 20;

// The workers running, for the way out: a slot holds a pid, or 0.
constexpr int kMostWorkers = 512;
volatile std::sig_atomic_t running_workers[kMostWorkers] = {};

void note_running(int pid) {
  for (volatile std::sig_atomic_t& slot : running_workers) {
    if (slot == 0) {
      slot = pid;
      return;
    }
  }
}

void note_ended(int pid) {
  for (volatile std::sig_atomic_t& slot : running_workers) {
    if (slot == pid) slot = 0;
  }
}

bool wait_for(int pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// In the worker: the signals are this process's to handle, and a worker
// outliving it would only hold on to its share of the machine.
void become_worker(int parent) {
  for (volatile std::sig_atomic_t& slot : running_workers) slot = 0;
  ignore_caught_signals();
  std::signal(SIGPIPE, SIG_DFL);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);
}

bool read_exactly(int fd, char* to, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t part = read(fd, to + got, n - got);
    if (part < 0 && errno == EINTR) continue;
    if (part <= 0) return false;
    got += static_cast<std::size_t>(part);
  }
  return true;
}

}  // namespace

int cpus_available() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
  int count = CPU_COUNT(&set);
  return count > 0 ? count : 1;
}

uint64_t resident_bytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long long size = 0;
  unsigned long long resident = 0;
  bool read = std::fscanf(statm, "%llu %llu", &size, &resident) == 2;
  std::fclose(statm);
  return read ? resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

bool start_worker(WorkerProcess& worker, void (*work)(int result_fd, void* context), void* context) {
  int ends[2];
  if (pipe(ends) != 0) return false;
  // A worker hands over one piece's result and goes on with the next
  // while the main process is busy elsewhere; with the pipe's usual 64 KB
  // a result of a few hundred (a long list's pairs) would hold it up
  // until its turn. As large as the system lets it be, up to 1 MB.
  fcntl(ends[0], F_SETPIPE_SZ, kResultPipeBytes);
  int parent = getpid();
  // Whatever this process has buffered must not be written twice.
  std::fflush(nullptr);
  int pid = fork();
  if (pid < 0) {
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  if (pid == 0) {
    close(ends[0]);
    become_worker(parent);
    work(ends[1], context);
    _exit(0);
  }
  close(ends[1]);
  note_running(pid);
  worker.pid = pid;
  worker.result_fd = ends[0];
  return true;
}

bool send_bytes(int result_fd, const void* data, std::size_t n) {
  return write_all(result_fd, static_cast<const char*>(data), n);
}

bool read_result_bytes(int result_fd, void* to, std::size_t n) {
  return result_fd >= 0 && read_exactly(result_fd, static_cast<char*>(to), n);
}

int open_unnamed_file() {
  const char* directory = std::getenv("TMPDIR");
  if (directory == nullptr || *directory == '\0') directory = "/tmp";
  int fd = open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // A filesystem without unnamed files: a named one, gone at once.
  char path[4096];
  if (std::snprintf(path, sizeof path, "%s/.vantrel-kept-XXXXXX", directory) >= static_cast<int>(sizeof path)) return -1;
  fd = mkostemp(path, O_CLOEXEC);
  if (fd >= 0) unlink(path);
  return fd;
}

bool finish_worker(WorkerProcess& worker) {
  if (worker.pid < 0) return false;
  close(worker.result_fd);
  bool ended_well = wait_for(worker.pid);
  note_ended(worker.pid);
  worker = WorkerProcess{};
  return ended_well;
}

void* map_shared(std::size_t bytes) {
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

void unmap_shared(void* memory, std::size_t bytes) {
  if (memory != nullptr) munmap(memory, bytes);
}

bool worker_ended(const WorkerProcess& worker) {
  if (worker.pid < 0) return true;
  siginfo_t info{};
  int answer;
  do {
    answer = waitid(P_PID, static_cast<id_t>(worker.pid), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (answer != 0 && errno == EINTR);
  return answer != 0 || info.si_pid != 0;
}

void pause_briefly() {
  timespec moment{0, 100 * 1000};
  nanosleep(&moment, nullptr);
}

void end_workers() {
  for (volatile std::sig_atomic_t& slot : running_workers) {
    if (slot > 0) kill(static_cast<pid_t>(slot), SIGKILL);
  }
  for (volatile std::sig_atomic_t& slot : running_workers) {
    if (slot <= 0) continue;
    while (waitpid(static_cast<pid_t>(slot), nullptr, 0) < 0 && errno == EINTR) {
    }
    slot = 0;
  }
}

void signal_stop(const WorkerProcess& worker) {
  if (worker.pid >= 0) kill(worker.pid, SIGKILL);
}

void stop_worker(WorkerProcess& worker) {
  if (worker.pid < 0) return;
  kill(worker.pid, SIGKILL);
  close(worker.result_fd);
  wait_for(worker.pid);
  note_ended(worker.pid);
  worker = WorkerProcess{};
}

}  // namespace platform

namespace platform {

bool write_file_at(int fd, const char* data, std::size_t n, uint64_t offset) {
  while (n > 0) {
    ssize_t part = pwrite(fd, data, n, static_cast<off_t>(offset));
    if (part < 0 && errno == EINTR) continue;
    if (part <= 0) return false;
    data += part;
    n -= static_cast<std::size_t>(part);
    offset += static_cast<uint64_t>(part);
  }
  return true;
}

bool read_file_at(int fd, char* to, std::size_t n, uint64_t offset) {
  while (n > 0) {
    long part = read_at(fd, to, n, offset);
    if (part <= 0) return false;
    to += part;
    n -= static_cast<std::size_t>(part);
    offset += static_cast<uint64_t>(part);
  }
  return true;
}

}  // namespace platform
