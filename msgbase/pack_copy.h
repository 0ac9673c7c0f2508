// The copy of one board's surviving messages from its backups into new files,
// shared by the pack engine's steps.
#pragma once

#include <cstdint>

#include "core/file_services.h"
#include "core/state.h"

namespace tidemark {

struct PackFiles {
  RecordFile& oldHeaders;
  File& oldTexts;
  RecordFile& newHeaders;
  File& newTexts;
};

// Copies records 1 to state.oldMsgCount of the old files that survive, fills
// msgMap and repairs or drops grunged messages on the way.
void CopySurvivors(State& state, PackFiles& files);

}  // namespace tidemark
