// The project manifest and the recovery copy on arbitrary text. Either a manifest or a
// DecodingError; a decoded manifest encodes and decodes to itself, and so does a recovery copy
// with its project folder and recording.

#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "engine/model/DecodingError.h"
#include "studio/ProjectManifest.h"
#include "studio/RecoveryStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumaquill;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ProjectManifest manifest;
    try {
        manifest = decodeProjectManifest(text);
    } catch (const DecodingError&) {
        return 0;
    }
    const std::string encoded = encodeProjectManifest(manifest);
    if (decodeProjectManifest(encoded) != manifest)
        fuzz::fail("a manifest does not survive encoding: " + encoded);

    RecoveredProject copy;
    copy.manifest = manifest;
    recovery::takeRecoveryMember(copy);
    const std::string saved = recovery::encode(copy.manifest, copy.projectFolder, copy.recordingInProgress);
    RecoveredProject restored;
    restored.manifest = decodeProjectManifest(saved);
    recovery::takeRecoveryMember(restored);
    if (restored.manifest != copy.manifest || restored.projectFolder != copy.projectFolder ||
        restored.recordingInProgress != copy.recordingInProgress) {
        fuzz::fail("a recovery copy does not survive encoding: " + saved);
    }
    return 0;
}
