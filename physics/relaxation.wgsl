// One relaxation step per dispatch: every invocation moves one stone.
//
// The neighbour scan walks all stones in tiles of 256 staged in workgroup memory. Each staged stone
// also gets a 16-bit cell code on a 255 x 255 grid over the picture, two codes to a word, so that one
// wide load rejects eight far stones; the stones that remain are tested exactly, in increasing index
// order, which keeps the sum of the pushes in the same order as a plain scan.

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

const TILE: u32 = 256u;
// Cells 0 to 254 hold every stone that is present (clamped into the grid); 255 marks an absent one.
const LAST_CELL: u32 = 254u;
const ABSENT_CODE: u32 = 0xFFFFu;

var<workgroup> tile: array<vec4<f32>, 256>;
// Word w holds the codes of tile stones 2w (low half) and 2w + 1 (high half); x in the low byte.
var<workgroup> codes: array<vec4<u32>, 32>;

fn idx2d(x: i32, y: i32) -> u32 {
  let cx = clamp(x, 0, i32(params.width) - 1);
  let cy = clamp(y, 0, i32(params.height) - 1);
  return u32(cy) * params.width + u32(cx);
}

fn cell_scale() -> vec2<f32> {
  return vec2<f32>(255.0 / f32(params.width), 255.0 / f32(params.height));
}

fn cell_of(v: f32, scale: f32) -> u32 {
  return min(u32(max(floor(v * scale), 0.0)), LAST_CELL);
}

fn cell_code(op: vec4<f32>, present: bool) -> u32 {
  if (!present || op.x <= -50.0) {
    return ABSENT_CODE;
  }
  let scale = cell_scale();
  return cell_of(op.x, scale.x) | (cell_of(op.y, scale.y) << 8u);
}

// Cells either side that can still hold a stone within `reach` pixels: one for the cell size and a
// sixteenth for rounding, far more than the float errors of the cell and distance sums. A reach too
// large for the grid (or not a number) keeps every cell.
fn reach_cells(reach: f32, scale: f32) -> u32 {
  let cells = reach * scale + 1.0625;
  if (cells < 255.0) {
    return u32(max(cells, 0.0));
  }
  return 255u;
}

// Bits of the stones in one vec4 of codes (eight stones) whose cells lie in the window.
fn window_bits(w: vec4<u32>, lo: vec2<u32>, span: vec2<u32>) -> u32 {
  let in0 = ((w & vec4<u32>(0xFFu)) - lo.x <= vec4<u32>(span.x)) &
            (((w >> vec4<u32>(8u)) & vec4<u32>(0xFFu)) - lo.y <= vec4<u32>(span.y));
  let in1 = (((w >> vec4<u32>(16u)) & vec4<u32>(0xFFu)) - lo.x <= vec4<u32>(span.x)) &
            ((w >> vec4<u32>(24u)) - lo.y <= vec4<u32>(span.y));
  let b = select(vec4<u32>(0u), vec4<u32>(1u, 4u, 16u, 64u), in0) |
          select(vec4<u32>(0u), vec4<u32>(2u, 8u, 32u, 128u), in1);
  return b.x | b.y | b.z | b.w;
}

// Candidate bits of the 32 tile stones 32c to 32c + 31.
fn chunk_bits(c: u32, lo: vec2<u32>, span: vec2<u32>) -> u32 {
  return window_bits(codes[4u * c], lo, span) | (window_bits(codes[4u * c + 1u], lo, span) << 8u) |
         (window_bits(codes[4u * c + 2u], lo, span) << 16u) |
         (window_bits(codes[4u * c + 3u], lo, span) << 24u);
}

@compute @workgroup_size(256)
fn main(@builtin(global_invocation_id) gid: vec3<u32>,
        @builtin(local_invocation_index) lid: u32) {
  let i = gid.x;
  let n = params.n_particles;
  // Every invocation takes part in staging, so none returns before the scan; `moving` says whether
  // this one has a stone to move.
  var moving = i < n;
  var p = vec4<f32>(-100.0, -100.0, 0.0, 0.0);
  if (moving) {
    p = particles[i];
  }
  let removed = vec4<f32>(-100.0, -100.0, p.z, p.w);
  if (p.x < -50.0) {
    moving = false;
  }

  let ix = i32(p.x);
  let iy = i32(p.y);
  // Removals are written after the scan, so that a removed stone's own workgroup stages it as it was.
  var remove = false;
  if (moving && (ix < 0 || ix >= i32(params.width) || iy < 0 || iy >= i32(params.height))) {
    remove = true;
    moving = false;
  }

  let here = idx2d(ix, iy);
  var mv = 0u;
  var local_d = 0.0;
  if (moving) {
    mv = mask[here];
    local_d = density[here];
  }
  if (mv == 1u) {
    moving = false;
  }
  if (moving && params.active_mode == 1u && mv != 2u) {
    moving = false;
  }
  if (moving && (mv == 3u || local_d < params.density_kill)) {
    remove = true;
    moving = false;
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
  let scale = cell_scale();
  let own_x = cell_of(p.x, scale.x);
  let own_y = cell_of(p.y, scale.y);
  let rx = reach_cells(max_reach, scale.x);
  let ry = reach_cells(max_reach, scale.y);
  let lo = vec2<u32>(u32(max(i32(own_x) - i32(rx), 0)), u32(max(i32(own_y) - i32(ry), 0)));
  let span = vec2<u32>(min(own_x + rx, LAST_CELL), min(own_y + ry, LAST_CELL)) - lo;

  let tiles = (n + TILE - 1u) / TILE;
  for (var t = 0u; t < tiles; t = t + 1u) {
    let base = t * TILE;
    // The first half of the workgroup stages two stones each, so that each code word comes from the
    // same reads as the stones it describes.
    if (lid < TILE / 2u) {
      let j0 = base + 2u * lid;
      var s0 = vec4<f32>(-100.0);
      var s1 = vec4<f32>(-100.0);
      if (j0 < n) {
        s0 = particles[j0];
      }
      if (j0 + 1u < n) {
        s1 = particles[j0 + 1u];
      }
      tile[2u * lid] = s0;
      tile[2u * lid + 1u] = s1;
      codes[lid >> 2u][lid & 3u] = cell_code(s0, j0 < n) | (cell_code(s1, j0 + 1u < n) << 16u);
    }
    workgroupBarrier();

    // Candidate bits of the whole tile, 32 stones a word. Loops, unlike branches, stop costing time
    // once no invocation of a SIMD group takes part, so the one-pass loop skips groups at rest.
    var m0 = 0u;
    var m1 = 0u;
    var m2 = 0u;
    var m3 = 0u;
    var m4 = 0u;
    var m5 = 0u;
    var m6 = 0u;
    var m7 = 0u;
    loop {
      if (!moving) {
        break;
      }
      m0 = chunk_bits(0u, lo, span);
      m1 = chunk_bits(1u, lo, span);
      m2 = chunk_bits(2u, lo, span);
      m3 = chunk_bits(3u, lo, span);
      m4 = chunk_bits(4u, lo, span);
      m5 = chunk_bits(5u, lo, span);
      m6 = chunk_bits(6u, lo, span);
      m7 = chunk_bits(7u, lo, span);
      break;
    }
    var left = countOneBits(m0) + countOneBits(m1) + countOneBits(m2) + countOneBits(m3) +
               countOneBits(m4) + countOneBits(m5) + countOneBits(m6) + countOneBits(m7);
    // One pass per candidate, lowest index first; the word is picked by selects, not by an index.
    for (; left > 0u; left = left - 1u) {
      var word = m7;
      var first = 224u;
      word = select(word, m6, m6 != 0u);
      first = select(first, 192u, m6 != 0u);
      word = select(word, m5, m5 != 0u);
      first = select(first, 160u, m5 != 0u);
      word = select(word, m4, m4 != 0u);
      first = select(first, 128u, m4 != 0u);
      word = select(word, m3, m3 != 0u);
      first = select(first, 96u, m3 != 0u);
      word = select(word, m2, m2 != 0u);
      first = select(first, 64u, m2 != 0u);
      word = select(word, m1, m1 != 0u);
      first = select(first, 32u, m1 != 0u);
      word = select(word, m0, m0 != 0u);
      first = select(first, 0u, m0 != 0u);
      let bit = countTrailingZeros(word);
      let k = first + bit;
      let rest = word & (word - 1u);
      m0 = select(m0, rest, first == 0u);
      m1 = select(m1, rest, first == 32u);
      m2 = select(m2, rest, first == 64u);
      m3 = select(m3, rest, first == 96u);
      m4 = select(m4, rest, first == 128u);
      m5 = select(m5, rest, first == 160u);
      m6 = select(m6, rest, first == 192u);
      m7 = select(m7, rest, first == 224u);
      let j = base + k;
      if (j == i) {
        continue;
      }
      let op = tile[k];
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
    workgroupBarrier();
  }

  if (remove) {
    particles[i] = removed;
  }
  if (!moving) {
    return;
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
