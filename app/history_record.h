#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "app/layout_params.h"

// One undo or redo entry: the stone list and the mask at capture time, owned by value. An entry taken
// before a change of Width, Size or Gap also holds the three entries, since its stones have their scale.
struct HistoryRecord {
  std::vector<float> stones;
  cv::Mat mask;
  std::optional<LayoutEntries> layout;
};
