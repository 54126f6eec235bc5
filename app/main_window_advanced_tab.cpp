/*
 * Builds the Advanced tab's Pre-Processing and Simulation Tweaks groups and resets the shader
 * sliders. One table of member pointers, kShaderRows, drives both the building of the eight shader
 * rows and onResetShaderParams, so both walk the same rows with the same defaults. The blur slider
 * calls onBlurChanged on every value and reprocessDensity only when a drag is released. The gap
 * multiplier slider writes gapMultiplier and calls recalculateParams. The collision slider writes
 * collisionIter. The shader sliders only update their own labels here.
 */
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "app/side_panel_controls.h"

namespace {

// The shader rows in the order they are built and reset.
struct ShaderRow {
  const char* name;
  // Names which MainWindow field holds this row's slider; `this->*slider` yields a reference, so
  // the builder can store the new widget straight into that field.
  QSlider* MainWindow::*slider;
  QLabel* MainWindow::*label;
  // Supplies the range and initial value used both when the row is built and when it is reset.
  const RangeSetting* setting;
};

// A row added here gets a slider, a label and reset behaviour without other changes, provided the
// two MainWindow fields exist.
const ShaderRow kShaderRows[] = {
    {"Spacing Scale", &MainWindow::spacingScaleSlider, &MainWindow::spacingScaleLabel,
     &setting::spacingScale},
    {"Collision Repulsion", &MainWindow::collisionRepSlider, &MainWindow::collisionRepLabel,
     &setting::collisionRep},
    {"Damping", &MainWindow::dampingSlider, &MainWindow::dampingLabel, &setting::damping},
    {"Max Step Scale", &MainWindow::maxStepSlider, &MainWindow::maxStepLabel, &setting::maxStep},
    {"Gradient Boost", &MainWindow::gradBoostSlider, &MainWindow::gradBoostLabel, &setting::gradBoost},
    {"Density Kill", &MainWindow::densityKillSlider, &MainWindow::densityKillLabel, &setting::densityKill},
    {"Fade Range", &MainWindow::fadeRangeSlider, &MainWindow::fadeRangeLabel, &setting::fadeRange},
    {"Attraction Boost", &MainWindow::attractBoostSlider, &MainWindow::attractBoostLabel,
     &setting::attractBoost},
};

// Shows one decimal, so a multiplier of 1.5 reads "Gap Multiplier: 1.5".
QString gapMultiplierText(float multiplier) {
  return QString("Gap Multiplier: %1").arg(multiplier, 0, 'f', 1);
}

}  // namespace

// The presets builder takes the page itself, and the final stretch keeps the groups packed at the
// top.
void MainWindow::buildAdvancedTab(QVBoxLayout* page) {
  page->addWidget(buildPreProcessingGroup());
  page->addWidget(buildTweaksGroup());
  buildPresetsGroup(page);
  page->addStretch();
}

QGroupBox* MainWindow::buildPreProcessingGroup() {
  auto* preGroup = new QGroupBox("Pre-Processing");
  QVBoxLayout* pre = newGroupLayout(preGroup);

  blurKernelLabel = new QLabel(QString("Blur Kernel Size: %1").arg(setting::blurKernel.initial));
  pre->addWidget(blurKernelLabel);
  blurKernelSlider = new QSlider(Qt::Horizontal);
  blurKernelSlider->setRange(setting::blurKernel.minimum, setting::blurKernel.maximum);
  // Kernel sizes are odd, so the keys move by two.
  blurKernelSlider->setSingleStep(2);
  blurKernelSlider->setPageStep(2);
  // The value is set before the connections below, so building the slider triggers neither
  // onBlurChanged nor a density rebuild.
  blurKernelSlider->setValue(setting::blurKernel.initial);
  connect(blurKernelSlider, &QSlider::valueChanged, this, &MainWindow::onBlurChanged);
  // The density rebuild runs once when a drag ends, not for each intermediate value.
  connect(blurKernelSlider, &QSlider::sliderReleased, this, &MainWindow::reprocessDensity);
  pre->addWidget(blurKernelSlider);

  gapMultiplierLabel = new QLabel(gapMultiplierText(setting::gapMultiplier.initialValue()));
  pre->addWidget(gapMultiplierLabel);
  gapMultiplierSlider = newSlider(setting::gapMultiplier);
  // The slider is the context object, so the connection ends when the slider is destroyed. valueAt
  // maps the integer position to the float multiplier before the parameters are recalculated.
  connect(gapMultiplierSlider, &QSlider::valueChanged, gapMultiplierSlider, [this](int value) {
    gapMultiplier = setting::gapMultiplier.valueAt(value);
    gapMultiplierLabel->setText(gapMultiplierText(gapMultiplier));
    recalculateParams();
  });
  pre->addWidget(gapMultiplierSlider);
  return preGroup;
}

QGroupBox* MainWindow::buildTweaksGroup() {
  auto* tweaksGroup = new QGroupBox("Simulation Tweaks");
  QVBoxLayout* tweaks = newGroupLayout(tweaksGroup);

  collisionIterLabel = new QLabel(QString("Collision Iterations: %1").arg(setting::collisionIter.initial));
  tweaks->addWidget(collisionIterLabel);
  collisionIterSlider = newSlider(setting::collisionIter);
  // Only the stored count and the label change; nothing is recalculated here.
  connect(collisionIterSlider, &QSlider::valueChanged, collisionIterSlider, [this](int value) {
    collisionIter = value;
    collisionIterLabel->setText(QString("Collision Iterations: %1").arg(value));
  });
  tweaks->addWidget(collisionIterSlider);

  smartRemoveCheck = new QCheckBox("Collision Smart Remove");
  smartRemoveCheck->setChecked(setting::smartRemove.initial);
  tweaks->addWidget(smartRemoveCheck);
  trimOnFinishCheck = new QCheckBox("Smart Trim on Finish");
  trimOnFinishCheck->setChecked(setting::trimOnFinish.initial);
  tweaks->addWidget(trimOnFinishCheck);

  addFollowedSlider(tweaks, trimErosionLabel, trimErosionSlider, "Trim Erosion (px): %1",
                    setting::trimErosion);

  // One shader row: a label showing the raw slider value and its slider.
  auto addShaderParamSlider = [tweaks](const char* name, QSlider*& slider, QLabel*& label,
                                       const RangeSetting& row) {
    const QString rowName = QString::fromUtf8(name);
    label = new QLabel(rowName + ": " + QString::number(row.initial));
    tweaks->addWidget(label);
    slider = newSlider(row);
    // Copies the pointer so the inner lambda holds no reference to the parameter, which ends when
    // this call returns.
    QLabel* rowLabel = label;
    QObject::connect(slider, &QSlider::valueChanged, slider, [rowLabel, rowName](int v) {
      // Shows the raw slider integer, not a mapped value.
      rowLabel->setText(rowName + ": " + QString("%1").arg(v));
    });
    tweaks->addWidget(slider);
  };
  for (const ShaderRow& row : kShaderRows)
    addShaderParamSlider(row.name, this->*row.slider, this->*row.label, *row.setting);

  auto* resetButton = new QPushButton(QString::fromUtf8("⟳ Reset Shader Params"));
  connect(resetButton, &QPushButton::clicked, this, &MainWindow::onResetShaderParams);
  tweaks->addWidget(resetButton);
  return tweaksGroup;
}

void MainWindow::onResetShaderParams() {
  // setValue emits valueChanged only when the value differs, so the changed rows relabel
  // themselves through their lambdas. Rows already at their default keep a label that already
  // shows it.
  for (const ShaderRow& row : kShaderRows) (this->*row.slider)->setValue(row.setting->initial);
}
