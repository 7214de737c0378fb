#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace lumaquill {

// Raised when a JSON form cannot be decoded. The description names what is wrong and where:
// the member path and, for arrays, the element index ("index 2: member \"kind\" ...").
class DecodingError : public std::runtime_error {
public:
    explicit DecodingError(const std::string& description) : std::runtime_error(description) {}
    std::string description() const { return what(); }

    // The same error seen from one level further out, e.g. an array element or an enclosing member.
    DecodingError within(std::string_view where) const {
        return DecodingError(std::string(where) + ": " + what());
    }
};

}  // namespace lumaquill
