/*
 * Sorts the program's arguments into long options and a DOS command line, then does what they ask
 * for and returns the exit status. ReadArguments only records what it meets and prints nothing, so
 * a wrong option is reported later, by RunInvocation. There an unknown option wins over the help,
 * the help over the version, and the version over a run, whatever order they were given in.
 */
#include "run/invocation.h"

#include "dos/console.h"
#include "host/overlay_file_system.h"
#include "run/command_line.h"
#include "run/program_flow.h"

namespace tidemark {
namespace {

constexpr ScreenLine kLongOptions[] = {
    {console::kWhite, "    Long options (each a word of its own):"},
    {console::kLightGrey, "--dry-run [Run everything, change nothing: shows what the run would do]"},
    {console::kLightGrey, "--summary [After the run, a table of the boards it acted on]"},
    {console::kLightGrey, "--list [After the run, a line per message it deleted or dropped, and why]"},
    {console::kLightGrey, "--check [Report the health of the boards and control lines; change nothing]"},
    {console::kLightGrey, "--restore=N|all [Put board N of -P back as it was before its last pack; all: every board]"},
    {console::kLightGrey, "--help [This screen]"},
    {console::kLightGrey, "--version [The program's version]"},
};

// "--restore=12" or "--restore=all"; nothing for any other value.
std::optional<RestoreTarget> RestoreTargetOf(std::string_view value) {
  if (value == "all") return RestoreTarget{true, 0};
  // Three digits at most keep std::stoi and the cast to int16_t below in range. A sign or a blank
  // is refused, while 007 is read as 7.
  if (value.empty() || value.size() > 3 || value.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  const int board = std::stoi(std::string(value));
  if (board > kHighestBoardNumber) return std::nullopt;
  return RestoreTarget{false, static_cast<int16_t>(board)};
}

// The equals sign belongs to the prefix, so a bare --restore counts as unknown.
constexpr std::string_view kRestoreOption = "--restore=";

}  // namespace

Invocation ReadArguments(const std::vector<std::string>& arguments) {
  Invocation invocation;
  for (const std::string& argument : arguments) {
    if (!argument.starts_with("--")) {
      // Words with a single dash stay in the DOS command line: the arguments -A --list -P leave
      // "-A -P".
      if (!invocation.commandLine.empty()) invocation.commandLine += ' ';
      invocation.commandLine += argument;
    } else if (argument == "--dry-run") {
      invocation.options.dryRun = true;
    } else if (argument == "--summary") {
      invocation.options.summary = true;
    } else if (argument == "--list") {
      invocation.options.list = true;
    } else if (argument == "--check") {
      invocation.options.check = true;
    } else if (argument == "--help") {
      invocation.help = true;
    } else if (argument == "--version") {
      invocation.version = true;
    } else if (argument.starts_with(kRestoreOption) && RestoreTargetOf(argument.substr(kRestoreOption.size()))) {
      // A repeated --restore replaces the earlier one; a value RestoreTargetOf refuses falls
      // through to the unknown options.
      invocation.options.restore = RestoreTargetOf(argument.substr(kRestoreOption.size()));
    } else if (invocation.unknownOption.empty()) {
      invocation.unknownOption = argument;
    }
  }
  return invocation;
}

int RunInvocation(Host host, const Invocation& invocation) {
  if (!invocation.unknownOption.empty()) {
    host.console.WriteError("tidemark: unknown option '" + invocation.unknownOption + "'; tidemark --help lists the options\n");
    return exit_status::kUsage;
  }
  if (invocation.help) {
    WriteScreenLines(host.console, UsageTable());
    WriteScreenLines(host.console, kLongOptions);
    // Asked only after the last line is written, so that a failed write anywhere in the screen
    // gives status 1 instead of 0.
    return ConsoleWritten(host.console, "the help") ? exit_status::kDone : exit_status::kFailed;
  }
  if (invocation.version) {
    host.console.Write("tidemark " TIDEMARK_VERSION "\n");
    return ConsoleWritten(host.console, "the version") ? exit_status::kDone : exit_status::kFailed;
  }
  if (!invocation.options.dryRun) return RunProgram(host, invocation.commandLine, invocation.options);
  // Only the files are the dry run's own: it reports and is stopped as a real run is.
  OverlayFileSystem overlay(host.files);
  // The overlay is destroyed on return from here, so nothing may hold on to this host once
  // RunProgram is done.
  return RunProgram(WithFiles(host, overlay), invocation.commandLine, invocation.options);
}

}  // namespace tidemark
