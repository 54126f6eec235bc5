// One relaxation step per dispatch: every invocation moves one stone.
//
// The neighbours come from the 3 x 3 cells of the neighbour grid around the stone (binned by
// neighbour_grid.wgsl earlier in the same pass), each cell's list in increasing index order. The lists
// are merged so that the pushes are summed in increasing index order, as a plain scan sums them.

// Params, the design's bindings (group 0) and ABSENT_LIMIT come from design.wgsl, the grid's
// (group 1) from grid.wgsl, and WORKGROUP_SIZE from the host: all put in front of this text.

const NO_STONE: u32 = 0xFFFFFFFFu;

// Removal and mask labels, the values the host's stone list and mask image hold.
const REMOVED_COORDINATE: f32 = -100.0;
const MASK_FREEZE: u32 = 1u;
const MASK_ACTIVE: u32 = 2u;
const MASK_DELETE: u32 = 3u;

fn idx2d(x: i32, y: i32) -> u32 {
  let cx = clamp(x, 0, i32(params.width) - 1);
  let cy = clamp(y, 0, i32(params.height) - 1);
  return u32(cy) * params.width + u32(cx);
}

// Spacing: shading widens it in light areas, line aggression narrows it towards edges.
fn spacing_multiplier(local_d: f32) -> f32 {
  var multiplier = 1.0;
  if (params.use_shading == 1u) {
    let fade = max(0.0, 1.0 - local_d);
    multiplier = 1.0 + pow(fade, params.curve_or_aggression) * params.spacing_scale;
  } else if (local_d < params.fade_range) {
    let edge_fade = (params.fade_range - local_d) / params.fade_range;
    let shrink = edge_fade * params.curve_or_aggression * 0.40;
    multiplier = 1.0 - shrink;
  }
  return multiplier;
}

// The three cell runs of one row of the 3 x 3 cells, as slot ranges [first, stop); runs off the grid
// are empty.
struct Row {
  at: vec3<u32>,
  stop: vec3<u32>,
}

fn row_runs(cx: i32, y: i32) -> Row {
  var row = Row(vec3<u32>(0u), vec3<u32>(0u));
  if (y < 0 || y >= i32(grid.rows)) {
    return row;
  }
  let base = u32(y) * grid.cols;
  let mid = base + u32(cx);
  let s1 = cell_start[mid];
  let s2 = cell_start[mid + 1u];
  var s0 = s1;
  var s3 = s2;
  if (cx > 0) {
    s0 = cell_start[mid - 1u];
  }
  if (u32(cx) + 1u < grid.cols) {
    s3 = cell_start[mid + 2u];
  }
  return Row(vec3<u32>(s0, s1, s2), vec3<u32>(s1, s2, s3));
}

fn run_heads(row: Row) -> vec3<u32> {
  let live = row.at < row.stop;
  let slots = select(vec3<u32>(0u), row.at, live);
  return select(vec3<u32>(NO_STONE),
                vec3<u32>(cell_members[slots.x], cell_members[slots.y], cell_members[slots.z]), live);
}

// Collision: the sum of the pushes of every neighbour in the 3 x 3 cells, lowest index first; the box
// tests come before any square root.
fn collision_push(i: u32, p: vec4<f32>, my_eff_radius: f32, multiplier: f32, max_reach: f32) -> vec2<f32> {
  var dv = vec2<f32>(0.0, 0.0);
  let cell = stone_cell[i];
  // A position that is not finite is within no stone's reach.
  if (cell == grid.cols * grid.rows) {
    return dv;
  }
  let cx = i32(cell % grid.cols);
  let cy = i32(cell / grid.cols);
  // Nine sorted runs merged by their heads; a stone sits in one run only, so one head matches the least.
  var r0 = row_runs(cx, cy - 1);
  var r1 = row_runs(cx, cy);
  var r2 = row_runs(cx, cy + 1);
  var h0 = run_heads(r0);
  var h1 = run_heads(r1);
  var h2 = run_heads(r2);
  loop {
    let m = min(min(h0, h1), h2);
    let j = min(m.x, min(m.y, m.z));
    if (j == NO_STONE) {
      break;
    }
    let k0 = vec3<u32>(h0 == vec3<u32>(j));
    let k1 = vec3<u32>(h1 == vec3<u32>(j));
    let k2 = vec3<u32>(h2 == vec3<u32>(j));
    r0.at = r0.at + k0;
    r1.at = r1.at + k1;
    r2.at = r2.at + k2;
    let slot = dot(k0, r0.at) + dot(k1, r1.at) + dot(k2, r2.at);
    let stop = dot(k0, r0.stop) + dot(k1, r1.stop) + dot(k2, r2.stop);
    var next = NO_STONE;
    if (slot < stop) {
      next = cell_members[slot];
    }
    h0 = select(h0, vec3<u32>(next), k0 == vec3<u32>(1u));
    h1 = select(h1, vec3<u32>(next), k1 == vec3<u32>(1u));
    h2 = select(h2, vec3<u32>(next), k2 == vec3<u32>(1u));
    if (j == i) {
      continue;
    }
    let op = particles[j];
    if (op.x <= ABSENT_LIMIT) {
      continue;
    }
    let dx = p.x - op.x;
    let dy = p.y - op.y;
    if (abs(dx) > max_reach || abs(dy) > max_reach) {
      continue;
    }
    let op_eff_radius = op.z * multiplier;
    let req_dist = my_eff_radius + op_eff_radius;
    if (abs(dx) <= 1.5 * req_dist && abs(dy) <= 1.5 * req_dist) {
      let dist = max(sqrt(dx * dx + dy * dy), 0.001);
      let mass_yield = 2.0 * op.z / (p.z + op.z);
      let dir = vec2<f32>(dx / dist, dy / dist);
      if (dist < req_dist) {
        let force = (req_dist - dist) / req_dist;
        dv = dv + dir * force * req_dist * params.collision_repulsion * mass_yield;
      } else if (dist < 1.2 * req_dist) {
        let force = (1.0 - (dist - req_dist) / (0.2 * req_dist)) * 0.05;
        dv = dv + dir * force * req_dist * mass_yield;
      }
    }
  }
  return dv;
}

@compute @workgroup_size(WORKGROUP_SIZE)
fn main(@builtin(global_invocation_id) gid: vec3<u32>) {
  if (gid.x >= params.n_particles) {
    return;
  }
  // Stones in cell order: neighbouring invocations share their cells and run for about as long.
  let i = cell_members[gid.x];
  let p = particles[i];
  if (p.x < ABSENT_LIMIT) {
    return;
  }
  let removed = vec4<f32>(REMOVED_COORDINATE, REMOVED_COORDINATE, p.z, p.w);

  let ix = i32(p.x);
  let iy = i32(p.y);
  if (ix < 0 || ix >= i32(params.width) || iy < 0 || iy >= i32(params.height)) {
    particles[i] = removed;
    return;
  }

  let here = idx2d(ix, iy);
  let mv = mask[here];
  if (mv == MASK_FREEZE) {
    return;
  }
  if (params.active_mode == 1u && mv != MASK_ACTIVE) {
    return;
  }
  if (mv == MASK_DELETE) {
    particles[i] = removed;
    return;
  }

  let local_d = density[here];
  if (local_d < params.density_kill) {
    particles[i] = removed;
    return;
  }

  let my_col_radius = p.z * params.gap_inflation;
  let multiplier = spacing_multiplier(local_d);
  let my_eff_radius = my_col_radius * multiplier;
  let max_reach = my_col_radius * 4.0;
  var dv = collision_push(i, p, my_eff_radius, multiplier, max_reach);

  // Attraction up the density gradient.
  let dL = density[idx2d(ix - 2, iy)];
  let dR = density[idx2d(ix + 2, iy)];
  let dU = density[idx2d(ix, iy - 2)];
  let dD = density[idx2d(ix, iy + 2)];
  let grad = vec2<f32>(dR - dL, dD - dU);
  if (params.use_shading == 1u) {
    if (local_d > 0.05 && local_d < 0.95) {
      dv = dv + grad * (params.attract * params.gradient_boost);
    }
  } else {
    if (local_d > 0.02 && local_d < 0.98) {
      let boost = params.gradient_boost + params.curve_or_aggression * params.attraction_boost;
      dv = dv + grad * (params.attract * boost);
    }
  }

  dv = dv * (params.damping * params.nudge);

  // Braking: cut the downhill part of the move near the edge of a shape.
  if (params.use_shading == 0u && params.curve_or_aggression > 0.0) {
    let grad_mag = length(grad);
    if (grad_mag > 0.001) {
      let g_dir = grad / grad_mag;
      let outward_vel = dot(dv, g_dir);
      if (outward_vel < 0.0 && local_d < params.threshold + 0.15) {
        dv = dv - g_dir * outward_vel * params.curve_or_aggression;
      }
    }
  }

  let max_step = my_col_radius * params.max_step_scale;
  let step_len = length(dv);
  if (step_len > max_step) {
    dv = dv * (max_step / step_len);
  }

  let np = vec2<f32>(p.x, p.y) + dv;
  let nix = i32(np.x);
  let niy = i32(np.y);
  if (nix >= 0 && nix < i32(params.width) && niy >= 0 && niy < i32(params.height)) {
    let fx = clamp(np.x, 0.0, f32(params.width) - 1.0);
    let fy = clamp(np.y, 0.0, f32(params.height) - 1.0);
    particles[i] = vec4<f32>(fx, fy, p.z, p.w);
  }
}
