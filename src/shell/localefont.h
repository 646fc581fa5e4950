#pragma once
// The font switch of a localised build is shared with the foundation's dialogs; it lives in
// foundation/localefont.h.

#include "foundation/localefont.h"
