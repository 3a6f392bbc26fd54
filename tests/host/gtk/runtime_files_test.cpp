/*
 * Tests the check that a folder holds the web engine's helper programs, each one present and
 * executable, against a fresh temporary folder for every test. SetUp creates a unique folder with
 * mkdtemp, each test writes small shell scripts with chosen permissions through add_program, check
 * runs the check on dir, and TearDown removes the whole root. The expected messages name the full
 * path of the first program found wanting, with WebKitWebProcess looked at before
 * WebKitNetworkProcess.
 */
#include "platform/gtk/runtime_files.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace nimbra::gtk {
namespace {

namespace fs = std::filesystem;

class HelperPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "nimbra-helpers-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place inside pattern's own buffer, so afterwards pattern
    // holds the name of the folder it created; a null return fails SetUp before root is set.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    // dir starts out equal to root, and TearDown removes root, so everything is cleaned up even
    // when a test points dir elsewhere, such as root/absent.
    dir = root;
  }
  void TearDown() override { fs::remove_all(root); }

  // Each program is a one-line shell script; its content does not matter, only its presence and
  // its permission bits.
  void add_program(std::string_view name, fs::perms permissions) {
    std::ofstream(dir / name) << "#!/bin/sh\n";
    fs::permissions(dir / name, permissions);
  }

  Result<fs::path> check() const { return check_helper_programs(dir, kWebKitHelperPrograms); }

  // kExecutable sets owner rwx plus group read and exec; kNotExecutable sets no exec bit at all,
  // so in NotExecutable the execute test is the only one that can fail.
  static constexpr auto kExecutable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
  static constexpr auto kNotExecutable = fs::perms::owner_read | fs::perms::owner_write;
  fs::path root;
  fs::path dir;  // the folder checked, the root unless a test moves it
};

TEST_F(HelperPrograms, AllPresentAndExecutable) {
  add_program("WebKitWebProcess", kExecutable);
  add_program("WebKitNetworkProcess", kExecutable);
  const auto result = check();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result.value(), dir);
}

TEST_F(HelperPrograms, EmptyFolderNamesTheFirstMissingProgram) {
  const auto result = check();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (dir / "WebKitWebProcess").string() + " is missing");
}

TEST_F(HelperPrograms, MissingFolder) {
  // The folder itself does not exist, and only the failure is asserted, not its wording.
  dir /= "absent";
  EXPECT_FALSE(check());
}

TEST_F(HelperPrograms, OneMissing) {
  add_program("WebKitWebProcess", kExecutable);
  const auto result = check();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (dir / "WebKitNetworkProcess").string() + " is missing");
}

TEST_F(HelperPrograms, NotExecutable) {
  add_program("WebKitWebProcess", kExecutable);
  add_program("WebKitNetworkProcess", kNotExecutable);
  const auto result = check();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (dir / "WebKitNetworkProcess").string() + " is not executable");
}

// A directory carries exec bits of its own, so this case is expected to fail for being a directory
// rather than for lacking permission.
TEST_F(HelperPrograms, FolderInPlaceOfAProgram) {
  fs::create_directory(dir / "WebKitWebProcess");
  add_program("WebKitNetworkProcess", kExecutable);
  EXPECT_FALSE(check());
}

// The link target has a different name, so passing shows that the check follows the link to the
// executable it points at.
TEST_F(HelperPrograms, SymbolicLinksToProgramsCount) {
  add_program("real-web-process", kExecutable);
  add_program("WebKitNetworkProcess", kExecutable);
  fs::create_symlink(dir / "real-web-process", dir / "WebKitWebProcess");
  EXPECT_TRUE(check());
}

}  // namespace
}  // namespace nimbra::gtk
