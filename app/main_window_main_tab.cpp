/*
 * Builds the main tab's three groups: filler stones, physics layout and smart trim. It wires each
 * control to label updates and to regeneration. Sliders that change the layout record an undo
 * state when pressed and regenerate only when released; dragging only updates their labels. The
 * Width, Size and Gap entries are kept in layoutEntries. Confirming a changed entry validates it,
 * pushes an undo record holding the old entries, follows the new scale and rescales the existing
 * stones, then regenerates.
 */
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
#include "app/side_panel_controls.h"
#include "canvas/render_widget.h"
#include "core/stone.h"
#include "extras/preset_file.h"
#include "generator/pattern_params.h"

namespace {

const char* const kTrimButtonStyle =
    "QPushButton { background-color: #007acc; color: white; font-size: 12px; font-weight: 700; border: none; "
    "border-radius: 4px; } QPushButton:hover { background-color: #0098ff; }";

QString shadingCurveText(int value) {
  const float curve = setting::shadingCurve.valueAt(value);
  return QString("Shading Curve (Exponent): %1").arg(curve, 0, 'f', 1);
}

// Width, Size and Gap with the value of the layout that each one holds.
struct LayoutEntryField {
  QLineEdit* edit;
  // A pointer to member, so one loop can read or write whichever of the three layout values
  // belongs to the edit.
  float LayoutEntries::*value;
};

// Always returns the three fields in the order Width, Size, Gap.
std::array<LayoutEntryField, 3> layoutEntryFields(const MainWindow& w) {
  return {LayoutEntryField{w.realWidthEdit, &LayoutEntries::widthMm},
          LayoutEntryField{w.stoneSizeEdit, &LayoutEntries::sizeMm},
          LayoutEntryField{w.gapEdit, &LayoutEntries::gap}};
}

}  // namespace

void MainWindow::buildMainTab(QVBoxLayout* page) {
  page->addWidget(buildFillerGroup());
  page->addWidget(buildPhysicsGroup());
  page->addWidget(buildTrimGroup());
  page->addStretch();
}

QGroupBox* MainWindow::buildFillerGroup() {
  auto* fillerGroup = new QGroupBox("Filler Stones (Small)");
  QVBoxLayout* filler = newGroupLayout(fillerGroup);

  auto* openButton = new QPushButton(QString::fromUtf8("📂 Open Image"));
  connect(openButton, &QPushButton::clicked, this, &MainWindow::onLoadImage);
  filler->addWidget(openButton);

  auto* invertButton = new QPushButton("Invert Colors");
  connect(invertButton, &QPushButton::clicked, this, &MainWindow::onInvertDensity);
  filler->addWidget(invertButton);

  showBgCheck = new QCheckBox("Show Background");
  showBgCheck->setChecked(setting::showBg.initial);
  // The checkbox is the lambda's context object, so the connection ends when the checkbox is
  // destroyed.
  connect(showBgCheck, &QCheckBox::toggled, showBgCheck, [this](bool on) {
    if (renderWidget) renderWidget->setShowBackground(on);
  });
  filler->addWidget(showBgCheck);

  toleranceLabel = new QLabel(QString("Detection Tolerance: %1%").arg(setting::tolerance.initial));
  filler->addWidget(toleranceLabel);
  toleranceSlider = newSlider(setting::tolerance);
  connect(toleranceSlider, &QSlider::valueChanged, this, &MainWindow::onToleranceChanged);
  // The undo record is taken on press, before the release regenerates, so one undo returns to the
  // layout from before the drag.
  connect(toleranceSlider, &QSlider::sliderPressed, toleranceSlider, [this]() { saveUndoState(); });
  connect(toleranceSlider, &QSlider::sliderReleased, this, &MainWindow::generateInitialParticles);
  filler->addWidget(toleranceSlider);

  filler->addWidget(new QLabel("Fill Method:"));
  fillMethodCombo = new QComboBox;
  fillMethodCombo->addItems(
      {"Hexagonal Grid", "Rectangular Grid", "Natural Random (Poisson Fill)", "Artistic Voronoi Stippling"});
  fillMethodCombo->setCurrentIndex(setting::fillMethod.initial);
  // Connected after the initial index is set, so building the panel runs no regeneration.
  connect(fillMethodCombo, &QComboBox::currentIndexChanged, fillMethodCombo,
          [this](int index) { onFillMethodChanged(index); });
  filler->addWidget(fillMethodCombo);

  // The jitter row starts as the initial fill method (stippling) wants it, without a regeneration.
  jitterLabel = new QLabel("Grid Jitter Amount: (Disabled)");
  filler->addWidget(jitterLabel);
  jitterSlider = newSlider(setting::jitter);
  jitterSlider->setEnabled(false);
  connect(jitterSlider, &QSlider::valueChanged, jitterSlider, [this](int value) {
    // Indices above 1 are the Poisson and stippling methods, where the label stays "(Disabled)".
    if (fillMethodCombo->currentIndex() > 1) return;
    jitterLabel->setText(QString("Grid Jitter Amount: %1%").arg(value));
  });
  connect(jitterSlider, &QSlider::sliderPressed, jitterSlider, [this]() { saveUndoState(); });
  connect(jitterSlider, &QSlider::sliderReleased, this, &MainWindow::generateInitialParticles);
  filler->addWidget(jitterSlider);

  auto* sizeForm = new QFormLayout;
  sizeForm->setVerticalSpacing(3);
  sizeForm->setHorizontalSpacing(8);
  realWidthEdit = new QLineEdit(initialEditText(setting::realWidth));
  sizeForm->addRow("Width (mm):", realWidthEdit);
  stoneSizeEdit = new QLineEdit(initialEditText(setting::stoneSize));
  sizeForm->addRow("Size (mm):", stoneSizeEdit);
  gapEdit = new QLineEdit(initialEditText(setting::gap));
  sizeForm->addRow("Gap:", gapEdit);
  // Seeded from the initial texts, so the first confirmed edit is compared against those values.
  layoutEntries = readLayoutEntries(realWidthEdit->text(), stoneSizeEdit->text(), gapEdit->text());
  // Stones of the old size next to the new scale would be exported at a size no field shows.
  for (QLineEdit* edit : {realWidthEdit, stoneSizeEdit, gapEdit}) {
    connect(edit, &QLineEdit::editingFinished, edit, [this]() {
      // takeLayoutEntries returns false when nothing changed, so leaving a field or pressing Enter
      // without a change neither regenerates nor adds an undo record.
      if (takeLayoutEntries()) generateInitialParticles();
    });
  }
  filler->addLayout(sizeForm);
  return fillerGroup;
}

QGroupBox* MainWindow::buildPhysicsGroup() {
  auto* physicsGroup = new QGroupBox("Physics Layout");
  QVBoxLayout* physicsLayout = newGroupLayout(physicsGroup);

  shadingCheck = new QCheckBox("Variable Density (Shading)");
  shadingCheck->setChecked(setting::shading.initial);
  physicsLayout->addWidget(shadingCheck);

  shadingCurveLabel = new QLabel(shadingCurveText(setting::shadingCurve.initial));
  physicsLayout->addWidget(shadingCurveLabel);
  shadingCurveSlider = newSlider(setting::shadingCurve);
  connect(shadingCurveSlider, &QSlider::valueChanged, shadingCurveSlider,
          [this](int value) { shadingCurveLabel->setText(shadingCurveText(value)); });
  connect(shadingCurveSlider, &QSlider::sliderReleased, shadingCurveSlider, [this]() {
    // The curve shapes only the stippling layout, and a running simulation keeps its stones.
    if (fillMethodCombo->currentIndex() == static_cast<int>(FillMethod::VoronoiStippling) && simPhase == 0) {
      generateInitialParticles();
    }
  });
  physicsLayout->addWidget(shadingCurveSlider);

  addFollowedSlider(physicsLayout, lineAggressionLabel, lineAggressionSlider, "Line Aggression Force: %1%",
                    setting::lineAggression);
  connect(lineAggressionSlider, &QSlider::sliderReleased, lineAggressionSlider, [this]() {
    if (simPhase == 0) generateInitialParticles();
  });

  connect(shadingCheck, &QCheckBox::toggled, shadingCheck, [this](bool on) { onShadingToggled(on); });
  // Called once after the connection so the initial visibility matches the box. It must follow the
  // line-aggression slider's creation, since it toggles that slider's visibility.
  onShadingToggled(shadingCheck->isChecked());

  addFollowedSlider(physicsLayout, nudgeLabel, nudgeSlider, "Smoothness / Nudge: %1%", setting::nudge);
  addFollowedSlider(physicsLayout, attractLabel, attractSlider, "Attraction Force: %1", setting::attract);

  auto* timeForm = new QFormLayout;
  timeForm->setVerticalSpacing(3);
  simTimeSpin = newSpinBox(setting::simTime);
  timeForm->addRow("Sim Time (sec):", simTimeSpin);
  easeTimeSpin = newSpinBox(setting::easeTime);
  timeForm->addRow("Ease-in Time (sec):", easeTimeSpin);
  physicsLayout->addLayout(timeForm);
  return physicsGroup;
}

QGroupBox* MainWindow::buildTrimGroup() {
  auto* trimGroup = new QGroupBox("Smart Trim");
  QVBoxLayout* trimLayout = newGroupLayout(trimGroup);

  addFollowedSlider(trimLayout, trimDensityLabel, trimDensitySlider, "Trim Density Threshold: %1",
                    setting::trimDensity);
  addFollowedSlider(trimLayout, trimPassesLabel, trimPassesSlider, "Trim Passes: %1", setting::trimPasses);

  auto* trimButton = new FixedHeightButton(QString::fromUtf8("✨ Smart Trim Now"), 28);
  trimButton->setStyleSheet(kTrimButtonStyle);
  connect(trimButton, &QPushButton::clicked, this, &MainWindow::onSmartTrim);
  trimLayout->addWidget(trimButton);
  return trimGroup;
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
  // No change means no undo record, no rescaling and a false result.
  if (entered == layoutEntries) return false;

  // The record holds the entries from before the change, so undo can restore them together with
  // the stones.
  pushUndoRecord(layoutEntries);
  layoutEntries = entered;
  const float oldDiameterPx = stoneDiameterPx;
  followLayoutEntries();
  // Generation keeps the stones of frozen areas as they are; they take the new size with the rest, and
  // large ones stay large.
  const float ratio = stoneDiameterPx / oldDiameterPx;
  if (std::isfinite(ratio) && ratio > 0.0f && ratio != 1.0f) {
    for (std::size_t i = 0; i < stoneCount(stones); ++i) {
      Stone s = stoneAt(stones, i);
      s.collision_radius *= ratio;
      s.visual_radius *= ratio;
      setStone(stones, i, s);
    }
  }
  return true;
}

LayoutEntries MainWindow::enteredLayout() {
  // With no picture, 1 column is used so the width check below still runs.
  const float columns = sourceImage.empty() ? 1.0f : static_cast<float>(sourceImage.cols);
  LayoutEntries entered = layoutEntries;
  // A size or gap of 0 or less would pile the stones on top of each other, one on every pixel.
  for (const LayoutEntryField e : layoutEntryFields(*this)) {
    const float typed = readNumberEntry(e.edit->text());
    // A width is accepted only if the scale it yields stays finite. Example: 2000 columns over
    // 1e-40 mm overflows a float, so that width is rejected. A rejected field is rewritten with
    // the last accepted value.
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
    // Values are compared after parsing, not as text.
    if (readNumberEntry(e.edit->text()) != entries.*e.value) e.edit->setText(entryText(entries.*e.value));
  }
  layoutEntries = entries;
  followLayoutEntries();
}

void MainWindow::followLayoutEntries() {
  // Without a picture there is no column count to scale from, so the size and gap are recomputed
  // at the current pixelsPerMm.
  if (sourceImage.empty()) {
    recalculateParams();
  } else {
    updateScale();
  }
}

// The shading curve and line aggression are shown as alternatives: exactly one of the two rows is
// visible.
void MainWindow::onShadingToggled(bool on) {
  shadingCurveLabel->setVisible(on);
  shadingCurveSlider->setVisible(on);
  lineAggressionLabel->setVisible(!on);
  lineAggressionSlider->setVisible(!on);
}
