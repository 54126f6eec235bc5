// Uploads after edits send only what changed; whatever the sequence of edits, the device must then hold
// what a full upload of the same design gives. Stones stand far apart, so a step's result does not depend
// on the order in which the device runs them.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "physics_test_support.h"
#include "reference/gpu_physics_full_upload.h"

using namespace physics_test;

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;
// Rows of stones; 100.5 and 139.5 sit on the first and last row of the edited band.
constexpr float kRows[] = {10.5f, 40.5f, 70.5f, 100.5f, 139.5f, 170.5f, 200.5f, 230.5f, 260.5f, 290.5f};
constexpr int kBandTop = 100;
constexpr int kBandRows = 40;

// Shading that pushes every stone sideways and a little up or down, different in each quarter.
cv::Mat shading(int w, int h) {
  cv::Mat density(h, w, CV_32F);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      density.at<float>(y, x) = 0.2f + 0.5f * x / w + 0.1f * std::sin(y / 17.0f) + 0.05f * std::cos(x / 9.0f);
  return density;
}

// Stones of radius 3 (reach 12 px) 30 px apart; shift moves them all, so the list changes but not its size.
std::vector<float> stoneGrid(int w, float shift = 0.0f, int columns = 13) {
  std::vector<float> stones;
  for (float y : kRows) {
    if (y >= kHeight) continue;
    for (int c = 0; c < columns && 15 + 30 * c < w; ++c)
      stones.insert(stones.end(), {15.0f + 30.0f * c + shift, y, 3.0f, 2.5f});
  }
  return stones;
}

// Marks under some stones: of every three columns of stones one is frozen, one deleted, one left free.
cv::Mat scatteredMask(int w, int h) {
  cv::Mat mask(h, w, CV_8U, cv::Scalar(kNone));
  for (int x = 10; x < w; x += 90) {
    mask.colRange(x, std::min(w, x + 12)).setTo(kFreeze);
    mask.colRange(std::min(w, x + 30), std::min(w, x + 42)).setTo(kDelete);
  }
  return mask;
}

// A stroke across the whole band: its left half freezes, its right half deletes.
void paintBand(cv::Mat& mask) {
  mask.rowRange(kBandTop, kBandTop + kBandRows).colRange(0, mask.cols / 2).setTo(kFreeze);
  mask.rowRange(kBandTop, kBandTop + kBandRows).colRange(mask.cols / 2, mask.cols).setTo(kDelete);
}

class GpuUpload : public SharedGpu {
 protected:
  static void SetUpTestSuite() {
    SharedGpu::SetUpTestSuite();
    plain_ = std::make_unique<GpuPhysics>();
  }
  static void TearDownTestSuite() {
    plain_.reset();
    SharedGpu::TearDownTestSuite();
  }
  void SetUp() override {
    SharedGpu::SetUp();
    ASSERT_TRUE(plain_->isReady());
  }
  // Always given the design by a full upload.
  static GpuPhysics& plain() { return *plain_; }

 private:
  static inline std::unique_ptr<GpuPhysics> plain_;
};

Params stepParams() {
  Params p = defaultParams();
  p.use_shading = 1;
  p.curve_or_aggression = 1.0f;
  return p;
}

bool ringIsFree(const GpuPhysics& gpu) {
  for (std::size_t k = 0; k < kStagingSlots; ++k)
    if (gpu.mapPending[k] || gpu.mapReady[k]) return false;
  return true;
}

// Uploads to both objects, checks the edited one's state after the upload, then runs steps on both.
void expectSameAsFullUpload(GpuPhysics& edited, GpuPhysics& plain, const Design& design, int steps = 3) {
  GpuPhysicsFullUpload::run(plain, design.stones, design.density, design.mask);
  edited.upload(design.stones, design.density, design.mask);
  const std::vector<float> uploaded = plain.readBack();
  EXPECT_EQ(edited.frameIndex, 0u);
  EXPECT_TRUE(ringIsFree(edited));
  EXPECT_EQ(edited.stoneCount, plain.stoneCount);
  EXPECT_EQ(edited.width, plain.width);
  EXPECT_EQ(edited.height, plain.height);
  ASSERT_EQ(edited.readBack(), uploaded);
  std::vector<float> want = uploaded;
  for (int n = 0; n < steps; ++n) {
    SCOPED_TRACE(testing::Message() << "step " << n + 1);
    plain.step(stepParams());
    edited.step(stepParams());
    want = collect(plain);
    ASSERT_EQ(collect(edited), want);
  }
  // Stones that stood still would not tell a stale density map or mask from the right one.
  if (design.stones.empty()) return;
  int moved = 0;
  for (std::size_t k = 0; k < want.size(); k += 4) moved += want[k] > -50.0f && want[k] != uploaded[k];
  EXPECT_GT(moved, 10);
}

struct Edit {
  const char* name;
  std::function<void(Design&)> apply;
  // Buffers that the upload after this edit keeps.
  bool keepsStoneBuffers;
};

TEST_F(GpuUpload, EverySequenceOfEditsLeavesWhatAFullUploadGives) {
  const Edit edits[] = {
      {"first design", [](Design&) {}, false},
      {"stones only", [](Design& d) { d.stones = stoneGrid(kWidth, 1.25f); }, true},
      {"the same design again", [](Design&) {}, true},
      {"a mask band", [](Design& d) { paintBand(d.mask); }, true},
      {"a mask band and stones",
       [](Design& d) {
         d.mask.rowRange(kBandTop, kBandTop + kBandRows).setTo(kNone);
         d.stones[0] += 2.0f;
       },
       true},
      {"two bands apart",
       [](Design& d) {
         d.mask.rowRange(38, 43).setTo(kDelete);
         d.mask.rowRange(kHeight - 12, kHeight - 8).setTo(kFreeze);
       },
       true},
      {"the last row alone", [](Design& d) { d.mask.row(kHeight - 1).setTo(kDelete); }, true},
      {"a mark under a stone at the end of a row",
       [](Design& d) {
         d.mask.at<std::uint8_t>(200, kWidth - 1) = kDelete;
         d.stones[0] = kWidth - 0.5f;
         d.stones[1] = 200.5f;
       },
       true},
      {"mask cleared", [](Design& d) { d.mask.setTo(kNone); }, true},
      {"scattered mask", [](Design& d) { d.mask = scatteredMask(kWidth, kHeight); }, true},
      {"density inverted in place", [](Design& d) { cv::subtract(1.0, d.density, d.density); }, true},
      {"a new blur", [](Design& d) { d.density = shading(kWidth, kHeight) * 0.9f + 0.05f; }, true},
      {"density changed below the top rows only",
       [](Design& d) {
         cv::Mat lower = d.density.rowRange(kHeight / 3, kHeight);
         lower.convertTo(lower, -1, 0.7, 0.1);
       },
       true},
      {"one stone more",
       [](Design& d) {
         d.stones.insert(d.stones.end(), {385.0f, 290.5f, 3.0f, 2.5f});
       },
       false},
      {"fewer stones", [](Design& d) { d.stones = stoneGrid(kWidth, 0.0f, 7); }, false},
      {"an empty list", [](Design& d) { d.stones.clear(); }, false},
      {"stones back after the empty list", [](Design& d) { d.stones = stoneGrid(kWidth); }, false},
      {"a mask smaller than the picture",
       [](Design& d) {
         d.mask = scatteredMask(kWidth - 3, kHeight / 2);
         paintBand(d.mask);
       },
       true},
      {"the mask full size again", [](Design& d) { d.mask = scatteredMask(kWidth, kHeight); }, true},
      {"a shorter picture of the same width",
       [](Design& d) {
         d.density = shading(kWidth, kHeight - 100);
         d.mask = scatteredMask(kWidth, kHeight - 100);
       },
       false},
      {"the first height again",
       [](Design& d) {
         d.density = shading(kWidth, kHeight);
         d.mask = scatteredMask(kWidth, kHeight);
       },
       false},
      {"a new picture size",
       [](Design& d) {
         d.density = shading(kWidth - 100, kHeight);
         d.mask = scatteredMask(kWidth - 100, kHeight);
         d.stones = stoneGrid(kWidth - 100);
       },
       false},
      {"back to the first size",
       [](Design& d) {
         d.density = shading(kWidth, kHeight);
         d.mask = scatteredMask(kWidth, kHeight);
         d.stones = stoneGrid(kWidth);
       },
       false},
  };
  GpuPhysics& g = gpu();
  Design design(kWidth, kHeight);
  design.density = shading(kWidth, kHeight);
  design.stones = stoneGrid(kWidth);
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    edit.apply(design);
    const WGPUBuffer density = g.densityBuffer, mask = g.maskBuffer, particles = g.particleBuffer;
    expectSameAsFullUpload(g, plain(), design);
    if (edit.keepsStoneBuffers) {
      EXPECT_EQ(g.particleBuffer, particles);
      EXPECT_EQ(g.densityBuffer, density);
      EXPECT_EQ(g.maskBuffer, mask);
    }
    // Leave steps in flight or ready but not taken: the next upload has to clear the ring.
    g.step(stepParams());
    g.step(stepParams());
    wgpuInstanceProcessEvents(g.instance);
    g.step(stepParams());
  }
}

TEST_F(GpuUpload, SameDesignWithResultsWaitingShowsTheUploadedListUntilAStepArrives) {
  GpuPhysics& g = gpu();
  Design design(kWidth, kHeight);
  design.density = shading(kWidth, kHeight);
  design.stones = stoneGrid(kWidth);
  g.upload(design.stones, design.density, design.mask);
  for (int n = 0; n < 4; ++n) g.step(stepParams());
  collect(g);
  for (int n = 0; n < 3; ++n) g.step(stepParams());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (anyPending(g) && std::chrono::steady_clock::now() < deadline) wgpuInstanceProcessEvents(g.instance);

  g.upload(design.stones, design.density, design.mask);
  EXPECT_TRUE(ringIsFree(g));
  EXPECT_EQ(g.frameIndex, 0u);
  EXPECT_EQ(g.readBack(), design.stones);
  // Every slot serves again: four steps between two read-backs all dispatch.
  for (int n = 0; n < 4; ++n) g.step(stepParams());
  EXPECT_EQ(g.frameIndex, 4u);
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(g.mapPending[k] || g.mapReady[k]) << "slot " << k;
  collect(g);
}

TEST_F(GpuUpload, ALateCallbackFromBeforeTheUploadLeavesTheReusedSlotAlone) {
  GpuPhysics& g = gpu();
  Design design(kWidth, kHeight);
  design.density = shading(kWidth, kHeight);
  design.stones = stoneGrid(kWidth);
  g.upload(design.stones, design.density, design.mask);
  g.step(stepParams());
  ASSERT_TRUE(g.mapPending[0]);
  const std::uint32_t before = GpuPhysicsTestAccess::generationOf(g);

  g.upload(design.stones, design.density, design.mask);
  g.step(stepParams());
  ASSERT_TRUE(g.mapPending[0]);
  for (WGPUMapAsyncStatus status : {WGPUMapAsyncStatus_Success, WGPUMapAsyncStatus(4)}) {
    GpuPhysicsTestAccess::mappedWithTag(status, &g.mapContexts[0], before);
    EXPECT_TRUE(g.mapPending[0]);
    EXPECT_FALSE(g.mapReady[0]);
  }
  const std::vector<float> result = collect(g);
  GpuPhysicsFullUpload::run(plain(), design.stones, design.density, design.mask);
  plain().step(stepParams());
  EXPECT_EQ(result, collect(plain()));
}

}  // namespace
