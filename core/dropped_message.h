// A message a run deleted or dropped, kept for the list after the run.
#pragma once

#include <cstdint>
#include <string>

#include "dos/packed_date.h"

namespace tidemark {

// Why a message went, as the list says it.
namespace drop_reason {
// Flagged deleted before the command: by the board system or its users.
inline constexpr char kDeletedByUser[] = "deleted by a user";
inline constexpr char kReceived[] = "received";
inline constexpr char kSubject[] = "subject match";
inline constexpr char kFromToUser[] = "from/to a user";
inline constexpr char kPhrase[] = "phrase";
inline constexpr char kBeyondCount[] = "beyond the count kept";
inline constexpr char kDamaged[] = "damaged beyond recall";
// Listed by a restore: a message it brings back from the backups, or one it takes out again.
inline constexpr char kPutBack[] = "put back by a restore";
inline constexpr char kPutBackDeleted[] = "put back by a restore, still deleted";
inline constexpr char kTakenOut[] = "taken out by a restore";
// "older than " + days + " days" for Date_Delete.
}  // namespace drop_reason

struct DroppedMessage {
  int16_t board = 0;
  std::string path;    // as the control line or -P gave it
  int32_t number = 0;  // before the pack
  PackedDate date;
  std::string from;  // the header's fields as stored, trailing blanks removed
  std::string to;
  std::string subject;
  std::string why;
};

}  // namespace tidemark
