/*
 * Tests the pure edit function applyEdit on a small demo look, both what each edit command leaves
 * and how clamping or refusing bad input keeps values inside their limits. It also tests how the
 * studio view model announces an edit through its signals, how measured proof figures persist, how
 * gain text is formatted, and how caption edits work per language. The table tests apply each
 * case's expected change to a copy of the starting look and compare that with applyEdit's result,
 * so any case that changes nothing expects the look back unchanged.
 */
#include <QSignalSpy>
#include <algorithm>
#include <cmath>
#include <functional>

#include "studio/EditLimits.h"
#include "studio/ProofFigures.h"
#include "studio/StudioFixture.h"
#include "studio/StudioViewModel.h"

namespace lumaquill {
namespace {

// The time of the demo's deepest zoom.
double deepestZoomTime(const StudioViewModel& studio) {
    // Picks the baked timeline entry with the largest zoom; on ties max_element keeps the first.
    // An empty timeline gives time 0.0.
    const auto& baked = studio.bakedTimeline();
    const auto deepest = std::max_element(baked.begin(), baked.end(),
                                          [](const auto& a, const auto& b) { return a.zoom < b.zoom; });
    return deepest == baked.end() ? 0.0 : deepest->time;
}

using test::StudioTest;
using test::zoomBlock;

// Each edit command on the demo's look: the value it leaves, with every number kept inside its
// limits, and edits that change nothing leaving the look as it was.
TEST(ProjectEdit, CommandsKeepTheirLimits) {
    // The demo's values are the reference points the cases below rely on. They are a filler cut at
    // 1 ... 2, a manual cut at 4 ... 5, a trim of 2 ... 10, a split at 3, a 2x speed range at 6
    // ... 8 and the user's own zoom block at 2 ... 4 with depth 2.
    const ProjectLook demo = [] {
        ProjectLook look;
        look.fillerCuts = {FillerCutRegion{Uuid::random(), 1, 2, "um", CutReason::filler, true}};
        look.manualCuts = {
            ManualCut{Uuid::fromString("00000000-0000-4000-8000-000000000001").value(), 4, 5, true}};
        look.trim = TrimRange{2, 10};
        look.splits = {3};
        look.speedRanges = {{6, 8, 2}};
        look.zoomBlocks = {
            zoomBlock(Uuid::fromString("00000000-0000-4000-8000-0000000000b1").value(), 2, 4, 2.0)};
        return look;
    }();
    const Uuid firstManualID = demo.manualCuts[0].id;
    const Uuid ownZoomID = demo.zoomBlocks[0].id;
    // This id is not among the demo's zoom blocks. Edits naming it act on an automatic block
    // rather than on one of the user's blocks.
    const Uuid autoZoomID = Uuid::named("an automatic block");
    // One fresh id serves every added cut and zoom block, so none collides with the demo's ids.
    // The taken-id case uses ownZoomID instead.
    const Uuid kCutID = Uuid::random();
    struct Case {
        const char* name;
        ProjectEdit edit;
        std::function<void(ProjectLook&)> expected;  // applied to the demo look
    };
    // Numbers out of range are clamped: zoom depth to 1.3 ... 2.5 (NaN gives 1.3), window padding
    // to 0 ... 0.15, split position to 0.12 ... 0.88, and trim start to no less than 0. Edits that
    // would leave no length, or that carry NaN or infinite times, are dropped. Examples are a trim
    // start of 9.95 against the end at 10 and a trim end of 2.05 against the start at 2. Unknown
    // presets, languages and indexes past a list change nothing.
    const Case cases[] = {
        {"zoom depth inside", edits::SetZoomDepth{2.2}, [](ProjectLook& l) { l.zoomSettings.maxZoom = 2.2; }},
        {"zoom depth above", edits::SetZoomDepth{2.6}, [](ProjectLook& l) { l.zoomSettings.maxZoom = 2.5; }},
        {"zoom depth below", edits::SetZoomDepth{1.0}, [](ProjectLook& l) { l.zoomSettings.maxZoom = 1.3; }},
        {"zoom depth nan", edits::SetZoomDepth{std::nan("")},
         [](ProjectLook& l) { l.zoomSettings.maxZoom = 1.3; }},
        {"padding above", edits::SetWindowPadding{0.4},
         [](ProjectLook& l) { l.zoomSettings.windowPadding = 0.15; }},
        {"padding below", edits::SetWindowPadding{-1},
         [](ProjectLook& l) { l.zoomSettings.windowPadding = 0; }},
        {"split left", edits::SetSplitPosition{0},
         [](ProjectLook& l) { l.zoomSettings.splitPosition = 0.12; }},
        {"split right", edits::SetSplitPosition{1},
         [](ProjectLook& l) { l.zoomSettings.splitPosition = 0.88; }},
        {"auto-zoom off", edits::SetAutoZoom{false}, [](ProjectLook& l) { l.zoomSettings.enabled = false; }},
        {"backdrop and its category", edits::ChooseBackdrop{BackdropStyle::canyonDusk},
         [](ProjectLook& l) {
             // Choosing a backdrop also moves the selected wallpaper category to the one that
             // backdrop belongs to.
             l.zoomSettings.backdrop = BackdropStyle::canyonDusk;
             l.selectedWallpaperCategory = WallpaperCategory::dusk;
         }},
        {"category and its first style", edits::ChooseWallpaperCategory{WallpaperCategory::dusk},
         [](ProjectLook& l) {
             // Choosing a category selects that category's first style, which for dusk is
             // sequoiaCoast.
             l.zoomSettings.backdrop = BackdropStyle::sequoiaCoast;
             l.selectedWallpaperCategory = WallpaperCategory::dusk;
         }},
        {"preset", edits::ApplyPreset{QStringLiteral("Minimal Dark")},
         [](ProjectLook& l) {
             // A known preset sets backdrop, padding and depth together. Name matching is exact,
             // so the lower-case "minimal dark" in the next case changes nothing.
             l.zoomSettings.backdrop = BackdropStyle::obsidianMatte;
             l.zoomSettings.windowPadding = 0.08;
             l.zoomSettings.maxZoom = 1.7;
         }},
        {"unknown preset", edits::ApplyPreset{QStringLiteral("minimal dark")}, [](ProjectLook&) {}},
        {"cut off", edits::SetCutEnabled{0, false}, [](ProjectLook& l) { l.fillerCuts[0].enabled = false; }},
        {"cut past the list", edits::SetCutEnabled{1, false}, [](ProjectLook&) {}},
        {"known language", edits::SetActiveLanguage{QStringLiteral("ja")},
         [](ProjectLook& l) { l.activeLanguageID = QStringLiteral("ja"); }},
        {"unknown language", edits::SetActiveLanguage{QStringLiteral("xx")}, [](ProjectLook&) {}},
        {"aspect", edits::SetAspectPreset{AspectPreset::square1x1},
         [](ProjectLook& l) { l.aspectPreset = AspectPreset::square1x1; }},
        {"trim start", edits::TrimStartTo{3}, [](ProjectLook& l) { l.trim.startTime = 3; }},
        {"trim start before 0", edits::TrimStartTo{-2}, [](ProjectLook& l) { l.trim.startTime = 0; }},
        {"trim start nan", edits::TrimStartTo{std::nan("")}, [](ProjectLook&) {}},
        {"trim start at the end", edits::TrimStartTo{9.95}, [](ProjectLook&) {}},
        {"trim end", edits::TrimEndTo{8}, [](ProjectLook& l) { l.trim.endTime = 8; }},
        {"trim end at the start", edits::TrimEndTo{2.05}, [](ProjectLook&) {}},
        {"trim end infinite", edits::TrimEndTo{INFINITY}, [](ProjectLook&) {}},
        {"reset trim", edits::ResetTrim{}, [](ProjectLook& l) { l.trim = TrimRange{}; }},
        {"cut reversed", edits::AddManualCut{ManualCut{kCutID, 7, 6, true}},
         [=](ProjectLook& l) {
             // A reversed cut has its ends swapped, so 7 ... 6 is stored as 6 ... 7. A cut of
             // 0.001 s, or one with an infinite end, is refused.
             l.manualCuts.push_back(ManualCut{kCutID, 6, 7, true});
         }},
        {"cut too short", edits::AddManualCut{ManualCut{kCutID, 6, 6.001, true}}, [](ProjectLook&) {}},
        {"cut not finite", edits::AddManualCut{ManualCut{kCutID, 6, INFINITY, true}}, [](ProjectLook&) {}},
        {"manual cut off", edits::SetManualCutEnabled{firstManualID, false},
         [](ProjectLook& l) { l.manualCuts[0].enabled = false; }},
        {"unknown manual cut", edits::SetManualCutEnabled{kCutID, false}, [](ProjectLook&) {}},
        {"delete manual cut", edits::RemoveManualCut{firstManualID},
         [](ProjectLook& l) { l.manualCuts.clear(); }},
        {"split", edits::SplitClip{5},
         [](ProjectLook& l) {
             // Splits stay sorted and unique. A split at 3.001 lies too close to the existing one
             // at 3 and is refused, as are splits at 0 and at NaN.
             l.splits = {3, 5};
         }},
        {"split before the first", edits::SplitClip{1},
         [](ProjectLook& l) {
             // A split before the first is inserted in front, keeping the list in time order.
             l.splits = {1, 3};
         }},
        {"split where one is", edits::SplitClip{3.001}, [](ProjectLook&) {}},
        {"split at 0", edits::SplitClip{0}, [](ProjectLook&) {}},
        {"split nan", edits::SplitClip{std::nan("")}, [](ProjectLook&) {}},
        {"speed apart", edits::SetSpeed{2, 3, 4},
         [](ProjectLook& l) {
             // A range clear of the demo's 6 ... 8 is inserted in start order.
             l.speedRanges = {{2, 3, 4}, {6, 8, 2}};
         }},
        {"speed reversed", edits::SetSpeed{3, 2, 1.5},
         [](ProjectLook& l) {
             // Reversed ends are swapped, so 3 ... 2 becomes 2 ... 3.
             l.speedRanges = {{2, 3, 1.5}, {6, 8, 2}};
         }},
        {"speed inside another", edits::SetSpeed{6.5, 7, 8},
         [](ProjectLook& l) {
             // A new range inside an existing one takes its time. The old range keeps the pieces
             // on either side at its own speed.
             l.speedRanges = {{6, 6.5, 2}, {6.5, 7, 8}, {7, 8, 2}};
         }},
        {"same speed touching joins", edits::SetSpeed{8, 9, 2},
         [](ProjectLook& l) {
             // Touching ranges with the same speed merge into one, so 6 ... 8 and 8 ... 9 at 2x
             // become 6 ... 9.
             l.speedRanges = {{6, 9, 2}};
         }},
        {"normal speed over the end", edits::SetSpeed{7, 9, 1},
         [](ProjectLook& l) {
             // Setting 1x removes speed from the span it covers: 7 ... 9 trims the demo range to 6
             // ... 7, and 0 ... 10 clears all. A 3x speed, or a range of 0.001 s, is refused.
             l.speedRanges = {{6, 7, 2}};
         }},
        {"normal speed over all", edits::SetSpeed{0, 10, 1}, [](ProjectLook& l) { l.speedRanges.clear(); }},
        {"speed not offered", edits::SetSpeed{2, 3, 3}, [](ProjectLook&) {}},
        {"speed too short", edits::SetSpeed{2, 2.001, 2}, [](ProjectLook&) {}},
        {"speed not finite", edits::SetSpeed{2, INFINITY, 2}, [](ProjectLook&) {}},
        {"mute above 2x", edits::SetSpeedSound{SpeedSound::muteAbove2x},
         [](ProjectLook& l) { l.speedSound = SpeedSound::muteAbove2x; }},
        {"zoom added, in start order", edits::AddZoomBlock{zoomBlock(kCutID, 0.5, 1.5, 3.0)},
         [=](ProjectLook& l) {
             // Zoom blocks stay in start order. An added block has its ends swapped if reversed
             // and its depth clamped, so 9 becomes 4, and its 1.4 and -1 values become 1.0 and
             // 0.0. A block starting before 0 moves to 0 ... 2, keeping its 2 s length, with depth
             // 1.0 raised to 1.1. A 0.2 s block, an infinite end or a taken id is refused.
             l.zoomBlocks.insert(l.zoomBlocks.begin(), zoomBlock(kCutID, 0.5, 1.5, 3.0));
         }},
        {"zoom added reversed, deep, off the picture",
         edits::AddZoomBlock{zoomBlock(kCutID, 9, 7, 9.0, 1.4, -1)},
         [=](ProjectLook& l) { l.zoomBlocks.push_back(zoomBlock(kCutID, 7, 9, 4.0, 1.0, 0.0)); }},
        {"zoom added before 0 keeps its length", edits::AddZoomBlock{zoomBlock(kCutID, -1, 1, 1.0)},
         [=](ProjectLook& l) { l.zoomBlocks.insert(l.zoomBlocks.begin(), zoomBlock(kCutID, 0, 2, 1.1)); }},
        {"zoom too short", edits::AddZoomBlock{zoomBlock(kCutID, 6, 6.2, 2)}, [](ProjectLook&) {}},
        {"zoom not finite", edits::AddZoomBlock{zoomBlock(kCutID, 6, INFINITY, 2)}, [](ProjectLook&) {}},
        {"zoom with a taken id", edits::AddZoomBlock{zoomBlock(ownZoomID, 6, 7, 2)}, [](ProjectLook&) {}},
        {"own zoom moved", edits::SetZoomBlock{zoomBlock(ownZoomID, 5, 7, 2.0), edits::ZoomBlockChange::move},
         [=](ProjectLook& l) { l.zoomBlocks = {zoomBlock(ownZoomID, 5, 7, 2.0)}; }},
        {"automatic zoom edited becomes the user's",
         edits::SetZoomBlock{zoomBlock(autoZoomID, 0.5, 1, 1.5), edits::ZoomBlockChange::depth},
         [=](ProjectLook& l) {
             // Editing an automatic block copies it into the user's blocks and records its id as
             // hidden. Deleting one only adds it to the hidden set, while resetting clears the
             // user's blocks.
             l.zoomBlocks.insert(l.zoomBlocks.begin(), zoomBlock(autoZoomID, 0.5, 1, 1.5));
             l.hiddenAutoZooms = {autoZoomID};
         }},
        {"own zoom deleted", edits::RemoveZoomBlock{ownZoomID}, [](ProjectLook& l) { l.zoomBlocks.clear(); }},
        {"automatic zoom deleted is hidden", edits::RemoveZoomBlock{autoZoomID},
         [=](ProjectLook& l) { l.hiddenAutoZooms = {autoZoomID}; }},
        {"zooms reset", edits::ResetZoomsToAutomatic{}, [](ProjectLook& l) { l.zoomBlocks.clear(); }},
    };
    // Each case starts from its own copy of the demo, which stays const, so the cases cannot
    // affect one another. SCOPED_TRACE names the failing case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectLook expected = demo;
        c.expected(expected);
        EXPECT_EQ(applyEdit(demo, c.edit), expected);
    }

    // Reset Framing and the first preset bring back the defaults the settings record declares.
    ProjectLook moved = applyEdit(applyEdit(demo, edits::SetZoomDepth{2.4}), edits::SetWindowPadding{0.01});
    EXPECT_EQ(applyEdit(moved, edits::ResetFraming{}).zoomSettings, SpringZoomSettings{});
    EXPECT_EQ(applyEdit(moved, edits::ApplyPreset{presetNames().front()}).zoomSettings, SpringZoomSettings{});
    EXPECT_EQ(editName(edits::SetZoomDepth{2}), QStringLiteral("Zoom Depth"));
}

// The studio applies an edit as one change: the derived values are current when the first signal
// arrives, every signal comes once, and an edit that changes nothing announces nothing.
TEST_F(StudioTest, AnEditIsAnnouncedOnceWithItsDerivedValuesCurrent) {
    StudioViewModel studio(std::nullopt, false, std::nullopt);
    // The test starts inside a zoom so that turning auto-zoom off visibly drops the camera to 1.0.
    studio.setCurrentTime(deepestZoomTime(studio));  // inside a zoom of the demo
    ASSERT_GT(studio.currentCameraState().zoom, 1.2f);

    std::vector<float> zoomsSeen;
    for (auto signal : {&StudioViewModel::zoomSettingsChanged, &StudioViewModel::zoomSegmentsChanged,
                        &StudioViewModel::timelineChanged}) {
        // Each handler records the camera zoom at the moment its signal fires. Three entries all
        // equal to 1.0 show the camera was recomputed before any of the three signals went out.
        QObject::connect(&studio, signal, [&] { zoomsSeen.push_back(studio.currentCameraState().zoom); });
    }
    QSignalSpy settings(&studio, &StudioViewModel::zoomSettingsChanged);
    QSignalSpy timeline(&studio, &StudioViewModel::timelineChanged);
    EXPECT_TRUE(studio.edit(edits::SetAutoZoom{false}));
    EXPECT_EQ(settings.count(), 1);
    EXPECT_EQ(timeline.count(), 1);
    ASSERT_EQ(zoomsSeen.size(), 3u);
    for (float zoom : zoomsSeen) EXPECT_EQ(zoom, 1.0f);
    EXPECT_TRUE(studio.zoomSegments().empty());

    // Edits that leave the look as it was return false and emit nothing, so the settings signal
    // stays at one.
    EXPECT_FALSE(studio.edit(edits::SetAutoZoom{false}));
    EXPECT_FALSE(studio.edit(edits::SetZoomDepth{studio.zoomSettings().maxZoom}));
    EXPECT_EQ(settings.count(), 1);

    // Padding is drawn, not part of the camera: the timeline stays.
    EXPECT_TRUE(studio.edit(edits::SetWindowPadding{0.05}));
    EXPECT_EQ(timeline.count(), 1);

    // The look goes back whole (an undo step).
    const ProjectLook before = studio.look();
    // setLook puts back the whole saved look in one step, undoing every field the preset changed.
    studio.edit(edits::ApplyPreset{QStringLiteral("Tight Zoom")});
    studio.setLook(before);
    EXPECT_EQ(studio.look(), before);
}

// The engine's measured figures survive every later edit and save; a project nobody measured
// reads "not measured", never a made-up number.
TEST_F(StudioTest, MeasuredFiguresAreKeptAndUnmeasuredOnesStayEmpty) {
    StudioViewModel studio(std::nullopt, false, std::nullopt);
    // The figures set here must survive a voice toggle, a zoom edit and a timeline rebuild
    // unchanged.
    studio.setMeasuredFigures(2.0, 31.5);
    studio.edit(edits::SetStudioVoice{false});
    studio.edit(edits::SetZoomDepth{2.0});
    studio.rebuildTimeline();
    EXPECT_EQ(studio.proof().snrGainDB, 2.0);
    EXPECT_EQ(studio.proof().parakeetRTFx, 31.5);

    // Clearing the figures to nullopt leaves them empty through later edits, and the text then
    // shows a dash for each.
    studio.setMeasuredFigures(std::nullopt, std::nullopt);
    studio.edit(edits::SetStudioVoice{true});
    EXPECT_FALSE(studio.proof().snrGainDB.has_value());
    EXPECT_FALSE(studio.proof().parakeetRTFx.has_value());
    EXPECT_EQ(proofFiguresText(studio.proof()), QStringLiteral("Voice gain — · Recogniser —"));
    studio.setMeasuredFigures(-0.4, 84.7);
    EXPECT_EQ(proofFiguresText(studio.proof()),
              QStringLiteral("Voice gain −0.4 dB · Recogniser 84.7× real time"));
}

TEST(ProofFigures, GainHasOneSign) {
    const struct {
        double gain;
        QString text;
    } cases[] = {
        {2.0, QStringLiteral("+2.0 dB")},    {-0.4, QStringLiteral("−0.4 dB")},
        {38.64, QStringLiteral("+38.6 dB")}, {-12.06, QStringLiteral("−12.1 dB")},
        {0.0, QStringLiteral("+0.0 dB")},    {-0.04, QStringLiteral("+0.0 dB")},
    };
    // The gain is rounded to one decimal with exactly one sign, the minus being "−". -12.06 gives
    // −12.1, and -0.04 rounds to zero and reads +0.0, never −0.0.
    for (const auto& c : cases) EXPECT_EQ(signedGainText(c.gain), c.text) << c.gain;
}

TEST(CaptionEdits, ChangeOneLanguagesSegments) {
    using Segments = std::vector<CaptionSegment>;
    // Three English segments with gaps between them: 0.5 ... 1.5, 2.0 ... 3.0 and 3.5 ... 4.0.
    const Segments english = {
        {0.5, 1.5, "Open the settings panel"}, {2.0, 3.0, "Then save"}, {3.5, 4.0, "Done"}};
    // New times are clamped between the neighbours, so 1.0 ... 3.8 becomes 1.5 ... 3.5, and a
    // zero-length time is refused. A split at 1.0, half way through 0.5 ... 1.5, gives each half
    // two of the four words. A split at the segment's end is refused. Joining merges a segment
    // with the next, so the last cannot join.
    const struct {
        const char* name;
        ProjectEdit edit;
        Segments expected;  // the English list after the edit
    } cases[] = {
        {"text",
         edits::SetCaptionText{"en", 1, "Then press save"},
         {english[0], {2.0, 3.0, "Then press save"}, english[2]}},
        {"text past the list", edits::SetCaptionText{"en", 3, "x"}, english},
        {"times kept between the neighbours",
         edits::SetCaptionTimes{"en", 1, 1.0, 3.8},
         {english[0], {1.5, 3.5, "Then save"}, english[2]}},
        {"times without length", edits::SetCaptionTimes{"en", 1, 2.5, 2.5}, english},
        {"split shares the words by time",
         edits::SplitCaption{"en", 0, 1.0},
         {{0.5, 1.0, "Open the"}, {1.0, 1.5, "settings panel"}, english[1], english[2]}},
        {"split outside the segment", edits::SplitCaption{"en", 0, 1.5}, english},
        {"join", edits::JoinCaptions{"en", 1}, {english[0], {2.0, 4.0, "Then save Done"}}},
        {"join the last", edits::JoinCaptions{"en", 2}, english},
        {"edits of another language leave English alone", edits::SetCaptionText{"de", 0, "x"}, english},
    };
    // Each case starts with English only. The check on "de" shows an edit to a language without
    // captions creates no entry.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectLook look;
        look.captions["en"] = english;
        const ProjectLook after = applyEdit(look, c.edit);
        EXPECT_EQ(after.captions.at("en"), c.expected);
        EXPECT_FALSE(after.captions.contains("de"));
    }
}

TEST(CaptionEdits, ScriptsAndCopyEnglish) {
    ProjectLook look;
    // Copying with no English captions adds nothing. SetCaptionScript sorts the segments by start,
    // and an empty script removes that language.
    look = applyEdit(look, edits::CopyEnglishCaptions{"es"});
    EXPECT_TRUE(look.captions.empty());  // nothing to copy yet
    look = applyEdit(look, edits::SetCaptionScript{"en", {{2.0, 3.0, "b"}, {0.5, 1.0, "a"}}});
    EXPECT_EQ(look.captions.at("en"), (std::vector<CaptionSegment>{{0.5, 1.0, "a"}, {2.0, 3.0, "b"}}));
    look = applyEdit(look, edits::CopyEnglishCaptions{"es"});
    EXPECT_EQ(look.captions.at("es"), look.captions.at("en"));
    look = applyEdit(look, edits::SetCaptionText{"es", 0, "uno"});
    look = applyEdit(look, edits::CopyEnglishCaptions{"es"});  // a language with a script keeps it
    EXPECT_EQ(look.captions.at("es")[0].text, "uno");
    look = applyEdit(look, edits::SetCaptionScript{"es", {}});
    EXPECT_FALSE(look.captions.contains("es"));
    EXPECT_EQ(editName(edits::SplitCaption{"en", 0, 1.0}), QStringLiteral("Split Caption"));
}

}  // namespace
}  // namespace lumaquill
