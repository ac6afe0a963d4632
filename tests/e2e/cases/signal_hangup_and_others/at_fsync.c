/* Sends this process the signal numbered in SIGNAL_AT_FSYNC once a file it
   writes is flushed to the disk: the moment the new report is written and
   not yet in the old one's place. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

int fsync(int fd) {
  int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  int result = real(fd);
  const char *number = getenv("SIGNAL_AT_FSYNC");
  if (number != NULL) kill(getpid(), atoi(number));
  return result;
}
