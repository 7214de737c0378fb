/*
 * Picks and starts the program's compositor backend. compositorOrder turns the LUMAQUILL_RENDERER
 * value and a one-time GPU probe into an ordered list of backends, compositorCandidate wraps each
 * backend in a lambda that constructs it, and startFirstCompositor calls those lambdas in order
 * until one yields a compositor, collecting the CompositorErrors of the ones that throw.
 */
#include "engine/render/SpringCompositorFactory.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "engine/render/CpuSpringCompositor.h"
#include "engine/render/GlSpringCompositor.h"
#include "engine/render/RenderCore.h"

namespace lumaquill {

CompositorCandidate compositorCandidate(RenderBackend backend) {
    if (backend == RenderBackend::gpu) {
        return {backend, [] { return std::make_shared<GlSpringCompositor>(); }};
    }
    return {backend, [] { return std::make_shared<CpuSpringCompositor>(); }};
}

std::vector<RenderBackend> compositorOrder(const char* rendererVariable, bool hardwareGpu) {
    const std::string_view value = rendererVariable != nullptr ? rendererVariable : "";
    if (value == "cpu") return {RenderBackend::cpu};
    // Any value other than "cpu" or "gpu", including an unset variable, leaves the choice to the
    // probe result.
    if (value == "gpu" || hardwareGpu) return {RenderBackend::gpu, RenderBackend::cpu};
    return {RenderBackend::cpu};
}

std::shared_ptr<SpringCompositor> startFirstCompositor(const std::vector<CompositorCandidate>& candidates,
                                                       std::vector<CompositorError>* skipped) {
    std::optional<CompositorError> first;
    for (const CompositorCandidate& candidate : candidates) {
        try {
            // A start that returns null without throwing is passed over, and no error is recorded
            // for it.
            if (auto compositor = candidate.start()) return compositor;
        } catch (const CompositorError& error) {
            if (!first) first = error;
            if (skipped != nullptr) skipped->push_back(error);
        }
    }
    // Only the first failure is rethrown. When the list is empty or every start returned null,
    // metalUnavailable is thrown instead.
    throw first.value_or(CompositorError::metalUnavailable());
}

std::shared_ptr<SpringCompositor> makeSpringCompositor(std::vector<CompositorError>* skipped) {
    const char* variable = std::getenv("LUMAQUILL_RENDERER");
    const std::string_view value = variable != nullptr ? variable : "";
    // The probe opens EGL, so it is skipped when the variable decides alone. Devices do not
    // change while the program runs.
    bool hardwareGpu = false;
    if (value != "cpu" && value != "gpu") {
        // A function-local static, so the probe runs once per process, and its initialisation is
        // serialised across threads.
        static const bool probed = render_detail::hardwareGpuAvailable();
        hardwareGpu = probed;
    }
    std::vector<CompositorCandidate> candidates;
    for (RenderBackend backend : compositorOrder(variable, hardwareGpu)) {
        candidates.push_back(compositorCandidate(backend));
    }
    return startFirstCompositor(candidates, skipped);
}

}  // namespace lumaquill
