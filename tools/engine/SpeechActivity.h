#pragma once

#include <vector>

#include "MonoAudio.h"

namespace lumaquill::engine {

// A stretch of time in seconds from the start of the audio; start < end.
struct TimeSpan {
    double start = 0.0;
    double end = 0.0;
    double length() const { return end - start; }
    bool operator==(const TimeSpan&) const = default;
};

// Where speech is, judged frame by frame (10 ms) from the level, with hysteresis: a stretch
// becomes speech once the level has stayed above an upper threshold for 30 ms (taking in the
// quieter frames just before, the onset), and stays speech until the level falls under a lower
// threshold. Both thresholds sit between the noise floor (the 10th percentile of the frame levels)
// and the speech level (the 95th percentile), so they follow the recording's own levels.
class SpeechActivity {
public:
    static constexpr double frameSeconds = 0.01;

    explicit SpeechActivity(const MonoAudio& audio);
    // The same from the audio's frame powers (FramePowers), its length and rate.
    SpeechActivity(const std::vector<double>& framePowers, double durationSeconds, int sampleRate);

    // Mean power of each frame, in dBFS (-120 for digital silence).
    const std::vector<double>& frameLevels() const { return levels_; }
    // Whether each frame is speech.
    const std::vector<bool>& speechFrames() const { return speech_; }
    double durationSeconds() const { return duration_; }

    // The stretches of speech, in order.
    std::vector<TimeSpan> speechSpans() const;
    // The stretches without speech (the complement of speechSpans within the audio), in order.
    std::vector<TimeSpan> pauses() const;

    // Speech level over noise floor, in dB, of any audio of the same length, measured over the
    // speech and non-speech frames found here: the mean power of the speech frames over the mean
    // power of the other frames (the quietest tenth of all frames when every frame is speech).
    // 0 when there is no speech.
    double speechToNoiseDB(const MonoAudio& audio) const;
    // The same from that audio's frame powers (FramePowers).
    double speechToNoiseDB(const std::vector<double>& framePowers) const;

private:
    std::vector<double> levels_;
    std::vector<bool> speech_;
    double duration_ = 0.0;
    int sampleRate_ = 0;
};

}  // namespace lumaquill::engine
