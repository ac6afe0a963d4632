// Where the program looks for the files its configuration names.
#pragma once

#include <string>

// A name containing ':', '\' or '/' is kept as given. Otherwise it is put in
// the directory part of `base`, or of the program path as typed when there
// is no base (the current directory when the path has none). With no base
// and a subdirectory, the name is one of the program's own data files and is
// looked for by program_data_path from the running executable.
// Returns a string from xalloc.
char* name_in_progdir(const char* base, const char* subdirectory, const char* name);

// Where one of the program's own data files is, for an executable in
// `executable_dir` (with its trailing '/'): in `subdirectory` beside it (a
// build tree), else where an install puts it, share/vantrel/`subdirectory`
// under the directory above (prefix/bin/vantrel beside prefix/share/).
// The first place that holds the file wins; when none does, the first whose
// directory exists, so that a message names a place that could hold it.
std::string program_data_path(const std::string& executable_dir, const char* subdirectory, const char* name);

// The file an OUTFILE value names: beside the program, unless it is "-" or
// "stdout" (any case), which stay as written. Returns a string from xalloc.
char* outfile_path(const char* outfile);
