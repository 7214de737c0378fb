/*
 * Turns 16 kHz float samples into timed words with pocketsphinx. recognize() checks the rate and
 * passes the stretches from utterances() to recognizeUtterances(). That function converts the
 * samples once to 16-bit PCM, tops up the shared decoder pool to one decoder per worker, and lets
 * the workers pull utterance indexes from an atomic counter. decodeUtterance() decodes each
 * utterance on its own and turns its frame numbers back into seconds from the start of the whole
 * audio. The words are then joined in utterance order.
 */
#include "SpeechRecognizer.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "EngineError.h"

#ifndef LUMAQUILL_POCKETSPHINX_MODELDIR
#define LUMAQUILL_POCKETSPHINX_MODELDIR "/usr/share/pocketsphinx/model"
#endif

namespace lumaquill::engine {

namespace fs = std::filesystem;

namespace {

// These deleters let unique_ptr release pocketsphinx objects with the library's own free
// functions.
struct ConfigDeleter {
    void operator()(cmd_ln_t* config) const { cmd_ln_free_r(config); }
};
struct DecoderDeleter {
    void operator()(ps_decoder_t* decoder) const { ps_free(decoder); }
};
struct SegmentDeleter {
    void operator()(ps_seg_t* segment) const { ps_seg_free(segment); }
};
using ConfigPtr = std::unique_ptr<cmd_ln_t, ConfigDeleter>;
using DecoderPtr = std::unique_ptr<ps_decoder_t, DecoderDeleter>;

// Each speech span is widened by padSeconds on both sides, and spans closer than joinGapSeconds
// are merged. Merged stretches longer than longestUtteranceSeconds are cut into equal pieces.
constexpr double padSeconds = 0.25;
constexpr double joinGapSeconds = 0.5;
constexpr double longestUtteranceSeconds = 20.0;
constexpr int framesPerSecond = 100;  // the acoustic model's frame rate

// Turns off the library's log output, and call_once makes this happen once even when several
// threads get here.
void silenceLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { err_set_logfp(nullptr); });
}

// Builds one decoder from the acoustic model, language model and dictionary below `folder`, and
// throws when either the configuration or the model load fails.
DecoderPtr makeDecoder(const fs::path& folder) {
    const std::string hmm = (folder / "en-us" / "en-us").string();
    const std::string lm = (folder / "en-us" / "en-us.lm.bin").string();
    const std::string dict = (folder / "en-us" / "cmudict-en-us.dict").string();
    // Pruning set for speed: a narrower phone lookahead and caps on active models per frame keep
    // decoding many times faster than real time, which is what a studio waiting on a long
    // recording needs; the second (flat) pass adds little for locating words.
    ConfigPtr config(cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict",
                                 dict.c_str(), "-fwdflat", "no", "-pl_window", "5", "-maxhmmpf", "1500",
                                 "-maxwpf", "5", "-topn", "2", nullptr));
    if (!config) throw EngineError::engine("Cannot configure the speech recogniser");
    DecoderPtr decoder(ps_init(config.get()));
    if (!decoder)
        throw EngineError::engine("Cannot load the speech recognition model from " + folder.string());
    return decoder;
}

// Drops the recogniser's non-word tokens: sentence and silence marks in angle brackets, and
// fillers starting with '[' or '+'. An empty token is never a word.
bool isWord(const std::string& text) {
    if (text.empty()) return false;
    return text.front() != '<' && text.front() != '[' && text.front() != '+';
}

// Cuts everything from the first '(' on, so "read(2)" comes out as "read".
std::string withoutAlternateMark(std::string text) {
    const auto mark = text.find('(');
    if (mark != std::string::npos) text.erase(mark);
    return text;
}

// `pcm` holds the samples from index `offset` of the whole audio on.
std::vector<RecognizedWord> decodeUtterance(ps_decoder_t& decoder, const std::vector<std::int16_t>& pcm,
                                            std::size_t offset, const TimeSpan& span) {
    // Maps a time in seconds to an index into `pcm`. With offset 32000 (2 s), a time of 3 s gives
    // 48000 - 32000 = 16000. A time before the offset gives 0, and a time past the held samples is
    // cut to pcm.size().
    const auto whole = [&](double seconds) {
        const auto index = static_cast<std::size_t>(std::lround(seconds * SpeechRecognizer::sampleRate));
        return std::min(pcm.size(), index > offset ? index - offset : 0);
    };
    const std::size_t first = whole(span.start);
    const std::size_t last = whole(span.end);
    std::vector<RecognizedWord> words;
    // A span wholly before the held samples, or empty after cutting, yields no words and never
    // starts the decoder.
    if (last <= first) return words;
    if (ps_start_utt(&decoder) < 0) throw EngineError::engine("The speech recogniser failed to start");
    // The whole stretch goes in as one full utterance, and its frames count from sample `first`,
    // which is why span.start is added back below.
    if (ps_process_raw(&decoder, pcm.data() + first, last - first, FALSE, TRUE) < 0 ||
        ps_end_utt(&decoder) < 0) {
        throw EngineError::engine("The speech recogniser failed");
    }
    std::unique_ptr<ps_seg_t, SegmentDeleter> segment(ps_seg_iter(&decoder));
    while (segment) {
        const std::string text = ps_seg_word(segment.get());
        if (isWord(text)) {
            int startFrame = 0;
            int endFrame = 0;
            ps_seg_frames(segment.get(), &startFrame, &endFrame);
            // The end frame is inclusive, hence the +1: frames 12 to 40 in a span starting at 5 s
            // give 5.12 s to 5.41 s.
            words.push_back({withoutAlternateMark(text),
                             span.start + static_cast<double>(startFrame) / framesPerSecond,
                             span.start + static_cast<double>(endFrame + 1) / framesPerSecond});
        }
        // ps_seg_next frees the iterator when it reaches the end.
        segment.reset(ps_seg_next(segment.release()));
    }
    return words;
}

}  // namespace

// The decoders are reached through a pointer, so the const recognizeUtterances() can add to the
// pool; the pool only grows.
struct SpeechRecognizer::DecoderPool {
    std::vector<DecoderPtr> decoders;
};

fs::path SpeechRecognizer::defaultModelFolder() { return LUMAQUILL_POCKETSPHINX_MODELDIR; }

SpeechRecognizer::SpeechRecognizer(fs::path modelFolder, int threadCount)
    : modelFolder_(std::move(modelFolder)),
      threadCount_(threadCount),
      decoders_(std::make_shared<DecoderPool>()) {
    // Zero or a negative count means one worker per hardware thread, and one worker when the
    // hardware count is reported as 0.
    if (threadCount_ <= 0) threadCount_ = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // This only checks that the files exist; the model is loaded when the first decoder is made.
    for (const char* part : {"en-us/en-us/mdef", "en-us/en-us.lm.bin", "en-us/cmudict-en-us.dict"}) {
        if (!fs::exists(modelFolder_ / part)) {
            throw EngineError::engine("Speech recognition model not found: " +
                                      (modelFolder_ / part).string());
        }
    }
}

// Example with duration 10: spans 1-2 s and 2.6-3 s pad to 0.75-2.25 and 2.35-3.25. Their gap of
// 0.1 s joins them into 0.75-3.25. A joined stretch of 45 s gives ceil(45 / 20) = 3 pieces of 15
// s. The last piece ends exactly at the stretch's end, so rounding cannot leave a gap.
std::vector<TimeSpan> SpeechRecognizer::utterances(const std::vector<TimeSpan>& speech, double duration) {
    std::vector<TimeSpan> joined;
    for (const TimeSpan& span : speech) {
        TimeSpan padded{std::max(0.0, span.start - padSeconds), std::min(duration, span.end + padSeconds)};
        // Cutting the padding at 0 and at `duration` leaves nothing for a span beyond the audio,
        // and such a span is skipped.
        if (padded.end <= padded.start) continue;
        // Only the last joined stretch is compared, so `speech` must be in time order; max keeps
        // an earlier end that is later.
        if (!joined.empty() && padded.start - joined.back().end < joinGapSeconds) {
            joined.back().end = std::max(joined.back().end, padded.end);
        } else {
            joined.push_back(padded);
        }
    }
    std::vector<TimeSpan> pieces;
    for (const TimeSpan& span : joined) {
        const int count = static_cast<int>(std::ceil(span.length() / longestUtteranceSeconds));
        const double step = span.length() / std::max(1, count);
        for (int i = 0; i < count; ++i) {
            pieces.push_back(
                {span.start + step * i, i + 1 == count ? span.end : span.start + step * (i + 1)});
        }
    }
    return pieces;
}

std::vector<RecognizedWord> SpeechRecognizer::recognize(const MonoAudio& audio,
                                                        const std::vector<TimeSpan>& speech) const {
    if (audio.sampleRate != sampleRate) throw EngineError::engine("The speech recogniser needs 16 kHz audio");
    return recognizeUtterances(audio.samples, 0, utterances(speech, audio.durationSeconds()));
}

std::vector<RecognizedWord> SpeechRecognizer::recognizeUtterances(const std::vector<float>& samples,
                                                                  std::size_t firstSample,
                                                                  const std::vector<TimeSpan>& pieces) const {
    // With no pieces, nothing is converted and no decoder is made.
    if (pieces.empty()) return {};
    std::vector<std::int16_t> pcm(samples.size());
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        // NaN and infinities become silence and values are clipped to -1 ... 1 before scaling, so
        // the int16 cast stays in range (1 gives 32767, -1 gives -32767).
        const float s = std::isfinite(samples[i]) ? std::clamp(samples[i], -1.0f, 1.0f) : 0.0f;
        pcm[i] = static_cast<std::int16_t>(std::lrint(s * 32767.0f));
    }

    silenceLibraryLog();
    // Decoders are made here, one after the other, and then each used by one thread only.
    const std::size_t workerCount = std::min(pieces.size(), static_cast<std::size_t>(threadCount_));
    std::vector<DecoderPtr>& decoders = decoders_->decoders;
    while (decoders.size() < workerCount) decoders.push_back(makeDecoder(modelFolder_));

    std::vector<std::vector<RecognizedWord>> results(pieces.size());
    // A fast worker simply takes more indexes. Each result lands at its own index, so the output
    // keeps piece order whichever thread decoded it.
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto work = [&](ps_decoder_t& decoder) {
        try {
            for (std::size_t i = next++; i < pieces.size(); i = next++)
                results[i] = decodeUtterance(decoder, pcm, firstSample, pieces[i]);
        } catch (...) {
            std::lock_guard lock(failureMutex);
            if (!failure) failure = std::current_exception();
            next = pieces.size();
        }
    };
    std::vector<std::thread> threads;
    // Decoder 0 is used by the calling thread, so a single worker starts no thread.
    for (std::size_t i = 1; i < workerCount; ++i) threads.emplace_back(work, std::ref(*decoders[i]));
    work(*decoders[0]);
    for (std::thread& thread : threads) thread.join();
    // The failure is rethrown only after every thread has joined, because the threads use pcm,
    // results and pieces from this frame.
    if (failure) std::rethrow_exception(failure);

    std::vector<RecognizedWord> words;
    for (auto& piece : results) words.insert(words.end(), piece.begin(), piece.end());
    return words;
}

}  // namespace lumaquill::engine
