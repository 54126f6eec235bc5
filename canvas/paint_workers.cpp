/*
 * Runs numbered tasks on a process-wide Qt thread pool together with the calling thread. The
 * thread count is a setting that starts at the machine's ideal count and never falls below 1.
 */
#include "canvas/paint_workers.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>

namespace paint_workers {
namespace {

int& threadSetting() {
  static int count = std::max(1, QThread::idealThreadCount());
  return count;
}

QThreadPool& pool() {
  static QThreadPool instance;
  return instance;
}

}  // namespace

int threads() { return threadSetting(); }

void setThreads(int count) { threadSetting() = std::max(1, count); }

void run(int count, const std::function<void(int)>& task) {
  // For example, 8 threads and 3 tasks make 2 helpers; with one thread or one task, everything
  // runs here in order.
  const int helpers = std::min(threads(), count) - 1;
  if (helpers <= 0) {
    for (int i = 0; i < count; ++i) task(i);
    return;
  }
  // Tasks are taken in turn from a shared counter, so a slow or late thread holds back no one.
  std::atomic<int> next{0};
  auto drain = [&] {
    for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) task(i);
  };
  QThreadPool& workers = pool();
  if (workers.maxThreadCount() < helpers) workers.setMaxThreadCount(helpers);
  QSemaphore finished;
  for (int h = 0; h < helpers; ++h) {
    workers.start([&] {
      drain();
      finished.release();
    });
  }
  drain();
  // Waiting for every helper keeps next, finished and task alive while the helpers run.
  finished.acquire(helpers);
}

void run(Batch& batch) {
  run(static_cast<int>(batch.size()), [&batch](int i) { batch[i](); });
  batch.clear();
}

}  // namespace paint_workers
