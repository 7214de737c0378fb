/*
 * Drives importCaptions through the fake panel. A readable file replaces the active language's
 * captions as one undo step named Captions. A broken file is refused with its file name, line and
 * reason, and a cancelled panel changes nothing.
 */
#include <QUndoStack>

#include "studio/StudioCommandFixture.h"

namespace lumaquill {
namespace {

using namespace lumaquill::test;
using Segments = std::vector<CaptionSegment>;

class CaptionImportTest : public StudioCommandTest {};

// A file becomes the active language's script as one undo step; a file that cannot be read is
// refused with its reason and changes nothing.
TEST_F(CaptionImportTest, AFileBecomesTheActiveLanguagesScriptOrIsRefusedWithItsReason) {
    const Segments english = {{1.0, 2.0, "Hello"}};
    studio->setCaptions({{"en", english}});
    // French has no captions yet, so the import creates it, and undoing the import removes it
    // again.
    studio->edit(edits::SetActiveLanguage{QStringLiteral("fr")});
    const std::size_t stepsBefore = studio->undoStack().count();

    const auto good = dir / "fr.vtt";
    // CRLF line endings and times without hours are accepted; only &amp; is decoded, while other
    // entities stay as written.
    lumaquill::testing::writeFile(good,
                                  "WEBVTT\r\n\r\n00:01.000 --> 00:02.000\r\nBonjour\r\n\r\n"
                                  "00:03.000 --> 00:04.500\r\n&Agrave; bient&ocirc;t &amp; merci\r\n");
    panels->answers.push_back(good);
    studio->importCaptions();
    EXPECT_EQ(panels->asked, std::vector<QString>{"open Import Captions for French"});
    EXPECT_EQ(studio->captions().at("fr"),
              (Segments{{1.0, 2.0, "Bonjour"}, {3.0, 4.5, "&Agrave; bient&ocirc;t & merci"}}));
    EXPECT_EQ(studio->captions().at("en"), english);
    EXPECT_EQ(studio->statusLabel(), QStringLiteral("Imported 2 captions for French"));
    EXPECT_EQ(studio->undoStack().count(), stepsBefore + 1);
    EXPECT_EQ(studio->undoStack().undoText(), QStringLiteral("Captions"));

    const auto bad = dir / "broken.srt";
    lumaquill::testing::writeFile(bad, "1\n00:00:01,000 --> 00:00:00,500\nBackwards\n");
    panels->answers.push_back(bad);
    studio->importCaptions();
    EXPECT_EQ(studio->statusLabel(),
              QStringLiteral("Cannot import broken.srt: line 2: the cue ends before it starts"));
    EXPECT_EQ(studio->captions().at("fr").size(), 2u);
    EXPECT_EQ(studio->undoStack().count(), stepsBefore + 1);

    // Cancelling the panel changes nothing.
    studio->importCaptions();
    // No answer is queued for the panel, so the step count stays where the first import left it.
    EXPECT_EQ(studio->undoStack().count(), stepsBefore + 1);

    studio->undoStack().undo();
    EXPECT_FALSE(studio->captions().contains("fr"));
}

}  // namespace
}  // namespace lumaquill
