/*
 * Reads and saves a project folder made of a manifest plus media files. Reading normalizes the
 * path and decodes the manifest. It then resolves each stored media path only within the folder
 * and lists what cannot be found. Saving refuses to overwrite an unreadable manifest and rejects
 * linked media folders. It places each media file under media/, writes the still picture as PNG,
 * and writes the manifest last. Save errors are returned in the outcome rather than thrown.
 */
#include "studio/ProjectDocument.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/common/AtomicFile.h"
#include "engine/common/TemporaryFileCleanup.h"
#include "engine/model/DecodingError.h"
#include "studio/ContainedPath.h"
#include "studio/WorkingFiles.h"

namespace lumaquill {

namespace fs = std::filesystem;

namespace {

std::string readManifestText(const fs::path& file) {
    std::error_code error;
    // The size is checked before reading, so an oversized manifest is rejected without being
    // loaded.
    const auto size = fs::file_size(file, error);
    if (error) {
        if (error == std::errc::no_such_file_or_directory) {
            throw ProjectError("there is no " + std::string(ProjectDocument::manifestName) + " in it");
        }
        throw ProjectError(error.message());
    }
    if (size > ProjectDocument::maxManifestBytes) throw ProjectError("its manifest is too large");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ProjectError(std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw ProjectError(std::strerror(errno));
    return text.str();
}

// A media folder of a project must be a real folder inside it, never a link to another place.
void requireOwnFolder(const fs::path& folder, const fs::path& dir) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(dir, error);
    // A media folder that does not exist yet, or whose status cannot be read, passes this check.
    if (error || status.type() == fs::file_type::not_found) return;
    // symlink_status does not follow links, so a link to a folder reports as a symlink and is
    // rejected.
    if (status.type() != fs::file_type::directory) {
        throw ProjectError("its media folder " + dir.lexically_relative(folder).generic_string() +
                           " is not a folder of its own");
    }
}

// Hidden temporary files of saves that were killed outright, in the media folders.
// Only in real folders of the project (a link to another folder is left alone).
void removeStaleTemporaryFiles(const fs::path& folder) {
    for (const fs::path& dir : {folder / "media", folder / "media" / "dubs"}) {
        std::error_code error;
        if (fs::symlink_status(dir, error).type() == fs::file_type::directory)
            TemporaryFileCleanup::removeStaleFiles(dir);
    }
}

bool isFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

std::string relativeText(const fs::path& file, const fs::path& folder) {
    return file.lexically_relative(folder).generic_string();
}

// Gives `file` a place in `dir`: the file itself when it is already there, else its name (or the
// first free "<stem>-N<ext>"), moved there when `move`, copied otherwise.
fs::path place(const fs::path& file, const fs::path& dir, bool move) {
    fs::create_directories(dir);
    const std::string stem = file.stem().string();
    const std::string extension = file.extension().string();
    // The plain name is tried first, then numbered names: clip.mov, clip-2.mov, clip-3.mov, and so
    // on.
    for (int n = 1;; ++n) {
        const fs::path candidate =
            dir / (n == 1 ? file.filename().string() : stem + "-" + std::to_string(n) + extension);
        std::error_code error;
        if (fs::exists(candidate, error)) {
            // A name that is already this very file (a re-save) is kept as it is. An equivalence
            // error yields false, so the next name is tried.
            if (fs::equivalent(candidate, file, error)) return candidate;
            continue;
        }
        if (move) {
            fs::rename(file, candidate, error);
            if (!error) return candidate;
            // Only a cross-device rename falls through to copying; any other rename error is
            // thrown.
            if (error != std::errc::cross_device_link)
                throw fs::filesystem_error("cannot move media", file, error);
        }
        AtomicFile copy(candidate);
        fs::copy_file(file, copy.path(), fs::copy_options::overwrite_existing);
        // The copy goes to a temporary path and is published only if the name is still free.
        if (!copy.commitIfAbsent(candidate.filename())) continue;  // taken meanwhile: next name
        // The original is removed only after its copy has been committed.
        if (move) fs::remove(file, error);  // the copy is in place; a leftover working file is harmless
        return candidate;
    }
}

}  // namespace

ProjectManifest ProjectDocument::readManifestFile(const fs::path& manifestFile) {
    const std::string text = readManifestText(manifestFile);
    try {
        return decodeProjectManifest(text);
    } catch (const DecodingError& error) {
        throw ProjectError(error.description());
    }
}

OpenedProject ProjectDocument::read(const fs::path& folderOrManifest) {
    OpenedProject opened;
    fs::path folder = fs::absolute(folderOrManifest).lexically_normal();
    // A path to the manifest itself is turned into its folder.
    if (folder.filename() == manifestName && isFile(folder)) folder = folder.parent_path();
    // A path with a trailing separator normalizes to an empty filename, so its parent is the
    // folder.
    if (folder.filename().empty()) folder = folder.parent_path();  // a trailing separator
    opened.folder = folder;
    opened.manifest = readManifestFile(folder / manifestName);

    // Media are only ever read from inside the project folder: a shared project cannot make the
    // studio read, or a later save copy, a file from elsewhere.
    const auto found = [&](const std::string& stored) -> std::optional<fs::path> {
        if (auto path = realFileWithin(stored, {folder})) return path;
        opened.missing.push_back(stored);
        return std::nullopt;
    };
    // Stale temporary files are removed only after the manifest has decoded.
    removeStaleTemporaryFiles(folder);
    const ProjectManifest& manifest = opened.manifest;
    if (manifest.sourceVideo) opened.media.sourceVideo = found(*manifest.sourceVideo);
    if (manifest.sourceImage) opened.media.sourceImage = found(*manifest.sourceImage);
    if (manifest.cleanedAudio) opened.media.cleanedAudio = found(*manifest.cleanedAudio);
    // A dub track that cannot be resolved is left out of the media map, and its stored text goes
    // into `missing`.
    for (const auto& [language, stored] : manifest.dubTracks) {
        if (auto path = found(stored)) opened.media.dubTracks[language] = *path;
    }
    return opened;
}

ProjectSaveOutcome ProjectDocument::write(const ProjectSaveRequest& request) {
    ProjectSaveOutcome outcome;
    outcome.media = request.media;
    const fs::path folder = fs::absolute(request.folder).lexically_normal();
    const fs::path mediaDir = folder / "media";
    try {
        // Never write over a manifest this program cannot read: it may be damaged, or newer.
        const fs::path manifestFile = folder / manifestName;
        std::error_code exists;
        // A folder with no manifest passes this check; one holding an unreadable manifest aborts
        // the save before anything is touched.
        if (fs::exists(manifestFile, exists)) {
            try {
                readManifestFile(manifestFile);
            } catch (const ProjectError& error) {
                throw ProjectError("the folder holds a project that cannot be read (" +
                                   std::string(error.what()) + "); it is left as it is");
            }
        }
        fs::create_directories(folder);
        // Media folders are checked before any file is placed in them.
        requireOwnFolder(folder, mediaDir);
        requireOwnFolder(folder, mediaDir / "dubs");
        removeStaleTemporaryFiles(folder);

        // The media fields are cleared and then refilled only with files placed below, so the
        // manifest lists nothing that was not placed.
        ProjectManifest manifest = request.manifest;
        manifest.sourceVideo.reset();
        manifest.sourceImage.reset();
        manifest.cleanedAudio.reset();
        manifest.dubTracks.clear();

        const auto placed = [&](std::optional<fs::path>& file,
                                const fs::path& dir) -> std::optional<std::string> {
            if (!file) return std::nullopt;
            // A file that no longer exists is reported and dropped from the outcome.
            if (!isFile(*file)) {
                outcome.missing.push_back(file->string());
                file.reset();
                return std::nullopt;
            }
            // Only working files are moved, and only on request; any other file is copied.
            const bool move = request.moveWorkingFiles && workingfiles::isWorkingFile(*file);
            file = place(*file, dir, move);
            return relativeText(*file, folder);
        };
        manifest.sourceVideo = placed(outcome.media.sourceVideo, mediaDir);
        manifest.cleanedAudio = placed(outcome.media.cleanedAudio, mediaDir);
        // Iterates the request's map while editing the outcome's copy, so erasing an entry here is
        // safe.
        for (const auto& [language, track] : request.media.dubTracks) {
            std::optional<fs::path> file = track;
            if (auto stored = placed(file, mediaDir / "dubs")) {
                manifest.dubTracks[language] = *stored;
                outcome.media.dubTracks[language] = *file;
            } else {
                outcome.media.dubTracks.erase(language);
            }
        }

        // The source image is always replaced: it is the new PNG, or nothing when there is no
        // still picture.
        outcome.media.sourceImage.reset();
        if (request.stillPicture && !request.stillPicture->isNull()) {
            fs::create_directories(mediaDir);
            const fs::path picture = mediaDir / "source.png";
            AtomicFile file(picture);
            // The picture is saved to the temporary path and committed only if the save succeeds.
            if (!request.stillPicture->save(
                    QFile::decodeName(QByteArray::fromStdString(file.path().string())), "PNG")) {
                throw ProjectError("the still picture cannot be written to " + picture.string());
            }
            file.commit();
            outcome.media.sourceImage = picture;
            manifest.sourceImage = relativeText(picture, folder);
        }

        // The manifest is written last, after all media are in place.
        writeFileAtomically(manifestFile, encodeProjectManifest(manifest));
        outcome.written = std::move(manifest);
    } catch (const ProjectError& error) {
        // On failure, `written` stays empty and files placed so far stay where they are.
        outcome.error = error.what();
    } catch (const fs::filesystem_error& error) {
        outcome.error = error.code().message() + ": " + error.path1().string();
    } catch (const std::exception& error) {
        outcome.error = error.what();
    }
    return outcome;
}

}  // namespace lumaquill
