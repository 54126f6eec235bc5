#pragma once

#include <functional>
#include <vector>

// Painting work that splits into independent parts (rows of a layer, sprite cells) runs on a few worker
// threads, each part on a QImage and QPainter of its own.
namespace paint_workers {

// Runs task(0) .. task(count - 1), on the workers and the calling thread, and returns when all are done.
void run(int count, const std::function<void(int)>& task);

// Independent pieces of painting gathered from several sources, so that they share the workers at once.
using Batch = std::vector<std::function<void()>>;
// Runs every task of batch, then empties it.
void run(Batch& batch);

// How many threads share the work, the calling one included: the machine's cores by default; 1 runs every
// task on the calling thread, one after the other.
int threads();
void setThreads(int count);

}  // namespace paint_workers
