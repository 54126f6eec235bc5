#pragma once

#include <cstddef>
#include <vector>

// A design's stones are one flat list of four floats per stone, the layout the GPU buffer shares.
inline constexpr std::size_t kStoneFloats = 4;

struct Stone {
  float x = 0.0f;
  float y = 0.0f;
  float collision_radius = 0.0f;
  float visual_radius = 0.0f;
};

inline std::size_t stoneCount(const std::vector<float>& list) { return list.size() / kStoneFloats; }

inline Stone stoneAt(const std::vector<float>& list, std::size_t i) {
  const float* s = list.data() + kStoneFloats * i;
  return {s[0], s[1], s[2], s[3]};
}

inline void setStone(std::vector<float>& list, std::size_t i, const Stone& stone) {
  float* s = list.data() + kStoneFloats * i;
  s[0] = stone.x;
  s[1] = stone.y;
  s[2] = stone.collision_radius;
  s[3] = stone.visual_radius;
}

inline void appendStone(std::vector<float>& list, const Stone& stone) {
  list.insert(list.end(), {stone.x, stone.y, stone.collision_radius, stone.visual_radius});
}

// The shader removes a stone by moving it here; its radii stay.
inline constexpr float kRemovedCoordinate = -100.0f;
// Stones are marked absent by their x, far left of any picture.
inline constexpr float kAbsentLimit = -50.0f;

// Present for generation, the canvas, bounds, counts, the delete mask, the writers and the shader's
// neighbour test: x above the limit.
inline bool isPresent(float x) { return x > kAbsentLimit; }

// Present as the shader sees its own stone, and as smart trim and the gap inflation measure (which
// follow the shader) see theirs: only x below the limit is absent. A stone at exactly the limit is
// then removed by the shader's picture bounds test instead of being skipped.
inline bool isPresentAsOwnStone(float x) { return !(x < kAbsentLimit); }
