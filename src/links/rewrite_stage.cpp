#include "links/rewrite_stage.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/diagnostics.h"
#include "base/exit_path.h"
#include "config/file_names.h"
#include "config/languages.h"
#include "links/report_scan.h"
#include "platform/safe_replace.h"
#include "records/run_values.h"

namespace {

constexpr ReportId kKeptReports[] = {kSearchQueryReport, kFailureReport};

// What the collect pass saw of the report. The rewrite replaces only that
// file, unchanged: same file, same size, same modification and change
// times.
platform::FileIdentity collected;
// The report stays locked from the collect pass to its replacement, so that
// two runs on it cannot both rewrite it, one silently undoing the other.
int report_lock = -1;
// The new report, from the first difference from the old one to its rename,
// and whether the whole report was scanned into it.
platform::FileReplacement replacement;
bool scanned_whole = false;

[[noreturn]] void write_failed(const char* name, int error) {
  fatal_error("Failed to write output file %s: %s", name, std::strerror(error));
}

// Another process (most often the analyser's next run) wrote the report
// after the collect pass read it; lists rewritten from the old one would
// overwrite the newer report.
[[noreturn]] void changed_meanwhile(const char* name) {
  fatal_error("Output file %s changed while it was being updated: not rewriting it", name);
}

// A FIFO, device or socket: a name that exists but holds no report. A
// directory is left to fail as a missing report does.
bool names_special_file(const struct stat& status) {
  return status.st_mode != 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

[[noreturn]] void unreadable_report(const char* name, int error) {
  fatal_error("Output file %s cannot be read: %s: cannot update its links", name, std::strerror(error));
}

// The refusals of a report at start-up, shared by the precondition and the
// collect pass that reads it; `error` is why it could not be opened. Only a
// missing file "does not exist": one that is there but may not be read, a
// directory, a loop of symbolic links, a path through a file, say why.
[[noreturn]] void refuse_report(const char* name, const struct stat& status, int error) {
  if (names_special_file(status))
    fatal_error("Output file %s is not a regular file: cannot update its links", name);
  if (error == ENOENT) fatal_error("Output file %s does not exist: cannot update its links", name);
  unreadable_report(name, error);
}

void check_outcome(const char* name, const platform::ReplaceOutcome& outcome) {
  if (outcome.result == platform::ReplaceResult::kChanged) changed_meanwhile(name);
  if (outcome.result == platform::ReplaceResult::kFailed) write_failed(name, outcome.error);
}

// A run that only lists its settings leaves the report as it is: it
// neither locks it nor needs its directory to take a file. A dry run judges
// as the run it stands for: it makes both checks, and holds the lock only
// for as long as it takes to try it.
bool judges_report() { return !g_run.settings_requested; }
bool rewrites_report() { return judges_report() && !g_run.dry_run; }

[[noreturn]] void updated_by_another_run(const char* name) {
  fatal_error("Output file %s is being updated by another run", name);
}

// A run that went on without the lock could undo another's rewrite unseen.
[[noreturn]] void cannot_lock(const char* name, int error) {
  fatal_error("Output file %s cannot be locked: %s: cannot update its links", name, std::strerror(error));
}

// Locks the report open as `file`. A lock taken on a file that another run
// has just renamed away from the name would guard nothing: the name must
// still be the locked file. Where the filesystem has no locks the identity
// check before the rename is all there is. Once locked, the report's
// directory is rid of what a killed run left beside it.
void lock_report(const char* name, std::FILE* file) {
  if (report_lock >= 0) ::close(report_lock);
  // Not handed on to a decompressor, which could outlive the run.
  report_lock = ::fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
  if (report_lock < 0) cannot_lock(name, errno);
  int error = platform::lock_without_waiting(report_lock);
  if (error == EWOULDBLOCK || (error == 0 && !platform::names_open_file(name, report_lock))) {
    std::fclose(file);
    updated_by_another_run(name);
  }
  if (error != 0 && !platform::filesystem_has_no_locks(error)) cannot_lock(name, error);
  if (g_run.dry_run) {
    ::close(report_lock);
    report_lock = -1;
  } else if (error == 0) {
    platform::remove_leftover_replacements(name);
  }
}

// The first difference from the old report: the new report's file is made
// only now, so that a run that changes nothing makes none.
int begin_new_report(void* name) {
  const char* report = static_cast<const char*>(name);
  check_outcome(report, replacement.begin(report, collected, set_signal_cleanup_file));
  return replacement.fd();
}

// A dry run makes no file, but fails wherever making one would.
int judge_new_report(void* name) {
  const char* report = static_cast<const char*>(name);
  check_outcome(report, platform::check_replaceable(report, collected));
  return -1;
}

// The rewrite makes its new file beside the report; a directory that takes
// none would fail the run only after every logfile was read.
void check_directory_takes_files(const char* name) {
  std::string directory = platform::replacement_directory(name);
  int error = platform::can_create_files_in(directory.c_str());
  if (error != 0)
    fatal_error("Cannot create files in %s, the directory of output file %s: %s", directory.c_str(), name,
                std::strerror(error));
}

}  // namespace

void narrow_settings(Settings& s) {
  g_run.dns_level = 0;
  s.rep.runtime = 0;
  s.rep.gotos = 0;
  s.rep.reportspan = 0;
  s.rep.descriptions = 0;
  bool keep[kReportCount] = {};
  for (ReportId id : kKeptReports) keep[id] = true;
  for (int id = 0; id < kReportCount; ++id) {
    if (!keep[id]) s.rep.report_on[id] = 0;
  }
}

void check_preconditions(Settings& s) {
  struct Precondition {
    bool (*holds)(const Settings&);
    const char* message;
  };
  static const Precondition kPreconditions[] = {
      {[](const Settings& t) { return t.rep.output == kOutputHtml; },
       "OUTPUT type must be HTML for its URLs to be updated"},
      {[](const Settings& t) { return t.rep.language == kEnglish && t.rep.langfile == nullptr; },
       "LANGUAGE must be ENGLISH and not in a custom file."},
      {[](const Settings& t) { return t.rep.report_on[kSearchQueryReport] || t.rep.report_on[kFailureReport]; },
       "Either SEARCHQUERY or FAILURE reports must be turned on; otherwise nothing to update"},
      {[](const Settings& t) { return t.rep.outfile != nullptr && t.rep.outfile[0] != '\0'; },
       "An OUTPUT file has not been specified: cannot update its links"},
  };
  for (const Precondition& p : kPreconditions) {
    if (!p.holds(s)) fatal_error("%s", p.message);
  }
  // Finalisation puts a bare OUTFILE name beside the program; the file that
  // is checked, and named, must be the one the collect pass will read.
  char* name = outfile_path(s.rep.outfile);
  struct stat status;
  std::FILE* file = platform::open_regular_file(name, status);
  if (file == nullptr) refuse_report(name, status, errno);
  std::fclose(file);
  if (judges_report()) check_directory_takes_files(name);
  std::free(name);
}

void collect_pass(Settings& s) {
  tally_reset();
  assoc_clear(SearchAssoc);
  assoc_clear(FailAssoc);
  struct stat status;
  std::FILE* file = platform::open_regular_file(s.rep.outfile, status);
  if (file == nullptr) refuse_report(s.rep.outfile, status, errno);
  if (judges_report()) {
    lock_report(s.rep.outfile, file);
    ::fstat(fileno(file), &status);
  }
  collected = platform::identity_of(status);
  int read_error = 0;
  {
    ReportReader reader(file);
    scan_report(reader, nullptr);
    read_error = reader.error();
  }
  std::fclose(file);
  // The items after a failed read would go uncollected, and the rewrite
  // would take their links off.
  if (read_error != 0) unreadable_report(s.rep.outfile, read_error);
}

void rewrite_pass(Settings& s) {
  choose_targets(SearchAssoc, SearchLinks);
  choose_targets(FailAssoc, FailLinks);
  if (s.baseurl != nullptr) prefix_targets(SearchLinks, s.baseurl);

  struct stat status;
  std::FILE* file = platform::open_regular_file(s.rep.outfile, status);
  if (file == nullptr && (errno == ENOENT || errno == ENOTSUP)) changed_meanwhile(s.rep.outfile);
  if (file == nullptr) write_failed(s.rep.outfile, errno);
  if (!platform::same_identity(platform::identity_of(status), collected)) {
    std::fclose(file);
    changed_meanwhile(s.rep.outfile);
  }
  // The new report goes straight to its new file as it is made (the old
  // one is never held in memory beside the items it lists), and only from
  // its first difference from the old one.
  ReportOutput output;
  output.old_fd = fileno(file);
  output.open_new = rewrites_report() ? begin_new_report : judge_new_report;
  output.context = s.rep.outfile;
  int read_error = 0;
  {
    ReportReader reader(file);
    scan_report(reader, &output);
    read_error = reader.error();
  }
  // A read that broke off would write a cut report over the whole one.
  if (read_error != 0) unreadable_report(s.rep.outfile, read_error);
  if (!output.finish()) {
    // The part that matched is copied from the old report: one that no
    // longer holds it has changed.
    if (!platform::still_identical(s.rep.outfile, collected)) changed_meanwhile(s.rep.outfile);
    write_failed(s.rep.outfile, output.error);
  }
  std::fclose(file);
  g_link_tally.unchanged = output.unchanged();
  // A report left as it was must still be the one the run read, as a
  // replaced one must be.
  if (g_link_tally.unchanged && !platform::still_identical(s.rep.outfile, collected))
    changed_meanwhile(s.rep.outfile);
  // A scan that ends before the report does is a fatal error, so the
  // report was scanned whole.
  scanned_whole = true;
  if (replacement.begun()) check_outcome(s.rep.outfile, replacement.sync());
}

void replace_report(Settings& s) {
  if (replacement.begun() && scanned_whole) check_outcome(s.rep.outfile, replacement.commit());
}
