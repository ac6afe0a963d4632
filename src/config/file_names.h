// Where the program looks for the files its configuration names.
#pragma once

// A name containing ':', '\' or '/' is kept as given. Otherwise it is put in
// the directory part of `base`, or of the program path as typed when there
// is no base (the current directory when the path has none). With no base
// and a subdirectory, the name is one of the program's own data files and is
// looked for in that subdirectory beside the running executable.
// Returns a string from xalloc.
char* name_in_progdir(const char* base, const char* subdirectory, const char* name);

// The file an OUTFILE value names: beside the program, unless it is "-" or
// "stdout" (any case), which stay as written. Returns a string from xalloc.
char* outfile_path(const char* outfile);

// "-" exactly, or "stdin" in any case.
bool names_stdin(const char* name);
