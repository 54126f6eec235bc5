#include <QLabel>
#include <opencv2/core.hpp>

#include "app/main_window.h"
#include "canvas/render_widget.h"
#include "core/mask_value.h"

namespace {

constexpr size_t kUndoLimit = 20;

}  // namespace

void MainWindow::saveUndoState() { pushUndoRecord(std::nullopt); }

void MainWindow::pushUndoRecord(const std::optional<LayoutEntries>& layout) {
  if (densityMap.empty()) return;
  // Most of the mask is as the newest record has it: those bands are shared, not stored again.
  const BandedMask* newest = undoStack.empty() ? nullptr : &undoStack.back().mask;
  undoStack.push_back(HistoryRecord{currentStones(), BandedMask::capture(maskImage, newest), layout});
  if (undoStack.size() > kUndoLimit) undoStack.erase(undoStack.begin());
  redoStack.clear();
}

void MainWindow::performUndo() { restoreHistory(undoStack, redoStack); }

void MainWindow::performRedo() { restoreHistory(redoStack, undoStack); }

void MainWindow::restoreHistory(std::vector<HistoryRecord>& from, std::vector<HistoryRecord>& to) {
  if (from.empty()) return;
  HistoryRecord record = std::move(from.back());
  from.pop_back();
  // The way back over a layout change needs the entries of now, as the stones of now have their scale.
  const std::optional<LayoutEntries> layoutNow = record.layout ? std::optional(layoutEntries) : std::nullopt;
  to.push_back(HistoryRecord{currentStones(), BandedMask::capture(maskImage, &record.mask), layoutNow});

  // Into the design's own buffer: a fresh picture-sized one would cost more in page faults than the copy.
  record.mask.decodeInto(maskImage);
  // The shader's active mode must agree with the restored mask, not with the last edit.
  activeMode = record.mask.contains(static_cast<std::uint8_t>(MaskValue::Active));

  replaceStones(std::move(record.stones));
  renderWidget->setMask(maskImage);
  // After the stones, so that the cost refreshed with the scale counts and measures the restored ones;
  // the size label then measures them at that scale.
  if (record.layout) {
    showLayoutEntries(*record.layout);
    updateSizeLabel();
  }
}
