#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/camera/CameraFrameState.h"
#include "engine/model/SOPStep.h"
#include "engine/model/SpringZoomSettings.h"
#include "engine/render/SpringCompositor.h"

namespace lumaquill {

class SpringCompositor;
class SourceTexture;

// What exportVisualSOPBundle wrote.
struct VisualSOPBundleResult {
    std::filesystem::path directoryURL;
    std::filesystem::path markdownURL;  // directoryURL / "sop.md"
    std::filesystem::path htmlURL;      // directoryURL / "sop.html"
    std::int64_t screenshotCount = 0;   // distinct step numbers that got a screenshot

    friend bool operator==(const VisualSOPBundleResult&, const VisualSOPBundleResult&) = default;
};

// Writes a step-by-step guide folder: steps/step-NN.png (1280 x 800, one per step number, rendered
// with the camera of the step's moment), sop.md and sop.html. Screenshots are made only when a
// compositor, a texture and a non-empty timeline (one state per 1/60 s) are given; a step whose
// image cannot be rendered or encoded simply has none. Every file is written under a temporary
// name beside its place and all are moved into place together at the end (a link at a file's
// place is replaced, never written through), so a failure part-way leaves an earlier guide in the
// folder as it was and no temporary file. Synchronous; renders on the calling thread. File-system
// failures are passed on as std::filesystem::filesystem_error with the system's text.
VisualSOPBundleResult exportVisualSOPBundle(
    const std::filesystem::path& to, const std::string& projectTitle, const std::string& languageName,
    const std::vector<SOPStep>& steps, const SpringCompositor* compositor, const SourceTexture* sourceTexture,
    const std::vector<CameraFrameState>& timeline, const SpringZoomSettings& settings);

// The parts of the bundle, exposed for the studio and for tests.
namespace sopbundle {

// Index of the timeline entry for a step at `timestamp` seconds: nearest 60-per-second frame,
// halves away from zero, clamped to 0..count-1. count must be at least 1.
std::size_t timelineIndex(double timestamp, std::size_t count);
// "steps/step-07.png", "steps/step-123.png".
std::string screenshotPath(std::int64_t stepNumber);
// & < > and double quote escaped, in that order.
std::string escapeHTML(const std::string& text);

using ScreenshotMap = std::vector<std::pair<std::int64_t, std::string>>;  // step number -> relative path
// The footer names the compositor that drew the screenshots: "OpenGL ES spring-zoom captures" or,
// from the CPU compositor, "CPU-rendered spring-zoom captures".
std::string markdown(const std::string& projectTitle, const std::string& languageName,
                     const std::vector<SOPStep>& steps, const ScreenshotMap& screenshots,
                     RenderBackend renderer = RenderBackend::gpu);
std::string html(const std::string& projectTitle, const std::string& languageName,
                 const std::vector<SOPStep>& steps, const ScreenshotMap& screenshots);

}  // namespace sopbundle

}  // namespace lumaquill
