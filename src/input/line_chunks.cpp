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

std::vector<uint64_t> chunk_starts(std::FILE* stream, uint64_t size, const std::vector<uint64_t>& wanted) {
  std::vector<uint64_t> starts{0};
  std::string window;
  uint64_t window_start = 0;
  uint64_t limit = 0;  // the window can judge the cuts before this
  auto next_wanted = wanted.begin();
  uint64_t from = 0;
  for (;;) {
    while (next_wanted != wanted.end() && *next_wanted <= starts.back()) ++next_wanted;
    if (next_wanted == wanted.end()) break;
    from = std::max(from, *next_wanted);
    if (from >= size) break;
    // A cut needs a long line's worth of the file on each side of it.
    if (from >= limit || (window_start > 0 && from < window_start + kBehind)) {
      window_start = from - std::min(from, kBehind);
      std::size_t length = static_cast<std::size_t>(std::min<uint64_t>(size - window_start, kBehind + 4 * kAhead));
      window.resize(length);
      if (!read_whole(fileno(stream), window, window_start)) break;  // the file shrank
      uint64_t window_end = window_start + length;
      limit = window_end >= size ? size : window_end - kLongLine - 1;
    }
    uint64_t at = next_line_start(window.data(), window_start, from, limit);
    while (at < limit && !safe_cut(window.data(), window_start, window.size(), at, size))
      at = next_line_start(window.data(), window_start, at + 1, limit);
    if (at >= limit) {
      from = std::max(limit, from + 1);
      continue;
    }
    starts.push_back(at);
    from = at + 1;
  }
  return starts;
}

std::vector<uint64_t> every_chunk_bytes(uint64_t size, uint64_t chunk_bytes) {
  std::vector<uint64_t> wanted;
  if (chunk_bytes == 0) return wanted;
  for (uint64_t at = chunk_bytes; at < size; at += chunk_bytes) wanted.push_back(at);
  return wanted;
}

bool formats_allow_cuts(const FormatList* formats) {
  for (const LogFormat* format = formats; format != nullptr; format = format->next) {
    for (const FormatItem* item = format->items; item != nullptr && item->descriptor != nullptr; item = item->next) {
      if (descriptor_row(*item) == kRowHeader) return false;
      bool ends_line = descriptor_row(*item) != kRowLiteral && (item->arg == '\n' || item->arg == '\r');
      bool last = item->next == nullptr || item->next->descriptor == nullptr;
      if (ends_line && !last) return false;
    }
  }
  return true;
}

bool formats_may_allow_cuts(const FormatList* formats) {
  for (const LogFormat* format = formats; format != nullptr; format = format->next) {
    for (const FormatItem* item = format->items; item != nullptr && item->descriptor != nullptr; item = item->next) {
      if (descriptor_row(*item) == kRowHeader && item->arg != '0' && item->arg != '1') return false;
    }
  }
  return true;
}
