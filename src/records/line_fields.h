// The values of the logfile line being parsed, and the pools that hold its
// strings.
#pragma once

#include <cstdint>

#include "base/mem_pool.h"
#include "records/settings.h"

// Each string is the most recent carve of its pool: the kind strings of
// field_pools[kind], the query of args_pool, the secondary host of
// secondary_host_pool.
struct LineFields {
  char* strings[kItemKinds] = {};
  char* query = nullptr;
  char* secondary_host = nullptr;
  int32_t year = 0;  // full year
  int32_t month = 0; // 0 = January
  int32_t day = 0;
  int32_t hour = 0;
  int32_t minute = 0;
  char am_pm = 0;    // 'a' or 'p'
  uint32_t unix_time = 0;
  uint32_t proc_time = 0;  // milliseconds
  int32_t status = 0;      // 1000: a status word that means no status
  double bytes = 0;
  // What a header line (%x) made the logfile's formats.
  FormatList* header_formats = nullptr;
};

extern LineFields g_fields;

// The pools of the line being parsed: reset after every line, so they hold
// only the strings of one line.
extern MemPool field_pools[kItemKinds];
extern MemPool args_pool;
extern MemPool secondary_host_pool;
void init_field_pools();

// The field pools hold nothing but the strings of the line being read, so
// every line gives them back when it is done with and memory stays flat
// over any number of lines. The line loop marks them before a logfile's
// first line.
void mark_line_pools();
// The line is done with: its strings go back to the mark. The query and the
// secondary host have no presence slot, so they are also forgotten: a
// format without them must find them empty, not left over from a line of
// another format.
void release_line_strings();

// No line parsed: the fields, their pools and the pools' marks as at
// start-up. Tests run many logfiles in one process and start
// from here.
void line_fields_reset();
