// Black-box runs of the built program.
#include "tests/support/binary_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace tidemark::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "tidemark-test-XXXXXX").string();
  // mkdtemp writes the unique name over the X's in pattern itself, so the string must be writable
  // and path_ can only be taken from it after the call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing, since an exception leaving a
  // destructor would end the whole test process.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void TempDir::Write(std::string_view relative, std::string_view bytes) const {
  fs::path file = fs::path(path_) / relative;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::Read(std::string_view relative) const {
  std::ifstream in(fs::path(path_) / relative, std::ios::binary);
  std::ostringstream bytes;
  // If the file could not be opened, nothing is inserted and str() gives "", so a missing file is
  // no error here.
  bytes << in.rdbuf();
  return bytes.str();
}

bool TempDir::Exists(std::string_view relative) const { return fs::exists(fs::path(path_) / relative); }

std::vector<std::string> TempDir::List(std::string_view relative) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::path(path_) / relative)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator yields entries in no particular order; sorting lets tests compare the
  // list with a fixed one.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// The program with the launcher in front; NO_COLOR is set unless env names it.
spawn::Command TidemarkCommand(const std::vector<std::string>& args, const Environment& env,
                               const Launcher& launcher = {}) {
  Environment changes{{"NO_COLOR", "1"}};
  // The leak check at exit attaches to the program's own threads with ptrace,
  // which a tracer in front of it already holds.
  if (const char* asan = std::getenv("ASAN_OPTIONS"); !launcher.empty() && asan != nullptr) {
    // The inherited options stay in front of the added one: "abort_on_error=1" becomes
    // "abort_on_error=1:detect_leaks=0".
    changes.emplace_back("ASAN_OPTIONS", std::string(asan) + ":detect_leaks=0");
  }
  // The caller's changes follow the defaults, so its own NO_COLOR or ASAN_OPTIONS comes later in
  // the list than the ones set above.
  changes.insert(changes.end(), env.begin(), env.end());
  std::vector<std::string> argv = launcher;
  argv.push_back(TIDEMARK_BINARY);
  argv.insert(argv.end(), args.begin(), args.end());
  return spawn::Command(std::move(argv), changes);
}

// The program in workDir with standard input from /dev/null and standard error into errPath.
int Start(const spawn::Command& command, const std::string& workDir, int out, const std::string& errPath,
          ChildSetUp setUp = nullptr) {
  // These two are this process's copies; they go when the function returns, while the started
  // program keeps its own.
  const spawn::Descriptor in = spawn::Descriptor::Open("/dev/null", O_RDONLY);
  const spawn::Descriptor err = spawn::Descriptor::Open(errPath, O_WRONLY | O_CREAT | O_TRUNC);
  if (in.get() < 0 || err.get() < 0) throw std::runtime_error("cannot open the program's descriptors");
  const int pid = command.Start(workDir, {in.get(), out, err.get()}, setUp);
  if (pid < 0) throw std::runtime_error("fork failed");
  return pid;
}

// The result comes in by value so that output already collected survives. Just one field is set: a
// normal exit leaves signal at 0, and death by a signal leaves exitStatus at -1.
RunResult Finish(int pid, RunResult result) {
  if (const std::optional<spawn::Ended> ended = spawn::Wait(pid)) {
    if (WIFEXITED(ended->status)) result.exitStatus = WEXITSTATUS(ended->status);
    if (WIFSIGNALED(ended->status)) result.signal = WTERMSIG(ended->status);
  }
  return result;
}

}  // namespace

RunningTidemark::RunningTidemark(const std::string& workDir, const std::vector<std::string>& args,
                                 const Environment& env, ChildSetUp setUp, const Launcher& launcher) {
  const spawn::Command command = TidemarkCommand(args, env, launcher);
  // Output goes to files and not to pipes, so the program can write any amount before Wait is
  // called without blocking on a reader.
  const spawn::Descriptor out = spawn::Descriptor::Open(capture_ / "stdout", O_WRONLY | O_CREAT | O_TRUNC);
  if (out.get() < 0) throw std::runtime_error("cannot open the program's output");
  pid_ = Start(command, workDir, out.get(), capture_ / "stderr", setUp);
}

RunningTidemark::~RunningTidemark() {
  // Wait sets pid_ to -1, so this applies to a run nobody waited for. The process is reaped here,
  // before capture_ is destroyed, so its directory is removed only after the program has ended.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    spawn::Wait(pid_);
  }
}

RunResult RunningTidemark::Wait() {
  // The process must have ended before the files are read, or the output could be incomplete.
  // Clearing pid_ keeps the destructor from signalling a number the system may have given to
  // another process; it also means that Wait is for one call per object.
  RunResult result = Finish(pid_, {});
  pid_ = -1;
  result.out = capture_.Read("stdout");
  result.err = capture_.Read("stderr");
  return result;
}

RunResult RunTidemark(const std::string& workDir, const std::vector<std::string>& args, const Environment& env,
                      ChildSetUp setUp, const Launcher& launcher) {
  // The temporary lives until the end of the full expression, so both output files are read before
  // its directory is removed.
  return RunningTidemark(workDir, args, env, setUp, launcher).Wait();
}

RunResult RunTidemarkOnTerminal(const std::string& workDir, const std::vector<std::string>& args,
                                const Environment& env) {
  TempDir capture;
  const spawn::Command command = TidemarkCommand(args, env);
  // O_NOCTTY keeps the terminal from becoming the test process's controlling one, and O_CLOEXEC
  // keeps the master side out of the started program. The other side can be opened only after
  // grantpt and unlockpt.
  const spawn::Descriptor master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (master.get() < 0 || grantpt(master.get()) != 0 || unlockpt(master.get()) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  int pid = -1;
  {
    const spawn::Descriptor terminal = spawn::Descriptor::Open(ptsname(master.get()), O_RDWR | O_NOCTTY);
    termios raw{};
    // Raw: the bytes arrive as written, without "\n" turned into CR LF.
    if (terminal.get() < 0 || tcgetattr(terminal.get(), &raw) != 0) throw std::runtime_error("no terminal");
    cfmakeraw(&raw);
    if (tcsetattr(terminal.get(), TCSANOW, &raw) != 0) throw std::runtime_error("no raw terminal");
    // The terminal is already raw at this point, so even the program's first bytes pass through
    // unchanged.
    pid = Start(command, workDir, terminal.get(), capture / "stderr");
  }  // closed here, so that the program's end closes the terminal's last other side
  RunResult result;
  char buffer[4096];
  // Read until the program's side of the terminal is closed (EIO).
  for (;;) {
    // The terminal is drained before the process is waited for: its buffer is small, and a program
    // with more output would block in write while the test waited for its end.
    ssize_t n = read(master.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.out.append(buffer, static_cast<std::size_t>(n));
  }
  result = Finish(pid, std::move(result));
  result.err = capture.Read("stderr");
  return result;
}

std::string WithoutLogStamps(const std::string& log) {
  // The lookahead demands the program's tag without consuming it: "22-Dec-26 14:05  TIDEMARK: x"
  // becomes "<stamp>  TIDEMARK: x", while a date elsewhere in a line stays.
  static const std::regex stamp("[0-3][0-9]-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-[0-9]{2} "
                                "([01][0-9]|2[0-3]):[0-5][0-9](?=  TIDEMARK: )");
  return std::regex_replace(log, stamp, "<stamp>");
}

std::string WithShortRunTime(const std::string& out) {
  // A single digit is accepted for the seconds: "0 mins 7 secs" is replaced, but "0 mins 12 secs"
  // stays and shows up in a comparison.
  static const std::regex report("Run Time: 0 mins [0-9] secs");
  return std::regex_replace(out, report, kShortRunTime);
}

std::string ParamFile(std::string_view logName, std::string_view aka, std::string_view sysop) {
  std::string text;
  for (int line = 1; line <= 11; ++line) {
    if (line == 1) {
      text += logName;
    } else if (line == 3) {
      text += aka;
    } else if (line == 11) {
      text += sysop;
    } else {
      // Each filler line carries its own number, so a value taken from the wrong line can be
      // recognised.
      text += "line " + std::to_string(line);
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace tidemark::testing
