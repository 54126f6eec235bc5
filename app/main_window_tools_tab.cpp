/*
 * Builds the Tools tab: a visualization group whose buttons pick the small stone colour or load or
 * clear a texture, and an editing group with three mask tools, a clear-masks button and a brush
 * size slider. The mask tools are checkable buttons that onMaskToolToggled keeps exclusive while
 * still allowing all three to be off. The lit tool turns on the canvas's mask mode and sets the
 * value it paints. The colour choosers open a dialog and pass on only a valid colour.
 */
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/side_panel_controls.h"
#include "canvas/render_widget.h"
#include "core/mask_value.h"

namespace {

// Checked colours tell the lit mask tool apart: blue for Freeze, green for Active, red for Delete.
const char* const kFreezeStyle =
    "QPushButton:checked { background-color: #007acc; color: white; border-color: #005999; }";
const char* const kActiveStyle =
    "QPushButton:checked { background-color: #2ecc71; color: white; border-color: #27ae60; }";
const char* const kDeleteStyle =
    "QPushButton:checked { background-color: #e74c3c; color: white; border-color: #c0392b; }";
// Clear Masks is a plain button that turns red on hover.
const char* const kClearMasksStyle =
    "QPushButton { background-color: #444444; color: #ff6b6b; border-color: #555555; } QPushButton:hover { "
    "background-color: #e74c3c; color: white; }";

// Mask tools are checkable so they stay lit while chosen; each button gets its parent when added
// to a layout.
QPushButton* toolButton(const char* text, const char* style) {
  auto* button = new QPushButton(QString::fromUtf8(text));
  button->setCheckable(true);
  button->setStyleSheet(style);
  return button;
}

}  // namespace

void MainWindow::buildToolsTab(QVBoxLayout* page) {
  auto* visualGroup = new QGroupBox("Visualization");
  QVBoxLayout* visualLayout = newGroupLayout(visualGroup);
  auto* visualGrid = new QGridLayout;
  visualGrid->setSpacing(4);
  auto* colorButton = new QPushButton(QString::fromUtf8("🎨 Color"));
  auto* textureButton = new QPushButton(QString::fromUtf8("💎 Texture"));
  auto* clearTextureButton = new QPushButton(QString::fromUtf8("❌ Clear"));
  visualGrid->addWidget(colorButton, 0, 0);
  visualGrid->addWidget(textureButton, 1, 0);
  visualGrid->addWidget(clearTextureButton, 1, 1);
  visualLayout->addLayout(visualGrid, 0);
  // The button is the connection's context, so the reaction lasts as long as the button; an
  // invalid colour changes nothing.
  connect(colorButton, &QPushButton::clicked, colorButton, [this]() {
    const QColor color = dialogs().getColor(renderWidget->smallColor, this, "Select Small Stone Color");
    if (color.isValid()) renderWidget->setSmallColor(color);
  });
  connect(textureButton, &QPushButton::clicked, this, &MainWindow::onLoadTexture);
  connect(clearTextureButton, &QPushButton::clicked, this, &MainWindow::onClearTexture);
  page->addWidget(visualGroup);

  auto* editGroup = new QGroupBox("Editing Tools");
  auto* editLayout = new QVBoxLayout(editGroup);
  editLayout->setContentsMargins(10, 4, 10, 6);
  auto* container = new QWidget;
  auto* containerLayout = new QVBoxLayout(container);
  containerLayout->setContentsMargins(0, 2, 0, 0);
  containerLayout->setSpacing(4);
  containerLayout->addWidget(new QLabel("Mask Drawing Type:"));

  auto* toolGrid = new QGridLayout;
  toolGrid->setSpacing(4);
  QPushButton* freezeButton = toolButton("❄🏏 Freeze", kFreezeStyle);
  QPushButton* activeButton = toolButton("⚡ Active", kActiveStyle);
  QPushButton* deleteButton = toolButton("❌ Delete", kDeleteStyle);
  auto* clearMasksButton = new QPushButton(QString::fromUtf8("🗑🏏 Clear Masks"));
  clearMasksButton->setStyleSheet(kClearMasksStyle);
  toolGrid->addWidget(freezeButton, 0, 0);
  toolGrid->addWidget(activeButton, 0, 1);
  toolGrid->addWidget(deleteButton, 1, 0);
  toolGrid->addWidget(clearMasksButton, 1, 1);
  containerLayout->addLayout(toolGrid, 0);

  // The reactions keep the tools exclusive themselves, so that all three may also be off.
  auto* toolGroup = new QButtonGroup(this);
  toolGroup->setExclusive(false);
  // Ids are the mask values each tool paints.
  toolGroup->addButton(freezeButton, static_cast<int>(MaskValue::Freeze));
  toolGroup->addButton(activeButton, static_cast<int>(MaskValue::Active));
  toolGroup->addButton(deleteButton, static_cast<int>(MaskValue::Delete));

  // Each reaction passes its own button first and the other two after it, the order
  // onMaskToolToggled expects.
  connect(freezeButton, &QPushButton::toggled, this, [this, freezeButton, activeButton, deleteButton](bool) {
    onMaskToolToggled(static_cast<int>(MaskValue::Freeze), freezeButton, activeButton, deleteButton);
  });
  connect(activeButton, &QPushButton::toggled, this, [this, freezeButton, activeButton, deleteButton](bool) {
    onMaskToolToggled(static_cast<int>(MaskValue::Active), activeButton, freezeButton, deleteButton);
  });
  connect(deleteButton, &QPushButton::toggled, this, [this, freezeButton, activeButton, deleteButton](bool) {
    onMaskToolToggled(static_cast<int>(MaskValue::Delete), deleteButton, freezeButton, activeButton);
  });
  connect(clearMasksButton, &QPushButton::clicked, this, &MainWindow::onClearMasks);

  containerLayout->addWidget(new QLabel("Brush Size:"));
  // The slider gets its initial value before the connection, so the canvas is not told that value
  // from here; later changes reach it only when a canvas exists.
  brushSizeSlider = newSlider(setting::brushSize);
  connect(brushSizeSlider, &QSlider::valueChanged, brushSizeSlider, [this](int size) {
    if (renderWidget) renderWidget->setBrushSize(size);
  });
  containerLayout->addWidget(brushSizeSlider);

  editLayout->addWidget(container);
  page->addWidget(editGroup);
  page->addStretch();
}

void MainWindow::onClearTexture() { renderWidget->clearTexture(); }

// Same dialog as the Color button's, under a different title, for the small stones.
void MainWindow::onChooseSmallColor() {
  const QColor color = dialogs().getColor(renderWidget->smallColor, this, "Select Small Filler Stone Color");
  if (color.isValid()) renderWidget->setSmallColor(color);
}

void MainWindow::onChooseLargeColor() {
  const QColor color = dialogs().getColor(renderWidget->largeColor, this, "Select Large Feature Stone Color");
  if (color.isValid()) renderWidget->setLargeColor(color);
}

// value is the mask value to paint; button is the one that toggled, and other1 and other2 are the
// rest.
void MainWindow::onMaskToolToggled(int value, QPushButton* button, QPushButton* other1, QPushButton* other2) {
  // A tool switched off, by hand or by another tool, leaves mask mode off.
  if (!button->isChecked()) {
    renderWidget->setMaskMode(false);
    return;
  }
  // Switching a lit tool off runs its own reaction now, which turns mask mode off; it is turned on below.
  other1->setChecked(false);
  other2->setChecked(false);
  renderWidget->setMaskMode(true);
  renderWidget->setMaskValue(value);
  // Choosing the Delete tool applies the delete mask straight away, not only at a run's end.
  if (value == static_cast<int>(MaskValue::Delete)) applyDeleteMask();
}
