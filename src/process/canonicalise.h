// Canonical forms of item names: one rule set per kind of name, so that all
// the ways a logfile can write one page, site or person meet under one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/mem_pool.h"
#include "records/settings.h"

struct AliasEntry;
class RegexMatch;

// The size of the buffers that the rules edit names in.
inline constexpr std::size_t kNameWorkSize = 32768;

// Item kinds 0-5 (ItemKind), and the two derived kinds this program feeds.
inline constexpr uint8_t kSearchQueryKind = 35;
inline constexpr uint8_t kInternalSearchQueryKind = 37;

struct CanonParams {
  const char* dirsuffix = "";
  std::size_t dirsuffix_len = 0;
  uint8_t usercase = 1;  // USERCASE: 1 insensitive
  uint8_t searchchar_floor = 0;
  bool multibyte = false;
};

// What canonicalisation made of a name.
enum class NameChange : int8_t {
  kRejected = -1,  // corrupt
  kUnchanged = 0,  // the canonical, aliased name equals the raw one
  kChanged = 1,    // the new name is the latest carve of the target pool
};

// The canonical, aliased form of `raw`, carved from `target` when it
// differs. The name is edited in `work` (kNameWorkSize bytes), where it is
// left; names longer than kNameWorkSize - 1 are cut to that length.
NameChange canonicalise_name(const char* raw, MemPool& target, const AliasEntry* aliases, const CanonParams& params,
                      uint8_t kind, char* work, RegexMatch& match);

// The rules, each editing a NUL-terminated name in a buffer of
// kNameWorkSize bytes in place; false rejects the name. Only
// canon_referrer can lengthen a name (by the '/' after a bare host).
bool canon_vhost(char* name);
bool canon_file(char* name, const char* suffix, std::size_t suffix_len);
// Whether canon_file leaves the `length` bytes at `name` as they are,
// whatever the directory suffix: no byte that a file rule acts on
// (fragment, escape, backslash, slash, NUL), and no ':' first.
bool canon_file_keeps(const char* name, std::size_t length);
bool canon_user(char* name, uint8_t usercase);
bool canon_referrer(char* name);
bool canon_browser(char* name);
bool canon_host(char* name);

// Decodes, left to right, the %XX escapes of printable ASCII other than
// '%', '&', '=' and '?', which keep their meaning in a query string.
void decode_file_escapes(char* name);
