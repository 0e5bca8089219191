// A COM port through the Linux layer, with a pseudo-terminal in the place of
// its device: the line's bytes reach the program, and a silent line ends the
// program's input after the port's five seconds, as DOS's serial input times
// out, rather than waiting for ever.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "dos/linux_dos.h"

namespace {

// A pseudo-terminal's two sides: the program's port, and the line's other end.
struct Line {
  int far_end = -1;
  std::string port;
};

Line OpenLine() {
  Line line;
  line.far_end = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (line.far_end < 0 || grantpt(line.far_end) != 0 || unlockpt(line.far_end) != 0) return {};
  line.port = ptsname(line.far_end);
  return line;
}

// In a child process, so that a read that never ends fails the test rather
// than hanging it: COM1 opened at 9600 baud and read once. The child's exit
// status tells what came: 0 for nothing (the end of the input), 1 for
// "AB", 2 for anything else.
pid_t ReadComOneInAChild(const std::string& port) {
  const pid_t child = fork();
  if (child != 0) return child;
  dos::LinuxDevices devices;
  devices.serial_ports[0] = port;
  dos::LinuxDos services(devices);
  dos::Handle handle = 0;
  if (!services.OpenSerialPort(1, dos::SerialSettings{}, handle).ok()) _exit(3);
  uint8_t buffer[512];
  uint16_t got = 0;
  const dos::Status read = services.Read(handle, buffer, sizeof buffer, got);
  if (!read.ok()) _exit(4);
  if (got == 0) _exit(0);
  _exit(got == 2 && buffer[0] == 'A' && buffer[1] == 'B' ? 1 : 2);
}

// The child's exit status, or -2 when it is still running after `limit`
// (it is then killed).
int ExitStatusWithin(pid_t child, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -2;
    }
    usleep(20 * 1000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SerialPort, TheLinesBytesReachTheProgram) {
  const Line line = OpenLine();
  ASSERT_GE(line.far_end, 0);
  const pid_t child = ReadComOneInAChild(line.port);
  ASSERT_GT(child, 0);
  // Once the child has set the line up; bytes sent before it do not count.
  usleep(300 * 1000);
  ASSERT_EQ(write(line.far_end, "AB", 2), 2);
  EXPECT_EQ(ExitStatusWithin(child, std::chrono::seconds(20)), 1);
  close(line.far_end);
}

TEST(SerialPort, ASilentLineEndsTheInputAfterFiveSeconds) {
  const Line line = OpenLine();
  ASSERT_GE(line.far_end, 0);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ReadComOneInAChild(line.port);
  ASSERT_GT(child, 0);
  // -2: the read was still waiting after 20 s.
  EXPECT_EQ(ExitStatusWithin(child, std::chrono::seconds(20)), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4900));
  close(line.far_end);
}

}  // namespace
