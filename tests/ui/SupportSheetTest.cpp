/*
 * Drives the support sheet against a local HTTP server. Each test registers GET and POST handlers
 * on the loopback server, starts it, and points the support URL at it before it builds a sheet.
 * Gates can hold a handler in the middle of a request, so the test can inspect the sheet while a
 * fetch or send is in flight and then let the request finish. The tests check how fetched messages
 * become labelled, aligned bubbles, when the intro and error labels show, that a failed send keeps
 * the draft, and how the workspace presenter creates and drops the sheet as the studio's flag
 * changes.
 */
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <atomic>

#include "support/LoopbackServer.h"
#include "support/SupportFeedbackClient.h"
#include "support/SupportTestSupport.h"
#include "ui/StudioButton.h"
#include "ui/StudioWorkspaceView.h"
#include "ui/SupportMessageBubble.h"
#include "ui/SupportSheetPresenter.h"
#include "ui/SupportSheetView.h"
#include "ui/TopToolbar.h"
#include "ui/UiTestSupport.h"

namespace lumaquill {
namespace {

// A gate a server handler waits at until the test opens it (always opened at the end).
class Gate {
public:
    // Opening the gate on destruction releases any handler still waiting, so a failed assertion
    // does not leave a server thread blocked for the whole wait.
    ~Gate() { open(); }
    void open() { open_ = true; }
    // Polls every 10 ms for at most 1000 rounds, about 10 s, and then returns even if the gate was
    // never opened, so a handler cannot hang for good.
    void wait() const {
        for (int i = 0; i < 1000 && !open_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

private:
    // Atomic because the server's handler thread reads it while the test thread sets it.
    std::atomic<bool> open_{false};
};

class SupportSheetTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureApplication(); }

    // Each test registers its handlers before calling this. The override takes the running
    // server's base URL, so the sheet's client sends its requests to the loopback server.
    void startServer() {
        server.start();
        url = std::make_unique<test::SupportURLOverride>(server.baseURL());
    }

    // Holds the preferences that the client writes its thread ID into; a test reads that ID back
    // through store().
    test::PreferencesSandbox preferences;
    Gate fetchGate, postGate;
    test::LoopbackServer server;
    std::unique_ptr<test::SupportURLOverride> url;
};

TEST_F(SupportSheetTest, BubblesCarryTheSenderLabelsAndStandWhereTheyBelong) {
    fetchGate.open();
    // Four messages: a user message with a "Pro" badge, two from "tesk" (one with a "Priority"
    // badge, one without) and one from "support-bot". In the expected labels a badge replaces the
    // sender's name, but the user's message still reads "You".
    server.server.Get(R"(/v1/feedback/threads/.*)", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"messages":[
            {"id":"1","sender":"user","body":"The export stops at 80 %. Any idea?","badge":"Pro"},
            {"id":"2","sender":"tesk","body":"Looking at it now — could you send the events file?","badge":"Priority"},
            {"id":"3","sender":"tesk","body":"Fixed in the next build. Thanks for the report!"},
            {"id":"4","sender":"support-bot","body":"This thread was marked as solved."}]})",
                             "application/json");
    });
    startServer();

    SupportSheetView sheet;
    sheet.show();
    ASSERT_TRUE(test::waitUntil([&] { return sheet.bubbles().size() == 4; }));
    QStringList labels;
    for (SupportMessageBubble* bubble : sheet.bubbles()) labels << bubble->senderText();
    EXPECT_EQ(labels, (QStringList{"You", "Priority", "Tesk · Founder", "Pelliwick Support"}));
    // Once there are messages, the intro stays hidden.
    EXPECT_FALSE(sheet.introLabel()->isVisible());

    // The user's bubble stands at the right, the others at the left.
    QTest::qWait(20);
    const auto bubbles = sheet.bubbles();
    QWidget* content = sheet.threadArea()->widget();
    const auto right = [&](SupportMessageBubble* b) { return b->mapTo(content, QPoint(b->width(), 0)).x(); };
    const auto left = [&](SupportMessageBubble* b) { return b->mapTo(content, QPoint(0, 0)).x(); };
    // The user's bubble ends 16 px in from the right edge of the content, and every other bubble
    // starts 16 px in from its left edge.
    EXPECT_EQ(right(bubbles[0]), content->width() - 16);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(left(bubbles[i]), 16) << i;
    EXPECT_GE(sheet.threadArea()->height(), 180);
    EXPECT_LE(sheet.threadArea()->height(), 260);
    EXPECT_EQ(sheet.width(), 480);

    // What a person sees: the sheet on the surface colour with an indigo bubble of the user's.
    sheet.editor()->setPlainText(QStringLiteral("Also: can the zoom follow the keyboard caret?"));
    // Setting the environment variable saves the grab for a visual check; the asserts below do not
    // depend on it.
    const QImage image = sheet.grab().toImage();
    if (qEnvironmentVariableIsSet("LUMAQUILL_SUPPORT_SHEET_PNG"))
        image.save(qEnvironmentVariable("LUMAQUILL_SUPPORT_SHEET_PNG"));
    // Points in widget coordinates are scaled by the grab's device pixel ratio before sampling.
    // The left edge at mid-height must show the surface colour, and a point 4 px inside the user's
    // bubble must show indigo.
    const qreal dpr = image.devicePixelRatio();
    EXPECT_EQ(image.pixelColor(QPoint(4, image.height() / 2)).rgb(), StudioTheme::surfaceBg().rgb());
    const QPoint ownFill = bubbles[0]->mapTo(&sheet, QPoint(4, bubbles[0]->height() / 2));
    EXPECT_EQ(image.pixelColor(ownFill * dpr).rgb(), StudioTheme::indigo().rgb());
}

TEST_F(SupportSheetTest, TheIntroShowsOnlyAfterTheFirstFetchHasEnded) {
    // The handler waits at fetchGate and then answers 404, which holds the first fetch open so its
    // loading state can be observed.
    server.server.Get(R"(/v1/feedback/threads/.*)",
                      [this](const httplib::Request&, httplib::Response& response) {
                          fetchGate.wait();
                          response.status = 404;
                      });
    startServer();

    SupportSheetView sheet;
    sheet.show();
    // Exactly one request received means the fetch is still in flight: the sheet is loading, the
    // intro is hidden and there are no bubbles.
    ASSERT_TRUE(test::waitUntil([&] { return server.requests.load() == 1; }));
    EXPECT_TRUE(sheet.client().isLoading());
    EXPECT_FALSE(sheet.introLabel()->isVisible());
    EXPECT_TRUE(sheet.bubbles().isEmpty());

    // After release, the 404 ends loading with the intro shown and no error, so a missing thread
    // reads as an empty one. The stored thread ID has 36 characters, and its first 8 label the
    // thread.
    fetchGate.open();
    ASSERT_TRUE(test::waitUntil([&] { return !sheet.client().isLoading(); }));
    EXPECT_TRUE(sheet.introLabel()->isVisible());
    EXPECT_FALSE(sheet.errorLabel()->isVisible());
    const QString id = preferences.store().value(SupportFeedbackClient::threadIDKey).toString();
    ASSERT_EQ(id.size(), 36);
    EXPECT_EQ(sheet.threadLabel()->text(), QStringLiteral("Thread: ") + id.left(8));

    // "Check for replies" fetches again.
    QTest::mouseClick(sheet.refreshButton(), Qt::LeftButton);
    // The refresh click must produce a second request, and the sheet must leave the loading state
    // again.
    ASSERT_TRUE(test::waitUntil([&] { return server.requests.load() == 2 && !sheet.client().isLoading(); }));
}

TEST_F(SupportSheetTest, TheDraftIsClearedOnlyAfterASuccessfulSend) {
    fetchGate.open();
    // Atomic because the POST handler reads it on the server thread. It starts at 503, so the
    // first send fails.
    std::atomic<int> postStatus{503};
    server.server.Get(R"(/v1/feedback/threads/.*)",
                      [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
    // Only a 201 reply carries a body: the one message the sheet should show after a successful
    // send.
    server.server.Post("/v1/feedback/messages", [&](const httplib::Request&, httplib::Response& response) {
        postGate.wait();
        response.status = postStatus;
        if (postStatus == 201) {
            response.set_content(R"({"messages":[{"id":"n1","sender":"user","body":"Hello desk"}]})",
                                 "application/json");
        }
    });
    startServer();

    SupportSheetView sheet;
    sheet.show();
    ASSERT_TRUE(test::waitUntil([&] { return !sheet.client().isLoading(); }));
    StudioButton* send = sheet.sendButton();
    // Send stays disabled for an empty draft and for a draft of only spaces, newlines or tabs.
    EXPECT_FALSE(send->isEnabled());
    sheet.editor()->setPlainText(QStringLiteral("   "));
    EXPECT_FALSE(send->isEnabled());
    sheet.editor()->setPlainText(QStringLiteral(" \n\t "));
    EXPECT_FALSE(send->isEnabled());
    sheet.editor()->setPlainText(QStringLiteral("Hello desk"));
    EXPECT_TRUE(send->isEnabled());

    // The selected topic chip turns indigo and the other chips keep the elevated fill.
    QTest::mouseClick(sheet.topicChip(SupportTopic::bug), Qt::LeftButton);
    EXPECT_EQ(sheet.topic(), SupportTopic::bug);
    EXPECT_EQ(sheet.topicChip(SupportTopic::bug)->face().fillTop, StudioTheme::indigo());
    EXPECT_EQ(sheet.topicChip(SupportTopic::question)->face().fillTop, StudioTheme::elevatedBg());
    sheet.replyEmailField()->setText(QStringLiteral("me@example.com"));

    // While the post runs the button says so and cannot be pressed again.
    QTest::mouseClick(send, Qt::LeftButton);
    // Request 1 was the thread fetch, so request 2 is this post. It waits at postGate while the
    // button's in-flight label and disabled state are checked.
    ASSERT_TRUE(test::waitUntil([&] { return server.requests.load() == 2; }));
    EXPECT_EQ(send->face().text, QStringLiteral("Sending…"));
    EXPECT_FALSE(send->isEnabled());
    postGate.open();
    ASSERT_TRUE(test::waitUntil([&] { return !sheet.client().isSending(); }));
    EXPECT_EQ(send->face().text, QStringLiteral("Send Message"));
    // The 503 failure puts the HTTP status into the error label and leaves the draft in place, so
    // it can be sent again.
    EXPECT_TRUE(sheet.errorLabel()->isVisible());
    EXPECT_EQ(sheet.errorLabel()->text(), QStringLiteral("Send failed (HTTP 503). Try again in a moment."));
    EXPECT_EQ(sheet.editor()->toPlainText(), QStringLiteral("Hello desk"));

    // The second send gets a 201. Its message becomes the only bubble, the draft and the error
    // clear, and Send turns disabled because the draft is empty. The topic and the reply address
    // are kept.
    postStatus = 201;
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return sheet.bubbles().size() == 1; }));
    EXPECT_TRUE(sheet.editor()->toPlainText().isEmpty());
    EXPECT_FALSE(sheet.errorLabel()->isVisible());
    EXPECT_EQ(sheet.bubbles()[0]->senderText(), QStringLiteral("You"));
    EXPECT_EQ(sheet.topic(), SupportTopic::bug);
    EXPECT_EQ(sheet.replyEmailField()->text(), QStringLiteral("me@example.com"));
    EXPECT_FALSE(send->isEnabled());
}

TEST_F(SupportSheetTest, ThePresetsItemOpensTheSheetAndDoneClosesIt) {
    fetchGate.open();
    server.server.Get(R"(/v1/feedback/threads/.*)",
                      [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
    startServer();
    auto studio = test::makeStudio();
    StudioWorkspaceView workspace(*studio);
    workspace.resize(1440, 900);
    workspace.show();
    // Before the menu item is used, the presenter holds no sheet.
    auto* presenter = workspace.findChild<SupportSheetPresenter*>();
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(presenter->sheet(), nullptr);

    // The support item is expected as the last action of the presets menu.
    QAction* contact = workspace.toolbar()->presetsMenu()->actions().last();
    ASSERT_EQ(contact->text(), QStringLiteral("Contact Support…"));
    EXPECT_TRUE(contact->isEnabled());
    // Triggering the item sets the studio flag, and the presenter builds and shows a sheet in
    // response.
    contact->trigger();
    EXPECT_TRUE(studio->showSupportSheet());
    ASSERT_NE(presenter->sheet(), nullptr);
    EXPECT_TRUE(presenter->sheet()->isVisible());

    // Done clears the flag, and the presenter then drops its sheet.
    QTest::mouseClick(presenter->sheet()->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(studio->showSupportSheet());
    EXPECT_EQ(presenter->sheet(), nullptr);

    // Setting the flag from elsewhere (the Help menu) shows a new sheet with an empty draft.
    studio->setShowSupportSheet(true);
    ASSERT_NE(presenter->sheet(), nullptr);
    EXPECT_TRUE(presenter->sheet()->editor()->toPlainText().isEmpty());
    studio->setShowSupportSheet(false);
    EXPECT_EQ(presenter->sheet(), nullptr);
}

}  // namespace
}  // namespace lumaquill
