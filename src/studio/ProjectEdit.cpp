#include "studio/ProjectEdit.h"

#include <algorithm>
#include <cmath>

#include "engine/model/DubLanguage.h"
#include "studio/EditLimits.h"

namespace lumaquill {

namespace {

struct Preset {
    const char* name;
    BackdropStyle backdrop;
    double padding;
    double maxZoom;
};

// The first preset is the defaults themselves.
constexpr Preset kPresets[] = {
    {"Default Studio", edit_limits::kDefaults.backdrop, edit_limits::windowPadding.defaultValue,
     edit_limits::zoomDepth.defaultValue},
    {"Tight Zoom", BackdropStyle::sonomaViolet, 0.06, 2.15},
    {"Minimal Dark", BackdropStyle::obsidianMatte, 0.08, 1.7},
    {"Clean Light", BackdropStyle::cleanMist, 0.09, 1.75},
};

bool isDubLanguage(const QString& id) {
    const auto& languages = defaultDubLanguages();
    return std::any_of(languages.begin(), languages.end(), [&](const DubLanguage& language) {
        return QString::fromStdString(language.id) == id;
    });
}

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

QString editName(const ProjectEdit& edit) {
    return std::visit(Overloaded{
                          [](const edits::SetZoomDepth&) { return QStringLiteral("Zoom Depth"); },
                          [](const edits::SetWindowPadding&) { return QStringLiteral("Padding"); },
                          [](const edits::SetSplitPosition&) { return QStringLiteral("Split Position"); },
                          [](const edits::SetAutoZoom&) { return QStringLiteral("Auto-Zoom Clicks"); },
                          [](const edits::ChooseBackdrop&) { return QStringLiteral("Backdrop"); },
                          [](const edits::ChooseWallpaperCategory&) { return QStringLiteral("Backdrop"); },
                          [](const edits::ApplyPreset& preset) { return preset.name; },
                          [](const edits::ResetFraming&) { return QStringLiteral("Reset Framing"); },
                          [](const edits::SetAspectPreset&) { return QStringLiteral("Aspect Ratio"); },
                          [](const edits::SetExport4K&) { return QStringLiteral("4K Export"); },
                          [](const edits::SetShowCaptions&) { return QStringLiteral("Show Captions"); },
                          [](const edits::SetAutoCutFillers&) { return QStringLiteral("Auto-Cut Pauses"); },
                          [](const edits::SetStudioVoice&) { return QStringLiteral("Studio Voice"); },
                          [](const edits::SetCutEnabled&) { return QStringLiteral("Cut"); },
                          [](const edits::SetActiveLanguage&) { return QStringLiteral("Language"); },
                          [](const edits::TrimStartTo&) { return QStringLiteral("Trim Start"); },
                          [](const edits::TrimEndTo&) { return QStringLiteral("Trim End"); },
                          [](const edits::ResetTrim&) { return QStringLiteral("Reset Trim"); },
                          [](const edits::AddManualCut&) { return QStringLiteral("Cut"); },
                          [](const edits::SetManualCutEnabled&) { return QStringLiteral("Cut"); },
                          [](const edits::RemoveManualCut&) { return QStringLiteral("Delete Cut"); },
                      },
                      edit);
}

ProjectLook applyEdit(ProjectLook look, const ProjectEdit& edit) {
    SpringZoomSettings& zoom = look.zoomSettings;
    std::visit(
        Overloaded{
            [&](const edits::SetZoomDepth& e) { zoom.maxZoom = edit_limits::zoomDepth.clamp(e.value); },
            [&](const edits::SetWindowPadding& e) {
                zoom.windowPadding = edit_limits::windowPadding.clamp(e.value);
            },
            [&](const edits::SetSplitPosition& e) {
                zoom.splitPosition = edit_limits::splitPosition.clamp(e.value);
            },
            [&](const edits::SetAutoZoom& e) { zoom.enabled = e.on; },
            [&](const edits::ChooseBackdrop& e) {
                zoom.backdrop = e.style;
                look.selectedWallpaperCategory = category(e.style);
            },
            [&](const edits::ChooseWallpaperCategory& e) {
                look.selectedWallpaperCategory = e.category;
                const std::vector<BackdropStyle> styles = backdropStyles(e.category);
                if (!styles.empty()) zoom.backdrop = styles.front();
            },
            [&](const edits::ApplyPreset& e) {
                for (const Preset& preset : kPresets) {
                    if (e.name != QLatin1String(preset.name)) continue;
                    zoom.backdrop = preset.backdrop;
                    zoom.windowPadding = preset.padding;
                    zoom.maxZoom = preset.maxZoom;
                    if (&preset == &kPresets[0]) {
                        look.autoCutFillers = true;
                        look.deepFilterEnabled = true;
                    }
                }
            },
            [&](const edits::ResetFraming&) {
                zoom.windowPadding = edit_limits::windowPadding.defaultValue;
                zoom.maxZoom = edit_limits::zoomDepth.defaultValue;
            },
            [&](const edits::SetAspectPreset& e) { look.aspectPreset = e.preset; },
            [&](const edits::SetExport4K& e) { look.export4K = e.on; },
            [&](const edits::SetShowCaptions& e) { look.showCaptions = e.on; },
            [&](const edits::SetAutoCutFillers& e) { look.autoCutFillers = e.on; },
            [&](const edits::SetStudioVoice& e) { look.deepFilterEnabled = e.on; },
            [&](const edits::SetCutEnabled& e) {
                if (e.index < look.fillerCuts.size()) look.fillerCuts[e.index].enabled = e.enabled;
            },
            [&](const edits::SetActiveLanguage& e) {
                if (isDubLanguage(e.id)) look.activeLanguageID = e.id;
            },
            [&](const edits::TrimStartTo& e) {
                if (std::isnan(e.time)) return;
                const double start = std::max(e.time, 0.0);
                if (look.trim.endTime && start > *look.trim.endTime - edit_limits::kMinimumKeptSeconds)
                    return;
                look.trim.startTime = start;
            },
            [&](const edits::TrimEndTo& e) {
                if (!std::isfinite(e.time) || e.time < look.trim.startTime + edit_limits::kMinimumKeptSeconds)
                    return;
                look.trim.endTime = e.time;
            },
            [&](const edits::ResetTrim&) { look.trim = TrimRange{}; },
            [&](const edits::AddManualCut& e) {
                ManualCut cut = e.cut;
                if (!std::isfinite(cut.startTime) || !std::isfinite(cut.endTime)) return;
                if (cut.endTime < cut.startTime) std::swap(cut.startTime, cut.endTime);
                if (cut.duration() < edit_limits::kMinimumCutSeconds) return;
                look.manualCuts.push_back(cut);
            },
            [&](const edits::SetManualCutEnabled& e) {
                for (ManualCut& cut : look.manualCuts) {
                    if (cut.id == e.id) cut.enabled = e.enabled;
                }
            },
            [&](const edits::RemoveManualCut& e) {
                std::erase_if(look.manualCuts, [&](const ManualCut& cut) { return cut.id == e.id; });
            },
        },
        edit);
    return look;
}

const std::vector<QString>& presetNames() {
    static const std::vector<QString> names = [] {
        std::vector<QString> list;
        for (const Preset& preset : kPresets) list.push_back(QString::fromLatin1(preset.name));
        return list;
    }();
    return names;
}

}  // namespace lumaquill
