#include "driver/chunk_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/diagnostics.h"
#include "platform/worker_process.h"

namespace {

constexpr uint64_t kReaderLimit = 64;
constexpr uint64_t kDefaultThreshold = 4u << 20;
constexpr uint64_t kSmallestShare = 1u << 20;
// A worker's start costs more the more memory this process holds (the fork
// copies its page tables, and every page this process writes again while
// the worker lives is copied): a share below a sixteenth of it loses.
constexpr uint64_t kResidentPerShare = 16;
constexpr uint64_t kLargestChunkBytes = uint64_t{1} << 40;

// A setting from the environment: unset (or set to nothing) keeps the
// default; a value that is not a number from 1 to `top` is warned of and
// `top` (for a larger number) or the default is used. Given before any
// configuration file is read, so its letter is shown by default.
class EnvNumber {
 public:
  EnvNumber(const char* name, uint64_t top) : name_(name), top_(top), text_(std::getenv(name)) {
    if (text_ == nullptr || *text_ == '\0') return;
    bool digits = std::strspn(text_, "0123456789") == std::strlen(text_);
    errno = 0;
    unsigned long long value = digits ? std::strtoull(text_, nullptr, 10) : 0;
    if (digits && (errno == ERANGE || value > top)) {
      value_ = top;
      above_ = true;
    } else if (digits && value > 0) {
      value_ = value;
      return;
    }
    wrong_ = true;
  }
  // The number, or 0 for the default.
  uint64_t value() const { return value_; }
  // Warns of a value out of range, saying what is used instead.
  void warn_if_wrong(const std::string& default_text) const {
    if (!wrong_) return;
    std::string used = above_ ? std::to_string(top_) : default_text;
    warning('C', kStyleNoHelp, "Environment variable %s=%s is not a number from 1 to %llu: using %s", name_, text_,
            static_cast<unsigned long long>(top_), used.c_str());
  }

 private:
  const char* name_;
  uint64_t top_;
  const char* text_;
  uint64_t value_ = 0;
  bool above_ = false;
  bool wrong_ = false;
};

ChunkSettings settings_from_env() {
  ChunkSettings settings;
  EnvNumber readers("VANTREL_THREADS", kReaderLimit);
  int default_readers = std::min(platform::cpus_available(), static_cast<int>(kReaderLimit));
  readers.warn_if_wrong(std::to_string(default_readers));
  settings.readers = readers.value() != 0 ? static_cast<int>(readers.value()) : default_readers;
  EnvNumber chunk_bytes("VANTREL_CHUNK_BYTES", kLargestChunkBytes);
  chunk_bytes.warn_if_wrong("the default (logfiles above " + std::to_string(kDefaultThreshold) +
                            " bytes shared among the readers)");
  settings.chunk_bytes = chunk_bytes.value();
  settings.threshold = settings.chunk_bytes != 0 ? settings.chunk_bytes : kDefaultThreshold;
  return settings;
}

}  // namespace

uint64_t smallest_share() {
  return std::max<uint64_t>(kSmallestShare, platform::resident_bytes() / kResidentPerShare);
}

void note_chunks_read(std::size_t chunks, bool ahead, const char* name) {
  const char* path = std::getenv("VANTREL_CHUNK_COUNT_FILE");
  if (path == nullptr || *path == '\0') return;
  std::FILE* file = std::fopen(path, "a");
  if (file == nullptr) return;
  if (ahead) std::fprintf(file, "%zu ahead %s\n", chunks, name != nullptr ? name : "");
  else std::fprintf(file, "%zu\n", chunks);
  std::fclose(file);
}

const ChunkSettings& chunk_settings() {
  static const ChunkSettings settings = settings_from_env();
  return settings;
}
