#include "base/diagnostics.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/exit_path.h"
#include "platform/decompressor_pipes.h"
#include "platform/platform.h"
#include "platform/safe_replace.h"

DiagnosticState g_diag;
volatile std::sig_atomic_t g_error_fd = STDERR_FILENO;

namespace {

constexpr std::size_t kFormatBuffer = 512;
// Stands in for a line length of 0, because wrap_print already takes width 0 as the request to end
// the line.
constexpr uint32_t kUnlimitedWidth = 0xFFFFFFFFu;
constexpr const char* kHelpLine = "  (For help on all errors and warnings, see Quorix's docs/errors.html)\n";

// strchr would also find the terminating NUL, so a letter of '\0' is refused first; a null set
// shows nothing.
bool has_letter(const char* set, char letter) {
  return set != nullptr && letter != '\0' && std::strchr(set, letter) != nullptr;
}

// The text of a message, formatted into a fixed buffer; vsnprintf never
// writes past it, so an over-long message is simply cut at 511 characters.
struct MessageText {
  char text[kFormatBuffer];
  MessageText(const char* format, va_list args) { std::vsnprintf(text, kFormatBuffer, format, args); }
};

// One message on its way to the error stream: gathered whole, wrapped
// lines, banner and help line included, and handed to the stream in one
// write when it ends. The streams are unbuffered, so nothing of it waits
// in stdio after that: a decompressor writing its own text to the same
// descriptor, the progress line and the signal report (which is written
// straight to the descriptor by the handler) meet whole messages only.
// Only a message longer than the room goes out in more than one write.
class MessageOut {
 public:
  explicit MessageOut(std::FILE* stream) : stream_(stream) {}
  ~MessageOut() { write_out(); }
  MessageOut(const MessageOut&) = delete;
  MessageOut& operator=(const MessageOut&) = delete;

  void add(char c) {
    if (length_ == sizeof text_) write_out();
    text_[length_++] = c;
  }
  void add(const char* text) {
    for (std::size_t left = std::strlen(text); left > 0;) {
      if (length_ == sizeof text_) write_out();
      std::size_t piece = std::min(left, sizeof text_ - length_);
      std::memcpy(text_ + length_, text, piece);
      length_ += piece;
      text += piece;
      left -= piece;
    }
  }

 private:
  void write_out() {
    if (length_ > 0) std::fwrite(text_, 1, length_, stream_);
    length_ = 0;
  }

  std::FILE* stream_;
  std::size_t length_ = 0;
  char text_[8192];
};

void wrap_text(MessageOut& out, uint32_t width, const char* text) {
  DiagnosticState& d = g_diag;
  const char* start = text;
  const char* end = text;
  while (*start != '\0') {
    if (*end == ' ' || *end == '\n' || *end == '\0') {
      const char* piece = start;
      uint32_t length = static_cast<uint32_t>(end - start);
      // An empty piece (text that opens with a space, or a space just after
      // a newline) does not begin with the space under `end`: that space
      // starts the next piece.
      bool leading_space = length > 0 && *piece == ' ';
      if (d.wrap_column + length > width && (leading_space || d.last_was_space)) {
        out.add("\n  ");
        if (leading_space) {
          ++piece;
          --length;
        }
        d.last_was_space = false;
        d.wrap_column = 1;
      }
      for (const char* c = piece; c < end; ++c) {
        out.add(*c);
        d.last_was_space = (*c == ' ');
        ++d.wrap_column;
      }
      start = end;
      if (*start == '\n') {
        out.add("\n  ");
        ++start;
        d.last_was_space = false;
        d.wrap_column = 2;
      }
    }
    if (*end != '\0') ++end;
  }
}

// Formatted text wrapped at `width`.
void wrap_print(MessageOut& out, uint32_t width, const char* format, ...) __attribute__((format(printf, 3, 4)));
void wrap_print(MessageOut& out, uint32_t width, const char* format, ...) {
  va_list args;
  va_start(args, format);
  MessageText message(format, args);
  va_end(args);
  wrap_text(out, width, message.text);
}

void end_message_line(MessageOut& out) {
  out.add('\n');
  g_diag.wrap_column = 0;
  g_diag.last_was_space = false;
}

// The replacement is stored in g_diag, so it has to run before line_length is read as a width.
void unlimit_width_if_zero() {
  if (g_diag.line_length == 0) g_diag.line_length = kUnlimitedWidth;
}

// "[Tue Dec 22 02:41:08 2026] ", the CGI prefix.
void put_start_time(MessageOut& out) {
  out.add('[');
  out.add(g_diag.start_time_text);
  out.add("] ");
}

void put_banner_once(MessageOut& out) {
  if (g_diag.banner_shown) return;
  if (g_diag.cgi) put_start_time(out);
  out.add(g_diag.program_name);
  out.add(": Vantrel version ");
  out.add(platform::kVersion);
  out.add('\n');
  g_diag.banner_shown = true;
}

void put_help_once(MessageOut& out) {
  if (g_diag.help_shown) return;
  out.add(kHelpLine);
  g_diag.help_shown = true;
}

void put_fatal(MessageOut& out, uint32_t width, const char* message) {
  if (g_diag.cgi) wrap_print(out, width, "[%s] ", g_diag.start_time_text);
  wrap_print(out, width, "%s: Fatal error: ", g_diag.program_name);
  wrap_text(out, width, message);
  wrap_print(out, width, ": exiting");
  end_message_line(out);
}

const MessageCapture* g_capture = nullptr;

// A worker keeps its messages for the main process rather than writing them.
bool kept_by_capture(MessageKind kind, char letter, int number, const char* text) {
  if (g_capture == nullptr) return false;
  g_capture->on_message(g_capture->context, kind, letter, number, text);
  return true;
}

// Gives the stream without erasing anything, which erase_status_line needs in order to write the
// erase sequence itself.
std::FILE* current_stream() { return g_diag.stream != nullptr ? g_diag.stream : stderr; }

}  // namespace

std::FILE* error_stream() {
  if (g_diag.status_line_shown) erase_status_line();
  return current_stream();
}

// Carriage return, then "erase to the end of the line": the terminal's
// cursor goes back to where the status line started.
void erase_status_line() {
  if (!g_diag.status_line_shown) return;
  g_diag.status_line_shown = false;
  set_report_erases_line(false);
  std::fputs("\r\033[K", current_stream());
}

std::string fitted_status_line(const char* text, int columns) {
  // A terminal of unknown width is taken to be of the usual 80 columns.
  constexpr int kUsualColumns = 80;
  std::size_t room = static_cast<std::size_t>((columns > 0 ? columns : kUsualColumns) - 1);
  std::string line(text, strnlen(text, room));
  for (char& c : line) {
    if (c < ' ' || c > '~') c = '?';
  }
  return line;
}

void show_status_line(const char* text) {
  std::FILE* stream = error_stream();
  std::fputs(fitted_status_line(text, platform::terminal_columns(stream)).c_str(), stream);
  std::fflush(stream);
  g_diag.status_line_shown = true;
  set_report_erases_line(true);
}


// Goes through error_stream, so asking also erases a standing status line.
bool error_stream_is_stderr() { return error_stream() == stderr; }

void set_error_stream(std::FILE* stream) {
  // The descriptor is published before the stream, so a signal in between
  // writes to the new file rather than to one about to be closed.
  std::FILE* target = stream != nullptr ? stream : stderr;
  int fd = fileno(target);
  g_error_fd = fd >= 0 ? fd : STDERR_FILENO;
  g_diag.stream = stream;
}

void close_error_stream() {
  settle_error_files();
  if (error_stream_is_stderr()) return;
  std::FILE* file = error_stream();
  set_error_stream(nullptr);
  std::fclose(file);
}

void show_banner(std::FILE* stream) {
  MessageOut out(stream);
  put_banner_once(out);
}

void write_error_text(const char* text, std::size_t length) { std::fwrite(text, 1, length, error_stream()); }

namespace {

void write_warning(char letter, int style, const char* text) {
  if (kept_by_capture(MessageKind::kWarning, letter, style, text)) return;
  unlimit_width_if_zero();
  MessageOut out(error_stream());
  uint32_t width = g_diag.line_length;
  put_banner_once(out);
  if (g_diag.cgi) wrap_print(out, width, "[%s] ", g_diag.start_time_text);
  if (style == kStyleContinuation)
    wrap_print(out, width, "%s: ...cont..: ", g_diag.program_name);
  else
    wrap_print(out, width, "%s: Warning %c: ", g_diag.program_name, letter);
  wrap_text(out, width, text);
  end_message_line(out);
  if (style != kStyleNoHelp) put_help_once(out);
}

[[noreturn]] void write_fatal_error(const char* text) {
  if (kept_by_capture(MessageKind::kFatal, 'F', 0, text)) std::_Exit(1);
  // A held ERRFILE is settled first, so that the message goes where the
  // others went and to standard error once only.
  settle_error_files();
  unlimit_width_if_zero();
  std::FILE* stream = error_stream();
  {
    MessageOut out(stream);
    put_banner_once(out);
    put_fatal(out, g_diag.line_length, text);
    put_help_once(out);
  }
  if (stream != stderr) {
    MessageOut repeat(stderr);
    put_fatal(repeat, 78, text);
  }
  exit_cleanup(1);
}

void write_debug(char letter, const char* text) {
  if (kept_by_capture(MessageKind::kDebug, letter, 0, text)) return;
  MessageOut out(error_stream());
  put_banner_once(out);
  if (g_diag.cgi) {
    put_start_time(out);
    out.add(g_diag.program_name);
    out.add(": Debug ");
  }
  out.add(letter);
  out.add(": ");
  out.add(text);
  out.add('\n');
}

void write_column_marker(char letter, int column) {
  if (kept_by_capture(MessageKind::kColumnMarker, letter, column, "")) return;
  MessageOut out(error_stream());
  out.add(letter);
  out.add(": ");
  for (int i = 0; i < column; ++i) out.add(' ');
  out.add("*\n");
}

}  // namespace

void warning(char letter, int style, const char* format, ...) {
  if (!warning_enabled(letter)) return;
  va_list args;
  va_start(args, format);
  MessageText message(format, args);
  va_end(args);
  write_warning(letter, style, message.text);
}

void fatal_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  MessageText message(format, args);
  va_end(args);
  write_fatal_error(message.text);
}

void debug_message(char letter, const char* format, ...) {
  if (!debug_enabled(letter)) return;
  va_list args;
  va_start(args, format);
  MessageText message(format, args);
  va_end(args);
  write_debug(letter, message.text);
}

void debug_column_marker(char letter, int column) {
  if (debug_enabled(letter)) write_column_marker(letter, column);
}

void capture_messages(const MessageCapture* capture) { g_capture = capture; }

void replay_message(MessageKind kind, char letter, int number, const char* text) {
  switch (kind) {
    case MessageKind::kWarning:
      write_warning(letter, number, text);
      break;
    case MessageKind::kDebug:
      write_debug(letter, text);
      break;
    case MessageKind::kColumnMarker:
      write_column_marker(letter, number);
      break;
    case MessageKind::kFatal:
      write_fatal_error(text);
      break;
    case MessageKind::kPassedOn:
      platform::pass_on_decompressor_text(text, std::strlen(text));
  }
}

bool debug_enabled(char letter) { return has_letter(g_diag.debug_classes, letter); }
bool warning_enabled(char letter) { return has_letter(g_diag.warning_classes, letter); }

void flush_standard_output() {
  // Cleared so that a reason left by some earlier call is not reported; if it is still 0 after a
  // failure, EIO is named instead.
  errno = 0;
  bool flushed = std::fflush(stdout) == 0;
  if (flushed && !std::ferror(stdout)) return;
  // The buffer may have been lost at an earlier write, leaving the flush
  // nothing to fail on.
  fatal_error("Failed to write standard output: %s", std::strerror(errno != 0 ? errno : EIO));
}

const char* failure_reason(int error) {
  static char text[128];
  if (error == 0 || error == ENOENT) return "";
  std::snprintf(text, sizeof text, ": %s", std::strerror(error));
  return text;
}

namespace {

// An ERRFILE named before the run knew every file it reads and writes:
// open, untouched, its messages kept aside until it is settled.
struct HeldErrorFile {
  std::string path;
  int fd = -1;
  bool created = false;  // the open made the file
  ErrorFileCheck check{nullptr, nullptr};
  // Where its messages go meanwhile: a file with no name where one can be
  // had, which a signal handler can copy from; else memory, through
  // `memory` and `memory_size` (so the record never moves).
  std::FILE* held = nullptr;
  char* memory = nullptr;
  std::size_t memory_size = 0;
  std::string text;   // what was held, read back at the settling
  int replaced = -1;  // the held file that was the stream before it, or -1
  bool refused = false;
  const char* kind = nullptr;
  std::string clash;
};

std::vector<std::unique_ptr<HeldErrorFile>> g_held;
int g_current_held = -1;  // the held file that is the stream now, or -1
bool g_files_settled = false;
bool g_settling = false;

void forget_held_files() {
  release_error_texts();
  for (auto& file : g_held) {
    if (file->held != nullptr) std::fclose(file->held);
    std::free(file->memory);
    if (file->fd >= 0) ::close(file->fd);
  }
  g_held.clear();
  g_current_held = -1;
}

// Makes `next` (null: standard error) the stream. The old one is closed
// when it is a file being written; a held one stays open until it is
// settled.
void switch_stream(std::FILE* next, int next_held) {
  std::FILE* old = current_stream();
  bool old_held = g_current_held >= 0;
  g_current_held = next_held;
  set_current_error_text(next_held);
  set_error_stream(next);
  // A signal before the settling finds where its report goes among the
  // held texts; nothing reaches a held file's own scratch copy.
  if (next_held >= 0) g_error_fd = STDERR_FILENO;
  if (old != stderr && old != next && !old_held) std::fclose(old);
}

// What was held for the file, read back once it is settled.
void read_held_text(HeldErrorFile& file) {
  std::fflush(file.held);
  int fd = fileno(file.held);
  if (fd < 0) {
    file.text.assign(file.memory, file.memory_size);
    return;
  }
  char block[4096];
  for (long got; (got = platform::read_at(fd, block, sizeof block, file.text.size())) > 0;)
    file.text.append(block, static_cast<std::size_t>(got));
}

bool clashes(HeldErrorFile& file) {
  return file.check.clashes != nullptr &&
         file.check.clashes(file.check.context, file.path.c_str(), file.fd, &file.kind, &file.clash);
}

// A file made only to be an ERRFILE that may not be goes again, so that
// the run sees the files it would have seen without it.
void drop_refused(HeldErrorFile& file) {
  if (file.created && platform::names_open_file(file.path.c_str(), file.fd)) ::unlink(file.path.c_str());
  ::close(file.fd);
  file.fd = -1;
  if (!file.text.empty()) platform::write_all(STDERR_FILENO, file.text.data(), file.text.size());
}

// An accepted file gets what was held for it; the one that stays the
// stream is written from here on, unbuffered.
void accept_held(HeldErrorFile& file, bool stays_current) {
  platform::write_from_start(file.fd, file.text.data(), file.text.size());
  std::FILE* stream = stays_current ? ::fdopen(file.fd, "w") : nullptr;
  if (stream == nullptr) {
    ::close(file.fd);
  } else {
    std::setvbuf(stream, nullptr, _IONBF, 0);
    set_error_stream(stream);
  }
  file.fd = -1;
}

}  // namespace

void refuse_error_file(const char* path, const char* kind, const char* name) {
  warning('F', kStyleNormal, "ERRFILE %s would overwrite %s %s: ignoring it", path, kind, name);
}

void redirect_errors(const char* path, const ErrorFileCheck* check) {
  if (path == nullptr) {
    if (error_stream_is_stderr()) return;
    debug_message('F', "Opening stderr as new ERRFILE");
    warning('E', kStyleNormal, "Redirecting future diagnostic messages to stderr");
    switch_stream(nullptr, -1);
    return;
  }
  auto file = std::make_unique<HeldErrorFile>();
  file->path = path;
  file->fd = platform::open_for_writing_kept(path, file->created);
  if (file->fd >= 0) {
    file->held = platform::open_scratch_stream();
    if (file->held == nullptr) file->held = platform::open_memory_stream(&file->memory, &file->memory_size);
    if (file->held == nullptr) {
      int error = errno;
      drop_refused(*file);
      errno = error;
    }
  }
  if (file->held == nullptr) {
    warning('F', kStyleNormal, "Failed to open ERRFILE %s%s: ignoring it", path, failure_reason(errno));
    return;
  }
  if (check != nullptr) file->check = *check;
  debug_message('F', "Opening %s as new ERRFILE", path);
  warning('E', kStyleNormal, "Redirecting future diagnostic messages to %s", path);
  file->replaced = g_current_held;
  std::FILE* held = file->held;
  hold_error_text(fileno(held), file->fd);
  g_held.push_back(std::move(file));
  switch_stream(held, static_cast<int>(g_held.size()) - 1);
  if (g_files_settled) settle_error_files();
}

void note_run_file(const char* name) {
  for (std::size_t i = 0; i < g_held.size(); ++i) {
    const HeldErrorFile& file = *g_held[i];
    if (file.path == name || platform::same_file(file.path.c_str(), name) || platform::names_open_file(name, file.fd))
      mark_error_text_clear(static_cast<int>(i), false);
  }
}

void settle_error_files() {
  g_files_settled = true;
  // A fatal error or the way out while settling finds the files as they are.
  if (g_held.empty() || g_settling) return;
  g_settling = true;
  // A signal meanwhile would find the files half settled.
  platform::hold_signals();
  for (auto& file : g_held) {
    read_held_text(*file);
    file->refused = clashes(*file);
  }
  // A refused file hands the stream back to the one it replaced.
  int current = g_current_held;
  while (current >= 0 && g_held[current]->refused) current = g_held[current]->replaced;
  if (g_current_held >= 0) set_error_stream(nullptr);
  g_current_held = -1;
  for (std::size_t i = 0; i < g_held.size(); ++i) {
    HeldErrorFile& file = *g_held[i];
    if (file.refused)
      drop_refused(file);
    else
      accept_held(file, static_cast<int>(i) == current);
  }
  release_error_texts();
  platform::release_signals();
  for (auto& file : g_held) {
    if (file->refused) refuse_error_file(file->path.c_str(), file->kind, file->clash.c_str());
  }
  forget_held_files();
  g_settling = false;
}

void diagnostics_reset() {
  g_capture = nullptr;
  if (g_current_held >= 0) set_error_stream(nullptr);
  forget_held_files();
  g_files_settled = false;
  g_settling = false;
  std::FILE* old = g_diag.stream;
  char* warnings = g_diag.warning_classes;
  char* debugs = g_diag.debug_classes;
  g_diag = DiagnosticState{};
  set_error_stream(nullptr);
  g_diag.warning_classes = warnings;
  g_diag.debug_classes = debugs;
  if (old != nullptr && old != stderr) std::fclose(old);
}
