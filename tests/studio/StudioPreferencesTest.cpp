/*
 * Checks how StudioViewModel starts, reads its preference store and writes it back, using the
 * store() and configPath() helpers of the StudioTest fixture. makeStudio turns reading and writing
 * on or off and can name a separate store, and settles lets the event loop run until a deferred
 * write has gone out. Tests that read stored values fill the store first and only then build a
 * studio, because the values are read when it is built. Writes are deferred: an edit only marks
 * preferences pending, and the store changes once edits settle, on persistPreferences, or when the
 * studio is destroyed.
 */
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include "studio/StudioFixture.h"
#include "studio/StudioViewModel.h"

namespace lumaquill {
namespace {

using test::StudioTest;

// persist decides whether the studio touches a preference store at all. suite names a store of its
// own; nullopt means the default one that store() opens with no argument.
std::unique_ptr<StudioViewModel> makeStudio(bool persist = true,
                                            std::optional<QString> suite = std::nullopt) {
    return std::make_unique<StudioViewModel>(std::nullopt, persist, std::move(suite));
}

// Whether the studio's pending preference write happens within a few seconds.
bool settles(const StudioViewModel& studio) {
    // Polls at most 300 times, 10 ms apart, so about three seconds in all. QTest::qWait runs the
    // event loop meanwhile, which lets a queued write happen.
    for (int i = 0; i < 300 && studio.hasPendingPreferences(); ++i) QTest::qWait(10);
    return !studio.hasPendingPreferences();
}

// With persistence off, nothing stored can leak in, so every value here comes from the built-in
// demo project and the default look, language and aspect.
TEST_F(StudioTest, InitialStateIsTheDemoProject) {
    auto studio = makeStudio(false);
    EXPECT_EQ(studio->projectTitle(), "Launch.pelliwick");
    EXPECT_DOUBLE_EQ(studio->duration(), 19.1);
    EXPECT_DOUBLE_EQ(studio->currentTime(), 15.35);
    EXPECT_EQ(studio->events().size(), 11u);
    EXPECT_EQ(studio->fillerCuts().size(), 5u);
    EXPECT_EQ(studio->sopSteps().size(), 4u);
    EXPECT_EQ(studio->waveformPeaks().size(), 180u);
    EXPECT_EQ(studio->dubLanguages(), defaultDubLanguages());
    EXPECT_EQ(studio->zoomSettings(), SpringZoomSettings{});
    EXPECT_EQ(studio->compareMode(), PreviewCompareMode::quilled);
    EXPECT_EQ(studio->inspectorTab(), InspectorTab::background);
    EXPECT_EQ(studio->aspectPreset(), AspectPreset::mac16x10);
    EXPECT_EQ(studio->activeLanguageID(), "en");
    EXPECT_EQ(studio->bakedTimeline().size(), 1146u);
    // The proof was recomputed from the state at creation.
    EXPECT_EQ(studio->proof().axTargetsCount, static_cast<std::int64_t>(studio->zoomSegments().size()));
    // fillerSecondsRemoved is a computed double, so it is checked within 1e-9 rather than for
    // exact equality.
    EXPECT_NEAR(studio->proof().fillerSecondsRemoved, 5.81, 1e-9);
    EXPECT_EQ(studio->proof().dubLanguagesReady, 9);
}

// Each case stores a few keys, builds a fresh studio and checks what it made of them.
// windowPadding is held to 0 ... 0.15 and maxZoom to 1.3 ... 2.5, and a value that is not a number
// lands on the lower end: "wide" gives 0.0 and "nan" gives 1.3.
TEST_F(StudioTest, StoredValuesAreValidatedAndClamped) {
    struct Case {
        const char* name;
        QList<std::pair<QString, QVariant>> stored;
        void (*check)(const StudioViewModel&);
    };
    // Language IDs are matched exactly, so "xx" and "JA" both fall back to "en", while "ja" is
    // kept.
    const Case cases[] = {
        {"padding above range",
         {{"pelliwick.padding", 0.4}},
         [](const StudioViewModel& s) { EXPECT_DOUBLE_EQ(s.zoomSettings().windowPadding, 0.15); }},
        {"padding below range",
         {{"pelliwick.padding", -1.0}},
         [](const StudioViewModel& s) { EXPECT_DOUBLE_EQ(s.zoomSettings().windowPadding, 0.0); }},
        {"padding not a number",
         {{"pelliwick.padding", "wide"}},
         [](const StudioViewModel& s) { EXPECT_DOUBLE_EQ(s.zoomSettings().windowPadding, 0.0); }},
        {"maxZoom above range: the Zoom Depth control's end",
         {{"pelliwick.maxZoom", 5.0}},
         [](const StudioViewModel& s) { EXPECT_DOUBLE_EQ(s.zoomSettings().maxZoom, 2.5); }},
        {"maxZoom below range",
         {{"pelliwick.maxZoom", 1.0}},
         [](const StudioViewModel& s) { EXPECT_DOUBLE_EQ(s.zoomSettings().maxZoom, 1.3); }},
        {"maxZoom nan",
         {{"pelliwick.maxZoom", "nan"}},
         [](const StudioViewModel& s) { EXPECT_DOUBLE_EQ(s.zoomSettings().maxZoom, 1.3); }},
        {"unknown language",
         {{"pelliwick.activeLanguageID", "xx"}},
         [](const StudioViewModel& s) { EXPECT_EQ(s.activeLanguageID(), "en"); }},
        {"upper-case language",
         {{"pelliwick.activeLanguageID", "JA"}},
         [](const StudioViewModel& s) { EXPECT_EQ(s.activeLanguageID(), "en"); }},
        {"known language",
         {{"pelliwick.activeLanguageID", "ja"}},
         [](const StudioViewModel& s) { EXPECT_EQ(s.activeLanguageID(), "ja"); }},
        {"backdrop sets its category",
         {{"pelliwick.backdrop", "Canyon Dusk"}},
         [](const StudioViewModel& s) {
             // A stored backdrop also selects its wallpaper category: Canyon Dusk belongs to dusk.
             EXPECT_EQ(s.zoomSettings().backdrop, BackdropStyle::canyonDusk);
             EXPECT_EQ(s.selectedWallpaperCategory(), WallpaperCategory::dusk);
         }},
        {"backdrop by case name is ignored",
         {{"pelliwick.backdrop", "obsidianMatte"}},
         [](const StudioViewModel& s) {
             // The enum spelling is not a stored name, so the default backdrop indigoSilk and its
             // macOS category remain.
             EXPECT_EQ(s.zoomSettings().backdrop, BackdropStyle::indigoSilk);
             EXPECT_EQ(s.selectedWallpaperCategory(), WallpaperCategory::macOS);
         }},
        {"aspect preset",
         {{"pelliwick.aspectPreset", "9:16"}, {"pelliwick.export4K", true}},
         [](const StudioViewModel& s) {
             EXPECT_EQ(s.aspectPreset(), AspectPreset::vertical9x16);
             EXPECT_TRUE(s.export4K());
         }},
        {"unknown aspect preset",
         {{"pelliwick.aspectPreset", "4:3"}},
         [](const StudioViewModel& s) { EXPECT_EQ(s.aspectPreset(), AspectPreset::mac16x10); }},
        {"booleans",
         {{"pelliwick.autoCutFillers", false},
          {"pelliwick.studioVoice", false},
          {"pelliwick.showCaptions", false}},
         [](const StudioViewModel& s) {
             EXPECT_FALSE(s.autoCutFillers());
             // The stored key studioVoice is what feeds deepFilterEnabled.
             EXPECT_FALSE(s.deepFilterEnabled());
             EXPECT_FALSE(s.showCaptions());
             // The proof is computed from the loaded preferences: with filler cutting off, nothing
             // is removed.
             EXPECT_DOUBLE_EQ(s.proof().fillerSecondsRemoved, 0.0);
             EXPECT_DOUBLE_EQ(s.proof().denoisedLUFS, -23.4);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block ends this QSettings before the studio opens the store. QSettings
            // writes its changes out when it is destroyed, so the studio sees all of them.
            QSettings settings = store();
            // Clearing drops whatever the previous case left, so each case starts from exactly its
            // own keys.
            settings.clear();
            for (const auto& [key, value] : c.stored) settings.setValue(key, value);
        }
        auto studio = makeStudio();
        c.check(*studio);

        // Loading never writes back: the store holds exactly what it held before.
        QSettings settings = store();
        // Clamped or rejected values stay as stored: padding 0.4 is read as 0.15, but 0.4 remains
        // in the store.
        EXPECT_EQ(settings.allKeys().size(), c.stored.size());
        for (const auto& [key, value] : c.stored) EXPECT_EQ(settings.value(key).toString(), value.toString());
    }
}

// The first settled write stores all nine preference keys, not only the one that changed.
TEST_F(StudioTest, PersistedFieldsWriteAllNineKeysOnceTheEditSettles) {
    auto studio = makeStudio();
    EXPECT_TRUE(store().allKeys().isEmpty());
    studio->setExport4K(true);
    // Written once the edit has settled, not at once.
    EXPECT_TRUE(store().allKeys().isEmpty());
    EXPECT_TRUE(studio->hasPendingPreferences());
    // This is an ASSERT because, if the write never happens, the later checks of stored values
    // mean nothing.
    ASSERT_TRUE(settles(*studio));
    {
        QSettings settings = store();
        EXPECT_EQ(settings.allKeys().size(), 9);
        EXPECT_EQ(settings.value("pelliwick.backdrop").toString(), "Indigo Silk");
        EXPECT_EQ(settings.value("pelliwick.aspectPreset").toString(), "16:10");
        EXPECT_TRUE(settings.value("pelliwick.export4K").toBool());
    }

    // A drag of the Zoom Depth slider: every tick is an edit, the store is written after the last.
    for (int tick = 0; tick <= 20; ++tick) {
        // Ticks run 1.5, 1.52, ... 1.9. Until they settle, the store still holds the default 1.85
        // written by the first settle.
        studio->edit(edits::SetZoomDepth{1.5 + tick * 0.02});
        EXPECT_DOUBLE_EQ(store().value("pelliwick.maxZoom").toDouble(), 1.85);
    }
    ASSERT_TRUE(settles(*studio));
    // Only the last tick reaches the store: 1.5 + 20 × 0.02 = 1.9.
    EXPECT_DOUBLE_EQ(store().value("pelliwick.maxZoom").toDouble(), 1.9);

    // An edit that changes nothing schedules nothing; the file is not rewritten.
    const QDateTime written = QFileInfo(store().fileName()).lastModified();
    studio->setExport4K(true);
    // edit reports whether anything changed; 1.9 is already the depth, so it returns false.
    EXPECT_FALSE(studio->edit(edits::SetZoomDepth{1.9}));
    EXPECT_FALSE(studio->hasPendingPreferences());
    studio->persistPreferences();  // the same values: nothing to write
    EXPECT_EQ(QFileInfo(store().fileName()).lastModified(), written);

    // A studio that closes before its edit settled writes it on the way out; a reopened studio
    // reads them back.
    studio->setActiveLanguageID("de");
    // Destroying the studio while "de" is still pending must flush it, or the reopened studio
    // would read the earlier language.
    studio.reset();
    auto reopened = makeStudio();
    EXPECT_EQ(reopened->activeLanguageID(), "de");
    EXPECT_TRUE(reopened->export4K());
}

TEST_F(StudioTest, WithoutPersistenceNothingIsReadOrWritten) {
    {
        QSettings settings = store(QStringLiteral("suite"));
        settings.setValue("pelliwick.maxZoom", 2.0);
    }
    auto studio = makeStudio(false, QStringLiteral("suite"));
    // Persistence is off, so the stored 2.0 is ignored and the default 1.85 is shown.
    EXPECT_DOUBLE_EQ(studio->zoomSettings().maxZoom, 1.85);
    studio->setExport4K(true);
    // The suite store still holds only the key put there by hand, and the default store stays
    // empty.
    EXPECT_EQ(store(QStringLiteral("suite")).allKeys().size(), 1);
    EXPECT_TRUE(store().allKeys().isEmpty());
}

TEST_F(StudioTest, SuiteNameOpensItsOwnStoreAndUnsafeNamesFallBack) {
    auto suite = makeStudio(true, QStringLiteral("presenter"));
    suite->setShowCaptions(false);
    // persistPreferences writes at once, so no wait is needed before reading the presenter store.
    suite->persistPreferences();
    EXPECT_FALSE(store(QStringLiteral("presenter")).value("pelliwick.showCaptions").toBool());
    EXPECT_TRUE(store().allKeys().isEmpty());

    // An empty name and names containing ".." fall back to the default store. Each studio writes
    // its pending change when it is destroyed at the end of the loop body.
    for (const QString& unsafe : {QStringLiteral("../escape"), QStringLiteral(""), QStringLiteral("..")}) {
        auto studio = makeStudio(true, unsafe);
        studio->setExport4K(true);
    }
    EXPECT_EQ(store().allKeys().size(), 9);
    // Nothing was written outside the preference folder.
    QDirIterator files(QDir(configPath()).absoluteFilePath(".."), {"escape*"}, QDir::Files);
    EXPECT_FALSE(files.hasNext());
}

TEST_F(StudioTest, PresetsWriteLookFieldsInOneChange) {
    auto studio = makeStudio(false);
    // These are turned off first so the checks below can show that Tight Zoom leaves the two
    // fields alone.
    studio->setAutoCutFillers(false);
    studio->setDeepFilterEnabled(false);

    QSignalSpy settingsWrites(studio.get(), &StudioViewModel::zoomSettingsChanged);
    QSignalSpy segmentWrites(studio.get(), &StudioViewModel::zoomSegmentsChanged);
    studio->applyPreset("Tight Zoom");
    // Exactly one signal each: the preset sets backdrop, padding and depth together, not field by
    // field.
    EXPECT_EQ(settingsWrites.count(), 1);
    EXPECT_EQ(segmentWrites.count(), 1);
    EXPECT_EQ(studio->zoomSettings().backdrop, BackdropStyle::sonomaViolet);
    EXPECT_DOUBLE_EQ(studio->zoomSettings().windowPadding, 0.06);
    EXPECT_DOUBLE_EQ(studio->zoomSettings().maxZoom, 2.15);
    EXPECT_FALSE(studio->autoCutFillers());
    EXPECT_FALSE(studio->deepFilterEnabled());
    EXPECT_EQ(studio->selectedWallpaperCategory(), WallpaperCategory::macOS);

    studio->applyPreset("Default Studio");
    EXPECT_EQ(studio->zoomSettings(), SpringZoomSettings{});
    // Unlike Tight Zoom, Default Studio turns filler cutting and the studio voice back on.
    EXPECT_TRUE(studio->autoCutFillers());
    EXPECT_TRUE(studio->deepFilterEnabled());

    const SpringZoomSettings before = studio->zoomSettings();
    studio->applyPreset("tight zoom");  // no such preset: nothing changes, nothing is announced
    EXPECT_EQ(studio->zoomSettings(), before);
    // The counts stay at two, one per applied preset, because preset names match only exactly.
    EXPECT_EQ(segmentWrites.count(), 2);
    EXPECT_EQ(settingsWrites.count(), 2);
}

TEST_F(StudioTest, ActiveLanguageAndEffectiveDuration) {
    auto studio = makeStudio(false);
    studio->setActiveLanguageID("ko");
    EXPECT_EQ(studio->activeLanguage().nativeName, "한국어");
    studio->setActiveLanguageID("xx");
    // An unknown ID falls back to the first default language rather than keeping "ko".
    EXPECT_EQ(studio->activeLanguage(), defaultDubLanguages().front());

    studio->setDuration(10);
    // One enabled cut runs from 0 to 9.5 s of a 10 s take, leaving 0.5 s.
    studio->setFillerCuts({FillerCutRegion{Uuid::random(), 0, 9.5, "", CutReason::silence, true}});
    studio->rebuildTimeline();
    // The export's own length: what the cut leaves, however short.
    EXPECT_DOUBLE_EQ(studio->effectiveDuration(), 0.5);
}

}  // namespace
}  // namespace lumaquill
