// libFuzzer harness for the canonical forms of names: every rule over any
// bytes, and canonicalise_name with and without an alias.
//
// Input: one flags byte (the low three bits pick the kind, 0-5 the item
// kinds, 6 and 7 the two search-query kinds; 8 asks for USERCASE
// insensitive, 16 for the directory suffix index.html, 32 for the alias
// "*" -> "/x$1"), then the name. A name comes from a logfile line and so
// holds no line end, but may hold any other byte; what follows a NUL is not
// seen. Besides the sanitizers, each rule is held to what it promises:
// names never grow (but for the one '/' of a bare referrer host), the file
// rule leaves no "/./" and no "//" outside a scheme in its path, the
// referrer rule lowers its scheme, and canonicalise_name answers 0 exactly
// when the name came out as it went in, carving nothing then.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/mem_pool.h"
#include "config/alias_commands.h"
#include "fuzz_support.h"
#include "process/alias_list.h"
#include "process/canonicalise.h"
#include "process/regex.h"

namespace {

enum Flag : uint8_t { kKindBits = 7, kUserCase = 8, kSuffix = 16, kAlias = 32 };
constexpr uint8_t kKinds[] = {kVirtualHost,  kFileItem, kUserItem,        kReferrerItem,
                              kBrowserItem, kHostItem, kSearchQueryKind, kInternalSearchQueryKind};

[[noreturn]] void broken(const char* what, const std::string& name) {
  std::fprintf(stderr, "names_fuzz: %s\n  name: \"%s\"\n", what, name.c_str());
  std::abort();
}

std::vector<char> in_buffer(const std::string& name) {
  std::vector<char> buffer(kNameWorkSize, '\0');
  std::memcpy(buffer.data(), name.data(), std::min(name.size(), kNameWorkSize - 1));
  return buffer;
}

void check_file_rule(const std::string& name, bool suffix) {
  std::vector<char> buffer = in_buffer(name);
  canon_file(buffer.data(), suffix ? "index.html" : "", suffix ? 10 : 0);
  std::string out = buffer.data();
  if (out.size() > name.size()) broken("canon_file lengthened the name", name);
  std::string path = out.substr(0, out.find('?'));
  if (path.find("/./") != std::string::npos) broken("canon_file left /./ in the path", name);
  for (std::size_t at = path.find("//"); at != std::string::npos; at = path.find("//", at + 1)) {
    bool scheme = at >= 2 && path[at - 1] == ':';
    if (!scheme && !(at >= 1 && path[at - 1] == '/')) broken("canon_file left // in the path", name);
  }
}

void check_referrer_rule(const std::string& name) {
  std::vector<char> buffer = in_buffer(name);
  if (!canon_referrer(buffer.data())) return;
  std::string out = buffer.data();
  if (out.size() > name.size() + 1) broken("canon_referrer grew by more than a slash", name);
  std::size_t colon = out.find(':');
  if (colon == std::string::npos) broken("canon_referrer accepted a name without a scheme", name);
  for (std::size_t i = 0; i < colon; ++i) {
    if (out[i] >= 'A' && out[i] <= 'Z') broken("canon_referrer left the scheme in capitals", name);
  }
}

void check_other_rules(const std::string& name, bool usercase) {
  std::vector<char> buffer = in_buffer(name);
  canon_vhost(buffer.data());
  buffer = in_buffer(name);
  canon_user(buffer.data(), usercase ? 1 : 0);
  buffer = in_buffer(name);
  canon_host(buffer.data());
  buffer = in_buffer(name);
  if (canon_browser(buffer.data()) && std::strlen(buffer.data()) < 2) broken("canon_browser kept a short name", name);
  if (std::strlen(buffer.data()) > name.size()) broken("a rule lengthened the name", name);
}

void check_whole(const std::string& name, uint8_t flags, const AliasEntry* aliases) {
  MemPool& pool = name_pool;
  CanonParams params;
  if (flags & kSuffix) {
    params.dirsuffix = "index.html";
    params.dirsuffix_len = 10;
  }
  params.usercase = (flags & kUserCase) ? 1 : 0;
  params.searchchar_floor = (flags & kUserCase) ? 128 : 0;
  char* before = pool.carve_end;
  static char work[kNameWorkSize];
  static RegexMatch match;
  int result =
      static_cast<int>(canonicalise_name(name.c_str(), pool, aliases, params, kKinds[flags & kKindBits], work, match));
  if (result == 0 && pool.carve_end != before) broken("an unchanged name was carved", name);
  if (result == 0 && std::strcmp(work, name.c_str()) != 0) broken("0 for a changed name", name);
  if (result == 1 && std::strcmp(pool.carve_start, name.c_str()) == 0) broken("1 for an unchanged name", name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzRun& run = FuzzRun::get();
  if (size == 0) return 0;
  uint8_t flags = data[0];
  std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
  name.resize(std::strlen(name.c_str()));
  if (name.find_first_of("\r\n") != std::string::npos) return 0;

  ends_in_exit([&] {
    AliasEntry* aliases = nullptr;
    if (flags & kAlias) {
      std::string from = "*";
      std::string to = "/x$1";
      alias_add(&aliases, "FILEALIAS", from.data(), to.data(), 2);
    }
    check_file_rule(name, (flags & kSuffix) != 0);
    check_referrer_rule(name);
    check_other_rules(name, (flags & kUserCase) != 0);
    check_whole(name, flags, aliases);
    release_alias_list(aliases);
  });
  run.restore();
  return 0;
}
