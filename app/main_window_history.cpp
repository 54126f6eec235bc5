#include <QLabel>
#include <opencv2/core.hpp>

#include "app/main_window.h"
#include "app/stone_count.h"
#include "core/mask_value.h"
#include "canvas/render_widget.h"

namespace {

constexpr size_t kUndoLimit = 20;

}  // namespace

void MainWindow::saveUndoState() {
  if (densityMap.empty()) return;
  undoStack.push_back(HistoryRecord{currentStones(), maskImage.clone()});
  if (undoStack.size() > kUndoLimit) undoStack.erase(undoStack.begin());
  redoStack.clear();
}

void MainWindow::performUndo() { restoreHistory(undoStack, redoStack); }

void MainWindow::performRedo() { restoreHistory(redoStack, undoStack); }

void MainWindow::restoreHistory(std::vector<HistoryRecord>& from, std::vector<HistoryRecord>& to) {
  if (from.empty()) return;
  to.push_back(HistoryRecord{currentStones(), maskImage.clone()});
  HistoryRecord record = std::move(from.back());
  from.pop_back();

  stones = std::move(record.stones);
  maskImage = record.mask.clone();
  // The shader's active mode must agree with the restored mask, not with the last edit.
  activeMode = !maskImage.empty() && cv::countNonZero(maskImage == static_cast<uchar>(MaskValue::Active)) > 0;

  physics.upload(currentStones(), densityMap, maskImage);
  renderWidget->setStones(currentStones());
  renderWidget->setMask(maskImage);
  stoneCountLabel->setText(stoneCountText(stones));
  updateSizeLabel();
}
