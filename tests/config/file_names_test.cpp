/*
 * Checks where program_data_path looks for a data file by building small directory trees and
 * comparing the path it returns.
 */
#include "config/file_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace {

// An installed tree: prefix/bin/ holds the program, prefix/share/vantrel/lang/
// its data files; a build tree has lang/ beside the program instead.
TEST(ProgramDataPath, BesideTheProgramFirstThenTheInstalledShare) {
  const struct {
    const char* name;
    const char* files;  // made under the prefix, space-separated; a trailing '/' makes a directory
    const char* expected;
  } cases[] = {
      {"build tree", "bin/lang/ukh.lng", "bin/lang/ukh.lng"},
      {"installed", "share/vantrel/lang/ukh.lng", "share/vantrel/lang/ukh.lng"},
      {"both: beside wins", "bin/lang/ukh.lng share/vantrel/lang/ukh.lng", "bin/lang/ukh.lng"},
      {"file only in the share", "bin/lang/uk.lng share/vantrel/lang/ukh.lng", "share/vantrel/lang/ukh.lng"},
      {"nowhere, installed tree", "share/vantrel/lang/", "share/vantrel/lang/ukh.lng"},
      {"nowhere, build tree", "bin/lang/ share/vantrel/lang/", "bin/lang/ukh.lng"},
      {"nowhere at all", "", "bin/lang/ukh.lng"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case relies on a prefix that starts empty; leftovers from an earlier tree would change
    // the answer for the "nowhere" cases.
    const std::string prefix = scratch_dir() + "/";
    std::filesystem::create_directories(prefix + "bin");
    std::string files = c.files;
    // An empty list skips the loop, and after the last name start lies past the end, which stops
    // it.
    for (std::size_t start = 0; start < files.size();) {
      std::size_t end = files.find(' ', start);
      if (end == std::string::npos) end = files.size();
      const std::string path = prefix + files.substr(start, end - start);
      if (path.back() == '/') {
        std::filesystem::create_directories(path);
      } else {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        write_file(path, "x\n");
      }
      start = end + 1;
    }
    // The directory is passed with its trailing slash, as the function joins "lang" straight onto
    // it.
    EXPECT_EQ(program_data_path(prefix + "bin/", "lang", "ukh.lng"), prefix + c.expected);
  }
}

TEST(ProgramDataPath, ProgramInTheRootOrWithoutDirectory) {
  // With no file to find, the fallback beside the program is returned: absolute for "/", relative
  // for an empty directory.
  EXPECT_EQ(program_data_path("/", "lang", "no-such-file"), "/lang/no-such-file");
  EXPECT_EQ(program_data_path("", "lang", "no-such-file"), "lang/no-such-file");
}

}  // namespace
