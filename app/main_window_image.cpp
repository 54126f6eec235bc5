/*
 * Loads a source picture, turns it into a density map and keeps the pixel scale, stone diameter
 * and spacing in step with the number entries. Loading clears the history, takes the entries,
 * builds the density map and an empty mask, then sets the scale before any stones are generated.
 * updateScale feeds recalculateParams, which feeds recalculateCost. Generation reads the
 * side-panel controls into pattern parameters and passes the result to replaceStones, which hands
 * the list to physics and the canvas and refreshes the count and size labels. sourceImage,
 * densityMap, maskImage, stones and pixelsPerMm are shared by all of these.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "app/density_map.h"
#include "app/dialogs.h"
#include "app/layout_params.h"
#include "app/main_window.h"
#include "app/picture_file.h"
#include "app/stone_count.h"
#include "canvas/render_widget.h"
#include "generator/pattern_generator.h"

namespace {

// Real width used when the entry is not a positive number.
constexpr float kFallbackWidthMm = 500.0f;

}  // namespace

void MainWindow::onLoadImage() {
  const QString path = dialogs().getOpenFileName(this, "Open Source Blueprint", QString(),
                                                 "Images (*.png *.jpg *.jpeg *.bmp)");
  if (path.isEmpty()) return;

  cv::Mat picture = readPictureBgr(path);
  if (picture.empty()) {
    dialogs().critical(this, "Error", "Failed to open the selected image template.");
    return;
  }
  // The history belongs to the design being replaced; a file that fails to open replaces nothing.
  undoStack.clear();
  redoStack.clear();
  sourceImage = picture;
  // An entry left without confirming is taken now, so the new scale is the one the entries show.
  layoutEntries = enteredLayout();

  runDensityChain();
  // The mask is rebuilt at the new density map's size and starts all zero, so no active area is
  // left and activeMode is cleared to match.
  maskImage = cv::Mat::zeros(densityMap.size(), CV_8UC1);
  activeMode = false;
  // Must come after sourceImage is set, because updateScale returns at once on an empty picture
  // and the scale depends on its column count.
  updateScale();

  renderWidget->setBackgroundImage(sourceImage);
  renderWidget->setSourceImage(sourceImage);
  renderWidget->setMask(maskImage);

  // Generation reads densityMap, maskImage and pixelsPerMm, so it runs only after all three belong
  // to the new picture.
  generateInitialParticles();
  recalculateParams();
  renderWidget->update();
}

void MainWindow::reprocessDensity() {
  if (sourceImage.empty()) return;
  runDensityChain();
  renderWidget->setBackgroundImage(sourceImage);
  generateInitialParticles();
}

void MainWindow::runDensityChain() { densityMap = buildDensityMap(sourceImage, blurKernel); }

void MainWindow::onBlurChanged() {
  const int value = blurKernelSlider->value();
  // OR with 1 rounds an even value up to the next odd one: 4 becomes 5, while 7 stays 7. The
  // density map is not rebuilt here.
  const int odd = value | 1;
  // Setting the slider runs this slot once more, with the odd value.
  if (odd != value) blurKernelSlider->setValue(odd);
  blurKernel = odd;
  blurKernelLabel->setText(QString("Blur Kernel Size: %1").arg(odd));
}

void MainWindow::onInvertDensity() {
  if (densityMap.empty()) return;
  saveUndoState();
  cv::Mat inverted;
  // Each density value d becomes 1 − d, so 0.2 becomes 0.8. The undo state is saved before the
  // stones are replaced.
  cv::subtract(cv::Scalar::all(1.0), densityMap, inverted);
  densityMap = inverted;
  generateInitialParticles();
}

void MainWindow::onLoadTexture() {
  const QString path =
      dialogs().getOpenFileName(this, "Open Texture Configuration", QString(), "Images (*.png)");
  if (path.isEmpty()) return;
  QImage texture(path);
  if (texture.isNull()) return;
  // Only textures larger than 128 pixels on a side are shrunk, keeping their aspect: 256×64
  // becomes 128×32.
  if (texture.width() > 128 || texture.height() > 128) {
    texture = texture.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  renderWidget->setTexture(texture);
}

void MainWindow::updateScale() {
  if (sourceImage.empty()) return;
  const float widthMm = readNumberEntry(realWidthEdit->text());
  const float columns = static_cast<float>(sourceImage.cols);
  // Example: 2000 columns and a width of 400 mm give 5 px/mm. A width of 0 or less falls back to
  // 500 mm, giving 4 px/mm.
  float scale = columns / (widthMm > 0.0f ? widthMm : kFallbackWidthMm);
  // A width so small that the division overflows would make every length infinite.
  if (!std::isfinite(scale)) scale = columns / kFallbackWidthMm;
  pixelsPerMm = scale;
  renderWidget->setPixelsPerMm(pixelsPerMm);
  recalculateParams();
}

void MainWindow::recalculateParams() {
  const float sizeMm = readNumberEntry(stoneSizeEdit->text());
  const float gap = readNumberEntry(gapEdit->text());
  // Example: 3 mm at 5 px/mm gives a 15 px diameter. A gap of 1.2 with a multiplier of 1.0 gives
  // 18 px spacing. A factor under 0.1 is replaced by 1.0, so the spacing equals the diameter.
  stoneDiameterPx = sizeMm * pixelsPerMm;
  float gapFactor = gap * gapMultiplier;
  if (gapFactor < 0.1f) gapFactor = 1.0f;
  spacingPx = gapFactor * stoneDiameterPx;
  // Absurd entries can overflow; an infinite length would poison the canvas and the shader.
  if (!std::isfinite(stoneDiameterPx)) stoneDiameterPx = 0.0f;
  if (!std::isfinite(spacingPx)) spacingPx = 0.0f;
  if (renderWidget) renderWidget->setStoneDiameter(stoneDiameterPx);
  recalculateCost();
}

void MainWindow::generateInitialParticles() {
  if (densityMap.empty()) return;

  LayoutControls controls;
  controls.stoneSizeText = stoneSizeEdit->text();
  controls.gapText = gapEdit->text();
  controls.tolerance = toleranceSlider->value();
  controls.fillMethod = fillMethodCombo->currentIndex();
  controls.jitter = jitterSlider->value();
  controls.shading = shadingCheck->isChecked();
  controls.shadingCurve = shadingCurveSlider->value();
  controls.lineAggression = lineAggressionSlider->value();
  const PatternParams params = buildPatternParams(controls, pixelsPerMm);

  // The current stones go to the generator, which keeps those in frozen areas as they are.
  replaceStones(PatternGenerator::generate(densityMap, maskImage, params, currentStones()));
  recalculateCost();
}

// heldBy names the side that already holds this list. Gpu skips the physics upload, Canvas skips
// the canvas update, and any other value sends the list to both.
void MainWindow::replaceStones(std::vector<float> list, StonesHeldBy heldBy) {
  stones = std::move(list);
  if (heldBy != StonesHeldBy::Gpu) physics.upload(currentStones(), densityMap, maskImage);
  if (heldBy != StonesHeldBy::Canvas) renderWidget->setStones(currentStones());
  stoneCountLabel->setText(stoneCountText(stones));
  updateSizeLabel();
}

void MainWindow::updateSizeLabel() {
  const QRectF bounds = renderWidget->stoneBounds();
  // Written as a negation so that a NaN width also reports 0 x 0.
  if (!(bounds.width() > 0.0)) {
    sizeLabel->setText("Size: 0 x 0 mm");
    return;
  }
  // Example: bounds 1500 px wide at 5 px/mm read as 300.0 mm.
  const float widthMm = static_cast<float>(bounds.width() / static_cast<double>(pixelsPerMm));
  const float heightMm = static_cast<float>(bounds.height() / static_cast<double>(pixelsPerMm));
  sizeLabel->setText(QString("Size: %1 x %2 mm").arg(widthMm, 0, 'f', 1).arg(heightMm, 0, 'f', 1));
}
