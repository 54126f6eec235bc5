#include <QLabel>
#include <QString>
#include <opencv2/core.hpp>

#include "app/delete_mask.h"
#include "app/main_window.h"
#include "canvas/render_widget.h"
#include "core/mask_value.h"

void MainWindow::onMaskEdited() {
  if (densityMap.empty() || maskImage.empty()) return;
  // A canvas mask of another shape would break the picture-sized invariant of the design.
  const cv::Mat& edited = renderWidget->mask;
  if (edited.size() != maskImage.size() || edited.type() != maskImage.type()) return;
  maskImage = edited.clone();
  activeMode = cv::countNonZero(maskImage == static_cast<int>(MaskValue::Active)) > 0;
  physics.upload(currentStones(), densityMap, maskImage);
}

void MainWindow::onParticlesEdited() {
  if (densityMap.empty() || maskImage.empty()) return;
  replaceStones(renderWidget->stones, StonesHeldBy::Canvas);
}

void MainWindow::onClearMasks() {
  if (maskImage.empty()) return;
  saveUndoState();
  maskImage.setTo(static_cast<int>(MaskValue::None));
  activeMode = false;
  physics.upload(currentStones(), densityMap, maskImage);
  renderWidget->setMask(maskImage);
}

void MainWindow::applyDeleteMask() {
  if (densityMap.empty() || maskImage.empty()) return;
  const std::vector<float> before = currentStones();
  // Fewer than four entries, live or absent: too small a design to prune.
  if (before.size() < 16) return;
  std::vector<float> kept;
  if (removeStonesOnDelete(before, maskImage, kept) == 0) return;

  saveUndoState();
  replaceStones(std::move(kept));
  recalculateCost();
}
