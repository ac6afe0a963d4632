#include "process/link_targets.h"

#include <cstdint>
#include <cstring>

#include "base/ascii.h"

namespace {

constexpr std::string_view kPageSchemes[] = {"http", "https", "ftp"};
constexpr std::string_view kAuthorityStart = "//";

// Where the scheme's ':' stands, or npos when the text has no scheme: as a
// browser reads it, a letter, then letters, digits, "+", "-" or ".", then
// ':' before any "/", "?" or "#".
std::size_t scheme_colon(std::string_view text) {
  if (text.empty() || !is_letter(text[0])) return std::string_view::npos;
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == ':') return i;
    if (!is_letter_or_digit(c) && c != '+' && c != '-' && c != '.') return std::string_view::npos;
  }
  return std::string_view::npos;
}

bool is_page_scheme(std::string_view scheme) {
  for (std::string_view allowed : kPageSchemes) {
    if (same_word(scheme, allowed)) return true;
  }
  return false;
}

// The scheme and the host (with its port) of a page address.
struct Origin {
  std::string_view scheme;
  std::string_view authority;
};

// Where the path, the query or the fragment of `text` begins (its first
// "/", "?" or "#"), or npos. A loop of its own: find_first_of would call
// memchr over the three for every byte.
std::size_t path_start(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '/' || c == '?' || c == '#') return i;
  }
  return std::string_view::npos;
}

// The host (with its port) that `text` names after its "//", where it has
// one.
bool host_after_slashes(std::string_view text, std::string_view& authority) {
  if (text.substr(0, kAuthorityStart.size()) != kAuthorityStart) return false;
  text.remove_prefix(kAuthorityStart.size());
  authority = text.substr(0, path_start(text));
  // A user name would hand the host's place to what follows the "@".
  return !authority.empty() && authority[0] != ':' && authority.find('@') == std::string_view::npos &&
         authority.find(' ') == std::string_view::npos;
}

bool page_origin(std::string_view target, Origin& origin) {
  if (has_unsafe_byte(target)) return false;
  std::size_t colon = scheme_colon(target);
  if (colon == std::string_view::npos || !is_page_scheme(target.substr(0, colon))) return false;
  std::string_view authority;
  if (!host_after_slashes(target.substr(colon + 1), authority)) return false;
  origin = {target.substr(0, colon), authority};
  return true;
}

// A reference that names a host but no scheme ("//www.example.com/x"),
// which a browser reads with the report's own scheme.
bool scheme_relative_host(std::string_view target, std::string_view& authority) {
  return !has_unsafe_byte(target) && host_after_slashes(target, authority);
}

// A reference that a browser resolves against the report's own address: no
// ':' before its path, query or fragment (so no scheme of any kind), no
// host ("//"), and no space before it that the browser would strip to
// reveal one.
bool is_site_reference(std::string_view target) {
  if (target.empty() || target[0] == ' ' || target.substr(0, kAuthorityStart.size()) == kAuthorityStart)
    return false;
  std::size_t colon = target.find(':');
  return (colon == std::string_view::npos || colon > path_start(target)) && !has_unsafe_byte(target);
}

}  // namespace

namespace {

bool is_unsafe(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F || c == '\\';
}

// 0x80 in each byte of the word below 0x20, or 0x7F, or a backslash: the
// seven low bits are summed apart from the top one, so no byte is marked
// for its neighbour.
uint64_t unsafe_bytes(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr uint64_t kHigh = ~kLow7;
  auto zero = [](uint64_t w) { return ~(((w & kLow7) + kLow7) | w | kLow7); };
  uint64_t below_space = ~(((word & kLow7) + kOnes * (0x80 - 0x20)) | word) & kHigh;
  return below_space | zero(word ^ (kOnes * 0x7F)) | zero(word ^ (kOnes * '\\'));
}

}  // namespace

bool has_unsafe_byte(std::string_view text) {
  const char* p = text.data();
  std::size_t length = text.size();
  if (length < 8) {
    for (char c : text) {
      if (is_unsafe(c)) return true;
    }
    return false;
  }
  // Eight bytes at a time, the last eight overlapping those before.
  uint64_t marks = 0;
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    marks |= unsafe_bytes(word);
  }
  if (i < length) {
    uint64_t word;
    std::memcpy(&word, p + length - 8, 8);
    marks |= unsafe_bytes(word);
  }
  return marks != 0;
}

bool is_site_path(std::string_view target) {
  return !target.empty() && target[0] == '/' && (target.size() == 1 || target[1] != '/') && !has_unsafe_byte(target);
}

bool is_page_address(std::string_view target) {
  Origin origin;
  return page_origin(target, origin);
}

bool href_allowed(std::string_view href, std::string_view base) {
  if (base.empty()) return is_site_reference(href) || is_page_address(href);
  Origin base_origin;
  if (page_origin(base, base_origin)) {
    Origin origin;
    return page_origin(href, origin) && same_word(origin.scheme, base_origin.scheme) &&
           same_word(origin.authority, base_origin.authority);
  }
  std::string_view base_host;
  if (scheme_relative_host(base, base_host)) {
    std::string_view host;
    return scheme_relative_host(href, host) && same_word(host, base_host);
  }
  return is_site_reference(base) && is_site_reference(href);
}

bool base_can_begin_link(std::string_view base) {
  Origin origin;
  std::string_view host;
  return base.empty() || page_origin(base, origin) || scheme_relative_host(base, host) || is_site_reference(base);
}
