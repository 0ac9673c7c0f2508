// The directory access every board command takes first: lock, then recovery.
#include "commands/board_access.h"

#include <string>

#include "msgbase/board_report.h"
#include "msgbase/pack_batch.h"
#include "msgbase/pack_recovery.h"

namespace tidemark {

// The constructor tries the directory lock and runs recovery only if the lock was obtained;
// granted() is true when both went well. A refused lock is both reported and recorded as a skipped
// outcome in the shared state. PackOneBoard packs only behind such a grant.
BoardAccess::BoardAccess(State& state, int16_t board, std::string_view path) : lock_(state, path) {
  if (lock_.refused()) {
    const std::optional<std::string>& failure = lock_.failure();
    // A failure text means that locking itself went wrong; its absence means another run holds the
    // directory.
    ReportBoardEvent(state, board, path,
                     ": skipped: " + (failure ? "cannot lock " + std::string(path) + ": " + *failure
                                              : "another run is working on " + std::string(path)));
    BoardOutcome outcome;
    outcome.board = board;
    outcome.path = path;
    outcome.action = BoardOutcome::Action::kSkipped;
    outcome.why = failure ? "the directory could not be locked: " + *failure
                          : "another run was working on the directory";
    state.outcomes.push_back(std::move(outcome));
    return;
  }
  // A directory recovery cannot make sense of was reported; no command touches it.
  left_ = !RecoverBoardDirectory(state, path);
}

PackResult PackOneBoard(State& state, const PackRequest& request) {
  // Must outlive the PackBoard call below, since it holds the directory's lock as a member.
  BoardAccess access(state, request.board, request.path);
  if (!access.granted()) {
    PackResult skipped;
    skipped.outcome = PackResult::Outcome::kLeft;
    skipped.board = request.board;
    return skipped;
  }
  return PackBoard(state, request);
}

}  // namespace tidemark
