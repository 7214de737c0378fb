#pragma once

#include <QImage>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/camera/CameraTimeline.h"
#include "engine/model/AspectPreset.h"
#include "engine/model/CaptionSegment.h"
#include "engine/model/SpeedRange.h"
#include "engine/model/SpeedSound.h"
#include "engine/model/SpringZoomSettings.h"
#include "studio/ExportControl.h"

namespace lumaquill {

class SpringCompositor;

// The export of one video per dub language into a folder, run on a worker thread from copies of
// the studio's values.
//
// Steps: render the processed picture once into a master file (workingfiles::masterRender()) for
// the languages without captions to burn in; ask the engine for the tracks of the languages that
// have a dub script (caption segments) but no track, each segment spoken at its start on a track
// as long as the recording (into <folder>/dub-tracks; English only when it speaks the English dub);
// then, language by language in order, write <folder>/Pelliwick-<id>.mp4: the picture muxed with
// the language's sound as chooseExportSound picks it (its dub, else the cleaned voice, else the
// movie's sound; English the user's own voice unless `useEnglishDub`), or with silence when there
// is none. The picture is the master, or for a language with captions a render of its own with its
// captions burned in (CaptionBurnIn), deleted once its file is written. The sound is cut and sped
// up like the picture (keptSourceStretches) and padded with silence to the video's length, so every
// file carries sound as long as its picture. Every file appears whole or not at all. The first
// failure ends the export (files already written stay); the renders are deleted however the export
// ends.
struct NineLanguageExport {
    std::shared_ptr<const SpringCompositor> compositor;
    std::optional<std::filesystem::path> sourceVideoURL;
    std::optional<QImage> sourceImage;
    CameraTimeline timeline;
    // The ranges the timeline plays faster, and what their sound does (as SingleVideoExport).
    std::vector<SpeedRange> speedRanges;
    SpeedSound speedSound = SpeedSound::keepPitch;
    SpringZoomSettings settings;
    PixelSize size;
    std::map<std::string, std::filesystem::path> dubbedAudioURLs;  // language id -> track
    std::optional<std::filesystem::path> cleanedAudioURL;
    bool useEnglishDub = false;
    CaptionTracks captions;       // the dub scripts
    double recordingSeconds = 0;  // the length of the dub tracks made here
    std::vector<std::string> languageIDs;
    // The captions burned into each language's picture (only the languages that show captions).
    CaptionTracks burnedCaptions;
    std::filesystem::path folder;

    struct Result {
        int written = 0;
        // The tracks used: the given ones with the engine's new ones added or replaced.
        std::map<std::string, std::filesystem::path> dubbedAudioURLs;
    };

    // Throws what the exporter, the engine bridge, the mux and the file copy throw, and
    // ExportCancelledError.
    Result run(const ExportControl& control) const;
};

}  // namespace lumaquill
