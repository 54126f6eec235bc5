#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "app/dialogs.h"
#include "app/layout_params.h"
#include "app/main_window.h"
#include "app/side_panel_controls.h"
#include "extras/preset_file.h"

namespace {

const char* const kPresetFilter = "Quarnel Presets (*.qnp)";

QString presetFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/QuarnelPresets";
}

template <typename Control, typename T>
void setIfPresent(Control* control, const std::optional<T>& value) {
  if (value) control->setValue(*value);
}

}  // namespace

void MainWindow::buildPresetsGroup(QVBoxLayout* page) {
  auto* group = new QGroupBox("Presets");
  QVBoxLayout* layout = newGroupLayout(group);
  auto* saveButton = new QPushButton(QString::fromUtf8("💾 Save Preset"));
  auto* loadButton = new QPushButton(QString::fromUtf8("📂 Load Preset"));
  auto* resetButton = new QPushButton(QString::fromUtf8("⟳ Reset Defaults"));
  layout->addWidget(saveButton, 0);
  layout->addWidget(loadButton, 0);
  layout->addWidget(resetButton, 0);
  connect(saveButton, &QPushButton::clicked, this, &MainWindow::onSavePreset);
  connect(loadButton, &QPushButton::clicked, this, &MainWindow::onLoadPreset);
  connect(resetButton, &QPushButton::clicked, this, &MainWindow::resetDefaults);
  page->addWidget(group);
}

void MainWindow::onSavePreset() {
  const QString folder = presetFolder();
  QDir().mkpath(folder);
  const QString path = dialogs().getSaveFileName(this, "Save Preset", folder + "/preset.qnp", kPresetFilter);
  if (path.isEmpty()) return;
  if (!writePresetFile(path)) {
    dialogs().critical(this, "Save Preset Failed",
                       "Could not write the preset file. Check the path and permissions.");
  }
}

void MainWindow::onLoadPreset() {
  const QString folder = presetFolder();
  QDir().mkpath(folder);
  const QString path = dialogs().getOpenFileName(this, "Load Preset", folder, kPresetFilter);
  if (path.isEmpty()) return;
  readPresetFile(path);
}

bool MainWindow::writePresetFile(const QString& path) {
  PresetSettings s;
  s.stoneSize = withDecimalPoint(stoneSizeEdit->text()).toDouble();
  s.gap = withDecimalPoint(gapEdit->text()).toDouble();
  s.realWidth = withDecimalPoint(realWidthEdit->text()).toDouble();
  s.tolerance = toleranceSlider->value();
  s.fillMethod = fillMethodCombo->currentIndex();
  s.jitter = jitterSlider->value();
  s.blurKernel = blurKernel;
  s.gapMultiplier = static_cast<double>(gapMultiplier);
  s.collisionIter = collisionIter;
  s.shading = shadingCheck->isChecked();
  s.shadingCurve = shadingCurveSlider->value();
  s.lineAggression = lineAggressionSlider->value();
  s.nudge = nudgeSlider->value();
  s.attract = attractSlider->value();
  s.simTime = simTimeSpin->value();
  s.easeTime = easeTimeSpin->value();
  s.showBg = showBgCheck->isChecked();
  s.brushSize = brushSizeSlider->value();
  s.spacingScale = spacingScaleSlider->value();
  s.collisionRep = collisionRepSlider->value();
  s.damping = dampingSlider->value();
  s.maxStep = maxStepSlider->value();
  s.gradBoost = gradBoostSlider->value();
  s.densityKill = densityKillSlider->value();
  s.fadeRange = fadeRangeSlider->value();
  s.attractBoost = attractBoostSlider->value();
  return writePresetJson(path, s);
}

void MainWindow::readPresetFile(const QString& path) {
  const std::optional<PresetValues> read = readPresetJson(path);
  if (!read) return;
  const PresetValues& v = *read;

  // Each setting runs its control's own reaction at once when it changes the value.
  if (v.stoneSize) stoneSizeEdit->setText(presetEditText(*v.stoneSize));
  if (v.gap) gapEdit->setText(presetEditText(*v.gap));
  if (v.realWidth) realWidthEdit->setText(presetEditText(*v.realWidth));
  // The scale follows before any reaction below regenerates; the regeneration comes at the end.
  takeLayoutEntries();
  setIfPresent(toleranceSlider, v.tolerance);
  if (v.fillMethod) fillMethodCombo->setCurrentIndex(*v.fillMethod);
  setIfPresent(jitterSlider, v.jitter);
  if (v.blurKernel) {
    blurKernelSlider->setValue(*v.blurKernel);
    blurKernel = blurKernelSlider->value();
  }
  if (v.gapMultiplier) {
    gapMultiplier = presetGapMultiplier(*v.gapMultiplier);
    gapMultiplierSlider->setValue(gapMultiplierSliderValue(gapMultiplier));
  }
  if (v.collisionIter) {
    collisionIterSlider->setValue(*v.collisionIter);
    collisionIter = collisionIterSlider->value();
  }
  if (v.shading) shadingCheck->setChecked(*v.shading);
  setIfPresent(shadingCurveSlider, v.shadingCurve);
  setIfPresent(lineAggressionSlider, v.lineAggression);
  setIfPresent(nudgeSlider, v.nudge);
  setIfPresent(attractSlider, v.attract);
  setIfPresent(simTimeSpin, v.simTime);
  setIfPresent(easeTimeSpin, v.easeTime);
  if (v.showBg) showBgCheck->setChecked(*v.showBg);
  setIfPresent(brushSizeSlider, v.brushSize);
  setIfPresent(spacingScaleSlider, v.spacingScale);
  setIfPresent(collisionRepSlider, v.collisionRep);
  setIfPresent(dampingSlider, v.damping);
  setIfPresent(maxStepSlider, v.maxStep);
  setIfPresent(gradBoostSlider, v.gradBoost);
  setIfPresent(densityKillSlider, v.densityKill);
  setIfPresent(fadeRangeSlider, v.fadeRange);
  setIfPresent(attractBoostSlider, v.attractBoost);

  recalculateParams();
  generateInitialParticles();
}

void MainWindow::resetDefaults() {
  stoneSizeEdit->setText(initialEditText(setting::stoneSize));
  gapEdit->setText(initialEditText(setting::gap));
  realWidthEdit->setText(initialEditText(setting::realWidth));
  takeLayoutEntries();
  toleranceSlider->setValue(setting::tolerance.initial);
  fillMethodCombo->setCurrentIndex(setting::fillMethod.initial);
  jitterSlider->setValue(setting::jitter.initial);
  blurKernel = setting::blurKernel.initial;
  blurKernelSlider->setValue(setting::blurKernel.initial);
  gapMultiplier = setting::gapMultiplier.initialValue();
  gapMultiplierSlider->setValue(setting::gapMultiplier.initial);
  collisionIter = setting::collisionIter.initial;
  collisionIterSlider->setValue(setting::collisionIter.initial);
  shadingCheck->setChecked(setting::shading.initial);
  shadingCurveSlider->setValue(setting::shadingCurve.initial);
  lineAggressionSlider->setValue(setting::lineAggression.initial);
  nudgeSlider->setValue(setting::nudge.initial);
  attractSlider->setValue(setting::attract.initial);
  simTimeSpin->setValue(setting::simTime.initial);
  easeTimeSpin->setValue(setting::easeTime.initial);
  showBgCheck->setChecked(setting::showBg.initial);
  brushSizeSlider->setValue(setting::brushSize.initial);
  onResetShaderParams();

  recalculateParams();
  if (sourceImage.empty()) {
    generateInitialParticles();
  } else {
    reprocessDensity();
  }
}
