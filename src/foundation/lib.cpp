#include "foundation/lib.h"

namespace {
LibState g_lib;
}

LibState& lib() { return g_lib; }

void resetLib() { g_lib = LibState(); }

bool InBatch() { return g_lib.gBatch && g_lib.gBatch->isBatch(); }
