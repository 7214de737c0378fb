#pragma once

#include <exception>
#include <string>

namespace lumaquill {

// The compositor's typed error. `description()` (and `what()`) is the text shown to the user:
//   pipelineFailed(text)  "Metal pipeline failed: " + text
//   metalUnavailable      "Metal GPU device unavailable"
class CompositorError : public std::exception {
public:
    enum class Case { pipelineFailed, metalUnavailable };

    static CompositorError pipelineFailed(std::string text);
    static CompositorError metalUnavailable();

    Case kind() const noexcept { return kind_; }
    // The case's payload text; empty for metalUnavailable.
    const std::string& payload() const noexcept { return payload_; }
    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const CompositorError& a, const CompositorError& b) {
        return a.kind_ == b.kind_ && a.payload_ == b.payload_;
    }

private:
    CompositorError(Case kind, std::string payload, std::string description);

    Case kind_;
    std::string payload_;
    std::string description_;
};

}  // namespace lumaquill
