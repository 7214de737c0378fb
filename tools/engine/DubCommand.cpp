#include "DubCommand.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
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
// The most text spoken at once.
constexpr std::size_t kPieceBytes = 400;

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
        if (scripts[code].size() > largestScriptBytes) {
            throw EngineError::input("Scripts file " + name + ": the script for \"" + code +
                                     "\" is longer than 32 KiB, the most one dub speaks");
        }
    }
    return scripts;
}

std::vector<std::string> scriptPieces(const std::string& text, std::size_t longest) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = std::min(text.size(), start + longest);
        if (end < text.size()) {
            // The last sentence end in reach, else the last space, else the limit (never inside a
            // UTF-8 sequence).
            std::size_t cut = std::string::npos;
            for (std::size_t i = end; i > start + 1; --i) {
                const char c = text[i - 1];
                if (c == '.' || c == '!' || c == '?' || c == '\n') {
                    cut = i;
                    break;
                }
            }
            if (cut == std::string::npos) {
                for (std::size_t i = end; i > start + 1; --i) {
                    if (text[i - 1] == ' ') {
                        cut = i;
                        break;
                    }
                }
            }
            if (cut == std::string::npos) {
                cut = end;
                while (cut > start + 1 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
            }
            end = cut;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end;
    }
    return pieces;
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
        PendingFile file(folder / ("dub-" + code + ".wav"));
        file.append(encodeWavHeader(outputRate, 0));  // sizes filled in at the end
        std::unique_ptr<MonoResampler> resampler;
        std::uint64_t written = 0;
        std::vector<float> resampled;
        const auto write = [&] {
            file.append(encodePcm16(resampled.data(), resampled.size()));
            written += resampled.size();
            resampled.clear();
        };
        bool voiced = true;
        for (const std::string& piece : scriptPieces(text, kPieceBytes)) {
            std::optional<MonoAudio> speech = synthesizer.speak(voice->voice, piece);
            if (!speech) {
                voiced = false;  // no voice installed for it
                break;
            }
            if (!resampler) resampler = std::make_unique<MonoResampler>(speech->sampleRate, outputRate);
            resampler->convert(speech->samples.data(), speech->samples.size(), resampled);
            write();
        }
        if (!voiced) continue;
        if (resampler) resampler->flush(resampled);
        write();
        file.writeAt(0, encodeWavHeader(outputRate, written));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double duration = static_cast<double>(written) / outputRate;
        tracks.push_back({code, file.target(), duration, duration / std::max(seconds, 1e-6), text});
        pending.push_back(std::move(file));
    }
    for (PendingFile& file : pending) file.commit();
    return tracks;
}

}  // namespace lumaquill::engine
