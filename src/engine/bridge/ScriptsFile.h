#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "engine/model/CaptionSegment.h"
#include "engine/model/Json.h"

namespace lumaquill {

// The per-language scripts handed to the engine's "dub" command, as a file that lives exactly
// as long as this object: a pretty-printed UTF-8 JSON object mapping each language code to its
// script (a text, or timed lines [{"start": s, "end": s, "text": "..."}] in seconds), named "scripts-" + the
// first eight characters of a new upper-case UUID + ".json". The file is written through an AtomicFile and
// given its name only if the name is free (never over an existing file or through a link left at that name);
// it is readable by the owner only; the destructor deletes it, ignoring any failure.
class ScriptsFile {
public:
    // Throws nlohmann::json::type_error when a text is not UTF-8, std::filesystem::filesystem_error
    // (a std::system_error) when the file cannot be created or written; a partly written file is
    // removed.
    ScriptsFile(const std::filesystem::path& directory, const std::map<std::string, std::string>& scripts);
    ScriptsFile(const std::filesystem::path& directory, const CaptionTracks& scripts);
    ~ScriptsFile();
    ScriptsFile(const ScriptsFile&) = delete;
    ScriptsFile& operator=(const ScriptsFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    void write(const std::filesystem::path& directory, const Json& scripts);

    std::filesystem::path path_;
};

}  // namespace lumaquill
