#pragma once

// The services a capture test needs, started for the test program and stopped after it: an X
// server (Xvfb on a display number it picks itself), a D-Bus session bus with the accessibility
// bus, and a PulseAudio server with two null sinks ("sys", the default, and "mic") in a private
// runtime folder. Their addresses are put in this process's environment, so the code under test
// and every child finds them.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumaquill::test {

// A child process in a process group of its own; the group is killed when the handle goes.
class ChildProcess {
public:
    ChildProcess() = default;
    // Starts argv[0] from PATH. With captureOutput, its standard output can be read with readLine.
    // With errorFile, its standard error goes to that file.
    ChildProcess(const std::vector<std::string>& argv, bool captureOutput = false,
                 const std::filesystem::path& errorFile = {});
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    // One line of standard output, waiting at most `seconds`; none at the end or on time-out.
    std::optional<std::string> readLine(double seconds);
    // Everything left on standard output, then the exit status (as from waitpid).
    std::string readAll();
    int wait();
    void signal(int number);
    void stop();  // SIGTERM to the group, then SIGKILL after a second, and reap

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string buffered_;
    bool reaped_ = false;
    int status_ = 0;
};

// Runs a program to its end; its standard output, and its exit status in `status` when given.
std::string run(const std::vector<std::string>& argv, int* status = nullptr);

// Whether every program the capture tests start is installed.
bool captureServicesAvailable();

// Starts the services once per process (later calls return at once); false when one did not come up.
bool startCaptureServices();
void stopCaptureServices();
std::filesystem::path pulseRuntimeFolder();
std::filesystem::path scratchFolder();  // a fresh folder for this test program's files

}  // namespace lumaquill::test
