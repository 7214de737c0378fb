#pragma once

#include <QObject>

namespace lumaquill {

class StudioViewModel;

// The local engine's commands in the studio: cleaning the movie's voice (with the proposed cuts
// and the measured figures, then its transcript as the English captions), transcribing the voice
// alone, and synthesising dubs. A child of the studio state object, which forwards
// runLocalAudioClean(), transcribeVoice() and generateLocalDubs() here.
//
// Contract: main thread only; the engine program runs on a worker thread. One engine action at a
// time: a request while isProcessingAI is set is ignored. The results become the project's in one
// change (cuts, cleaned track, waveform, figures; or the dub tracks and their languages' status),
// marked as an edit. Every outcome ends in one status line, a failure as the engine error's text.
// While the transcription runs the status line shows its progress ("Transcribing… 42%").
class StudioEngineActions : public QObject {
    Q_OBJECT

public:
    explicit StudioEngineActions(StudioViewModel& studio);

    void runLocalAudioClean();
    // Transcribes the cleaned voice (or, before a clean-up, the movie's sound) into the English
    // captions, as one edit.
    void transcribeVoice();
    void generateLocalDubs(bool allNine);

    // The status line while a transcription runs; ignored when no engine action runs.
    void reportTranscriptionProgress(double fraction);

private:
    StudioViewModel& studio_;
};

}  // namespace lumaquill
