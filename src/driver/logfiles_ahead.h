// Small logfiles read ahead, each whole, by worker processes while the main
// process reads the ones before them; their results are taken in the
// configured order, so that every message, progress line, statistic and
// overlap warning comes as one process reading them in turn gives it.
#pragma once

#include "records/settings.h"

class LogfilesAhead {
 public:
  // Reading ahead needs every logfile's meaning to be settled before it is
  // read: none of the run's logfiles may take its formats from its own
  // lines (header or first-line formats).
  explicit LogfilesAhead(Settings& s);
  ~LogfilesAhead();
  LogfilesAhead(const LogfilesAhead&) = delete;
  LogfilesAhead& operator=(const LogfilesAhead&) = delete;

  // The main process is about to read `entry`: workers start on the
  // logfiles after it that may be read apart (plain regular files below the
  // chunk threshold, not standard input, not through a decompressor), as
  // many at a time as there are other readers.
  void start_after(const LogfileEntry& entry);
  // Whether a worker read `entry`: its messages and progress lines have
  // been given and its counts taken; `opened` says whether it could be
  // opened at all (else it is done with). False leaves it to the main
  // process.
  bool take(LogfileEntry& entry, bool& opened);

 private:
  struct Ahead;
  Settings& s_;
  bool allowed_ = false;
  Ahead* ahead_;
};
