/*
 * Rewrites a raw item name in place in a work buffer until different spellings of one thing come
 * out as the same text. canonicalise_name copies the raw name into the buffer, runs the rule whose
 * kind matches, then the aliases, and carves a copy from the pool if the result differs from the
 * raw text. The longer rules shift text within the buffer and carry its length along, so each cut
 * has to update that length before the next shift. File names get one scanning pass first and go
 * through the full sequence of rules when it finds something to rewrite.
 */
#include "process/canonicalise.h"

#include <cstring>

#include "base/ascii.h"
#include "process/alias_list.h"
#include "process/search_query.h"

namespace {

// One byte stays free for the NUL, so the longest name is 32767 characters.
constexpr std::size_t kLongestName = kNameWorkSize - 1;


void lower_range(char* from, char* to) {
  for (char* p = from; p < to; ++p) *p = to_lower(*p);
}

void replace_all(char* text, char from, char to) {
  for (char* p = std::strchr(text, from); p != nullptr; p = std::strchr(p + 1, from)) *p = to;
}

void cut_at(char* name, char mark) {
  char* found = std::strchr(name, mark);
  if (found != nullptr) *found = '\0';
}

// Escapes of files and referrers: printable ASCII is decoded, except the
// four characters that carry meaning in a query string (%, &, =, ?).
struct EscapeTable {
  // Indexed by the value of an escape, 0 to 255. Control characters and values above 126 stay
  // false, so their escapes are left as written.
  bool decoded[256] = {};
  constexpr EscapeTable() {
    for (int c = 32; c <= 126; ++c) decoded[c] = true;
    const unsigned char kept[] = {'%', '&', '=', '?'};
    for (unsigned char c : kept) decoded[c] = false;
  }
};
constexpr EscapeTable kFileEscapes;

struct SchemeRow {
  const char* scheme;
  int default_port;
};
constexpr int kRejectScheme = -1;
constexpr int kNoPort = 0;
// Schemes whose addresses have a host part, with their default ports; the
// other rows name what is accepted without one, or refused.
constexpr SchemeRow kSchemes[] = {
    {"http", 80},   {"ftp", 21},     {"file", kRejectScheme}, {"news", kNoPort},
    {"gopher", 70}, {"telnet", 23},  {"wais", 210},           {"nntp", 119},
    {"prospero", 1525}, {"mailto", kNoPort},
};

// The length is compared first, so the scheme needs no NUL after it and "htt" does not match
// "http". An unknown scheme gets the same answer as "mailto": accepted, with no host to tidy.
int scheme_port(const char* scheme, std::size_t length) {
  for (const SchemeRow& row : kSchemes) {
    if (std::strlen(row.scheme) == length && std::memcmp(row.scheme, scheme, length) == 0) return row.default_port;
  }
  return kNoPort;
}

// The NUL counts as a stop, so the scans built on this test end with the name at the latest.
bool is_slash_or_query(char c) { return c == '/' || c == '?' || c == '\0'; }

// The rules of one kind, over the work buffer.
struct KindRule {
  uint8_t kind;
  bool (*apply)(char* name, const CanonParams& params);
};

// The lambdas capture nothing, so they convert to plain function pointers and give rules with
// different parameters one signature. A kind without a row is not edited before aliasing.
constexpr KindRule kKindRules[] = {
    {kVirtualHost, [](char* name, const CanonParams&) { return canon_vhost(name); }},
    {kFileItem, [](char* name, const CanonParams& p) { return canon_file(name, p.dirsuffix, p.dirsuffix_len); }},
    {kUserItem, [](char* name, const CanonParams& p) { return canon_user(name, p.usercase); }},
    {kReferrerItem, [](char* name, const CanonParams&) { return canon_referrer(name); }},
    {kBrowserItem, [](char* name, const CanonParams&) { return canon_browser(name); }},
    {kHostItem, [](char* name, const CanonParams&) { return canon_host(name); }},
    {kSearchQueryKind,
     [](char* name, const CanonParams& p) { return clean_search_query(name, p.searchchar_floor, p.multibyte); }},
    {kInternalSearchQueryKind,
     [](char* name, const CanonParams& p) { return clean_search_query(name, p.searchchar_floor, p.multibyte); }},
};

// Collapses the path [name, path_end) in place: repeated slashes, "/./" and
// "/../" with the segment before it. Returns the new end of the path.
char* tidy_path(char* name, char* path_end) {
  char* out = name;
  const char* in = name;
  while (in < path_end) {
    char c = *in;
    // This looks at the output, not the input, so a dropped piece does not hide the slash before
    // it: "/a/.//b" becomes "/a/b".
    bool after_slash = out > name && out[-1] == '/';
    if (c == '/' && after_slash) {
      // The "//" of a scheme stays: its first slash follows a ':' that does
      // not start the name.
      bool scheme_slashes = out - name >= 3 && out[-2] == ':';
      if (!scheme_slashes) {
        ++in;
        continue;
      }
    } else if (c == '.' && after_slash && in + 1 < path_end && in[1] == '/') {
      in += 2;
      continue;
    } else if (c == '.' && after_slash && in + 2 < path_end && in[1] == '.' && in[2] == '/') {
      // out ends with the slash after the segment to drop.
      char* segment_end = out - 1;
      // With "/a/b/../c", out stands after "/a/b/". The walk back stops at the 'b', out returns to
      // just after "/a/", and the result is "/a/c".
      char* previous_slash = segment_end;
      while (previous_slash > name && previous_slash[-1] != '/') --previous_slash;
      // previous_slash is where the segment starts; the one before it is
      // the first when nothing but a leading slash precedes it.
      bool first_segment = previous_slash == name || previous_slash - 1 == name;
      // "/a/../c", "a/../c" and "/../c" all become "/c": climbing stops at a leading slash, which
      // is written even if the name had none.
      if (first_segment) {
        name[0] = '/';
        out = name + 1;
      } else {
        out = previous_slash;
      }
      in += 3;
      continue;
    }
    *out++ = *in++;
  }
  return out;
}

}  // namespace

// The output never overtakes the input, so one buffer serves for both. Decoded bytes are not read
// again: "%7Ejoe%3Fa" becomes "~joe%3Fa", and "%2541" stays as it is.
void decode_file_escapes(char* name) {
  char* out = name;
  for (const char* in = name; *in != '\0';) {
    int value = in[0] == '%' ? hex_pair_value(in + 1) : -1;
    if (value >= 0 && kFileEscapes.decoded[value]) {
      *out++ = static_cast<char>(value);
      in += 3;
    } else {
      *out++ = *in++;
    }
  }
  *out = '\0';
}


bool canon_vhost(char* name) {
  lower_range(name, name + std::strlen(name));
  return true;
}

// "DOMAIN\Joe" becomes "domain/joe"; with usercase 0 the letters keep their case and only the
// separator changes.
bool canon_user(char* name, uint8_t usercase) {
  replace_all(name, '\\', '/');
  if (usercase != 0) lower_range(name, name + std::strlen(name));
  return true;
}

bool canon_host(char* name) {
  std::size_t length = std::strlen(name);
  if (length > 0 && name[length - 1] == '.') name[--length] = '\0';
  lower_range(name, name + length);
  return true;
}

bool canon_browser(char* name) {
  char* via = std::strstr(name, " via ");
  if (via != nullptr) *via = '\0';
  std::size_t length = std::strlen(name);
  while (length > 0 && name[length - 1] == ' ') name[--length] = '\0';
  // A name of one character, or none, after trimming is rejected.
  return length > 1;
}

namespace {

// What the file rules may have to change: fragments, escapes, backslashes
// anywhere; '/' only when a '/' or '.' follows it in the path.
enum : uint8_t { kPlainByte = 0, kNeedsRules = 1, kSlash = 2, kQueryMark = 3 };
struct FileByteTable {
  uint8_t kind[256] = {};
  constexpr FileByteTable() {
    kind[static_cast<unsigned char>('#')] = kNeedsRules;
    kind[static_cast<unsigned char>('%')] = kNeedsRules;
    kind[static_cast<unsigned char>('\\')] = kNeedsRules;
    kind[static_cast<unsigned char>('/')] = kSlash;
    kind[static_cast<unsigned char>('?')] = kQueryMark;
  }
};
constexpr FileByteTable kFileBytes;

// One pass over a name that most often needs no rule but the suffix: its
// length and the length of its path, or false when a rule has work to do.
bool plain_file_name(const char* name, std::size_t& length, std::size_t& path_len) {
  if (name[0] == ':') return false;
  std::size_t path_end = 0;
  bool in_query = false;
  std::size_t i = 0;
  for (;; ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (c == 0) break;
    switch (kFileBytes.kind[c]) {
      case kNeedsRules:
        return false;
      case kSlash:
        // Reading one byte ahead stays within the name, since at worst it finds the NUL. Slashes
        // after the '?' are not path separators and are ignored.
        if (!in_query && (name[i + 1] == '/' || name[i + 1] == '.')) return false;
        break;
      case kQueryMark:
        // Only the first '?' ends the path; later ones belong to the query.
        if (!in_query) path_end = i;
        in_query = true;
        break;
      default:
        break;
    }
  }
  length = i;
  path_len = in_query ? path_end : i;
  return true;
}

// With the suffix "index.html", "/docs/index.html?x" becomes "/docs/?x", while
// "/docs/myindex.html" stays because no slash precedes the match. The first length test keeps the
// index of that slash from going below zero.
void remove_suffix(char* name, std::size_t& length, std::size_t& path_len, const char* suffix,
                   std::size_t suffix_len) {
  if (suffix_len == 0 || path_len <= suffix_len || name[path_len - suffix_len - 1] != '/' ||
      std::memcmp(name + path_len - suffix_len, suffix, suffix_len) != 0)
    return;
  // The extra byte moves the NUL along with the query.
  std::memmove(name + path_len - suffix_len, name + path_len, length - path_len + 1);
  length -= suffix_len;
  path_len -= suffix_len;
}

}  // namespace

// Any slash gives false, because the suffix that might follow it is not known here. A '?' passes,
// as it changes nothing by itself. The text is bounded by `length` and needs no NUL.
bool canon_file_keeps(const char* name, std::size_t length) {
  if (length > 0 && name[0] == ':') return false;
  for (std::size_t i = 0; i < length; ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    // A suffix is cut only after a slash.
    if (c == 0 || kFileBytes.kind[c] == kNeedsRules || kFileBytes.kind[c] == kSlash) return false;
  }
  return true;
}

bool canon_file(char* name, const char* suffix, std::size_t suffix_len) {
  std::size_t length = 0;
  std::size_t path_len = 0;
  if (plain_file_name(name, length, path_len)) {
    remove_suffix(name, length, path_len, suffix, suffix_len);
    return true;
  }
  // The fragment is cut before decoding, so a '#' written as %23 is kept as part of the name.
  cut_at(name, '#');
  decode_file_escapes(name);
  // Tested after decoding, so a leading %3A counts too. All colons in the name change, not just
  // the first.
  if (name[0] == ':') replace_all(name, ':', '/');
  replace_all(name, '\\', '/');

  length = std::strlen(name);
  char* query = std::strchr(name, '?');
  path_len = query != nullptr ? static_cast<std::size_t>(query - name) : length;
  remove_suffix(name, length, path_len, suffix, suffix_len);

  char* path_end = tidy_path(name, name + path_len);
  // tidy_path writes no NUL, so moving the query and its NUL down to the new path end is what
  // closes the name, even when there is no query.
  std::memmove(path_end, name + path_len, length - path_len + 1);
  return true;
}

bool canon_referrer(char* name) {
  cut_at(name, '#');
  decode_file_escapes(name);
  char* colon = std::strchr(name, ':');
  if (colon == nullptr) return false;
  lower_range(name, colon);
  int port = scheme_port(name, static_cast<std::size_t>(colon - name));
  if (port == kRejectScheme) return false;
  // This comes before the test for "//", so an address written with backslashes passes it.
  replace_all(colon + 1, '\\', '/');
  if (port == kNoPort) return true;
  if (colon[1] != '/' || colon[2] != '/') return false;

  char* host = colon + 3;
  char* host_end = host;
  while (!is_slash_or_query(*host_end) && *host_end != ':') ++host_end;
  lower_range(host, host_end);
  char* dots = host_end;
  while (dots > host && dots[-1] == '.') --dots;
  std::size_t length = std::strlen(name);
  if (dots != host_end) {
    std::memmove(dots, host_end, length - static_cast<std::size_t>(host_end - name) + 1);
    length -= static_cast<std::size_t>(host_end - dots);
    host_end = dots;
  }

  char* after = host_end;
  if (*host_end == ':') {
    char* digits = host_end + 1;
    char* number_end = digits;
    while (!is_slash_or_query(*number_end)) ++number_end;
    // At least one character is kept, so a port of "000" becomes "0" rather than nothing.
    char* zeros_end = digits;
    while (zeros_end + 1 < number_end && *zeros_end == '0') ++zeros_end;
    std::memmove(digits, zeros_end, length - static_cast<std::size_t>(zeros_end - name) + 1);
    length -= static_cast<std::size_t>(zeros_end - digits);
    number_end -= zeros_end - digits;

    int value = 0;
    // Five digits at most keep the value below 100000, so it cannot overflow. An empty or
    // non-numeric port is left in the name.
    bool numeric = number_end > digits && number_end - digits <= 5;
    for (char* d = digits; numeric && d < number_end; ++d) {
      if (*d < '0' || *d > '9') numeric = false;
      value = value * 10 + (*d - '0');
    }
    if (numeric && value == port) {
      std::memmove(host_end, number_end, length - static_cast<std::size_t>(number_end - name) + 1);
      length -= static_cast<std::size_t>(number_end - host_end);
      after = host_end;
    } else {
      after = number_end;
    }
  }

  // The slash needs one more byte. At 32766 characters it still fits with the NUL; at 32767 the
  // name is left without it.
  if (*after != '/' && length < kLongestName) {
    std::memmove(after + 1, after, length - static_cast<std::size_t>(after - name) + 1);
    *after = '/';
  }
  return true;
}

NameChange canonicalise_name(const char* raw, MemPool& target, const AliasEntry* aliases, const CanonParams& params,
                      uint8_t kind, char* work, RegexMatch& match) {
  std::size_t length = std::strlen(raw);
  if (length > kLongestName) length = kLongestName;
  std::memcpy(work, raw, length);
  work[length] = '\0';

  for (const KindRule& rule : kKindRules) {
    if (rule.kind != kind) continue;
    // A rejected name skips the aliases and the pool, and leaves `work` partly edited.
    if (!rule.apply(work, params)) return NameChange::kRejected;
    break;
  }
  alias_apply(work, aliases, match);

  // The comparison is with the full raw name, so a name that was cut to fit counts as changed.
  if (std::strcmp(work, raw) == 0) return NameChange::kUnchanged;
  pool_copy(target, work, std::strlen(work));
  return NameChange::kChanged;
}
