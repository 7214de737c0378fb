/*
 * Checks how LocalEngineBridge builds and searches the list of places where the engine program may
 * live. CLISearchPlaces carries three inputs: the LUMAQUILL_CLI value, the folder of the running
 * executable and the home folder. With these, cliCandidates and locateCLI can be driven with
 * made-up places, while CLISearchPlaces::current and the no-argument locateCLI read the real
 * process. The expected order is the variable, a share/lumaquill folder beside the executable's
 * folder, the executable's folder and its seven nearest ancestors, then a fixed path under home.
 */
#include <gtest/gtest.h>

#include "FakeEngine.h"
#include "engine/bridge/LocalEngineBridge.h"

namespace lumaquill {
namespace {

using namespace lumaquill::testing;
namespace fs = std::filesystem;

TEST(LocateCLI, CandidatesInOrder) {
    // The variable's value is used as given; every other candidate ends in cli/lumaquill.
    const CLISearchPlaces places{"/opt/engine", fs::path("/a/b/c/d/e/f/g/h/bin"), fs::path("/home/u")};
    const std::vector<fs::path> expected = {
        "/opt/engine",
        "/a/b/c/d/e/f/g/h/share/lumaquill/cli/lumaquill",
        "/a/b/c/d/e/f/g/h/bin/cli/lumaquill",
        "/a/b/c/d/e/f/g/h/cli/lumaquill",
        "/a/b/c/d/e/f/g/cli/lumaquill",
        "/a/b/c/d/e/f/cli/lumaquill",
        "/a/b/c/d/e/cli/lumaquill",
        "/a/b/c/d/cli/lumaquill",
        "/a/b/c/cli/lumaquill",
        "/a/b/cli/lumaquill",
        "/home/u/Developer/Projects/Lumaquill/cli/lumaquill",
    };
    // From bin the walk gives bin, h, g, f, e, d, c and b, eight folders in all, so
    // /a/b/cli/lumaquill is the last one and /a/cli/lumaquill never appears.
    EXPECT_EQ(LocalEngineBridge::cliCandidates(places), expected);

    // Near the root the walk stops there; an empty variable adds nothing.
    const CLISearchPlaces shallow{"", fs::path("/usr/bin"), std::nullopt};
    const std::vector<fs::path> shallowExpected = {"/usr/share/lumaquill/cli/lumaquill",
                                                   "/usr/bin/cli/lumaquill", "/usr/cli/lumaquill",
                                                   "/cli/lumaquill"};
    EXPECT_EQ(LocalEngineBridge::cliCandidates(shallow), shallowExpected);
}

TEST(LocateCLI, FirstExecutableCandidateWins) {
    // Each case builds a tree: <tree>/a/b/c/d/e/f/g/h/i/bin is the executable's folder and
    // <tree>/home the home folder.
    const struct {
        const char* name;
        std::vector<std::string> executables;  // relative to root
        std::vector<std::string> plainFiles;   // present but not executable
        std::vector<std::string> directories;  // present as folders named like the engine
        // nullopt leaves the variable out, "" sets it empty, and any other value names a path
        // inside the tree.
        std::optional<std::string> environment;
        // nullopt when no engine should be found.
        std::optional<std::string> expected;
    } cases[] = {
        {"environment first",
         {"env-engine", "a/b/c/d/e/f/g/h/i/share/lumaquill/cli/lumaquill"},
         {},
         {},
         "env-engine",
         "env-engine"},
        {"empty environment is ignored",
         {"a/b/c/d/e/f/g/h/i/share/lumaquill/cli/lumaquill"},
         {},
         {},
         "",
         "a/b/c/d/e/f/g/h/i/share/lumaquill/cli/lumaquill"},
        {"non-executable environment file is passed over",
         {"home/Developer/Projects/Lumaquill/cli/lumaquill"},
         {"env-engine"},
         {},
         "env-engine",
         "home/Developer/Projects/Lumaquill/cli/lumaquill"},
        {"environment naming a missing file",
         {"a/b/c/d/e/f/g/h/i/bin/cli/lumaquill"},
         {},
         {},
         "missing",
         "a/b/c/d/e/f/g/h/i/bin/cli/lumaquill"},
        {"data folder before the executable's folder",
         {"a/b/c/d/e/f/g/h/i/share/lumaquill/cli/lumaquill", "a/b/c/d/e/f/g/h/i/bin/cli/lumaquill"},
         {},
         {},
         std::nullopt,
         "a/b/c/d/e/f/g/h/i/share/lumaquill/cli/lumaquill"},
        {"nearer ancestor first",
         {"a/b/c/d/e/cli/lumaquill", "a/b/c/d/e/f/g/cli/lumaquill"},
         {},
         {},
         std::nullopt,
         "a/b/c/d/e/f/g/cli/lumaquill"},
        {"eighth folder is the last one searched",
         {"a/b/c/cli/lumaquill"},
         {},
         {},
         std::nullopt,
         "a/b/c/cli/lumaquill"},
        {"ninth folder is not searched", {"a/b/cli/lumaquill"}, {}, {}, std::nullopt, std::nullopt},
        {"a folder named like the engine is not the engine",
         {"home/Developer/Projects/Lumaquill/cli/lumaquill"},
         {},
         {"a/b/c/d/e/f/g/h/i/bin/cli/lumaquill"},
         std::nullopt,
         "home/Developer/Projects/Lumaquill/cli/lumaquill"},
        {"non-executable ancestor file is passed over",
         {},
         {"a/b/c/d/e/f/g/h/cli/lumaquill"},
         {},
         std::nullopt,
         std::nullopt},
        {"nothing anywhere", {}, {}, {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tree for each case, so files from one case cannot satisfy another.
        TemporaryDirectory tree;
        // bin sits under nine folders, deeper than the eight folders searched, so the walk stops
        // at c and never reaches the temporary directory or anything above it.
        const fs::path caseBin = tree / "a/b/c/d/e/f/g/h/i/bin";
        fs::create_directories(caseBin);
        for (const auto& file : c.executables) writeScript(tree / file, "echo '{}'");
        // These files have a shebang but mode 0644, so they exist without being executable.
        for (const auto& file : c.plainFiles) writeFile(tree / file, "#!/bin/sh\n", 0644);
        for (const auto& folder : c.directories) fs::create_directories(tree / folder);

        CLISearchPlaces places{std::nullopt, caseBin, tree / "home"};
        if (c.environment)
            places.environmentValue = c.environment->empty() ? "" : (tree / *c.environment).string();
        const auto found = LocalEngineBridge::locateCLI(places);
        if (c.expected) {
            EXPECT_EQ(found, tree / *c.expected);
        } else {
            EXPECT_EQ(found, std::nullopt);
        }
    }
}

TEST(LocateCLI, ProcessPlacesAreReadAfreshOnEveryCall) {
    TemporaryDirectory dir;
    const fs::path home = dir / "home";
    fs::create_directories(home);
    ScopedEnvironment homeVariable("HOME", home.string());
    ScopedEnvironment emptyVariable("LUMAQUILL_CLI", "");

    // current() reports the running binary's folder; finding lumaquill_bridge_tests there ties it
    // to the test executable rather than to the working directory.
    const auto executableFolder = CLISearchPlaces::current().executableDirectory;
    ASSERT_TRUE(executableFolder.has_value());
    EXPECT_TRUE(fs::exists(*executableFolder / "lumaquill_bridge_tests"));

    // Nothing is found yet: the variable is empty and the home folder holds no engine. This also
    // depends on no cli/lumaquill sitting beside the test binary or in its nearest ancestors.
    EXPECT_EQ(LocalEngineBridge::locateCLI(), std::nullopt);

    const fs::path homeEngine = writeScript(home / "Developer/Projects/Lumaquill/cli/lumaquill", "echo '{}'");
    // The script is written after the first lookup, so finding it shows the home folder is read on
    // this call and not cached.
    EXPECT_EQ(LocalEngineBridge::locateCLI(), homeEngine);

    const fs::path envEngine = writeScript(dir / "custom engine", "echo '{}'");
    {
        ScopedEnvironment variable("LUMAQUILL_CLI", envEngine.string());
        EXPECT_EQ(LocalEngineBridge::locateCLI(), envEngine);
    }
    // Once the inner ScopedEnvironment restores the empty value, the lookup falls back to the home
    // engine.
    EXPECT_EQ(LocalEngineBridge::locateCLI(), homeEngine);
}

}  // namespace
}  // namespace lumaquill
