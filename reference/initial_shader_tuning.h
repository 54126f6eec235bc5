#pragma once

#include "extras/settings_table.h"
#include "physics/params.h"

// Gives the shader's eight tuning fields the values the Advanced tab starts with.
inline void setInitialShaderTuning(Params& p) {
  p.spacing_scale = setting::spacingScale.initialValue();
  p.collision_repulsion = setting::collisionRep.initialValue();
  p.damping = setting::damping.initialValue();
  p.max_step_scale = setting::maxStep.initialValue();
  p.gradient_boost = setting::gradBoost.initialValue();
  p.density_kill = setting::densityKill.initialValue();
  p.fade_range = setting::fadeRange.initialValue();
  p.attraction_boost = setting::attractBoost.initialValue();
}
