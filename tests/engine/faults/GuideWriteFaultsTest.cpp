// The guide export against a disk that fills part-way, a read-only folder, links at its files and
// odd folder names: an earlier guide in the folder stays whole until a new one is complete, and
// no temporary file is left.

#include <gtest/gtest.h>

#include "common/SmallDisk.h"
#include "engine/faults/FaultFixtures.h"
#include "engine/guide/VisualSOPBundle.h"
#include "engine/model/Uuid.h"

namespace lumaquill {
namespace {

namespace fs = std::filesystem;
using test::Scratch;
using test::SmallDisk;

// One texture from the shared compositor serves every test. Each test asserts it exists before
// exporting, because without a texture the export writes no screenshots and the checks below would
// mean little.
class GuideWriteFaults : public ::testing::Test {
protected:
    // The 320×200 noise makes screenshots large enough to measure the small disk against.
    static void SetUpTestSuite() { texture = test::compositor().makeTexture(test::noiseImage(320, 200)); }
    static void TearDownTestSuite() { texture.reset(); }

    // Writes the guide of two steps (screenshots included) into `folder`; throws what it throws.
    static VisualSOPBundleResult exportGuide(const fs::path& folder) {
        // Numbers 1 and 2 give the screenshot names step-01.png and step-02.png that kGuideEntries
        // lists.
        const std::vector<SOPStep> steps = {
            SOPStep{Uuid::random(), 1, 0.0, "Open Settings", "AXButton", "The gear."},
            SOPStep{Uuid::random(), 2, 0.5, "Click Save", "AXButton", "Stores it."},
        };
        // Sixty states 1/60 s apart span one second, so both step times, 0.0 s and 0.5 s, fall
        // inside the timeline.
        std::vector<CameraFrameState> timeline(60);
        for (std::size_t i = 0; i < timeline.size(); ++i)
            timeline[i].time = timeline[i].sourceTime = i / 60.0;
        return exportVisualSOPBundle(folder, "Demo", "English", steps, &test::compositor(), texture.get(),
                                     timeline, {});
    }

    // An earlier guide: its two texts and one screenshot.
    static void writeEarlierGuide(const fs::path& folder) {
        // The steps subfolder must exist before its screenshot can be written.
        fs::create_directories(folder / "steps");
        test::writeBytes(folder / "sop.md", "earlier markdown");
        test::writeBytes(folder / "sop.html", "earlier page");
        test::writeBytes(folder / "steps" / "step-01.png", "earlier screenshot");
    }
    // Byte-for-byte check that a failed export changed none of the earlier files.
    static void expectEarlierGuide(const fs::path& folder) {
        EXPECT_EQ(test::readBytes(folder / "sop.md"), "earlier markdown");
        EXPECT_EQ(test::readBytes(folder / "sop.html"), "earlier page");
        EXPECT_EQ(test::readBytes(folder / "steps" / "step-01.png"), "earlier screenshot");
    }

    static inline std::shared_ptr<SourceTexture> texture;
};

// Sorted the way treeEntries sorts, with the steps folder listed as an entry of its own.
const std::vector<std::string> kEarlierEntries = {"sop.html", "sop.md", "steps", "steps/step-01.png"};
const std::vector<std::string> kGuideEntries = {"sop.html", "sop.md", "steps", "steps/step-01.png",
                                                "steps/step-02.png"};

TEST_F(GuideWriteFaults, AFullDiskLeavesTheEarlierGuideWhole) {
    ASSERT_TRUE(texture);
    // A first export on the ordinary disk measures one screenshot, which then sizes both the small
    // disk and its fill.
    Scratch probe;
    exportGuide(probe.path());
    const auto screenshot = static_cast<std::size_t>(fs::file_size(probe / "steps" / "step-01.png"));
    // Four screenshots plus 1 MiB; for example, a 300 KB screenshot gives a 1200 KB + 1 MiB disk.
    SmallDisk disk(4 * screenshot + (1u << 20));
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk needs root";
    const fs::path folder = disk / "guide";
    writeEarlierGuide(folder);
    // Room for the first screenshot, not for the second.
    disk.fill(screenshot + screenshot / 2);
    try {
        exportGuide(folder);
        FAIL() << "the guide export succeeded on a full disk";
    } catch (const fs::filesystem_error& error) {
        // Both the error code and the message text must name the cause.
        EXPECT_EQ(error.code(), std::errc::no_space_on_device) << error.what();
        EXPECT_NE(std::string(error.what()).find("No space left on device"), std::string::npos);
    }
    // No temporary or half-written entry may remain beside the earlier guide.
    EXPECT_EQ(test::treeEntries(folder), kEarlierEntries);
    expectEarlierGuide(folder);

    // Once there is room, an export in the same process must succeed and replace the guide with
    // both screenshots.
    disk.empty();
    const VisualSOPBundleResult result = exportGuide(folder);
    EXPECT_EQ(result.screenshotCount, 2);
    EXPECT_EQ(test::treeEntries(folder), kGuideEntries);
}

TEST_F(GuideWriteFaults, AReadOnlyFolderFailsAndLeavesTheEarlierGuide) {
    ASSERT_TRUE(texture);
    SmallDisk disk(1u << 20);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk needs root";
    writeEarlierGuide(disk.path());
    // Stops the test if the disk could not be made read-only, since the failure below would then
    // prove nothing.
    ASSERT_TRUE(disk.makeReadOnly());
    try {
        exportGuide(disk.path());
        FAIL() << "the guide export succeeded in a read-only folder";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::read_only_file_system) << error.what();
    }
    EXPECT_EQ(test::treeEntries(disk.path()), kEarlierEntries);
    expectEarlierGuide(disk.path());
}

TEST_F(GuideWriteFaults, LinksAtItsFilesAreReplacedNeverWrittenThrough) {
    ASSERT_TRUE(texture);
    Scratch folder;
    // The link targets live in a separate folder, so any write through a link would show up there.
    Scratch elsewhere;
    fs::create_directories(folder / "steps");
    for (const char* name : {"md", "png"}) test::writeBytes(elsewhere / name, "someone else's file");
    fs::create_symlink(elsewhere / "md", folder / "sop.md");
    fs::create_symlink(elsewhere / "png", folder / "steps" / "step-01.png");

    exportGuide(folder.path());
    for (const char* name : {"sop.md", "steps/step-01.png"}) {
        // symlink_status looks at the entry itself, not at its target, so this tells a replaced
        // link from one still in place.
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(folder / name))) << name;
    }
    EXPECT_EQ(test::readBytes(elsewhere / "md"), "someone else's file");
    EXPECT_EQ(test::readBytes(elsewhere / "png"), "someone else's file");
    EXPECT_EQ(test::treeEntries(folder.path()), kGuideEntries);
}

TEST_F(GuideWriteFaults, OddFolderNamesAreWrittenAsGiven) {
    ASSERT_TRUE(texture);
    Scratch parent;
    // Names with a space, quotes, a newline and bytes that are not valid UTF-8. Each gets its own
    // subfolder, which the export has to create.
    for (const std::string name : {"my guide", "it's \"quoted\"", "two\nlines", "bytes \xff\xfe"}) {
        SCOPED_TRACE(name);
        const VisualSOPBundleResult result = exportGuide(parent / name);
        // The reported path must equal the name as passed, with no quoting or re-encoding.
        EXPECT_EQ(result.markdownURL, parent / name / "sop.md");
        EXPECT_EQ(test::treeEntries(parent / name), kGuideEntries);
    }
}

}  // namespace
}  // namespace lumaquill
