#include "engine/media/TemporaryOutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

#include "engine/media/TemporaryFileCleanup.h"

namespace lumaquill {

namespace fs = std::filesystem;

TemporaryOutputFile::TemporaryOutputFile(fs::path output) : output_(fs::absolute(output)) {
    const fs::path folder = output_.parent_path();
    fs::create_directories(folder);
    // A folder at the output path could never be replaced by the finished file: say so now, before
    // any work is done, rather than when the file is complete.
    std::error_code statusError;
    if (fs::is_directory(fs::symlink_status(output_, statusError))) {
        throw fs::filesystem_error("cannot write the output file", output_,
                                   std::make_error_code(std::errc::is_a_directory));
    }

    std::random_device seed;
    std::mt19937_64 random(seed());
    constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0;; ++attempt) {
        std::string suffix;
        for (int i = 0; i < 10; ++i) suffix += digits[random() % 36];
        fs::path candidate = folder / ("." + output_.filename().string() + "." + suffix + ".part");
        // O_EXCL: never reuse or follow a file someone else put there. Mode 0666 lets the umask
        // give the finished file the same permissions as any other new file.
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            temporary_ = std::move(candidate);
            TemporaryFileCleanup::add(temporary_);
            return;
        }
        if (errno != EEXIST || attempt >= 16) {
            // The message names the output the user asked for, not the hidden temporary name.
            throw fs::filesystem_error("cannot write the output file", output_,
                                       std::error_code(errno, std::generic_category()));
        }
    }
}

TemporaryOutputFile::~TemporaryOutputFile() {
    if (!committed_ && !temporary_.empty()) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
        TemporaryFileCleanup::remove(temporary_);
    }
}

void TemporaryOutputFile::commit() {
    std::error_code error;
    fs::rename(temporary_, output_, error);
    if (error) throw fs::filesystem_error("cannot write the output file", output_, error);
    committed_ = true;
    TemporaryFileCleanup::remove(temporary_);
}

}  // namespace lumaquill
