// The loop over the lines of one open logfile: the formats tried on each
// line, the corrupt lines reported and passed over, and each line counted
// in the run's progress.
#pragma once

#include <cstdio>

#include "input/log_reader.h"
#include "process/line_decisions.h"
#include "process/line_processing.h"
#include "records/line_verdict.h"
#include "records/settings.h"

// One reader of the loop: the input reader that reads a line, and the
// decision state that line processing keeps for it. A worker, a chunk and
// a test each make their own; the main process keeps one for the run.
struct LoopReader {
  // A reader is made for every chunk of a logfile: its members start as
  // their own initialisers say, and the rest of its storage (the buffers,
  // the tables' slots) is not written before it is used, as it would be if
  // the whole were zeroed first.
  LoopReader() {}
  LogReader input;
  LineDecisions decisions;
};

// What becomes of a line that a format has read; the tests put a recorder here.
using LineProcessor = LineVerdict (*)(const Settings&, LineDecisions&, LineFields&, LogfileEntry&,
                                      const PresenceVector&);

// Reads the next line of the open logfile: tries its formats in order from
// the start of the line, processes the line the first one reads, reports a
// line that none reads or that processing finds corrupt, and moves on to
// the next line. A header line's formats replace the logfile's own. The
// reader's line pools must have been marked (mark_line_pools).
LineVerdict read_next_line(Settings& s, LoopReader& reader, std::FILE* stream, LogfileEntry& entry,
                           LineProcessor process = process_line);

// Whether the rest of the logfile is to be left after this verdict: its
// end, a format that cannot be told, or formats with nothing to analyse.
inline bool ends_logfile(const LineVerdict& verdict, const LogfileEntry& entry) {
  return verdict.verdict == Verdict::kEndOfInput || verdict.verdict == Verdict::kCannotDetect ||
         entry.formats == nullptr;
}

// How the reading of a logfile's lines stopped.
enum class LinesEnd {
  kMoreLines,        // only the lines that settle the formats were asked for
  kEndOfInput,
  kCannotDetect,     // its format cannot be told: it is left
  kNothingToAnalyse, // its formats need none of its items: it is left
};

// Reads lines until the logfile ends or is left; with `settle_formats`,
// only until a line that is no header line giving new formats. Each line
// as read_next_line reads it, with `process`.
LinesEnd read_lines(Settings& s, LoopReader& reader, std::FILE* stream, LogfileEntry& entry,
                    bool settle_formats = false, LineProcessor process = process_line);

// Reads the logfile to its end, or until its format turns out unusable,
// from the reader's pools as they stand. False when its format could not
// be detected: nothing of it was read.
bool read_logfile_lines(Settings& s, LoopReader& reader, std::FILE* stream, LogfileEntry& entry);
