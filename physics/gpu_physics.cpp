/*
 * Moves stones over a density picture on the GPU through WebGPU compute shaders and hands the
 * moved stones back to the host. init builds the whole chain in order: instance, adapter (falling
 * back to OpenGL ES in compatibility mode), device, queue, the shared pipeline layout, the
 * relaxation pipeline and the four neighbour-grid binning pipelines. upload puts stones, density
 * and mask into storage buffers, keeping the buffers when the picture size is unchanged. step
 * encodes binning and relaxation in one compute pass, copies the stones into a free staging slot
 * and maps it asynchronously. readBack takes the newest mapped slot, while a generation counter
 * and an error count keep stale or rejected results out.
 */
#include "physics/gpu_physics.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/stone.h"
#include "physics/neighbour_grid.h"
#include "physics/neighbour_grid_shader.h"
#include "physics/relaxation_shader.h"

namespace {

// WebGPU's default limits, used when the adapter cannot report its own.
constexpr std::uint64_t kDefaultStorageBindingSize = 134217728;
constexpr std::uint64_t kDefaultBufferSize = 268435456;

// WGPU_STRLEN marks the text as zero-terminated, so text must stay valid until the call that
// receives the view returns.
WGPUStringView label(const char* text) { return WGPUStringView{text, WGPU_STRLEN}; }

// Polls the instance until the request callback has run; the library calls back exactly once.
void waitFor(WGPUInstance instance, const RequestResult& result) {
  // Callbacks registered in AllowProcessEvents mode run only inside wgpuInstanceProcessEvents, so
  // the loop must keep pumping events; the 1 ms sleep keeps the wait from spinning a core.
  while (!result.done) {
    if (instance != nullptr) wgpuInstanceProcessEvents(instance);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The buffer starts unmapped; callers keep size within the limits checked by designFitsDevice.
WGPUBuffer createBuffer(WGPUDevice device, const char* name, WGPUBufferUsage usage, std::uint64_t size) {
  WGPUBufferDescriptor desc{};
  desc.label = label(name);
  desc.usage = usage;
  desc.size = size;
  desc.mappedAtCreation = 0;
  return wgpuDeviceCreateBuffer(device, &desc);
}

// Nulling the handle after release makes repeated calls harmless, which releaseAll relies on after
// uploadAll or releaseSearchBuffers have already dropped some handles.
template <typename Handle, typename Release>
void releaseHandle(Handle& handle, Release release) {
  if (handle != nullptr) {
    release(handle);
    handle = nullptr;
  }
}

// The host's workgroup size, put in front of every shader text.
std::string withWorkgroupSize(const char* text) {
  // For a workgroup size of 64 the text begins with "const WORKGROUP_SIZE: u32 = 64u;" followed by
  // a newline, so shaders and the host's workgroupsFor agree on the dispatch size.
  return "const WORKGROUP_SIZE: u32 = " + std::to_string(kWorkgroupSize) + "u;\n" + text;
}

WGPUShaderModule createModule(WGPUDevice device, const char* name, const char* text) {
  // code is a local that outlives wgpuDeviceCreateShaderModule, which is the only call that reads
  // the view built from it.
  const std::string code = withWorkgroupSize(text);
  WGPUShaderSourceWGSL source{};
  source.chain.next = nullptr;
  source.chain.sType = WGPUSType_ShaderSourceWGSL;
  source.code = WGPUStringView{code.c_str(), WGPU_STRLEN};
  WGPUShaderModuleDescriptor moduleDesc{};
  moduleDesc.nextInChain = &source.chain;
  moduleDesc.label = label(name);
  return wgpuDeviceCreateShaderModule(device, &moduleDesc);
}

WGPUComputePipeline createPipeline(WGPUDevice device, const char* name, WGPUPipelineLayout layout,
                                   WGPUShaderModule module, const char* entryPoint) {
  WGPUComputePipelineDescriptor pipelineDesc{};
  pipelineDesc.label = label(name);
  pipelineDesc.layout = layout;
  pipelineDesc.compute.module = module;
  pipelineDesc.compute.entryPoint = label(entryPoint);
  // No pipeline overrides are passed; every constant comes from the shader text, including the
  // prefixed workgroup size.
  pipelineDesc.compute.constantCount = 0;
  pipelineDesc.compute.constants = nullptr;
  return wgpuDeviceCreateComputePipeline(device, &pipelineDesc);
}

WGPUBindGroupLayoutEntry computeEntry(std::uint32_t binding, WGPUBufferBindingType type,
                                      std::uint64_t minSize = 0) {
  WGPUBindGroupLayoutEntry entry{};
  entry.binding = binding;
  entry.visibility = WGPUShaderStage_Compute;
  entry.buffer.type = type;
  entry.buffer.hasDynamicOffset = 0;
  // A nonzero minSize makes the device reject at bind-group creation any buffer smaller than the
  // uniform struct; 0 leaves the check to draw time.
  entry.buffer.minBindingSize = minSize;
  return entry;
}

WGPUBindGroupLayout createBindGroupLayout(WGPUDevice device, const char* name,
                                          const std::vector<WGPUBindGroupLayoutEntry>& entries) {
  WGPUBindGroupLayoutDescriptor layoutDesc{};
  layoutDesc.label = label(name);
  layoutDesc.entryCount = entries.size();
  layoutDesc.entries = entries.data();
  return wgpuDeviceCreateBindGroupLayout(device, &layoutDesc);
}

WGPUBindGroup createBindGroup(WGPUDevice device, const char* name, WGPUBindGroupLayout layout,
                              const std::vector<WGPUBuffer>& buffers) {
  std::vector<WGPUBindGroupEntry> entries(buffers.size());
  // Binding numbers are the positions in buffers, so callers must list buffers in the layout's
  // binding order; each entry binds its whole buffer.
  for (std::uint32_t b = 0; b < buffers.size(); ++b) {
    entries[b].binding = b;
    entries[b].buffer = buffers[b];
    entries[b].offset = 0;
    entries[b].size = WGPU_WHOLE_SIZE;
  }
  WGPUBindGroupDescriptor groupDesc{};
  groupDesc.label = label(name);
  groupDesc.layout = layout;
  groupDesc.entryCount = entries.size();
  groupDesc.entries = entries.data();
  return wgpuDeviceCreateBindGroup(device, &groupDesc);
}

// Entry points of the binning passes, in dispatch order, with their pipelines' labels.
constexpr const char* kGridEntryPoints[4] = {"count_stones", "sum_cells", "scatter_stones", "rank_stones"};
// Indexed in step with kGridEntryPoints, so pipeline k runs entry point k.
constexpr const char* kGridPipelineLabels[4] = {"PhysicsCountPipeline", "PhysicsSumPipeline",
                                                "PhysicsScatterPipeline", "PhysicsRankPipeline"};

}  // namespace

template <typename Info, typename Status, typename Handle>
Info GpuPhysics::requestCallback(RequestResult& result) {
  // The captureless lambda converts to the C function pointer the API needs and forwards the typed
  // status and handle to onRequestDone; userdata1 points at the caller's RequestResult, which
  // waitFor keeps alive until the callback has run.
  Info info{};
  info.mode = WGPUCallbackMode_AllowProcessEvents;
  info.callback = [](Status status, Handle handle, WGPUStringView message, void* userdata1, void* userdata2) {
    onRequestDone(status, handle, message, userdata1, userdata2);
  };
  info.userdata1 = &result;
  return info;
}

GpuPhysics::GpuPhysics() : GpuPhysics(relaxationShader()) {}

// If any part of init fails the remaining handles stay null, and upload, step and readBack then
// return early.
GpuPhysics::GpuPhysics(const RelaxationShader& shader) { init(shader); }

GpuPhysics::~GpuPhysics() {
  releaseAll();
  // Swapping with an empty vector frees the capacity, which clear in releaseAll keeps.
  std::vector<float>().swap(hostStones);
}

bool GpuPhysics::requestAdapter(WGPUBackendType backend, WGPUFeatureLevel level) {
  WGPURequestAdapterOptions options{};
  options.featureLevel = level;
  options.powerPreference = WGPUPowerPreference_HighPerformance;
  options.backendType = backend;

  RequestResult result;
  wgpuInstanceRequestAdapter(
      instance, &options,
      requestCallback<WGPURequestAdapterCallbackInfo, WGPURequestAdapterStatus, WGPUAdapter>(result));
  waitFor(instance, result);
  // On failure adapter is left as it was, so the fallback request in init starts from the same
  // state.
  if (!result.ok) return false;
  adapter = static_cast<WGPUAdapter>(result.handle);

  // The Null backend accepts every call and computes nothing: it is no adapter for the simulation.
  WGPUAdapterInfo adapterInfo{};
  // If the adapter cannot report its info it is kept.
  if (wgpuAdapterGetInfo(adapter, &adapterInfo) == WGPUStatus_Success) {
    const bool isNull = adapterInfo.backendType == WGPUBackendType_Null;
    wgpuAdapterInfoFreeMembers(adapterInfo);
    if (isNull) {
      releaseHandle(adapter, wgpuAdapterRelease);
      return false;
    }
  }
  return true;
}

void GpuPhysics::init(const RelaxationShader& shader) {
  // Mesa's EGL needs this to start without a display; a value the user set wins.
  setenv("EGL_PLATFORM", "surfaceless", 0);

  WGPUInstanceDescriptor instanceDesc{};
  instance = wgpuCreateInstance(&instanceDesc);
  if (instance == nullptr) return;

  // Without a usable GPU driver the plain request yields the Null backend; OpenGL ES on Mesa's
  // software rasteriser still computes.
  if (!requestAdapter(WGPUBackendType_Undefined, WGPUFeatureLevel_Undefined) &&
      !requestAdapter(WGPUBackendType_OpenGLES, WGPUFeatureLevel_Compatibility)) {
    return;
  }
  if (!requestDevice()) return;
  queue = wgpuDeviceGetQueue(device);

  createLayouts();
  createRelaxationPipeline(shader.source);
  shaderReadsGrid = shader.readsGrid;
  initNeighbourSearch();

  // Each context holds this object and its slot index; onStagingMapped receives it as userdata1 to
  // find which slot finished mapping.
  for (std::size_t k = 0; k < kStagingSlots; ++k) {
    mapPending[k] = false;
    mapReady[k] = false;
    mapContexts[k] = MapContext{this, static_cast<std::int32_t>(k)};
  }
}

bool GpuPhysics::requestDevice() {
  // Compatibility devices default to 128 invocations per workgroup; the adapter's own limits allow
  // the shaders' workgroup size and the largest buffers the hardware takes.
  WGPULimits limits{};
  const bool haveLimits = wgpuAdapterGetLimits(adapter, &limits) == WGPUStatus_Success;
  // The limits are passed back as requiredLimits, so any chain pointer the adapter filled in is
  // cleared first.
  limits.nextInChain = nullptr;
  // These values bound every buffer designFitsDevice accepts; without adapter limits the device
  // gets its defaults and the matching default sizes are assumed.
  maxStorageBindingSize = haveLimits ? limits.maxStorageBufferBindingSize : kDefaultStorageBindingSize;
  maxBufferSize = haveLimits ? limits.maxBufferSize : kDefaultBufferSize;

  RequestResult deviceResult;
  WGPUDeviceDescriptor deviceDesc{};
  deviceDesc.label = label("QuarnelDevice");
  deviceDesc.requiredLimits = haveLimits ? &limits : nullptr;
  // The error callback receives this object as userdata1 and only counts errors, which step
  // compares before and after submitting.
  deviceDesc.uncapturedErrorCallbackInfo.callback = onUncapturedError;
  deviceDesc.uncapturedErrorCallbackInfo.userdata1 = this;
  wgpuAdapterRequestDevice(
      adapter, &deviceDesc,
      requestCallback<WGPURequestDeviceCallbackInfo, WGPURequestDeviceStatus, WGPUDevice>(deviceResult));
  waitFor(instance, deviceResult);
  if (!deviceResult.ok) return false;
  device = static_cast<WGPUDevice>(deviceResult.handle);
  return true;
}

// Group 0 holds the design, group 1 the neighbour grid; every pass of a step shares the one layout.
void GpuPhysics::createLayouts() {
  // Bindings are the stones (read-write), density and mask (read-only) and Params (uniform), in
  // the order createStoneBuffers passes the buffers.
  bindGroupLayout = createBindGroupLayout(
      device, "PhysicsBGL",
      {computeEntry(0, WGPUBufferBindingType_Storage), computeEntry(1, WGPUBufferBindingType_ReadOnlyStorage),
       computeEntry(2, WGPUBufferBindingType_ReadOnlyStorage),
       computeEntry(3, WGPUBufferBindingType_Uniform, sizeof(Params))});
  // Binding 0 is the NeighbourGrid uniform and 1 to 5 are the read-write buffers
  // createSearchBuffers lists in the same order.
  std::vector<WGPUBindGroupLayoutEntry> searchEntries{
      computeEntry(0, WGPUBufferBindingType_Uniform, sizeof(NeighbourGrid))};
  for (std::uint32_t b = 1; b < 6; ++b)
    searchEntries.push_back(computeEntry(b, WGPUBufferBindingType_Storage));
  searchLayout = createBindGroupLayout(device, "PhysicsSearchBGL", searchEntries);

  const WGPUBindGroupLayout groups[2] = {bindGroupLayout, searchLayout};
  WGPUPipelineLayoutDescriptor pipelineLayoutDesc{};
  pipelineLayoutDesc.label = label("PhysicsPL");
  pipelineLayoutDesc.bindGroupLayoutCount = 2;
  pipelineLayoutDesc.bindGroupLayouts = groups;
  // Both the relaxation pipeline and the binning pipelines use this layout, so step sets both bind
  // groups once and switches pipelines freely.
  pipelineLayout = wgpuDeviceCreatePipelineLayout(device, &pipelineLayoutDesc);
}

void GpuPhysics::createRelaxationPipeline(const char* shaderSource) {
  WGPUShaderModule module = createModule(device, "PhysicsWGSL", shaderSource);
  pipeline = createPipeline(device, "PhysicsPipeline", pipelineLayout, module, "main");
  // The module is released once the pipeline exists; if creation failed, pipeline stays null and
  // upload and step do nothing.
  if (module != nullptr) wgpuShaderModuleRelease(module);
}

void GpuPhysics::initNeighbourSearch() {
  WGPUShaderModule module = createModule(device, "PhysicsSearchWGSL", kNeighbourGridWgsl);
  // All binning entry points come from one module, which is released after every pipeline has been
  // created.
  for (std::size_t k = 0; k < gridPipelines.size(); ++k)
    gridPipelines[k] =
        createPipeline(device, kGridPipelineLabels[k], pipelineLayout, module, kGridEntryPoints[k]);
  if (module != nullptr) wgpuShaderModuleRelease(module);
}

void GpuPhysics::createSearchBuffers() {
  const WGPUBufferUsage storage = WGPUBufferUsage_Storage;
  // One 32-bit word per stone, so 1000 stones take 4000 bytes in each per-stone buffer.
  const std::uint64_t perStone = std::uint64_t{stoneCount} * 4;
  gridBuffer = createBuffer(device, "PhysicsGrid", WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
                            sizeof(NeighbourGrid));
  stoneCellBuffer = createBuffer(device, "PhysicsStoneCells", storage, perStone);
  // New buffers start zeroed, as the fill counts must.
  cellFillBuffer = createBuffer(device, "PhysicsCellFill", storage, (std::uint64_t{kMaxGridCells} + 1) * 4);
  cellStartBuffer =
      createBuffer(device, "PhysicsCellStarts", storage, (std::uint64_t{kMaxGridCells} + 2) * 4);
  arrivalsBuffer = createBuffer(device, "PhysicsArrivals", storage, perStone);
  cellMembersBuffer = createBuffer(device, "PhysicsCellMembers", storage, perStone);
  searchBindGroup = createBindGroup(
      device, "PhysicsSearchBindGroup", searchLayout,
      {gridBuffer, stoneCellBuffer, cellFillBuffer, cellStartBuffer, arrivalsBuffer, cellMembersBuffer});
}

void GpuPhysics::releaseSearchBuffers() {
  releaseHandle(searchBindGroup, wgpuBindGroupRelease);
  for (WGPUBuffer* buffer : {&gridBuffer, &stoneCellBuffer, &cellFillBuffer, &cellStartBuffer,
                             &arrivalsBuffer, &cellMembersBuffer})
    releaseHandle(*buffer, wgpuBufferRelease);
}

void GpuPhysics::encodeNeighbourSearch(WGPUComputePassEncoder pass, const Params& record) {
  // The grid is recomputed on every step from the radius, the step's parameters, the picture size
  // and the stone count, and the queue write lands before the commands submitted afterwards.
  const NeighbourGrid grid = neighbourGrid(searchRadius, record, width, height, stoneCount);
  wgpuQueueWriteBuffer(queue, gridBuffer, 0, &grid, sizeof(NeighbourGrid));
  // The grid uniform is written even when the relaxation shader ignores it; only the binning
  // dispatches are skipped.
  if (!shaderReadsGrid) return;
  const std::uint32_t stoneGroups = workgroupsFor(stoneCount);
  // sum_cells runs as a single workgroup, while the other passes run one invocation per stone;
  // dispatches in one pass see the storage writes of earlier ones.
  const std::uint32_t groups[4] = {stoneGroups, 1, stoneGroups, stoneGroups};
  for (std::size_t k = 0; k < gridPipelines.size(); ++k) {
    wgpuComputePassEncoderSetPipeline(pass, gridPipelines[k]);
    wgpuComputePassEncoderDispatchWorkgroups(pass, groups[k], 1, 1);
  }
}

void GpuPhysics::releaseAll() {
  // Staging buffers are released first, and clearing the flags stops readBack from touching
  // buffers that are gone.
  for (std::size_t k = 0; k < kStagingSlots; ++k) {
    releaseHandle(stagingBuffers[k], wgpuBufferRelease);
    mapPending[k] = false;
    mapReady[k] = false;
  }
  releaseHandle(particleBuffer, wgpuBufferRelease);
  releaseHandle(densityBuffer, wgpuBufferRelease);
  releaseHandle(maskBuffer, wgpuBufferRelease);
  releaseHandle(paramsBuffer, wgpuBufferRelease);
  // Bind groups go before the layouts and buffers they refer to, and the device before its adapter
  // and instance.
  releaseHandle(bindGroup, wgpuBindGroupRelease);
  releaseSearchBuffers();
  releaseHandle(pipelineLayout, wgpuPipelineLayoutRelease);
  releaseHandle(bindGroupLayout, wgpuBindGroupLayoutRelease);
  releaseHandle(searchLayout, wgpuBindGroupLayoutRelease);
  releaseHandle(pipeline, wgpuComputePipelineRelease);
  for (WGPUComputePipeline& gridPipeline : gridPipelines)
    releaseHandle(gridPipeline, wgpuComputePipelineRelease);
  releaseHandle(device, wgpuDeviceRelease);
  releaseHandle(adapter, wgpuAdapterRelease);
  releaseHandle(instance, wgpuInstanceRelease);
  releaseHandle(queue, wgpuQueueRelease);
  hostStones.clear();
  heldDensity.release();
  std::vector<std::uint8_t>().swap(heldMask);
  hostStep = 0;
  stoneCount = 0;
  width = 0;
  height = 0;
  frameIndex = 0;
}

bool GpuPhysics::designFitsDevice(std::size_t particleBytes, const cv::Mat& density) const {
  // A density picture that is not single-channel float, or a picture of zero size, never fits.
  if (density.type() != CV_32FC1 || width == 0 || height == 0) return false;
  const std::uint64_t limit = std::min(maxStorageBindingSize, maxBufferSize);
  // Density and mask each take 4 bytes per pixel, so a 1000×800 picture needs 3,200,000 bytes
  // against the smaller of the two device limits.
  const std::uint64_t mapBytes = std::uint64_t{width} * height * 4;
  return particleBytes <= limit && mapBytes <= limit;
}

void GpuPhysics::upload(const std::vector<float>& stones, const cv::Mat& density, const cv::Mat& mask) {
  if (device == nullptr || pipeline == nullptr || bindGroupLayout == nullptr || pipelineLayout == nullptr)
    return;

  std::vector<float> list = stones;
  // An empty design becomes 16 removed stones, so no buffer is ever created with zero size.
  if (list.empty()) list.assign(16 * kStoneFloats, kRemovedCoordinate);

  // An edit keeps the picture: its buffers stay, and only what changed is written.
  const bool samePicture = bindGroup != nullptr && density.type() == CV_32FC1 &&
                           static_cast<std::uint32_t>(density.cols) == width &&
                           static_cast<std::uint32_t>(density.rows) == height;
  const std::size_t particleBytes = list.size() * sizeof(float);
  const bool sameCount = list.size() / kStoneFloats == stoneCount;
  // A new picture size, or a new stone count whose buffers would not fit, takes the full rebuild;
  // otherwise the existing buffers are reused or only the per-stone ones are replaced.
  if (!samePicture || (!sameCount && !designFitsDevice(particleBytes, density))) {
    uploadAll(std::move(list), density, mask);
    return;
  }

  // With an unchanged count the staging buffers keep their size and stay; with a new count
  // resetRing releases them so createStoneBuffers makes them at the new size.
  resetRing(sameCount);
  stoneCount = static_cast<std::uint32_t>(list.size() / kStoneFloats);
  hostStones = std::move(list);
  // Radii change with the stone size while the count stays: the grid follows every upload.
  searchRadius = largestRadius(hostStones);
  // A new count changes every per-stone size, so the stone buffer, its bind group and the search
  // buffers are recreated by createStoneBuffers below.
  if (!sameCount) {
    releaseHandle(bindGroup, wgpuBindGroupRelease);
    releaseHandle(particleBuffer, wgpuBufferRelease);
    releaseSearchBuffers();
  }
  createStoneBuffers(particleBytes);
  wgpuQueueWriteBuffer(queue, particleBuffer, 0, hostStones.data(), particleBytes);
  // false lets density and mask compare against the held copies and write only what differs.
  writeDensity(density, false);
  writeMask(mask, false);
}

void GpuPhysics::uploadAll(std::vector<float> list, const cv::Mat& density, const cv::Mat& mask) {
  if (list.empty()) list.assign(16 * kStoneFloats, kRemovedCoordinate);
  stoneCount = static_cast<std::uint32_t>(list.size() / kStoneFloats);
  // Negative sizes clamp to 0, which designFitsDevice then rejects.
  width = static_cast<std::uint32_t>(std::max(density.cols, 0));
  height = static_cast<std::uint32_t>(std::max(density.rows, 0));
  hostStones = std::move(list);
  searchRadius = largestRadius(hostStones);

  releaseHandle(bindGroup, wgpuBindGroupRelease);
  // Every staging buffer is released, since the stone size may differ.
  resetRing(false);
  releaseHandle(particleBuffer, wgpuBufferRelease);
  releaseHandle(densityBuffer, wgpuBufferRelease);
  releaseHandle(maskBuffer, wgpuBufferRelease);
  releaseHandle(paramsBuffer, wgpuBufferRelease);
  heldDensity.release();
  std::vector<std::uint8_t>().swap(heldMask);
  releaseSearchBuffers();

  // A design the device cannot hold gets no bind group: its stones then stay where they are.
  const std::size_t particleBytes = hostStones.size() * sizeof(float);
  // With the buffers released, bindGroup stays null, so step returns at once and readBack hands
  // back hostStones as uploaded.
  if (!designFitsDevice(particleBytes, density)) return;
  const std::size_t pixels = std::size_t{width} * height;

  densityBuffer =
      createBuffer(device, "Density", WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst, pixels * 4);
  // The mask also takes 4 bytes per pixel: writeMask widens each mask byte to a 32-bit word.
  maskBuffer = createBuffer(device, "Mask", WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst, pixels * 4);
  paramsBuffer =
      createBuffer(device, "Params", WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst, sizeof(Params));
  createStoneBuffers(particleBytes);
  wgpuQueueWriteBuffer(queue, particleBuffer, 0, hostStones.data(), particleBytes);
  writeDensity(density, true);
  writeMask(mask, true);
}

void GpuPhysics::resetRing(bool keepBuffers) {
  // Map callbacks carry the generation they were issued under; bumping it makes onStagingMapped
  // ignore every request issued before this reset.
  mapGeneration += 1;
  for (std::size_t k = 0; k < kStagingSlots; ++k) {
    // Kept buffers are unmapped so step can copy into them again; kept buffers with no request in
    // flight stay as they are.
    if (keepBuffers && mapReady[k]) {
      wgpuBufferUnmap(stagingBuffers[k]);
    } else if (!keepBuffers || mapPending[k]) {
      // Releasing ends the request in flight; its callback, whenever it comes, is of the old generation.
      releaseHandle(stagingBuffers[k], wgpuBufferRelease);
    }
    mapPending[k] = false;
    mapReady[k] = false;
    slotStep[k] = 0;
  }
  // Slot ages restart from 0 together with hostStep, so a kept slot's old step number cannot
  // outrank new results.
  frameIndex = 0;
  hostStep = 0;
}

void GpuPhysics::createStoneBuffers(std::size_t particleBytes) {
  // Only missing buffers are made, so on an unchanged count this creates nothing; CopySrc lets
  // step copy the stones into staging.
  if (particleBuffer == nullptr) {
    particleBuffer = createBuffer(device, "Particles",
                                  WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst | WGPUBufferUsage_CopySrc,
                                  particleBytes);
  }
  for (WGPUBuffer& staging : stagingBuffers) {
    if (staging != nullptr) continue;
    staging = createBuffer(device, "StagingBuffer", WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst,
                           particleBytes);
  }
  // The bind group and the search buffers are always created and released together here and in
  // upload, so an existing bind group means the search buffers exist too.
  if (bindGroup != nullptr) return;
  bindGroup = createBindGroup(device, "PhysicsBindGroup", bindGroupLayout,
                              {particleBuffer, densityBuffer, maskBuffer, paramsBuffer});
  createSearchBuffers();
}

void GpuPhysics::writeDensity(const cv::Mat& density, bool whole) {
  // A continuous matrix can be compared and written as one flat block; other layouts are cloned
  // into one first.
  const cv::Mat values = density.isContinuous() ? density : density.clone();
  const std::size_t bytes = std::size_t{width} * height * 4;
  // A new blur or an inversion keeps the size but changes the content: only the content tells.
  if (!whole && heldDensity.size() == values.size() && std::memcmp(heldDensity.data, values.data, bytes) == 0)
    return;
  wgpuQueueWriteBuffer(queue, densityBuffer, 0, values.ptr<float>(), bytes);
  // The held copy is what the next upload compares against.
  values.copyTo(heldDensity);
}

void GpuPhysics::writeMask(const cv::Mat& mask, bool whole) {
  // Pixels the mask does not cover (a mask smaller than the picture) read as no mask.
  const cv::Mat maskBytes = mask.isContinuous() ? mask : mask.clone();
  // heldMask mirrors the GPU mask one byte per pixel; the GPU copy holds each byte as a 32-bit
  // word.
  const std::size_t w = width;
  const std::size_t pixels = w * height;
  // For a 100-pixel-wide picture and a mask of 250 bytes, row 2 starts at 200 and takes 50 mask
  // bytes with 50 zeros after, and rows from 3 on are all zero.
  const std::size_t available = std::min(pixels, maskBytes.total() * maskBytes.elemSize());
  const std::uint8_t* source = maskBytes.empty() ? nullptr : maskBytes.ptr<std::uint8_t>();
  // A held mask of the wrong size cannot be compared, so it is zeroed and the whole picture is
  // written.
  if (heldMask.size() != pixels) {
    heldMask.assign(pixels, 0);
    whole = true;
  }

  // Bytes [start, start + covered) of a row come from the mask, the rest of the row is 0.
  auto covered = [&](std::size_t start) { return start < available ? std::min(w, available - start) : 0; };
  // A row differs if its covered bytes differ from the mask or any uncovered held byte is not yet
  // 0.
  auto rowDiffers = [&](std::size_t y) {
    const std::size_t start = y * w, n = covered(start);
    if (n > 0 && std::memcmp(heldMask.data() + start, source + start, n) != 0) return true;
    return std::any_of(heldMask.begin() + start + n, heldMask.begin() + start + w,
                       [](std::uint8_t v) { return v != 0; });
  };
  // Widened a few rows at a time: a picture-sized staging vector would be page-faulted in for each upload.
  constexpr std::size_t kChunkRows = 64;
  std::vector<std::uint32_t> wide;
  // Held bytes are updated first, then sent in chunks of at most 64 rows, each widened to 32-bit
  // words and written at byte offset from × width × 4.
  auto writeRows = [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      const std::size_t start = y * w, n = covered(start);
      if (n > 0) std::memcpy(heldMask.data() + start, source + start, n);
      std::fill(heldMask.begin() + start + n, heldMask.begin() + start + w, 0);
    }
    for (std::size_t from = first; from < end; from += kChunkRows) {
      const std::size_t to = std::min(end, from + kChunkRows);
      wide.assign(heldMask.begin() + from * w, heldMask.begin() + to * w);
      wgpuQueueWriteBuffer(queue, maskBuffer, from * w * 4, wide.data(), wide.size() * 4);
    }
  };

  // Each run of changed rows goes over as one write.
  for (std::size_t y = 0; y < height;) {
    // In whole mode no row is compared, and the inner loop below takes every remaining row into
    // one run.
    if (!whole && !rowDiffers(y)) {
      ++y;
      continue;
    }
    std::size_t end = y + 1;
    while (end < height && (whole || rowDiffers(end))) ++end;
    writeRows(y, end);
    y = end;
  }
}

void GpuPhysics::step(const Params& params) {
  if (device == nullptr || pipeline == nullptr || bindGroup == nullptr || stoneCount == 0) return;
  // Pumping events first lets finished maps mark their slots ready or free before a slot is
  // picked.
  if (instance != nullptr) wgpuInstanceProcessEvents(instance);

  int slot = -1;
  // The search starts at frameIndex so successive steps rotate through the ring; if every slot is
  // busy, slot stays -1 and the step runs without a readback copy.
  for (std::size_t k = 0; k < kStagingSlots; ++k) {
    const std::size_t candidate = (frameIndex + k) % kStagingSlots;
    if (!mapPending[candidate] && !mapReady[candidate]) {
      slot = static_cast<int>(candidate);
      break;
    }
  }

  Params record = params;
  // The size and count fields always come from the uploaded design, whatever the caller passed.
  record.width = width;
  record.height = height;
  record.n_particles = stoneCount;
  record._pad1 = 0;
  wgpuQueueWriteBuffer(queue, paramsBuffer, 0, &record, sizeof(Params));

  // Only the live stones are copied and mapped, within the buffers sized at upload.
  const std::uint64_t bytes = stoneCount * kStoneBytes;
  // The error callback runs during the calls below, so a changed count after submit means this
  // step's commands were rejected.
  const std::uint32_t errorsBefore = gpuErrorCount;
  WGPUCommandEncoderDescriptor encoderDesc{};
  encoderDesc.label = label("PhysicsEncoder");
  WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, &encoderDesc);
  WGPUComputePassDescriptor passDesc{};
  passDesc.label = label("PhysicsPass");
  passDesc.timestampWrites = nullptr;
  WGPUComputePassEncoder pass = wgpuCommandEncoderBeginComputePass(encoder, &passDesc);
  wgpuComputePassEncoderSetBindGroup(pass, 0, bindGroup, 0, nullptr);
  wgpuComputePassEncoderSetBindGroup(pass, 1, searchBindGroup, 0, nullptr);
  encodeNeighbourSearch(pass, record);
  wgpuComputePassEncoderSetPipeline(pass, pipeline);
  wgpuComputePassEncoderDispatchWorkgroups(pass, workgroupsFor(stoneCount), 1, 1);
  wgpuComputePassEncoderEnd(pass);
  wgpuComputePassEncoderRelease(pass);
  // The copy is recorded after the pass ends, so it reads the stones this step has just moved.
  if (slot >= 0)
    wgpuCommandEncoderCopyBufferToBuffer(encoder, particleBuffer, 0, stagingBuffers[slot], 0, bytes);
  WGPUCommandBufferDescriptor commandDesc{};
  commandDesc.label = label("PhysicsCmdBuf");
  WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, &commandDesc);
  wgpuQueueSubmit(queue, 1, &commands);
  wgpuCommandBufferRelease(commands);
  wgpuCommandEncoderRelease(encoder);

  // Rejected commands never reach the staging buffer; mapping it would hand back zeros as stones.
  if (gpuErrorCount != errorsBefore) return;

  // frameIndex counts only accepted steps; slotStep stores it so readBack can tell which mapped
  // slot is newest.
  frameIndex += 1;
  if (slot < 0) return;
  slotStep[slot] = frameIndex;
  mapPending[slot] = true;
  mapReady[slot] = false;

  WGPUBufferMapCallbackInfo mapInfo{};
  mapInfo.mode = WGPUCallbackMode_AllowProcessEvents;
  mapInfo.callback = onStagingMapped;
  mapInfo.userdata1 = &mapContexts[slot];
  // The generation is sent as a plain integer through the pointer-sized userdata.
  mapInfo.userdata2 = reinterpret_cast<void*>(std::uintptr_t{mapGeneration});
  wgpuBufferMapAsync(stagingBuffers[slot], WGPUMapMode_Read, 0, bytes, mapInfo);
}

std::vector<float> GpuPhysics::readBack() {
  if (device != nullptr && pipeline != nullptr && bindGroup != nullptr && stoneCount > 0) {
    if (instance != nullptr) wgpuInstanceProcessEvents(instance);
    // This must match the byte count that step mapped, or the mapped range cannot be fetched.
    const std::size_t bytes = stoneCount * kStoneBytes;
    // Slots fill in ring order from wherever the search starts, so slot order says nothing about age.
    int newest = -1;
    for (int k = 0; k < static_cast<int>(kStagingSlots); ++k) {
      // Only a result newer than the stones already held is taken: with ready slots at steps 5 and
      // 7 and hostStep 4, the slot at 7 wins.
      if (mapReady[k] && slotStep[k] > hostStep && (newest < 0 || slotStep[k] > slotStep[newest])) newest = k;
    }
    // Every ready slot is unmapped, the older ones unread, so all of them are free for step again.
    for (int k = 0; k < static_cast<int>(kStagingSlots); ++k) {
      if (!mapReady[k]) continue;
      if (k == newest) {
        const void* mapped = wgpuBufferGetConstMappedRange(stagingBuffers[k], 0, bytes);
        if (mapped != nullptr) {
          const float* values = static_cast<const float*>(mapped);
          hostStones.assign(values, values + stoneCount * kStoneFloats);
          hostStep = slotStep[k];
        }
      }
      wgpuBufferUnmap(stagingBuffers[k]);
      mapReady[k] = false;
    }
  }
  // When nothing new is mapped the caller gets the last stones taken, or the uploaded ones.
  return hostStones;
}

void GpuPhysics::onRequestDone(std::uint32_t status, void* handle, WGPUStringView, void* userdata1, void*) {
  auto* result = static_cast<RequestResult*>(userdata1);
  if (result == nullptr) return;
  // done is set on failure too, so waitFor always returns once the callback has run.
  result->done = true;
  // Both success values are 1, so one test serves the adapter and the device request.
  static_assert(WGPURequestAdapterStatus_Success == WGPURequestDeviceStatus_Success);
  // A success status with a null handle still counts as failure.
  if (status == WGPURequestAdapterStatus_Success && handle != nullptr) {
    result->ok = true;
    result->handle = handle;
  }
}

void GpuPhysics::onStagingMapped(WGPUMapAsyncStatus status, WGPUStringView, void* userdata1,
                                 void* userdata2) {
  auto* context = static_cast<MapContext*>(userdata1);
  if (context == nullptr || context->owner == nullptr) return;
  if (context->index < 0 || context->index >= static_cast<std::int32_t>(kStagingSlots)) return;
  // A request from before the last upload: its slot may already serve a new one.
  if (reinterpret_cast<std::uintptr_t>(userdata2) != context->owner->mapGeneration) return;
  context->owner->mapPending[context->index] = false;
  // A failed map leaves the slot neither pending nor ready, so step picks it again.
  context->owner->mapReady[context->index] = status == WGPUMapAsyncStatus_Success;
}

// Dawn reports validation errors synchronously from the failing call; counting them lets a step see
// that its commands were rejected. Taking them here also keeps the library from printing them.
void GpuPhysics::onUncapturedError(const WGPUDevice*, WGPUErrorType, WGPUStringView, void* userdata1, void*) {
  auto* owner = static_cast<GpuPhysics*>(userdata1);
  // userdata1 is the object that requestDevice registered.
  if (owner != nullptr) owner->gpuErrorCount += 1;
}
