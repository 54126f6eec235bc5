// The design as every pass of a step binds it (group 0), with the relaxation parameters as Params
// (physics/params.h) lays them out byte for byte; put in front of every shader that reads them.

struct Params {
  diameter: f32,
  nudge: f32,
  attract: f32,
  curve_or_aggression: f32,
  width: u32,
  height: u32,
  use_shading: u32,
  active_mode: u32,
  n_particles: u32,
  threshold: f32,
  spacing_scale: f32,
  collision_repulsion: f32,
  damping: f32,
  max_step_scale: f32,
  gradient_boost: f32,
  density_kill: f32,
  fade_range: f32,
  attraction_boost: f32,
  gap_inflation: f32,
  _pad1: u32,
}

@group(0) @binding(0) var<storage, read_write> particles: array<vec4<f32>>;
@group(0) @binding(1) var<storage, read> density: array<f32>;
@group(0) @binding(2) var<storage, read> mask: array<u32>;
@group(0) @binding(3) var<uniform> params: Params;

// Stones at or left of this x are absent, as the host marks them.
const ABSENT_LIMIT: f32 = -50.0;
