// A hook on the copy's chunks: the writes into its new files, not the other
// writes of a run (its journal).
#pragma once
#include <stdint.h>

#include <functional>

// Runs hook(n) right after each chunk that the copy writes, n counting them
// from 1 (212 for the whole payload). Sets the drives' fault and write hooks;
// an empty hook removes both.
void set_chunk_hook(std::function<void(uint32_t n)> hook);
