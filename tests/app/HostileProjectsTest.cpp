// Saved projects from someone else, exported with --project by the built program as a child
// process: each row's exit status, exact standard streams, and what is left on disk. A project may
// name files outside its folder (a private key, a system file) but never gets them read or copied.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "app/LumaquillProcess.h"
#include "studio/ProjectManifest.h"

namespace lumaquill {
namespace {

namespace fs = std::filesystem;
using test::ProcessRun;
using test::runLumaquillProcess;

void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Every path under the folder, relative, with symbolic links not followed.
std::set<std::string> listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(entry.path().lexically_relative(folder).generic_string());
    return names;
}

// A WAV header whose data does not follow: not decodable sound.
const std::string kNotSound = "RIFF\x24\x00\x00\x00WAVEjunkjunkjunkjunk";

TEST(HostileProjects, ExportRefusesOrIgnoresWhatAProjectMustNotDo) {
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const fs::path root = temporary.path().toStdString();
    // A private file of the user, outside every project.
    const fs::path secret = root / "home" / ".ssh" / "id_rsa";
    writeText(secret, "-----BEGIN OPENSSH PRIVATE KEY-----\n");

    ProjectManifest base;
    base.title = "Shared.pelliwick";
    base.duration = 0.2;
    base.activeLanguageID = "en";

    std::string deep = "{\"formatVersion\":\"1.0\",\"x\":";
    for (int i = 0; i < 200000; ++i) deep += '[';
    for (int i = 0; i < 200000; ++i) deep += ']';
    deep += "}";

    const struct {
        const char* name;
        std::function<void(ProjectManifest&, const fs::path& folder)> prepare;
        std::string manifestText;  // used instead of the manifest when not empty
        int exitCode;
        std::string err;  // "<P>" is the project folder
        std::set<std::string> leftInFolder;
    } cases[] = {
        {"a cleaned voice named by absolute path",
         [&](ProjectManifest& m, const fs::path&) { m.cleanedAudio = secret.string(); },
         "",
         1,
         "ERROR: Failed to open --project at <P>: missing " + secret.string() + "\n",
         {"project.json"}},
        {"a dub outside the folder by \"../\"",
         [&](ProjectManifest& m, const fs::path&) { m.dubTracks["en"] = "../home/.ssh/id_rsa"; },
         "",
         1,
         "ERROR: Failed to open --project at <P>: missing ../home/.ssh/id_rsa\n",
         {"project.json"}},
        {"a link in media/ to a file elsewhere",
         [&](ProjectManifest& m, const fs::path& folder) {
             fs::create_directories(folder / "media");
             fs::create_symlink(secret, folder / "media" / "voice.wav");
             m.cleanedAudio = "media/voice.wav";
         },
         "",
         1,
         "ERROR: Failed to open --project at <P>: missing media/voice.wav\n",
         {"media", "media/voice.wav", "project.json"}},
        {"an unknown member nested 200,000 levels deep",
         nullptr,
         deep,
         1,
         "ERROR: Failed to open --project at <P>: the manifest is nested deeper than 64 levels\n",
         {"project.json"}},
        {"a negative duration",
         [](ProjectManifest& m, const fs::path&) { m.duration = -3; },
         "",
         1,
         "ERROR: Failed to open --project at <P>: member \"duration\" must be a positive number > 0.05s "
         "(got -3.0)\n",
         {"project.json"}},
        {"a tiny duration",
         [](ProjectManifest& m, const fs::path&) { m.duration = 0.001; },
         "",
         1,
         "ERROR: Failed to open --project at <P>: member \"duration\" must be a positive number > 0.05s "
         "(got 0.001)\n",
         {"project.json"}},
        {"an active dub that is a picture",
         [](ProjectManifest& m, const fs::path& folder) {
             // Spanish is active: English would speak the user's own voice, not its dub.
             writeText(folder / "media" / "dubs" / "dub-es.png", "\x89PNG\r\n\x1a\n");
             m.dubTracks["es"] = "media/dubs/dub-es.png";
             m.activeLanguageID = "es";
         },
         "",
         1,
         "ERROR: Failed to open --project at <P>: \"dubTracks\" entry \"es\" at <P>/media/dubs/dub-es.png: ",
         {"media", "media/dubs", "media/dubs/dub-es.png", "project.json"}},
        {"a cleaned voice that is not sound",
         [](ProjectManifest& m, const fs::path& folder) {
             writeText(folder / "media" / "cleaned.wav", kNotSound);
             m.cleanedAudio = "media/cleaned.wav";
         },
         "",
         1,
         "ERROR: Failed to open --project at <P>: \"cleanedAudio\" at <P>/media/cleaned.wav: Invalid data "
         "found "
         "when processing input\n",
         {"media", "media/cleaned.wav", "project.json"}},
        {"a save killed while it copied (a stale hidden part)",
         [](ProjectManifest& m, const fs::path& folder) {
             const fs::path part = folder / "media" / ".movie.mov.a1b2c3d4e5.part";
             writeText(part, std::string(4096, 'm'));
             const utimbuf old{0, 0};
             ::utime(part.c_str(), &old);
             m.duration = -1;  // fails after opening: only the clean-up is looked at
         },
         "",
         1,
         "ERROR: Failed to open --project at <P>: member \"duration\" must be a positive number > 0.05s "
         "(got -1.0)\n",
         {"media", "project.json"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = root / ("case" + std::to_string(++n)) / "Shared.pelliwick";
        fs::create_directories(folder);
        ProjectManifest manifest = base;
        if (c.prepare) c.prepare(manifest, folder);
        writeText(folder / "project.json",
                  c.manifestText.empty() ? encodeProjectManifest(manifest) : c.manifestText);
        const fs::path output = folder.parent_path() / "out.mp4";

        const ProcessRun run = runLumaquillProcess({"--export-video", QString::fromStdString(output.string()),
                                                    "--project", QString::fromStdString(folder.string())});
        std::string expected = c.err;
        for (std::size_t at; (at = expected.find("<P>")) != std::string::npos;)
            expected.replace(at, 3, folder.string());
        EXPECT_FALSE(run.signalled);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out.toStdString(), "");
        if (expected.back() == '\n') {
            EXPECT_EQ(run.err.toStdString(), expected);
        } else {  // the library's reason follows
            EXPECT_TRUE(run.err.startsWith(QByteArray::fromStdString(expected))) << run.err.toStdString();
        }
        EXPECT_FALSE(fs::exists(output));
        EXPECT_EQ(listing(folder), c.leftInFolder);
    }
    // The private file was never copied anywhere.
    const std::string secretText = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.is_symlink() || entry.path() == secret) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find(secretText), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace lumaquill
