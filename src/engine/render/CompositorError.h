#pragma once

#include <exception>
#include <string>

namespace lumaquill {

// The compositor's typed error. `what()` and `errorDescription()` give the fixed description:
//   pipelineFailed(text)  "Metal pipeline failed: " + text
//   exportFailed(text)    "Video export failed: " + text   (raised by the MP4 exporter)
//   metalUnavailable      "Metal GPU device unavailable"
class CompositorError : public std::exception {
public:
    enum class Kind { pipelineFailed, exportFailed, metalUnavailable };

    static CompositorError pipelineFailed(std::string text);
    static CompositorError exportFailed(std::string text);
    static CompositorError metalUnavailable();

    Kind kind() const noexcept { return kind_; }
    // The case's payload text; empty for metalUnavailable.
    const std::string& payload() const noexcept { return payload_; }
    const std::string& errorDescription() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const CompositorError& a, const CompositorError& b) {
        return a.kind_ == b.kind_ && a.payload_ == b.payload_;
    }

private:
    CompositorError(Kind kind, std::string payload, std::string description);

    Kind kind_;
    std::string payload_;
    std::string description_;
};

}  // namespace lumaquill
