// The text console the program reports on, and the channel for what went wrong.
#pragma once

#include <string_view>

namespace tidemark {

class Console {
 public:
  virtual ~Console() = default;

  // Bytes as the program writes them; byte 29 moves the cursor left. A console that cannot take
  // them loses them: the run goes on (see WriteFailure).
  virtual void Write(std::string_view text) = 0;
  // The colour pair of what follows (0-15 each, the DOS palette).
  virtual void SetColor(int foreground, int background) = 0;
  // Standard error: what went wrong, for whoever watches the run (cron mails it). Written at once,
  // quiet run or not, after what the console holds so far.
  virtual void WriteError(std::string_view text) = 0;
  // After writing out what is buffered: the host's reason (errno) behind the first write the
  // console could not take other than to a reader that has gone (a full disk, an I/O error), or 0.
  virtual int WriteFailure() = 0;
};

}  // namespace tidemark
