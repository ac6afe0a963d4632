// Which addresses may become links in the report. Log data is written by
// anyone who can send a request, and a browser resolves an href more
// loosely than it looks (it drops tabs and line ends, reads "\" as "/",
// takes what stands before an "@" as a user name), so a target is linked
// only when it plainly stays on the site or names an http, https or ftp
// page.
#pragma once

#include <string_view>

// Whether the text holds a byte no link target may hold: a control byte
// (below 0x20), 0x7F, or a backslash.
bool has_unsafe_byte(std::string_view text);

// A path of this site: exactly one "/" first, and no unsafe byte.
bool is_site_path(std::string_view target);

// An absolute http, https or ftp address (the scheme in any case) with a
// host, no user name before it, and no unsafe byte.
bool is_page_address(std::string_view target);

// Whether `href`, the target with `base` (BASEURL, or empty) already put in
// front, may be written as a link: with a base that is an address, to that
// base's scheme and host only; with a base that names a host without a
// scheme ("//www.example.com"), to that host only, without a scheme; with
// a base on the site, to a reference without scheme or host; with none,
// to a reference on the site or any page address.
bool href_allowed(std::string_view href, std::string_view base);

// Whether some target may follow `base` in a link: false for a base that
// href_allowed refuses whatever comes after it (a scheme other than http,
// https or ftp, a user name, no host after "//", an unsafe byte).
bool base_can_begin_link(std::string_view base);
