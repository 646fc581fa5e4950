#pragma once
// Memory about to be written: its pages taken from the system in one call instead of one fault
// each (a fault costs far more than its share of a page's writing, most of all in a virtual
// machine).

#include <cstddef>

// Takes the whole pages inside [at, at + bytes) for writing; the pages at the two ends that the
// range shares with other memory are left to their faults. False where the system cannot (the
// writes then take the pages one by one, as without the call).
bool TakePages(void* at, std::size_t bytes);
