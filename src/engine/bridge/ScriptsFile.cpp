#include "engine/bridge/ScriptsFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/model/Json.h"
#include "engine/model/Uuid.h"

namespace lumaquill {

namespace {

std::system_error fileError(const std::string& what, const std::filesystem::path& path) {
    return std::system_error(errno, std::generic_category(), what + " " + path.string());
}

void writeAll(int fd, const std::string& bytes, const std::filesystem::path& path) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw fileError("cannot write", path);
        }
        written += static_cast<std::size_t>(n);
    }
}

}  // namespace

ScriptsFile::ScriptsFile(const std::filesystem::path& directory, const std::map<std::string, std::string>& scripts) {
    Json object = Json::object();
    for (const auto& [lang, text] : scripts) object[lang] = text;
    const std::string bytes = object.dump(2) + "\n";  // throws on text that is not UTF-8

    // Eight hex digits are only 32 bits of the UUID: on the rare clash with a file already there,
    // draw a new name rather than touch that file.
    constexpr int attempts = 16;
    int fd = -1;
    std::filesystem::path path;
    for (int attempt = 0; attempt < attempts && fd < 0; ++attempt) {
        path = directory / ("scripts-" + Uuid::random().toString().substr(0, 8) + ".json");
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST) throw fileError("cannot create", path);
    }
    if (fd < 0) throw fileError("cannot create", path);

    try {
        writeAll(fd, bytes, path);
    } catch (...) {
        ::close(fd);
        ::unlink(path.c_str());
        throw;
    }
    if (::close(fd) != 0 && errno != EINTR) {
        const std::system_error error = fileError("cannot write", path);
        ::unlink(path.c_str());
        throw error;
    }
    path_ = std::move(path);
}

ScriptsFile::~ScriptsFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

}  // namespace lumaquill
