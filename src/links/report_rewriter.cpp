#include "links/report_rewriter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "base/diagnostics.h"
#include "base/exit_path.h"
#include "base/mem_pool.h"
#include "config/arg_messages.h"
#include "config/file_names.h"
#include "config/languages.h"
#include "config/run_values.h"
#include "platform/platform.h"

namespace {

// The two lists the rewrite handles, in the order they are tested on a line.
struct ReportList {
  const char* anchor;
  const char* marker;
  AssocMap* keys;
  LinksMap* links;
};

const ReportList kLists[] = {
    {"<a NAME=\"searchq\">", ": search term", &SearchAssoc, &SearchLinks},
    {"<a NAME=\"fail\">", ": file", &FailAssoc, &FailLinks},
};

constexpr ReportId kKeptReports[] = {kSearchQueryReport, kFailureReport};
constexpr int kHeaderSearchLines = 10;
// Length of "<pre><tt>", which begins the header line but no item line.
constexpr std::size_t kHeaderOpening = 9;
// Length of the ": " that ends the marker's column.
constexpr std::size_t kMarkerColon = 2;
constexpr std::string_view kOldLinkStart = "<a href=";
constexpr std::string_view kOldLinkTextStart = "\">";
constexpr std::string_view kLinkEnd = "</a>";
constexpr std::string_view kListClose = "</tt>";
constexpr std::string_view kEscapedAmp = "&amp;";

// Schemes a target may carry and still be linked; anything else (javascript:,
// data: and so on) came from a request line and is never made a link.
constexpr std::string_view kLinkableSchemes[] = {"http", "https", "ftp"};

// Characters that would end the href attribute or open markup.
struct Escape {
  char character;
  const char* reference;
};
constexpr Escape kHrefEscapes[] = {
    {'&', "&amp;"}, {'"', "&quot;"}, {'\'', "&#39;"}, {'<', "&lt;"}, {'>', "&gt;"},
};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// A relative target has no scheme and stays a link.
bool linkable_target(std::string_view target) {
  std::size_t colon = target.find(':');
  if (colon == std::string_view::npos) return true;
  if (target.find_first_of("/?#") < colon) return true;
  std::string_view scheme = target.substr(0, colon);
  for (std::string_view allowed : kLinkableSchemes) {
    if (same_word(scheme, allowed)) return true;
  }
  return false;
}

void append_escaped(std::string& output, std::string_view target) {
  for (char c : target) {
    const char* reference = nullptr;
    for (const Escape& e : kHrefEscapes) {
      if (e.character == c) reference = e.reference;
    }
    if (reference != nullptr)
      output += reference;
    else
      output += c;
  }
}

void append_line(std::string* output, const ReportLine& line) {
  if (output == nullptr) return;
  *output += line.text;
  *output += line.end;
}

[[noreturn]] void write_failed(const char* name, int error) {
  fatal_error("Failed to write output file %s: %s", name, std::strerror(error));
}

// Another process (most often the analyser's next run) wrote the report
// after the collect pass read it; lists rewritten from the old one would
// overwrite the newer report.
[[noreturn]] void changed_meanwhile(const char* name) {
  fatal_error("Output file %s changed while it was being updated: not rewriting it", name);
}

// What the collect pass saw of the report. The rewrite replaces only that
// file, unchanged: same file, same size, same modification time.
struct ReportIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  timespec modified = {};
};
ReportIdentity collected;

ReportIdentity identity_of(const struct stat& status) {
  return {status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

bool is_collected_report(const struct stat& status) {
  ReportIdentity now = identity_of(status);
  return now.device == collected.device && now.inode == collected.inode && now.size == collected.size &&
         now.modified.tv_sec == collected.modified.tv_sec && now.modified.tv_nsec == collected.modified.tv_nsec;
}

// A FIFO, device or socket: a name that exists but holds no report. A
// directory is left to fail as a missing report does.
bool names_special_file(const struct stat& status) {
  return status.st_mode != 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

bool write_all(int fd, const std::string& text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file that is replaced: a symbolic link is followed to the file it
// names, so the link stays and its target gets the new text. Only a regular
// file that may be written is replaced, as writing it in place would need.
// Returns 0 or the reason it cannot be.
int file_to_replace(const char* name, std::string& real, struct stat& status) {
  char* resolved = ::realpath(name, nullptr);
  if (resolved == nullptr) return errno;
  real = resolved;
  std::free(resolved);
  if (::stat(real.c_str(), &status) != 0) return errno;
  if (S_ISDIR(status.st_mode)) return EISDIR;
  if (!S_ISREG(status.st_mode)) return ENOTSUP;  // a device or pipe is never swapped for a file
  if (::faccessat(AT_FDCWD, real.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

// The new file takes the old one's owner and group where the process may
// give them (as root), so a nightly run as root hands nobody's report to
// root; anyone else keeps at least the group when they belong to it, and
// otherwise writes the new report as their own.
int keep_owner(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return 0;
  if (errno != EPERM) return errno;
  if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0 || errno == EPERM) return 0;
  return errno;
}

int fill(int fd, const struct stat& old, const std::string& text) {
  // The owner goes first: a change of owner clears the set-user and
  // set-group bits that the mode then puts back.
  int error = keep_owner(fd, old);
  if (error == 0 && (::fchmod(fd, old.st_mode & 07777) != 0 || !write_all(fd, text) || ::fsync(fd) != 0))
    error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

// The file about to be renamed over must still be the one the collect pass
// read; the check is as late as it can be, just before the rename.
bool still_collected(const std::string& real) {
  struct stat status;
  return ::stat(real.c_str(), &status) == 0 && is_collected_report(status);
}

// Writes the new report beside the old one and renames it over it, so that
// at every moment the report holds either the whole old or the whole new text.
void replace_report(const char* name, const std::string& text) {
  std::string real;
  struct stat old;
  int error = file_to_replace(name, real, old);
  if (error == ENOENT || error == ENOTSUP || (error == 0 && !is_collected_report(old))) changed_meanwhile(name);
  if (error != 0) write_failed(name, error);
  std::string temp = directory_of(real) + "/.vantrel-XXXXXX";
  // From its creation until the rename (or the removal below) the temporary
  // file exists; an interrupt or a fatal error removes it on the way out.
  // A signal between the creation and the registration would leave it.
  platform::hold_signals();
  int fd = ::mkstemp(temp.data());
  const int create_error = errno;
  if (fd >= 0) set_signal_cleanup_file(temp.c_str());
  platform::release_signals();
  if (fd < 0) write_failed(name, create_error);
  error = fill(fd, old, text);
  const bool changed = error == 0 && !still_collected(real);
  if (error == 0 && !changed && ::rename(temp.c_str(), real.c_str()) != 0) error = errno;
  if (error != 0 || changed) ::unlink(temp.c_str());
  set_signal_cleanup_file(nullptr);
  if (changed) changed_meanwhile(name);
  if (error != 0) write_failed(name, error);
}

// Opens the report for reading only when it is a regular file, and never
// waits: a FIFO named as the report would hold the open until some writer
// came. `status` is what the name was found to be (all zero when nothing
// is there); a directory fails with EISDIR, a FIFO, device or socket with
// ENOTSUP.
std::FILE* open_report(const char* name, struct stat& status) {
  status = {};
  if (::stat(name, &status) != 0) return nullptr;
  if (!S_ISREG(status.st_mode)) {
    errno = S_ISDIR(status.st_mode) ? EISDIR : ENOTSUP;
    return nullptr;
  }
  // The name may have been given to a FIFO since the test above.
  int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  int error = 0;
  if (::fstat(fd, &status) != 0)
    error = errno;
  else if (!S_ISREG(status.st_mode))
    error = S_ISDIR(status.st_mode) ? EISDIR : ENOTSUP;
  else if (::fcntl(fd, F_SETFL, 0) != 0)
    error = errno;
  std::FILE* file = error == 0 ? ::fdopen(fd, "rb") : nullptr;
  if (file == nullptr) {
    if (error == 0) error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

// The refusals of a report at start-up, shared by the precondition and the
// collect pass that reads it.
[[noreturn]] void refuse_report(const char* name, const struct stat& status) {
  if (names_special_file(status))
    fatal_error("Output file %s is not a regular file: cannot update its links", name);
  fatal_error("Output file %s does not exist: cannot update its links", name);
}

}  // namespace

ReportReader::~ReportReader() { std::free(buffer_); }

bool ReportReader::next(ReportLine& line) {
  errno = 0;
  ssize_t length = ::getline(&buffer_, &capacity_, file_);
  if (length < 0) {
    if (std::ferror(file_)) error_ = errno != 0 ? errno : EIO;
    return false;
  }
  std::size_t size = static_cast<std::size_t>(length);
  const char* end = previous_end_;
  if (size > 0 && buffer_[size - 1] == '\n') {
    --size;
    end = "\n";
    if (size > 0 && buffer_[size - 1] == '\r') {
      --size;
      end = "\r\n";
    }
  } else if (size > 0 && buffer_[size - 1] == '\r') {
    // A last line cut off after its carriage return: the CR is the start of
    // its line end, not part of its item, or the item would change once the
    // rewrite completes the line end.
    --size;
    end = "\r\n";
  }
  line.text.assign(buffer_, size);
  line.end = end;
  previous_end_ = end;
  return true;
}

std::size_t item_column(std::size_t marker_position) {
  std::size_t column = marker_position + kMarkerColon;
  return column < kHeaderOpening ? 0 : column - kHeaderOpening;
}

std::string normalise_item(std::string_view item) {
  if (item.substr(0, kOldLinkStart.size()) == kOldLinkStart) {
    std::size_t text_start = item.find(kOldLinkTextStart);
    if (text_start != std::string_view::npos) {
      item.remove_prefix(text_start + kOldLinkTextStart.size());
      item = item.substr(0, item.find(kLinkEnd));
    }
  }
  // Collapsing as the text is copied reaches the same end as replacing
  // until none is left: a collapse leaves an "&", which can only start a new
  // "&amp;", never end one.
  std::string out;
  out.reserve(item.size());
  for (char c : item) {
    out += c;
    if (c == ';' && out.size() >= kEscapedAmp.size() &&
        std::string_view(out).substr(out.size() - kEscapedAmp.size()) == kEscapedAmp)
      out.resize(out.size() - kEscapedAmp.size() + 1);
  }
  return out;
}

void append_item_line(std::string& output, std::string_view prefix, std::string_view item,
                      const std::string* target, const char* line_end) {
  output += prefix;
  // An empty target (a failed request with an empty referrer) would link
  // the report to itself.
  if (target != nullptr && !target->empty() && linkable_target(*target)) {
    output += "<a href=\"";
    append_escaped(output, *target);
    output += "\">";
    output += item;
    output += kLinkEnd;
  } else {
    output += item;
  }
  output += line_end;
}

bool rewrite_list(ReportReader& input, std::string* output, AssocMap& keys, const LinksMap& links,
                  const char* marker) {
  ReportLine line;
  std::size_t marker_position = std::string::npos;
  for (int read = 0; read < kHeaderSearchLines && input.next(line); ++read) {
    append_line(output, line);
    marker_position = line.text.find(marker);
    if (marker_position != std::string::npos) break;
  }
  if (marker_position == std::string::npos) fatal_error("Output file doesn't seem to contain a list %s", marker);
  const std::size_t column = item_column(marker_position);

  if (input.next(line)) append_line(output, line);  // the separator
  while (input.next(line)) {
    const std::string& text = line.text;
    if (text.size() < column || (text.size() > column && text[column] == '[') || contains(text, kListClose)) {
      append_line(output, line);
      break;
    }
    std::string item = normalise_item(std::string_view(text).substr(column));
    if (output == nullptr)
      assoc_add_key(keys, item);
    else
      append_item_line(*output, std::string_view(text).substr(0, column), item, links_find(links, item), line.end);
  }
  return true;
}

bool scan_report(ReportReader& input, std::string* output) {
  bool result = true;
  ReportLine line;
  while (result && input.next(line)) {
    append_line(output, line);
    for (const ReportList& list : kLists) {
      if (contains(line.text, list.anchor)) result = rewrite_list(input, output, *list.keys, *list.links, list.marker);
    }
  }
  return result;
}

void reports_off(Settings& s) {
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
  std::FILE* file = open_report(name, status);
  std::free(name);
  if (file == nullptr) refuse_report(s.rep.outfile, status);
  std::fclose(file);
}

void collect_pass(Settings& s) {
  assoc_clear(SearchAssoc);
  assoc_clear(FailAssoc);
  struct stat status;
  std::FILE* file = open_report(s.rep.outfile, status);
  if (file == nullptr) refuse_report(s.rep.outfile, status);
  collected = identity_of(status);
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
  std::FILE* file = open_report(s.rep.outfile, status);
  if (file == nullptr && (errno == ENOENT || errno == ENOTSUP)) changed_meanwhile(s.rep.outfile);
  if (file == nullptr) write_failed(s.rep.outfile, errno);
  if (!is_collected_report(status)) {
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
  if (complete) replace_report(s.rep.outfile, text);
}
