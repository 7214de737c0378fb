#pragma once

#include <stdexcept>
#include <string>

namespace lumaquill::engine {

// A failure the program reports in its answer. The message is shown to the user unchanged, so it
// names the file or value at fault; the kind picks the exit status.
class EngineError : public std::runtime_error {
public:
    enum class Kind {
        usage,   // the command line is not one this program accepts (exit status 2)
        input,   // an input file is missing, unreadable, malformed or holds no audio (exit status 1)
        output,  // an output file or folder cannot be written (exit status 1)
        engine,  // a speech or audio library failed (exit status 1)
    };

    EngineError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

    static EngineError usage(const std::string& message) { return {Kind::usage, message}; }
    static EngineError input(const std::string& message) { return {Kind::input, message}; }
    static EngineError output(const std::string& message) { return {Kind::output, message}; }
    static EngineError engine(const std::string& message) { return {Kind::engine, message}; }

    Kind kind() const { return kind_; }
    int exitStatus() const { return kind_ == Kind::usage ? 2 : 1; }

private:
    Kind kind_;
};

}  // namespace lumaquill::engine
