// Compiled against two layer views by the layering tests: it builds from the
// pack engine's own layer and must not build from the layer below it.
#include "msgbase/pack_batch.h"
