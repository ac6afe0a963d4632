// libFuzzer harness for the command line: the bytes split at NUL or newline
// into the words after the program path, read by read_command_line, which
// also reads the default configuration file of the scratch directory.
//
// Words the harness leaves out: the help and version words, whose effect is
// to end the process with 0; the settings option, which asks the driver for
// the settings listing and stop; +g/-g, and any word naming CONFIGFILE or
// ERRFILE, which reach files outside the run. A fatal error (the SUBDOMAIN
// output alias of a -C command, memory) comes back as FatalExit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config/command_line.h"
#include "fuzz_support.h"
#include "settings_check.h"

namespace {

bool is_one_of(const std::string& word, std::initializer_list<const char*> forms) {
  for (const char* form : forms) {
    if (word == form) return true;
  }
  return false;
}

bool is_left_out(const std::string& word) {
  if (is_one_of(word, {"-help", "-version", "--help", "--version"})) return true;
  if (is_one_of(word, {"+settings", "-settings", "--settings", "+-settings"})) return true;
  if (word.size() >= 2 && (word[0] == '+' || word[0] == '-') && word[1] == 'g') return true;
  return mentions_outside_keyword(word.data(), word.size());
}

std::vector<std::string> words_of(const uint8_t* data, std::size_t size) {
  std::vector<std::string> words(1);
  for (std::size_t i = 0; i < size; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == '\0' || c == '\n')
      words.emplace_back();
    else
      words.back() += c;
  }
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzRun& run = FuzzRun::get();
  std::vector<std::string> words = words_of(data, size);
  for (const std::string& word : words) {
    if (is_left_out(word)) return -1;
  }
  std::string program = run.program_path();
  std::vector<char*> argv = {program.data()};
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  ends_in_exit([&] { read_command_line(run.settings(), static_cast<int>(argv.size() - 1), argv.data()); });
  check_settings(run.settings());
  run.restore();
  return 0;
}
