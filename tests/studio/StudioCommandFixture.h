#pragma once

// A studio with the user's side played by the test: file panels that give the test's answers, a
// revealer that notes what it was asked to show, and private temporary and data folders (TMPDIR,
// XDG_DATA_HOME) so the studio's working files can be looked at.

#include <QCoreApplication>
#include <QTest>
#include <cmath>
#include <cstring>
#include <deque>
#include <numbers>
#include <regex>

#include "engine/bridge/FakeEngine.h"
#include "engine/common/WorkerThread.h"
#include "studio/FilePanels.h"
#include "studio/FileRevealer.h"
#include "studio/StudioFixture.h"
#include "studio/StudioMedia.h"
#include "studio/StudioViewModel.h"

namespace lumaquill::test {

struct PanelLog {
    std::deque<std::optional<std::filesystem::path>> answers;  // nullopt: the user cancels
    std::vector<QString> asked;                                // "save <name>" or "folder <button>"
};

class AnsweringPanels : public FilePanels {
public:
    explicit AnsweringPanels(std::shared_ptr<PanelLog> log) : log_(std::move(log)) {}
    std::optional<std::filesystem::path> chooseExportFile(const QString& defaultName, ExportFormat) override {
        return answer(QStringLiteral("save ") + defaultName);
    }
    std::optional<std::filesystem::path> chooseFolder(const QString& buttonTitle) override {
        return answer(QStringLiteral("folder ") + buttonTitle);
    }
    std::optional<std::filesystem::path> chooseCaptionFile(const QString& title) override {
        return answer(QStringLiteral("open ") + title);
    }

private:
    std::optional<std::filesystem::path> answer(QString question) {
        log_->asked.push_back(std::move(question));
        if (log_->answers.empty()) return std::nullopt;
        auto next = log_->answers.front();
        log_->answers.pop_front();
        return next;
    }
    std::shared_ptr<PanelLog> log_;
};

class NotingRevealer : public FileRevealer {
public:
    explicit NotingRevealer(std::shared_ptr<std::vector<std::filesystem::path>> shown)
        : shown_(std::move(shown)) {}
    void reveal(const std::filesystem::path& item) override { shown_->push_back(item); }

private:
    std::shared_ptr<std::vector<std::filesystem::path>> shown_;
};

class StudioCommandTest : public StudioTest {
protected:
    // The shared media files are made under the real temporary directory, before a test moves it.
    static void SetUpTestSuite() { StudioMedia::shared().clip(); }

    void SetUp() override {
        StudioTest::SetUp();
        studio = std::make_unique<StudioViewModel>(std::nullopt, false, std::nullopt);
        studio->setFilePanels(std::make_unique<AnsweringPanels>(panels));
        studio->setFileRevealer(std::make_unique<NotingRevealer>(revealed));
    }

    void TearDown() override {
        studio.reset();
        WorkerPool::shared().waitUntilIdle();
        QCoreApplication::processEvents();
    }

    std::filesystem::path workingFolder() const { return data / "Lumaquill" / "Pelliwick"; }

    // Names in a folder (empty when it does not exist).
    static std::vector<std::string> entries(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    bool waitUntil(const std::function<bool()>& condition, int ms = 120000) {
        return QTest::qWaitFor(condition, ms);
    }

    // An engine script found through LUMAQUILL_CLI: it notes its arguments (one run per line, the
    // arguments separated by spaces) and runs `body`.
    void useEngine(const std::string& body) {
        lumaquill::testing::writeScript(
            engine, "echo \"$@\" >> " + lumaquill::testing::shellQuoted(engineLog.string()) + "\n" + body);
    }
    std::vector<std::string> engineRuns() const { return lumaquill::testing::readLines(engineLog); }

    lumaquill::testing::TemporaryDirectory dir;
    std::filesystem::path tmp = dir / "tmp";
    lumaquill::testing::ScopedEnvironment tmpdir{"TMPDIR",
                                                 (std::filesystem::create_directories(tmp), tmp.string())};
    // The studio's working folder lives in the user's data folder: here, the test's own.
    std::filesystem::path data = dir / "data";
    lumaquill::testing::ScopedEnvironment dataHome{"XDG_DATA_HOME", data.string()};
    std::filesystem::path engine = dir / "engine";
    std::filesystem::path engineLog = dir / "engine.log";
    lumaquill::testing::ScopedEnvironment cli{"LUMAQUILL_CLI", engine.string()};
    std::shared_ptr<PanelLog> panels = std::make_shared<PanelLog>();
    std::shared_ptr<std::vector<std::filesystem::path>> revealed =
        std::make_shared<std::vector<std::filesystem::path>>();
    std::unique_ptr<StudioViewModel> studio;
};

// A mono 16-bit WAV file holding a sine tone.
inline void writeTone(const std::filesystem::path& path, double frequency, double seconds, int rate = 48000) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(12000 * std::sin(2 * std::numbers::pi * frequency * i / rate));
    }
    writeWav(path, rate, 1, samples);
}

// The pitch of a file's first audio stream: rising crossings of its decoded samples (with a
// little hysteresis, so quiet noise does not count) per second between the first and the last
// one; 0 when it has no tone.
inline double toneFrequency(const std::filesystem::path& file, const std::filesystem::path& scratch) {
    const auto raw = scratch / (file.filename().string() + ".raw");
    runFfmpeg({"-i", file.string(), "-vn", "-f", "s16le", "-ac", "1", "-ar", "48000", raw.string()});
    const std::string bytes = readBytes(raw);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    std::vector<std::size_t> rises;
    bool low = false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] < -2000) low = true;
        if (low && samples[i] > 2000) {
            rises.push_back(i);
            low = false;
        }
    }
    if (rises.size() < 3) return 0;
    return (rises.size() - 1) / ((rises.back() - rises.front()) / 48000.0);
}

}  // namespace lumaquill::test
