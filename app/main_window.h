#pragma once

#include <QMainWindow>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "app/history_record.h"
#include "app/layout_params.h"
#include "export/export_settings.h"
#include "extras/settings_table.h"
#include "physics/gpu_physics.h"
#include "physics/params.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QEvent;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;
class QVBoxLayout;
class RenderWidget;

// The only top-level window: owns the design state and drives generation, simulation, editing and
// export. Its implementation is split by concern across the main_window_*.cpp files.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  std::vector<float> currentStones() const;

  // Which copy of the design already holds a new stone list, so that it is not handed the list again.
  enum class StonesHeldBy { None, Canvas, Gpu };
  // Makes `list` the design's stone list and refreshes every copy and label that shows it.
  void replaceStones(std::vector<float> list, StonesHeldBy heldBy = StonesHeldBy::None);

  // Workflow operations that are not slots.
  void reprocessDensity();
  void updateSizeLabel();
  void saveUndoState();
  void applyDeleteMask();
  void smartTrim();
  Params buildPhysicsParams() const;
  void updateGapInflation();
  ExportSettings buildExportSettings() const;
  bool writePresetFile(const QString& path);
  void readPresetFile(const QString& path);

  // --- Members, in declaration order. Public so that tests can read the design state. ---
  RenderWidget* renderWidget = nullptr;

  // Side-panel controls (Main and Advanced tabs).
  QComboBox* fillMethodCombo = nullptr;
  QSlider* toleranceSlider = nullptr;
  QLabel* toleranceLabel = nullptr;
  QLineEdit* realWidthEdit = nullptr;
  QLineEdit* stoneSizeEdit = nullptr;
  QLineEdit* gapEdit = nullptr;
  QLabel* jitterLabel = nullptr;
  QSlider* jitterSlider = nullptr;
  QCheckBox* showBgCheck = nullptr;
  QLabel* shadingCurveLabel = nullptr;
  QSlider* shadingCurveSlider = nullptr;
  QCheckBox* shadingCheck = nullptr;
  QLabel* lineAggressionLabel = nullptr;
  QSlider* lineAggressionSlider = nullptr;
  QLabel* nudgeLabel = nullptr;
  QSlider* nudgeSlider = nullptr;
  QLabel* attractLabel = nullptr;
  QSlider* attractSlider = nullptr;
  QSpinBox* simTimeSpin = nullptr;
  QSpinBox* easeTimeSpin = nullptr;
  QSlider* blurKernelSlider = nullptr;
  QLabel* blurKernelLabel = nullptr;
  QSlider* gapMultiplierSlider = nullptr;
  QLabel* gapMultiplierLabel = nullptr;
  QSlider* collisionIterSlider = nullptr;
  QLabel* collisionIterLabel = nullptr;
  QCheckBox* smartRemoveCheck = nullptr;
  QCheckBox* trimOnFinishCheck = nullptr;
  QSlider* trimDensitySlider = nullptr;
  QLabel* trimDensityLabel = nullptr;
  QSlider* trimErosionSlider = nullptr;
  QLabel* trimErosionLabel = nullptr;
  QSlider* trimPassesSlider = nullptr;
  QLabel* trimPassesLabel = nullptr;
  QSlider* spacingScaleSlider = nullptr;
  QLabel* spacingScaleLabel = nullptr;
  QSlider* collisionRepSlider = nullptr;
  QLabel* collisionRepLabel = nullptr;
  QSlider* dampingSlider = nullptr;
  QLabel* dampingLabel = nullptr;
  QSlider* maxStepSlider = nullptr;
  QLabel* maxStepLabel = nullptr;
  QSlider* gradBoostSlider = nullptr;
  QLabel* gradBoostLabel = nullptr;
  QSlider* densityKillSlider = nullptr;
  QLabel* densityKillLabel = nullptr;
  QSlider* fadeRangeSlider = nullptr;
  QLabel* fadeRangeLabel = nullptr;
  QSlider* attractBoostSlider = nullptr;
  QLabel* attractBoostLabel = nullptr;

  // Bottom bar.
  QPushButton* simulateButton = nullptr;
  QLabel* stoneCountLabel = nullptr;
  QLabel* sizeLabel = nullptr;
  QProgressBar* progressBar = nullptr;

  // Tools tab.
  QSlider* brushSizeSlider = nullptr;

  // Cost tab.
  QDoubleSpinBox* packCostSpin = nullptr;
  QSpinBox* qtyPerPackSpin = nullptr;
  QDoubleSpinBox* pricePerRollSpin = nullptr;
  QDoubleSpinBox* yardsPerRollSpin = nullptr;
  QDoubleSpinBox* paperWidthSpin = nullptr;
  QDoubleSpinBox* pressCostSpin = nullptr;
  QComboBox* currencyCombo = nullptr;
  QLabel* stoneCostLabel = nullptr;
  QLabel* paperCostLabel = nullptr;
  QLabel* pressCostLabel = nullptr;
  QLabel* totalCostLabel = nullptr;
  QLabel* costStoneCountLabel = nullptr;

  // Design state.
  float pixelsPerMm = 1.0f;
  float stoneDiameterPx = 1.0f;
  float spacingPx = 1.0f;
  float gapMultiplier = setting::gapMultiplier.initialValue();
  LayoutEntries layoutEntries;
  int blurKernel = setting::blurKernel.initial;
  int collisionIter = setting::collisionIter.initial;
  float gapInflation = 1.0f;
  float currentNudge = 0.0f;
  cv::Mat sourceImage;
  cv::Mat densityMap;
  cv::Mat maskImage;
  bool activeMode = false;
  bool addVacuumHoles = false;
  float vacuumHoleSize = 0.5f;
  int multiSizeMode = static_cast<int>(MultiSizeMode::Together);
  std::vector<float> stones;
  GpuPhysics physics;
  QTimer* physicsTimer = nullptr;
  QTimer* holdTimer = nullptr;
  bool sKeyHeld = false;
  bool sKeyLongPressed = false;
  int tickCounter = 0;
  int simPhase = 0;
  float phaseTime = 0.0f;
  std::vector<HistoryRecord> undoStack;
  std::vector<HistoryRecord> redoStack;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private slots:
  void showAboutDialog();
  void showExportDialog();
  void onLoadImage();
  void onSmartTrim();
  void onInvertDensity();
  void onClearMasks();
  void onStartStop();
  void onPhysicsTimer();
  void onToleranceChanged();
  void onMaskEdited();
  void onParticlesEdited();
  void onLoadTexture();
  void onClearTexture();
  void performUndo();
  void performRedo();
  void updateScale();
  void recalculateParams();
  void generateInitialParticles();
  void onChooseSmallColor();
  void onChooseLargeColor();
  void onExportSVG();
  void onExportDXF();
  void onExportPNG();
  void onExportCSV();
  void onBlurChanged();
  void onSavePreset();
  void onLoadPreset();
  void resetDefaults();
  void onResetShaderParams();
  void recalculateCost();

 private:
  // Builders of the side-panel pages, called by the constructor in tab order.
  void buildMenus();
  QWidget* buildSidePanel();
  QPushButton* buildBanner();
  void buildMainTab(QVBoxLayout* page);
  QGroupBox* buildFillerGroup();
  QGroupBox* buildPhysicsGroup();
  QGroupBox* buildTrimGroup();
  void buildToolsTab(QVBoxLayout* page);
  void buildCostTab(QVBoxLayout* page);
  void buildAdvancedTab(QVBoxLayout* page);
  QGroupBox* buildPreProcessingGroup();
  QGroupBox* buildTweaksGroup();
  void buildPresetsGroup(QVBoxLayout* page);
  QWidget* buildBottomBar();

  // Control reactions that are function objects rather than declared slots.
  void onFillMethodChanged(int index);
  void onShadingToggled(bool on);
  void onMaskToolToggled(int value, QPushButton* button, QPushButton* other1, QPushButton* other2);
  void onHoldTimeout();
  void restoreHistory(std::vector<HistoryRecord>& from, std::vector<HistoryRecord>& to);
  void runDensityChain();
  // Takes Width, Size and Gap into the scale when one of them changed, after an undo entry that holds
  // the previous three. True when the layout needs rebuilding.
  bool takeLayoutEntries();
  // The three entries as typed; one that is no positive number (or a width too small for any scale)
  // shows the value taken before again and keeps it.
  LayoutEntries enteredLayout();
  // Shows the three values in their entries and takes them into the scale, without a regeneration.
  void showLayoutEntries(const LayoutEntries& entries);
  // The scale from the entries: pixels per millimetre when there is a picture, stone diameter, spacing.
  void followLayoutEntries();
  void pushUndoRecord(const std::optional<LayoutEntries>& layout);
};
