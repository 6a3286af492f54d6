#pragma once
// Rhythm masks of the generators: which lengths and onset patterns a
// 32-bit mask allows.

#include <cstdint>

bool IsDurationAllowedByMask(uint32_t mask, int32_t ticks);
// The n-th run (from 1) of consecutive set bits of the mask, counted from
// bit 31 down; 0 when there is no such run.
uint32_t OnsetMaskRun(uint32_t mask, int n);
bool IsOnsetPatternWithinMask(uint32_t mask, uint32_t pattern);
