#pragma once

#include <QImage>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "studio/ProjectManifest.h"

namespace lumaquill {

// Why a project folder cannot be opened or saved; what() is the reason shown to the user.
class ProjectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a project's media files are, as absolute paths.
struct ProjectMedia {
    std::optional<std::filesystem::path> sourceVideo;
    std::optional<std::filesystem::path> sourceImage;
    std::optional<std::filesystem::path> cleanedAudio;
    std::map<std::string, std::filesystem::path> dubTracks;

    friend bool operator==(const ProjectMedia&, const ProjectMedia&) = default;
};

// A project read from its folder.
struct OpenedProject {
    std::filesystem::path folder;      // the project folder, absolute
    ProjectManifest manifest;          // media paths as stored
    ProjectMedia media;                // the media that are there
    std::vector<std::string> missing;  // stored path texts of the media that are not
};

// What ProjectDocument::write saves.
struct ProjectSaveRequest {
    std::filesystem::path folder;
    ProjectManifest manifest;            // its media paths are ignored: `media` says where they are
    ProjectMedia media;                  // absolute paths of the current media
    std::optional<QImage> stillPicture;  // written as media/source.png
    // Files inside the studio's working folder are moved into the project instead of copied
    // (when false, every file is copied).
    bool moveWorkingFiles = true;
};

// What ProjectDocument::write did.
struct ProjectSaveOutcome {
    ProjectMedia media;                // where the media are now (moved files included, on failure too)
    ProjectManifest written;           // the manifest written, paths relative
    std::vector<std::string> missing;  // media that could not be found and were left out
    std::optional<std::string> error;  // the save failed; the manifest on disk is as it was
};

// A project document on disk: a folder "<title>.pelliwick" holding the manifest "project.json"
// and the media it refers to under "media/": the movie, the cleaned voice track and the still
// picture "source.png" (shown until, or instead of, a movie frame) there, the dub tracks in
// "media/dubs/". The manifest refers to them by paths relative to the folder, so the folder can
// be moved or copied elsewhere and still opens.
//
// Both operations block on file work; the studio runs them on a worker thread.
class ProjectDocument {
public:
    static constexpr const char* manifestName = "project.json";
    // The largest manifest read.
    static constexpr std::uintmax_t maxManifestBytes = 256u * 1024 * 1024;

    // Reads the folder (or the folder of a "project.json" file). Media that are missing are
    // listed, not fatal; so are media that do not resolve, after every symbolic link, to a regular
    // file inside the folder (an absolute path, "../", a link out of media/): such a file is never
    // read, so a later save cannot copy it. Stale hidden temporary files of killed saves are
    // removed from media/ and media/dubs/. Throws ProjectError: no manifest there, unreadable,
    // damaged, nested too deep, or from a newer major version.
    static OpenedProject read(const std::filesystem::path& folderOrManifest);
    // The manifest of a folder alone, for the recovery copies; same failures.
    static ProjectManifest readManifestFile(const std::filesystem::path& manifestFile);

    // Places the media into the folder (files already there stay; a name in use by another file
    // gets "-2", "-3", ... before its extension), then writes the manifest atomically. A folder
    // whose manifest cannot be read (damaged, or newer), or whose media/ or media/dubs/ is not a
    // folder of its own (a link elsewhere), is refused and left untouched. Stale hidden temporary
    // files of killed saves are removed from the media folders first.
    static ProjectSaveOutcome write(const ProjectSaveRequest& request);
};

}  // namespace lumaquill
