// The one line buffer every reader shares, and the values of the logfile
// line being parsed.
#pragma once

#include <cstdint>

#include "base/mem_pool.h"
#include "config/settings.h"

// A window of the input over the storage of the shared line buffer
// (config_reader's line_buffer, kLineBufferSize bytes plus kLineBufferSpare). The
// byte at data_end is always writable: scans stop on a sentinel there.
struct LineBuffer {
  char* buf_start = nullptr;
  char* data_end = nullptr;
  char* refill_mark = nullptr;  // data_end - 30
  char* line_start = nullptr;   // every format attempt starts here
  char* cursor = nullptr;       // null: nothing read yet from this file
};

extern LineBuffer g_line;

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
};

extern LineFields g_fields;

// The pools of the line being parsed: reset after every line, so they hold
// only the strings of one line.
inline constexpr int kItemKindCount = 6;
extern MemPool field_pools[kItemKindCount];
extern MemPool args_pool;
extern MemPool secondary_host_pool;
void init_field_pools();

// Nothing read yet and no line parsed: the window, the fields and their
// pools as at start-up. Tests run many logfiles in one process and start
// from here.
void line_fields_reset();
