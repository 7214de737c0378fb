#include "engine/bridge/ScriptsFile.h"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/common/AtomicFile.h"
#include "engine/model/Json.h"
#include "engine/model/Uuid.h"

namespace lumaquill {

ScriptsFile::ScriptsFile(const std::filesystem::path& directory,
                         const std::map<std::string, std::string>& scripts) {
    Json object = Json::object();
    for (const auto& [lang, text] : scripts) object[lang] = text;
    write(directory, object);
}

ScriptsFile::ScriptsFile(const std::filesystem::path& directory, const CaptionTracks& scripts) {
    Json object = Json::object();
    for (const auto& [lang, segments] : scripts) {
        Json lines = Json::array();
        for (const CaptionSegment& segment : segments)
            lines.push_back({{"start", segment.startTime}, {"end", segment.endTime}, {"text", segment.text}});
        object[lang] = std::move(lines);
    }
    write(directory, object);
}

void ScriptsFile::write(const std::filesystem::path& directory, const Json& scripts) {
    const std::string bytes = scripts.dump(2) + "\n";  // throws on text that is not UTF-8

    AtomicFile file(directory / "scripts.json", 0600);
    file.write(bytes);
    // Eight hex digits are only 32 bits of the UUID: on the rare clash with a file already there,
    // draw a new name rather than touch that file.
    constexpr int attempts = 16;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::filesystem::path name = "scripts-" + Uuid::random().toString().substr(0, 8) + ".json";
        if (file.commitIfAbsent(name)) {
            path_ = file.output().parent_path() / name;
            return;
        }
    }
    throw std::filesystem::filesystem_error("cannot create file", directory,
                                            std::error_code(EEXIST, std::generic_category()));
}

ScriptsFile::~ScriptsFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

}  // namespace lumaquill
