#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <ctime>
#include <random>

#include "export/exporters.h"
#include "export/writer_support.h"
#include "reference/old_png_writer.h"

namespace {

// A fixed random design: positions across the picture, filler stones with about one in ten larger.
ExportSettings benchDesign(int stoneCount, int width, int height) {
  ExportSettings s;
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> x(0.0f, float(width));
  std::uniform_real_distribution<float> y(0.0f, float(height));
  std::uniform_real_distribution<float> jitter(0.9f, 1.1f);
  std::bernoulli_distribution large(0.1);
  s.stones.reserve(4 * stoneCount);
  for (int i = 0; i < stoneCount; ++i) {
    const float r = (large(rng) ? 9.0f : 5.0f) * jitter(rng);
    s.stones.insert(s.stones.end(), {x(rng), y(rng), r * 1.1f, r});
  }
  s.pixelsPerMm = 7.3f;
  s.stoneDiameterPx = 10.0f;
  s.stoneRadiusPx = 5.0f;
  s.imageWidth = width;
  s.imageHeight = height;
  s.smallColor = QColor(0, 255, 255);
  s.largeColor = QColor(230, 126, 34);
  return s;
}

void runTextExport(benchmark::State& state, bool (*exporter)(const QString&, const ExportSettings&),
                   const char* name) {
  QTemporaryDir dir;
  ExportSettings s = benchDesign(100'000, 4000, 4000);
  s.multiSizeMode = static_cast<int>(state.range(0) ? MultiSizeMode::SplitByLayer : MultiSizeMode::Together);
  s.addVacuumHoles = state.range(1) != 0;
  const QString path = dir.filePath(name);
  qint64 bytes = 0;
  for (auto _ : state) {
    if (!exporter(path, s)) state.SkipWithError("export failed");
    bytes = QFileInfo(path).size();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["file_bytes"] = double(bytes);
  state.counters["stones_per_second"] =
      benchmark::Counter(double(state.iterations()) * 100'000, benchmark::Counter::kIsRate);
}

void BM_ExportSvg(benchmark::State& state) { runTextExport(state, exportSVG, "bench.svg"); }
void BM_ExportDxf(benchmark::State& state) { runTextExport(state, exportDXF, "bench.dxf"); }
void BM_ExportCsv(benchmark::State& state) { runTextExport(state, exportCSV, "bench.csv"); }

// Arguments: by size (0 or 1), vacuum holes (0 or 1); each format starts with neither.
void textExportCases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"by_size", "holes"})->Args({0, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_ExportSvg)->Apply(textExportCases)->Args({1, 1});
BENCHMARK(BM_ExportDxf)->Apply(textExportCases)->Args({1, 1});
BENCHMARK(BM_ExportCsv)->Apply(textExportCases)->Args({1, 0});

// How a PNG benchmark exports: the writer as it is, the plain drawing of the whole picture saved by
// QImageWriter (as the export was first), the writer with every band 16 rows (as it was before bands
// grew over large stones), and the writer's bands drawn and compressed one after another on the
// calling thread (as it was before it used every core).
enum class PngWay { Writer = 0, WholePicture = 1, SixteenRowBands = 2, SerialBands = 3 };

void runPngExport(benchmark::State& state, const ExportSettings& s) {
  QTemporaryDir dir;
  const QString path = dir.filePath("bench.png");
  const auto way = static_cast<PngWay>(state.range(1));
  qint64 bytes = 0;
  // CPU time of all threads, against the real time: how many cores the export kept busy.
  const std::clock_t cpuBefore = std::clock();
  const auto realBefore = std::chrono::steady_clock::now();
  for (auto _ : state) {
    bool ok = false;
    switch (way) {
      case PngWay::Writer:
        ok = exportPNG(path, s);
        break;
      case PngWay::WholePicture:
        ok = old_png_writer::writeWholePicture(s, path);
        break;
      case PngWay::SixteenRowBands:
        ok = old_png_writer::writeSixteenRowBands(s, path);
        break;
      case PngWay::SerialBands:
        ok = old_png_writer::writeSerialBands(s, path, WriteMode::AllStones);
        break;
    }
    if (!ok) state.SkipWithError("export failed");
    bytes = QFileInfo(path).size();
  }
  state.counters["file_bytes"] = double(bytes);
  const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - realBefore).count();
  state.counters["busy_cores"] = double(std::clock() - cpuBefore) / CLOCKS_PER_SEC / real;
  state.counters["threads"] = way == PngWay::Writer ? export_detail::pngWriterThreads() : 1;
}

// 2000 x 2000 picture (8000 x 8000 output) with 20,000 stones, without and with 0.5 mm holes.
void BM_ExportPng(benchmark::State& state) {
  ExportSettings s = benchDesign(20'000, 2000, 2000);
  s.addVacuumHoles = state.range(0) != 0;
  runPngExport(state, s);
}
BENCHMARK(BM_ExportPng)
    ->ArgNames({"holes", "way"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// A 4000 x 3000 design (16000 x 12000 output) of ordinary stones.
void BM_ExportPngLarge(benchmark::State& state) {
  runPngExport(state, benchDesign(static_cast<int>(state.range(0)), 4000, 3000));
}
BENCHMARK(BM_ExportPngLarge)
    ->ArgNames({"stones", "way"})
    ->ArgsProduct({{7000, 100'000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// Designs on a photo's size. Case 0: 20,000 stones on 4032 x 3024 (16128 x 12096 output); case 1:
// 100,000 stones with 0.5 mm holes on 4032 x 3024; case 2: 88,000 stones on 8064 x 6048 (32256 x
// 24192 output). Ways 0 and 3 in one run give the gain of drawing and compressing on every core.
void BM_ExportPngPhoto(benchmark::State& state) {
  switch (state.range(0)) {
    case 0:
      runPngExport(state, benchDesign(20'000, 4032, 3024));
      break;
    case 1: {
      ExportSettings s = benchDesign(100'000, 4032, 3024);
      s.addVacuumHoles = true;
      runPngExport(state, s);
      break;
    }
    default:
      runPngExport(state, benchDesign(88'000, 8064, 6048));
      break;
  }
}
// Each case's two ways one after the other, so that both meet the same load on a shared machine.
BENCHMARK(BM_ExportPngPhoto)
    ->ArgNames({"case", "way"})
    ->Args({0, 3})
    ->Args({0, 0})
    ->Args({1, 3})
    ->Args({1, 0})
    ->Args({2, 3})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// Designs whose stones or holes span many rows: the cases the 16-row bands drew far slower than the
// whole picture. Case 0: 300 stones of radius 120 on 800 x 600; case 1: 200 ordinary stones with
// 20 mm holes on 800 x 600; case 2: 1000 stones with 40 mm holes on a tall 13 x 4097 picture.
ExportSettings largeShapeDesign(int which) {
  switch (which) {
    case 0: {
      ExportSettings s = benchDesign(300, 800, 600);
      for (std::size_t i = 0; i < s.stones.size(); i += 4) s.stones[i + 3] = 120.0f;
      return s;
    }
    case 1: {
      ExportSettings s = benchDesign(200, 800, 600);
      s.addVacuumHoles = true;
      s.vacuumHoleSize = 20.0f;
      return s;
    }
    default: {
      ExportSettings s = benchDesign(1000, 13, 4097);
      s.addVacuumHoles = true;
      s.vacuumHoleSize = 40.0f;
      return s;
    }
  }
}

void BM_ExportPngLargeShapes(benchmark::State& state) {
  runPngExport(state, largeShapeDesign(int(state.range(0))));
}
BENCHMARK(BM_ExportPngLargeShapes)
    ->ArgNames({"case", "way"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
