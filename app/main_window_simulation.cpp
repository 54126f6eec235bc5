/*
 * Drives a simulation run from a repeating timer. The start button enters phase 1, where the
 * stones settle at full nudge for the set simulation time. Phase 2 then eases the nudge down to
 * zero over the ease time, and the run ends by trimming, applying the delete mask and recounting
 * the cost. Each tick first shows the stones the GPU finished, then asks physics for collisionIter
 * more steps built from the panel. simPhase, phaseTime and currentNudge are the state these
 * handlers share, and phase 0 means stopped.
 */
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QString>
#include <QTimer>
#include <cmath>

#include "app/gap_inflation.h"
#include "app/main_window.h"
#include "canvas/render_widget.h"
#include "core/stone.h"
#include "extras/settings_table.h"

namespace {

// Simulated seconds added to phaseTime per tick, so phase lengths count ticks rather than measured
// time.
constexpr float kTickSeconds = 0.016f;
// The cost is recounted every 30 ticks, about 0.48 simulated seconds, instead of on every tick.
constexpr int kTicksPerCostRefresh = 30;

// The value a control stands for; a control that is not built yet reads as its initial value.
float valueOf(const QSlider* slider, const RangeSetting& s) {
  return s.valueAt(slider ? slider->value() : s.initial);
}
float valueOf(const QSpinBox* spin, const RangeSetting& s) {
  return s.valueAt(spin ? spin->value() : s.initial);
}
bool isOn(const QCheckBox* check, const SwitchSetting& s) { return check ? check->isChecked() : s.initial; }

// A spray or drag under way edits the canvas's own list; its end hands that list to the design.
bool stoneStrokeUnderWay(const RenderWidget& canvas) { return canvas.spraying || canvas.dragging; }

}  // namespace

void MainWindow::onStartStop() {
  // Without a density map there is nothing to simulate, so the button's press is undone.
  if (densityMap.empty()) {
    simulateButton->setChecked(false);
    return;
  }
  // Pressing again after a pause starts phase 1 over from zero rather than going on where it
  // stopped.
  if (simulateButton->isChecked()) {
    simulateButton->setText(QString::fromUtf8("⏸ PAUSE"));
    simPhase = 1;
    phaseTime = 0.0f;
    physicsTimer->start();
  } else {
    simulateButton->setText(QString::fromUtf8("▶ RESUME"));
    simPhase = 0;
    physicsTimer->stop();
  }
}

void MainWindow::onPhysicsTimer() {
  if (densityMap.empty()) {
    physicsTimer->stop();
    simulateButton->setChecked(false);
    simulateButton->setText(QString::fromUtf8("▶ SIMULATE"));
    return;
  }
  const float simTime = valueOf(simTimeSpin, setting::simTime);
  const float easeTime = valueOf(easeTimeSpin, setting::easeTime);

  // In phase 1 the bar shows the share of the simulation time gone; the tick that passes it moves
  // to phase 2 and already eases the nudge below.
  if (simPhase == 1) {
    phaseTime += kTickSeconds;
    if (phaseTime > simTime) {
      simPhase = 2;
      phaseTime = 0.0f;
      progressBar->setValue(0);
    } else {
      progressBar->setValue(static_cast<int>(phaseTime / simTime * 100.0f));
    }
  } else if (simPhase == 2) {
    // The bar loops every quarter second in phase 2: at phaseTime 0.3 the quarters are 1.2, so it
    // shows 20.
    const float quarters = phaseTime * 4.0f;
    progressBar->setValue(static_cast<int>((quarters - std::floor(quarters)) * 100.0f));
  }

  const float nudge = valueOf(nudgeSlider, setting::nudge);
  if (simPhase == 2) {
    phaseTime += kTickSeconds;
    // The nudge falls as 1 minus r squared: with an ease time of 2 and phaseTime 1, r is 0.5 and
    // the nudge is three quarters of the slider's value; from r = 1 on it is zero.
    const float r = phaseTime / easeTime;
    currentNudge = r < 1.0f ? nudge * (1.0f - r * r) : 0.0f;
  } else {
    currentNudge = nudge;
    if (simPhase == 0) return;
  }

  // Show what the GPU finished since the last tick before asking it for more. A stroke under way keeps
  // the canvas's list: replacing it would drop the sprayed stones or pull a dragged one back.
  const bool stroke = stoneStrokeUnderWay(*renderWidget);
  std::vector<float> latest = stroke ? std::vector<float>() : physics.readBack();
  if (!latest.empty()) replaceStones(std::move(latest), StonesHeldBy::Gpu);

  for (int i = 0; i < collisionIter; ++i) physics.step(buildPhysicsParams());

  updateGapInflation();

  if (++tickCounter >= kTicksPerCostRefresh) {
    recalculateCost();
    tickCounter = 0;
  }

  // The end of a run replaces the canvas's list too, so it waits for the stroke's end.
  if (simPhase == 2 && phaseTime / easeTime >= 1.0f && !stroke) {
    physicsTimer->stop();
    simPhase = 0;
    simulateButton->setChecked(false);
    simulateButton->setText(QString::fromUtf8("▶ SIMULATE"));
    progressBar->setValue(0);
    // The trim runs only when its checkbox exists and is ticked; the delete mask and the cost
    // follow either way.
    if (trimOnFinishCheck && trimOnFinishCheck->isChecked()) smartTrim();
    applyDeleteMask();
    recalculateCost();
  }
}

// Reads an unbuilt control as its initial value; with shading on, the shared curve field carries
// the shading curve, otherwise the line aggression.
Params MainWindow::buildPhysicsParams() const {
  const bool shading = isOn(shadingCheck, setting::shading);
  Params p;
  p.diameter = spacingPx;
  p.nudge = currentNudge;
  p.attract = valueOf(attractSlider, setting::attract);
  p.curve_or_aggression = shading ? valueOf(shadingCurveSlider, setting::shadingCurve)
                                  : valueOf(lineAggressionSlider, setting::lineAggression);
  p.width = 0;
  p.height = 0;
  p.n_particles = 0;
  p.use_shading = shading ? 1u : 0u;
  p.active_mode = activeMode ? 1u : 0u;
  // The threshold is the tolerance reversed: a tolerance of 0.2 gives 0.8.
  p.threshold = 1.0f - valueOf(toleranceSlider, setting::tolerance);
  p.spacing_scale = valueOf(spacingScaleSlider, setting::spacingScale);
  p.collision_repulsion = valueOf(collisionRepSlider, setting::collisionRep);
  p.damping = valueOf(dampingSlider, setting::damping);
  p.max_step_scale = valueOf(maxStepSlider, setting::maxStep);
  p.gradient_boost = valueOf(gradBoostSlider, setting::gradBoost);
  p.density_kill = valueOf(densityKillSlider, setting::densityKill);
  p.fade_range = valueOf(fadeRangeSlider, setting::fadeRange);
  p.attraction_boost = valueOf(attractBoostSlider, setting::attractBoost);
  p.gap_inflation = gapInflation;
  p._pad1 = 0;
  return p;
}

void MainWindow::updateGapInflation() {
  // gapInflation moves only while smart removal is on and shading is off; a list under eight
  // floats or an empty density map leaves it as it is.
  if (!smartRemoveCheck || !smartRemoveCheck->isChecked() || isOn(shadingCheck, setting::shading)) return;
  const std::vector<float> list = currentStones();
  if (list.size() < 8) return;
  if (densityMap.rows < 1 || densityMap.cols < 1) return;
  const int entries = static_cast<int>(stoneCount(list));
  const int close = countCloseStonePairs(list, densityMap.rows, densityMap.cols, spacingPx);
  // The close-pair count against the stone count gives a target, which stepGapInflation combines
  // with the current value.
  gapInflation = stepGapInflation(gapInflation, gapInflationTarget(close, entries));
}
