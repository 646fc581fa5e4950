#pragma once
// The options a test's search runs with: what the settings store would hand the search's front
// end. One set for the whole test program, back to the defaults with resetTestOptions().

#include "foundation/lib.h"

namespace testing_support {

inline UserOptions& testOptions()
{
    static UserOptions options;
    return options;
}

inline void resetTestOptions() { testOptions() = UserOptions(); }

} // namespace testing_support
