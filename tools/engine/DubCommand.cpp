/*
 * Makes one dub WAV per requested language. It reads the optional JSON scripts file and picks each
 * language's script, or the voice's default line when there is none. The script is spoken through
 * SpeechSynthesizer and written at 48 kHz via TrackFile into a PendingFile. Plain text is spoken
 * piece after piece; timed lines are trimmed of silence, placed by placeDubLine, tempo-changed
 * when needed and written after silence up to their start. A language whose voice is not installed
 * is skipped. The files are committed only after every language has been spoken.
 */
#include "DubCommand.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "AudioFileReader.h"
#include "DubLanguages.h"
#include "EngineError.h"
#include "PendingFile.h"
#include "SpeechSynthesizer.h"
#include "TempoChanger.h"
#include "WavFile.h"

namespace lumaquill::engine {

namespace fs = std::filesystem;

namespace {

// 4 << 20 bytes is 4 MiB, the limit the error message names.
constexpr std::uintmax_t largestScriptsFile = 4u << 20;
constexpr int outputRate = 48000;
// The most text spoken at once.
constexpr std::size_t kPieceBytes = 400;
// The quietest sample taken for speech at the ends of a spoken line (about -54 dBFS).
constexpr float kAudible = 1.0f / 512.0f;

// A dub track written a piece at a time at outputRate: the WAV header, then samples, cut or
// padded with silence to a fixed length when one is given.
class TrackFile {
public:
    TrackFile(const fs::path& target, std::optional<std::uint64_t> length) : file_(target), length_(length) {
        // The header goes first with a count of 0; finish rewrites it in place once the real count
        // is known.
        file_.append(encodeWavHeader(outputRate, 0));  // sizes filled in at the end
    }

    const fs::path& target() const { return file_.target(); }
    std::uint64_t written() const { return written_; }

    void append(const float* samples, std::size_t count) {
        // With a fixed length, count is clamped to the room left. For example, with a length of
        // 480000 and 479000 already written, 2000 samples become 1000. append never writes past
        // the length, so written_ never exceeds it and the subtraction cannot wrap.
        if (length_) count = static_cast<std::size_t>(std::min<std::uint64_t>(count, *length_ - written_));
        if (count == 0) return;
        file_.append(encodePcm16(samples, count));
        written_ += count;
    }
    // Silence up to sample `position` of the track.
    void silenceUntil(std::uint64_t position) {
        // Zeros are written one second (48000 samples) at a time. A position at or before the
        // current end writes nothing, so a line can never be placed earlier than what is already
        // on the track.
        const std::vector<float> zeros(outputRate, 0.0f);
        while (written_ < position && (!length_ || written_ < *length_)) {
            append(zeros.data(),
                   static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), position - written_)));
        }
    }
    // Pads to the length, writes the header and answers the number of samples.
    std::uint64_t finish() {
        // A fixed-length track is padded with silence to exactly its length before the header is
        // rewritten.
        if (length_) silenceUntil(*length_);
        file_.writeAt(0, encodeWavHeader(outputRate, written_));
        return written_;
    }
    // Moves the file out; the TrackFile must not be written to after this.
    PendingFile release() { return std::move(file_); }

private:
    PendingFile file_;
    std::optional<std::uint64_t> length_;
    std::uint64_t written_ = 0;
};

// Speaks `text` from the track's current end, a piece at a time. False when the voice is not
// installed.
bool speakText(SpeechSynthesizer& synthesizer, const std::string& voice, const std::string& text,
               TrackFile& file) {
    // The resampler is created from the first piece's rate and reused for the later pieces, then
    // flushed once after the last one. Empty text yields no pieces, so nothing is written and the
    // result is true. A missing voice is only detected on a call to speak.
    std::unique_ptr<MonoResampler> resampler;
    std::vector<float> resampled;
    for (const std::string& piece : scriptPieces(text, kPieceBytes)) {
        std::optional<MonoAudio> speech = synthesizer.speak(voice, piece);
        if (!speech) return false;
        if (!resampler) resampler = std::make_unique<MonoResampler>(speech->sampleRate, outputRate);
        resampler->convert(speech->samples.data(), speech->samples.size(), resampled);
        file.append(resampled.data(), resampled.size());
        resampled.clear();
    }
    if (resampler) resampler->flush(resampled);
    file.append(resampled.data(), resampled.size());
    return true;
}

// The speech without the silence before its first sound and after its last.
void trimSilence(MonoAudio& speech) {
    // The kept range runs from the first audible sample through the last one: base() of the
    // reverse iterator points just past it. All-quiet or empty speech ends up empty, because then
    // first is not before last.
    const auto audible = [](float sample) { return std::abs(sample) >= kAudible; };
    const auto first = std::find_if(speech.samples.begin(), speech.samples.end(), audible);
    const auto last = std::find_if(speech.samples.rbegin(), speech.samples.rend(), audible).base();
    if (first >= last) {
        speech.samples.clear();
        return;
    }
    speech.samples = std::vector<float>(first, last);
}

// Speaks each line on its own and places it on the track (placeDubLine). False when the voice is
// not installed.
bool speakLines(SpeechSynthesizer& synthesizer, const std::string& voice, const std::vector<DubLine>& lines,
                double trackEnd, TrackFile& file, std::vector<DubPlacement>& placements) {
    // previousEnd is in seconds and taken from the samples actually written, so placeDubLine sees
    // where the last line really ended.
    double previousEnd = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        MonoAudio speech;
        for (const std::string& piece : scriptPieces(lines[i].text, kPieceBytes)) {
            std::optional<MonoAudio> spoken = synthesizer.speak(voice, piece);
            if (!spoken) return false;
            // Pieces are joined into one buffer before trimming; the rate recorded is that of the
            // last piece.
            speech.sampleRate = spoken->sampleRate;
            speech.samples.insert(speech.samples.end(), spoken->samples.begin(), spoken->samples.end());
        }
        trimSilence(speech);
        // A line that is silent after trimming gets no placement and no audio.
        if (speech.samples.empty()) continue;
        // A line's slot ends where the next line starts, or at trackEnd for the last line;
        // trackEnd is infinity when no track length is set.
        const double slotEnd = i + 1 < lines.size() ? lines[i + 1].startTime : trackEnd;
        DubPlacement placement =
            placeDubLine(lines[i].startTime, speech.durationSeconds(), previousEnd, slotEnd);
        if (placement.tempo != 1.0) speech = changeTempo(speech, placement.tempo);
        const MonoAudio placed = resampleAudio(speech, outputRate);
        // The planned start is rounded to a sample: 1.25 s gives 60000.
        file.silenceUntil(static_cast<std::uint64_t>(std::llround(placement.startTime * outputRate)));
        // The placement as written: the filters' output is a few milliseconds off the plan.
        const std::uint64_t first = file.written();
        file.append(placed.samples.data(), placed.samples.size());
        // The recorded start can be later than planned when the track was already past it, and the
        // recorded length can be shorter when a fixed track length cut the line.
        placement.startTime = static_cast<double>(first) / outputRate;
        placement.seconds = static_cast<double>(file.written() - first) / outputRate;
        previousEnd = static_cast<double>(file.written()) / outputRate;
        placements.push_back(placement);
    }
    return true;
}

}  // namespace

std::string DubScript::spokenText() const {
    // With timed lines, their texts are joined by newlines; otherwise the plain text is used.
    if (lines.empty()) return text;
    std::string joined;
    for (const DubLine& line : lines) {
        if (!joined.empty()) joined += '\n';
        joined += line.text;
    }
    return joined;
}

// The size is checked before the file is read. Each key of the top-level object is a language
// code, and its value is either a string or an array of {start, end, text} objects. Timed lines
// with empty text are dropped. The lines are stable-sorted by start time, so lines with equal
// starts keep their file order.
std::map<std::string, DubScript> readScriptsFile(const fs::path& path) {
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
    // A read failure counts only when the stream stopped for a reason other than reaching the end.
    if (!in.good() && !in.eof()) throw EngineError::input("Cannot read scripts file " + name);

    nlohmann::json document;
    try {
        document = nlohmann::json::parse(bytes.str());
    } catch (const nlohmann::json::parse_error& parseError) {
        throw EngineError::input("Malformed scripts file " + name + ": not JSON (" + parseError.what() + ")");
    }
    if (!document.is_object())
        throw EngineError::input("Malformed scripts file " + name + ": not a JSON object");
    std::map<std::string, DubScript> scripts;
    for (const auto& [code, value] : document.items()) {
        const auto malformed = [&](const std::string& what) {
            return EngineError::input("Malformed scripts file " + name + ": the script for \"" + code +
                                      "\" " + what);
        };
        DubScript script;
        std::size_t textBytes = 0;
        if (value.is_string()) {
            script.text = value.get<std::string>();
            textBytes = script.text.size();
        } else if (value.is_array()) {
            for (const nlohmann::json& line : value) {
                const auto start = line.is_object() ? line.find("start") : line.end();
                const auto end = line.is_object() ? line.find("end") : line.end();
                const auto text = line.is_object() ? line.find("text") : line.end();
                if (!line.is_object() || start == line.end() || !start->is_number() || end == line.end() ||
                    !end->is_number() || text == line.end() || !text->is_string()) {
                    throw malformed("has a line that is not {\"start\": s, \"end\": s, \"text\": \"...\"}");
                }
                DubLine dubLine{start->get<double>(), end->get<double>(), text->get<std::string>()};
                // A line's start must be a finite number of seconds of at least 0, and its end may
                // equal its start but not precede it.
                if (!std::isfinite(dubLine.startTime) || !std::isfinite(dubLine.endTime) ||
                    dubLine.startTime < 0 || dubLine.endTime < dubLine.startTime) {
                    throw malformed(
                        "has a line whose times are not seconds from 0 with the end after the start");
                }
                textBytes += dubLine.text.size();
                if (!dubLine.text.empty()) script.lines.push_back(std::move(dubLine));
            }
            std::stable_sort(script.lines.begin(), script.lines.end(),
                             [](const DubLine& a, const DubLine& b) { return a.startTime < b.startTime; });
        } else {
            throw malformed("is neither a string nor a list of timed lines");
        }
        // The limit applies to the script's total text bytes, summed over all its lines.
        if (textBytes > largestScriptBytes) {
            throw EngineError::input("Scripts file " + name + ": the script for \"" + code +
                                     "\" is longer than 32 KiB, the most one dub speaks");
        }
        scripts[code] = std::move(script);
    }
    return scripts;
}

// Splits text into pieces of at most longest bytes, each ending at the last sentence end in reach,
// else at the last space, else at the limit. For example, "Hi there. Bye now" with a longest of 10
// gives "Hi there." and " Bye now". The searches stop at start + 1, so every piece holds at least
// one byte and the loop advances. Empty text gives no pieces.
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
    std::map<std::string, DubScript> scripts;
    if (request.scriptJson) scripts = readScriptsFile(*request.scriptJson);

    const fs::path folder = fs::absolute(request.outDir);
    std::error_code error;
    fs::create_directories(folder, error);
    // The folder is created once, before any speaking; the error text is added only when
    // create_directories reported one.
    if (error || !fs::is_directory(folder)) {
        throw EngineError::output("Cannot create the folder " + folder.string() +
                                  (error ? ": " + error.message() : ""));
    }

    SpeechSynthesizer synthesizer;
    std::vector<DubTrack> tracks;
    std::vector<PendingFile> pending;
    for (const std::string& code : request.langs) {
        const DubVoice* voice = findDubVoice(code);
        // An unknown code throws a usage error even after earlier languages were spoken; their
        // files are never committed.
        if (voice == nullptr) throw EngineError::usage("Unknown language code \"" + code + "\"");
        const auto found = scripts.find(code);
        // A script that is missing or empty for the code falls back to the voice's default line.
        const DubScript script = found != scripts.end() && !found->second.empty()
                                     ? found->second
                                     : DubScript{voice->defaultLine, {}};

        const auto started = std::chrono::steady_clock::now();
        std::optional<std::uint64_t> length;
        if (request.trackSeconds)
            length = static_cast<std::uint64_t>(std::llround(*request.trackSeconds * outputRate));
        TrackFile file(folder / ("dub-" + code + ".wav"), length);
        std::vector<DubPlacement> placements;
        const bool voiced =
            script.lines.empty()
                ? speakText(synthesizer, voice->voice, script.text, file)
                : speakLines(synthesizer, voice->voice, script.lines,
                             request.trackSeconds.value_or(std::numeric_limits<double>::infinity()), file,
                             placements);
        // A TrackFile abandoned here is never committed.
        if (!voiced) continue;  // no voice installed for it
        const std::uint64_t written = file.finish();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double duration = static_cast<double>(written) / outputRate;
        // The speed figure is seconds of track per second of work, with a 1 µs floor on the work
        // time.
        tracks.push_back({code, file.target(), duration, duration / std::max(seconds, 1e-6),
                          script.spokenText(), std::move(placements)});
        pending.push_back(file.release());
    }
    // Commits happen only once every language has been spoken.
    for (PendingFile& file : pending) file.commit();
    return tracks;
}

}  // namespace lumaquill::engine
