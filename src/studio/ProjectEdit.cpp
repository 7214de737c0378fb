/*
 * Turns edit commands into new project looks and names them for the Edit menu. applyEdit takes a
 * look by value, dispatches on the edit's type through an Overloaded visitor, changes the copy and
 * returns it; a command that is out of range, refers to a missing item or breaks a limit leaves
 * the copy as it came. Caption, clip-split, speed and zoom-block edits are handed to helpers in
 * the anonymous namespace, which keep the lists' orders and limits. The preset table drives both
 * ApplyPreset and presetNames, so a menu name and the edit it sends always match.
 */
#include "studio/ProjectEdit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/model/DubLanguage.h"
#include "studio/EditLimits.h"
#include "studio/ZoomBlocks.h"

namespace lumaquill {

namespace {

// A named look that ApplyPreset copies into the zoom settings: backdrop, window padding and zoom
// depth; nothing else of the look comes from the table.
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

// True when `id` equals the id of one of defaultDubLanguages(), compared as QString;
// SetActiveLanguage ignores any other id, so activeLanguageID only ever changes to a known dub
// language.
bool isDubLanguage(const QString& id) {
    const auto& languages = defaultDubLanguages();
    return std::any_of(languages.begin(), languages.end(), [&](const DubLanguage& language) {
        return QString::fromStdString(language.id) == id;
    });
}

// One visitor built from several lambdas, with all their call operators in scope, so std::visit
// picks the lambda whose parameter matches the edit's alternative.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Lets `Overloaded{...}` deduce its base types from the lambdas it is given.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Uses find rather than operator[], so asking about an absent language never adds an empty list.
// The pointer is valid only until that language's vector is changed in size.
CaptionSegment* captionAt(CaptionTracks& captions, const std::string& lang, std::size_t index) {
    const auto list = captions.find(lang);
    if (list == captions.end() || index >= list->second.size()) return nullptr;
    return &list->second[index];
}

// Clamps both new times between the previous segment's end and the next one's start, so segments
// never overlap after this edit.
void setCaptionTimes(CaptionTracks& captions, const edits::SetCaptionTimes& e) {
    CaptionSegment* segment = captionAt(captions, e.lang, e.index);
    if (segment == nullptr || !std::isfinite(e.startTime) || !std::isfinite(e.endTime)) return;
    // The language is known to exist here (captionAt found it), so operator[] does not insert.
    const std::vector<CaptionSegment>& segments = captions[e.lang];
    const double floor = e.index > 0 ? segments[e.index - 1].endTime : 0.0;
    const double ceiling = e.index + 1 < segments.size() ? segments[e.index + 1].startTime
                                                         : std::numeric_limits<double>::infinity();
    // std::max(floor, ceiling) keeps clamp's low bound at or below its high bound when the
    // neighbours already overlap. Example: previous ends at 2.0, next starts at 5.0; a request of
    // 1.0..6.0 becomes 2.0..5.0.
    const double start = std::clamp(e.startTime, floor, std::max(floor, ceiling));
    const double end = std::clamp(e.endTime, floor, std::max(floor, ceiling));
    // Rejects a zero or negative length, which also covers both times clamped to the same
    // neighbour bound.
    if (!(end > start)) return;
    segment->startTime = start;
    segment->endTime = end;
}

// The text's words split at the word boundary nearest to `share` of its length (in bytes).
std::pair<std::string, std::string> splitWords(const std::string& text, double share) {
    // Example: "hello big world" (15 bytes) with share 0.5 gives target lround(7.5) = 8; the
    // spaces at 5 and 9 are 3 and 1 away, so the split is at 9: "hello big" and "world".
    const auto target = static_cast<std::size_t>(std::lround(share * static_cast<double>(text.size())));
    std::size_t best = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ') continue;
        const auto distance = [&](std::size_t at) { return at > target ? at - target : target - at; };
        // A strict comparison, so on a tie the earlier space wins. Only ' ' counts as a boundary;
        // tabs and other whitespace do not.
        if (best == std::string::npos || distance(i) < distance(best)) best = i;
    }
    // No space at all: the whole text goes to the side that gets more of the time, the second one
    // when share is below 0.5.
    if (best == std::string::npos)
        return share < 0.5 ? std::pair{std::string(), text} : std::pair{text, std::string()};
    // Skips a run of spaces on both sides of the chosen one, so neither part starts or ends with a
    // space.
    std::size_t secondStart = best;
    while (secondStart < text.size() && text[secondStart] == ' ') ++secondStart;
    std::size_t firstEnd = best;
    while (firstEnd > 0 && text[firstEnd - 1] == ' ') --firstEnd;
    return {text.substr(0, firstEnd), text.substr(secondStart)};
}

void splitCaption(CaptionTracks& captions, const edits::SplitCaption& e) {
    CaptionSegment* segment = captionAt(captions, e.lang, e.index);
    // `at` must lie strictly inside the segment; this also makes the duration positive for the
    // division below and rejects a NaN time.
    if (segment == nullptr || !(e.at > segment->startTime && e.at < segment->endTime)) return;
    const double share = (e.at - segment->startTime) / (segment->endTime - segment->startTime);
    auto [firstText, secondText] = splitWords(segment->text, share);
    // Built before the segment's end is moved, so the new second part gets the original end time.
    CaptionSegment second{e.at, segment->endTime, std::move(secondText)};
    segment->endTime = e.at;
    segment->text = std::move(firstText);
    // The insertion comes after the writes through `segment`, since inserting may reallocate the
    // vector and leave that pointer dangling.
    std::vector<CaptionSegment>& segments = captions[e.lang];
    segments.insert(segments.begin() + static_cast<std::ptrdiff_t>(e.index) + 1, std::move(second));
}

void splitClip(std::vector<double>& splits, double time) {
    // A non-finite time, or one at or before 0, is ignored.
    if (!std::isfinite(time) || !(time > 0)) return;
    // Any split closer than kMinimumCutSeconds blocks the new one, so no two splits are nearer
    // than that.
    const auto near = std::find_if(splits.begin(), splits.end(), [&](double split) {
        return std::abs(split - time) < edit_limits::kMinimumCutSeconds;
    });
    if (near != splits.end()) return;
    // upper_bound keeps the list ascending.
    splits.insert(std::upper_bound(splits.begin(), splits.end(), time), time);
}

// Replaces the user's block with the same id; otherwise the block becomes a user block and its id
// goes into hiddenAutoZooms so the automatic block of that id stops showing. A block that
// zoom_blocks::checked rejects changes nothing.
void putZoomBlock(ProjectLook& look, const SpringZoomSegment& edited) {
    const std::optional<SpringZoomSegment> block = zoom_blocks::checked(edited);
    if (!block) return;
    std::vector<SpringZoomSegment>& own = look.zoomBlocks;
    const auto same =
        std::find_if(own.begin(), own.end(), [&](const SpringZoomSegment& b) { return b.id == block->id; });
    if (same != own.end()) {
        *same = *block;
    } else {
        own.push_back(*block);
        std::vector<Uuid>& hidden = look.hiddenAutoZooms;
        // Checked first so an id is never listed twice.
        if (std::find(hidden.begin(), hidden.end(), block->id) == hidden.end()) hidden.push_back(block->id);
    }
    // Replacing a block can move its start, so the list is re-sorted to keep zoomBlocks in start
    // order.
    zoom_blocks::sortByStart(own);
}

// Unlike putZoomBlock this never touches hiddenAutoZooms, and an id already among the user's
// blocks is ignored rather than replaced.
void addZoomBlock(ProjectLook& look, const SpringZoomSegment& added) {
    const std::optional<SpringZoomSegment> block = zoom_blocks::checked(added);
    const auto taken = [&](const Uuid& id) {
        return std::any_of(look.zoomBlocks.begin(), look.zoomBlocks.end(),
                           [&](const SpringZoomSegment& b) { return b.id == id; });
    };
    if (!block || taken(block->id)) return;
    look.zoomBlocks.push_back(*block);
    zoom_blocks::sortByStart(look.zoomBlocks);
}

// Deleting a user block only erases it; any other id, including one no automatic block has, is
// added to hiddenAutoZooms.
void removeZoomBlock(ProjectLook& look, const Uuid& id) {
    std::vector<SpringZoomSegment>& own = look.zoomBlocks;
    const auto same =
        std::find_if(own.begin(), own.end(), [&](const SpringZoomSegment& b) { return b.id == id; });
    if (same != own.end()) {
        // An edited automatic block stays hidden: its id is already in the list.
        own.erase(same);
        return;
    }
    std::vector<Uuid>& hidden = look.hiddenAutoZooms;
    if (std::find(hidden.begin(), hidden.end(), id) == hidden.end()) hidden.push_back(id);
}

// `e` is taken by value so the swap of reversed times stays local.
void setSpeed(std::vector<SpeedRange>& ranges, edits::SetSpeed e) {
    if (!std::isfinite(e.startTime) || !std::isfinite(e.endTime)) return;
    if (e.endTime < e.startTime) std::swap(e.startTime, e.endTime);
    if (e.endTime - e.startTime < edit_limits::kMinimumCutSeconds) return;
    // Exact comparison: only 1 itself means normal speed, and any other speed must be exactly one
    // of SpeedRange::choices.
    const bool normal = e.speed == 1;
    const auto& choices = SpeedRange::choices;
    if (!normal && std::find(choices.begin(), choices.end(), e.speed) == choices.end()) return;
    std::vector<SpeedRange> next;
    const auto keep = [&](double start, double end, double speed) {
        if (end - start >= edit_limits::kMinimumCutSeconds) next.push_back({start, end, speed});
    };
    // Each existing range that overlaps the new span keeps only its parts before and after it; a
    // leftover shorter than kMinimumCutSeconds is dropped.
    for (const SpeedRange& range : ranges) {
        if (range.endTime <= e.startTime || range.startTime >= e.endTime) {
            next.push_back(range);
            continue;
        }
        keep(range.startTime, std::min(range.endTime, e.startTime), range.speed);
        keep(std::max(range.startTime, e.endTime), range.endTime, range.speed);
    }
    // Normal speed adds no range: the span is simply left uncovered, which plays as recorded.
    if (!normal) next.push_back({e.startTime, e.endTime, e.speed});
    std::sort(next.begin(), next.end(),
              [](const SpeedRange& a, const SpeedRange& b) { return a.startTime < b.startTime; });
    // Touching or overlapping neighbours of equal speed become one. Example: 0..10 at 2x, then
    // 4..6 at 2x gives 0..4, 4..6, 6..10, all 2x, merged back into 0..10; at 1.5x the three stay
    // separate.
    std::vector<SpeedRange> merged;
    for (const SpeedRange& range : next) {
        if (!merged.empty() && merged.back().speed == range.speed && merged.back().endTime >= range.startTime)
            merged.back().endTime = std::max(merged.back().endTime, range.endTime);
        else
            merged.push_back(range);
    }
    ranges = std::move(merged);
}

}  // namespace

// One label per edit type for the Edit menu; an ApplyPreset edit is labelled with its name as
// given, even one that matches no preset.
QString editName(const ProjectEdit& edit) {
    return std::visit(
        Overloaded{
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
            [](const edits::SetCaptionText&) { return QStringLiteral("Caption Text"); },
            [](const edits::SetCaptionTimes&) { return QStringLiteral("Caption Times"); },
            [](const edits::SplitCaption&) { return QStringLiteral("Split Caption"); },
            [](const edits::JoinCaptions&) { return QStringLiteral("Join Captions"); },
            [](const edits::SetCaptionScript&) { return QStringLiteral("Captions"); },
            [](const edits::CopyEnglishCaptions&) { return QStringLiteral("Copy English"); },
            [](const edits::SplitClip&) { return QStringLiteral("Split at Playhead"); },
            [](const edits::SetSpeed& e) {
                // Matches applyEdit's test: only a speed of exactly 1 reads as "Normal Speed".
                return e.speed == 1 ? QStringLiteral("Normal Speed") : QStringLiteral("Speed");
            },
            [](const edits::SetSpeedSound&) { return QStringLiteral("Speed Sound"); },
            [](const edits::SetUseEnglishDub&) { return QStringLiteral("English Voice"); },
            [](const edits::AddZoomBlock&) { return QStringLiteral("Add Zoom"); },
            [](const edits::SetZoomBlock& e) {
                // `focus` falls through to the final return, which also labels any value outside
                // the four enumerators.
                switch (e.change) {
                    case edits::ZoomBlockChange::move:
                        return QStringLiteral("Move Zoom");
                    case edits::ZoomBlockChange::resize:
                        return QStringLiteral("Resize Zoom");
                    case edits::ZoomBlockChange::depth:
                        return QStringLiteral("Zoom Block Depth");
                    case edits::ZoomBlockChange::focus:
                        break;
                }
                return QStringLiteral("Zoom Focus");
            },
            [](const edits::RemoveZoomBlock&) { return QStringLiteral("Delete Zoom"); },
            [](const edits::ResetZoomsToAutomatic&) { return QStringLiteral("Reset Zooms to Automatic"); },
        },
        edit);
}

// `zoom` refers into the local copy, so every write below lands in the returned look and the
// caller's look is never touched.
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
                // Choosing a style also highlights the category it belongs to.
                look.selectedWallpaperCategory = category(e.style);
            },
            [&](const edits::ChooseWallpaperCategory& e) {
                look.selectedWallpaperCategory = e.category;
                const std::vector<BackdropStyle> styles = backdropStyles(e.category);
                // A category with no styles changes only the highlighted category and keeps the
                // current backdrop.
                if (!styles.empty()) zoom.backdrop = styles.front();
            },
            [&](const edits::ApplyPreset& e) {
                for (const Preset& preset : kPresets) {
                    if (e.name != QLatin1String(preset.name)) continue;
                    zoom.backdrop = preset.backdrop;
                    zoom.windowPadding = preset.padding;
                    zoom.maxZoom = preset.maxZoom;
                    // Identified by address: only the first table entry, the defaults, also turns
                    // filler cutting and studio voice back on.
                    if (&preset == &kPresets[0]) {
                        look.autoCutFillers = true;
                        look.deepFilterEnabled = true;
                    }
                }
            },
            [&](const edits::ResetFraming&) {
                // Only padding and zoom depth; the backdrop and split position stay.
                zoom.windowPadding = edit_limits::windowPadding.defaultValue;
                zoom.maxZoom = edit_limits::zoomDepth.defaultValue;
            },
            [&](const edits::SetAspectPreset& e) { look.aspectPreset = e.preset; },
            [&](const edits::SetExport4K& e) { look.export4K = e.on; },
            [&](const edits::SetShowCaptions& e) { look.showCaptions = e.on; },
            [&](const edits::SetAutoCutFillers& e) { look.autoCutFillers = e.on; },
            [&](const edits::SetStudioVoice& e) { look.deepFilterEnabled = e.on; },
            [&](const edits::SetUseEnglishDub& e) { look.useEnglishDub = e.on; },
            [&](const edits::SetCutEnabled& e) {
                if (e.index < look.fillerCuts.size()) look.fillerCuts[e.index].enabled = e.enabled;
            },
            [&](const edits::SetActiveLanguage& e) {
                if (isDubLanguage(e.id)) look.activeLanguageID = e.id;
            },
            [&](const edits::TrimStartTo& e) {
                // Only NaN is refused here; a negative time becomes 0. With an end set, the start
                // must stay at least kMinimumKeptSeconds before it.
                if (std::isnan(e.time)) return;
                const double start = std::max(e.time, 0.0);
                if (look.trim.endTime && start > *look.trim.endTime - edit_limits::kMinimumKeptSeconds)
                    return;
                look.trim.startTime = start;
            },
            [&](const edits::TrimEndTo& e) {
                // The new end must be finite and at least kMinimumKeptSeconds after the current
                // start.
                if (!std::isfinite(e.time) || e.time < look.trim.startTime + edit_limits::kMinimumKeptSeconds)
                    return;
                look.trim.endTime = e.time;
            },
            [&](const edits::ResetTrim&) { look.trim = TrimRange{}; },
            [&](const edits::AddManualCut& e) {
                // A copy, so putting the times in order never changes the edit itself; the id is
                // taken as given, with no check against ids already in the list.
                ManualCut cut = e.cut;
                if (!std::isfinite(cut.startTime) || !std::isfinite(cut.endTime)) return;
                if (cut.endTime < cut.startTime) std::swap(cut.startTime, cut.endTime);
                if (cut.duration() < edit_limits::kMinimumCutSeconds) return;
                look.manualCuts.push_back(cut);
            },
            [&](const edits::SetManualCutEnabled& e) {
                for (ManualCut& cut : look.manualCuts) {
                    // Every cut carrying this id is switched, not only the first.
                    if (cut.id == e.id) cut.enabled = e.enabled;
                }
            },
            [&](const edits::RemoveManualCut& e) {
                // Removes every cut with this id.
                std::erase_if(look.manualCuts, [&](const ManualCut& cut) { return cut.id == e.id; });
            },
            [&](const edits::SetCaptionText& e) {
                // Only the text changes; the segment's times stay.
                if (auto* segment = captionAt(look.captions, e.lang, e.index)) segment->text = e.text;
            },
            [&](const edits::SetCaptionTimes& e) { setCaptionTimes(look.captions, e); },
            [&](const edits::SplitCaption& e) { splitCaption(look.captions, e); },
            [&](const edits::JoinCaptions& e) {
                const auto list = look.captions.find(e.lang);
                // The segment and a following one must both exist.
                if (list == look.captions.end() || e.index + 1 >= list->second.size()) return;
                std::vector<CaptionSegment>& segments = list->second;
                CaptionSegment& first = segments[e.index];
                const CaptionSegment& second = segments[e.index + 1];
                first.endTime = second.endTime;
                // The space is added only between two non-empty texts, so joining with an empty
                // segment adds no stray space.
                if (!first.text.empty() && !second.text.empty()) first.text += ' ';
                first.text += second.text;
                // The second segment is read before it is erased; erasing invalidates the `second`
                // reference.
                segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(e.index) + 1);
            },
            [&](const edits::SetCaptionScript& e) {
                // The language is removed outright rather than kept as an empty list.
                if (e.segments.empty()) {
                    look.captions.erase(e.lang);
                    return;
                }
                // stable_sort keeps segments with equal starts in the order given; overlaps are
                // not checked here.
                std::vector<CaptionSegment> sorted = e.segments;
                std::stable_sort(sorted.begin(), sorted.end(),
                                 [](const CaptionSegment& a, const CaptionSegment& b) {
                                     return a.startTime < b.startTime;
                                 });
                look.captions[e.lang] = std::move(sorted);
            },
            [&](const edits::CopyEnglishCaptions& e) {
                const auto english = look.captions.find("en");
                // Needs an English list to copy, and copying English onto itself is skipped.
                if (english == look.captions.end() || e.lang == "en") return;
                std::vector<CaptionSegment>& target = look.captions[e.lang];
                // A language that already has segments keeps them.
                if (target.empty()) target = english->second;
            },
            [&](const edits::SplitClip& e) { splitClip(look.splits, e.time); },
            [&](const edits::SetSpeed& e) { setSpeed(look.speedRanges, e); },
            [&](const edits::SetSpeedSound& e) { look.speedSound = e.choice; },
            [&](const edits::AddZoomBlock& e) { addZoomBlock(look, e.block); },
            [&](const edits::SetZoomBlock& e) { putZoomBlock(look, e.block); },
            [&](const edits::RemoveZoomBlock& e) { removeZoomBlock(look, e.id); },
            [&](const edits::ResetZoomsToAutomatic&) {
                // Both lists are emptied, so every automatic block shows again and the user's
                // blocks are gone.
                look.zoomBlocks.clear();
                look.hiddenAutoZooms.clear();
            },
        },
        edit);
    return look;
}

// Built once, on the first call, from the preset table in its order; C++ makes this local static's
// initialisation happen once even across threads.
const std::vector<QString>& presetNames() {
    static const std::vector<QString> names = [] {
        std::vector<QString> list;
        for (const Preset& preset : kPresets) list.push_back(QString::fromLatin1(preset.name));
        return list;
    }();
    return names;
}

}  // namespace lumaquill
