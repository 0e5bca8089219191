/*
 * Two end-to-end checks of one conversion, first with the real binary in a temporary directory,
 * then with RunProgram on a FakeDos; both expect the same script text, so the two routes are held
 * to one result.
 */
#include <gtest/gtest.h>

#include "dos/fake_dos.h"
#include "front/run_driver.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

using testing_support::RunHexscribIn;
using testing_support::TempDir;

TEST(Smoke, ConvertsWithTheRealBinary) {
  TempDir dir;
  dir.WriteFile("hi.txt", "Hi\r\n\r\n");
  const auto result = RunHexscribIn(dir.path(), {"hi.txt", "hi.dbg"});
  EXPECT_EQ(result.exit_status, 0);
  // The six input bytes appear as hex and as the 6 after RCX.
  EXPECT_EQ(dir.ReadFile("HI.DBG"), "E 100 48 69 0D 0A 0D 0A \r\nNHI.TXT\r\nRCX\r\n6\r\nW\r\nQ\r\n\r\n");
}

TEST(Smoke, ConvertsThroughTheFake) {
  dos::FakeDos fake;
  fake.SetCurrentDirectory("WORK");
  fake.AddFile("C:\\WORK\\HI.TXT", "Hi\r\n\r\n");
  EXPECT_EQ(hexscrib::RunProgram(fake, {"hi.txt", "hi.dbg"}), 0);
  EXPECT_EQ(fake.FileBytes("C:\\WORK\\HI.DBG"), "E 100 48 69 0D 0A 0D 0A \r\nNHI.TXT\r\nRCX\r\n6\r\nW\r\nQ\r\n\r\n");
}

}  // namespace
