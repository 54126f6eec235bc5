#pragma once

#include <optional>
#include <vector>

#include "app/banded_mask.h"
#include "app/layout_params.h"

// One undo or redo entry: the stone list and the mask at capture time, owned by value (the mask in
// immutable bands that later records may share). An entry taken before a change of Width, Size or Gap
// also holds the three entries, since its stones have their scale.
struct HistoryRecord {
  std::vector<float> stones;
  BandedMask mask;
  std::optional<LayoutEntries> layout;
};
