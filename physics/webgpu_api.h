/*
 * Declares, in C linkage, the part of the WebGPU C interface that the physics code calls: opaque
 * handles, enumeration values as 32-bit integers, flag sets as 64-bit integers, descriptor
 * structures and functions. Descriptors take extensions through WGPUChainedStruct and carry text
 * as pointer-and-length WGPUStringView. Asynchronous calls take a callback-info structure and
 * return a WGPUFuture. Their callbacks run only when the chosen mode allows, for instance inside
 * wgpuInstanceProcessEvents. The two macros at the end turn each structure's size, alignment and
 * field offsets into compile-time checks and are undefined again afterwards.
 */
#pragma once

// The project's own declarations of the WebGPU C functions it calls (the callback-info form with
// string views), written for the x86-64 build of the shipped library. Only this subset is declared;
// the static_asserts pin every structure to the layout the library was built with.

#include <cstddef>
#include <cstdint>

extern "C" {

// Handles: pointers to opaque objects.
typedef struct WGPUInstanceImpl* WGPUInstance;
// Each handle holds one reference. The matching ...Release function drops it, and the object is
// freed when the last reference goes.
typedef struct WGPUAdapterImpl* WGPUAdapter;
typedef struct WGPUDeviceImpl* WGPUDevice;
typedef struct WGPUQueueImpl* WGPUQueue;
typedef struct WGPUShaderModuleImpl* WGPUShaderModule;
typedef struct WGPUBindGroupLayoutImpl* WGPUBindGroupLayout;
typedef struct WGPUPipelineLayoutImpl* WGPUPipelineLayout;
typedef struct WGPUComputePipelineImpl* WGPUComputePipeline;
typedef struct WGPUBindGroupImpl* WGPUBindGroup;
typedef struct WGPUBufferImpl* WGPUBuffer;
typedef struct WGPUCommandEncoderImpl* WGPUCommandEncoder;
typedef struct WGPUComputePassEncoderImpl* WGPUComputePassEncoder;
typedef struct WGPUCommandBufferImpl* WGPUCommandBuffer;
// Its only use here is the compatibleSurface field of WGPURequestAdapterOptions.
typedef struct WGPUSurfaceImpl* WGPUSurface;
// Only WGPUBindGroupEntry uses these. An entry names exactly one resource, so an entry that binds
// a buffer leaves both null.
typedef struct WGPUSamplerImpl* WGPUSampler;
typedef struct WGPUTextureViewImpl* WGPUTextureView;

// Structures only ever passed as null pointers here.
struct WGPUInstanceLimits;
struct WGPUConstantEntry;
struct WGPUPassTimestampWrites;

// This is a 32-bit integer, not a C++ bool, so forceFallbackAdapter and mappedAtCreation each take
// 4 bytes. The offsets checked below count on that; for example, backendType follows
// forceFallbackAdapter at 20.
typedef std::uint32_t WGPUBool;
// Because flag sets are 8 bytes, WGPUBindGroupLayoutEntry.visibility and
// WGPUBufferDescriptor.usage are 8-byte fields. That is why visibility is padded out to offset 16
// instead of sitting at 12.
typedef std::uint64_t WGPUFlags;

// Enumerations are 32 bits wide.
typedef std::uint32_t WGPUSType;
typedef std::uint32_t WGPUCallbackMode;
typedef std::uint32_t WGPURequestAdapterStatus;
typedef std::uint32_t WGPURequestDeviceStatus;
typedef std::uint32_t WGPUMapAsyncStatus;
typedef std::uint32_t WGPUStatus;
typedef std::uint32_t WGPUPowerPreference;
typedef std::uint32_t WGPUFeatureLevel;
typedef std::uint32_t WGPUBackendType;
typedef std::uint32_t WGPUAdapterType;
typedef std::uint32_t WGPUBufferBindingType;
typedef std::uint32_t WGPUSamplerBindingType;
typedef std::uint32_t WGPUTextureSampleType;
typedef std::uint32_t WGPUTextureViewDimension;
typedef std::uint32_t WGPUStorageTextureAccess;
typedef std::uint32_t WGPUTextureFormat;
typedef std::uint32_t WGPUErrorType;
typedef std::uint32_t WGPUDeviceLostReason;
typedef std::uint32_t WGPUFeatureName;
typedef std::uint32_t WGPUInstanceFeatureName;

// Flag sets are 64 bits wide.
typedef WGPUFlags WGPUBufferUsage;
typedef WGPUFlags WGPUShaderStage;
typedef WGPUFlags WGPUMapMode;

// As the length of a WGPUStringView, this marks data as null-terminated, so a C string can be
// passed without counting its bytes.
inline constexpr std::size_t WGPU_STRLEN = SIZE_MAX;
// As the size of a WGPUBindGroupEntry, this binds from the offset to the end of the buffer.
inline constexpr std::uint64_t WGPU_WHOLE_SIZE = UINT64_MAX;
// Limit fields set to these values ask for no particular limit. The two forms match the two field
// widths in WGPULimits.
inline constexpr std::uint64_t WGPU_LIMIT_U64_UNDEFINED = UINT64_MAX;
inline constexpr std::uint32_t WGPU_LIMIT_U32_UNDEFINED = 0xFFFFFFFFu;

// Goes in WGPUShaderSourceWGSL.chain.sType. It tells the library that the chained structure
// carries WGSL text.
inline constexpr WGPUSType WGPUSType_ShaderSourceWGSL = 2;

// The mode decides when a callback may run. WaitAnyOnly runs it only inside a wait on its future.
// AllowProcessEvents also runs it during wgpuInstanceProcessEvents on the calling thread.
// AllowSpontaneous may run it at any time on any thread.
inline constexpr WGPUCallbackMode WGPUCallbackMode_WaitAnyOnly = 1;
inline constexpr WGPUCallbackMode WGPUCallbackMode_AllowProcessEvents = 2;
inline constexpr WGPUCallbackMode WGPUCallbackMode_AllowSpontaneous = 3;

// Every status and error enumeration declared here numbers its values from 1. A zero-initialised
// status therefore never compares equal to a Success value or to WGPUErrorType_NoError.
inline constexpr WGPURequestAdapterStatus WGPURequestAdapterStatus_Success = 1;
inline constexpr WGPURequestDeviceStatus WGPURequestDeviceStatus_Success = 1;
inline constexpr WGPUMapAsyncStatus WGPUMapAsyncStatus_Success = 1;
inline constexpr WGPUStatus WGPUStatus_Success = 1;

inline constexpr WGPUPowerPreference WGPUPowerPreference_Undefined = 0;
inline constexpr WGPUPowerPreference WGPUPowerPreference_LowPower = 1;
inline constexpr WGPUPowerPreference WGPUPowerPreference_HighPerformance = 2;

// Core asks for an adapter with the full WebGPU feature level. Compatibility also accepts adapters
// with fewer capabilities.
inline constexpr WGPUFeatureLevel WGPUFeatureLevel_Undefined = 0;
inline constexpr WGPUFeatureLevel WGPUFeatureLevel_Compatibility = 1;
inline constexpr WGPUFeatureLevel WGPUFeatureLevel_Core = 2;

// As the backendType of WGPURequestAdapterOptions, Undefined lets the library choose any backend.
// A specific value limits the request to that backend.
inline constexpr WGPUBackendType WGPUBackendType_Undefined = 0;
inline constexpr WGPUBackendType WGPUBackendType_Null = 1;
inline constexpr WGPUBackendType WGPUBackendType_WebGPU = 2;
inline constexpr WGPUBackendType WGPUBackendType_D3D11 = 3;
inline constexpr WGPUBackendType WGPUBackendType_D3D12 = 4;
inline constexpr WGPUBackendType WGPUBackendType_Metal = 5;
inline constexpr WGPUBackendType WGPUBackendType_Vulkan = 6;
inline constexpr WGPUBackendType WGPUBackendType_OpenGL = 7;
inline constexpr WGPUBackendType WGPUBackendType_OpenGLES = 8;

// These values describe an adapter in WGPUAdapterInfo.adapterType. They take no part in requesting
// one.
inline constexpr WGPUAdapterType WGPUAdapterType_DiscreteGPU = 1;
inline constexpr WGPUAdapterType WGPUAdapterType_IntegratedGPU = 2;
inline constexpr WGPUAdapterType WGPUAdapterType_CPU = 3;
inline constexpr WGPUAdapterType WGPUAdapterType_Unknown = 4;

// BindingNotUsed (0) marks the buffer part of a layout entry as unused, so a zero-filled
// WGPUBufferBindingLayout declares no buffer. Undefined (1) instead asks for the default binding
// type.
inline constexpr WGPUBufferBindingType WGPUBufferBindingType_BindingNotUsed = 0;
inline constexpr WGPUBufferBindingType WGPUBufferBindingType_Undefined = 1;
inline constexpr WGPUBufferBindingType WGPUBufferBindingType_Uniform = 2;
inline constexpr WGPUBufferBindingType WGPUBufferBindingType_Storage = 3;
// ReadOnlyStorage matches a WGSL var<storage, read>, and Storage matches one declared read_write.
inline constexpr WGPUBufferBindingType WGPUBufferBindingType_ReadOnlyStorage = 4;

// The only shader stage named here. A binding with this visibility is seen by compute shaders
// alone.
inline constexpr WGPUShaderStage WGPUShaderStage_Compute = 4;

// Without extra features, MapRead may be combined only with CopyDst. A buffer read back on the
// host is therefore filled by a buffer-to-buffer copy rather than bound as storage.
inline constexpr WGPUBufferUsage WGPUBufferUsage_MapRead = 1;
inline constexpr WGPUBufferUsage WGPUBufferUsage_MapWrite = 2;
inline constexpr WGPUBufferUsage WGPUBufferUsage_CopySrc = 4;
inline constexpr WGPUBufferUsage WGPUBufferUsage_CopyDst = 8;
inline constexpr WGPUBufferUsage WGPUBufferUsage_Index = 16;
inline constexpr WGPUBufferUsage WGPUBufferUsage_Vertex = 32;
// A buffer bound as a uniform needs Uniform, and one bound as storage needs Storage. Filling
// either with wgpuQueueWriteBuffer also needs CopyDst.
inline constexpr WGPUBufferUsage WGPUBufferUsage_Uniform = 64;
inline constexpr WGPUBufferUsage WGPUBufferUsage_Storage = 128;

// The mode must match the buffer's usage: Read only for a buffer made with MapRead, Write only for
// one made with MapWrite.
inline constexpr WGPUMapMode WGPUMapMode_Read = 1;
inline constexpr WGPUMapMode WGPUMapMode_Write = 2;

// The uncaptured-error callback reports one of the error values after NoError.
inline constexpr WGPUErrorType WGPUErrorType_NoError = 1;
inline constexpr WGPUErrorType WGPUErrorType_Validation = 2;
inline constexpr WGPUErrorType WGPUErrorType_OutOfMemory = 3;
inline constexpr WGPUErrorType WGPUErrorType_Internal = 4;
inline constexpr WGPUErrorType WGPUErrorType_Unknown = 5;

// Text travels as a pointer plus a byte count and need not end in a null byte. A message handed to
// a callback is valid only during that call and must be copied to be kept.
struct WGPUStringView {
  const char* data;
  std::size_t length;
};

// This is the head of every extension structure. A descriptor's nextInChain points at it, sType
// names the structure, and next links further ones. The embedding structure puts it first so the
// pointer can be read as the whole structure.
struct WGPUChainedStruct {
  WGPUChainedStruct* next;
  WGPUSType sType;
};

// Every asynchronous call below returns one of these. A caller that relies on callbacks in
// AllowProcessEvents mode needs it only for waiting.
struct WGPUFuture {
  std::uint64_t id;
};

// On success the callback receives a reference to the adapter, which must later be released with
// wgpuAdapterRelease.
typedef void (*WGPURequestAdapterCallback)(WGPURequestAdapterStatus status, WGPUAdapter adapter,
                                           WGPUStringView message, void* userdata1, void* userdata2);
typedef void (*WGPURequestDeviceCallback)(WGPURequestDeviceStatus status, WGPUDevice device,
                                          WGPUStringView message, void* userdata1, void* userdata2);
// userdata1 and userdata2 come back unchanged from the callback-info structure. That is how a
// static function such as GpuPhysics::onStagingMapped tells which object and which generation of
// map request a callback answers.
typedef void (*WGPUBufferMapCallback)(WGPUMapAsyncStatus status, WGPUStringView message, void* userdata1,
                                      void* userdata2);
// Receives the device's errors that no error scope captured. GpuPhysics::onUncapturedError has
// this signature.
typedef void (*WGPUUncapturedErrorCallback)(const WGPUDevice* device, WGPUErrorType type,
                                            WGPUStringView message, void* userdata1, void* userdata2);
typedef void (*WGPUDeviceLostCallback)(const WGPUDevice* device, WGPUDeviceLostReason reason,
                                       WGPUStringView message, void* userdata1, void* userdata2);

// A zero-filled descriptor asks for an instance with no extra features and default limits.
struct WGPUInstanceDescriptor {
  WGPUChainedStruct* nextInChain;
  std::size_t requiredFeatureCount;
  const WGPUInstanceFeatureName* requiredFeatures;
  const WGPUInstanceLimits* requiredLimits;
};

// nextInChain fills bytes 0 to 7, and four 4-byte fields end at 24. The 8-byte compatibleSurface
// lands there without padding, for 32 bytes in all.
struct WGPURequestAdapterOptions {
  WGPUChainedStruct* nextInChain;
  WGPUFeatureLevel featureLevel;
  WGPUPowerPreference powerPreference;
  WGPUBool forceFallbackAdapter;
  WGPUBackendType backendType;
  WGPUSurface compatibleSurface;
};

// mode takes 4 bytes at offset 8, and 4 bytes of padding move callback to 16. The two user-data
// pointers at 24 and 32 complete the 40 bytes.
struct WGPURequestAdapterCallbackInfo {
  WGPUChainedStruct* nextInChain;
  WGPUCallbackMode mode;
  WGPURequestAdapterCallback callback;
  void* userdata1;
  void* userdata2;
};

struct WGPURequestDeviceCallbackInfo {
  WGPUChainedStruct* nextInChain;
  WGPUCallbackMode mode;
  WGPURequestDeviceCallback callback;
  void* userdata1;
  void* userdata2;
};

// wgpuAdapterGetInfo fills this structure. Its string views point at memory the library owns until
// the same structure is passed to wgpuAdapterInfoFreeMembers.
struct WGPUAdapterInfo {
  WGPUChainedStruct* nextInChain;
  WGPUStringView vendor;
  WGPUStringView architecture;
  WGPUStringView device;
  WGPUStringView description;
  WGPUBackendType backendType;
  WGPUAdapterType adapterType;
  std::uint32_t vendorID;
  std::uint32_t deviceID;
  std::uint32_t subgroupMinSize;
  std::uint32_t subgroupMaxSize;
};

// wgpuAdapterGetLimits fills this structure. After maxVertexBuffers ends at 92, padding puts the
// 8-byte maxBufferSize at 96. It and maxStorageBufferBindingSize are the two values GpuPhysics
// keeps as its buffer limits.
struct WGPULimits {
  WGPUChainedStruct* nextInChain;
  std::uint32_t maxTextureDimension1D;
  std::uint32_t maxTextureDimension2D;
  std::uint32_t maxTextureDimension3D;
  std::uint32_t maxTextureArrayLayers;
  std::uint32_t maxBindGroups;
  std::uint32_t maxBindGroupsPlusVertexBuffers;
  std::uint32_t maxBindingsPerBindGroup;
  std::uint32_t maxDynamicUniformBuffersPerPipelineLayout;
  std::uint32_t maxDynamicStorageBuffersPerPipelineLayout;
  std::uint32_t maxSampledTexturesPerShaderStage;
  std::uint32_t maxSamplersPerShaderStage;
  std::uint32_t maxStorageBuffersPerShaderStage;
  std::uint32_t maxStorageTexturesPerShaderStage;
  std::uint32_t maxUniformBuffersPerShaderStage;
  std::uint64_t maxUniformBufferBindingSize;
  std::uint64_t maxStorageBufferBindingSize;
  std::uint32_t minUniformBufferOffsetAlignment;
  std::uint32_t minStorageBufferOffsetAlignment;
  std::uint32_t maxVertexBuffers;
  std::uint64_t maxBufferSize;
  std::uint32_t maxVertexAttributes;
  std::uint32_t maxVertexBufferArrayStride;
  std::uint32_t maxInterStageShaderVariables;
  std::uint32_t maxColorAttachments;
  std::uint32_t maxColorAttachmentBytesPerSample;
  std::uint32_t maxComputeWorkgroupStorageSize;
  std::uint32_t maxComputeInvocationsPerWorkgroup;
  std::uint32_t maxComputeWorkgroupSizeX;
  std::uint32_t maxComputeWorkgroupSizeY;
  std::uint32_t maxComputeWorkgroupSizeZ;
  std::uint32_t maxComputeWorkgroupsPerDimension;
  std::uint32_t maxImmediateSize;
};

struct WGPUQueueDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
};

struct WGPUDeviceLostCallbackInfo {
  WGPUChainedStruct* nextInChain;
  WGPUCallbackMode mode;
  WGPUDeviceLostCallback callback;
  void* userdata1;
  void* userdata2;
};

// Unlike the other callback infos it has no mode field, so callback sits at 8 and the structure is
// 32 bytes, not 40.
struct WGPUUncapturedErrorCallbackInfo {
  WGPUChainedStruct* nextInChain;
  WGPUUncapturedErrorCallback callback;
  void* userdata1;
  void* userdata2;
};

// The queue descriptor and both callback infos are embedded by value. A null requiredLimits gives
// the device the default limits, not the adapter's, so a design larger than those defaults needs
// the adapter's limits requested here.
struct WGPUDeviceDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  std::size_t requiredFeatureCount;
  const WGPUFeatureName* requiredFeatures;
  const WGPULimits* requiredLimits;
  WGPUQueueDescriptor defaultQueue;
  WGPUDeviceLostCallbackInfo deviceLostCallbackInfo;
  WGPUUncapturedErrorCallbackInfo uncapturedErrorCallbackInfo;
};

// Carries no code of its own. The WGSL text arrives through nextInChain pointing at a
// WGPUShaderSourceWGSL.
struct WGPUShaderModuleDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
};

// chain must come first so that a pointer to the whole structure can serve as nextInChain. code
// follows the 16-byte chain header at offset 16.
struct WGPUShaderSourceWGSL {
  WGPUChainedStruct chain;
  WGPUStringView code;
};

// With minBindingSize 0, the size check waits until dispatch. A nonzero value makes bind group
// creation reject smaller bindings.
struct WGPUBufferBindingLayout {
  WGPUChainedStruct* nextInChain;
  WGPUBufferBindingType type;
  WGPUBool hasDynamicOffset;
  std::uint64_t minBindingSize;
};

// Every layout entry carries all four binding kinds, and an entry describes just one of them.
struct WGPUSamplerBindingLayout {
  WGPUChainedStruct* nextInChain;
  WGPUSamplerBindingType type;
};

struct WGPUTextureBindingLayout {
  WGPUChainedStruct* nextInChain;
  WGPUTextureSampleType sampleType;
  WGPUTextureViewDimension viewDimension;
  WGPUBool multisampled;
};

struct WGPUStorageTextureBindingLayout {
  WGPUChainedStruct* nextInChain;
  WGPUStorageTextureAccess access;
  WGPUTextureFormat format;
  WGPUTextureViewDimension viewDimension;
};

// The entry numbers the @binding it describes within its group, and visibility says which stages
// see it.
struct WGPUBindGroupLayoutEntry {
  WGPUChainedStruct* nextInChain;
  std::uint32_t binding;
  WGPUShaderStage visibility;
  std::uint32_t bindingArraySize;
  WGPUBufferBindingLayout buffer;
  WGPUSamplerBindingLayout sampler;
  WGPUTextureBindingLayout texture;
  WGPUStorageTextureBindingLayout storageTexture;
};

// The library reads entries only during the create call, so the array may live on the caller's
// stack.
struct WGPUBindGroupLayoutDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  std::size_t entryCount;
  const WGPUBindGroupLayoutEntry* entries;
};

// Each layout's index in bindGroupLayouts is its @group number in the shader. A shader that reads
// the grid in group 1 therefore needs two layouts here.
struct WGPUPipelineLayoutDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  std::size_t bindGroupLayoutCount;
  const WGPUBindGroupLayout* bindGroupLayouts;
  std::uint32_t immediateSize;
};

// entryPoint names the @compute function. Passing null with constantCount 0 overrides no pipeline
// constants.
struct WGPUComputeState {
  WGPUChainedStruct* nextInChain;
  WGPUShaderModule module;
  WGPUStringView entryPoint;
  std::size_t constantCount;
  const WGPUConstantEntry* constants;
};

// compute is embedded by value at 32, after the 8-byte layout at 24, and its 48 bytes bring the
// total to 80. A null layout asks the library to derive one from the shader.
struct WGPUComputePipelineDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  WGPUPipelineLayout layout;
  WGPUComputeState compute;
};

// size is in bytes. mappedAtCreation requires a size that is a multiple of 4.
struct WGPUBufferDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  WGPUBufferUsage usage;
  std::uint64_t size;
  WGPUBool mappedAtCreation;
};

// binding must match a layout entry's number, and offset must meet the device's minimum offset
// alignment. size may be WGPU_WHOLE_SIZE.
struct WGPUBindGroupEntry {
  WGPUChainedStruct* nextInChain;
  std::uint32_t binding;
  WGPUBuffer buffer;
  std::uint64_t offset;
  std::uint64_t size;
  WGPUSampler sampler;
  WGPUTextureView textureView;
};

struct WGPUBindGroupDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  WGPUBindGroupLayout layout;
  std::size_t entryCount;
  const WGPUBindGroupEntry* entries;
};

struct WGPUCommandEncoderDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
};

// A null timestampWrites records no timing for the pass.
struct WGPUComputePassDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  const WGPUPassTimestampWrites* timestampWrites;
};

struct WGPUCommandBufferDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
};

// The two user-data pointers let a static map callback find the object and the request it belongs
// to.
struct WGPUBufferMapCallbackInfo {
  WGPUChainedStruct* nextInChain;
  WGPUCallbackMode mode;
  WGPUBufferMapCallback callback;
  void* userdata1;
  void* userdata2;
};

// A null descriptor gives an instance with default settings.
WGPUInstance wgpuCreateInstance(const WGPUInstanceDescriptor* descriptor);
WGPUFuture wgpuInstanceRequestAdapter(WGPUInstance instance, const WGPURequestAdapterOptions* options,
                                      WGPURequestAdapterCallbackInfo callbackInfo);
// Runs the callbacks that are ready in AllowProcessEvents mode, on the calling thread, and returns
// without waiting for more.
void wgpuInstanceProcessEvents(WGPUInstance instance);
void wgpuInstanceRelease(WGPUInstance instance);

WGPUStatus wgpuAdapterGetInfo(WGPUAdapter adapter, WGPUAdapterInfo* info);
void wgpuAdapterInfoFreeMembers(WGPUAdapterInfo adapterInfo);
// Copies the adapter's limits into the caller's structure. It returns a status other than
// WGPUStatus_Success when it cannot.
WGPUStatus wgpuAdapterGetLimits(WGPUAdapter adapter, WGPULimits* limits);
WGPUFuture wgpuAdapterRequestDevice(WGPUAdapter adapter, const WGPUDeviceDescriptor* descriptor,
                                    WGPURequestDeviceCallbackInfo callbackInfo);
void wgpuAdapterRelease(WGPUAdapter adapter);

// The queue comes back as its own reference, which needs its own wgpuQueueRelease apart from the
// device's.
WGPUQueue wgpuDeviceGetQueue(WGPUDevice device);
// Pipelines keep what they need from the module, so it can be released once they are created.
WGPUShaderModule wgpuDeviceCreateShaderModule(WGPUDevice device,
                                              const WGPUShaderModuleDescriptor* descriptor);
void wgpuShaderModuleRelease(WGPUShaderModule shaderModule);
WGPUBindGroupLayout wgpuDeviceCreateBindGroupLayout(WGPUDevice device,
                                                    const WGPUBindGroupLayoutDescriptor* descriptor);
void wgpuBindGroupLayoutRelease(WGPUBindGroupLayout bindGroupLayout);
WGPUPipelineLayout wgpuDeviceCreatePipelineLayout(WGPUDevice device,
                                                  const WGPUPipelineLayoutDescriptor* descriptor);
void wgpuPipelineLayoutRelease(WGPUPipelineLayout pipelineLayout);
WGPUComputePipeline wgpuDeviceCreateComputePipeline(WGPUDevice device,
                                                    const WGPUComputePipelineDescriptor* descriptor);
void wgpuComputePipelineRelease(WGPUComputePipeline computePipeline);
// Every new buffer reads as zeros until something is written to it.
WGPUBuffer wgpuDeviceCreateBuffer(WGPUDevice device, const WGPUBufferDescriptor* descriptor);
void wgpuBufferRelease(WGPUBuffer buffer);
// offset must be a multiple of 8 and size a multiple of 4. Once the callback reports Success,
// wgpuBufferGetConstMappedRange may be called. The GPU cannot use the buffer until it is unmapped.
WGPUFuture wgpuBufferMapAsync(WGPUBuffer buffer, WGPUMapMode mode, std::size_t offset, std::size_t size,
                              WGPUBufferMapCallbackInfo callbackInfo);
// The pointer stays valid only until wgpuBufferUnmap, so the data must be copied out first.
const void* wgpuBufferGetConstMappedRange(WGPUBuffer buffer, std::size_t offset, std::size_t size);
// Also cancels a map still pending. Its callback then reports a status other than Success.
void wgpuBufferUnmap(WGPUBuffer buffer);
WGPUBindGroup wgpuDeviceCreateBindGroup(WGPUDevice device, const WGPUBindGroupDescriptor* descriptor);
void wgpuBindGroupRelease(WGPUBindGroup bindGroup);
// The data is copied at call time, so the host memory can be reused at once. Offset and size must
// be multiples of 4. The write lands before any command buffer submitted later on this queue.
void wgpuQueueWriteBuffer(WGPUQueue queue, WGPUBuffer buffer, std::uint64_t bufferOffset, const void* data,
                          std::size_t size);
void wgpuQueueSubmit(WGPUQueue queue, std::size_t commandCount, const WGPUCommandBuffer* commands);
void wgpuQueueRelease(WGPUQueue queue);
WGPUCommandEncoder wgpuDeviceCreateCommandEncoder(WGPUDevice device,
                                                  const WGPUCommandEncoderDescriptor* descriptor);
WGPUComputePassEncoder wgpuCommandEncoderBeginComputePass(WGPUCommandEncoder commandEncoder,
                                                          const WGPUComputePassDescriptor* descriptor);
void wgpuComputePassEncoderSetPipeline(WGPUComputePassEncoder computePassEncoder,
                                       WGPUComputePipeline pipeline);
// groupIndex must match the @group of the shader's bindings. The group stays bound for later
// dispatches in the pass until replaced.
void wgpuComputePassEncoderSetBindGroup(WGPUComputePassEncoder computePassEncoder, std::uint32_t groupIndex,
                                        WGPUBindGroup group, std::size_t dynamicOffsetCount,
                                        const std::uint32_t* dynamicOffsets);
// Counts are workgroups, not invocations. workgroupsFor converts an item count, so 1000 stones
// give (1000 + 255) / 256 = 4. Each count must stay within maxComputeWorkgroupsPerDimension.
void wgpuComputePassEncoderDispatchWorkgroups(WGPUComputePassEncoder computePassEncoder,
                                              std::uint32_t workgroupCountX, std::uint32_t workgroupCountY,
                                              std::uint32_t workgroupCountZ);
// A pass must end before its encoder can record a copy or be finished.
void wgpuComputePassEncoderEnd(WGPUComputePassEncoder computePassEncoder);
void wgpuComputePassEncoderRelease(WGPUComputePassEncoder computePassEncoder);
// Offsets and size must be multiples of 4. The source needs CopySrc and the destination CopyDst,
// and they may not be the same buffer.
void wgpuCommandEncoderCopyBufferToBuffer(WGPUCommandEncoder commandEncoder, WGPUBuffer source,
                                          std::uint64_t sourceOffset, WGPUBuffer destination,
                                          std::uint64_t destinationOffset, std::uint64_t size);
// Finishing uses up the encoder, but it still needs wgpuCommandEncoderRelease. The command buffer
// needs wgpuCommandBufferRelease after it is submitted.
WGPUCommandBuffer wgpuCommandEncoderFinish(WGPUCommandEncoder commandEncoder,
                                           const WGPUCommandBufferDescriptor* descriptor);
void wgpuCommandBufferRelease(WGPUCommandBuffer commandBuffer);
void wgpuCommandEncoderRelease(WGPUCommandEncoder commandEncoder);
void wgpuDeviceRelease(WGPUDevice device);

}  // extern "C"

// Layout checks against the library's x86-64 build.
#define QUARNEL_WGPU_LAYOUT(type, size)                 \
  static_assert(sizeof(type) == (size), #type " size"); \
  static_assert(alignof(type) == 8, #type " alignment")
// The failure message names the type and field, so a broken build points directly at the offset
// that moved.
#define QUARNEL_WGPU_AT(type, field, offset) \
  static_assert(offsetof(type, field) == (offset), #type "." #field)

QUARNEL_WGPU_LAYOUT(WGPUStringView, 16);
QUARNEL_WGPU_AT(WGPUStringView, data, 0);
QUARNEL_WGPU_AT(WGPUStringView, length, 8);

// sType is 4 bytes at 8. Padding to 16 keeps every field after an embedded chain header 8-aligned.
QUARNEL_WGPU_LAYOUT(WGPUChainedStruct, 16);
QUARNEL_WGPU_AT(WGPUChainedStruct, next, 0);
QUARNEL_WGPU_AT(WGPUChainedStruct, sType, 8);

QUARNEL_WGPU_LAYOUT(WGPUFuture, 8);
QUARNEL_WGPU_AT(WGPUFuture, id, 0);

QUARNEL_WGPU_LAYOUT(WGPUInstanceDescriptor, 32);
QUARNEL_WGPU_AT(WGPUInstanceDescriptor, nextInChain, 0);
QUARNEL_WGPU_AT(WGPUInstanceDescriptor, requiredFeatureCount, 8);
QUARNEL_WGPU_AT(WGPUInstanceDescriptor, requiredFeatures, 16);
QUARNEL_WGPU_AT(WGPUInstanceDescriptor, requiredLimits, 24);

QUARNEL_WGPU_LAYOUT(WGPURequestAdapterOptions, 32);
QUARNEL_WGPU_AT(WGPURequestAdapterOptions, nextInChain, 0);
QUARNEL_WGPU_AT(WGPURequestAdapterOptions, featureLevel, 8);
QUARNEL_WGPU_AT(WGPURequestAdapterOptions, powerPreference, 12);
QUARNEL_WGPU_AT(WGPURequestAdapterOptions, forceFallbackAdapter, 16);
QUARNEL_WGPU_AT(WGPURequestAdapterOptions, backendType, 20);
QUARNEL_WGPU_AT(WGPURequestAdapterOptions, compatibleSurface, 24);

QUARNEL_WGPU_LAYOUT(WGPURequestAdapterCallbackInfo, 40);
QUARNEL_WGPU_AT(WGPURequestAdapterCallbackInfo, nextInChain, 0);
QUARNEL_WGPU_AT(WGPURequestAdapterCallbackInfo, mode, 8);
QUARNEL_WGPU_AT(WGPURequestAdapterCallbackInfo, callback, 16);
QUARNEL_WGPU_AT(WGPURequestAdapterCallbackInfo, userdata1, 24);
QUARNEL_WGPU_AT(WGPURequestAdapterCallbackInfo, userdata2, 32);

QUARNEL_WGPU_LAYOUT(WGPURequestDeviceCallbackInfo, 40);
QUARNEL_WGPU_AT(WGPURequestDeviceCallbackInfo, nextInChain, 0);
QUARNEL_WGPU_AT(WGPURequestDeviceCallbackInfo, mode, 8);
QUARNEL_WGPU_AT(WGPURequestDeviceCallbackInfo, callback, 16);
QUARNEL_WGPU_AT(WGPURequestDeviceCallbackInfo, userdata1, 24);
QUARNEL_WGPU_AT(WGPURequestDeviceCallbackInfo, userdata2, 32);

QUARNEL_WGPU_LAYOUT(WGPUAdapterInfo, 96);
QUARNEL_WGPU_AT(WGPUAdapterInfo, nextInChain, 0);
QUARNEL_WGPU_AT(WGPUAdapterInfo, vendor, 8);
QUARNEL_WGPU_AT(WGPUAdapterInfo, architecture, 24);
QUARNEL_WGPU_AT(WGPUAdapterInfo, device, 40);
QUARNEL_WGPU_AT(WGPUAdapterInfo, description, 56);
QUARNEL_WGPU_AT(WGPUAdapterInfo, backendType, 72);
QUARNEL_WGPU_AT(WGPUAdapterInfo, adapterType, 76);
QUARNEL_WGPU_AT(WGPUAdapterInfo, vendorID, 80);
QUARNEL_WGPU_AT(WGPUAdapterInfo, deviceID, 84);
QUARNEL_WGPU_AT(WGPUAdapterInfo, subgroupMinSize, 88);
QUARNEL_WGPU_AT(WGPUAdapterInfo, subgroupMaxSize, 92);

// 48 plus the 24-byte queue descriptor puts deviceLostCallbackInfo at 72. Its 40 bytes put
// uncapturedErrorCallbackInfo at 112, and that structure's 32 bytes end the descriptor at 144.
QUARNEL_WGPU_LAYOUT(WGPUDeviceDescriptor, 144);
QUARNEL_WGPU_AT(WGPUDeviceDescriptor, nextInChain, 0);
QUARNEL_WGPU_AT(WGPUDeviceDescriptor, label, 8);
QUARNEL_WGPU_AT(WGPUDeviceDescriptor, requiredFeatureCount, 24);
QUARNEL_WGPU_AT(WGPUDeviceDescriptor, requiredFeatures, 32);
QUARNEL_WGPU_AT(WGPUDeviceDescriptor, requiredLimits, 40);
QUARNEL_WGPU_AT(WGPUDeviceDescriptor, defaultQueue, 48);
QUARNEL_WGPU_AT(WGPUDeviceDescriptor, deviceLostCallbackInfo, 72);
QUARNEL_WGPU_AT(WGPUDeviceDescriptor, uncapturedErrorCallbackInfo, 112);

QUARNEL_WGPU_LAYOUT(WGPUQueueDescriptor, 24);
QUARNEL_WGPU_AT(WGPUQueueDescriptor, nextInChain, 0);
QUARNEL_WGPU_AT(WGPUQueueDescriptor, label, 8);

QUARNEL_WGPU_LAYOUT(WGPUDeviceLostCallbackInfo, 40);
QUARNEL_WGPU_AT(WGPUDeviceLostCallbackInfo, nextInChain, 0);
QUARNEL_WGPU_AT(WGPUDeviceLostCallbackInfo, mode, 8);
QUARNEL_WGPU_AT(WGPUDeviceLostCallbackInfo, callback, 16);
QUARNEL_WGPU_AT(WGPUDeviceLostCallbackInfo, userdata1, 24);
QUARNEL_WGPU_AT(WGPUDeviceLostCallbackInfo, userdata2, 32);

QUARNEL_WGPU_LAYOUT(WGPUUncapturedErrorCallbackInfo, 32);
QUARNEL_WGPU_AT(WGPUUncapturedErrorCallbackInfo, nextInChain, 0);
QUARNEL_WGPU_AT(WGPUUncapturedErrorCallbackInfo, callback, 8);
QUARNEL_WGPU_AT(WGPUUncapturedErrorCallbackInfo, userdata1, 16);
QUARNEL_WGPU_AT(WGPUUncapturedErrorCallbackInfo, userdata2, 24);

QUARNEL_WGPU_LAYOUT(WGPUShaderModuleDescriptor, 24);
QUARNEL_WGPU_AT(WGPUShaderModuleDescriptor, nextInChain, 0);
QUARNEL_WGPU_AT(WGPUShaderModuleDescriptor, label, 8);

QUARNEL_WGPU_LAYOUT(WGPUShaderSourceWGSL, 32);
QUARNEL_WGPU_AT(WGPUShaderSourceWGSL, chain, 0);
QUARNEL_WGPU_AT(WGPUShaderSourceWGSL, code, 16);

// The trace runs as follows. binding ends at 12 and is padded so the 8-byte visibility sits at 16.
// bindingArraySize is padded to 32, where the 24-byte buffer part ends at 56. Then come the
// 16-byte sampler part ending at 72, the 24-byte texture part ending at 96, and the 24-byte
// storage-texture part ending at 120.
QUARNEL_WGPU_LAYOUT(WGPUBindGroupLayoutEntry, 120);
QUARNEL_WGPU_AT(WGPUBindGroupLayoutEntry, nextInChain, 0);
QUARNEL_WGPU_AT(WGPUBindGroupLayoutEntry, binding, 8);
QUARNEL_WGPU_AT(WGPUBindGroupLayoutEntry, visibility, 16);
QUARNEL_WGPU_AT(WGPUBindGroupLayoutEntry, bindingArraySize, 24);
QUARNEL_WGPU_AT(WGPUBindGroupLayoutEntry, buffer, 32);
QUARNEL_WGPU_AT(WGPUBindGroupLayoutEntry, sampler, 56);
QUARNEL_WGPU_AT(WGPUBindGroupLayoutEntry, texture, 72);
QUARNEL_WGPU_AT(WGPUBindGroupLayoutEntry, storageTexture, 96);

QUARNEL_WGPU_LAYOUT(WGPUBufferBindingLayout, 24);
QUARNEL_WGPU_AT(WGPUBufferBindingLayout, nextInChain, 0);
QUARNEL_WGPU_AT(WGPUBufferBindingLayout, type, 8);
QUARNEL_WGPU_AT(WGPUBufferBindingLayout, hasDynamicOffset, 12);
QUARNEL_WGPU_AT(WGPUBufferBindingLayout, minBindingSize, 16);

QUARNEL_WGPU_LAYOUT(WGPUSamplerBindingLayout, 16);
QUARNEL_WGPU_AT(WGPUSamplerBindingLayout, nextInChain, 0);
QUARNEL_WGPU_AT(WGPUSamplerBindingLayout, type, 8);

// sampleType, viewDimension and multisampled fill 8 to 20. Tail padding rounds the structure to 24
// for its 8-byte alignment.
QUARNEL_WGPU_LAYOUT(WGPUTextureBindingLayout, 24);
QUARNEL_WGPU_AT(WGPUTextureBindingLayout, nextInChain, 0);
QUARNEL_WGPU_AT(WGPUTextureBindingLayout, sampleType, 8);
QUARNEL_WGPU_AT(WGPUTextureBindingLayout, viewDimension, 12);
QUARNEL_WGPU_AT(WGPUTextureBindingLayout, multisampled, 16);

QUARNEL_WGPU_LAYOUT(WGPUStorageTextureBindingLayout, 24);
QUARNEL_WGPU_AT(WGPUStorageTextureBindingLayout, nextInChain, 0);
QUARNEL_WGPU_AT(WGPUStorageTextureBindingLayout, access, 8);
QUARNEL_WGPU_AT(WGPUStorageTextureBindingLayout, format, 12);
QUARNEL_WGPU_AT(WGPUStorageTextureBindingLayout, viewDimension, 16);

QUARNEL_WGPU_LAYOUT(WGPUBindGroupLayoutDescriptor, 40);
QUARNEL_WGPU_AT(WGPUBindGroupLayoutDescriptor, nextInChain, 0);
QUARNEL_WGPU_AT(WGPUBindGroupLayoutDescriptor, label, 8);
QUARNEL_WGPU_AT(WGPUBindGroupLayoutDescriptor, entryCount, 24);
QUARNEL_WGPU_AT(WGPUBindGroupLayoutDescriptor, entries, 32);

QUARNEL_WGPU_LAYOUT(WGPUPipelineLayoutDescriptor, 48);
QUARNEL_WGPU_AT(WGPUPipelineLayoutDescriptor, nextInChain, 0);
QUARNEL_WGPU_AT(WGPUPipelineLayoutDescriptor, label, 8);
QUARNEL_WGPU_AT(WGPUPipelineLayoutDescriptor, bindGroupLayoutCount, 24);
QUARNEL_WGPU_AT(WGPUPipelineLayoutDescriptor, bindGroupLayouts, 32);
// immediateSize takes 4 bytes at 40, and 4 bytes of tail padding make 48.
QUARNEL_WGPU_AT(WGPUPipelineLayoutDescriptor, immediateSize, 40);

QUARNEL_WGPU_LAYOUT(WGPUComputePipelineDescriptor, 80);
QUARNEL_WGPU_AT(WGPUComputePipelineDescriptor, nextInChain, 0);
QUARNEL_WGPU_AT(WGPUComputePipelineDescriptor, label, 8);
QUARNEL_WGPU_AT(WGPUComputePipelineDescriptor, layout, 24);
QUARNEL_WGPU_AT(WGPUComputePipelineDescriptor, compute, 32);

QUARNEL_WGPU_LAYOUT(WGPUComputeState, 48);
QUARNEL_WGPU_AT(WGPUComputeState, nextInChain, 0);
QUARNEL_WGPU_AT(WGPUComputeState, module, 8);
QUARNEL_WGPU_AT(WGPUComputeState, entryPoint, 16);
QUARNEL_WGPU_AT(WGPUComputeState, constantCount, 32);
QUARNEL_WGPU_AT(WGPUComputeState, constants, 40);

QUARNEL_WGPU_LAYOUT(WGPUBufferDescriptor, 48);
QUARNEL_WGPU_AT(WGPUBufferDescriptor, nextInChain, 0);
QUARNEL_WGPU_AT(WGPUBufferDescriptor, label, 8);
QUARNEL_WGPU_AT(WGPUBufferDescriptor, usage, 24);
QUARNEL_WGPU_AT(WGPUBufferDescriptor, size, 32);
// mappedAtCreation takes 4 bytes at 40, and tail padding brings the structure to 48.
QUARNEL_WGPU_AT(WGPUBufferDescriptor, mappedAtCreation, 40);

QUARNEL_WGPU_LAYOUT(WGPUBindGroupEntry, 56);
QUARNEL_WGPU_AT(WGPUBindGroupEntry, nextInChain, 0);
QUARNEL_WGPU_AT(WGPUBindGroupEntry, binding, 8);
QUARNEL_WGPU_AT(WGPUBindGroupEntry, buffer, 16);
QUARNEL_WGPU_AT(WGPUBindGroupEntry, offset, 24);
QUARNEL_WGPU_AT(WGPUBindGroupEntry, size, 32);
QUARNEL_WGPU_AT(WGPUBindGroupEntry, sampler, 40);
QUARNEL_WGPU_AT(WGPUBindGroupEntry, textureView, 48);

QUARNEL_WGPU_LAYOUT(WGPUBindGroupDescriptor, 48);
QUARNEL_WGPU_AT(WGPUBindGroupDescriptor, nextInChain, 0);
QUARNEL_WGPU_AT(WGPUBindGroupDescriptor, label, 8);
QUARNEL_WGPU_AT(WGPUBindGroupDescriptor, layout, 24);
QUARNEL_WGPU_AT(WGPUBindGroupDescriptor, entryCount, 32);
QUARNEL_WGPU_AT(WGPUBindGroupDescriptor, entries, 40);

QUARNEL_WGPU_LAYOUT(WGPUCommandEncoderDescriptor, 24);
QUARNEL_WGPU_AT(WGPUCommandEncoderDescriptor, nextInChain, 0);
QUARNEL_WGPU_AT(WGPUCommandEncoderDescriptor, label, 8);

QUARNEL_WGPU_LAYOUT(WGPUComputePassDescriptor, 32);
QUARNEL_WGPU_AT(WGPUComputePassDescriptor, nextInChain, 0);
QUARNEL_WGPU_AT(WGPUComputePassDescriptor, label, 8);
QUARNEL_WGPU_AT(WGPUComputePassDescriptor, timestampWrites, 24);

QUARNEL_WGPU_LAYOUT(WGPUCommandBufferDescriptor, 24);
QUARNEL_WGPU_AT(WGPUCommandBufferDescriptor, nextInChain, 0);
QUARNEL_WGPU_AT(WGPUCommandBufferDescriptor, label, 8);

QUARNEL_WGPU_LAYOUT(WGPUBufferMapCallbackInfo, 40);
QUARNEL_WGPU_AT(WGPUBufferMapCallbackInfo, nextInChain, 0);
QUARNEL_WGPU_AT(WGPUBufferMapCallbackInfo, mode, 8);
QUARNEL_WGPU_AT(WGPUBufferMapCallbackInfo, callback, 16);
QUARNEL_WGPU_AT(WGPUBufferMapCallbackInfo, userdata1, 24);
QUARNEL_WGPU_AT(WGPUBufferMapCallbackInfo, userdata2, 32);

QUARNEL_WGPU_LAYOUT(WGPULimits, 152);
QUARNEL_WGPU_AT(WGPULimits, nextInChain, 0);
QUARNEL_WGPU_AT(WGPULimits, maxTextureDimension1D, 8);
QUARNEL_WGPU_AT(WGPULimits, maxTextureDimension2D, 12);
QUARNEL_WGPU_AT(WGPULimits, maxTextureDimension3D, 16);
QUARNEL_WGPU_AT(WGPULimits, maxTextureArrayLayers, 20);
QUARNEL_WGPU_AT(WGPULimits, maxBindGroups, 24);
QUARNEL_WGPU_AT(WGPULimits, maxBindGroupsPlusVertexBuffers, 28);
QUARNEL_WGPU_AT(WGPULimits, maxBindingsPerBindGroup, 32);
QUARNEL_WGPU_AT(WGPULimits, maxDynamicUniformBuffersPerPipelineLayout, 36);
QUARNEL_WGPU_AT(WGPULimits, maxDynamicStorageBuffersPerPipelineLayout, 40);
QUARNEL_WGPU_AT(WGPULimits, maxSampledTexturesPerShaderStage, 44);
QUARNEL_WGPU_AT(WGPULimits, maxSamplersPerShaderStage, 48);
QUARNEL_WGPU_AT(WGPULimits, maxStorageBuffersPerShaderStage, 52);
QUARNEL_WGPU_AT(WGPULimits, maxStorageTexturesPerShaderStage, 56);
QUARNEL_WGPU_AT(WGPULimits, maxUniformBuffersPerShaderStage, 60);
QUARNEL_WGPU_AT(WGPULimits, maxUniformBufferBindingSize, 64);
QUARNEL_WGPU_AT(WGPULimits, maxStorageBufferBindingSize, 72);
QUARNEL_WGPU_AT(WGPULimits, minUniformBufferOffsetAlignment, 80);
QUARNEL_WGPU_AT(WGPULimits, minStorageBufferOffsetAlignment, 84);
QUARNEL_WGPU_AT(WGPULimits, maxVertexBuffers, 88);
QUARNEL_WGPU_AT(WGPULimits, maxBufferSize, 96);
QUARNEL_WGPU_AT(WGPULimits, maxVertexAttributes, 104);
QUARNEL_WGPU_AT(WGPULimits, maxVertexBufferArrayStride, 108);
QUARNEL_WGPU_AT(WGPULimits, maxInterStageShaderVariables, 112);
QUARNEL_WGPU_AT(WGPULimits, maxColorAttachments, 116);
QUARNEL_WGPU_AT(WGPULimits, maxColorAttachmentBytesPerSample, 120);
QUARNEL_WGPU_AT(WGPULimits, maxComputeWorkgroupStorageSize, 124);
QUARNEL_WGPU_AT(WGPULimits, maxComputeInvocationsPerWorkgroup, 128);
QUARNEL_WGPU_AT(WGPULimits, maxComputeWorkgroupSizeX, 132);
QUARNEL_WGPU_AT(WGPULimits, maxComputeWorkgroupSizeY, 136);
QUARNEL_WGPU_AT(WGPULimits, maxComputeWorkgroupSizeZ, 140);
QUARNEL_WGPU_AT(WGPULimits, maxComputeWorkgroupsPerDimension, 144);
// The last limit at 148 plus its 4 bytes gives 152, already a multiple of 8, so no tail padding is
// added.
QUARNEL_WGPU_AT(WGPULimits, maxImmediateSize, 148);

#undef QUARNEL_WGPU_AT
#undef QUARNEL_WGPU_LAYOUT
