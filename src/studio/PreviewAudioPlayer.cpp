/*
 * Wraps a PreviewAudioDecoder and creates a QAudioSink on the default output only while playing.
 * Seeking or restarting always stops the sink first, then repositions the decoder. The play
 * position is the decoder's position minus whatever the sink still holds.
 */
#include "studio/PreviewAudioPlayer.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <algorithm>

#include "engine/media/MediaError.h"
#include "studio/PreviewAudioDecoder.h"

namespace lumaquill {

PreviewAudioPlayer::PreviewAudioPlayer(const std::filesystem::path& file)
    : decoder_(std::make_unique<PreviewAudioDecoder>(file)) {}

// Stops the sink so it no longer pulls from the decoder during destruction.
PreviewAudioPlayer::~PreviewAudioPlayer() { stop(); }

double PreviewAudioPlayer::length() const { return decoder_->length(); }

double PreviewAudioPlayer::currentTime() const {
    if (!sink_) return decoder_->position();
    // What the device has actually played, not what has been decoded ahead of it.
    const double buffered = static_cast<double>(sink_->bufferSize() - sink_->bytesFree());
    const double bytesPerSecond = static_cast<double>(decoder_->outputFormat().bytesForDuration(1'000'000));
    return std::max(0.0, decoder_->position() - (bytesPerSecond > 0 ? buffered / bytesPerSecond : 0.0));
}

void PreviewAudioPlayer::setCurrentTime(double seconds) {
    // Playback resumes after the seek only if it was running before.
    const bool wasPlaying = sink_ != nullptr;
    stop();
    decoder_->seekTo(seconds);
    if (wasPlaying) play();
}

bool PreviewAudioPlayer::play() {
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return false;

    QAudioFormat format = decoder_->outputFormat();
    // Falls back to the device's preferred format, and the decoder converts to it.
    if (!device.isFormatSupported(format)) format = device.preferredFormat();
    try {
        decoder_->setOutputFormat(format);
    } catch (const MediaError&) {
        return false;
    }
    sink_ = std::make_unique<QAudioSink>(device, format);
    sink_->start(decoder_.get());
    if (sink_->error() != QAudio::NoError || sink_->state() == QAudio::StoppedState) {
        // A sink that failed to start is dropped, so isPlaying is false and currentTime reads the
        // decoder directly.
        sink_.reset();
        return false;
    }
    return true;
}

void PreviewAudioPlayer::stop() {
    if (!sink_) return;
    sink_->stop();
    sink_.reset();
}

bool PreviewAudioPlayer::isPlaying() const { return sink_ && sink_->state() != QAudio::StoppedState; }

}  // namespace lumaquill
