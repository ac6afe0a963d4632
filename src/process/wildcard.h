// Wildcard patterns: '*' matches any run of bytes (none included), '?'
// exactly one byte, every other byte itself. No escapes; case counts.
#pragma once

// With a vector (kMatchVectorSize integers, see process/regex.h), pair k
// receives the offsets of what the (k+1)-th run of stars matched: the first
// run takes the shortest text that lets the rest match, the runs between are
// settled left to right the same way, and the last takes what the fixed tail
// leaves. Only the first 15 runs are recorded. The vector may be null.
bool wildmatch(const char* text, const char* pattern, int* vector);

// The same test on [start, end), which need not be NUL-terminated.
bool wildmatch_range(const char* start, const char* end, const char* pattern);
