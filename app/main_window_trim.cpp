/*
 * Trims stones in thin-density areas, either from the button with an undo point first or directly
 * at the end of a simulation run.
 */
#include <QLabel>
#include <QSlider>
#include <QString>

#include "app/main_window.h"
#include "app/smart_trim.h"
#include "canvas/render_widget.h"
#include "extras/settings_table.h"

void MainWindow::onSmartTrim() {
  saveUndoState();
  smartTrim();
}

void MainWindow::smartTrim() {
  if (densityMap.empty() || maskImage.empty()) return;
  if (currentStones().size() < 16) return;
  // The delete mask goes first and may shrink the list, so the 16-float floor is checked again
  // after it.
  applyDeleteMask();
  std::vector<float> list = currentStones();
  if (list.size() < 16) return;

  const float t = setting::trimDensity.valueAt(trimDensitySlider ? trimDensitySlider->value()
                                                                 : setting::trimDensity.initial);
  const int passes = trimPassesSlider ? trimPassesSlider->value() : setting::trimPasses.initial;
  const int erosion = trimErosionSlider ? trimErosionSlider->value() : setting::trimErosion.initial;
  list = smartTrimPasses(list, t, passes, densityMap, maskImage, erosion);

  replaceStones(std::move(list));
}
