#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace lumaquill {

// What a finished child process left behind: its exit status and every byte it wrote to standard
// output and standard error.
struct ChildProcessResult {
    // The exit status, or 128 + the signal number when a signal ended the child (the shell's
    // convention), so a killed child never reads as a clean exit.
    int exitStatus = 0;
    std::string standardOutput;
    std::string standardError;
};

// The child could not be started, or could not be waited for. code() carries the platform error.
class ChildProcessError : public std::system_error {
public:
    enum class Stage { launch, wait };
    ChildProcessError(Stage stage, std::error_code code)
        : std::system_error(code, stage == Stage::launch ? "launch" : "wait"), stage_(stage) {}
    Stage stage() const { return stage_; }
    std::string description() const { return what(); }

private:
    Stage stage_;
};

// Runs `executable` with `arguments` (the argument vector after the program name; no shell, no
// PATH search) and blocks until it has exited. The child inherits the environment, the working
// directory and standard input; standard output and standard error each go to a fresh pipe that
// is read while the child runs, so any amount of output on either stream is collected without
// stalling the child. No other descriptor of this process reaches the child. Once the child has
// exited, what is still buffered in the pipes is collected and reading stops, even if a process
// the child left behind still holds a pipe open. Throws ChildProcessError.
// `onStandardError`, when given, is called on the calling thread with each piece of standard error
// as it arrives (pieces split anywhere, lines included), before the child has exited; an exception
// it throws leaves the child running unwaited, so it should not throw.
ChildProcessResult runChildProcess(const std::filesystem::path& executable,
                                   const std::vector<std::string>& arguments,
                                   const std::function<void(std::string_view)>& onStandardError = {});

}  // namespace lumaquill
