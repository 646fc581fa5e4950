#pragma once
// The program's version, from the build (project version in CMakeLists.txt).

#ifndef VARNELO_VERSION_MAJOR
#define VARNELO_VERSION_MAJOR 3
#define VARNELO_VERSION_MINOR 1
#define VARNELO_VERSION_PATCH 0
#endif

namespace programversion {
inline constexpr int kMajor = VARNELO_VERSION_MAJOR;
inline constexpr int kMinor = VARNELO_VERSION_MINOR;
inline constexpr int kRevision = VARNELO_VERSION_PATCH;
} // namespace programversion
