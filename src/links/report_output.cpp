/*
 * Compares the new report with the old one piece by piece and starts a file only at the first
 * difference. Text gathers in memory until spill finds a mebibyte of it; finish handles the rest
 * and must come last. Once diverge has run, comparison is over for good and text is only written
 * or dropped.
 */
#include "links/report_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace {

// Written out in pieces of this size: few writes, little memory.
constexpr std::size_t kSpillSize = 1 << 20;
// The old report is read in blocks of this size, to compare and to copy.
constexpr std::size_t kBlock = 1 << 16;

}  // namespace

bool ReportOutput::matches_old(std::string_view part) {
  char block[kBlock];
  for (std::size_t at = 0; at < part.size();) {
    std::size_t want = std::min(kBlock, part.size() - at);
    // A read may bring less than asked, so only what came is compared; an old report that ends
    // early or cannot be read counts as different.
    long got = platform::read_at(old_fd, block, want, matched_ + at);
    if (got <= 0 || std::memcmp(block, part.data() + at, static_cast<std::size_t>(got)) != 0) return false;
    at += static_cast<std::size_t>(got);
  }
  return true;
}

bool ReportOutput::old_ends_here() {
  char byte;
  return platform::read_at(old_fd, &byte, 1, matched_) == 0;
}

void ReportOutput::diverge() {
  comparing_ = false;
  fd = open_new != nullptr ? open_new(context) : -1;
  if (fd < 0) {
    discard = true;
    return;
  }
  // The matched text has already left memory, so it comes from the old report: 2097152 matched
  // bytes take 32 full blocks.
  char block[kBlock];
  for (uint64_t at = 0; at < matched_ && error == 0;) {
    std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(kBlock, matched_ - at));
    long got = platform::read_at(old_fd, block, want, at);
    if (got <= 0) {
      error = got < 0 ? errno : EIO;  // the report ended short of what it held a moment ago
    } else if (!platform::write_all(fd, block, static_cast<std::size_t>(got))) {
      error = errno;
    }
    at += got > 0 ? static_cast<uint64_t>(got) : 0;
  }
}

void ReportOutput::write_text() {
  if (fd >= 0 && error == 0 && !platform::write_all(fd, text.data(), text.size())) error = errno;
  // Cleared even after a write error, so memory stays bounded; with neither file nor discard the
  // text is kept.
  if (fd >= 0 || discard) text.clear();
}

void ReportOutput::spill() {
  if (text.size() < kSpillSize) return;
  if (comparing()) {
    if (matches_old(text)) {
      matched_ += text.size();
      text.clear();
      return;
    }
    diverge();
  }
  if (fd >= 0 || discard) write_text();
}

bool ReportOutput::finish() {
  if (comparing()) {
    if (matches_old(text)) {
      matched_ += text.size();
      text.clear();
      // If the old report goes on, the new one is shorter: diverge copies the matched part and no
      // text is left to write.
      if (old_ends_here()) return true;
    }
    diverge();
  }
  write_text();
  return error == 0;
}
