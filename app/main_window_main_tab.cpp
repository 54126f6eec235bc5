#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <array>
#include <cmath>

#include "app/fixed_height_button.h"
#include "app/layout_params.h"
#include "app/main_window.h"
#include "canvas/render_widget.h"
#include "generator/pattern_params.h"

namespace {

const char* const kTrimButtonStyle =
    "QPushButton { background-color: #007acc; color: white; font-size: 12px; font-weight: 700; border: none; "
    "border-radius: 4px; } QPushButton:hover { background-color: #0098ff; }";

QVBoxLayout* newGroupLayout(QGroupBox* group) {
  auto* layout = new QVBoxLayout(group);
  layout->setSpacing(4);
  layout->setContentsMargins(10, 4, 10, 6);
  return layout;
}

QSlider* newSlider(int minimum, int maximum, int value) {
  auto* slider = new QSlider(Qt::Horizontal);
  slider->setRange(minimum, maximum);
  slider->setValue(value);
  return slider;
}

// Rewrites the label from "format" with the slider's new value on every change.
void followSlider(QSlider* slider, QLabel* label, const char* format) {
  QObject::connect(slider, &QSlider::valueChanged, slider,
                   [label, format](int value) { label->setText(QString(format).arg(value)); });
}

// Width, Size and Gap with the value of the layout that each one holds.
struct LayoutEntryField {
  QLineEdit* edit;
  float LayoutEntries::*value;
};

std::array<LayoutEntryField, 3> layoutEntryFields(const MainWindow& w) {
  return {LayoutEntryField{w.realWidthEdit, &LayoutEntries::widthMm},
          LayoutEntryField{w.stoneSizeEdit, &LayoutEntries::sizeMm},
          LayoutEntryField{w.gapEdit, &LayoutEntries::gap}};
}

}  // namespace

void MainWindow::buildMainTab(QVBoxLayout* page) {
  // Group "Filler Stones (Small)".
  auto* fillerGroup = new QGroupBox("Filler Stones (Small)");
  QVBoxLayout* filler = newGroupLayout(fillerGroup);

  auto* openButton = new QPushButton(QString::fromUtf8("📂 Open Image"));
  connect(openButton, &QPushButton::clicked, this, &MainWindow::onLoadImage);
  filler->addWidget(openButton);

  auto* invertButton = new QPushButton("Invert Colors");
  connect(invertButton, &QPushButton::clicked, this, &MainWindow::onInvertDensity);
  filler->addWidget(invertButton);

  showBgCheck = new QCheckBox("Show Background");
  showBgCheck->setChecked(true);
  connect(showBgCheck, &QCheckBox::toggled, showBgCheck, [this](bool on) {
    if (renderWidget) renderWidget->setShowBackground(on);
  });
  filler->addWidget(showBgCheck);

  toleranceLabel = new QLabel("Detection Tolerance: 50%");
  filler->addWidget(toleranceLabel);
  toleranceSlider = newSlider(1, 99, 50);
  connect(toleranceSlider, &QSlider::valueChanged, this, &MainWindow::onToleranceChanged);
  connect(toleranceSlider, &QSlider::sliderPressed, toleranceSlider, [this]() { saveUndoState(); });
  connect(toleranceSlider, &QSlider::sliderReleased, this, &MainWindow::generateInitialParticles);
  filler->addWidget(toleranceSlider);

  filler->addWidget(new QLabel("Fill Method:"));
  fillMethodCombo = new QComboBox;
  fillMethodCombo->addItems(
      {"Hexagonal Grid", "Rectangular Grid", "Natural Random (Poisson Fill)", "Artistic Voronoi Stippling"});
  fillMethodCombo->setCurrentIndex(static_cast<int>(FillMethod::VoronoiStippling));
  connect(fillMethodCombo, &QComboBox::currentIndexChanged, fillMethodCombo,
          [this](int index) { onFillMethodChanged(index); });
  filler->addWidget(fillMethodCombo);

  // The jitter row starts as the initial fill method (stippling) wants it, without a regeneration.
  jitterLabel = new QLabel("Grid Jitter Amount: (Disabled)");
  filler->addWidget(jitterLabel);
  jitterSlider = newSlider(0, 50, 0);
  jitterSlider->setEnabled(false);
  connect(jitterSlider, &QSlider::valueChanged, jitterSlider, [this](int value) {
    if (fillMethodCombo->currentIndex() > 1) return;
    jitterLabel->setText(QString("Grid Jitter Amount: %1%").arg(value));
  });
  connect(jitterSlider, &QSlider::sliderPressed, jitterSlider, [this]() { saveUndoState(); });
  connect(jitterSlider, &QSlider::sliderReleased, this, &MainWindow::generateInitialParticles);
  filler->addWidget(jitterSlider);

  auto* sizeForm = new QFormLayout;
  sizeForm->setVerticalSpacing(3);
  sizeForm->setHorizontalSpacing(8);
  realWidthEdit = new QLineEdit("500.0");
  sizeForm->addRow("Width (mm):", realWidthEdit);
  stoneSizeEdit = new QLineEdit("2.2");
  sizeForm->addRow("Size (mm):", stoneSizeEdit);
  gapEdit = new QLineEdit("1.4");
  sizeForm->addRow("Gap:", gapEdit);
  layoutEntries = readLayoutEntries(realWidthEdit->text(), stoneSizeEdit->text(), gapEdit->text());
  // Stones of the old size next to the new scale would be exported at a size no field shows.
  for (QLineEdit* edit : {realWidthEdit, stoneSizeEdit, gapEdit}) {
    connect(edit, &QLineEdit::editingFinished, edit, [this]() {
      if (takeLayoutEntries()) generateInitialParticles();
    });
  }
  filler->addLayout(sizeForm);
  page->addWidget(fillerGroup);

  // Group "Physics Layout".
  auto* physicsGroup = new QGroupBox("Physics Layout");
  QVBoxLayout* physicsLayout = newGroupLayout(physicsGroup);

  shadingCheck = new QCheckBox("Variable Density (Shading)");
  shadingCheck->setChecked(true);
  physicsLayout->addWidget(shadingCheck);

  shadingCurveLabel = new QLabel("Shading Curve (Exponent): 1.0");
  physicsLayout->addWidget(shadingCurveLabel);
  shadingCurveSlider = newSlider(1, 50, 10);
  connect(shadingCurveSlider, &QSlider::valueChanged, shadingCurveSlider, [this](int value) {
    const float curve = static_cast<float>(value) / 10.0f;
    shadingCurveLabel->setText(QString("Shading Curve (Exponent): %1").arg(curve, 0, 'f', 1));
  });
  connect(shadingCurveSlider, &QSlider::sliderReleased, shadingCurveSlider, [this]() {
    // The curve shapes only the stippling layout, and a running simulation keeps its stones.
    if (fillMethodCombo->currentIndex() == static_cast<int>(FillMethod::VoronoiStippling) && simPhase == 0) {
      generateInitialParticles();
    }
  });
  physicsLayout->addWidget(shadingCurveSlider);

  lineAggressionLabel = new QLabel("Line Aggression Force: 0%");
  physicsLayout->addWidget(lineAggressionLabel);
  lineAggressionSlider = newSlider(0, 100, 0);
  followSlider(lineAggressionSlider, lineAggressionLabel, "Line Aggression Force: %1%");
  connect(lineAggressionSlider, &QSlider::sliderReleased, lineAggressionSlider, [this]() {
    if (simPhase == 0) generateInitialParticles();
  });
  physicsLayout->addWidget(lineAggressionSlider);

  connect(shadingCheck, &QCheckBox::toggled, shadingCheck, [this](bool on) { onShadingToggled(on); });
  onShadingToggled(shadingCheck->isChecked());

  nudgeLabel = new QLabel("Smoothness / Nudge: 100%");
  physicsLayout->addWidget(nudgeLabel);
  nudgeSlider = newSlider(1, 100, 100);
  followSlider(nudgeSlider, nudgeLabel, "Smoothness / Nudge: %1%");
  physicsLayout->addWidget(nudgeSlider);

  attractLabel = new QLabel("Attraction Force: 50");
  physicsLayout->addWidget(attractLabel);
  attractSlider = newSlider(0, 50, 50);
  followSlider(attractSlider, attractLabel, "Attraction Force: %1");
  physicsLayout->addWidget(attractSlider);

  auto* timeForm = new QFormLayout;
  timeForm->setVerticalSpacing(3);
  simTimeSpin = new QSpinBox;
  simTimeSpin->setRange(1, 60);
  simTimeSpin->setValue(10);
  timeForm->addRow("Sim Time (sec):", simTimeSpin);
  easeTimeSpin = new QSpinBox;
  easeTimeSpin->setRange(1, 20);
  easeTimeSpin->setValue(3);
  timeForm->addRow("Ease-in Time (sec):", easeTimeSpin);
  physicsLayout->addLayout(timeForm);
  page->addWidget(physicsGroup);

  // Group "Smart Trim".
  auto* trimGroup = new QGroupBox("Smart Trim");
  QVBoxLayout* trimLayout = newGroupLayout(trimGroup);

  trimDensityLabel = new QLabel("Trim Density Threshold: 3");
  trimLayout->addWidget(trimDensityLabel);
  trimDensitySlider = newSlider(0, 100, 3);
  followSlider(trimDensitySlider, trimDensityLabel, "Trim Density Threshold: %1");
  trimLayout->addWidget(trimDensitySlider);

  trimPassesLabel = new QLabel("Trim Passes: 2");
  trimLayout->addWidget(trimPassesLabel);
  trimPassesSlider = newSlider(1, 5, 2);
  followSlider(trimPassesSlider, trimPassesLabel, "Trim Passes: %1");
  trimLayout->addWidget(trimPassesSlider);

  auto* trimButton = new FixedHeightButton(QString::fromUtf8("✨ Smart Trim Now"), 28);
  trimButton->setStyleSheet(kTrimButtonStyle);
  connect(trimButton, &QPushButton::clicked, this, &MainWindow::onSmartTrim);
  trimLayout->addWidget(trimButton);
  page->addWidget(trimGroup);

  page->addStretch();
}

void MainWindow::onToleranceChanged() {
  toleranceLabel->setText(QString("Detection Tolerance: %1%").arg(toleranceSlider->value()));
}

void MainWindow::onFillMethodChanged(int index) {
  if (index > 1) {
    jitterLabel->setText("Grid Jitter Amount: (Disabled)");
  } else {
    jitterLabel->setText(QString("Grid Jitter Amount: %1%").arg(jitterSlider->value()));
  }
  jitterSlider->setEnabled(index < 2);
  generateInitialParticles();
}

bool MainWindow::takeLayoutEntries() {
  const LayoutEntries entered = enteredLayout();
  if (entered == layoutEntries) return false;

  pushUndoRecord(layoutEntries);
  layoutEntries = entered;
  const float oldDiameterPx = stoneDiameterPx;
  followLayoutEntries();
  // Generation keeps the stones of frozen areas as they are; they take the new size with the rest, and
  // large ones stay large.
  const float ratio = stoneDiameterPx / oldDiameterPx;
  if (std::isfinite(ratio) && ratio > 0.0f && ratio != 1.0f) {
    for (std::size_t i = 0; i + 3 < stones.size(); i += 4) {
      stones[i + 2] *= ratio;
      stones[i + 3] *= ratio;
    }
  }
  return true;
}

LayoutEntries MainWindow::enteredLayout() {
  const float columns = sourceImage.empty() ? 1.0f : static_cast<float>(sourceImage.cols);
  LayoutEntries entered = layoutEntries;
  // A size or gap of 0 or less would pile the stones on top of each other, one on every pixel.
  for (const LayoutEntryField e : layoutEntryFields(*this)) {
    const float typed = readNumberEntry(e.edit->text());
    const bool scales = e.value != &LayoutEntries::widthMm || std::isfinite(columns / typed);
    if (typed > 0.0f && scales) {
      entered.*e.value = typed;
    } else {
      e.edit->setText(entryText(entered.*e.value));
    }
  }
  return entered;
}

void MainWindow::showLayoutEntries(const LayoutEntries& entries) {
  // A field that already reads as its value keeps the text as typed ("500.0", "3,5").
  for (const LayoutEntryField e : layoutEntryFields(*this)) {
    if (readNumberEntry(e.edit->text()) != entries.*e.value) e.edit->setText(entryText(entries.*e.value));
  }
  layoutEntries = entries;
  followLayoutEntries();
}

void MainWindow::followLayoutEntries() {
  if (sourceImage.empty()) {
    recalculateParams();
  } else {
    updateScale();
  }
}

void MainWindow::onShadingToggled(bool on) {
  shadingCurveLabel->setVisible(on);
  shadingCurveSlider->setVisible(on);
  lineAggressionLabel->setVisible(!on);
  lineAggressionSlider->setVisible(!on);
}
