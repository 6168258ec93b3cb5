// The peak helper of the end-to-end tests: runs a command and reports its
// own peak resident set, as GNU time does.
//
//   peak_rss REPORT COMMAND...
//
// A child's peak from wait4 (ru_maxrss) counts the image it was forked from
// as well: Linux keeps that image's high-water mark when the child execs.
// Forked from a test program that holds hundreds of MiB, the program under
// test would be charged for them; forked from this small process, it is
// charged for its own memory, and for this program's few pages.
//
// COMMAND keeps the standard streams, the signal dispositions and the limits
// that this program was started with. REPORT gets the peak in KiB and an LF;
// the exit is the command's own: its exit status, or the signal that ended
// it. 127: COMMAND could not be run; 126: this program failed.
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#error "the peak helper runs POSIX processes"
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

constexpr int could_not_run = 127;
constexpr int failed_here = 126;

// Ends this program as `status` says the command ended.
[[noreturn]] void end_as(int status) {
  if (WIFSIGNALED(status)) {
    std::signal(WTERMSIG(status), SIG_DFL);
    std::raise(WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : failed_here);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: peak_rss REPORT COMMAND...\n", stderr);
    return failed_here;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    return failed_here;
  }
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    _exit(could_not_run);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      return failed_here;
    }
  }
  std::FILE* const report = std::fopen(argv[1], "w");
  if (report == nullptr || std::fprintf(report, "%ld\n", usage.ru_maxrss) < 0 ||
      std::fclose(report) != 0) {
    return failed_here;
  }
  end_as(status);
}
