#pragma once
// How many times slower the tests run in this build than in the usual one. A test that bounds
// its own run time (to catch an algorithm that grows too fast, not to measure speed) multiplies
// its bound by it: the sanitizer build (scripts/test --sanitize) runs several times slower.

namespace testing_support {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kSlowdown = 5;
#else
inline constexpr int kSlowdown = 1;
#endif

} // namespace testing_support
