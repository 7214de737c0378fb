// Saving and opening project folders: every field, moved folders, missing media, damaged and newer
// manifests.

#include <QUndoStack>
#include <nlohmann/json.hpp>

#include "studio/ProjectTestSupport.h"

namespace lumaquill {
namespace {

using namespace lumaquill::test;
namespace fs = std::filesystem;

// Builds an event with a fresh random id at the given time and position; every other field keeps
// its default.
InteractionEvent event(InteractionKind kind, double t, double x, double y) {
    InteractionEvent e;
    e.id = Uuid::random();
    e.kind = kind;
    e.t = t;
    e.x = x;
    e.y = y;
    return e;
}

// Sets every field away from its initial value, saves, moves the folder and opens it in a new
// studio. Media paths are compared separately from the rest, through withoutMedia, because they
// must change with the folder.
TEST_F(StudioProjectTest, EveryFieldSurvivesSaveMoveAndOpen) {
    const fs::path movie = StudioMedia::shared().clip();
    ASSERT_TRUE(importMovie(*studio, movie));
    // Engine results where the commands leave them: in the working folder.
    fs::create_directories(workingFolder() / "dubs");
    const fs::path cleaned = workingFolder() / "cleaned-1.wav";
    const fs::path dub = workingFolder() / "dubs" / "ja.wav";
    // Half-second tones at 330 and 550 Hz give the save real files to move.
    writeTone(cleaned, 330, 0.5);
    writeTone(dub, 550, 0.5);
    studio->setCleanedAudioURL(cleaned);
    studio->setDubbedAudioURLs({{QStringLiteral("ja"), dub}});

    // Every field away from its initial value.
    InteractionEvent click = event(InteractionKind::click, 0.4, 0.25, 0.75);
    click.axRole = "AXButton";
    click.axTitle = "Publish";
    click.axBounds = NormalizedRect{0.2, 0.7, 0.1, 0.05};
    click.appName = "Editor";
    click.windowTitle = "Draft — Editor";
    const std::vector<InteractionEvent> events = {event(InteractionKind::move, 0.1, 0.5, 0.5), click,
                                                  event(InteractionKind::scroll, 1.2, 0.4, 0.6)};
    studio->setEvents(events);
    studio->setFillerCuts({{Uuid::random(), 0.5, 0.75, "um", CutReason::filler, true},
                           {Uuid::random(), 1.0, 1.5, "", CutReason::silence, false}});
    std::vector<DubLanguage> languages = studio->dubLanguages();
    // The second language is marked ready with an engine note, so the dub list differs from the
    // default.
    languages[1].status = DubStatus::ready;
    languages[1].engine = "0.5s · Qwen3-TTS";
    studio->setDubLanguages(languages);
    studio->setSopSteps({{Uuid::random(), 1, 0.4, "Click Publish", "AXButton", "Editor"}});
    studio->setWaveformPeaks({0.125f, 0.5f, 0.3f});
    SpringZoomSettings look;
    look.enabled = false;
    look.maxZoom = 2.2;
    look.stiffness = 120;
    look.damping = 18;
    look.anticipationSeconds = 0.2;
    look.holdSeconds = 1.1;
    look.cursorMotionBlur = 0.5;
    look.windowPadding = 0.06;
    look.cornerRadius = 12;
    look.backdrop = BackdropStyle::sapphireMist;
    look.showCursorReticle = false;
    look.splitPosition = 0.3;
    studio->setZoomSettings(look);
    studio->setAspectPreset(AspectPreset::wide16x9);
    studio->setExport4K(true);
    studio->setShowCaptions(false);
    studio->setAutoCutFillers(false);
    studio->setDeepFilterEnabled(false);
    studio->setActiveLanguageID(QStringLiteral("ja"));
    studio->setManualCuts({{Uuid::random(), 0.2, 0.3, false}, {Uuid::random(), 1.1, 1.25, true}});
    studio->setTrim(TrimRange{0.1, 1.8});
    studio->setSplits({0.7, 1.4});
    studio->setSpeedRanges({{0.4, 0.9, 4}, {1.4, 1.7, 1.5}});
    studio->setSpeedSound(SpeedSound::muteAbove2x);
    const Uuid hiddenZoom = Uuid::named("a click");
    studio->setZoomBlocks({test::zoomBlock(hiddenZoom, 0.5, 1.25, 2.5, 0.25, 0.75)});
    // The hidden-zoom list names the block by its id, so this pair checks that the reference
    // survives the round trip.
    studio->setHiddenAutoZooms({hiddenZoom});
    studio->setCaptions({{"en", {{0.5, 1.5, "Open the panel"}, {2.0, 2.75, "Then save"}}},
                         {"ja", {{0.5, 1.5, "パネルを開く"}}}});
    studio->setUseEnglishDub(true);
    studio->setProjectTitle(QStringLiteral("Pitch.pelliwick"));
    studio->rebuildTimeline();
    studio->setMeasuredFigures(12.5, 33.25);
    studio->setCurrentTime(1.25);
    EXPECT_TRUE(studio->hasUnsavedChanges());
    // Captured after every setter, so the comparison after reopening covers all of them.
    const ProjectManifest before = studio->currentManifest();

    const fs::path folder = dir / "docs" / "Pitch.pelliwick";
    // The status label is printed when the save fails, as it carries the reason.
    ASSERT_TRUE(save(*studio, folder)) << studio->statusLabel().toStdString();
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Saved Pitch.pelliwick"));
    EXPECT_FALSE(studio->hasUnsavedChanges());
    EXPECT_EQ(studio->projectFolder(), folder);
    // Working files are moved in, the user's own movie is copied; the studio follows them.
    EXPECT_FALSE(fs::exists(cleaned));
    EXPECT_FALSE(fs::exists(dub));
    EXPECT_TRUE(fs::exists(movie));
    // The studio's own paths switch to the copies in the folder's media subfolder.
    EXPECT_EQ(studio->sourceVideoURL(), folder / "media" / "clip.mp4");
    EXPECT_EQ(studio->cleanedAudioURL(), folder / "media" / "cleaned-1.wav");
    EXPECT_EQ(studio->dubbedAudioURLs().at(QStringLiteral("ja")), folder / "media" / "dubs" / "ja.wav");
    // The manifest stores media as paths relative to the folder, such as media/clip.mp4, which is
    // what lets the moved folder open. 1.1 is the format the save writes.
    const auto written = nlohmann::json::parse(readBytes(folder / "project.json"));
    EXPECT_EQ(written["formatVersion"], "1.1");
    EXPECT_EQ(written["sourceVideo"], "media/clip.mp4");
    EXPECT_EQ(written["dubTracks"]["ja"], "media/dubs/ja.wav");
    // sourceImage is written even though it was never set, because the save stores the studio's
    // still picture as media/source.png.
    EXPECT_EQ(written["sourceImage"], "media/source.png");
    EXPECT_EQ(written["splits"], nlohmann::json::parse("[0.7, 1.4]"));
    EXPECT_EQ(written["speedRanges"][0],
              nlohmann::json::parse(R"({"startTime": 0.4, "endTime": 0.9, "speed": 4.0})"));
    EXPECT_EQ(written["speedSound"], "muteAbove2x");
    // The block made for 0.5 to 1.25 s with depth 2.5 keeps those values in the manifest.
    EXPECT_EQ(written["zoomBlocks"][0]["targetZoom"], 2.5);
    EXPECT_EQ(written["zoomBlocks"][0]["endTime"], 1.25);
    EXPECT_EQ(written["hiddenAutoZooms"], nlohmann::json::array({hiddenZoom.toString()}));
    EXPECT_EQ(written["useEnglishDub"], true);
    // The check compares parsed JSON values, so it does not depend on how non-ASCII text is
    // escaped in the file.
    EXPECT_EQ(written["captions"]["ja"],
              nlohmann::json::parse(R"([{"startTime": 0.5, "endTime": 1.5, "text": "パネルを開く"}])"));

    // The folder moved elsewhere opens in a new studio with everything in it.
    const fs::path moved = dir / "elsewhere" / "Pitch.pelliwick";
    fs::create_directories(moved.parent_path());
    // The rename moves the whole folder with its media, so only relative paths can still find the
    // files.
    fs::rename(folder, moved);
    auto reopened = newStudio();
    ASSERT_TRUE(open(*reopened, moved)) << reopened->statusLabel().toStdString();
    EXPECT_EQ(reopened->statusLabel(), QStringLiteral("Opened Pitch.pelliwick"));
    EXPECT_FALSE(reopened->hasUnsavedChanges());
    EXPECT_EQ(reopened->projectFolder(), moved);
    const ProjectManifest after = reopened->currentManifest();
    // After opening, media paths are absolute again, resolved against the new location.
    EXPECT_EQ(after.sourceVideo, (moved / "media" / "clip.mp4").string());
    EXPECT_EQ(after.cleanedAudio, (moved / "media" / "cleaned-1.wav").string());
    EXPECT_EQ(after.dubTracks,
              (std::map<std::string, std::string>{{"ja", (moved / "media/dubs/ja.wav").string()}}));
    // Everything except media paths matches the manifest taken before saving.
    EXPECT_EQ(withoutMedia(after), withoutMedia(before));
    EXPECT_EQ(reopened->captions(), studio->captions());
    EXPECT_TRUE(reopened->useEnglishDub());
    // The category is checked against category() of the saved backdrop, sapphireMist.
    EXPECT_EQ(reopened->selectedWallpaperCategory(), category(look.backdrop));
    // The movie that was found gets a frame generator, and the still picture has the clip's 64x48
    // size.
    EXPECT_NE(reopened->videoFrameGenerator(), nullptr);
    EXPECT_EQ(reopened->sourceImage().size(), QSize(64, 48));

    // Saving it again in place moves nothing and keeps the manifest's media paths.
    reopened->setShowCaptions(true);
    // This second save goes into the folder the project already lives in.
    ASSERT_TRUE(save(*reopened, moved));
    EXPECT_EQ(nlohmann::json::parse(readBytes(moved / "project.json"))["sourceVideo"], "media/clip.mp4");
    EXPECT_EQ(fs::directory_iterator(moved / "media") != fs::directory_iterator(), true);
    // The movie is not copied a second time: no clip-2.mp4 appears, and the manifest still names
    // media/clip.mp4.
    EXPECT_FALSE(fs::exists(moved / "media" / "clip-2.mp4"));
}

// After a save, the movie is deleted from the folder. Opening must still load the rest and name
// what is missing.
TEST_F(StudioProjectTest, MissingMediaOpenTheRestAndAreNamed) {
    ASSERT_TRUE(importMovie(*studio, StudioMedia::shared().clip()));
    const fs::path cleaned = dir / "voice.wav";
    writeTone(cleaned, 330, 0.5);
    studio->setCleanedAudioURL(cleaned);
    const fs::path folder = dir / "Gaps.pelliwick";
    ASSERT_TRUE(save(*studio, folder));
    EXPECT_TRUE(fs::exists(cleaned));  // not a working file: copied
    fs::remove(folder / "media" / "clip.mp4");

    auto reopened = newStudio();
    ASSERT_TRUE(open(*reopened, folder));
    // The status names the missing file by its manifest path. The title shown is clip.pelliwick,
    // not the folder's name Gaps.pelliwick.
    EXPECT_EQ(reopened->statusLabel(), QStringLiteral("Opened clip.pelliwick · missing media/clip.mp4"));
    // A missing movie leaves no URL rather than a path to nothing, while the audio that is present
    // still loads.
    EXPECT_EQ(reopened->sourceVideoURL(), std::nullopt);
    EXPECT_EQ(reopened->cleanedAudioURL(), folder / "media" / "voice.wav");
    EXPECT_EQ(reopened->events(), studio->events());
    EXPECT_EQ(reopened->sourceImage().size(), QSize(64, 48));  // the kept still picture
}

// Each case is a valid manifest with one member broken, or a truncated text, together with its
// expected reason. Opening must fail with that reason and leave the current project in place.
// Saving into the same folder must fail too and leave project.json byte for byte.
TEST_F(StudioProjectTest, DamagedAndNewerManifestsAreRefusedAndNeverOverwritten) {
    auto valid = nlohmann::ordered_json::parse(encodeProjectManifest(studio->currentManifest()));
    auto newer = valid;
    newer["formatVersion"] = "2.0";
    auto wrongType = valid;
    wrongType["events"] = 3;
    auto wrongChoice = valid;
    wrongChoice["useEnglishDub"] = "yes";
    auto missingMember = valid;
    missingMember.erase("zoomSettings");
    auto shortZoom = valid;
    // The block spans 1 to 1.1 s, which is 0.1 s and under the 0.25 s minimum the reader demands.
    shortZoom["zoomBlocks"] = nlohmann::ordered_json::parse(
        R"([{"id": "00000000-0000-4000-8000-000000000001", "startTime": 1, "endTime": 1.1, "targetX": 0.5,
            "targetY": 0.5, "targetZoom": 2, "label": "", "axRole": ""}])");
    auto badHidden = valid;
    badHidden["hiddenAutoZooms"] = nlohmann::ordered_json::array({"not an id"});
    const struct {
        const char* name;
        std::string text;
        std::string reason;
    } cases[] = {
        {"Cut", R"({"formatVersion": "1.0", "title": )", "the manifest is not valid JSON"},
        {"Typed", wrongType.dump(), "member \"events\" must be an array, found a number"},
        {"Choice", wrongChoice.dump(), "member \"useEnglishDub\" must be a boolean, found a string"},
        {"Short", missingMember.dump(), "required member \"zoomSettings\" is missing"},
        {"Blink", shortZoom.dump(), "member \"zoomBlocks\" holds a block shorter than 0.25 s"},
        {"Hidden", badHidden.dump(), "member \"hiddenAutoZooms\" must hold UUID texts only"},
        {"Future", newer.dump(),
         "this project was saved by a newer version of Lumaquill (format 2.0); this version reads format 1 "
         "projects only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / (std::string(c.name) + ".pelliwick");
        fs::create_directories(folder);
        writeBytes(folder / "project.json", c.text);

        EXPECT_FALSE(open(*studio, folder));
        const std::string status = studio->statusLabel().toStdString();
        // rfind(prefix, 0) == 0 tests that the status starts with the expected text, so anything
        // may follow the reason.
        EXPECT_EQ(status.rfind("Cannot open " + std::string(c.name) + ".pelliwick: " + c.reason, 0), 0u)
            << status;
        // The failed open keeps the studio's previous project: still the demo title and no folder.
        EXPECT_EQ(studio->projectTitle(), QStringLiteral("Launch.pelliwick"));
        EXPECT_EQ(studio->projectFolder(), std::nullopt);

        // Saving over it is refused too; the file stays byte for byte.
        EXPECT_FALSE(save(*studio, folder));
        EXPECT_EQ(studio->statusLabel().toStdString().rfind(
                      "Save failed: the folder holds a project that cannot be read (" + c.reason, 0),
                  0u)
            << studio->statusLabel().toStdString();
        EXPECT_EQ(readBytes(folder / "project.json"), c.text);
        // A refused save must not start copying media into the folder.
        EXPECT_FALSE(fs::exists(folder / "media"));
    }

    // A folder that does not exist fails with its own reason.
    EXPECT_FALSE(open(*studio, dir / "Nowhere.pelliwick"));
    EXPECT_EQ(studio->statusLabel(),
              QStringLiteral("Cannot open Nowhere.pelliwick: there is no project.json in it"));
}

// Format 1.4 shares the major number, so the project opens. Members this version does not know,
// chapters and reviewNotes, are carried through the save unchanged.
TEST_F(StudioProjectTest, MembersOfANewerMinorVersionAreKeptOnSave) {
    auto manifest = nlohmann::ordered_json::parse(encodeProjectManifest(studio->currentManifest()));
    manifest["formatVersion"] = "1.4";
    manifest["chapters"] = {{{"title", "Intro"}, {"t", 0.5}}};
    manifest["reviewNotes"] = "check the zoom";
    const fs::path folder = dir / "Later.pelliwick";
    fs::create_directories(folder);
    writeBytes(folder / "project.json", manifest.dump());

    ASSERT_TRUE(open(*studio, folder)) << studio->statusLabel().toStdString();
    // A real change, so the save has something new to write next to the unknown members.
    studio->setActiveLanguageID(QStringLiteral("fr"));
    ASSERT_TRUE(save(*studio, folder));
    const auto saved = nlohmann::ordered_json::parse(readBytes(folder / "project.json"));
    EXPECT_EQ(saved["activeLanguageID"], "fr");
    EXPECT_EQ(saved["chapters"], manifest["chapters"]);
    EXPECT_EQ(saved["reviewNotes"], "check the zoom");
}

// A project of the first format opens unchanged (nothing cut by hand, nothing trimmed) and is saved
// in the current one with every member it had, its unknown ones included.
TEST_F(StudioProjectTest, AFirstFormatProjectOpensUnchangedAndSavesInTheCurrentOne) {
    // The current manifest with every member added after format 1.0 removed, then marked 1.0 and
    // given one unknown member.
    auto manifest = nlohmann::ordered_json::parse(encodeProjectManifest(studio->currentManifest()));
    manifest.erase("manualCuts");
    manifest.erase("trim");
    for (const char* later :
         {"splits", "speedRanges", "speedSound", "useEnglishDub", "zoomBlocks", "hiddenAutoZooms"})
        manifest.erase(later);
    manifest["formatVersion"] = "1.0";
    manifest["reviewNotes"] = "keep me";
    const fs::path folder = dir / "First.pelliwick";
    fs::create_directories(folder);
    writeBytes(folder / "project.json", manifest.dump());

    auto reopened = newStudio();
    // These edits are made before the open so the checks below show that opening drops the earlier
    // project's edits and undo history.
    reopened->edit(edits::TrimStartTo{1.0});  // edits of the project that was there
    reopened->edit(edits::SetUseEnglishDub{true});
    ASSERT_TRUE(open(*reopened, folder)) << reopened->statusLabel().toStdString();
    EXPECT_TRUE(reopened->manualCuts().empty());
    EXPECT_TRUE(reopened->trim().trimsNothing());
    EXPECT_TRUE(reopened->splits().empty());
    EXPECT_TRUE(reopened->speedRanges().empty());
    EXPECT_EQ(reopened->speedSound(), SpeedSound::keepPitch);
    EXPECT_FALSE(reopened->useEnglishDub());  // the user's own voice
    EXPECT_TRUE(reopened->zoomBlocks().empty());
    EXPECT_TRUE(reopened->hiddenAutoZooms().empty());
    EXPECT_FALSE(reopened->hasUnsavedChanges());
    EXPECT_FALSE(reopened->undoStack().canUndo());
    ASSERT_TRUE(save(*reopened, folder));

    auto saved = nlohmann::ordered_json::parse(readBytes(folder / "project.json"));
    // The save writes format 1.1 and fills each member the old file lacked with its default: an
    // empty list, false, keepPitch, or a trim from 0.0 with a null end, the trim that
    // trimsNothing() reported.
    EXPECT_EQ(saved["formatVersion"], "1.1");
    EXPECT_EQ(saved["manualCuts"], nlohmann::ordered_json::array());
    EXPECT_EQ(saved["useEnglishDub"], false);
    EXPECT_EQ(saved["trim"], nlohmann::ordered_json::parse(R"({"startTime": 0.0, "endTime": null})"));
    EXPECT_EQ(saved["speedRanges"], nlohmann::ordered_json::array());
    EXPECT_EQ(saved["speedSound"], "keepPitch");
    EXPECT_EQ(saved["zoomBlocks"], nlohmann::ordered_json::array());
    // Every member of the old file must come back unchanged, including the unknown reviewNotes.
    for (const auto& [key, value] : manifest.items()) {
        // The save writes the studio's still picture into the folder and names it.
        if (key == "formatVersion" || key == "sourceImage") continue;
        EXPECT_EQ(saved[key], value) << key;
    }
}

// The export choice is the project's: saved, opened again, and the default MP4 for a project saved
// before there was one.
TEST_F(StudioProjectTest, TheExportChoiceIsKeptWithTheProject) {
    auto manifest = nlohmann::ordered_json::parse(encodeProjectManifest(studio->currentManifest()));
    // A choice other than ExportChoice{}, so reading it back proves it was stored rather than
    // defaulted.
    const ExportChoice chosen{ExportFormat::webm, 30, ExportQuality::medium, ExportSizeChoice::width, 1280};
    manifest["exportChoice"] = Json(chosen);
    const fs::path folder = dir / "Chosen.pelliwick";
    fs::create_directories(folder);
    writeBytes(folder / "project.json", manifest.dump());
    auto reopened = newStudio();
    ASSERT_TRUE(open(*reopened, folder)) << reopened->statusLabel().toStdString();
    EXPECT_EQ(reopened->exportChoice(), chosen);
    ASSERT_TRUE(save(*reopened, folder));
    EXPECT_EQ(Json::parse(readBytes(folder / "project.json"))["exportChoice"], Json(chosen));

    // Without the member, the open falls back to ExportChoice{}, whatever the studio held before.
    manifest.erase("exportChoice");
    writeBytes(folder / "project.json", manifest.dump());
    ASSERT_TRUE(open(*reopened, folder)) << reopened->statusLabel().toStdString();
    EXPECT_EQ(reopened->exportChoice(), ExportChoice{});
}

// The unsaved mark follows the undo stack: undoing back to the saved state clears it, redoing sets
// it again; a save keeps the stack and becomes its clean state; a change that is not an edit marks
// the project whatever the stack says; opening a project clears the stack.
TEST_F(StudioProjectTest, TheUnsavedMarkFollowsTheUndoStack) {
    const fs::path folder = dir / "Marks.pelliwick";
    ASSERT_TRUE(save(*studio, folder));
    ASSERT_FALSE(studio->hasUnsavedChanges());
    QSignalSpy marks(studio.get(), &StudioViewModel::hasUnsavedChangesChanged);
    QUndoStack& stack = studio->undoStack();

    studio->edit(edits::SetZoomDepth{2.0});
    EXPECT_TRUE(studio->hasUnsavedChanges());
    stack.undo();
    EXPECT_FALSE(studio->hasUnsavedChanges());
    stack.redo();
    EXPECT_TRUE(studio->hasUnsavedChanges());
    // Three changes of the mark: set by the edit, cleared by undo, set again by redo.
    EXPECT_EQ(marks.count(), 3);

    // The save makes the current stack position the clean one, so undo now marks the project even
    // though the file holds 2.0.
    ASSERT_TRUE(save(*studio, folder));
    EXPECT_FALSE(studio->hasUnsavedChanges());
    ASSERT_TRUE(stack.canUndo());
    stack.undo();
    EXPECT_TRUE(studio->hasUnsavedChanges());
    EXPECT_EQ(nlohmann::json::parse(readBytes(folder / "project.json"))["zoomSettings"]["maxZoom"], 2.0);
    stack.redo();
    // Redo returns to the saved position and clears the mark.
    EXPECT_FALSE(studio->hasUnsavedChanges());

    studio->setEvents({});  // a recording or import, not an edit
    EXPECT_TRUE(studio->hasUnsavedChanges());
    stack.undo();
    stack.redo();
    // After a change outside the stack, undoing and redoing back to the clean position no longer
    // clears the mark.
    EXPECT_TRUE(studio->hasUnsavedChanges());

    ASSERT_TRUE(save(*studio, folder));
    // This edit is made after saving, and opening the same folder must discard it.
    studio->edit(edits::TrimEndTo{5.0});
    ASSERT_TRUE(open(*studio, folder));
    // Opening empties the undo stack, and the trim edit is gone.
    EXPECT_EQ(stack.count(), 0);
    EXPECT_FALSE(studio->hasUnsavedChanges());
    EXPECT_TRUE(studio->trim().trimsNothing());
}

// answers supplies panel replies in order: locations for save and open panels, and changes for the
// unsaved-changes question. asked records each question that was put.
TEST_F(StudioProjectTest, SaveAsNamesTheFolderAndNewAndOpenAskAboutChanges) {
    studio->setShowCaptions(false);
    answers->locations.push_back(dir / "Tour");
    QSignalSpy saved(studio.get(), &StudioViewModel::projectSaved);
    ASSERT_TRUE(studio->saveProjectAs());
    // The test waits for projectSaved rather than relying on the return value alone.
    ASSERT_TRUE(waitUntil([&] { return saved.count() == 1; }));
    // The chosen location Tour becomes the folder Tour.pelliwick, and the title follows it.
    EXPECT_EQ(studio->projectTitle(), QStringLiteral("Tour.pelliwick"));
    EXPECT_TRUE(fs::exists(dir / "Tour.pelliwick" / "project.json"));
    EXPECT_EQ(answers->asked, (std::vector<QString>{"save as Launch.pelliwick"}));

    // Cancel keeps the changed project; Don't Save goes on without saving.
    studio->setExport4K(true);
    // Replies are used in order: cancel for the first newProject, then discard for the second.
    answers->changes = {ProjectPanels::UnsavedChanges::cancel, ProjectPanels::UnsavedChanges::discard};
    studio->newProject();
    EXPECT_EQ(studio->projectTitle(), QStringLiteral("Tour.pelliwick"));
    EXPECT_TRUE(studio->hasUnsavedChanges());
    studio->newProject();
    // An empty project: no movie, no picture, no take; the look stays.
    EXPECT_EQ(studio->projectTitle(), QStringLiteral("Untitled.pelliwick"));
    EXPECT_EQ(studio->projectFolder(), std::nullopt);
    EXPECT_FALSE(studio->hasUnsavedChanges());
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("New project"));
    EXPECT_TRUE(studio->isEmptyProject());
    EXPECT_TRUE(studio->sourceImage().isNull());
    EXPECT_EQ(studio->duration(), 0.0);
    EXPECT_TRUE(studio->events().empty());
    EXPECT_TRUE(studio->fillerCuts().empty());
    EXPECT_TRUE(studio->sopSteps().empty());
    EXPECT_TRUE(studio->waveformPeaks().empty());
    // The look stays, so export4K is still on. The file keeps false because that change was
    // discarded.
    EXPECT_TRUE(studio->export4K());
    EXPECT_NEAR(studio->effectiveDuration(), 0.0, 1.0 / 60);  // one resting frame at most
    EXPECT_FALSE(nlohmann::json::parse(readBytes(dir / "Tour.pelliwick" / "project.json"))["export4K"]);

    // Save first, then open: the changes land in the project before the other one opens.
    studio->setExport4K(false);
    // The only reply is save. The empty project has no folder, so the first location
    // (Blank.pelliwick) is where it is saved, and the second (Tour.pelliwick) is the project to
    // open.
    answers->changes = {ProjectPanels::UnsavedChanges::save};
    answers->locations = {dir / "Blank.pelliwick", dir / "Tour.pelliwick"};
    QSignalSpy opened(studio.get(), &StudioViewModel::projectOpened);
    studio->openProject();
    ASSERT_TRUE(waitUntil([&] { return opened.count() == 1; }));
    EXPECT_EQ(nlohmann::json::parse(readBytes(dir / "Blank.pelliwick" / "project.json"))["events"].size(),
              0u);
    EXPECT_EQ(studio->projectTitle(), QStringLiteral("Tour.pelliwick"));
    // Tour opens with showCaptions false, as it was saved.
    EXPECT_FALSE(studio->showCaptions());

    // The demo project comes back on request, its sample and all.
    studio->openDemoProject();
    EXPECT_EQ(studio->projectTitle(), QStringLiteral("Launch.pelliwick"));
    EXPECT_FALSE(studio->isEmptyProject());
    EXPECT_FALSE(studio->events().empty());
    EXPECT_FALSE(studio->fillerCuts().empty());
    // The demo returns with its events and filler cuts, and with no unsaved mark.
    EXPECT_FALSE(studio->hasUnsavedChanges());
}

}  // namespace
}  // namespace lumaquill
