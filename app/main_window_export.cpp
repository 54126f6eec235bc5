/*
 * Shows the export options dialog and runs the four export commands. The dialog writes
 * addVacuumHoles and vacuumHoleSize straight into the window as the controls change. It also
 * resets multiSizeMode to Together with its combo disabled, and offers one button per format while
 * staying open. Each button calls a slot that hands its ExportCommand to runExportCommand. That
 * function asks for a path, builds ExportSettings from the design as it stands through
 * buildExportSettings, calls the command's exporter and reports success or failure in a message
 * box.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialog_style.h"
#include "app/dialogs.h"
#include "app/layout_params.h"
#include "app/main_window.h"
#include "canvas/render_widget.h"
#include "export/exporters.h"

namespace {

// One per format: save-dialog caption, default file name and filter, the messages to show, and the
// function that writes the file and reports whether it succeeded.
struct ExportCommand {
  const char* caption;
  const char* defaultName;
  const char* filter;
  const char* success;
  const char* splitSuccess;
  const char* failure;
  bool (*exporter)(const QString&, const ExportSettings&);
};

const ExportCommand kSvgCommand = {"Save Precision SVG",
                                   "design.svg",
                                   "SVG Files (*.svg)",
                                   "Precision SVG Template Generated Successfully!",
                                   "Split SVG Templates (_1st & _2nd) Generated Successfully!",
                                   "Could not write the SVG file. Check the path and permissions.",
                                   exportSVG};
const ExportCommand kDxfCommand = {"Save DXF CAD blueprint",
                                   "design.dxf",
                                   "DXF Files (*.dxf)",
                                   "DXF AutoCAD Model Generated Successfully!",
                                   "Split DXF Blueprints (_1st & _2nd) Generated Successfully!",
                                   "Could not write the DXF file. Check the path and permissions.",
                                   exportDXF};
const ExportCommand kPngCommand = {"Save High-Res PNG Matrix",
                                   "design.png",
                                   "PNG Files (*.png)",
                                   "4x HD PNG Image Generated Successfully!",
                                   "Split 4x HD PNG Images Generated Successfully!",
                                   "Could not write the PNG file. Check the path and permissions.",
                                   exportPNG};
const ExportCommand kCsvCommand = {"Save Placement CSV Data",
                                   "design.csv",
                                   "CSV Files (*.csv)",
                                   "Coordinate Map CSV Table Generated Successfully!",
                                   "Split CSV Coordinate Tables Generated Successfully!",
                                   "Could not write the CSV file. Check the path and permissions.",
                                   exportCSV};

// Enter confirms the typed value and goes no further: in a dialog it would press the default button.
class ConfirmingLineEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // The base handler runs first, so the line edit still processes Return and emits its own
    // signals.
    QLineEdit::keyPressEvent(event);
    // Accepting stops the key from propagating to the enclosing dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) event->accept();
  }
};

void runExportCommand(MainWindow& window, const ExportCommand& command) {
  // Returns with no dialog when there are no stones, and again below when the save dialog is
  // cancelled and gives an empty path.
  if (window.stones.empty()) return;
  const QString path =
      dialogs().getSaveFileName(&window, command.caption, command.defaultName, command.filter);
  if (path.isEmpty()) return;
  // Settings are built only after a path is chosen, so they hold the design as it is at that
  // moment.
  const ExportSettings settings = window.buildExportSettings();
  if (command.exporter(path, settings)) {
    // The split wording is chosen only when the design is exported as separate files.
    const bool split = window.multiSizeMode == static_cast<int>(MultiSizeMode::SplitByFile);
    dialogs().information(&window, "Export Status", split ? command.splitSuccess : command.success);
  } else {
    dialogs().critical(&window, "Export Failed", command.failure);
  }
}

}  // namespace

void MainWindow::showExportDialog() {
  // The hole size as the edit's editing began; it outlives the dialog and its edit.
  float holeSizeBefore = vacuumHoleSize;
  QDialog dialog(this);
  dialog.setWindowTitle("Export Configuration Options");
  dialog.setMinimumSize(460, 400);
  dialog.setStyleSheet(dialogStyleSheet);

  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(18, 18, 18, 18);
  layout->setSpacing(14);

  auto* setupGroup = new QGroupBox("Manufacturing Setup");
  setupGroup->setObjectName("manufacturingGroup");
  auto* setupLayout = new QHBoxLayout(setupGroup);
  setupLayout->setContentsMargins(12, 16, 12, 12);
  auto* holesCheck = new QCheckBox("Add Vacuum Holes");
  holesCheck->setObjectName("vacuumHolesCheck");
  holesCheck->setChecked(addVacuumHoles);
  setupLayout->addWidget(holesCheck);
  setupLayout->addStretch();
  setupLayout->addWidget(new QLabel("Hole Size:"));
  auto* holeSizeEdit = new ConfirmingLineEdit(QString::number(vacuumHoleSize, 'g', 6));
  holeSizeEdit->setObjectName("holeSizeEdit");
  holeSizeEdit->setFixedWidth(65);
  setupLayout->addWidget(holeSizeEdit);
  setupLayout->addWidget(new QLabel("mm"));
  // Both write the window's members at once; closing the dialog keeps them. A hole size that is no
  // positive number keeps the one from before the editing, which the edit shows again when it ends.
  connect(holesCheck, &QCheckBox::toggled, holesCheck, [this](bool on) { addVacuumHoles = on; });
  connect(holeSizeEdit, &QLineEdit::textChanged, holeSizeEdit, [this, &holeSizeBefore](const QString& text) {
    // With 0.5 taken before, typing "0.8" sets 0.8, and clearing the edit to "" falls back to 0.5.
    vacuumHoleSize = isPositiveEntry(text) ? readNumberEntry(text) : holeSizeBefore;
  });
  connect(holeSizeEdit, &QLineEdit::editingFinished, holeSizeEdit, [this, holeSizeEdit, &holeSizeBefore]() {
    // Continuing the example, an empty edit is refilled with the text of 0.5, so the edit and the
    // member agree again.
    if (!isPositiveEntry(holeSizeEdit->text())) holeSizeEdit->setText(entryText(vacuumHoleSize));
    // The value accepted at the end of one edit becomes the fallback for the next.
    holeSizeBefore = vacuumHoleSize;
  });
  layout->addWidget(setupGroup);

  auto* multiGroup = new QGroupBox("Multi-Size Export Handling");
  multiGroup->setObjectName("multiSizeGroup");
  auto* multiLayout = new QVBoxLayout(multiGroup);
  multiLayout->setContentsMargins(12, 16, 12, 12);
  auto* multiCombo = new QComboBox;
  multiCombo->setObjectName("multiSizeCombo");
  multiCombo->addItems({"Export Together (Single Layer)", "Split by Color / Layer (Single File)",
                        "Split by File (_1st, _2nd)"});
  multiLayout->addWidget(multiCombo);
  // Each opening resets the mode to Together and locks the combo, so exports started from this
  // dialog use the single-layer handling and the plain success message.
  multiSizeMode = static_cast<int>(MultiSizeMode::Together);
  multiCombo->setCurrentIndex(0);
  multiCombo->setEnabled(false);
  multiGroup->setTitle("Multi-Size Export Handling (Disabled: No Large Stones)");
  layout->addWidget(multiGroup);

  auto* formatsGroup = new QGroupBox("Export Target Formats");
  formatsGroup->setObjectName("formatsGroup");
  auto* grid = new QGridLayout(formatsGroup);
  grid->setContentsMargins(12, 18, 12, 12);
  grid->setSpacing(10);
  struct FormatButton {
    const char* text;
    const char* name;
    int row;
    int column;
    void (MainWindow::*command)();
  };
  // Member-function pointers let one loop create and wire all four buttons.
  const FormatButton buttons[] = {
      {"Export SVG", "exportSvgButton", 0, 0, &MainWindow::onExportSVG},
      {"Export DXF", "exportDxfButton", 0, 1, &MainWindow::onExportDXF},
      {"Export PNG (4x)", "exportPngButton", 1, 0, &MainWindow::onExportPNG},
      {"Export CSV", "exportCsvButton", 1, 1, &MainWindow::onExportCSV},
  };
  for (const FormatButton& b : buttons) {
    auto* button = new QPushButton(b.text);
    button->setObjectName(b.name);
    // The dialog stays open so that several formats can be exported in turn.
    connect(button, &QPushButton::clicked, this, b.command);
    grid->addWidget(button, b.row, b.column);
  }
  layout->addWidget(formatsGroup);

  auto* closeButton = new QPushButton("Close Menu");
  closeButton->setObjectName("closeMenuButton");
  closeButton->setMinimumHeight(30);
  connect(closeButton, &QPushButton::clicked, &dialog, &QDialog::accept);
  layout->addWidget(closeButton);

  // Blocks until Close is pressed; the stack dialog and its widgets are destroyed when this
  // function returns, ending the reference-capturing connections.
  dialogs().exec(dialog);
}

// Each slot only picks its format's command; all behaviour lives in runExportCommand.
void MainWindow::onExportSVG() { runExportCommand(*this, kSvgCommand); }
void MainWindow::onExportDXF() { runExportCommand(*this, kDxfCommand); }
void MainWindow::onExportPNG() { runExportCommand(*this, kPngCommand); }
void MainWindow::onExportCSV() { runExportCommand(*this, kCsvCommand); }

ExportSettings MainWindow::buildExportSettings() const {
  ExportSettings settings;
  settings.stones = currentStones();
  settings.pixelsPerMm = pixelsPerMm;
  settings.stoneDiameterPx = stoneDiameterPx;
  // Read anew on every call; text that is no number gives 0.
  const float stoneSizeMm = stoneSizeEdit ? readNumberEntry(stoneSizeEdit->text()) : 0.0f;
  // Derived from the typed size rather than stoneDiameterPx: a 3 mm stone at 4 px/mm gives 3 × 4 ×
  // 0.5 = 6 px.
  settings.stoneRadiusPx = stoneSizeMm * pixelsPerMm * 0.5f;
  settings.addVacuumHoles = addVacuumHoles;
  settings.vacuumHoleSize = vacuumHoleSize;
  settings.multiSizeMode = multiSizeMode;
  // Without a loaded picture, sourceImage is empty and both dimensions are 0.
  settings.imageWidth = sourceImage.cols;
  settings.imageHeight = sourceImage.rows;
  // Without a canvas, texture and colour fields keep ExportSettings' defaults.
  if (renderWidget) {
    settings.hasTexture = renderWidget->hasTexture;
    settings.texture = renderWidget->texture;
    settings.smallColor = renderWidget->smallColor;
    settings.largeColor = renderWidget->largeColor;
  }
  return settings;
}
