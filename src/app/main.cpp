#include <cstdio>
#include <cstring>

namespace {

const char* const kUsage =
    "Usage: lumaquill [options]\n"
    "\n"
    "Lumaquill turns screen recordings into polished product-demo videos.\n"
    "\n"
    "Options:\n"
    "  --help        Show this help and exit.\n"
    "  --version     Show the version and exit.\n";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("lumaquill %s\n", LUMAQUILL_VERSION);
            return 0;
        }
    }
    std::fputs(kUsage, stderr);
    return 1;
}
