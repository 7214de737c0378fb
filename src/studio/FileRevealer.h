#pragma once

#include <filesystem>

namespace lumaquill {

// Shows a file or folder to the user in the desktop's file manager. Called on the main thread;
// never blocks and never fails visibly: when no file manager can be reached nothing happens.
class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    virtual void reveal(const std::filesystem::path& item) = 0;
};

}  // namespace lumaquill
