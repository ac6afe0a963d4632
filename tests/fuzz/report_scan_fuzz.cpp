// libFuzzer harness for the report scanner: any bytes as a report, read as a
// run reads it. First in memory, scanned once to collect and once to rewrite
// with every item linked; then as the report file itself, through the
// precondition check, the collect pass, targets counted for the items it
// found (linkable ones, ones never linked, empty ones, and for inputs of odd
// length a BASEURL), and the rewrite pass, which replaces the file. Built
// and run by scripts/fuzz.
//
// Besides the sanitizers: the file written is exactly the text the scanner
// makes from the same report and links, and collecting from it finds the
// items the first collect found. Reports with an item that holds a link of
// its own ("<a href=" or "</a>") or starts with '[' are left out of that
// check: a hostile report can nest links the rewrite cannot tell from its
// own (an item "</a>", once linked, reads back as an empty item).
//
// A report without its list is a fatal error by design; it comes back as
// FatalExit (see fuzz_support.h), and the file is closed all the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "fuzz_support.h"
#include "links/report_scan.h"
#include "links/rewrite_stage.h"
#include "records/report_tables.h"

namespace {

void scan_bytes(const uint8_t* data, std::size_t size, ReportOutput* output) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
  std::fwrite(data, 1, size, file.get());
  std::rewind(file.get());
  ReportReader reader(file.get());
  scan_report(reader, output);
}

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "report_scan_fuzz: %s\n", what);
  std::abort();
}

std::set<std::string> keys_of(const AssocMap& map) {
  std::set<std::string> keys;
  map.for_each([&](std::string_view key, const TargetCounts&) { keys.emplace(key); });
  return keys;
}

void scan_in_memory(const uint8_t* data, std::size_t size) {
  assoc_clear(SearchAssoc);
  assoc_clear(FailAssoc);
  SearchLinks.clear();
  FailLinks.clear();
  ends_in_exit([&] {
    scan_bytes(data, size, nullptr);
    for (const std::string& key : keys_of(SearchAssoc)) SearchLinks.set(key, "javascript:\"" + key);
    for (const std::string& key : keys_of(FailAssoc)) FailLinks.set(key, "/" + key + "<>&'");
    ReportOutput text;
    scan_bytes(data, size, &text);
  });
}

// A target for each kind a run meets, picked by the key's length.
std::string target_for(const std::string& key) {
  switch (key.size() % 4) {
    case 0: return "http://example.com/" + key + "\"<>&'";
    case 1: return "javascript:" + key;
    case 2: return "";
    default: return "/" + key;
  }
}

void count_targets(AssocMap& map) {
  for (const std::string& key : keys_of(map)) assoc_count_target(*assoc_find(map, key), target_for(key), 1);
}

bool checked_key(const std::string& key) {
  return key.find("<a href=") == std::string::npos && key.find("</a>") == std::string::npos &&
         (key.empty() || key[0] != '[');
}

bool all_checked(const AssocMap& map) {
  for (const std::string& key : keys_of(map)) {
    if (!checked_key(key)) return false;
  }
  return true;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void rewrite_file(const uint8_t* data, std::size_t size, Settings& s) {
  FuzzRun& run = FuzzRun::get();
  std::string path = run.write_file("report.html", data, size);
  struct stat first {};
  ::stat(path.c_str(), &first);
  set_owned_string(&s.rep.outfile, path.c_str());
  s.rep.report_on[kSearchQueryReport] = 1;
  s.rep.report_on[kFailureReport] = 1;
  if (size % 2 == 1) set_owned_string(&s.baseurl, "http://base.example/");
  std::set<std::string> search_keys, fail_keys;
  bool checked = false;
  ReportOutput expected;
  bool rewritten = !ends_in_exit([&] {
    check_preconditions(s);
    collect_pass(s);
    search_keys = keys_of(SearchAssoc);
    fail_keys = keys_of(FailAssoc);
    checked = all_checked(SearchAssoc) && all_checked(FailAssoc);
    count_targets(SearchAssoc);
    count_targets(FailAssoc);
    rewrite_pass(s);
    replace_report(s);
    scan_bytes(data, size, &expected);
  });
  if (!rewritten) return;
  if (file_text(path) != expected.text) broken("the report written differs from the text the scan made");
  // A report the rewrite would not change is left as it was, file and all;
  // any other is replaced.
  bool same_text = expected.text == std::string_view(reinterpret_cast<const char*>(data), size);
  struct stat after {};
  ::stat(path.c_str(), &after);
  if (same_text != (after.st_ino == first.st_ino))
    broken(same_text ? "a report the rewrite left as it was was replaced" : "a changed report was written in place");
  if (checked && !ends_in_exit([&] { collect_pass(s); })) {
    if (keys_of(SearchAssoc) != search_keys || keys_of(FailAssoc) != fail_keys)
      broken("the rewritten report lists other items");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzRun& run = FuzzRun::get();
  scan_in_memory(data, size);
  rewrite_file(data, size, run.settings());
  run.restore();
  return 0;
}
