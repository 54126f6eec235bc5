// Set-up, release, upload, the staging ring and read-back of GpuPhysics on the real WebGPU library.

#include <gtest/gtest.h>

#include "physics_test_support.h"

using namespace physics_test;

namespace {

// One stone that moves the same distance to the right on every step (constant gradient, no neighbours).
Design rampDesign() {
  Design design(200, 40);
  design.ramp(0.1f, 0.004f, 0.0f);
  design.add(20.0f, 20.0f, 5.0f, 4.0f);
  return design;
}

// Shading on with curve_or_aggression 1 makes the ramp stone move on each step. Several tests rely
// on that movement to tell a step that ran from one that did not.
Params rampParams() {
  Params p = defaultParams();
  p.use_shading = 1;
  p.curve_or_aggression = 1.0f;
  return p;
}

// Waits for the in-flight maps without taking their results (readBack would take them).
void waitUntilMapped(GpuPhysics& gpu) {
  // The wait is capped at five seconds. If a map is still pending after that, the ASSERT below
  // fails the test rather than letting it hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (anyPending(gpu) && std::chrono::steady_clock::now() < deadline) {
    wgpuInstanceProcessEvents(gpu.instance);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(anyPending(gpu));
}

// Returns bytes / 4 floats from a slot's mapped range. With the single ramp stone this is four
// floats, as the check on fifth.size() expects. It returns an empty vector when the slot has no
// mapped range.
std::vector<float> mappedStones(GpuPhysics& gpu, int slot) {
  const std::size_t bytes = gpu.stoneCount * kStoneBytes;
  const auto* data =
      static_cast<const float*>(wgpuBufferGetConstMappedRange(gpu.stagingBuffers[slot], 0, bytes));
  if (data == nullptr) return {};
  return std::vector<float>(data, data + bytes / 4);
}

// Drops every WebGPU object except the instance: the state set-up leaves when no adapter is found.
void dropAllButInstance(GpuPhysics& gpu) {
  // Dependent objects are released before the device and the adapter. Each handle is then nulled,
  // so a later release or the destructor finds nothing left to release.
  wgpuComputePipelineRelease(gpu.pipeline);
  wgpuPipelineLayoutRelease(gpu.pipelineLayout);
  wgpuBindGroupLayoutRelease(gpu.bindGroupLayout);
  wgpuQueueRelease(gpu.queue);
  wgpuDeviceRelease(gpu.device);
  wgpuAdapterRelease(gpu.adapter);
  gpu.pipeline = nullptr;
  gpu.pipelineLayout = nullptr;
  gpu.bindGroupLayout = nullptr;
  gpu.queue = nullptr;
  gpu.device = nullptr;
  gpu.adapter = nullptr;
}

// SharedGpu supplies gpu(), one object that all tests in the fixture share; each test begins by
// uploading its own design.
class GpuPhysicsRing : public SharedGpu {};

// Checks that set-up found a real adapter rather than the Null backend. It also checks that one
// step on it moves the ramp stone to the right.
TEST_F(GpuPhysicsRing, SetUpFindsAnAdapterThatComputes) {
  GpuPhysics& g = gpu();
  ASSERT_NE(g.adapter, nullptr);
  // The info struct is zero-initialised before the query fills it. FreeMembers releases the
  // strings the query allocated, so the backend type is copied out first.
  WGPUAdapterInfo info{};
  ASSERT_EQ(wgpuAdapterGetInfo(g.adapter, &info), WGPUStatus_Success);
  const WGPUBackendType backend = info.backendType;
  wgpuAdapterInfoFreeMembers(info);
  EXPECT_NE(backend, WGPUBackendType_Null);
  const Design design = rampDesign();
  EXPECT_GT(run(g, design, rampParams())[0], design.stones[0]);
}

// A ready object with no design yet: step leaves frameIndex at 0 and requests no map, and readBack
// has nothing to return.
TEST_F(GpuPhysicsRing, BeforeTheFirstUploadStepAndReadBackDoNothing) {
  GpuPhysics fresh;
  ASSERT_TRUE(fresh.isReady());
  fresh.step(defaultParams());
  EXPECT_EQ(fresh.frameIndex, 0u);
  EXPECT_FALSE(anyPending(fresh));
  EXPECT_TRUE(fresh.readBack().empty());
}

TEST_F(GpuPhysicsRing, ReleasedObjectDoesNothingAndIsSafeToReleaseAgain) {
  const Design design = rampDesign();
  // Both cases run: release with nothing uploaded, and release while a step's map is still in
  // flight.
  for (bool uploaded : {false, true}) {
    SCOPED_TRACE(uploaded ? "released with a step in flight" : "released before any upload");
    GpuPhysics fresh;
    if (uploaded) {
      fresh.upload(design.stones, design.density, design.mask);
      fresh.step(rampParams());
      ASSERT_TRUE(anyPending(fresh));
    }
    // Releasing also clears the ring flags, including a pending map. After that, upload and step
    // are ignored, and readBack stays empty.
    GpuPhysicsTestAccess::releaseAll(fresh);
    EXPECT_FALSE(fresh.isReady());
    EXPECT_FALSE(anyPending(fresh));
    fresh.upload(design.stones, design.density, design.mask);
    fresh.step(rampParams());
    EXPECT_FALSE(anyPending(fresh));
    EXPECT_TRUE(fresh.readBack().empty());
    // A second release, and then the destructor's own.
    GpuPhysicsTestAccess::releaseAll(fresh);
  }
}

// Mirrors the state set-up leaves when no adapter is found. Upload stores no stones and creates no
// particle buffer, and step does not count a frame.
TEST_F(GpuPhysicsRing, InertObjectWithOnlyAnInstanceIgnoresEveryOperation) {
  GpuPhysics inert;
  dropAllButInstance(inert);
  ASSERT_FALSE(inert.isReady());
  const Design design = rampDesign();
  inert.upload(design.stones, design.density, design.mask);
  EXPECT_EQ(inert.stoneCount, 0u);
  EXPECT_EQ(inert.particleBuffer, nullptr);
  inert.step(rampParams());
  EXPECT_EQ(inert.frameIndex, 0u);
  EXPECT_TRUE(inert.readBack().empty());
}

// An empty list is padded to 16 stones whose four floats are all -100, giving 64 floats. A step
// leaves these absent stones exactly as they were.
TEST_F(GpuPhysicsRing, EmptyUploadBecomesSixteenAbsentStones) {
  GpuPhysics& g = gpu();
  const Design design(30, 20);
  g.upload({}, design.density, design.mask);
  EXPECT_EQ(g.stoneCount, 16u);
  const std::vector<float> absent(64, -100.0f);
  EXPECT_EQ(g.readBack(), absent);
  g.step(defaultParams());
  EXPECT_EQ(collect(g), absent);
}

// Two steps leave mapped but untaken results from the first design. The second upload must discard
// them, reset frameIndex and adopt the new size and count, so that readBack returns the new list
// unchanged.
TEST_F(GpuPhysicsRing, ReadBackStraightAfterUploadReturnsTheUploadedList) {
  GpuPhysics& g = gpu();
  Design first = rampDesign();
  g.upload(first.stones, first.density, first.mask);
  g.step(rampParams());
  g.step(rampParams());
  waitUntilMapped(g);  // results of the first design are ready but not taken

  Design second(50, 50);
  second.add(10.0f, 11.0f, 3.0f, 2.0f);
  second.add(30.0f, 31.0f, 3.0f, 2.0f);
  g.upload(second.stones, second.density, second.mask);
  EXPECT_EQ(g.frameIndex, 0u);
  EXPECT_EQ(g.stoneCount, 2u);
  EXPECT_EQ(g.width, 50u);
  EXPECT_EQ(g.height, 50u);
  for (std::size_t k = 0; k < kStagingSlots; ++k)
    EXPECT_FALSE(g.mapPending[k] || g.mapReady[k]) << "slot " << k;
  EXPECT_EQ(g.readBack(), second.stones);
}

// expected comes from the second design alone. The test then uploads the first design, steps it
// with its map still pending, and uploads the second. Neither that late map nor the earlier one
// may reach collect, and only one frame is counted.
TEST_F(GpuPhysicsRing, UploadWhileAMapIsInFlightGivesTheNewDesignsResult) {
  GpuPhysics& g = gpu();
  const Design first = rampDesign();
  g.upload(first.stones, first.density, first.mask);
  g.step(rampParams());
  ASSERT_TRUE(g.mapPending[0]);

  Design second = rampDesign();
  second.stones[0] = 100.0f;
  const auto expected = run(g, second, rampParams());
  ASSERT_GT(expected[0], 100.0f);

  g.upload(first.stones, first.density, first.mask);
  g.step(rampParams());
  g.upload(second.stones, second.density, second.mask);
  EXPECT_EQ(g.readBack(), second.stones);
  g.step(rampParams());
  EXPECT_EQ(g.frameIndex, 1u);
  EXPECT_EQ(collect(g), expected);
}

// The eleven-step run gives the reference result. frameIndex counts every step, including those
// that find no free staging slot to copy into.
TEST_F(GpuPhysicsRing, TenStepsBetweenTwoReadBacksRunAsTenSingleSteps) {
  GpuPhysics& g = gpu();
  const Design design = rampDesign();
  const std::vector<float> elevenInTurn = run(g, design, rampParams(), 11);
  ASSERT_GT(elevenInTurn[0], design.stones[0]);

  g.upload(design.stones, design.density, design.mask);
  g.readBack();
  for (int n = 0; n < 10; ++n) g.step(rampParams());
  EXPECT_EQ(g.frameIndex, 10u);
  const std::vector<float> shown = collect(g);
  EXPECT_GT(shown[0], design.stones[0]);
  // The four slots hold copies of steps 1 to 4 only; one more step shows where the GPU copy stands.
  g.step(rampParams());
  const std::vector<float> result = collect(g);
  // Only the first four floats, the single stone, are compared, with a tolerance of 1e-5. A match
  // means all ten earlier steps were applied on the device.
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(result[c], elevenInTurn[c], 1e-5f) << c;
}

// With frameIndex 1 the slot search starts at slot 1. The test marks slot 1 busy, so the step
// takes slot 2, leaves slot 0 untouched and advances frameIndex to 2.
TEST_F(GpuPhysicsRing, SlotSearchStartsAtTheFrameIndexAndSkipsBusySlots) {
  GpuPhysics& g = gpu();
  const Design design = rampDesign();
  g.upload(design.stones, design.density, design.mask);
  g.frameIndex = 1;
  g.mapPending[1] = true;  // pretend slot 1 is still in flight
  g.step(rampParams());
  EXPECT_TRUE(g.mapPending[2]);
  EXPECT_FALSE(g.mapPending[0]);
  EXPECT_EQ(g.frameIndex, 2u);
  // The fake flag is cleared before collect, because no map was ever requested for slot 1's
  // buffer.
  g.mapPending[1] = false;
  const auto result = collect(g);
  EXPECT_GT(result[0], design.stones[0]);
}

// Four steps fill slots 0 to 3. With frameIndex at 4, the search for the fifth step starts at slot
// 0.
TEST_F(GpuPhysicsRing, ReadBackKeepsTheNewestStepWhateverItsSlot) {
  GpuPhysics& g = gpu();
  const Design design = rampDesign();
  g.upload(design.stones, design.density, design.mask);
  for (int n = 0; n < 4; ++n) g.step(rampParams());
  waitUntilMapped(g);
  // Hand slot 0 back as if already read: the fifth step wraps round into it.
  wgpuBufferUnmap(g.stagingBuffers[0]);
  g.mapReady[0] = false;
  g.step(rampParams());
  waitUntilMapped(g);
  for (int k = 0; k < 4; ++k) ASSERT_TRUE(g.mapReady[k]) << "slot " << k;
  // Slot 0 now holds step 5 and slot 3 holds step 4. readBack must pick step 5 even though it sits
  // in the lower slot, then free every slot.
  const std::vector<float> fifth = mappedStones(g, 0);
  const std::vector<float> fourth = mappedStones(g, 3);
  ASSERT_EQ(fifth.size(), 4u);
  ASSERT_GT(fifth[0], fourth[0]);

  EXPECT_EQ(g.readBack(), fifth);
  for (int k = 0; k < 4; ++k) EXPECT_FALSE(g.mapReady[k] || g.mapPending[k]) << "slot " << k;

  // An older copy that arrives after a newer one was shown does not take its place.
  g.step(rampParams());  // step 6, slot 1
  g.step(rampParams());  // step 7, slot 2
  waitUntilMapped(g);
  const std::vector<float> seventh = mappedStones(g, 2);
  // Step 6 is made to look unfinished, so readBack returns step 7. When step 6 is later marked
  // ready, readBack keeps step 7, drops step 6's copy and clears slot 1's ready flag.
  g.mapReady[1] = false;  // step 6 still on its way
  g.mapPending[1] = true;
  EXPECT_EQ(g.readBack(), seventh);
  g.mapPending[1] = false;
  g.mapReady[1] = true;
  EXPECT_EQ(g.readBack(), seventh);
  EXPECT_FALSE(g.mapReady[1]);
  EXPECT_EQ(g.frameIndex, 7u);
}

// Zero size, zero count and a nonzero _pad1 are all passed in. The stone still moves right with y
// unchanged, because step replaces these fields with the uploaded design's values.
TEST_F(GpuPhysicsRing, StepCompletesTheParamsRecordWithTheDesign) {
  // The caller's picture size and stone count are ignored: with zeros there the shader would remove all.
  GpuPhysics& g = gpu();
  const Design design = rampDesign();
  Params p = rampParams();
  p.width = 0;
  p.height = 0;
  p.n_particles = 0;
  p._pad1 = 7;
  const auto out = run(g, design, p);
  EXPECT_GT(out[0], design.stones[0]);
  EXPECT_EQ(out[1], design.stones[1]);
}

// Runs in a child process whose EGL cannot start: 0 when the object is inert and ignores every operation.
int inertWithoutEglExitCode() {
  // Set in the child process only, so that EGL fails to start there while the parent's environment
  // is untouched.
  setenv("EGL_PLATFORM", "bogus", 1);
  bool ok = true;
  {
    // The scope makes the destructor run before the exit code is chosen. A crash while releasing
    // the inert object therefore also fails the test.
    GpuPhysics inert;
    ok = ok && !inert.isReady() && inert.instance != nullptr && inert.adapter == nullptr &&
         inert.device == nullptr;
    const Design design = rampDesign();
    inert.upload(design.stones, design.density, design.mask);
    inert.step(rampParams());
    ok = ok && inert.stoneCount == 0 && inert.frameIndex == 0 && inert.readBack().empty();
  }
  return ok ? 0 : 1;
}

// Runs only where the sole adapter found is OpenGL ES. It checks that without EGL the object keeps
// its instance but has no adapter or device.
TEST(GpuPhysicsWithoutAdapter, StaysInertWhenOnlyTheNullBackendAnswers) {
  {
    GpuPhysics probe;
    if (!probe.isReady()) GTEST_SKIP() << "no adapter on this machine at all";
    WGPUAdapterInfo info{};
    wgpuAdapterGetInfo(probe.adapter, &info);
    const WGPUBackendType backend = info.backendType;
    wgpuAdapterInfoFreeMembers(info);
    if (backend != WGPUBackendType_OpenGLES) GTEST_SKIP() << "a GPU driver serves without EGL here";
  }
  // A fresh process, so that EGL starts anew; the user's EGL_PLATFORM must not be overridden.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Passes only if the child exits normally with code 0; a crash or any nonzero code fails the
  // test.
  EXPECT_EXIT(std::exit(inertWithoutEglExitCode()), testing::ExitedWithCode(0), "");
}

// Each case gives the callback's inputs and the flags it must leave on slot 2.
struct CallbackCase {
  const char* name;
  bool withContext;
  bool withOwner;
  WGPUMapAsyncStatus status;
  bool wantPending;
  bool wantReady;
};

// The callback changes only the slot named in its context. Success marks the slot ready, a
// non-success status frees it with no result, and a missing context or owner leaves both flags as
// they were.
TEST_F(GpuPhysicsRing, StagingMapCallbackUpdatesOnlyItsOwnersSlot) {
  const CallbackCase cases[] = {
      {"success", true, true, WGPUMapAsyncStatus_Success, false, true},
      {"failure frees the slot without a result", true, true, 4, false, false},
      {"owner not yet set", true, false, WGPUMapAsyncStatus_Success, true, false},
      {"no context", false, false, WGPUMapAsyncStatus_Success, true, false},
  };
  GpuPhysics& g = gpu();
  for (const CallbackCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The flags are reset before each case, since the previous case's callback changed them.
    g.mapPending[2] = true;
    g.mapReady[2] = false;
    MapContext context{c.withOwner ? &g : nullptr, 2};
    GpuPhysicsTestAccess::mapped(c.status, c.withContext ? &context : nullptr);
    EXPECT_EQ(g.mapPending[2], c.wantPending);
    EXPECT_EQ(g.mapReady[2], c.wantReady);
    // Slot 1 is the neighbouring slot and must stay untouched in every case.
    EXPECT_FALSE(g.mapPending[1] || g.mapReady[1]);
  }
  g.mapPending[2] = false;  // the flags were set by hand: no buffer is mapped
  g.mapReady[2] = false;
}

struct RequestCase {
  const char* name;
  std::uint32_t status;
  bool withHandle;
  bool wantOk;
};

// done is set in every case. ok and the stored handle require both success and a non-null handle,
// so a failure or a missing handle leaves the handle null.
TEST(GpuPhysicsCallbacks, RequestCallbackRecordsDoneAndSuccess) {
  const RequestCase cases[] = {
      {"success", WGPURequestAdapterStatus_Success, true, true},
      {"success without a handle", WGPURequestAdapterStatus_Success, false, false},
      {"failure", 2, true, false},
  };
  // The token's address serves only as some non-null handle to pass in.
  int token = 0;
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    RequestResult result;
    GpuPhysicsTestAccess::requestDone(c.status, c.withHandle ? &token : nullptr, &result);
    EXPECT_TRUE(result.done);
    EXPECT_EQ(result.ok, c.wantOk);
    EXPECT_EQ(result.handle, c.wantOk ? static_cast<void*>(&token) : nullptr);
  }
  // A null result record must be ignored without being written to.
  GpuPhysicsTestAccess::requestDone(WGPURequestAdapterStatus_Success, &token, nullptr);  // no record: ignored
}

// ---------------------------------------------------------------------------------------------------------
// Designs and pipelines the device cannot run must leave the stones where they are.

TEST_F(GpuPhysicsRing, DesignLargerThanTheDeviceLimitsKeepsItsStones) {
  GpuPhysics& g = gpu();
  // Designs taller than a binding can hold are built only where the limit is at most 2^28 bytes.
  // For example, a limit of 2^27 bytes holds 2^25 floats, which is 8192 rows of 4096, so h becomes
  // 8193.
  const std::uint64_t limit = GpuPhysicsTestAccess::storageBindingLimit(g);
  if (limit > (std::uint64_t{1} << 28)) GTEST_SKIP() << "device takes buffers too large to build here";
  const int w = 4096;
  const int h = static_cast<int>(limit / 4 / w) + 1;  // one row more than a binding holds
  Design big(w, h);
  big.add(100.0f, 100.0f, 5.0f, 5.0f);
  big.add(200.0f, 100.0f, 5.0f, 5.0f);
  g.upload(big.stones, big.density, big.mask);
  // The oversized upload keeps the stone list but creates no density buffer or bind group. Steps
  // are then skipped without counting a frame.
  EXPECT_EQ(g.bindGroup, nullptr);
  EXPECT_EQ(g.densityBuffer, nullptr);
  EXPECT_EQ(g.stoneCount, 2u);
  g.step(defaultParams());
  EXPECT_EQ(g.frameIndex, 0u);
  EXPECT_EQ(g.readBack(), big.stones);

  // The next design that fits runs again.
  const Design design = rampDesign();
  const auto out = run(g, design, rampParams());
  EXPECT_GT(out[0], design.stones[0]);
}

// An empty density map gets no bind group, so the step leaves the stones as uploaded.
TEST_F(GpuPhysicsRing, EmptyDensityMapKeepsTheStones) {
  GpuPhysics& g = gpu();
  const std::vector<float> stones = {5.0f, 5.0f, 2.0f, 2.0f};
  g.upload(stones, cv::Mat(), cv::Mat());
  EXPECT_EQ(g.bindGroup, nullptr);
  g.step(defaultParams());
  EXPECT_EQ(g.readBack(), stones);
}

TEST_F(GpuPhysicsRing, NonContinuousDensityAndMaskUploadTheirOwnPixels) {
  // Views into wider matrices: row by row they are not contiguous in memory.
  GpuPhysics& g = gpu();
  Design design = rampDesign();
  design.add(60.5f, 10.5f, 2.0f, 2.0f);
  design.setMask(60, 10, kDelete);
  const auto fromContinuous = run(g, design, rampParams());
  // The second stone stands on a delete mark, so the step removes it and its x becomes -100.
  ASSERT_EQ(fromContinuous[4], -100.0f);

  // The padding columns hold density 0.7 and freeze marks. If the upload read across a row's end,
  // the result would differ from the continuous run.
  cv::Mat wideDensity(design.density.rows, design.density.cols + 37, CV_32F, cv::Scalar(0.7f));
  cv::Mat wideMask(design.mask.rows, design.mask.cols + 37, CV_8U, cv::Scalar(kFreeze));
  design.density.copyTo(wideDensity.colRange(5, 5 + design.density.cols));
  design.mask.copyTo(wideMask.colRange(5, 5 + design.mask.cols));
  Design view = design;
  view.density = wideDensity.colRange(5, 5 + design.density.cols);
  view.mask = wideMask.colRange(5, 5 + design.mask.cols);
  ASSERT_FALSE(view.density.isContinuous());
  ASSERT_FALSE(view.mask.isContinuous());
  EXPECT_EQ(run(g, view, rampParams()), fromContinuous);
}

TEST_F(GpuPhysicsRing, MaskSmallerThanThePictureCountsAsNoMask) {
  GpuPhysics& g = gpu();
  Design design = rampDesign();
  const auto withFullMask = run(g, design, rampParams());
  // A 2x2 mask is smaller than the 200 x 40 picture. The run must give the same result as the
  // design's own mask.
  design.mask = cv::Mat(2, 2, CV_8U, cv::Scalar(kNone));
  const auto withSmallMask = run(g, design, rampParams());
  EXPECT_EQ(withSmallMask, withFullMask);
}

// The WGSL does not compile. The pipeline built from it is swapped in for the good one, and two
// steps must leave the stones and frameIndex unchanged.
TEST_F(GpuPhysicsRing, BrokenPipelineNeitherCrashesNorCorruptsTheStones) {
  GpuPhysics& g = gpu();
  const char* broken = "fn main( {";
  WGPUShaderSourceWGSL source{};
  source.chain.sType = WGPUSType_ShaderSourceWGSL;
  source.code = WGPUStringView{broken, WGPU_STRLEN};
  WGPUShaderModuleDescriptor moduleDesc{};
  moduleDesc.nextInChain = &source.chain;
  WGPUShaderModule module = wgpuDeviceCreateShaderModule(g.device, &moduleDesc);
  WGPUComputePipelineDescriptor pipelineDesc{};
  pipelineDesc.layout = g.pipelineLayout;
  pipelineDesc.compute.module = module;
  pipelineDesc.compute.entryPoint = WGPUStringView{"main", WGPU_STRLEN};
  WGPUComputePipeline bad = wgpuDeviceCreateComputePipeline(g.device, &pipelineDesc);
  wgpuShaderModuleRelease(module);

  WGPUComputePipeline good = g.pipeline;
  g.pipeline = bad;
  const Design design = rampDesign();
  const auto out = run(g, design, rampParams(), 2);
  EXPECT_EQ(out, design.stones);
  EXPECT_EQ(g.frameIndex, 0u);

  // Without a pipeline at all the object counts as not ready and ignores uploads.
  g.pipeline = nullptr;
  EXPECT_FALSE(g.isReady());
  Design other(20, 20);
  other.add(3.0f, 3.0f, 1.0f, 1.0f);
  g.upload(other.stones, other.density, other.mask);
  EXPECT_EQ(g.readBack(), design.stones);

  // The good pipeline is restored before the bad one is released. The last run then checks that
  // stepping works again.
  g.pipeline = good;
  wgpuComputePipelineRelease(bad);
  const auto moved = run(g, design, rampParams());
  EXPECT_GT(moved[0], design.stones[0]);
}

}  // namespace
