// Searches of text that the C libraries offer in different ways.
#pragma once

#include <cstring>

namespace platform {

// The first `c` in the NUL-ended `text`, or its NUL: one pass over the
// text where the C library offers strchrnul, two elsewhere.
inline char* char_or_end(char* text, char c) {
#if defined(__GLIBC__)
  return ::strchrnul(text, c);
#else
  char* found = std::strchr(text, c);
  return found != nullptr ? found : text + std::strlen(text);
#endif
}

}  // namespace platform
