#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "app/main_window.h"

namespace {

QVBoxLayout* newGroupLayout(QGroupBox* group) {
  auto* layout = new QVBoxLayout(group);
  layout->setSpacing(4);
  layout->setContentsMargins(10, 4, 10, 6);
  return layout;
}

}  // namespace

void MainWindow::buildAdvancedTab(QVBoxLayout* page) {
  // Group "Pre-Processing".
  auto* preGroup = new QGroupBox("Pre-Processing");
  QVBoxLayout* pre = newGroupLayout(preGroup);

  blurKernelLabel = new QLabel("Blur Kernel Size: 15");
  pre->addWidget(blurKernelLabel);
  blurKernelSlider = new QSlider(Qt::Horizontal);
  blurKernelSlider->setRange(1, 49);
  blurKernelSlider->setSingleStep(2);
  blurKernelSlider->setPageStep(2);
  blurKernelSlider->setValue(15);
  connect(blurKernelSlider, &QSlider::valueChanged, this, &MainWindow::onBlurChanged);
  connect(blurKernelSlider, &QSlider::sliderReleased, this, &MainWindow::reprocessDensity);
  pre->addWidget(blurKernelSlider);

  gapMultiplierLabel = new QLabel("Gap Multiplier: 1.0");
  pre->addWidget(gapMultiplierLabel);
  gapMultiplierSlider = new QSlider(Qt::Horizontal);
  gapMultiplierSlider->setRange(50, 200);
  gapMultiplierSlider->setValue(100);
  connect(gapMultiplierSlider, &QSlider::valueChanged, gapMultiplierSlider, [this](int value) {
    gapMultiplier = static_cast<float>(value) / 100.0f;
    gapMultiplierLabel->setText(QString("Gap Multiplier: %1").arg(gapMultiplier, 0, 'f', 1));
    recalculateParams();
  });
  pre->addWidget(gapMultiplierSlider);
  page->addWidget(preGroup);

  // Group "Simulation Tweaks".
  auto* tweaksGroup = new QGroupBox("Simulation Tweaks");
  QVBoxLayout* tweaks = newGroupLayout(tweaksGroup);

  collisionIterLabel = new QLabel("Collision Iterations: 1");
  tweaks->addWidget(collisionIterLabel);
  collisionIterSlider = new QSlider(Qt::Horizontal);
  collisionIterSlider->setRange(1, 10);
  collisionIterSlider->setValue(1);
  connect(collisionIterSlider, &QSlider::valueChanged, collisionIterSlider, [this](int value) {
    collisionIter = value;
    collisionIterLabel->setText(QString("Collision Iterations: %1").arg(value));
  });
  tweaks->addWidget(collisionIterSlider);

  smartRemoveCheck = new QCheckBox("Collision Smart Remove");
  smartRemoveCheck->setChecked(true);
  tweaks->addWidget(smartRemoveCheck);
  trimOnFinishCheck = new QCheckBox("Smart Trim on Finish");
  trimOnFinishCheck->setChecked(true);
  tweaks->addWidget(trimOnFinishCheck);

  trimErosionLabel = new QLabel("Trim Erosion (px): 1");
  tweaks->addWidget(trimErosionLabel);
  trimErosionSlider = new QSlider(Qt::Horizontal);
  trimErosionSlider->setRange(0, 10);
  trimErosionSlider->setValue(1);
  connect(trimErosionSlider, &QSlider::valueChanged, trimErosionSlider,
          [this](int value) { trimErosionLabel->setText(QString("Trim Erosion (px): %1").arg(value)); });
  tweaks->addWidget(trimErosionSlider);

  // One shader row: a label showing the raw slider value and its slider.
  auto addShaderParamSlider = [tweaks](const char* name, QSlider*& slider, QLabel*& label, int minimum,
                                       int maximum, int value) {
    const QString rowName = QString::fromUtf8(name);
    label = new QLabel(rowName + ": " + QString::number(value));
    tweaks->addWidget(label);
    slider = new QSlider(Qt::Horizontal);
    slider->setRange(minimum, maximum);
    slider->setValue(value);
    QLabel* rowLabel = label;
    QObject::connect(slider, &QSlider::valueChanged, slider, [rowLabel, rowName](int v) {
      rowLabel->setText(rowName + ": " + QString("%1").arg(v));
    });
    tweaks->addWidget(slider);
  };
  addShaderParamSlider("Spacing Scale", spacingScaleSlider, spacingScaleLabel, 50, 300, 150);
  addShaderParamSlider("Collision Repulsion", collisionRepSlider, collisionRepLabel, 50, 300, 120);
  addShaderParamSlider("Damping", dampingSlider, dampingLabel, 10, 100, 85);
  addShaderParamSlider("Max Step Scale", maxStepSlider, maxStepLabel, 10, 200, 80);
  addShaderParamSlider("Gradient Boost", gradBoostSlider, gradBoostLabel, 50, 500, 200);
  addShaderParamSlider("Density Kill", densityKillSlider, densityKillLabel, 1, 50, 5);
  addShaderParamSlider("Fade Range", fadeRangeSlider, fadeRangeLabel, 50, 100, 85);
  addShaderParamSlider("Attraction Boost", attractBoostSlider, attractBoostLabel, 100, 500, 300);

  auto* resetButton = new QPushButton(QString::fromUtf8("⟳ Reset Shader Params"));
  connect(resetButton, &QPushButton::clicked, this, &MainWindow::onResetShaderParams);
  tweaks->addWidget(resetButton);
  page->addWidget(tweaksGroup);

  buildPresetsGroup(page);
  page->addStretch();
}

void MainWindow::onResetShaderParams() {
  spacingScaleSlider->setValue(150);
  collisionRepSlider->setValue(120);
  dampingSlider->setValue(85);
  maxStepSlider->setValue(80);
  gradBoostSlider->setValue(200);
  densityKillSlider->setValue(5);
  fadeRangeSlider->setValue(85);
  attractBoostSlider->setValue(300);
}
