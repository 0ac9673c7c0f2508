// The console on a POSIX system: standard output, with ANSI colours and live
// progress on a terminal, and off one the plain lines that would finally
// stand on the screen; standard error for what went wrong. Construct it after
// the standard descriptors are filled (PosixProcess).
#pragma once

#include <string>
#include <string_view>

#include "dos/screen_lines.h"
#include "host/console.h"

namespace tidemark {

// Console bytes as the terminal gets them: the cursor-left byte 29 becomes a backspace.
std::string ToTerminalBytes(std::string_view text);
// The ANSI escape for a DOS colour pair (0-15 each; 0 black, 1 blue, ... 8-15 the bright ones);
// light grey (7) in front and black (0) behind are the terminal's own colours.
std::string AnsiColor(int foreground, int background);

class PosixConsole : public Console {
 public:
  PosixConsole();
  // Writes out what is left, the colours put back first.
  ~PosixConsole() override;
  PosixConsole(const PosixConsole&) = delete;
  PosixConsole& operator=(const PosixConsole&) = delete;

  void Write(std::string_view text) override;
  void SetColor(int foreground, int background) override;
  void WriteError(std::string_view text) override;
  int WriteFailure() override;

 private:
  // Writes out the console text still buffered (off a terminal: the lines completed).
  void Flush();

  std::string console_;
  ScreenLines screen_;  // the line being built, when the console is no terminal
  bool consoleIsTerminal_ = false;
  bool colorsOn_ = false;
  bool colorWritten_ = false;
  int consoleFailure_ = 0;  // errno of the first failed console write, a gone reader aside
};

}  // namespace tidemark
