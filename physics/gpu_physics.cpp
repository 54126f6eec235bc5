#include "physics/gpu_physics.h"

GpuPhysics::GpuPhysics() { init(); }
GpuPhysics::~GpuPhysics() { releaseAll(); }
void GpuPhysics::init() {}
void GpuPhysics::releaseAll() {}
void GpuPhysics::upload(const std::vector<float>&, const cv::Mat&, const cv::Mat&) {}
void GpuPhysics::step(const Params&) {}
std::vector<float> GpuPhysics::readBack() { return hostStones; }
void GpuPhysics::onRequestDone(std::uint32_t, void*, WGPUStringView, void*, void*) {}
void GpuPhysics::onStagingMapped(WGPUMapAsyncStatus, WGPUStringView, void*, void*) {}
