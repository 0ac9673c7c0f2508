// The list --list shows after a run: every message the run deleted or dropped.
#pragma once

#include <string>
#include <vector>

#include "core/dropped_message.h"

namespace tidemark {

// A heading and one line per message, in the order of the run; the header
// fields in their visible form, between double quotes. Empty when no message went.
std::string DroppedList(const std::vector<DroppedMessage>& dropped);

}  // namespace tidemark
