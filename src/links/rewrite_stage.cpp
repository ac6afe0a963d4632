#include "links/rewrite_stage.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "base/diagnostics.h"
#include "base/exit_path.h"
#include "config/file_names.h"
#include "config/languages.h"
#include "config/run_values.h"
#include "links/report_scan.h"
#include "platform/safe_replace.h"

namespace {

constexpr ReportId kKeptReports[] = {kSearchQueryReport, kFailureReport};

// What the collect pass saw of the report. The rewrite replaces only that
// file, unchanged: same file, same size, same modification time.
platform::FileIdentity collected;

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

// The refusals of a report at start-up, shared by the precondition and the
// collect pass that reads it.
[[noreturn]] void refuse_report(const char* name, const struct stat& status) {
  if (names_special_file(status))
    fatal_error("Output file %s is not a regular file: cannot update its links", name);
  fatal_error("Output file %s does not exist: cannot update its links", name);
}

void replace_report(const char* name, const std::string& text) {
  platform::ReplaceOutcome outcome = platform::replace_file(name, collected, text, set_signal_cleanup_file);
  if (outcome.result == platform::ReplaceResult::kChanged) changed_meanwhile(name);
  if (outcome.result == platform::ReplaceResult::kFailed) write_failed(name, outcome.error);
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
  // is checked must be the one the collect pass will read.
  char* name = outfile_path(s.rep.outfile);
  struct stat status;
  std::FILE* file = platform::open_regular_file(name, status);
  std::free(name);
  if (file == nullptr) refuse_report(s.rep.outfile, status);
  std::fclose(file);
}

void collect_pass(Settings& s) {
  tally_reset();
  assoc_clear(SearchAssoc);
  assoc_clear(FailAssoc);
  struct stat status;
  std::FILE* file = platform::open_regular_file(s.rep.outfile, status);
  if (file == nullptr) refuse_report(s.rep.outfile, status);
  collected = platform::identity_of(status);
  {
    ReportReader reader(file);
    scan_report(reader, nullptr);
  }
  std::fclose(file);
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
  std::string text;
  bool complete = false;
  int read_error = 0;
  {
    ReportReader reader(file);
    complete = scan_report(reader, &text);
    read_error = reader.error();
  }
  std::fclose(file);
  // A read that broke off would write a cut report over the whole one.
  if (read_error != 0) write_failed(s.rep.outfile, read_error);
  // A dry run goes as far as the new text and leaves the report alone.
  if (complete && !g_run.dry_run) replace_report(s.rep.outfile, text);
}
