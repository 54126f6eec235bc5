/*
 * Defines Params, the per-step settings that the host copies unchanged into the relaxation
 * shader's uniform buffer. The static_asserts fix its size and the offset of every field. A field
 * that is added, removed, widened or reordered here therefore stops the build until these checks,
 * and the block in design.wgsl, are changed with it.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Uniform block of the relaxation shader; the layout must match design.wgsl byte for byte.
struct Params {
  float diameter = 0.0f;
  float nudge = 0.0f;
  float attract = 0.0f;
  float curve_or_aggression = 0.0f;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t use_shading = 0;
  std::uint32_t active_mode = 0;
  std::uint32_t n_particles = 0;
  float threshold = 0.0f;
  float spacing_scale = 0.0f;
  float collision_repulsion = 0.0f;
  float damping = 0.0f;
  float max_step_scale = 0.0f;
  float gradient_boost = 0.0f;
  float density_kill = 0.0f;
  float fade_range = 0.0f;
  float attraction_boost = 0.0f;
  // Unlike the other fields, this defaults to 1. neighbourGrid multiplies the reach by its
  // absolute value, so with 0 the cell shrinks to the 1 px move margin.
  float gap_inflation = 1.0f;
  // Brings the nineteen 4-byte fields from 76 bytes to the 80 that the size check and the shader's
  // block expect.
  std::uint32_t _pad1 = 0;
};

// Written to the uniform buffer byte for byte.
static_assert(std::is_trivially_copyable_v<Params>);
static_assert(sizeof(Params) == 80);
static_assert(offsetof(Params, diameter) == 0);
static_assert(offsetof(Params, nudge) == 4);
static_assert(offsetof(Params, attract) == 8);
static_assert(offsetof(Params, curve_or_aggression) == 12);
static_assert(offsetof(Params, width) == 16);
static_assert(offsetof(Params, height) == 20);
static_assert(offsetof(Params, use_shading) == 24);
static_assert(offsetof(Params, active_mode) == 28);
static_assert(offsetof(Params, n_particles) == 32);
static_assert(offsetof(Params, threshold) == 36);
static_assert(offsetof(Params, spacing_scale) == 40);
static_assert(offsetof(Params, collision_repulsion) == 44);
static_assert(offsetof(Params, damping) == 48);
static_assert(offsetof(Params, max_step_scale) == 52);
static_assert(offsetof(Params, gradient_boost) == 56);
static_assert(offsetof(Params, density_kill) == 60);
static_assert(offsetof(Params, fade_range) == 64);
static_assert(offsetof(Params, attraction_boost) == 68);
static_assert(offsetof(Params, gap_inflation) == 72);
static_assert(offsetof(Params, _pad1) == 76);
