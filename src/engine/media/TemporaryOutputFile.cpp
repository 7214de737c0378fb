#include "engine/media/TemporaryOutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

namespace lumaquill {

namespace fs = std::filesystem;

TemporaryOutputFile::TemporaryOutputFile(fs::path output) : output_(fs::absolute(output)) {
    const fs::path folder = output_.parent_path();
    fs::create_directories(folder);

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
            return;
        }
        if (errno != EEXIST || attempt >= 16) {
            throw fs::filesystem_error("cannot create temporary file", candidate,
                                       std::error_code(errno, std::generic_category()));
        }
    }
}

TemporaryOutputFile::~TemporaryOutputFile() {
    if (!committed_ && !temporary_.empty()) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
    }
}

void TemporaryOutputFile::commit() {
    fs::rename(temporary_, output_);
    committed_ = true;
}

}  // namespace lumaquill
