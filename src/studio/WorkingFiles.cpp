/*
 * Builds the paths of the studio's working folder and its files under the user's data folder,
 * creates that folder, and tells whether a path lies inside it. Each name function joins folder()
 * with a fresh name: timestamped names change once per second, UUID names change on every call.
 * None of the name functions creates anything, so ensureFolder() has to run before a file is
 * written there.
 */
#include "studio/WorkingFiles.h"

#include <sys/stat.h>

#include <QFile>
#include <QStandardPaths>
#include <chrono>
#include <string>
#include <system_error>

#include "engine/model/Uuid.h"

namespace lumaquill::workingfiles {

namespace {

std::string secondsSince1970() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

std::filesystem::path dataHome() {
    // GenericDataLocation follows XDG_DATA_HOME and falls back to ~/.local/share.
    const QString location = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // encodeName gives the name in the file system's local byte encoding, and the path keeps those
    // bytes as they are.
    return std::filesystem::path(QFile::encodeName(location).toStdString());
}

}  // namespace

std::filesystem::path folder() { return dataHome() / "Lumaquill" / "Pelliwick"; }

void ensureFolder() {
    const std::filesystem::path home = dataHome();
    std::error_code ignored;
    // create_directories makes the data folder and its parents with the default mode. The two
    // folders below are made one at a time, parent first, because mkdir makes no parents. One that
    // already exists keeps its mode, since mkdir then fails and its result is ignored.
    std::filesystem::create_directories(home, ignored);
    // Folders made here hold screen recordings: readable by their owner only.
    for (const std::filesystem::path& made : {home / "Lumaquill", home / "Lumaquill" / "Pelliwick"}) {
        ::mkdir(made.c_str(), 0700);
    }
}

std::filesystem::path captureMovie() { return folder() / ("capture-" + secondsSince1970() + ".mov"); }
std::filesystem::path cleanedAudio() { return folder() / ("cleaned-" + secondsSince1970() + ".wav"); }
std::filesystem::path dubsFolder() { return folder() / "dubs"; }
std::filesystem::path silentRender() {
    return folder() / ("pelliwick-video-" + Uuid::random().toString() + ".mp4");
}
std::filesystem::path masterRender() {
    return folder() / ("pelliwick-master-" + Uuid::random().toString() + ".mp4");
}
std::filesystem::path silentSound() {
    return folder() / ("pelliwick-silence-" + Uuid::random().toString() + ".wav");
}
std::filesystem::path recoveryFolder() { return folder() / "Recovery"; }

bool isWorkingFile(const std::filesystem::path& file) {
    const std::filesystem::path base = folder().lexically_normal();
    const std::filesystem::path relative = file.lexically_normal().lexically_relative(base);
    // With the folder at /h/.local/share/Lumaquill/Pelliwick, the file dubs/a.wav inside it reads
    // true. The path /h/.local/share/Lumaquill/x gives ../x and the folder itself gives ".", both
    // false. A path with another root gives an empty result, also false.
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

}  // namespace lumaquill::workingfiles
