#include "host/posix_process.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "host/posix_paths.h"

namespace tidemark {
namespace {

constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
// Signals that would end the run with its board half rebuilt; ignored, their errors come back as
// failures instead (a console that is gone loses its text, a file too large is a full disk).
constexpr int kIgnored[2] = {SIGPIPE, SIGXFSZ};

volatile sig_atomic_t pendingSignal = 0;

extern "C" void RecordSignal(int signal) { pendingSignal = signal; }

// A standard descriptor the caller left closed would be taken by the first file this run opens,
// and console text would be written into it; /dev/null takes its place first.
void FillClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);  // the lowest free descriptor: fd
    }
  }
}

}  // namespace

PosixProcess::PosixProcess() {
  FillClosedStandardDescriptors();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int i = 0; i < 2; ++i) sigaction(kIgnored[i], &ignore, &previousIgnored_[i]);
  pendingSignal = 0;
  struct sigaction action {};
  action.sa_handler = RecordSignal;
  sigemptyset(&action.sa_mask);
  // Every further signal is recorded too rather than ending the run at once:
  // a second Ctrl-C must not cut short the undo of the board being rebuilt.
  // The run stops at its next file operation; SIGKILL is still there for a host that hangs.
  action.sa_flags = 0;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

PosixProcess::~PosixProcess() {
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  for (int i = 0; i < 2; ++i) sigaction(kIgnored[i], &previousIgnored_[i], nullptr);
}

std::string PosixProcess::UnmappedDrive(std::string_view dosPath) { return UnmappedDriveVariable(dosPath); }

std::string PosixProcess::HostPathOf(std::string_view dosPath) { return HostPathOfDosPath(dosPath); }

LocalTime PosixProcess::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local {};
  localtime_r(&now.tv_sec, &local);
  LocalTime time;
  time.year = local.tm_year + 1900;
  time.month = local.tm_mon + 1;
  time.day = local.tm_mday;
  time.hour = local.tm_hour;
  time.minute = local.tm_min;
  time.second = local.tm_sec;
  time.secondsSinceMidnight = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec / 1e9;
  return time;
}

int PosixProcess::PendingInterrupt() { return pendingSignal; }

}  // namespace tidemark
