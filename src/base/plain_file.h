// Plain files read line by line: configuration, language, domains and
// descriptions files, and standard input in their place.
#pragma once

#include <cstdio>

// "-" alone. Inline: line processing asks it of most fields.
inline bool is_dash(const char* name) { return name[0] == '-' && name[1] == '\0'; }
// "-" or "stdin" (any case): standard input rather than a file.
bool names_stdin(const char* name);
// "-" or "stdout" (any case); false for null.
bool names_stdout(const char* name);

// Opens a file (or standard input, once per run) with the warning and debug
// lines of the kind of file it is; null when it cannot be read.
std::FILE* open_plain(const char* name, const char* kind);
void close_plain(std::FILE* stream, const char* name, const char* kind);
// Gives the messages open_plain would give for a file that is left for
// another process to open; false when it could not be read.
bool check_plain(const char* name, const char* kind);
// A new run may read standard input again.
void forget_stdin_use();

// Where the lines of configuration, language, domains and descriptions
// files are read, one at a time: kAuxLineSize bytes.
inline constexpr int kAuxLineSize = 32768;
// Longest text an auxiliary line holds: the storage less its terminating NUL.
inline constexpr int kMaxLineText = kAuxLineSize - 1;
char* aux_line_storage();

// Reads one physical line to `write_position`, skipping empty lines, with
// room for `room` bytes of text and its NUL: -1 at end of input, 0 when the
// line was cut at the room's end, 1 otherwise.
int aux_read_line(std::FILE* stream, char* write_position, int room);
