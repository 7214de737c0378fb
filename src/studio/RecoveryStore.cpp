/*
 * Keeps autosaved recovery copies of studio projects in one folder, each copy a JSON file paired
 * with a lock file of the same name. A RecoverySession creates a copy with a random name, holds
 * its lock for the session's lifetime, and writes only revisions newer than the last one written.
 * recovery::encode stores the project folder and any recording in progress as an extra manifest
 * member, which takeRecoveryMember removes again on reading. pending offers, newest first, each
 * readable copy whose lock it can take, which means its studio has ended. restorableMedia resolves
 * a copy's media paths, and discard deletes a copy and releases its lock.
 */
#include "studio/RecoveryStore.h"

#include <QFile>
#include <QLockFile>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/common/AtomicFile.h"
#include "engine/model/Uuid.h"
#include "studio/ContainedPath.h"
#include "studio/ProjectDocument.h"

namespace lumaquill {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecoveryMember = "recovery";

QString qtPath(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.string())); }

Json pathOrNull(const std::optional<fs::path>& path) { return path ? Json(path->string()) : Json(nullptr); }

std::optional<fs::path> pathMember(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
    return fs::path(it->get<std::string>());
}

}  // namespace

RecoverySession::RecoverySession(const fs::path& folder) {
    fs::create_directories(folder);
    const std::string id = Uuid::random().toString();
    file_ = folder / (id + ".json");
    lock_ = std::make_unique<QLockFile>(qtPath(folder / (id + ".lock")));
    // A zero timeout makes this fail at once rather than wait; the lock file shares the copy's
    // name so pending can find it.
    if (!lock_->tryLock(0)) {
        throw fs::filesystem_error("cannot lock the recovery copy", file_,
                                   std::make_error_code(std::errc::resource_unavailable_try_again));
    }
}

RecoverySession::~RecoverySession() = default;  // QLockFile unlocks (and removes its file)

void RecoverySession::write(std::uint64_t revision, const std::string& text) {
    const std::lock_guard guard(mutex_);
    // Writes can arrive out of order: after write(5), a later write(4) or write(5) is dropped.
    if (revision <= latest_) return;
    writeFileAtomically(file_, text);
    latest_ = revision;
}

void RecoverySession::clear(std::uint64_t revision) {
    const std::lock_guard guard(mutex_);
    // Raising latest_ makes a write of an older revision that is still under way after clear(7),
    // such as write(6), do nothing, so it cannot bring the file back. A failed removal is ignored.
    latest_ = std::max(latest_, revision);
    std::error_code ignored;
    fs::remove(file_, ignored);
}

namespace recovery {

std::string encode(const ProjectManifest& manifest, const std::optional<fs::path>& projectFolder,
                   const std::optional<fs::path>& recordingInProgress) {
    ProjectManifest copy = manifest;
    // Put among the unknown members so the ordinary manifest encoder writes it after the known
    // members.
    copy.unknownMembers[kRecoveryMember] = Json{{"projectFolder", pathOrNull(projectFolder)},
                                                {"recordingInProgress", pathOrNull(recordingInProgress)}};
    return encodeProjectManifest(copy);
}

// Removes the member so it is not carried into a saved project. A value that is not an object is
// dropped with no paths taken from it, and empty or non-text paths count as none.
void takeRecoveryMember(RecoveredProject& project) {
    const auto it = project.manifest.unknownMembers.find(kRecoveryMember);
    if (it == project.manifest.unknownMembers.end()) return;
    if (it->is_object()) {
        project.projectFolder = pathMember(*it, "projectFolder");
        project.recordingInProgress = pathMember(*it, "recordingInProgress");
    }
    project.manifest.unknownMembers.erase(it);
}

std::vector<RecoveredProject> pending(const fs::path& folder) {
    std::vector<std::pair<fs::file_time_type, RecoveredProject>> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const fs::path file = entry.path();
        if (file.extension() != ".json" || !entry.is_regular_file(error)) continue;
        // The lock stays with the returned project, so another studio scanning the folder skips
        // this copy while it is being offered.
        auto lock = std::make_shared<QLockFile>(qtPath(fs::path(file).replace_extension(".lock")));
        // Only a lock whose process is gone counts as stale, however old it is.
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0)) continue;  // its studio still runs
        RecoveredProject project;
        try {
            project.manifest = ProjectDocument::readManifestFile(file);
        } catch (const ProjectError&) {
            // The lock goes out of scope here and is released.
            continue;  // not readable: left alone
        }
        takeRecoveryMember(project);
        project.file = file;
        project.lock = std::move(lock);
        // If the time cannot be read, the error_code overload returns file_time_type::min(), so
        // that copy sorts last.
        found.emplace_back(fs::last_write_time(file, error), std::move(project));
    }
    // Newest first; the stable sort keeps directory order among equal times.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<RecoveredProject> projects;
    for (auto& [time, project] : found) projects.push_back(std::move(project));
    return projects;
}

ProjectMedia restorableMedia(const RecoveredProject& project, const fs::path& workingFolder,
                             std::vector<std::string>& missing) {
    // The working folder is always allowed. The saved project folder is allowed only when it is
    // absolute and still holds a manifest.
    std::vector<fs::path> folders{workingFolder};
    std::error_code error;
    if (project.projectFolder && project.projectFolder->is_absolute() &&
        fs::is_regular_file(*project.projectFolder / ProjectDocument::manifestName, error)) {
        folders.push_back(*project.projectFolder);
    }
    const auto found = [&](const std::optional<std::string>& stored) -> std::optional<fs::path> {
        if (!stored) return std::nullopt;
        // Only absolute paths: a copy names its media so.
        if (fs::path(*stored).is_absolute()) {
            // A path is used only when realFileWithin finds it within one of the allowed folders.
            // Anything else, relative paths included, is reported in missing.
            if (auto file = realFileWithin(*stored, folders)) return file;
        }
        missing.push_back(*stored);
        return std::nullopt;
    };
    ProjectMedia media;
    media.sourceVideo = found(project.manifest.sourceVideo);
    media.cleanedAudio = found(project.manifest.cleanedAudio);
    // A dub track that is not found is left out of the media map, but its path is still listed in
    // missing.
    for (const auto& [language, stored] : project.manifest.dubTracks) {
        if (auto track = found(stored)) media.dubTracks[language] = *track;
    }
    return media;
}

void discard(const RecoveredProject& project) {
    std::error_code ignored;
    // The file is removed before the lock is released, so a later scan cannot offer this copy
    // again.
    fs::remove(project.file, ignored);
    if (project.lock) project.lock->unlock();
}

}  // namespace recovery

}  // namespace lumaquill
