#pragma once

#include <exception>
#include <string>

namespace lumaquill {

// The failure of a local engine operation: a tagged value whose description is the text shown to
// the user unchanged. (A failed mux of the engine's audio is the media layer's MediaError::muxFailed.)
class LocalEngineError : public std::exception {
public:
    enum class Case { processFailed, invalidOutput, cliNotFound };

    // The engine run failed; the message is shown as it is.
    static LocalEngineError processFailed(std::string message);
    // A successful answer lacks what the command needs.
    static LocalEngineError invalidOutput(std::string payload);
    static LocalEngineError cliNotFound();

    Case kind() const { return kind_; }
    // The text carried by the case; empty for cliNotFound.
    const std::string& payload() const { return payload_; }
    // processFailed: the payload; invalidOutput: "Engine returned unexpected payload: " + payload;
    // cliNotFound: the fixed not-found text.
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const LocalEngineError& a, const LocalEngineError& b) {
        return a.kind_ == b.kind_ && a.payload_ == b.payload_;
    }

private:
    LocalEngineError(Case kind, std::string payload);

    Case kind_;
    std::string payload_;
    std::string description_;
};

}  // namespace lumaquill
