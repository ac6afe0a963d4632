// Plain files read line by line: configuration, language, domains and
// descriptions files, and standard input in their place.
#pragma once

#include <cstdio>

// "-" alone.
bool is_dash(const char* name);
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

// Reads one physical line to `write_position`, skipping empty lines, with
// room for `room` bytes of text and its NUL: -1 at end of input, 0 when the
// line was cut at the room's end, 1 otherwise.
int aux_read_line(std::FILE* stream, char* write_position, int room);
