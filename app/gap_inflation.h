#pragma once

#include <vector>

// Counts stones that have a later neighbour closer than 0.8 x spacing, at most one per grid cell
// visited and at most half the number of entries in all. rows and cols are the picture's size.
int countCloseStonePairs(const std::vector<float>& stones, int rows, int cols, float spacingPx);

// Inflation that the close-pair count asks for: 1 + 1.5 x count / entries, within 1 .. 2.5.
float gapInflationTarget(int closePairs, int entries);

// Moves the inflation 8 % of the way to the target, kept within 1 .. 2.5.
float stepGapInflation(float current, float target);
