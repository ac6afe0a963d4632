// Loaded with LD_PRELOAD into the program under test by run_faults.sh. It
// acts only in the process whose executable is FAULT_PROGRAM (a decompressor
// started by the program runs untouched) and only from the entry of main:
//
//   FAULT_STOP_AT_MAIN=1       the process stops itself (SIGSTOP) on entering
//                              main, so that a tracer attached then counts
//                              system calls from main on, and waits for
//                              SIGCONT
//   FAULT_NO_TMPFILE=1         an open with O_TMPFILE fails with EOPNOTSUPP,
//                              as on a filesystem without unnamed files
//   FAULT_NO_ACL=1             setting an access control list fails with
//                              EOPNOTSUPP, as on a filesystem without them
//   FAULT_NOTES=FILE           each refusal above appends a line to FILE
//
// Built with FAIL_ALLOCATIONS it also replaces the allocator (never in a
// sanitizer build, whose runtime owns the allocator):
//
//   FAULT_FAIL_ALLOCATION=N    the Nth allocation counted from main fails
//                              (returns null with ENOMEM); a forked process
//                              goes on from its parent's count
//   FAULT_ALLOCATION_COUNTS=FILE  every process appends "PID COUNT" to FILE
//                              when it ends
//   FAULT_BACKTRACE=1          the failing allocation writes the stack that
//                              asked for it to standard error (addr2line -e
//                              BINARY turns the offsets into lines)
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using MainFunction = int (*)(int, char**, char**);
using StartMain = int (*)(MainFunction, int, char**, void (*)(), void (*)(), void (*)(), void*);

MainFunction program_main = nullptr;
bool in_target = false;  // the program under test, from main on
bool refuse_tmpfile = false;
bool refuse_acl = false;
const char* notes = nullptr;

bool flag(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '1';
}

// Whether this process runs FAULT_PROGRAM; read without the allocator.
bool runs_program() {
  const char* wanted = std::getenv("FAULT_PROGRAM");
  if (wanted == nullptr) return false;
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return false;
  self[length] = '\0';
  return std::strcmp(self, wanted) == 0;
}

void note(const char* what) {
  if (notes == nullptr) return;
  int fd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, notes, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (fd < 0) return;
  ssize_t ignored = write(fd, what, std::strlen(what));
  (void)ignored;
  close(fd);
}

#ifdef FAIL_ALLOCATIONS
std::uint64_t fail_at = 0;  // 0: none fails
std::uint64_t counted = 0;
const char* count_file = nullptr;
bool show_stack = false;

// Counts one allocation; true when this one is to fail.
bool fails_now() {
  if (!in_target) return false;
  std::uint64_t n = __atomic_add_fetch(&counted, 1, __ATOMIC_RELAXED);
  if (n != fail_at) return false;
  if (show_stack) {
    void* frames[32];
    backtrace_symbols_fd(frames, backtrace(frames, 32), STDERR_FILENO);
  }
  errno = ENOMEM;
  return true;
}

void write_count() {
  if (count_file == nullptr || !in_target) return;
  char line[64];
  char digits[24];
  int at = 0;
  auto put_number = [&](std::uint64_t value) {
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0) line[at++] = digits[--n];
  };
  put_number(static_cast<std::uint64_t>(getpid()));
  line[at++] = ' ';
  put_number(__atomic_load_n(&counted, __ATOMIC_RELAXED));
  line[at++] = '\n';
  int fd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, count_file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (fd < 0) return;
  ssize_t ignored = write(fd, line, static_cast<std::size_t>(at));
  (void)ignored;
  close(fd);
}

__attribute__((destructor)) void count_at_exit() { write_count(); }
#endif

int entered_main(int argc, char** argv, char** envp) {
#ifdef FAIL_ALLOCATIONS
  if (show_stack) {
    // The first backtrace loads what it needs, allocating: done before
    // anything is counted.
    void* frame;
    backtrace(&frame, 1);
  }
#endif
  in_target = true;
  if (flag("FAULT_STOP_AT_MAIN")) raise(SIGSTOP);
  return program_main(argc, argv, envp);
}

}  // namespace

extern "C" {

int __libc_start_main(MainFunction main, int argc, char** argv, void (*init)(), void (*fini)(),
                      void (*rtld_fini)(), void* stack_end) {
  auto start = reinterpret_cast<StartMain>(dlsym(RTLD_NEXT, "__libc_start_main"));
  program_main = main;
  if (runs_program()) {
    refuse_tmpfile = flag("FAULT_NO_TMPFILE");
    refuse_acl = flag("FAULT_NO_ACL");
    notes = std::getenv("FAULT_NOTES");
#ifdef FAIL_ALLOCATIONS
    if (const char* n = std::getenv("FAULT_FAIL_ALLOCATION")) fail_at = std::strtoull(n, nullptr, 10);
    count_file = std::getenv("FAULT_ALLOCATION_COUNTS");
    show_stack = flag("FAULT_BACKTRACE");
#endif
    main = entered_main;
  }
  return start(main, argc, argv, init, fini, rtld_fini, stack_end);
}

#define FORWARD(name, type) reinterpret_cast<type>(dlsym(RTLD_NEXT, name))

static bool refused_tmpfile(int flags) {
  if (!in_target || !refuse_tmpfile || (flags & O_TMPFILE) != O_TMPFILE) return false;
  note("O_TMPFILE refused\n");
  errno = EOPNOTSUPP;
  return true;
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = va_arg(args, mode_t);
  va_end(args);
  if (refused_tmpfile(flags)) return -1;
  static auto real = FORWARD("open", int (*)(const char*, int, ...));
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = va_arg(args, mode_t);
  va_end(args);
  if (refused_tmpfile(flags)) return -1;
  static auto real = FORWARD("open64", int (*)(const char*, int, ...));
  return real(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = va_arg(args, mode_t);
  va_end(args);
  if (refused_tmpfile(flags)) return -1;
  static auto real = FORWARD("openat", int (*)(int, const char*, int, ...));
  return real(directory, path, flags, mode);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  if (in_target && refuse_acl && std::strcmp(name, "system.posix_acl_access") == 0) {
    note("access control list refused\n");
    errno = EOPNOTSUPP;
    return -1;
  }
  static auto real = FORWARD("fsetxattr", int (*)(int, const char*, const void*, size_t, int));
  return real(fd, name, value, size, flags);
}

#ifdef FAIL_ALLOCATIONS
// The C library's own entry points, which it exports for replacements such
// as this one; operator new and the C++ library allocate through malloc.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t size) { return fails_now() ? nullptr : __libc_malloc(size); }
void free(void* p) { __libc_free(p); }
void* calloc(size_t n, size_t size) { return fails_now() ? nullptr : __libc_calloc(n, size); }
void* realloc(void* p, size_t size) {
  if (p != nullptr && size == 0) return __libc_realloc(p, size);
  return fails_now() ? nullptr : __libc_realloc(p, size);
}
void* reallocarray(void* p, size_t n, size_t size) {
  size_t bytes = 0;
  if (__builtin_mul_overflow(n, size, &bytes)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(p, bytes);
}
void* memalign(size_t alignment, size_t size) { return fails_now() ? nullptr : __libc_memalign(alignment, size); }
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  if (fails_now()) return ENOMEM;
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
void* valloc(size_t size) { return memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size); }
void* pvalloc(size_t size) {
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return memalign(page, (size + page - 1) / page * page);
}

// A process that ends through _exit (a worker) runs no destructor.
[[noreturn]] void _exit(int status) {
  write_count();
  syscall(SYS_exit_group, status);
  __builtin_unreachable();
}
#endif

}  // extern "C"
