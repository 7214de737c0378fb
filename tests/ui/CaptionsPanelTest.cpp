#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QUndoStack>

#include "ui/CaptionSegmentRow.h"
#include "ui/CaptionsPanel.h"
#include "ui/StudioButton.h"
#include "ui/UiTestSupport.h"

namespace lumaquill {
namespace {

using Segments = std::vector<CaptionSegment>;

// The panel alone at the inspector body's width, on a studio with English captions.
class CaptionsPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        studio = test::makeStudio();
        studio->setCaptions({{"en", english}});
        panel = std::make_unique<CaptionsPanel>(*studio);
        panel->resize(240, 600);
        panel->show();
        QApplication::processEvents();
    }

    const Segments& captions(const std::string& lang) { return studio->captions().at(lang); }

    const Segments english = {
        {1.0, 2.0, "Open the panel"}, {2.5, 4.0, "Then save it now"}, {5.0, 6.0, "Done"}};
    std::unique_ptr<StudioViewModel> studio;
    std::unique_ptr<CaptionsPanel> panel;
};

TEST_F(CaptionsPanelTest, RowsShowTheActiveLanguageAndAPressMovesThePlayhead) {
    ASSERT_EQ(panel->rows().size(), 3u);
    EXPECT_FALSE(panel->hint()->isVisible());
    CaptionSegmentRow* second = panel->rows()[1];
    EXPECT_EQ(second->segment(), english[1]);
    EXPECT_EQ(second->startField()->text(), QStringLiteral("0:02.50"));
    EXPECT_EQ(second->endField()->text(), QStringLiteral("0:04.00"));

    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(second->width() - 4, 4));
    EXPECT_DOUBLE_EQ(studio->currentTime(), 2.5);
    for (CaptionSegmentRow* row : panel->rows()) EXPECT_EQ(row->isActive(), row == second);
    EXPECT_EQ(studio->undoStack().count(), 0);  // moving the playhead is no edit

    // Another language shows its own list: none yet.
    studio->edit(edits::SetActiveLanguage{QStringLiteral("es")});
    EXPECT_TRUE(panel->rows().empty());
    EXPECT_TRUE(panel->hint()->isVisible());
    EXPECT_TRUE(panel->hint()->text().startsWith(QStringLiteral("No script for Spanish yet")))
        << panel->hint()->text().toStdString();
    EXPECT_EQ(panel->languageButton()->face().text, QStringLiteral("Spanish"));
}

// Tab reaches each row and then its two times, in the list's order, even for rows added after the
// panel was built; Return on a focused row does what a press on its text does, and the focus comes
// back to the row when the editor closes.
TEST_F(CaptionsPanelTest, TheKeyboardReachesAndPressesEachRow) {
    panel->activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == panel.get(); }));
    studio->setCaptions({{"en", {english[0], english[1], english[2], {7.0, 8.0, "Added"}}}});
    ASSERT_EQ(panel->rows().size(), 4u);
    QApplication::processEvents();  // a row added to a shown list shows itself once events run
    panel->languageButton()->setFocus(Qt::TabFocusReason);
    for (CaptionSegmentRow* row : panel->rows()) {
        for (QWidget* expected : std::vector<QWidget*>{row, row->startField(), row->endField()}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), expected);
        }
    }

    CaptionSegmentRow* second = panel->rows()[1];
    second->setFocus(Qt::TabFocusReason);
    QTest::keyClick(second, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(studio->currentTime(), 2.5);
    ASSERT_NE(second->textEditor(), nullptr);
    EXPECT_TRUE(second->textEditor()->hasFocus());
    QTest::keyClick(second->textEditor(), Qt::Key_Escape);
    EXPECT_EQ(second->textEditor(), nullptr);
    EXPECT_TRUE(second->hasFocus());
}

TEST_F(CaptionsPanelTest, TextAndTimesAreEditedInPlaceAsUndoableCommands) {
    CaptionSegmentRow* first = panel->rows()[0];
    // A press on the text opens it for editing; Return keeps the new words.
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(30, 40));
    ASSERT_NE(first->textEditor(), nullptr);
    first->textEditor()->selectAll();
    QTest::keyClicks(first->textEditor(), "Open the settings");
    QTest::keyClick(first->textEditor(), Qt::Key_Return);
    EXPECT_EQ(first->textEditor(), nullptr);
    EXPECT_EQ(captions("en")[0].text, "Open the settings");
    EXPECT_EQ(studio->undoStack().undoText(), QStringLiteral("Caption Text"));

    // Escape leaves the text alone.
    first = panel->rows()[0];
    first->beginTextEdit();
    QTest::keyClicks(first->textEditor(), " and more");
    QTest::keyClick(first->textEditor(), Qt::Key_Escape);
    EXPECT_EQ(captions("en")[0].text, "Open the settings");
    EXPECT_EQ(studio->undoStack().count(), 1);

    // Times: a time the field can read becomes the segment's; anything else is put back.
    CaptionSegmentRow* second = panel->rows()[1];
    second->startField()->setText(QStringLiteral("2.2"));
    emit second->startField()->editingFinished();
    EXPECT_DOUBLE_EQ(captions("en")[1].startTime, 2.2);
    EXPECT_EQ(studio->undoStack().undoText(), QStringLiteral("Caption Times"));
    EXPECT_EQ(panel->rows()[1]->startField()->text(), QStringLiteral("0:02.20"));
    for (const char* text : {"soon", "1:75.0", "-1", ""}) {
        SCOPED_TRACE(text);
        second->endField()->setText(QString::fromLatin1(text));
        emit second->endField()->editingFinished();
        EXPECT_EQ(second->endField()->text(), QStringLiteral("0:04.00"));
        EXPECT_EQ(studio->undoStack().count(), 2);
    }

    studio->undoStack().undo();
    studio->undoStack().undo();
    EXPECT_EQ(captions("en"), english);
    EXPECT_EQ(panel->rows()[0]->segment().text, "Open the panel");
    EXPECT_EQ(panel->rows()[1]->startField()->text(), QStringLiteral("0:02.50"));
}

TEST_F(CaptionsPanelTest, SplitAtThePlayheadAndJoinWithTheNext) {
    studio->setCurrentTime(0.5);  // under no segment
    EXPECT_FALSE(panel->splitButton()->isEnabled());
    EXPECT_FALSE(panel->joinButton()->isEnabled());

    studio->setCurrentTime(3.25);  // the middle of "Then save it now"
    ASSERT_TRUE(panel->splitButton()->isEnabled());
    QTest::mouseClick(panel->splitButton(), Qt::LeftButton);
    EXPECT_EQ(captions("en"),
              (Segments{english[0], {2.5, 3.25, "Then save"}, {3.25, 4.0, "it now"}, english[2]}));
    EXPECT_EQ(studio->undoStack().undoText(), QStringLiteral("Split Caption"));
    ASSERT_EQ(panel->rows().size(), 4u);
    EXPECT_TRUE(panel->rows()[2]->isActive());        // the playhead starts the second half
    EXPECT_FALSE(panel->splitButton()->isEnabled());  // not strictly inside it

    QTest::mouseClick(panel->joinButton(), Qt::LeftButton);
    EXPECT_EQ(captions("en"), (Segments{english[0], {2.5, 3.25, "Then save"}, {3.25, 6.0, "it now Done"}}));
    EXPECT_EQ(studio->undoStack().undoText(), QStringLiteral("Join Captions"));
    EXPECT_FALSE(panel->joinButton()->isEnabled());  // the last segment

    studio->undoStack().undo();
    studio->undoStack().undo();
    EXPECT_EQ(captions("en"), english);
    EXPECT_EQ(panel->rows().size(), 3u);
}

TEST_F(CaptionsPanelTest, CopyEnglishFillsAnEmptyLanguageToTranslate) {
    EXPECT_FALSE(panel->copyEnglishButton()->isEnabled());  // English itself
    studio->edit(edits::SetActiveLanguage{QStringLiteral("de")});
    ASSERT_TRUE(panel->copyEnglishButton()->isEnabled());
    QTest::mouseClick(panel->copyEnglishButton(), Qt::LeftButton);
    EXPECT_EQ(captions("de"), english);
    EXPECT_EQ(studio->undoStack().undoText(), QStringLiteral("Copy English"));
    EXPECT_FALSE(panel->copyEnglishButton()->isEnabled());  // it has its own now

    // Translating one segment changes German only.
    CaptionSegmentRow* row = panel->rows()[2];
    row->beginTextEdit();
    row->textEditor()->setPlainText(QStringLiteral("Fertig"));
    row->commitTextEdit();
    EXPECT_EQ(captions("de")[2].text, "Fertig");
    EXPECT_EQ(captions("en"), english);
}

TEST(CaptionTimeText, ReadsWhatItWritesAndRefusesTheRest) {
    EXPECT_EQ(captionTimeText(0), QStringLiteral("0:00.00"));
    EXPECT_EQ(captionTimeText(62.346), QStringLiteral("1:02.35"));
    EXPECT_EQ(captionTimeText(3725.5), QStringLiteral("62:05.50"));
    const struct {
        const char* text;
        std::optional<double> seconds;
    } cases[] = {{"1:02.35", 62.35},       {"3.5", 3.5},           {" 12 ", 12.0},
                 {"1:00:02.5", 3602.5},    {"0:60", std::nullopt}, {"1:60:00", std::nullopt},
                 {"-2", std::nullopt},     {"1,5", std::nullopt},  {"", std::nullopt},
                 {"1:2:3:4", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> read = captionTimeFromText(QString::fromLatin1(c.text));
        ASSERT_EQ(read.has_value(), c.seconds.has_value());
        if (read) EXPECT_NEAR(*read, *c.seconds, 1e-9);
    }
}

}  // namespace
}  // namespace lumaquill
