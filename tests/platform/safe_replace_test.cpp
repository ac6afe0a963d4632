#include "platform/safe_replace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <thread>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "test_support.h"

namespace {

// Sorted because directory iteration has no set order. Hidden names are listed too, so a leftover
// temporary file could not go unnoticed.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

platform::FileIdentity identity(const std::string& path) {
  struct stat status;
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return platform::identity_of(status);
}

// The length comes from the call, not from a terminator, since an access list is binary and may
// hold zero bytes. Any failure, including a value over 4096 bytes, reads as "(none)".
std::string attribute(const std::string& path, const char* name) {
  char value[4096];
  ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(size));
}

// What the exit path would be told of a new file's name.
void no_exit_path(const char*) {}

// The command goes through the shell unquoted, so paths in it must hold no spaces or special
// characters. A missing tool also gives false, which lets the callers skip their test.
bool run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

// A short write counts as a failure. The assertion returns from this helper alone, so the calling
// test goes on after it.
void write_text(int fd, const std::string& text) {
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

class Replacement : public ::testing::Test {
 protected:
  // Declared before report_, whose initialiser uses it; members are initialised in this order.
  std::string dir_ = scratch_dir();
  std::string report_ = write_file(dir_ + "/report.html", "old text\n");
};

// Until its commit the new file has no name: nothing is there to be left
// behind, and the old file stays whole.
TEST_F(Replacement, TheNewFileHasNoNameUntilTheCommit) {
  const std::vector<std::string> only_report{"report.html"};
  {
    // The inner block destroys this object with no commit, so the checks after it see what an
    // abandoned replacement leaves.
    platform::FileReplacement dropped;
    ASSERT_EQ(dropped.begin(report_.c_str(), identity(report_), no_exit_path).result, platform::ReplaceResult::kDone);
    write_text(dropped.fd(), "never\n");
    EXPECT_EQ(names_in(dir_), only_report);
  }
  EXPECT_EQ(read_file(report_), "old text\n");
  EXPECT_EQ(names_in(dir_), only_report);

  platform::FileReplacement kept;
  ASSERT_EQ(kept.begin(report_.c_str(), identity(report_), no_exit_path).result, platform::ReplaceResult::kDone);
  write_text(kept.fd(), "new text\n");
  EXPECT_EQ(names_in(dir_), only_report);
  EXPECT_EQ(kept.commit().result, platform::ReplaceResult::kDone);
  EXPECT_EQ(read_file(report_), "new text\n");
  EXPECT_EQ(names_in(dir_), only_report);
}

TEST_F(Replacement, AFileChangedBeforeTheCommitIsLeftAsItIs) {
  platform::FileReplacement replacement;
  ASSERT_EQ(replacement.begin(report_.c_str(), identity(report_), no_exit_path).result, platform::ReplaceResult::kDone);
  write_text(replacement.fd(), "new text\n");
  // The other writer comes after begin but before commit, and the length goes from 9 to 29 bytes,
  // so the change shows even if the clock has not moved on.
  write_file(report_, "newer text from someone else\n");
  EXPECT_EQ(replacement.commit().result, platform::ReplaceResult::kChanged);
  EXPECT_EQ(read_file(report_), "newer text from someone else\n");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"report.html"});
}

// A change that kept the size and put the modification time back is still
// a change: the change time moved, and no process can put that back.
TEST_F(Replacement, AChangeThatKeptSizeAndModificationTimeIsSeen) {
  const platform::FileIdentity read = identity(report_);
  struct stat before;
  ASSERT_EQ(::stat(report_.c_str(), &before), 0);
  // Past the grain of the filesystem's clock, which on some kernels is a
  // scheduler tick: a run's reading and a rewrite are further apart.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  write_file(report_, "OLD text\n");
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, report_.c_str(), times, 0), 0);
  const platform::FileIdentity now = identity(report_);
  ASSERT_EQ(now.modified.tv_nsec, read.modified.tv_nsec);
  EXPECT_FALSE(platform::same_identity(read, now));
  EXPECT_FALSE(platform::still_identical(report_.c_str(), read));
  platform::FileReplacement replacement;
  EXPECT_EQ(replacement.begin(report_.c_str(), read, no_exit_path).result, platform::ReplaceResult::kChanged);
}

// The new file is locked from its beginning to its rename, so that the
// clean-up of leftovers by a run on another report beside it passes over it.
TEST_F(Replacement, TheNewFileIsLockedUntilItIsInPlace) {
  platform::FileReplacement replacement;
  ASSERT_EQ(replacement.begin(report_.c_str(), identity(report_), no_exit_path).result, platform::ReplaceResult::kDone);
  const std::string own_view = "/proc/self/fd/" + std::to_string(replacement.fd());
  int other = ::open(own_view.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_EQ(platform::lock_without_waiting(other), EWOULDBLOCK);
  platform::remove_leftover_replacements(report_.c_str());
  ASSERT_EQ(replacement.commit().result, platform::ReplaceResult::kDone);
  EXPECT_EQ(platform::lock_without_waiting(other), 0);
  ::close(other);
}

// The access list and the extended attributes go with the text; so does
// the mode, whose group bits under a list are its mask.
TEST_F(Replacement, KeepsTheAccessListAndExtendedAttributes) {
  ::chmod(report_.c_str(), 0640);
  // The size 4 leaves out the terminator, so the value reads back as exactly "kept".
  if (::setxattr(report_.c_str(), "user.note", "kept", 4, 0) != 0 || !run("setfacl -m u:nobody:rw " + report_))
    GTEST_SKIP() << "this filesystem keeps no extended attributes or access lists";
  const std::string acl = attribute(report_, "system.posix_acl_access");
  struct stat before;
  ::stat(report_.c_str(), &before);
  platform::FileReplacement replacement;
  ASSERT_EQ(replacement.begin(report_.c_str(), identity(report_), no_exit_path).result, platform::ReplaceResult::kDone);
  write_text(replacement.fd(), "new text\n");
  ASSERT_EQ(replacement.commit().result, platform::ReplaceResult::kDone);
  struct stat after;
  ::stat(report_.c_str(), &after);
  EXPECT_EQ(attribute(report_, "user.note"), "kept");
  EXPECT_EQ(attribute(report_, "system.posix_acl_access"), acl);
  EXPECT_EQ(after.st_mode, before.st_mode);
}

// A directory's default list would give the new file access the old one
// never gave.
TEST_F(Replacement, GainsNothingFromTheDirectorysDefaultList) {
  ::chmod(report_.c_str(), 0600);
  // A default list acts on files created in the directory from now on. The report already exists
  // and gains nothing from it, while the replacement made below could.
  if (!run("setfacl -d -m u:nobody:rwx -m g::rwx " + dir_))
    GTEST_SKIP() << "this filesystem keeps no access lists";
  platform::FileReplacement replacement;
  ASSERT_EQ(replacement.begin(report_.c_str(), identity(report_), no_exit_path).result, platform::ReplaceResult::kDone);
  ASSERT_EQ(replacement.commit().result, platform::ReplaceResult::kDone);
  struct stat after;
  ::stat(report_.c_str(), &after);
  // The mask drops the file type and keeps the permission and special bits.
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  EXPECT_EQ(attribute(report_, "system.posix_acl_access"), "(none)");
}

TEST_F(Replacement, ALockIsHeldAgainstEveryOtherOpenOfTheFile) {
  // Two separate opens are needed: the lock belongs to the open file, not to the process, so the
  // second one is refused even here.
  int first = ::open(report_.c_str(), O_RDONLY);
  int second = ::open(report_.c_str(), O_RDONLY);
  EXPECT_EQ(platform::lock_without_waiting(first), 0);
  EXPECT_EQ(platform::lock_without_waiting(second), EWOULDBLOCK);
  EXPECT_TRUE(platform::names_open_file(report_.c_str(), first));
  // After the rename the path leads to another file, while the first descriptor still holds the
  // old one. A lock alone therefore does not prove that the name still means the locked file.
  std::filesystem::rename(write_file(dir_ + "/next.html", "next\n"), report_);
  EXPECT_FALSE(platform::names_open_file(report_.c_str(), first));
  ::close(first);
  ::close(second);
}

TEST_F(Replacement, ADirectoryIsTriedWithoutLeavingAFile) {
  EXPECT_EQ(platform::can_create_files_in(dir_.c_str()), 0);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"report.html"});
  EXPECT_EQ(platform::can_create_files_in((dir_ + "/missing").c_str()), ENOENT);
  EXPECT_EQ(platform::replacement_directory("report.html"), ".");
  EXPECT_EQ(platform::replacement_directory("site/report.html"), "site");
  std::filesystem::create_directory(dir_ + "/real");
  // The link may be made before its target exists, as it stores just a path. The target is there
  // by the time the lookup follows the link to the real file's directory.
  std::filesystem::create_symlink(dir_ + "/real/report.html", dir_ + "/link.html");
  write_file(dir_ + "/real/report.html", "x");
  EXPECT_EQ(platform::replacement_directory((dir_ + "/link.html").c_str()), dir_ + "/real");
}

}  // namespace
