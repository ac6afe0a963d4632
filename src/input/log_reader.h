// A reader of logfile lines, as a value: its line buffer (storage, window,
// stream state, stop table), the fields of the line it is reading with
// their pools and marks, and the date it remembers from the line before.
// Every routine of the line path reads through the reader it is handed,
// so that two readers (two logfiles, two chunks of one, a worker's and the
// main process's) never meet. The reader is large (the buffer is 32 KiB)
// and is never copied.
#pragma once

#include "input/line_buffer.h"
#include "input/value_readers.h"
#include "records/line_fields.h"

struct LogReader {
  LineBuffer buffer;
  LineFields fields;
  ClfDate last_date;
};

// A logfile begins: nothing of it read yet, and the year, the status and
// the bytes at 0, as every logfile starts them.
inline void start_logfile(LogReader& reader) {
  start_new_file(reader.buffer);
  reader.fields.year = 0;
  reader.fields.status = 0;
  reader.fields.bytes = 0;
}
