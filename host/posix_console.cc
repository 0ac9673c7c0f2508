#include "host/posix_console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "dos/console.h"

namespace tidemark {
namespace {

constexpr std::size_t kConsoleBuffer = 4096;

}  // namespace

std::string ToTerminalBytes(std::string_view text) {
  std::string bytes(text);
  for (char& c : bytes) {
    if (c == console::kCursorLeft) c = '\b';
  }
  return bytes;
}

std::string AnsiColor(int foreground, int background) {
  // DOS orders the colours blue-green-red, ANSI red-green-blue.
  static constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // The screen's normal light grey on black is whatever the terminal's own theme uses.
  constexpr int kNormalForeground = 7;
  constexpr int kNormalBackground = 0;
  constexpr int kDefaultColor = 9;
  auto code = [](int color, int normal, int dark, int bright) {
    color &= 15;
    if (color == normal) return std::to_string(dark + kDefaultColor);
    return std::to_string((color < 8 ? dark : bright) + kAnsiOf[color & 7]);
  };
  return "\x1b[" + code(foreground, kNormalForeground, 30, 90) + ";" +
         code(background, kNormalBackground, 40, 100) + "m";
}

PosixConsole::PosixConsole() {
  consoleIsTerminal_ = ::isatty(STDOUT_FILENO) == 1;
  const char* noColor = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  // A dumb terminal shows escapes as text.
  colorsOn_ = consoleIsTerminal_ && (!noColor || !*noColor) && !(term && std::string_view(term) == "dumb");
}

PosixConsole::~PosixConsole() {
  if (colorWritten_) console_ += "\x1b[0m";
  if (!consoleIsTerminal_) console_ += screen_.Rest();
  Flush();
}

void PosixConsole::Write(std::string_view text) {
  // A terminal shows progress as it happens; a file or pipe gets what finally
  // stands on the screen, in large writes of whole lines.
  if (consoleIsTerminal_) {
    console_ += ToTerminalBytes(text);
    Flush();
    return;
  }
  console_ += screen_.Take(text);
  if (console_.size() >= kConsoleBuffer) Flush();
}

void PosixConsole::SetColor(int foreground, int background) {
  if (!colorsOn_) return;
  console_ += AnsiColor(foreground, background);
  colorWritten_ = true;
  Flush();
}

namespace {

// The errno of a failed write, or 0: a closed or full console loses the text; the run goes on.
int WriteAll(int descriptor, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(descriptor, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

void PosixConsole::Flush() {
  const int failure = WriteAll(STDOUT_FILENO, console_);
  // A reader that went away (| head -1) took what it wanted.
  if (failure != 0 && failure != EPIPE && consoleFailure_ == 0) consoleFailure_ = failure;
  console_.clear();
}

int PosixConsole::WriteFailure() {
  Flush();
  return consoleFailure_;
}

void PosixConsole::WriteError(std::string_view text) {
  // What stands on standard output comes first, so the two read in order.
  Flush();
  (void)WriteAll(STDERR_FILENO, text);
}

}  // namespace tidemark
