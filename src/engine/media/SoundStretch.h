#pragma once

namespace lumaquill {

// A stretch of a sound an export keeps, in seconds of the sound, and how it plays: `tempo` times
// as fast as recorded at the same pitch, so it lasts (end - start) / tempo in the output; a muted
// stretch is silence of that length.
struct SoundStretch {
    double start = 0;
    double end = 0;
    double tempo = 1;
    bool muted = false;

    double outputSeconds() const { return end > start && tempo > 0 ? (end - start) / tempo : 0.0; }

    friend bool operator==(const SoundStretch&, const SoundStretch&) = default;
};

}  // namespace lumaquill
