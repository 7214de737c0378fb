/*
 * Scripts the project dialogs for tests. The test queues answers in a shared ProjectAnswers, and
 * AnsweringProjectPanels takes one answer per question and logs each question in order.
 * StudioProjectTest installs these panels on the fixture's studio and on any extra studio it
 * builds. Its helpers start an import, save or open, then block on the view model's signals until
 * the outcome arrives, so a test can check results right after the call. Answers must be queued
 * before the command that asks; a question whose queue is empty gets nullopt, cancel or false.
 */
#pragma once

// The project commands with the user's answers played by the test, on top of the command fixture
// (private working, temporary and data folders).

#include <QSignalSpy>
#include <deque>

#include "studio/ProjectDocument.h"
#include "studio/ProjectPanels.h"
#include "studio/StudioCommandFixture.h"

namespace lumaquill::test {

// Held through a shared pointer, so the test keeps reading `asked` and refilling the queues after
// the studio owns the panels. Each queue is consumed front first, one entry per question of its
// kind.
struct ProjectAnswers {
    std::deque<std::optional<std::filesystem::path>> locations;  // Open and Save As; nullopt cancels
    std::deque<ProjectPanels::UnsavedChanges> changes;
    std::deque<bool> restores;
    std::vector<QString> asked;  // "open", "save as <name>", "changes <title>", "restore <title>"
};

class AnsweringProjectPanels : public ProjectPanels {
public:
    explicit AnsweringProjectPanels(std::shared_ptr<ProjectAnswers> answers) : answers_(std::move(answers)) {}
    std::optional<std::filesystem::path> chooseProjectToOpen() override {
        answers_->asked.push_back(QStringLiteral("open"));
        return location();
    }
    std::optional<std::filesystem::path> chooseProjectLocation(const QString& defaultName) override {
        answers_->asked.push_back(QStringLiteral("save as ") + defaultName);
        return location();
    }
    UnsavedChanges askToSaveChanges(const QString& title) override {
        answers_->asked.push_back(QStringLiteral("changes ") + title);
        // An empty queue answers cancel, so a test that queued nothing sees the dialog dismissed.
        if (answers_->changes.empty()) return UnsavedChanges::cancel;
        const UnsavedChanges answer = answers_->changes.front();
        answers_->changes.pop_front();
        return answer;
    }
    bool askToRestore(const QString& title) override {
        answers_->asked.push_back(QStringLiteral("restore ") + title);
        // An empty queue declines the restore.
        if (answers_->restores.empty()) return false;
        const bool answer = answers_->restores.front();
        answers_->restores.pop_front();
        return answer;
    }

private:
    // Open and Save As both draw from this one queue, so their answers must be queued in the order
    // the questions come.
    std::optional<std::filesystem::path> location() {
        if (answers_->locations.empty()) return std::nullopt;
        auto next = answers_->locations.front();
        answers_->locations.pop_front();
        return next;
    }
    std::shared_ptr<ProjectAnswers> answers_;
};

class StudioProjectTest : public StudioCommandTest {
protected:
    void SetUp() override {
        StudioCommandTest::SetUp();
        // Replaces the panels on the studio made by the base SetUp, which must run first because
        // it creates `studio`.
        studio->setProjectPanels(std::make_unique<AnsweringProjectPanels>(answers));
    }

    // The extra studio shares the fixture's answers, panel log and revealed list, so the questions
    // from both studios land in the same logs.
    std::unique_ptr<StudioViewModel> newStudio() {
        auto made = std::make_unique<StudioViewModel>(std::nullopt, false, std::nullopt);
        made->setProjectPanels(std::make_unique<AnsweringProjectPanels>(answers));
        made->setFilePanels(std::make_unique<AnsweringPanels>(panels));
        made->setFileRevealer(std::make_unique<NotingRevealer>(revealed));
        return made;
    }

    bool importMovie(StudioViewModel& target, const std::filesystem::path& movie) {
        QSignalSpy finished(&target, &StudioViewModel::importFinished);
        target.importVideo(movie);
        // True only when importFinished arrived within 60 s; it does not tell a good import from a
        // failed one.
        return waitUntil([&] { return finished.count() > 0; }, 60000);
    }
    // Saves and waits for the outcome; true when it was saved.
    bool save(StudioViewModel& target, const std::filesystem::path& folder) {
        QSignalSpy saved(&target, &StudioViewModel::projectSaved);
        QSignalSpy failed(&target, &StudioViewModel::projectSaveFailed);
        // A false return means no save was started, so there is nothing to wait for.
        if (!target.saveProjectTo(folder)) return false;
        waitUntil([&] { return saved.count() + failed.count() > 0; }, 60000);
        // A timeout leaves both counts at zero, and a failure counts only `failed`; both give
        // false.
        return saved.count() == 1;
    }
    // Opens and waits until the project (its movie's first frame included) is there or refused.
    bool open(StudioViewModel& target, const std::filesystem::path& folder) {
        QSignalSpy opened(&target, &StudioViewModel::projectOpened);
        target.openProjectAt(folder);
        // A refused open is detected by the status prefix, not by a signal.
        waitUntil([&] { return opened.count() > 0 || target.statusLabel().startsWith("Cannot open"); },
                  60000);
        return opened.count() == 1;
    }

    // Takes the manifest by value, so the caller's copy keeps its media entries.
    static ProjectManifest withoutMedia(ProjectManifest manifest) {
        manifest.sourceVideo.reset();
        manifest.sourceImage.reset();
        manifest.cleanedAudio.reset();
        manifest.dubTracks.clear();
        return manifest;
    }

    // Built in the fixture's constructor before SetUp runs, and each test gets a fresh one.
    std::shared_ptr<ProjectAnswers> answers = std::make_shared<ProjectAnswers>();
};

}  // namespace lumaquill::test
