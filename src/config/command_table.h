// The table of configuration commands: every keyword bound to the handler
// that applies it and the field that handler writes.
#pragma once

#include <cstdint>

#include "records/settings.h"

// arg_count: 0-2 arguments found on a line, 3 more than two (only two passed);
// negative values mark where a command came from.
enum ArgSource : int {
  kFromDefaults = -1,     // compile-time defaults, or a file the program feeds in
  kFromCommandLine = -2,  // a command-line option
  kInternalCall = -3,     // applied without argument checks
};

using CommandHandler = void (*)(Settings& s, void* target, const char* keyword, char* arg1, char* arg2,
                                int arg_count);
using TargetOf = void* (*)(Settings& s);

// What the dispatcher does besides calling the handler, for the commands
// that do more than set their field.
enum CommandExtra : uint8_t {
  kHandlerOnly = 0,
  // A description after the domain first makes an output alias of the Domain
  // Report; the handler then sees the domain alone.
  kDescribedSubdomain,
  // Once the handler has checked the argument, the file it names is read.
  kReadsFile,
};

struct CommandEntry {
  const char* keyword;
  CommandHandler handler;
  TargetOf target;  // null for the handlers that find their own lists and streams
  CommandExtra extra = kHandlerOnly;
};

inline constexpr int kCommandCount = 519;
extern const CommandEntry kCommandTable[kCommandCount];

// The entry for an upper-case keyword, or null.
const CommandEntry* find_command(const char* keyword);
