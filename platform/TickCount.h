#pragma once
#include <cstdint>

// Milliseconds of a monotonic clock, truncated to 32 bits; differences are taken modulo 2^32.
std::uint32_t TickCount32();

// Blocks the calling thread for the given number of milliseconds.
void SleepMilliseconds(std::uint32_t milliseconds);
