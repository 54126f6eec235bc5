// The undo history on the photographs of the memory reports, 12 and 48 megapixels: the resident memory
// that twenty mixed edits add to that of the opened picture, and the time of an undo and of a redo, with
// the plain records that held whole deep copies (reference/) beside the banded ones of the window.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <memory>

#include "app/main_window.h"
#include "bench/bench_photo.h"
#include "reference/mixed_edits.h"
#include "reference/plain_history.h"
#include "reference/window_fixture.h"

namespace {

constexpr int kEdits = 20;

double millisecondsOf(void (*step)(MainWindow&, PlainHistory*), MainWindow& window, PlainHistory* plain) {
  const auto start = std::chrono::steady_clock::now();
  step(window, plain);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void undo(MainWindow& window, PlainHistory* plain) {
  if (plain) {
    plain->undo(window);
  } else {
    QMetaObject::invokeMethod(&window, "performUndo", Qt::DirectConnection);
  }
}

void redo(MainWindow& window, PlainHistory* plain) {
  if (plain) {
    plain->redo(window);
  } else {
    QMetaObject::invokeMethod(&window, "performRedo", Qt::DirectConnection);
  }
}

// Opens the photograph of range(0) x range(1) pixels, runs the twenty edits (the plain history takes its
// record before each one, as the window does), then times twenty undos and twenty redos per iteration.
template <bool kPlain>
void undoHistory(benchmark::State& state) {
  const QString& path = photoPath(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  FakeDialogs answers;
  // What an earlier run freed goes back first, so that each run starts from the same footing.
  malloc_trim(0);
  auto window = std::make_unique<MainWindow>();
  answers.openAnswers.push_back(path);
  QMetaObject::invokeMethod(window.get(), "onLoadImage", Qt::DirectConnection);
  PlainHistory history;
  PlainHistory* plain = kPlain ? &history : nullptr;
  const double opened = currentRssMb();
  for (int i = 0; i < kEdits; ++i) {
    if (plain) plain->capture(*window);
    runMixedEdit(*window, i);
  }
  const double edited = currentRssMb();

  // All the way back and forward again: every kind of edit is undone and redone once.
  double undoMs = 0.0;
  double redoMs = 0.0;
  double slowestMs = 0.0;
  for (auto _ : state) {
    for (int i = 0; i < kEdits; ++i) {
      const double ms = millisecondsOf(undo, *window, plain);
      undoMs += ms;
      slowestMs = std::max(slowestMs, ms);
    }
    for (int i = 0; i < kEdits; ++i) {
      const double ms = millisecondsOf(redo, *window, plain);
      redoMs += ms;
      slowestMs = std::max(slowestMs, ms);
    }
  }
  const double steps = static_cast<double>(state.iterations()) * kEdits;
  state.counters["rss_opened_mb"] = opened;
  state.counters["rss_edited_mb"] = edited;
  state.counters["growth_pct"] = 100.0 * (edited - opened) / opened;
  state.counters["undo_ms"] = undoMs / steps;
  state.counters["redo_ms"] = redoMs / steps;
  state.counters["slowest_ms"] = slowestMs;
  state.counters["records"] =
      static_cast<double>(kPlain ? history.undoStack.size() + history.redoStack.size()
                                 : window->undoStack.size() + window->redoStack.size());
}

void BM_UndoHistoryPlain(benchmark::State& state) { undoHistory<true>(state); }
void BM_UndoHistory(benchmark::State& state) { undoHistory<false>(state); }
// Plain and banded side by side for each size, so that the shared machine's load hits both alike.
BENCHMARK(BM_UndoHistoryPlain)->Args({4032, 3024})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UndoHistory)->Args({4032, 3024})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UndoHistoryPlain)->Args({8064, 6048})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UndoHistory)->Args({8064, 6048})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
