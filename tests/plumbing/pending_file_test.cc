// Moving the -o file into place by a hard link, the way taken where a file
// system will not rename without replacing: it never replaces anything, and
// never follows a link in its place.
#include "plumbing/pending_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

TEST(LinkIntoPlace, NamesTheFileAndRemovesTheTemporaryName) {
  TempDir dir;
  dir.WriteFile("temporary", "whole");
  EXPECT_EQ(plumbing::LinkIntoPlace(dir.PathOf("temporary"), dir.PathOf("back.txt")), 0);
  EXPECT_EQ(dir.ReadFile("back.txt"), "whole");
  EXPECT_FALSE(dir.Exists("temporary"));
}

TEST(LinkIntoPlace, NeverTakesTheNameOfWhatIsThere) {
  TempDir dir;
  dir.WriteFile("temporary", "whole");
  dir.WriteFile("victim", "precious");
  dir.WriteFile("file", "precious");
  ASSERT_EQ(symlink("victim", dir.PathOf("to-victim").c_str()), 0);
  ASSERT_EQ(symlink("nothing-yet", dir.PathOf("dangling").c_str()), 0);
  for (const char* name : {"file", "to-victim", "dangling"}) {
    EXPECT_EQ(plumbing::LinkIntoPlace(dir.PathOf("temporary"), dir.PathOf(name)), EEXIST) << name;
  }
  EXPECT_EQ(dir.ReadFile("file"), "precious");
  EXPECT_EQ(dir.ReadFile("victim"), "precious");
  EXPECT_FALSE(dir.Exists("nothing-yet"));
  // Left for the caller, who removes it.
  EXPECT_EQ(dir.ReadFile("temporary"), "whole");
}

}  // namespace
