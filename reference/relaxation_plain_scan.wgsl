// One relaxation step per dispatch: every invocation moves one stone. This is the plain formulation,
// reading every neighbour straight from the stone buffer; physics/relaxation.wgsl must match it.

// Params and the design's bindings (group 0) come from physics/design.wgsl, and WORKGROUP_SIZE from
// the host: both put in front of this text.

fn idx2d(x: i32, y: i32) -> u32 {
  let cx = clamp(x, 0, i32(params.width) - 1);
  let cy = clamp(y, 0, i32(params.height) - 1);
  return u32(cy) * params.width + u32(cx);
}

@compute @workgroup_size(WORKGROUP_SIZE)
fn main(@builtin(global_invocation_id) gid: vec3<u32>) {
  let i = gid.x;
  if (i >= params.n_particles) {
    return;
  }
  let p = particles[i];
  if (p.x < -50.0) {
    return;
  }
  let removed = vec4<f32>(-100.0, -100.0, p.z, p.w);

  let ix = i32(p.x);
  let iy = i32(p.y);
  if (ix < 0 || ix >= i32(params.width) || iy < 0 || iy >= i32(params.height)) {
    particles[i] = removed;
    return;
  }

  let here = idx2d(ix, iy);
  let mv = mask[here];
  if (mv == 1u) {
    return;
  }
  if (params.active_mode == 1u && mv != 2u) {
    return;
  }
  if (mv == 3u) {
    particles[i] = removed;
    return;
  }

  let local_d = density[here];
  if (local_d < params.density_kill) {
    particles[i] = removed;
    return;
  }

  // Spacing: shading widens it in light areas, line aggression narrows it towards edges.
  let my_col_radius = p.z * params.gap_inflation;
  var spacing_multiplier = 1.0;
  if (params.use_shading == 1u) {
    let fade = max(0.0, 1.0 - local_d);
    spacing_multiplier = 1.0 + pow(fade, params.curve_or_aggression) * params.spacing_scale;
  } else if (local_d < params.fade_range) {
    let edge_fade = (params.fade_range - local_d) / params.fade_range;
    let shrink = edge_fade * params.curve_or_aggression * 0.40;
    spacing_multiplier = 1.0 - shrink;
  }
  let my_eff_radius = my_col_radius * spacing_multiplier;
  var dv = vec2<f32>(0.0, 0.0);

  // Collision: full scan; the box tests come before any square root.
  let max_reach = my_col_radius * 4.0;
  for (var j = 0u; j < params.n_particles; j = j + 1u) {
    if (j == i) {
      continue;
    }
    let op = particles[j];
    if (op.x <= -50.0) {
      continue;
    }
    let dx = p.x - op.x;
    let dy = p.y - op.y;
    if (abs(dx) > max_reach || abs(dy) > max_reach) {
      continue;
    }
    let op_eff_radius = op.z * spacing_multiplier;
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
