#include <QLabel>
#include <QSlider>
#include <QString>

#include "app/main_window.h"
#include "app/smart_trim.h"
#include "app/stone_count.h"
#include "canvas/render_widget.h"

void MainWindow::onSmartTrim() {
  saveUndoState();
  smartTrim();
}

void MainWindow::smartTrim() {
  if (densityMap.empty() || maskImage.empty()) return;
  if (currentStones().size() < 16) return;
  applyDeleteMask();
  std::vector<float> list = currentStones();
  if (list.size() < 16) return;

  const float t = trimDensitySlider ? static_cast<float>(trimDensitySlider->value()) / 100.0f : 0.03f;
  const int passes = trimPassesSlider ? trimPassesSlider->value() : 2;
  const int erosion = trimErosionSlider ? trimErosionSlider->value() : 1;
  list = smartTrimPasses(list, t, passes, densityMap, maskImage, erosion);

  stones = std::move(list);
  physics.upload(currentStones(), densityMap, maskImage);
  renderWidget->setStones(currentStones());
  stoneCountLabel->setText(stoneCountText(stones));
  updateSizeLabel();
}
