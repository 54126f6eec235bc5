/*
 * Keeps the window's stones and mask as deep-copied records on an undo and a redo stack. restore
 * moves the newest record between stacks, saving the current state onto the other one first.
 */
#include "reference/plain_history.h"

#include "app/main_window.h"
#include "canvas/render_widget.h"
#include "core/mask_value.h"

void PlainHistory::capture(const MainWindow& window) {
  if (window.densityMap.empty()) return;
  undoStack.push_back(PlainHistoryRecord{window.currentStones(), window.maskImage.clone()});
  // Drops the oldest record when a 21st arrives.
  if (undoStack.size() > 20) undoStack.erase(undoStack.begin());
  redoStack.clear();
}

void PlainHistory::restore(MainWindow& window, std::vector<PlainHistoryRecord>& from,
                           std::vector<PlainHistoryRecord>& to) {
  if (from.empty()) return;
  PlainHistoryRecord record = std::move(from.back());
  from.pop_back();
  to.push_back(PlainHistoryRecord{window.currentStones(), window.maskImage.clone()});
  window.maskImage = record.mask.clone();
  // Active mode is on only while some mask pixel holds the Active value.
  window.activeMode = cv::countNonZero(window.maskImage == static_cast<uchar>(MaskValue::Active)) > 0;
  window.replaceStones(std::move(record.stones));
  window.renderWidget->setMask(window.maskImage);
}
