// The file-manager reveal on a private D-Bus session bus: a file manager played by this test
// process on its own connection, or none at all.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include "engine/bridge/FakeEngine.h"
#include "studio/DesktopFileRevealer.h"
#include "studio/StudioFixture.h"

namespace lumaquill {

// Answers org.freedesktop.FileManager1.ShowItems and receives the fallback's folder URLs.
class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // URIs received through the D-Bus ShowItems call.
    QStringList shown;
    // URLs that the revealer's fallback handed to QDesktopServices, routed here by SetUp.
    QList<QUrl> opened;

public slots:
    // The object is exported with ExportAllSlots, so the slot's name and argument list make up the
    // D-Bus method; the startup id is not checked.
    void ShowItems(const QStringList& uris, const QString& startupId) {
        Q_UNUSED(startupId);
        shown += uris;
    }
    void openUrl(const QUrl& url) { opened.push_back(url); }
};

namespace {

namespace fs = std::filesystem;

class DesktopFileRevealerTest : public test::StudioTest {
protected:
    void SetUp() override {
        StudioTest::SetUp();
        // dbus-daemon forks, and its parent exits after printing the bus address and pid on
        // stdout, so waiting for the parent is enough. A missing or failing daemon skips the test.
        QProcess daemon;
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--fork"), QStringLiteral("--nopidfile"),
                      QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
        if (!daemon.waitForFinished(10000) || daemon.exitCode() != 0) GTEST_SKIP() << "no dbus-daemon";
        const QStringList lines =
            QString::fromUtf8(daemon.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // Both prints go to descriptor 1, the address first and then the pid.
        ASSERT_EQ(lines.size(), 2);
        address_ = lines[0].trimmed();
        daemonPid_ = lines[1].trimmed().toLongLong();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &fileManager, "openUrl");
    }

    void TearDown() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        for (const QString& name : connections_) QDBusConnection::disconnectFromBus(name);
        // The forked daemon is not a child that QProcess tracks, so it is killed by pid; a skipped
        // SetUp leaves the pid at 0 and kills nothing.
        if (daemonPid_ > 0) ::kill(static_cast<pid_t>(daemonPid_), SIGTERM);
    }

    // Each connection gets its own name, recorded so that TearDown can close it.
    QDBusConnection connect(const QString& name) {
        connections_.push_back(name);
        return QDBusConnection::connectToBus(address_, name);
    }

    lumaquill::testing::TemporaryDirectory dir;
    FileManagerStandIn fileManager;
    QString address_;
    qint64 daemonPid_ = 0;
    QStringList connections_;
};

TEST_F(DesktopFileRevealerTest, AsksTheFileManagerToShowTheItem) {
    // A second connection plays the file manager, so the revealer's call really crosses the bus.
    QDBusConnection service = connect(QStringLiteral("file-manager"));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    // The space in the name checks that the URI sent matches QUrl's encoding of the path.
    const fs::path file = dir / "export 1.mp4";
    lumaquill::testing::writeFile(file, "");
    DesktopFileRevealer revealer(connect(QStringLiteral("studio")));
    revealer.reveal(file);  // returns before the file manager has answered
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shown.isEmpty(); }, 10000));
    EXPECT_EQ(fileManager.shown,
              QStringList{QUrl::fromLocalFile(QString::fromStdString(file.string())).toString()});
    // Gives a wrongly triggered fallback time to show up before checking that none came.
    QTest::qWait(100);
    EXPECT_TRUE(fileManager.opened.isEmpty());
}

TEST_F(DesktopFileRevealerTest, WithoutAFileManagerTheFolderIsOpened) {
    const fs::path file = dir / "guide" / "sop.html";
    lumaquill::testing::writeFile(file, "");
    const struct {
        const char* name;
        fs::path item;
        fs::path folder;
    } cases[] = {{"a file: its folder", file, dir / "guide"},
                 {"a folder: itself", dir / "guide", dir / "guide"}};

    // Neither the bus connection, which has no FileManager1 service on it, nor a connection that
    // was never made can show the item. Both must open the folder instead.
    DesktopFileRevealer onBus(connect(QStringLiteral("studio")));
    DesktopFileRevealer offBus(QDBusConnection(QStringLiteral("not connected")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (DesktopFileRevealer* revealer : {&onBus, &offBus}) {
            // Cleared so that each revealer's opening is checked on its own.
            fileManager.opened.clear();
            revealer->reveal(c.item);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.opened.isEmpty(); }, 10000));
            EXPECT_EQ(fileManager.opened,
                      QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(c.folder.string()))});
        }
    }
    EXPECT_TRUE(fileManager.shown.isEmpty());
}

}  // namespace
}  // namespace lumaquill

#include "DesktopFileRevealerTest.moc"
