// Looking over the night's inputs without changing anything.
#include "run/check_run.h"

#include <optional>
#include <string>
#include <vector>

#include "core/error_words.h"
#include "core/file_services.h"
#include "core/output.h"
#include "dos/dos_names.h"
#include "dos/numbers.h"
#include "msgbase/board_files.h"
#include "msgbase/directory_health.h"
#include "msgbase/file_search.h"
#include "run/check_report.h"
#include "run/command_table.h"
#include "run/control_file.h"
#include "run/missing_paths.h"
#include "run/exit_status.h"

namespace tidemark {
namespace {

// Gathers what stands in the way of a run and turns it into findings. RunCheck fills one
// CheckInputs: first the pack-all directory, then, through CheckControlLines, the control lines
// and the directories they name. Only after that does it check the health of the gathered
// directories, so a directory shared by several lines is examined once and its findings follow
// those of the lines. The same findings then feed the report, the warnings and the exit status.
struct CheckInputs {
  std::vector<std::string> directories;  // in the order the night meets them, each once
  std::vector<LineCheck> lines;
  std::vector<Finding> findings;
};

void AddDirectory(CheckInputs& inputs, const std::string& path) {
  for (const std::string& known : inputs.directories) {
    if (FoldCase(known) == FoldCase(path)) return;
  }
  inputs.directories.push_back(path);
}

// What keeps the line's command from finding what it needs; the directory's own
// state is left to the directory's check.
void CheckLineTargets(State& state, const LineCheck& line, const std::string& where, CheckInputs& inputs) {
  // This return and the next come before AddDirectory, so a directory this line cannot reach
  // yields one finding here and is not queued for a health check on the line's account.
  if (const std::string unmapped = UnmappedDriveText(state, line.path); !unmapped.empty()) {
    inputs.findings.push_back({where, unmapped});
    return;
  }
  // Only the outcome of the search counts, not what it found: a directory that exists but holds no
  // such file goes on to its own check.
  if (FindFiles(state, line.path + "MDATA.*").outcome == SearchOutcome::kNoSuchDirectory) {
    inputs.findings.push_back({where, "cannot find board directory " + line.path + ": " + ErrorInWords(dos::kPathNotFound)});
    return;
  }
  AddDirectory(inputs, line.path);
  // Board 0 stands for the pack-all pass, which names no single header file to look for.
  if (line.board != 0 && !FindFileSize(state, HeaderFileName(line.path, line.board))) {
    inputs.findings.push_back({where, "no board #" + Decimal(line.board) + " in " + line.path});
  }
  if (line.command == "Contents") {
    const int presence = TestPresence(state, line.argument);
    if (presence != dos::kFileAlreadyExists) {
      inputs.findings.push_back({where, "cannot find phrase file " + line.argument + ": " + ErrorInWords(presence)});
    }
  }
}

void CheckControlLines(State& state, CheckInputs& inputs) {
  TextReader reader(state);
  reader.OpenOrEndRun(state.controlFileName);
  for (int number = 1; !reader.AtEnd(); ++number) {
    const std::string text = reader.ReadLine();
    if (text.starts_with(';')) continue;
    LineCheck line;
    line.number = number;
    const std::string where = state.controlFileName + " line " + Decimal(number);
    // This also leaves the line's words in state, where CommandLetter and ReadMaintenanceCommand
    // look for them, so it has to run first.
    const BoardLine read = ReadBoardLine(state, text);
    std::optional<std::string> whyNot = read.whyNot;
    const CommandReading reading =
        whyNot ? CommandReading{} : ReadMaintenanceCommand(state, read.board, CommandLetter(state));
    if (!whyNot) whyNot = reading.whyNot;
    line.fits = !whyNot;
    if (!line.fits) {
      // A line that does not fit enters the table with its number alone; its command, board and
      // path keep their defaults.
      inputs.lines.push_back(line);
      inputs.findings.push_back({where, "syntax error (" + *whyNot + "), the line is skipped: " + text});
      continue;
    }
    line.command = reading.name;
    line.board = read.board;
    line.path = read.path;
    line.hostDirectory = state.host.process.HostPathOf(line.path);
    line.argument = reading.argument;
    inputs.lines.push_back(line);
    CheckLineTargets(state, line, where, inputs);
  }
  reader.Close();
}

}  // namespace

int RunCheck(State& state) {
  CheckInputs inputs;
  if (state.packAll) {
    if (const std::string unmapped = UnmappedDriveText(state, state.boardPath); !unmapped.empty()) {
      inputs.findings.push_back({"-P" + state.boardPath, unmapped});
    } else {
      AddDirectory(inputs, state.boardPath);
    }
  }
  if (!state.controlFileName.empty()) {
    const int presence = TestPresence(state, state.controlFileName);
    if (presence != dos::kFileAlreadyExists) {
      // A missing control file ends the check here, before the directories are examined or a
      // report is written.
      WarnOperator(state, "cannot find control file " + state.controlFileName + ": " + ErrorInWords(presence));
      return exit_status::kFailed;
    }
    CheckControlLines(state, inputs);
  }
  std::vector<DirectoryHealth> directories;
  for (const std::string& path : inputs.directories) {
    directories.push_back(CheckDirectoryHealth(state, path));
    inputs.findings.insert(inputs.findings.end(), directories.back().findings.begin(), directories.back().findings.end());
  }
  WriteConsole(state, CheckReport(directories, inputs.lines, inputs.findings));
  for (const Finding& finding : inputs.findings) WarnOperator(state, FindingText(finding));
  return inputs.findings.empty() ? exit_status::kDone : exit_status::kProblems;
}

}  // namespace tidemark
