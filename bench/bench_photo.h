#pragma once

// What the benchmarks that open pictures through the window share: the process's resident memory and
// a photograph-like picture file of any size.
#include <QString>

// A line of /proc/self/status in MiB: VmHWM is the peak resident memory since the last reset, VmRSS the
// current one.
double statusMb(const char* key);
double peakRssMb();
double currentRssMb();
void resetPeakRss();

// Smooth light background with dark shapes, shading and sensor-like noise, stored as a JPEG; the
// shapes scale with the picture, so every size shows the same photograph. Made once per size.
const QString& photoPath(int width, int height);
