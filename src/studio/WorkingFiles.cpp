#include "studio/WorkingFiles.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <string>

#include "engine/model/Uuid.h"

namespace lumaquill::workingfiles {

namespace {

std::string secondsSince1970() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

}  // namespace

std::filesystem::path folder() {
    return std::filesystem::path(QFile::encodeName(QDir::tempPath()).toStdString()) / "Pelliwick";
}

std::filesystem::path captureMovie() { return folder() / ("capture-" + secondsSince1970() + ".mov"); }
std::filesystem::path cleanedAudio() { return folder() / ("cleaned-" + secondsSince1970() + ".wav"); }
std::filesystem::path dubsFolder() { return folder() / "dubs"; }
std::filesystem::path silentRender() { return folder() / ("pelliwick-video-" + Uuid::random().toString() + ".mp4"); }
std::filesystem::path masterRender() { return folder() / ("pelliwick-master-" + Uuid::random().toString() + ".mp4"); }

}  // namespace lumaquill::workingfiles
