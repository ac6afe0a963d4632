// The readers of a run's logfiles: worker processes started once, before
// the first logfile, that take the logfiles from one queue in the
// configured order as they come free, each reading a logfile whole from its
// start as the main process would (its header lines, its first line, its
// decompression). The main process takes their results in the configured
// order, so that every message, progress line, statistic and overlap
// warning comes as one process reading the logfiles in turn gives it.
#pragma once

#include "records/settings.h"

// What became of a logfile that a worker read.
struct TakenLogfile {
  bool opened = false;        // else it is done with, its failure told
  bool format_known = false;  // its format could be detected
};

class ReaderPool {
 public:
  // Starts the workers when there are readers to spare and two logfiles or
  // more that a worker may read: a regular file, plain or read through a
  // decompressor, but for a plain one large enough to be cut in chunks,
  // which the main process shares among the readers instead. A worker
  // stands for two readers while a logfile read through a decompressor is
  // among them (its inflating keeps a CPU of its own busy), and fewer than
  // two workers are not started.
  explicit ReaderPool(Settings& s);
  ~ReaderPool();
  ReaderPool(const ReaderPool&) = delete;
  ReaderPool& operator=(const ReaderPool&) = delete;

  // Whether a worker read `entry`, which is the main process's turn to
  // read: the messages of its opening and reading have been given, its
  // counts taken and its formats are those its lines left. False leaves it
  // to the main process (no worker took it, or the worker failed).
  bool take(LogfileEntry& entry, TakenLogfile& taken);
  // After the main process has written the statistics of a logfile taken
  // (close_entry with no stream): the messages of its closing (a
  // decompressor's failure), and close_entry's answer.
  bool take_closing(LogfileEntry& entry);
  // Waits for the workers to end once every logfile has been taken; the
  // counts this process kept apart while they lived go to the maps.
  void finish();

  struct Pool;

 private:
  Pool* pool_;
};
