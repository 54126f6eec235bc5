#pragma once

#include <cstdint>

// Labels of the mask image, one per picture pixel.
enum class MaskValue : std::uint8_t {
  None = 0,
  Freeze = 1,
  Active = 2,
  Delete = 3,
};
