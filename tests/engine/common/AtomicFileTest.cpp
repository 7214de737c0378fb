/*
 * Checks AtomicFile and writeFileAtomically, each test in a fresh temporary folder. A write
 * reaches the target only when committed, and an abandoned file leaves no trace. commitIfAbsent
 * never takes a name that already holds a file or a symbolic link. Failures come out as
 * std::filesystem::filesystem_error carrying the system's error code. Folder makes and removes the
 * folder and lists its entries sorted, so each test can assert that no temporary file is left
 * beside the target.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/common/AtomicFile.h"

namespace lumaquill {
namespace {

namespace fs = std::filesystem;

// mkdtemp fills in the trailing XXXXXX in place, so the pattern is kept in a mutable string and
// its data() is passed. The destructor removes the whole tree, including folders the test made.
struct Folder {
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "atomic-file-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Folder() { fs::remove_all(path); }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path))
            names.push_back(entry.path().filename().string());
        // Sorted so the comparisons with literal vectors do not depend on the order the directory
        // yields.
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path path;
};

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(AtomicFile, ReplacesOnlyOnCommitAndLeavesNothingElse) {
    Folder folder;
    const fs::path target = folder.path / "guide.md";
    std::ofstream(target) << "old";
    {  // abandoned: the old content stays
        AtomicFile file(target);
        file.write("half");
        // The temporary file is placed in the target's own folder, not in the system temp folder.
        EXPECT_EQ(file.path().parent_path(), folder.path);
    }
    EXPECT_EQ(readText(target), "old");
    // Only guide.md remains, so the abandoned temporary file was removed when the object left
    // scope.
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"guide.md"});

    writeFileAtomically(target, "new");
    EXPECT_EQ(readText(target), "new");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask 07777 drops the file-type bits. Without an explicit mode, the written file ends up
    // with permissions 0644.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"guide.md"});

    // Missing folders are made.
    writeFileAtomically(folder.path / "a" / "b" / "c.txt", "deep");
    EXPECT_EQ(readText(folder.path / "a" / "b" / "c.txt"), "deep");
}

TEST(AtomicFile, CommitIfAbsentNeverReplacesAFileOrALink) {
    Folder folder;
    std::ofstream(folder.path / "taken.json") << "keep";
    // The link points at a name that does not exist, so it is dangling; it must still count as
    // taken.
    fs::create_symlink(folder.path / "elsewhere", folder.path / "link.json");

    AtomicFile file(folder.path / "scripts.json", 0600);
    file.write("{}");
    EXPECT_FALSE(file.commitIfAbsent("taken.json"));
    EXPECT_FALSE(file.commitIfAbsent("link.json"));
    EXPECT_EQ(readText(folder.path / "taken.json"), "keep");
    // Nothing was created through the link.
    EXPECT_FALSE(fs::exists(folder.path / "elsewhere"));
    EXPECT_TRUE(file.commitIfAbsent("free.json"));
    EXPECT_EQ(readText(folder.path / "free.json"), "{}");
    // After two refusals the same AtomicFile could still commit, and no leftover temporary file
    // shows in the listing.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"free.json", "link.json", "taken.json"}));
}

TEST(AtomicFile, FailuresCarryTheSystemError) {
    Folder folder;
    std::ofstream(folder.path / "file") << "x";
    try {
        // out.txt sits under a regular file, so making its parent folder fails with ENOTDIR.
        writeFileAtomically(folder.path / "file" / "out.txt", "x");
        ADD_FAILURE() << "expected a failure";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::not_a_directory);
    }
}

}  // namespace
}  // namespace lumaquill
