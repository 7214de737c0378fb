/*
 * Decides at compile time which studio commands the state object can run. Each concept checks one
 * call with the argument that run uses, and available turns that check into a constexpr answer per
 * command. run makes the call inside an if constexpr branch, so a missing method compiles to
 * nothing. exportProgress and onExportProgressChanged treat the progress value and its signal the
 * same way. isAvailable and runCommand fix the type to StudioViewModel for the window.
 */
#pragma once

#include <concepts>
#include <optional>

#include "studio/StudioViewModel.h"

namespace lumaquill {

// The studio commands the window's controls and menus call. The recording and export commands
// are not all part of the studio state object yet; a control whose command the state object does
// not offer is shown disabled (it never pretends to work), and becomes live as soon as the state
// object gains the command under the name used here.
enum class StudioCommand {
    toggleRecording,         // toggleRecording()
    exportMP4,               // exportCurrentMP4(false)
    export4KMP4,             // exportCurrentMP4(true)
    exportAllNineLanguages,  // exportAllNineLanguages()
    exportSOPGuide,          // exportSOPMarkdown()
    cancelExport,            // cancelExport()
    runLocalAudioClean,      // runLocalAudioClean()
    generateActiveDub,       // generateLocalDubs(false)
    generateAllNineDubs,     // generateLocalDubs(true)
};

namespace studio_commands {

// A method that cannot be called with this argument list fails the concept, so its command reads
// as unavailable.
template <typename Studio>
concept HasToggleRecording = requires(Studio& studio) {
    studio.toggleRecording();
};
template <typename Studio>
concept HasExportCurrentMP4 = requires(Studio& studio) {
    // One concept serves both the plain and the 4K export, which differ only in the bool passed.
    studio.exportCurrentMP4(true);
};
template <typename Studio>
concept HasExportAllNineLanguages = requires(Studio& studio) {
    studio.exportAllNineLanguages();
};
template <typename Studio>
concept HasExportSOPMarkdown = requires(Studio& studio) {
    studio.exportSOPMarkdown();
};
template <typename Studio>
concept HasCancelExport = requires(Studio& studio) {
    studio.cancelExport();
};
template <typename Studio>
concept HasRunLocalAudioClean = requires(Studio& studio) {
    studio.runLocalAudioClean();
};
template <typename Studio>
concept HasGenerateLocalDubs = requires(Studio& studio) {
    studio.generateLocalDubs(true);
};
// Export progress 0..1, announced with exportProgressChanged.
template <typename Studio>
concept HasExportProgress = requires(const Studio& studio) {
    { studio.exportProgress() } -> std::convertible_to<double>;
    &Studio::exportProgressChanged;
};

// Both MP4 commands share one concept, as do both dub commands, so each pair is live or disabled
// together. The final return false covers a value outside the enumerators, which a cast can
// produce.
template <typename Studio>
constexpr bool available(StudioCommand command) {
    switch (command) {
        case StudioCommand::toggleRecording:
            return HasToggleRecording<Studio>;
        case StudioCommand::exportMP4:
        case StudioCommand::export4KMP4:
            return HasExportCurrentMP4<Studio>;
        case StudioCommand::exportAllNineLanguages:
            return HasExportAllNineLanguages<Studio>;
        case StudioCommand::exportSOPGuide:
            return HasExportSOPMarkdown<Studio>;
        case StudioCommand::cancelExport:
            return HasCancelExport<Studio>;
        case StudioCommand::runLocalAudioClean:
            return HasRunLocalAudioClean<Studio>;
        case StudioCommand::generateActiveDub:
        case StudioCommand::generateAllNineDubs:
            return HasGenerateLocalDubs<Studio>;
    }
    return false;
}

// For an unavailable command the branch is discarded and the call does nothing, with no error.
// Disabling the control through isAvailable is what keeps the user from reaching it.
template <typename Studio>
void run(Studio& studio, StudioCommand command) {
    switch (command) {
        case StudioCommand::toggleRecording:
            if constexpr (HasToggleRecording<Studio>) studio.toggleRecording();
            break;
        case StudioCommand::exportMP4:
            if constexpr (HasExportCurrentMP4<Studio>) studio.exportCurrentMP4(false);
            break;
        case StudioCommand::export4KMP4:
            if constexpr (HasExportCurrentMP4<Studio>) studio.exportCurrentMP4(true);
            break;
        case StudioCommand::exportAllNineLanguages:
            if constexpr (HasExportAllNineLanguages<Studio>) studio.exportAllNineLanguages();
            break;
        case StudioCommand::exportSOPGuide:
            if constexpr (HasExportSOPMarkdown<Studio>) studio.exportSOPMarkdown();
            break;
        case StudioCommand::cancelExport:
            if constexpr (HasCancelExport<Studio>) studio.cancelExport();
            break;
        case StudioCommand::runLocalAudioClean:
            if constexpr (HasRunLocalAudioClean<Studio>) studio.runLocalAudioClean();
            break;
        case StudioCommand::generateActiveDub:
            if constexpr (HasGenerateLocalDubs<Studio>) studio.generateLocalDubs(false);
            break;
        case StudioCommand::generateAllNineDubs:
            if constexpr (HasGenerateLocalDubs<Studio>) studio.generateLocalDubs(true);
            break;
    }
}

// Returning nullopt lets a caller tell a studio without progress apart from a progress of 0.
template <typename Studio>
std::optional<double> exportProgress(const Studio& studio) {
    if constexpr (HasExportProgress<Studio>) {
        return static_cast<double>(studio.exportProgress());
    } else {
        (void)studio;
        return std::nullopt;
    }
}

// Calls `slot` on `receiver` whenever the export progress changes (nothing without progress).
template <typename Studio, typename Receiver, typename Slot>
void onExportProgressChanged(Studio& studio, Receiver* receiver, Slot slot) {
    if constexpr (HasExportProgress<Studio>) {
        // The concept only checks that the member can be named; this connect also needs Studio to
        // be a QObject and exportProgressChanged to be a signal compatible with slot.
        QObject::connect(&studio, &Studio::exportProgressChanged, receiver, slot);
    } else {
        (void)studio, (void)receiver, (void)slot;
    }
}

}  // namespace studio_commands

// The answer is a constant per command for a given StudioViewModel, so it does not change while
// the program runs.
inline bool isAvailable(StudioCommand command) {
    return studio_commands::available<StudioViewModel>(command);
}
inline void runCommand(StudioViewModel& studio, StudioCommand command) {
    studio_commands::run(studio, command);
}

}  // namespace lumaquill
