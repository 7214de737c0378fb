// Projects and recovery copies from someone else: the files they name outside the project folder
// (or, for a copy, outside the studio's working folder and its project) are missing to the studio,
// never read, and never copied by a later save.

#include <fstream>

#include "studio/ProjectTestSupport.h"
#include "studio/RecoveryStore.h"
#include "studio/WorkingFiles.h"

namespace lumaquill {
namespace {

using namespace lumaquill::test;
namespace fs = std::filesystem;

const std::string kSecret = "-----BEGIN OPENSSH PRIVATE KEY-----\n";

void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Whether any regular file under `folder` holds the secret text.
bool holdsSecret(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_symlink() || !entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find(kSecret) != std::string::npos) return true;
    }
    return false;
}

TEST_F(StudioProjectTest, ASharedProjectCannotMakeASaveCopyFilesFromElsewhere) {
    const fs::path secret = dir / "home" / ".ssh" / "id_rsa";
    writeText(secret, kSecret);
    const fs::path shared = dir / "Shared.pelliwick";
    fs::create_directories(shared / "media");
    fs::create_symlink(secret, shared / "media" / "voice.wav");
    ProjectManifest manifest = withoutMedia(studio->currentManifest());
    manifest.title = "Shared.pelliwick";
    manifest.cleanedAudio = "media/voice.wav";
    manifest.dubTracks["de"] = secret.string();
    manifest.dubTracks["fr"] = "../home/.ssh/id_rsa";
    writeText(shared / "project.json", encodeProjectManifest(manifest));

    ASSERT_TRUE(open(*studio, shared));
    EXPECT_EQ(studio->statusLabel().toStdString(), "Opened Shared.pelliwick · missing media/voice.wav, " +
                                                       secret.string() + ", ../home/.ssh/id_rsa");
    EXPECT_FALSE(studio->cleanedAudioURL().has_value());
    EXPECT_TRUE(studio->dubbedAudioURLs().empty());

    const fs::path mine = dir / "Mine.pelliwick";
    ASSERT_TRUE(save(*studio, mine));
    EXPECT_FALSE(holdsSecret(mine));
    EXPECT_FALSE(holdsSecret(shared));
    EXPECT_FALSE(fs::exists(mine / "media" / "voice.wav"));
}

TEST_F(StudioProjectTest, ARecoveryCopyRestoresOnlyFilesOfTheWorkingFolder) {
    const fs::path secret = dir / "home" / ".ssh" / "id_rsa";
    writeText(secret, kSecret);
    workingfiles::ensureFolder();
    const fs::path voice = workingFolder() / "cleaned-1.wav";
    writeText(voice, "a cleaned voice of this studio");
    ProjectManifest manifest = withoutMedia(studio->currentManifest());
    manifest.title = "Left.pelliwick";
    manifest.cleanedAudio = voice.string();
    manifest.dubTracks["de"] = secret.string();
    manifest.dubTracks["fr"] = (workingFolder() / ".." / ".." / ".." / "home" / ".ssh" / "id_rsa").string();
    writeText(workingFolder() / "Recovery" / "0F8FAD5B-D9CB-469F-A165-70867728950E.json",
              recovery::encode(manifest, std::nullopt, secret));

    answers->restores = {true};
    studio->offerRecovery();
    EXPECT_EQ(studio->cleanedAudioURL(), fs::canonical(voice));
    EXPECT_TRUE(studio->dubbedAudioURLs().empty());
    EXPECT_FALSE(studio->sourceVideoURL().has_value());  // the "recording" named was not imported
    EXPECT_EQ(studio->statusLabel().toStdString(),
              "Restored Left.pelliwick · missing " + secret.string() + ", " + manifest.dubTracks["fr"]);
}

}  // namespace
}  // namespace lumaquill
