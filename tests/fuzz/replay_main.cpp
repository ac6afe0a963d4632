// Runs a fuzz harness over files, as the test suite does with its seeds and
// with every input that once made a harness fail: each file named is read
// whole and given to LLVMFuzzerTestOneInput once. A fault aborts the process
// (the harness's own checks, or the sanitizers of a sanitized build), so a
// zero exit means every input passed. A directory named is read as the
// files in it (a harness with no regression cases yet has no directory of
// them, which is no fault); the file names replayed are printed, so that a
// failure shows which input it was. No input at all is a fault: the seeds
// were not found. So is an input that leaves a descriptor open (after the
// first, which may open what the harness keeps for the run): over the
// millions of inputs of a fuzzing run, such leaks end in a failure far from
// their cause.
#include <algorithm>
#include <dirent.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

bool read_whole(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The files to replay, a directory's in name order so runs repeat.
std::vector<std::filesystem::path> inputs_of(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path path(argv[i]);
    if (!std::filesystem::exists(path)) {
      std::printf("replay: no %s, so no inputs from it\n", path.c_str());
      continue;
    }
    if (!std::filesystem::is_directory(path)) {
      files.push_back(path);
      continue;
    }
    std::vector<std::filesystem::path> inside;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      if (entry.is_regular_file()) inside.push_back(entry.path());
    }
    std::sort(inside.begin(), inside.end());
    files.insert(files.end(), inside.begin(), inside.end());
  }
  return files;
}

std::size_t open_descriptors() {
  std::size_t count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return 0;
  while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> files = inputs_of(argc, argv);
  if (files.empty()) {
    std::fprintf(stderr, "replay: no inputs found\n");
    return 1;
  }
  std::vector<uint8_t> bytes;
  std::size_t descriptors = 0;
  for (const auto& file : files) {
    if (!read_whole(file, bytes)) {
      std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
      return 1;
    }
    std::printf("replay: %s\n", file.c_str());
    std::fflush(stdout);
    // A copy of exactly the input's size, so reading past its end is caught.
    std::vector<uint8_t> exact(bytes);
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
    std::size_t now = open_descriptors();
    if (&file != &files.front() && now > descriptors) {
      std::fprintf(stderr, "replay: %s left a descriptor open\n", file.c_str());
      return 1;
    }
    descriptors = now;
  }
  std::printf("replay: %zu inputs passed\n", files.size());
  return 0;
}
