/*
 * Saves, loads and resets every preset setting through one table, kPresetRows. Each row binds a
 * control, and for some rows a window member, to its setting. std::visit with the Overloaded
 * visitor picks the read, write or reset for each row kind. Loading and resetting apply the three
 * number entries first, let takeLayoutEntries fix the scale, then apply the remaining controls,
 * whose own reactions run as they change. They finish with a parameter recalculation and one
 * regeneration.
 */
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
#include <cstddef>
#include <optional>
#include <span>
#include <variant>

#include "app/dialogs.h"
#include "app/layout_params.h"
#include "app/main_window.h"
#include "app/side_panel_controls.h"
#include "extras/preset_file.h"

namespace {

const char* const kPresetFilter = "Quarnel Presets (*.qnp)";

QString presetFolder() {
  // A folder in the user's documents location. Both dialogs create it first so they can open
  // inside it.
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/QuarnelPresets";
}

// How each preset setting is bound: the control that shows it and, for three of them, the window's
// member that mirrors it. Saving, loading and the reset all go through these rows, in this order.

// A number entry. Its new text runs no reaction; the scale takes it after the last entry.
struct EntryRow {
  QLineEdit* MainWindow::*edit;
  const EntrySetting* setting;
};

// A control whose value the file holds as it stands.
template <typename Control, typename Setting>
struct ControlRow {
  Control* MainWindow::*control;
  const Setting* setting;
};

// A slider whose value the window keeps in a member, which is what the file holds.
struct MirroredRow {
  QSlider* MainWindow::*slider;
  int MainWindow::*member;
  const RangeSetting* setting;
};

// The gap multiplier: the member holds the factor, the slider its hundredfold.
struct FactorRow {
  QSlider* MainWindow::*slider;
  float MainWindow::*member;
  const RangeSetting* setting;
};

using SliderRow = ControlRow<QSlider, RangeSetting>;
using SpinRow = ControlRow<QSpinBox, RangeSetting>;
using ComboRow = ControlRow<QComboBox, RangeSetting>;
using CheckRow = ControlRow<QCheckBox, SwitchSetting>;
using PresetRow = std::variant<EntryRow, SliderRow, SpinRow, ComboRow, CheckRow, MirroredRow, FactorRow>;

// The number entries come first, so that the scale can take them before the rest is applied.
constexpr std::size_t kEntryCount = 3;
// The table's order is the order of saving, loading and resetting. The entries must stay at the
// front, as entryRows and controlRows split the table at kEntryCount.
constexpr PresetRow kPresetRows[] = {
    EntryRow{&MainWindow::stoneSizeEdit, &setting::stoneSize},
    EntryRow{&MainWindow::gapEdit, &setting::gap},
    EntryRow{&MainWindow::realWidthEdit, &setting::realWidth},
    SliderRow{&MainWindow::toleranceSlider, &setting::tolerance},
    ComboRow{&MainWindow::fillMethodCombo, &setting::fillMethod},
    SliderRow{&MainWindow::jitterSlider, &setting::jitter},
    MirroredRow{&MainWindow::blurKernelSlider, &MainWindow::blurKernel, &setting::blurKernel},
    FactorRow{&MainWindow::gapMultiplierSlider, &MainWindow::gapMultiplier, &setting::gapMultiplier},
    MirroredRow{&MainWindow::collisionIterSlider, &MainWindow::collisionIter, &setting::collisionIter},
    CheckRow{&MainWindow::shadingCheck, &setting::shading},
    SliderRow{&MainWindow::shadingCurveSlider, &setting::shadingCurve},
    SliderRow{&MainWindow::lineAggressionSlider, &setting::lineAggression},
    SliderRow{&MainWindow::nudgeSlider, &setting::nudge},
    SliderRow{&MainWindow::attractSlider, &setting::attract},
    SpinRow{&MainWindow::simTimeSpin, &setting::simTime},
    SpinRow{&MainWindow::easeTimeSpin, &setting::easeTime},
    CheckRow{&MainWindow::showBgCheck, &setting::showBg},
    SliderRow{&MainWindow::brushSizeSlider, &setting::brushSize},
    SliderRow{&MainWindow::spacingScaleSlider, &setting::spacingScale},
    SliderRow{&MainWindow::collisionRepSlider, &setting::collisionRep},
    SliderRow{&MainWindow::dampingSlider, &setting::damping},
    SliderRow{&MainWindow::maxStepSlider, &setting::maxStep},
    SliderRow{&MainWindow::gradBoostSlider, &setting::gradBoost},
    SliderRow{&MainWindow::densityKillSlider, &setting::densityKill},
    SliderRow{&MainWindow::fadeRangeSlider, &setting::fadeRange},
    SliderRow{&MainWindow::attractBoostSlider, &setting::attractBoost},
};
// Both asserts together pin kEntryCount: the last counted row is an entry and the next one is not.
static_assert(std::holds_alternative<EntryRow>(kPresetRows[kEntryCount - 1]));
static_assert(!std::holds_alternative<EntryRow>(kPresetRows[kEntryCount]));

std::span<const PresetRow> entryRows() { return std::span(kPresetRows).first(kEntryCount); }
std::span<const PresetRow> controlRows() { return std::span(kPresetRows).subspan(kEntryCount); }

// Each control's value as it stands, and setting it, which runs the control's own reaction at once
// when the value changes.
int controlValue(const QSlider* slider) { return slider->value(); }
int controlValue(const QSpinBox* spin) { return spin->value(); }
int controlValue(const QComboBox* combo) { return combo->currentIndex(); }
bool controlValue(const QCheckBox* check) { return check->isChecked(); }
void setControlValue(QSlider* slider, int value) { slider->setValue(value); }
void setControlValue(QSpinBox* spin, int value) { spin->setValue(value); }
void setControlValue(QComboBox* combo, int value) { combo->setCurrentIndex(value); }
void setControlValue(QCheckBox* check, bool value) { check->setChecked(value); }

// Merges the lambdas into one visitor. For the four ControlRow kinds only the generic lambda fits,
// and for the other kinds the exact non-template overload is preferred over it.
template <typename... Kinds>
struct Overloaded : Kinds... {
  using Kinds::operator()...;
};
template <typename... Kinds>
Overloaded(Kinds...) -> Overloaded<Kinds...>;

PresetEntry savedEntry(const MainWindow& w, const PresetRow& row) {
  return std::visit(
      Overloaded{[&](const EntryRow& r) {
                   // The entry's text is saved, not layoutEntries, so a value typed but not yet
                   // confirmed is saved as typed.
                   return PresetEntry{r.setting->key, withDecimalPoint((w.*r.edit)->text()).toDouble()};
                 },
                 [&](const MirroredRow& r) {
                   // The member is saved, not the slider position.
                   return PresetEntry{r.setting->key, w.*r.member};
                 },
                 [&](const FactorRow& r) {
                   return PresetEntry{r.setting->key, static_cast<double>(w.*r.member)};
                 },
                 [&](const auto& r) {
                   return PresetEntry{r.setting->key, controlValue(w.*r.control)};
                 }},
      row);
}

void applyValue(MainWindow& w, const PresetRow& row, const PresetValues& values) {
  std::visit(Overloaded{[&](const EntryRow& r) {
                          // A key missing from the file leaves that control as it is. The same
                          // holds for every row kind.
                          const std::optional<double> value = values.value<double>(r.setting->key);
                          if (value) (w.*r.edit)->setText(presetEditText(*value));
                        },
                        [&](const MirroredRow& r) {
                          const std::optional<int> value = values.value<int>(r.setting->key);
                          if (!value) return;
                          (w.*r.slider)->setValue(*value);
                          // Read back from the slider so the member takes the slider's clamped
                          // value: with a maximum of 15, a file value of 99 ends as 15.
                          w.*r.member = (w.*r.slider)->value();
                        },
                        [&](const FactorRow& r) {
                          const std::optional<double> value = values.value<double>(r.setting->key);
                          if (!value) return;
                          // The member is set first from the file's factor, and the slider
                          // position is derived from it.
                          w.*r.member = presetGapMultiplier(*value);
                          (w.*r.slider)->setValue(gapMultiplierSliderValue(w.*r.member));
                        },
                        [&](const auto& r) {
                          using Value = decltype(controlValue(w.*r.control));
                          // The stored type follows controlValue: int for sliders, spin boxes and
                          // combos, and bool for checkboxes.
                          const std::optional<Value> value = values.value<Value>(r.setting->key);
                          if (value) setControlValue(w.*r.control, *value);
                        }},
             row);
}

// The member first: a slider that is already at its initial position runs no reaction to set it.
void resetValue(MainWindow& w, const PresetRow& row) {
  std::visit(Overloaded{[&](const EntryRow& r) { (w.*r.edit)->setText(initialEditText(*r.setting)); },
                        [&](const MirroredRow& r) {
                          w.*r.member = r.setting->initial;
                          (w.*r.slider)->setValue(r.setting->initial);
                        },
                        [&](const FactorRow& r) {
                          // The member takes the factor for the initial position, and the slider
                          // takes the position itself.
                          w.*r.member = r.setting->initialValue();
                          (w.*r.slider)->setValue(r.setting->initial);
                        },
                        [&](const auto& r) { setControlValue(w.*r.control, r.setting->initial); }},
             row);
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
  // Only a failed write shows a message; a cancelled dialog returned earlier.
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
  PresetSettings settings;
  for (const PresetRow& row : kPresetRows) settings.push_back(savedEntry(*this, row));
  return writePresetJson(path, settings);
}

void MainWindow::readPresetFile(const QString& path) {
  const std::optional<PresetValues> read = readPresetJson(path);
  // An unreadable file changes nothing.
  if (!read) return;

  for (const PresetRow& row : entryRows()) applyValue(*this, row, *read);
  // The scale follows before any reaction below regenerates; the regeneration comes at the end.
  takeLayoutEntries();
  for (const PresetRow& row : controlRows()) applyValue(*this, row, *read);

  // Recalculated after the control rows, since the gap multiplier row may have changed
  // gapMultiplier.
  recalculateParams();
  generateInitialParticles();
}

void MainWindow::resetDefaults() {
  for (const PresetRow& row : entryRows()) resetValue(*this, row);
  // Like a manual entry, a change of the entries here records an undo state and rescales the
  // existing stones.
  takeLayoutEntries();
  for (const PresetRow& row : controlRows()) resetValue(*this, row);

  recalculateParams();
  // With a picture, the density map is rebuilt with the reset blur kernel before regenerating.
  // Without one, generation returns early because there is no density map.
  if (sourceImage.empty()) {
    generateInitialParticles();
  } else {
    reprocessDensity();
  }
}
