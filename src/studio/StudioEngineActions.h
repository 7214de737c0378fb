#pragma once

#include <QObject>

namespace lumaquill {

class StudioViewModel;

// The local engine's commands in the studio: cleaning the movie's voice (with the proposed cuts
// and the measured figures) and synthesising dubs. A child of the studio state object, which
// forwards runLocalAudioClean() and generateLocalDubs() here.
//
// Contract: main thread only; the engine program runs on a worker thread. One engine action at a
// time: a request while isProcessingAI is set is ignored. The results become the project's in one
// change (cuts, cleaned track, waveform, figures; or the dub tracks and their languages' status),
// marked as an edit. Every outcome ends in one status line, a failure as the engine error's text.
class StudioEngineActions : public QObject {
    Q_OBJECT

public:
    explicit StudioEngineActions(StudioViewModel& studio);

    void runLocalAudioClean();
    void generateLocalDubs(bool allNine);

private:
    StudioViewModel& studio_;
};

}  // namespace lumaquill
