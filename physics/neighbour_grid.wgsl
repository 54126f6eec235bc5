// Bins the stones into the cells of the neighbour grid at the start of a step, each cell's list in
// increasing stone index: count, sum, scatter, then rank within the cell. Stones that need no cell go
// to one more list after the cells, in any order, so that the lists together hold every stone once
// and the relaxation pass can take its stones in cell order.

// The design's bindings (group 0) and ABSENT_LIMIT come from design.wgsl, the grid's (group 1) from
// grid.wgsl, and WORKGROUP_SIZE from the host: all put in front of this text.

var<workgroup> totals: array<u32, WORKGROUP_SIZE>;

fn is_finite(v: f32) -> bool {
  return (bitcast<u32>(v) & 0x7F800000u) != 0x7F800000u;
}

// Clamped into the grid, which keeps stones off the picture in order along each axis.
fn axis_cell(v: f32, cells: u32) -> u32 {
  return u32(min(max(floor(v * grid.inverse_cell), 0.0), f32(cells - 1u)));
}

// Absent stones and positions that are not finite never act on a neighbour, so they get no cell.
@compute @workgroup_size(WORKGROUP_SIZE)
fn count_stones(@builtin(global_invocation_id) gid: vec3<u32>) {
  let i = gid.x;
  if (i >= grid.n_particles) {
    return;
  }
  let p = particles[i];
  var cell = grid.cols * grid.rows;
  if (p.x > ABSENT_LIMIT && is_finite(p.x) && is_finite(p.y)) {
    cell = axis_cell(p.y, grid.rows) * grid.cols + axis_cell(p.x, grid.cols);
  }
  atomicAdd(&cell_fill[cell], 1u);
  stone_cell[i] = cell;
}

// One workgroup: each invocation sums a run of cells, the workgroup scans the sums, and each run is
// written out as starts, the list of stones without a cell included.
@compute @workgroup_size(WORKGROUP_SIZE)
fn sum_cells(@builtin(local_invocation_index) lid: u32) {
  let cells = grid.cols * grid.rows + 1u;
  let run = (cells + WORKGROUP_SIZE - 1u) / WORKGROUP_SIZE;
  let first = min(lid * run, cells);
  let last = min(first + run, cells);
  var sum = 0u;
  for (var c = first; c < last; c = c + 1u) {
    sum = sum + atomicLoad(&cell_fill[c]);
  }
  totals[lid] = sum;
  workgroupBarrier();
  for (var d = 1u; d < WORKGROUP_SIZE; d = d * 2u) {
    var add = 0u;
    if (lid >= d) {
      add = totals[lid - d];
    }
    workgroupBarrier();
    totals[lid] = totals[lid] + add;
    workgroupBarrier();
  }
  var start = totals[lid] - sum;
  for (var c = first; c < last; c = c + 1u) {
    cell_start[c] = start;
    start = start + atomicLoad(&cell_fill[c]);
  }
  if (lid == WORKGROUP_SIZE - 1u) {
    cell_start[cells] = totals[lid];
  }
}

// Places every stone somewhere in its cell's slots, in no particular order; the stones without a cell
// stay in that order.
@compute @workgroup_size(WORKGROUP_SIZE)
fn scatter_stones(@builtin(global_invocation_id) gid: vec3<u32>) {
  let i = gid.x;
  if (i >= grid.n_particles) {
    return;
  }
  let cell = stone_cell[i];
  let slot = cell_start[cell] + atomicSub(&cell_fill[cell], 1u) - 1u;
  if (cell == grid.cols * grid.rows) {
    cell_members[slot] = i;
  } else {
    arrivals[slot] = i;
  }
}

// Sorts each cell's slots by index: a stone's place is the number of cell members below it.
@compute @workgroup_size(WORKGROUP_SIZE)
fn rank_stones(@builtin(global_invocation_id) gid: vec3<u32>) {
  let i = gid.x;
  if (i >= grid.n_particles) {
    return;
  }
  let cell = stone_cell[i];
  if (cell == grid.cols * grid.rows) {
    return;
  }
  let first = cell_start[cell];
  let last = cell_start[cell + 1u];
  var below = 0u;
  for (var k = first; k < last; k = k + 1u) {
    below = below + select(0u, 1u, arrivals[k] < i);
  }
  cell_members[first + below] = i;
}
