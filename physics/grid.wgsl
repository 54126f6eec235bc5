// The neighbour grid's uniform as NeighbourGrid lays it out; put in front of every shader that reads it.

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
