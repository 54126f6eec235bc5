#pragma once

#include <array>
#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "core/stone.h"
#include "physics/params.h"
#include "physics/relaxation_shader.h"
#include "physics/webgpu_api.h"

class GpuPhysics;

// Invocations per workgroup of every compute pass; the shaders take it as WORKGROUP_SIZE.
inline constexpr std::uint32_t kWorkgroupSize = 256;
// Workgroups that give each of count items one invocation.
inline constexpr std::uint32_t workgroupsFor(std::uint32_t count) {
  return (count + kWorkgroupSize - 1) / kWorkgroupSize;
}
// Slots of the staging ring: steps that can dispatch between two read-backs.
inline constexpr std::size_t kStagingSlots = 4;
// One stone in the particle and staging buffers.
inline constexpr std::uint64_t kStoneBytes = kStoneFloats * sizeof(float);

// Handed to the map callback of one staging slot.
struct MapContext {
  GpuPhysics* owner = nullptr;
  std::int32_t index = 0;
};

// Filled by a request callback during set-up.
struct RequestResult {
  bool done = false;
  bool ok = false;
  void* handle = nullptr;
};

// Owns every WebGPU object of the simulation: device, relaxation pipeline with the passes that bin the
// stones into a neighbour grid before it, design buffers and the four-slot staging ring that brings results
// back without waiting for the GPU. A step that finds every slot busy still runs; only its copy is left out.
class GpuPhysics {
 public:
  GpuPhysics();
  // Compiles the given shader in place of the built-in relaxation shader (for comparisons).
  explicit GpuPhysics(const RelaxationShader& shader);
  ~GpuPhysics();
  GpuPhysics(const GpuPhysics&) = delete;
  GpuPhysics& operator=(const GpuPhysics&) = delete;
  GpuPhysics(GpuPhysics&&) = delete;
  GpuPhysics& operator=(GpuPhysics&&) = delete;

  void upload(const std::vector<float>& stones, const cv::Mat& density, const cv::Mat& mask);
  void step(const Params& params);
  std::vector<float> readBack();

  // True when set-up reached a device and a pipeline (the object is not inert).
  bool isReady() const { return device != nullptr && pipeline != nullptr; }

  WGPUInstance instance = nullptr;
  WGPUAdapter adapter = nullptr;
  WGPUDevice device = nullptr;
  WGPUQueue queue = nullptr;
  WGPUComputePipeline pipeline = nullptr;
  WGPUBindGroupLayout bindGroupLayout = nullptr;
  WGPUPipelineLayout pipelineLayout = nullptr;
  WGPUBindGroup bindGroup = nullptr;
  WGPUBuffer particleBuffer = nullptr;
  WGPUBuffer densityBuffer = nullptr;
  WGPUBuffer maskBuffer = nullptr;
  WGPUBuffer paramsBuffer = nullptr;
  std::array<WGPUBuffer, kStagingSlots> stagingBuffers{};
  std::array<bool, kStagingSlots> mapPending{};
  std::array<bool, kStagingSlots> mapReady{};
  std::uint32_t frameIndex = 0;
  std::vector<float> hostStones;
  std::uint32_t stoneCount = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::array<MapContext, kStagingSlots> mapContexts{};
  // Which step each slot's copy holds (1 = the first step after the upload), and which the host list
  // holds (0 = the uploaded list itself): readBack keeps the newest.
  std::array<std::uint32_t, kStagingSlots> slotStep{};
  std::uint32_t hostStep = 0;

 private:
  friend struct GpuPhysicsTestAccess;
  friend struct GpuPhysicsFullUpload;

  void init(const RelaxationShader& shader);
  bool requestDevice();
  void createLayouts();
  void createRelaxationPipeline(const char* shaderSource);
  // The passes that bin the stones into the neighbour grid before the relaxation pass.
  void initNeighbourSearch();
  // Grid buffers and their bind group (group 1) for the design just uploaded.
  void createSearchBuffers();
  void releaseSearchBuffers();
  void encodeNeighbourSearch(WGPUComputePassEncoder pass, const Params& record);
  // Requests a high-performance adapter; false when none or only the Null backend answers.
  bool requestAdapter(WGPUBackendType backend, WGPUFeatureLevel level);
  bool designFitsDevice(std::size_t particleBytes, const cv::Mat& density) const;
  // Releases and recreates every buffer and writes the whole design: the path of a new picture size, and
  // the plain form that the edits' path must match.
  void uploadAll(std::vector<float> list, const cv::Mat& density, const cv::Mat& mask);
  // Frees every staging slot and starts a new generation of map requests, so that a late callback of a
  // request made before cannot touch a slot reused after. Slots with a map in flight lose their buffer,
  // and so do all when keepBuffers is false; ready ones are unmapped and kept.
  void resetRing(bool keepBuffers);
  // Particle buffer, missing staging buffers and the bind group for a list of the given size.
  void createStoneBuffers(std::size_t particleBytes);
  // Writes the density map unless the device already holds it (always when whole).
  void writeDensity(const cv::Mat& density, bool whole);
  // Writes the rows of the widened mask that differ from what the device holds (every row when whole).
  void writeMask(const cv::Mat& mask, bool whole);
  void releaseAll();
  static void onRequestDone(std::uint32_t status, void* handle, WGPUStringView message, void* userdata1,
                            void* userdata2);
  // Callback info of an adapter or device request that hands its outcome to onRequestDone and result.
  template <typename Info, typename Status, typename Handle>
  static Info requestCallback(RequestResult& result);
  static void onStagingMapped(WGPUMapAsyncStatus status, WGPUStringView message, void* userdata1,
                              void* userdata2);
  static void onUncapturedError(const WGPUDevice* device, WGPUErrorType type, WGPUStringView message,
                                void* userdata1, void* userdata2);

  // Buffer limits of the device, taken from the adapter at set-up.
  std::uint64_t maxStorageBindingSize = 0;
  std::uint64_t maxBufferSize = 0;
  // Errors the device has reported so far.
  std::uint32_t gpuErrorCount = 0;
  // Host copies of what the density and mask buffers hold, for telling what an upload changes: the
  // density map packed, the mask as the first width x height bytes of its data (0 beyond it).
  cv::Mat heldDensity;
  std::vector<std::uint8_t> heldMask;
  // Tag of the current map requests (their user data 2); an upload starts a new one.
  std::uint32_t mapGeneration = 0;

  // Neighbour grid: a relaxation shader that reads it gets the binning passes before it.
  bool shaderReadsGrid = false;
  WGPUBindGroupLayout searchLayout = nullptr;
  std::array<WGPUComputePipeline, 4> gridPipelines{};
  WGPUBuffer gridBuffer = nullptr;
  WGPUBuffer stoneCellBuffer = nullptr;
  WGPUBuffer cellFillBuffer = nullptr;
  WGPUBuffer cellStartBuffer = nullptr;
  WGPUBuffer arrivalsBuffer = nullptr;
  WGPUBuffer cellMembersBuffer = nullptr;
  WGPUBindGroup searchBindGroup = nullptr;
  // Largest radius of the uploaded design; radii never change on the device.
  float searchRadius = 0.0f;
};
