#pragma once

// The side panel's settings: each control's range, the value it starts with and returns to on a reset,
// and how its position stands for the value the program works with. The controls, the presets, the
// simulation and the tests all take them from here. Plain data, so that any library can include it.

// A slider, spin box or combo box. The program works with position / divisor.
struct RangeSetting {
  const char* key;  // name in a preset file; nullptr where presets leave the setting alone
  int minimum;
  int maximum;
  int initial;
  float divisor = 1.0f;

  constexpr float valueAt(int position) const { return static_cast<float>(position) / divisor; }
  constexpr float initialValue() const { return valueAt(initial); }
};

// A number typed into a line edit.
struct EntrySetting {
  const char* key;
  double initial;
};

// A check box.
struct SwitchSetting {
  const char* key;
  bool initial;
};

namespace setting {

// Main tab.
inline constexpr SwitchSetting showBg{"showBg", true};
inline constexpr RangeSetting tolerance{"tolerance", 1, 99, 50, 100.0f};
inline constexpr RangeSetting fillMethod{"fillMethod", 0, 3, 3};  // Voronoi stippling
inline constexpr RangeSetting jitter{"jitter", 0, 50, 0, 100.0f};
inline constexpr EntrySetting realWidth{"realWidth", 500.0};  // millimetres
inline constexpr EntrySetting stoneSize{"stoneSize", 2.2};    // millimetres
inline constexpr EntrySetting gap{"gap", 1.4};                // multiple of the stone size
inline constexpr SwitchSetting shading{"shading", true};
inline constexpr RangeSetting shadingCurve{"shadingCurve", 1, 50, 10, 10.0f};
inline constexpr RangeSetting lineAggression{"lineAggression", 0, 100, 0, 100.0f};
inline constexpr RangeSetting nudge{"nudge", 1, 100, 100, 100.0f};
inline constexpr RangeSetting attract{"attract", 0, 50, 50, 10.0f};
inline constexpr RangeSetting simTime{"simTime", 1, 60, 10};   // seconds
inline constexpr RangeSetting easeTime{"easeTime", 1, 20, 3};  // seconds
inline constexpr RangeSetting trimDensity{nullptr, 0, 100, 3, 100.0f};
inline constexpr RangeSetting trimPasses{nullptr, 1, 5, 2};

// Tools tab.
inline constexpr RangeSetting brushSize{"brushSize", 5, 100, 20};

// Advanced tab.
inline constexpr RangeSetting blurKernel{"blurKernel", 1, 49, 15};
inline constexpr RangeSetting gapMultiplier{"gapMultiplier", 50, 200, 100, 100.0f};
inline constexpr RangeSetting collisionIter{"collisionIter", 1, 10, 1};
inline constexpr SwitchSetting smartRemove{nullptr, true};
inline constexpr SwitchSetting trimOnFinish{nullptr, true};
inline constexpr RangeSetting trimErosion{nullptr, 0, 10, 1};  // pixels

// The relaxation shader's tuning, in the order of the Advanced tab's rows.
inline constexpr RangeSetting spacingScale{"spacingScale", 50, 300, 150, 100.0f};
inline constexpr RangeSetting collisionRep{"collisionRep", 50, 300, 120, 100.0f};
inline constexpr RangeSetting damping{"damping", 10, 100, 85, 100.0f};
inline constexpr RangeSetting maxStep{"maxStep", 10, 200, 80, 100.0f};
inline constexpr RangeSetting gradBoost{"gradBoost", 50, 500, 200, 100.0f};
inline constexpr RangeSetting densityKill{"densityKill", 1, 50, 5, 1000.0f};
inline constexpr RangeSetting fadeRange{"fadeRange", 50, 100, 85, 100.0f};
inline constexpr RangeSetting attractBoost{"attractBoost", 100, 500, 300, 100.0f};

}  // namespace setting
