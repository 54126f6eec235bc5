#include <QLabel>
#include <QString>
#include <cstdint>
#include <cstring>
#include <opencv2/core.hpp>

#include "app/delete_mask.h"
#include "app/main_window.h"
#include "canvas/render_widget.h"
#include "core/mask_value.h"
#include "core/own_buffer.h"

namespace {

// Whether some pixel of the 8-bit mask holds `value`, without a picture-sized comparison image.
bool holdsValue(const cv::Mat& mask, std::uint8_t value) {
  for (int y = 0; y < mask.rows; ++y) {
    if (std::memchr(mask.ptr<std::uint8_t>(y), value, static_cast<std::size_t>(mask.cols)) != nullptr)
      return true;
  }
  return false;
}

}  // namespace

void MainWindow::onMaskEdited() {
  if (densityMap.empty() || maskImage.empty()) return;
  // A canvas mask of another shape would break the picture-sized invariant of the design.
  const cv::Mat& edited = renderWidget->mask;
  if (edited.size() != maskImage.size() || edited.type() != maskImage.type()) return;
  prepareOwnBuffer(maskImage, edited.rows, edited.cols, edited.type());
  edited.copyTo(maskImage);
  activeMode = holdsValue(maskImage, static_cast<std::uint8_t>(MaskValue::Active));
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
