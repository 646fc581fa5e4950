#pragma once
// The memory of a million rows made at once (a session load). A fresh block of 100 MB and more
// is given its pages at their first touch, one fault per page, and on a virtual machine under
// load that costs several milliseconds per megabyte: one thread that touches the whole block
// (a vector resized, rows appended) spends most of a load there. The faults of several threads
// go side by side.

#include <cstddef>

// Touches every page of [at, at + bytes) once, writing a zero byte, on up to eight threads side
// by side; a block under 8 MiB is left to its first use. Call it on memory that holds no object
// yet (the room a vector reserved beyond its size): what it holds is not kept.
void PrefaultSideBySide(void* at, std::size_t bytes);
