#include "DubCommand.h"

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "AudioFileReader.h"
#include "DubLanguages.h"
#include "EngineError.h"
#include "PendingFile.h"
#include "SpeechSynthesizer.h"
#include "WavFile.h"

namespace lumaquill::engine {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t largestScriptsFile = 4u << 20;
constexpr int outputRate = 48000;

}  // namespace

std::map<std::string, std::string> readScriptsFile(const fs::path& path) {
    const std::string name = path.string();
    std::error_code error;
    if (!fs::exists(path, error)) throw EngineError::input("Scripts file not found: " + name);
    if (!fs::is_regular_file(path, error))
        throw EngineError::input("Malformed scripts file " + name + ": not a file");
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) throw EngineError::input("Cannot read scripts file " + name + ": " + error.message());
    if (size > largestScriptsFile)
        throw EngineError::input("Malformed scripts file " + name + ": larger than 4 MiB");

    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in.good() && !in.eof()) throw EngineError::input("Cannot read scripts file " + name);

    nlohmann::json document;
    try {
        document = nlohmann::json::parse(bytes.str());
    } catch (const nlohmann::json::parse_error& parseError) {
        throw EngineError::input("Malformed scripts file " + name + ": not JSON (" + parseError.what() + ")");
    }
    if (!document.is_object())
        throw EngineError::input("Malformed scripts file " + name + ": not a JSON object");
    std::map<std::string, std::string> scripts;
    for (const auto& [code, text] : document.items()) {
        if (!text.is_string()) {
            throw EngineError::input("Malformed scripts file " + name + ": the script for \"" + code +
                                     "\" is not a string");
        }
        scripts[code] = text.get<std::string>();
    }
    return scripts;
}

std::vector<DubTrack> runDub(const DubRequest& request) {
    std::map<std::string, std::string> scripts;
    if (request.scriptJson) scripts = readScriptsFile(*request.scriptJson);

    const fs::path folder = fs::absolute(request.outDir);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder)) {
        throw EngineError::output("Cannot create the folder " + folder.string() +
                                  (error ? ": " + error.message() : ""));
    }

    SpeechSynthesizer synthesizer;
    std::vector<DubTrack> tracks;
    std::vector<PendingFile> pending;
    for (const std::string& code : request.langs) {
        const DubVoice* voice = findDubVoice(code);
        if (voice == nullptr) throw EngineError::usage("Unknown language code \"" + code + "\"");
        const auto script = scripts.find(code);
        const std::string text =
            script != scripts.end() && !script->second.empty() ? script->second : voice->defaultLine;

        const auto started = std::chrono::steady_clock::now();
        std::optional<MonoAudio> speech = synthesizer.speak(voice->voice, text);
        if (!speech) continue;  // no voice installed for it
        const MonoAudio track = resampleAudio(*speech, outputRate);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

        PendingFile file(folder / ("dub-" + code + ".wav"));
        file.append(encodeWav(track));
        tracks.push_back({code, file.target(), track.durationSeconds(),
                          track.durationSeconds() / std::max(seconds, 1e-6), text});
        pending.push_back(std::move(file));
    }
    for (PendingFile& file : pending) file.commit();
    return tracks;
}

}  // namespace lumaquill::engine
