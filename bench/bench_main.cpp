#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

// The canvas and export benchmarks paint with Qt, so one offscreen QApplication serves them all.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("EGL_PLATFORM", "surfaceless", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
