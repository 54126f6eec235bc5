// The neighbour grid (group 1): its uniform as NeighbourGrid lays it out and the cell lists that the
// binning passes fill; put in front of every shader that reads them.

struct Grid {
  cell_size: f32,
  inverse_cell: f32,
  cols: u32,
  rows: u32,
  n_particles: u32,
  _pad0: u32,
  _pad1: u32,
  _pad2: u32,
}

@group(1) @binding(0) var<uniform> grid: Grid;
@group(1) @binding(1) var<storage, read_write> stone_cell: array<u32>;
// Zero between steps: the scatter counts each cell back down.
@group(1) @binding(2) var<storage, read_write> cell_fill: array<atomic<u32>>;
@group(1) @binding(3) var<storage, read_write> cell_start: array<u32>;
@group(1) @binding(4) var<storage, read_write> arrivals: array<u32>;
@group(1) @binding(5) var<storage, read_write> cell_members: array<u32>;
