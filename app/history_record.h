#pragma once

#include <opencv2/core.hpp>
#include <vector>

// One undo or redo entry: the stone list and the mask at capture time, owned by value.
struct HistoryRecord {
  std::vector<float> stones;
  cv::Mat mask;
};
