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
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace tidemark::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "tidemark-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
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
  bytes << in.rdbuf();
  return bytes.str();
}

bool TempDir::Exists(std::string_view relative) const { return fs::exists(fs::path(path_) / relative); }

std::vector<std::string> TempDir::List(std::string_view relative) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::path(path_) / relative)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// The program's argument and environment vectors, as execve takes them.
class Invocation {
 public:
  Invocation(const std::vector<std::string>& args, const Environment& env, const Launcher& launcher = {}) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      std::string text(*entry);
      auto equals = text.find('=');
      if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    variables["NO_COLOR"] = "1";
    // The leak check at exit attaches to the program's own threads with ptrace,
    // which a tracer in front of it already holds.
    if (!launcher.empty() && variables.contains("ASAN_OPTIONS")) variables["ASAN_OPTIONS"] += ":detect_leaks=0";
    for (const auto& [name, value] : env) {
      if (value.empty()) {
        variables.erase(name);
      } else {
        variables[name] = value;
      }
    }
    for (const auto& [name, value] : variables) envText_.push_back(name + "=" + value);
    argText_ = launcher;
    argText_.push_back(TIDEMARK_BINARY);
    argText_.insert(argText_.end(), args.begin(), args.end());
    for (auto& text : envText_) envp_.push_back(text.data());
    envp_.push_back(nullptr);
    for (auto& text : argText_) argv_.push_back(text.data());
    argv_.push_back(nullptr);
  }
  // In the child: standard input from /dev/null, the set-up, then the program in workDir.
  [[noreturn]] void Exec(const std::string& workDir, ChildSetUp setUp = nullptr) {
    int in = open("/dev/null", O_RDONLY);
    if (in < 0 || chdir(workDir.c_str()) != 0) _exit(127);
    dup2(in, 0);
    if (setUp) setUp();
    execvpe(argv_[0], argv_.data(), envp_.data());  // a launcher is looked up in PATH
    _exit(127);
  }

 private:
  std::vector<std::string> envText_, argText_;
  std::vector<char*> envp_, argv_;
};

RunResult Finish(int pid, RunResult result) {
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace

RunningTidemark::RunningTidemark(const std::string& workDir, const std::vector<std::string>& args,
                                 const Environment& env, ChildSetUp setUp, const Launcher& launcher) {
  std::string outPath = capture_ / "stdout";
  std::string errPath = capture_ / "stderr";
  Invocation invocation(args, env, launcher);
  pid_ = fork();
  if (pid_ == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    invocation.Exec(workDir, setUp);
  }
}

RunningTidemark::~RunningTidemark() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

RunResult RunningTidemark::Wait() {
  RunResult result = Finish(pid_, {});
  pid_ = -1;
  result.out = capture_.Read("stdout");
  result.err = capture_.Read("stderr");
  return result;
}

RunResult RunTidemark(const std::string& workDir, const std::vector<std::string>& args, const Environment& env,
                      ChildSetUp setUp, const Launcher& launcher) {
  return RunningTidemark(workDir, args, env, setUp, launcher).Wait();
}

RunResult RunTidemarkOnTerminal(const std::string& workDir, const std::vector<std::string>& args,
                                const Environment& env) {
  TempDir capture;
  const std::string errPath = capture / "stderr";
  Invocation invocation(args, env);
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
  const std::string slavePath = ptsname(master);
  int pid = fork();
  if (pid == 0) {
    int terminal = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    termios raw{};
    // Raw: the bytes arrive as written, without "\n" turned into CR LF.
    if (terminal < 0 || err < 0 || tcgetattr(terminal, &raw) != 0) _exit(127);
    cfmakeraw(&raw);
    if (tcsetattr(terminal, TCSANOW, &raw) != 0) _exit(127);
    dup2(terminal, 1);
    dup2(err, 2);
    close(master);
    invocation.Exec(workDir);
  }
  RunResult result;
  char buffer[4096];
  // Read until the program's side of the terminal is closed (EIO).
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.out.append(buffer, static_cast<std::size_t>(n));
  }
  close(master);
  result = Finish(pid, std::move(result));
  result.err = capture.Read("stderr");
  return result;
}

std::string WithoutLogStamps(const std::string& log) {
  static const std::regex stamp("[0-3][0-9]-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-[0-9]{2} "
                                "([01][0-9]|2[0-3]):[0-5][0-9](?=  TIDEMARK: )");
  return std::regex_replace(log, stamp, "<stamp>");
}

std::string WithShortRunTime(const std::string& out) {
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
      text += "line " + std::to_string(line);
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace tidemark::testing
