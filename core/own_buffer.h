#pragma once

#include <opencv2/core.hpp>

// Prepares `m` to take a copy of a rows x cols image of `type` in place: its buffer stays when it has
// that shape, is continuous and nothing else refers to it; otherwise `m` gets a buffer of its own. Picture-
// sized buffers are worth keeping: a fresh one costs more in page faults than the copy into it.
inline void prepareOwnBuffer(cv::Mat& m, int rows, int cols, int type) {
  const bool reusable = m.rows == rows && m.cols == cols && m.type() == type && m.isContinuous() &&
                        m.u != nullptr && m.u->refcount == 1;
  if (!reusable) m = cv::Mat(rows, cols, type);
}
