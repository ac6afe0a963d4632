// The end-to-end cases of an arm64 build run it through this program, a
// native one built beside it, which stands in the case's directory as
// ./vantrel and starts the binary under qemu-user (no binfmt_misc here)
// against the C library and loader of the arm64 sysroot.
//
// The program names itself and finds its default configuration by the
// name it was started by (`exec -a NAME`, `./vantrel`), which a script in
// this place would never see: the kernel gives a script its own path
// instead. So it is a program, and passes its argv[0] on (qemu's -0). A
// library preloaded for the case is the program's: it goes to the guest
// (-E), and as this program is linked statically the machine's loader
// never tries to load it here.
//
// Built with -DQEMU_SYSROOT="DIR" -DQEMU_BINARY="PATH".
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  char** args = calloc((size_t)argc + 8, sizeof *args);
  char* preload = NULL;
  const char* given = getenv("LD_PRELOAD");
  if (args == NULL) return 127;
  int n = 0;
  args[n++] = "qemu-aarch64";
  args[n++] = "-L";
  args[n++] = QEMU_SYSROOT;
  args[n++] = "-0";
  args[n++] = argv[0];
  if (given != NULL && given[0] != '\0') {
    preload = malloc(strlen("LD_PRELOAD=") + strlen(given) + 1);
    if (preload == NULL) return 127;
    strcpy(preload, "LD_PRELOAD=");
    strcat(preload, given);
    args[n++] = "-E";
    args[n++] = preload;
    unsetenv("LD_PRELOAD");
  }
  args[n++] = QEMU_BINARY;
  for (int i = 1; i < argc; ++i) args[n++] = argv[i];
  args[n] = NULL;
  execvp(args[0], args);
  perror("qemu-aarch64");
  return 127;
}
