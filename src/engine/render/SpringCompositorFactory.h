#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/render/CompositorError.h"
#include "engine/render/SpringCompositor.h"

namespace lumaquill {

// One compositor backend the program may start: which one, and how. `start` builds it and throws
// CompositorError when it cannot start (no GPU, shaders rejected); it is called at most once.
struct CompositorCandidate {
    RenderBackend backend = RenderBackend::cpu;
    std::function<std::shared_ptr<SpringCompositor>()> start;
};

// The backend with its built-in shaders (GlSpringCompositor or CpuSpringCompositor).
CompositorCandidate compositorCandidate(RenderBackend backend);

// The backends the program tries, in order, from the value of LUMAQUILL_RENDERER (nullptr when it
// is not set) and whether the machine has a real GPU (an EGL device that is not Mesa's software
// one):
//   "cpu"            the CPU backend only;
//   "gpu"            the GL backend, then the CPU backend should GL fail to start;
//   anything else    with a real GPU as "gpu"; without one the CPU backend only (a software GL
//                    rasteriser is several times slower than the CPU backend).
std::vector<RenderBackend> compositorOrder(const char* rendererVariable, bool hardwareGpu);

// Starts the candidates in order and returns the first that starts. The errors of those that
// failed before it are appended to `skipped` when given. When none starts, throws the error of
// the first candidate (CompositorError::metalUnavailable for an empty list).
std::shared_ptr<SpringCompositor> startFirstCompositor(const std::vector<CompositorCandidate>& candidates,
                                                       std::vector<CompositorError>* skipped = nullptr);

// The program's compositor: the backends of compositorOrder() for this process's environment and
// machine (the GPU is probed once per process), started in order. With the CPU backend last in
// every order, it does not fail in practice; it throws CompositorError only when every candidate
// does. Any thread.
std::shared_ptr<SpringCompositor> makeSpringCompositor(std::vector<CompositorError>* skipped = nullptr);

}  // namespace lumaquill
