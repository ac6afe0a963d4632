#include "input/line_chunks.h"

#include <algorithm>
#include <string>

#include "input/format_items.h"
#include "platform/platform.h"

namespace {

// The window a cut at `at` is judged from: a long line's worth on each side.
constexpr uint64_t kBehind = kLongLine + 1;
constexpr uint64_t kAhead = 2 * kLongLine + 2;

// The first position at or after `from` that follows a run of line ends
// within the window, or `end` when there is none.
uint64_t next_line_start(const char* window, uint64_t window_start, uint64_t from, uint64_t end) {
  for (uint64_t at = std::max<uint64_t>(from, window_start + 1); at < end; ++at) {
    if (is_line_end(window[at - 1 - window_start]) && !is_line_end(window[at - window_start])) return at;
  }
  return end;
}

// Fills `window` from `offset` of the file; false when the file ends first
// or cannot be read.
bool read_whole(int fd, std::string& window, uint64_t offset) {
  return platform::read_full_at(fd, window.data(), window.size(), offset) == static_cast<long>(window.size());
}

// Whether the format reads a header line; the first line telling the
// format by its look counts only with `detection_too`.
bool reads_a_header(const LogFormat& format, bool detection_too) {
  for (const FormatItem* item = format.items; item != nullptr && item->descriptor != nullptr; item = item->next) {
    if (descriptor_row(*item) != kRowHeader) continue;
    if (detection_too || (item->arg != '0' && item->arg != '1')) return true;
  }
  return false;
}

// Whether an item before the format's last one takes a CR or LF (as a
// literal, a line end or the end of a field), so that one record goes on
// past a line end: a cut there would part it.
bool reads_past_line_end(const LogFormat& format) {
  for (const FormatItem* item = format.items; item != nullptr && item->descriptor != nullptr; item = item->next) {
    bool last = item->next == nullptr || item->next->descriptor == nullptr;
    if (!last && descriptor_row(*item) != kRowHeader && is_line_end(static_cast<char>(item->arg))) return true;
  }
  return false;
}

}  // namespace

bool safe_cut(const char* window, uint64_t window_start, std::size_t length, uint64_t at, uint64_t size) {
  uint64_t window_end = window_start + length;
  if (at <= window_start || at >= window_end || at >= size) return false;
  auto byte = [&](uint64_t position) { return window[position - window_start]; };
  if (!is_line_end(byte(at - 1)) || is_line_end(byte(at))) return false;
  // The line before: back over its run of line ends, then to the end of
  // the line before it (or the start of the file).
  uint64_t p = at - 1;
  while (p > window_start && is_line_end(byte(p - 1))) --p;
  while (p > window_start && !is_line_end(byte(p - 1))) --p;
  bool reached_previous_end = p == 0 || (p > window_start && is_line_end(byte(p - 1)));
  if (!reached_previous_end || at - p >= kLongLine) return false;
  // The line that starts here, with its run of line ends.
  uint64_t q = at;
  while (q < window_end && !is_line_end(byte(q))) ++q;
  while (q < window_end && is_line_end(byte(q))) ++q;
  bool reached_next_start = q < window_end || window_end >= size;
  return reached_next_start && q - at < kLongLine;
}

uint64_t first_safe_cut(const char* window, uint64_t window_start, std::size_t length, uint64_t from, uint64_t size) {
  uint64_t end = window_start + length;
  uint64_t at = next_line_start(window, window_start, from, end);
  while (at < end && !safe_cut(window, window_start, length, at, size)) at = next_line_start(window, window_start, at + 1, end);
  return at;
}

ChunkCuts::ChunkCuts(std::FILE* stream, uint64_t size, uint64_t chunk_bytes)
    : fd_(fileno(stream)), size_(size), chunk_bytes_(std::max<uint64_t>(chunk_bytes, 1)) {}

ChunkCuts::ChunkCuts(std::FILE* stream, uint64_t size, std::vector<uint64_t> wanted)
    : fd_(fileno(stream)), size_(size), wanted_(std::move(wanted)) {}

uint64_t ChunkCuts::next_wanted() {
  if (chunk_bytes_ != 0) return last_ >= size_ ? size_ : (last_ / chunk_bytes_ + 1) * chunk_bytes_;
  while (next_in_wanted_ < wanted_.size() && wanted_[next_in_wanted_] <= last_) ++next_in_wanted_;
  return next_in_wanted_ < wanted_.size() ? wanted_[next_in_wanted_] : size_;
}

uint64_t ChunkCuts::next(uint64_t from) {
  uint64_t wanted = next_wanted();
  last_ = wanted >= size_ ? size_ : first_cut_from(std::max({wanted, from, last_ + 1}));
  return last_;
}

uint64_t ChunkCuts::first_cut_from(uint64_t from) {
  while (from < size_) {
    // A cut needs a long line's worth of the file on each side of it.
    if (from >= limit_ || (window_start_ > 0 && from < window_start_ + kBehind)) {
      window_start_ = from - std::min(from, kBehind);
      std::size_t length = static_cast<std::size_t>(std::min<uint64_t>(size_ - window_start_, kBehind + 4 * kAhead));
      window_.resize(length);
      if (!read_whole(fd_, window_, window_start_)) {  // the file shrank
        limit_ = 0;
        return size_;
      }
      uint64_t window_end = window_start_ + length;
      limit_ = window_end >= size_ ? size_ : window_end - kLongLine - 1;
    }
    uint64_t at = next_line_start(window_.data(), window_start_, from, limit_);
    while (at < limit_ && !safe_cut(window_.data(), window_start_, window_.size(), at, size_))
      at = next_line_start(window_.data(), window_start_, at + 1, limit_);
    if (at < limit_) return at;
    from = std::max(limit_, from + 1);
  }
  return size_;
}

std::vector<uint64_t> chunk_starts(std::FILE* stream, uint64_t size, const std::vector<uint64_t>& wanted) {
  std::vector<uint64_t> starts{0};
  ChunkCuts cuts(stream, size, wanted);
  for (uint64_t at = cuts.next(); at < size; at = cuts.next()) starts.push_back(at);
  return starts;
}

bool formats_allow_cuts(const FormatList* formats) {
  for (const LogFormat* format = formats; format != nullptr; format = format->next) {
    if (reads_a_header(*format, true) || reads_past_line_end(*format)) return false;
  }
  return true;
}

bool formats_may_allow_cuts(const FormatList* formats) {
  for (const LogFormat* format = formats; format != nullptr; format = format->next) {
    if (reads_a_header(*format, false) || reads_past_line_end(*format)) return false;
  }
  return true;
}
