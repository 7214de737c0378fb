/*
 * Builds a step guide from recorded steps: helpers turn the steps into Markdown and a standalone
 * HTML page, and exportVisualSOPBundle renders one PNG per step from the camera timeline before
 * writing all the files. While rendering, the export fills a ScreenshotMap from step number to
 * relative path. Both documents read that map, so a step with no entry simply gets no picture.
 * Screenshots are staged first, then sop.md and sop.html, and only then is every staged file
 * committed.
 */
#include "engine/guide/VisualSOPBundle.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>

#include "engine/common/AtomicFile.h"
#include "engine/common/DecimalText.h"
#include "engine/render/SourceTexture.h"
#include "engine/render/SpringCompositor.h"

namespace lumaquill {

namespace sopbundle {

namespace {

// "12.3s".
std::string seconds(double value) { return fixedDecimalText(value, 1) + "s"; }

// Pads to at least two digits and never truncates: 7 gives "07", 123 gives "123". The 32-byte
// buffer holds any long long.
std::string twoDigits(std::int64_t number) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02lld", static_cast<long long>(number));
    return buffer;
}

// Linear search that returns the first match. The export keeps one entry per step number, so there
// is at most one match.
const std::string* screenshotFor(const ScreenshotMap& screenshots, std::int64_t stepNumber) {
    for (const auto& [number, path] : screenshots) {
        if (number == stepNumber) return &path;
    }
    return nullptr;
}

// Each entry is one CSS rule; adjacent literals join into a single string. html() writes each rule
// on its own indented line inside the style element.
constexpr const char* kStyleRules[] = {
    ":root { color-scheme: dark; }",
    "body { margin: 0; background: #0a0b0e; color: #f3f4f6; font-family: -apple-system, BlinkMacSystemFont, "
    "\"SF Pro Text\", Inter, sans-serif; line-height: 1.55; }",
    "main { max-width: 860px; margin: 0 auto; padding: 48px 24px 80px; }",
    "header { margin-bottom: 36px; border-bottom: 1px solid rgba(255,255,255,0.08); padding-bottom: 20px; }",
    "h1 { margin: 0 0 6px; font-size: 28px; letter-spacing: -0.02em; }",
    ".sub { color: #a1a1aa; font-size: 14px; margin: 0; }",
    ".card { background: #14151c; border: 1px solid rgba(255,255,255,0.08); border-radius: 14px; padding: "
    "20px "
    "22px; margin-bottom: 20px; }",
    ".meta { display: flex; align-items: center; gap: 10px; font-size: 12px; color: #a1a1aa; margin-bottom: "
    "10px; "
    "}",
    ".badge { background: #5b4df5; color: #fff; font-weight: 700; padding: 2px 8px; border-radius: 999px; "
    "font-variant-numeric: tabular-nums; }",
    ".role { font-family: ui-monospace, SFMono-Regular, monospace; background: rgba(255,255,255,0.06); "
    "padding: 2px "
    "7px; border-radius: 5px; }",
    "h2 { margin: 0 0 4px; font-size: 18px; }",
    "p { margin: 0 0 14px; color: #c4c4cc; font-size: 14px; }",
    "img { width: 100%; height: auto; border-radius: 10px; border: 1px solid rgba(255,255,255,0.1); display: "
    "block; "
    "}",
};

}  // namespace

// Worked values: 2.5 s gives frame 150, 0.0083 s rounds to 0, and 1 s with count 10 gives 60,
// clamped to 9. A positive infinity clamps to the last index.
std::size_t timelineIndex(double timestamp, std::size_t count) {
    const double nearest = std::round(timestamp * 60.0);  // halves away from zero
    const double last = static_cast<double>(count - 1);
    // The NaN test must come before the cast. std::min(NaN, last) returns NaN, and converting NaN
    // to size_t is undefined. Negative times go to 0.
    if (std::isnan(nearest) || nearest < 0) return 0;
    return static_cast<std::size_t>(std::min(nearest, last));
}

std::string screenshotPath(std::int64_t stepNumber) { return "steps/step-" + twoDigits(stepNumber) + ".png"; }

// Works byte by byte, so each input '&' is escaped exactly once and UTF-8 bytes pass through
// unchanged. Single quotes are left as they are, so the output is meant for text and double-quoted
// attributes.
std::string escapeHTML(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Titles and details go into the Markdown unescaped. The step count in the footer counts all
// steps, including those without a screenshot.
std::string markdown(const std::string& projectTitle, const std::string& languageName,
                     const std::vector<SOPStep>& steps, const ScreenshotMap& screenshots,
                     RenderBackend renderer) {
    std::string md = "# " + projectTitle + " — Step-by-Step Guide (" + languageName + ")\n\n";
    // Any backend other than cpu is labelled OpenGL ES.
    const char* captures = renderer == RenderBackend::cpu ? "CPU-rendered" : "OpenGL ES";
    md += std::string("_Generated 100% locally from AT-SPI accessibility telemetry + ") + captures +
          " spring-zoom captures (" + std::to_string(steps.size()) + " steps, 0 bytes uploaded)._\n\n";
    for (const auto& step : steps) {
        const std::string number = std::to_string(step.stepNumber);
        md += "## Step " + number + " — " + step.actionTitle + " (`" + seconds(step.timestamp) + "`)\n\n";
        md += "- **Element:** `" + step.axRole + "` · " + step.detail + "\n\n";
        // A step whose number has no entry in the map gets no image line.
        if (const std::string* path = screenshotFor(screenshots, step.stepNumber)) {
            md += "![Step " + number + ": " + step.actionTitle + "](" + *path + ")\n\n";
        }
    }
    return md;
}

// Every caller string is passed through escapeHTML. The badge uses the zero-padded number and the
// alt text uses the plain one, so step 7 shows "07" but has the alt text "Step 7".
std::string html(const std::string& projectTitle, const std::string& languageName,
                 const std::vector<SOPStep>& steps, const ScreenshotMap& screenshots) {
    std::string cards;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const SOPStep& step = steps[i];
        // Cards are joined by a newline with no trailing newline; the page adds one after them.
        if (i > 0) cards += "\n";
        cards += "<article class=\"card\">\n";
        cards += "  <div class=\"meta\">\n";
        cards += "    <span class=\"badge\">" + twoDigits(step.stepNumber) + "</span>\n";
        cards += "    <span class=\"time\">" + seconds(step.timestamp) + "</span>\n";
        cards += "    <span class=\"role\">" + escapeHTML(step.axRole) + "</span>\n";
        cards += "  </div>\n";
        cards += "  <h2>" + escapeHTML(step.actionTitle) + "</h2>\n";
        cards += "  <p>" + escapeHTML(step.detail) + "</p>\n";
        // The indent is written even when there is no image, which leaves an indented blank line
        // in that card.
        cards += "  ";
        if (const std::string* path = screenshotFor(screenshots, step.stepNumber)) {
            cards += "<img src=\"" + escapeHTML(*path) + "\" alt=\"Step " + std::to_string(step.stepNumber) +
                     "\" loading=\"lazy\"/>";
        }
        cards += "\n</article>";
    }

    // Escaped once and reused in both the title element and the h1.
    const std::string title = escapeHTML(projectTitle);
    std::string page;
    page += "<!doctype html>\n";
    page += "<html lang=\"en\">\n";
    page += "<head>\n";
    page += "  <meta charset=\"utf-8\" />\n";
    page += "  <meta name=\"viewport\" content=\"width=device-width,initial-scale=1\" />\n";
    page += "  <title>" + title + " — Step Guide</title>\n";
    page += "  <style>\n";
    for (const char* rule : kStyleRules) page += std::string("    ") + rule + "\n";
    page += "  </style>\n";
    page += "</head>\n";
    page += "<body>\n";
    page += "  <main>\n";
    page += "    <header>\n";
    page += "      <h1>" + title + "</h1>\n";
    page += "      <p class=\"sub\">" + escapeHTML(languageName) + " · " + std::to_string(steps.size()) +
            " interactive steps · Auto-captured locally with zero cloud uploads</p>\n";
    page += "    </header>\n";
    page += "    " + cards + "\n";
    page += "  </main>\n";
    page += "</body>\n";
    page += "</html>";
    return page;
}

}  // namespace sopbundle

VisualSOPBundleResult exportVisualSOPBundle(
    const std::filesystem::path& to, const std::string& projectTitle, const std::string& languageName,
    const std::vector<SOPStep>& steps, const SpringCompositor* compositor, const SourceTexture* sourceTexture,
    const std::vector<CameraFrameState>& timeline, const SpringZoomSettings& settings) {
    // Must run before any staging, because screenshots are staged under steps/. A failure here
    // throws before anything is staged.
    std::filesystem::create_directories(to / "steps");

    // Every file is written in full beside its place first and put in place only when all of them
    // are: a failure part-way (a full disk) leaves an earlier guide in the folder as it was.
    std::vector<std::pair<std::string, std::unique_ptr<AtomicFile>>> staged;  // relative path -> file
    // The bytes are written as soon as a path is staged. Staging the same relative path again
    // replaces the earlier file in the list, so only the last version gets committed.
    auto stage = [&](const std::string& relative, std::string_view bytes) {
        auto file = std::make_unique<AtomicFile>(to / relative, 0644, 0644);
        file->write(bytes);
        auto existing = std::find_if(staged.begin(), staged.end(),
                                     [&](const auto& entry) { return entry.first == relative; });
        if (existing != staged.end())
            existing->second = std::move(file);  // a later step of the same number wins
        else
            staged.emplace_back(relative, std::move(file));
    };

    sopbundle::ScreenshotMap screenshots;
    if (compositor && sourceTexture && !timeline.empty()) {
        for (const auto& step : steps) {
            const CameraFrameState& camera =
                timeline[sopbundle::timelineIndex(step.timestamp, timeline.size())];
            // Each step is rendered at 1280 x 800 from the camera state nearest its timestamp.
            auto image = compositor->renderImage(*sourceTexture, 1280, 800, camera, settings, 0);
            // A failed render or a failed PNG encode skips only this step; the step then has no
            // map entry and no picture.
            if (!image) continue;
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (!QImageWriter(&buffer, "png").write(*image)) continue;

            const std::string relative = sopbundle::screenshotPath(step.stepNumber);
            stage(relative, std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
            // Keeps one entry per step number, so screenshotCount counts distinct numbers. The
            // path comes from the number alone, so the replacement leaves the same string.
            auto existing = std::find_if(screenshots.begin(), screenshots.end(),
                                         [&](const auto& entry) { return entry.first == step.stepNumber; });
            if (existing != screenshots.end())
                existing->second = relative;
            else
                screenshots.emplace_back(step.stepNumber, relative);
        }
    }

    VisualSOPBundleResult result;
    result.directoryURL = to;
    result.markdownURL = to / "sop.md";
    result.htmlURL = to / "sop.html";
    // Without a compositor, no screenshots exist and the footer names the gpu backend.
    stage("sop.md", sopbundle::markdown(projectTitle, languageName, steps, screenshots,
                                        compositor != nullptr ? compositor->backend() : RenderBackend::gpu));
    stage("sop.html", sopbundle::html(projectTitle, languageName, steps, screenshots));
    // Commits happen in staging order: screenshots first, then sop.md, then sop.html.
    for (auto& [relative, file] : staged) file->commit();
    result.screenshotCount = static_cast<std::int64_t>(screenshots.size());
    return result;
}

}  // namespace lumaquill
