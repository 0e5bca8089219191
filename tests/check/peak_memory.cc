// peak_memory PROGRAM [ARGUMENT...]: runs PROGRAM with its standard streams
// on /dev/null and prints its exit status and its peak resident memory in
// KiB, as "STATUS PEAK".
//
// The memory test of hexscrib-check runs the program through this helper
// because the kernel counts in the peak of a process the memory of the one
// it was forked from: forked from the test program, the figure would hold
// all of that; forked from this small one, it is the program's own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(null, fd);
    // Under AddressSanitizer freed memory waits in a quarantine of 256 MiB
    // before it is used again: memory the program no longer keeps.
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string asan_options = std::string(options == nullptr ? "" : options) + ":quarantine_size_mb=1";
    setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return 2;
  const int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%d %ld\n", exit_status, usage.ru_maxrss);
  return 0;
}
