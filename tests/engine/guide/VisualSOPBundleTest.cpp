/*
 * Tests the guide export end to end. A two-step fixture whose texts hold markup characters is
 * written into a nested folder, and the Markdown, the HTML page and the screenshot folder are
 * compared byte for byte with expected texts built here. One compositor and one flat-colour
 * 640×400 texture serve the whole suite, and each test gets its own temporary folder. drawnBy and
 * expectedPage turn the fixed expectations into the exact bytes for the backend in use and for a
 * given step count. The last tests call the sopbundle helpers directly to pin timeline lookup,
 * screenshot naming, HTML escaping and the footer wording.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/demo/GuiApplication.h"
#include "engine/guide/VisualSOPBundle.h"
#include "engine/render/SpringCompositor.h"
#include "engine/render/SpringCompositorFactory.h"

namespace lumaquill {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes through its stream buffer, so line endings and non-ASCII text
// reach the comparison unchanged.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh folder made by mkdtemp under /tmp. It is removed with everything in it when the object
// is destroyed, so each test and each loop case starts empty.
class TemporaryFolder {
public:
    TemporaryFolder() {
        // This must be a writable array because mkdtemp replaces the X's in place, and path_ keeps
        // the result.
        char pattern[] = "/tmp/lumaquill-sop-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TemporaryFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Both steps carry number 7, so they share one screenshot name. Their texts hold <, >, &, double
// and single quotes, so each output shows its own escaping.
std::vector<SOPStep> fixtureSteps() {
    return {
        SOPStep{Uuid::random(), 7, 4.0, "Open <Settings> & more", "AXButton", "Says \"hi\" & 'bye'"},
        SOPStep{Uuid::random(), 7, 12.34, "Click Publish", "AXButton", "Ships it."},
    };
}

// In Markdown the texts go in raw, with no escaping. Times show one decimal, so 12.34 becomes
// 12.3. Both image links point at step-07.png.
const char* const kExpectedMarkdown =
    "# Q&A <Beta> — Step-by-Step Guide (English)\n\n"
    "_Generated 100% locally from AT-SPI accessibility telemetry + OpenGL ES spring-zoom captures (2 steps, "
    "0 bytes "
    "uploaded)._\n\n"
    "## Step 7 — Open <Settings> & more (`4.0s`)\n\n"
    "- **Element:** `AXButton` · Says \"hi\" & 'bye'\n\n"
    "![Step 7: Open <Settings> & more](steps/step-07.png)\n\n"
    "## Step 7 — Click Publish (`12.3s`)\n\n"
    "- **Element:** `AXButton` · Ships it.\n\n"
    "![Step 7: Click Publish](steps/step-07.png)\n\n";

// The footer as the given compositor writes it.
std::string drawnBy(std::string markdown, RenderBackend renderer) {
    const std::string gl = "OpenGL ES spring-zoom";
    // Only the CPU backend changes the text. For the GPU backend, or when the phrase is absent,
    // the Markdown comes back as given.
    if (const auto at = markdown.find(gl); renderer == RenderBackend::cpu && at != std::string::npos) {
        markdown.replace(at, gl.size(), "CPU-rendered spring-zoom");
    }
    return markdown;
}

// Copied verbatim into every expected page, so any change to the page's style block must be
// mirrored here.
const char* const kStyle =
    "  <style>\n"
    "    :root { color-scheme: dark; }\n"
    "    body { margin: 0; background: #0a0b0e; color: #f3f4f6; font-family: -apple-system, "
    "BlinkMacSystemFont, "
    "\"SF Pro Text\", Inter, sans-serif; line-height: 1.55; }\n"
    "    main { max-width: 860px; margin: 0 auto; padding: 48px 24px 80px; }\n"
    "    header { margin-bottom: 36px; border-bottom: 1px solid rgba(255,255,255,0.08); padding-bottom: "
    "20px; }\n"
    "    h1 { margin: 0 0 6px; font-size: 28px; letter-spacing: -0.02em; }\n"
    "    .sub { color: #a1a1aa; font-size: 14px; margin: 0; }\n"
    "    .card { background: #14151c; border: 1px solid rgba(255,255,255,0.08); border-radius: 14px; "
    "padding: 20px "
    "22px; margin-bottom: 20px; }\n"
    "    .meta { display: flex; align-items: center; gap: 10px; font-size: 12px; color: #a1a1aa; "
    "margin-bottom: "
    "10px; }\n"
    "    .badge { background: #5b4df5; color: #fff; font-weight: 700; padding: 2px 8px; border-radius: "
    "999px; "
    "font-variant-numeric: tabular-nums; }\n"
    "    .role { font-family: ui-monospace, SFMono-Regular, monospace; background: rgba(255,255,255,0.06); "
    "padding: "
    "2px 7px; border-radius: 5px; }\n"
    "    h2 { margin: 0 0 4px; font-size: 18px; }\n"
    "    p { margin: 0 0 14px; color: #c4c4cc; font-size: 14px; }\n"
    "    img { width: 100%; height: auto; border-radius: 10px; border: 1px solid rgba(255,255,255,0.1); "
    "display: "
    "block; }\n"
    "  </style>\n";

// `steps` is the count as text and `cards` the joined card markup. The title and heading show the
// guide name escaped, and the cards sit between four spaces and a newline.
std::string expectedPage(const std::string& steps, const std::string& cards) {
    return std::string(
               "<!doctype html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"utf-8\" />\n"
               "  <meta name=\"viewport\" content=\"width=device-width,initial-scale=1\" />\n"
               "  <title>Q&amp;A &lt;Beta&gt; — Step Guide</title>\n") +
           kStyle +
           "</head>\n<body>\n  <main>\n    <header>\n      <h1>Q&amp;A &lt;Beta&gt;</h1>\n"
           "      <p class=\"sub\">English · " +
           steps +
           " interactive steps · Auto-captured locally with zero cloud uploads</p>\n    </header>\n    " +
           cards + "\n  </main>\n</body>\n</html>";
}

// In HTML the texts are escaped except single quotes. Badges show 07, padded like the file name,
// while the alt text keeps the unpadded number.
const char* const kExpectedCards =
    "<article class=\"card\">\n"
    "  <div class=\"meta\">\n"
    "    <span class=\"badge\">07</span>\n"
    "    <span class=\"time\">4.0s</span>\n"
    "    <span class=\"role\">AXButton</span>\n"
    "  </div>\n"
    "  <h2>Open &lt;Settings&gt; &amp; more</h2>\n"
    "  <p>Says &quot;hi&quot; &amp; 'bye'</p>\n"
    "  <img src=\"steps/step-07.png\" alt=\"Step 7\" loading=\"lazy\"/>\n"
    "</article>\n"
    "<article class=\"card\">\n"
    "  <div class=\"meta\">\n"
    "    <span class=\"badge\">07</span>\n"
    "    <span class=\"time\">12.3s</span>\n"
    "    <span class=\"role\">AXButton</span>\n"
    "  </div>\n"
    "  <h2>Click Publish</h2>\n"
    "  <p>Ships it.</p>\n"
    "  <img src=\"steps/step-07.png\" alt=\"Step 7\" loading=\"lazy\"/>\n"
    "</article>";

// Builds the compositor and texture once for the suite, and a fresh TemporaryFolder for each test.
class VisualSOPBundleTest : public ::testing::Test {
protected:
    // The GUI application is set up before the compositor is made.
    static void SetUpTestSuite() {
        test::ensureGuiApplication();
        compositor = makeSpringCompositor();
        QImage source(640, 400, QImage::Format_ARGB32_Premultiplied);
        source.fill(QColor(30, 140, 220));
        texture = compositor->makeTexture(source);
    }
    // Releases the texture before the compositor that made it, in reverse order of creation.
    static void TearDownTestSuite() {
        texture.reset();
        compositor.reset();
    }

    // Sixty states per second of source time. timeline(1200) spans 20 s, enough for the 12.34 s
    // step, which lands near index 740 (12.34 × 60 = 740.4).
    static std::vector<CameraFrameState> timeline(std::size_t count) {
        std::vector<CameraFrameState> states(count);
        for (std::size_t i = 0; i < count; ++i)
            states[i].time = states[i].sourceTime = static_cast<double>(i) / 60;
        return states;
    }

    static inline std::shared_ptr<SpringCompositor> compositor;
    static inline std::shared_ptr<SourceTexture> texture;
    TemporaryFolder folder;
};

TEST_F(VisualSOPBundleTest, WritesScreenshotsAndBothTextsExactly) {
    // Neither level exists yet, so the export is expected to create both.
    const fs::path to = folder.path() / "guide" / "nested";
    auto result = exportVisualSOPBundle(to, "Q&A <Beta>", "English", fixtureSteps(), compositor.get(),
                                        texture.get(), timeline(1200), {});
    EXPECT_EQ(result.directoryURL, to);
    EXPECT_EQ(result.markdownURL, to / "sop.md");
    EXPECT_EQ(result.htmlURL, to / "sop.html");
    EXPECT_EQ(result.screenshotCount, 1);  // both steps share number 7

    // The footer is adjusted to whichever backend the factory chose.
    EXPECT_EQ(readText(result.markdownURL), drawnBy(kExpectedMarkdown, compositor->backend()));
    EXPECT_EQ(readText(result.htmlURL), expectedPage("2", kExpectedCards));

    QImage shot(QString::fromStdString((to / "steps/step-07.png").string()));
    ASSERT_FALSE(shot.isNull());
    // 1280×800 is twice the 640×400 source on each side.
    EXPECT_EQ(shot.size(), QSize(1280, 800));
    EXPECT_EQ(std::distance(fs::directory_iterator(to / "steps"), fs::directory_iterator{}), 1);
    // No temporary files are left beside the texts.
    EXPECT_EQ(std::distance(fs::directory_iterator(to), fs::directory_iterator{}), 3);
}

// Each case removes one input that screenshots need. The screenshot count must be 0, yet the steps
// folder and both texts must still be written without image markup.
TEST_F(VisualSOPBundleTest, WithoutRendererOrStepsTheBundleIsStillComplete) {
    struct Case {
        const char* name;
        bool withCompositor, withTexture;
        std::size_t timelineLength;
    } cases[] = {{"no compositor", false, true, 600},
                 {"no texture", true, false, 600},
                 {"no timeline", true, true, 0}};
    for (const auto& c : cases) {
        TemporaryFolder scratch;
        auto result =
            exportVisualSOPBundle(scratch.path(), "Q&A <Beta>", "English", fixtureSteps(),
                                  c.withCompositor ? compositor.get() : nullptr,
                                  c.withTexture ? texture.get() : nullptr, timeline(c.timelineLength), {});
        EXPECT_EQ(result.screenshotCount, 0) << c.name;
        EXPECT_TRUE(fs::is_directory(scratch.path() / "steps")) << c.name;
        EXPECT_EQ(readText(result.markdownURL).find("!["), std::string::npos) << c.name;
        EXPECT_EQ(readText(result.htmlURL).find("<img"), std::string::npos) << c.name;
        // Without a screenshot, the card keeps an indented empty line where the img tag would go.
        EXPECT_NE(readText(result.htmlURL).find("  <p>Ships it.</p>\n  \n</article>"), std::string::npos)
            << c.name;
    }

    // With no steps, the Markdown is only heading and footer, and the page has an empty card list
    // with a step count of 0.
    auto empty = exportVisualSOPBundle(folder.path(), "Q&A <Beta>", "English", {}, compositor.get(),
                                       texture.get(), timeline(600), {});
    EXPECT_EQ(
        readText(empty.markdownURL),
        drawnBy("# Q&A <Beta> — Step-by-Step Guide (English)\n\n_Generated 100% locally from AT-SPI "
                "accessibility telemetry + OpenGL ES spring-zoom captures (0 steps, 0 bytes uploaded)._\n\n",
                compositor->backend()));
    EXPECT_EQ(readText(empty.htmlURL), expectedPage("0", ""));
}

TEST_F(VisualSOPBundleTest, ExistingTextsAreReplacedAndFailuresPassOn) {
    fs::create_directories(folder.path());
    std::ofstream(folder.path() / "sop.md") << "old guide";
    // With no steps and no compositor, only the two texts are written, over the old sop.md.
    auto result = exportVisualSOPBundle(folder.path(), "T", "English", {}, nullptr, nullptr, {}, {});
    // rfind with position 0 only matches at the start, so this is a prefix test.
    EXPECT_EQ(readText(result.markdownURL).rfind("# T — ", 0), 0u);

    // A file where the folder should be: the platform's error comes through.
    std::ofstream(folder.path() / "blocked") << "x";
    EXPECT_THROW(exportVisualSOPBundle(folder.path() / "blocked", "T", "English", fixtureSteps(), nullptr,
                                       nullptr, {}, {}),
                 fs::filesystem_error);
}

TEST(VisualSOPBundleRules, TimelineIndexScreenshotNamesAndEscaping) {
    const struct {
        double timestamp;
        std::size_t count, index;
    } indices[] = {{2.508, 600, 150}, {20.0, 600, 599}, {-1.0, 600, 0}, {0.5 / 60, 600, 1}, {1.0, 1, 0}};
    for (const auto& c : indices)
        EXPECT_EQ(sopbundle::timelineIndex(c.timestamp, c.count), c.index) << c.timestamp;

    // Numbers are padded to two digits, and wider numbers keep all their digits.
    EXPECT_EQ(sopbundle::screenshotPath(7), "steps/step-07.png");
    EXPECT_EQ(sopbundle::screenshotPath(123), "steps/step-123.png");
    // &, <, > and " are escaped but ' is not. An existing &amp; is escaped again, so the function
    // must run only once on raw text.
    EXPECT_EQ(sopbundle::escapeHTML("a&b<c>\"d\"'e'&amp;"), "a&amp;b&lt;c&gt;&quot;d&quot;'e'&amp;amp;");

    const std::vector<SOPStep> big{SOPStep{Uuid::random(), 123, 4.25, "Go", "AXRow", "d"}};
    // The map from step number to screenshot path decides which cards get an image.
    const std::string card = sopbundle::html("T", "E", big, {{123, "steps/step-123.png"}});
    EXPECT_NE(card.find("<span class=\"badge\">123</span>"), std::string::npos);
    EXPECT_NE(card.find("alt=\"Step 123\""), std::string::npos);
    // 4.25 s is shown with one decimal as 4.2s.
    EXPECT_NE(sopbundle::markdown("T", "E", big, {}).find("(`4.2s`)"), std::string::npos);
}

}  // namespace
}  // namespace lumaquill

namespace lumaquill {
namespace {

// The footer says which compositor drew the screenshots.
TEST(VisualSOPBundleRules, TheFooterNamesTheCompositor) {
    // The backend is passed explicitly here, so both footer wordings are checked whatever backend
    // the factory would give.
    const std::string lead = "_Generated 100% locally from AT-SPI accessibility telemetry + ";
    EXPECT_NE(sopbundle::markdown("T", "English", {}, {}, RenderBackend::gpu)
                  .find(lead + "OpenGL ES spring-zoom captures (0 steps, 0 bytes uploaded)._"),
              std::string::npos);
    EXPECT_NE(sopbundle::markdown("T", "English", {}, {}, RenderBackend::cpu)
                  .find(lead + "CPU-rendered spring-zoom captures (0 steps, 0 bytes uploaded)._"),
              std::string::npos);
}

}  // namespace
}  // namespace lumaquill
