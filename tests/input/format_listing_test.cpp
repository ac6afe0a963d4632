/*
 * Checks the text printed for a list of compiled log formats. Each case compiles its format
 * strings onto one list, prints that list into memory and compares the whole result, so
 * indentation, escapes and line order all count.
 */
#include "input/format_listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "input/format_lists.h"
#include "test_support.h"

namespace {

std::string listing_of(std::initializer_list<const char*> formats) {
  fresh_settings();
  FormatList* list = nullptr;
  for (const char* format : formats) {
    std::string text = format;
    EXPECT_EQ(add_formats(list, text.data()), kFormatCompiled) << format;
  }
  char* out = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&out, &size);
  print_format_list(stream, list);
  // open_memstream brings out and size up to date only on a flush or close, so the close must come
  // before the copy below; the buffer is then ours to free.
  std::fclose(stream);
  std::string text(out, size);
  std::free(out);
  return text;
}

TEST(FormatListing, ShowsEachFormatAsItsItemsWithTheirSeparators) {
  EXPECT_EQ(listing_of({"%S\\t%r%%%u\\\\%f%w%j\\n", "%v,%B", "%b"}),
            "      %S\\t%r%%%u\\\\%f%w%j\\n\n"
            "      %v,%B\\n\n"
            "      %b\\n\n");
}

TEST(FormatListing, HeaderItemsAreShownByName) {
  EXPECT_EQ(listing_of({"AUTO"}), "      <Automatic detection>\\n\n");
  EXPECT_EQ(listing_of({"WEBSTAR", "EXTENDED", "NETSCAPE", "WEBSTAR-EXTENDED"}),
            "      !!LOG_FORMAT<WebSTAR format string>\\n\n"
            "      !!%j\\n\n"
            "      #Fields:<W3 extended format string>\\n\n"
            "      #%j\\n\n"
            "      format=<Netscape format string>\\n\n"
            "      #Fields:<W3 extended format string>\\n\n"
            "      #%j\\n\n");
}

}  // namespace
