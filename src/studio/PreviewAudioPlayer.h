#pragma once

#include <filesystem>
#include <memory>

class QAudioSink;

namespace lumaquill {

class PreviewAudioDecoder;

// Plays an audio file on the default audio output from a chosen position. The file is decoded
// while it plays (PreviewAudioDecoder pulled by a QAudioSink), never loaded as a whole.
class PreviewAudioPlayer {
public:
    // Throws MediaError when the file holds no decodable audio.
    explicit PreviewAudioPlayer(const std::filesystem::path& file);
    ~PreviewAudioPlayer();
    PreviewAudioPlayer(const PreviewAudioPlayer&) = delete;
    PreviewAudioPlayer& operator=(const PreviewAudioPlayer&) = delete;

    // The track's length in seconds.
    double length() const;
    // Where playback starts (before play()) or has got to, in seconds.
    double currentTime() const;
    void setCurrentTime(double seconds);

    // Starts playing from currentTime(). False, staying silent, when there is no audio output
    // device or the device refuses the stream.
    bool play();
    void stop();
    // The sink is running (not stopped, not failed).
    bool isPlaying() const;

private:
    std::unique_ptr<PreviewAudioDecoder> decoder_;
    std::unique_ptr<QAudioSink> sink_;
};

}  // namespace lumaquill
