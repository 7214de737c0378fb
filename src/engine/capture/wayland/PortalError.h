#pragma once

#include <exception>
#include <string>

namespace lumaquill::wayland {

// A failure of the desktop's screen-cast portal (org.freedesktop.portal.ScreenCast): a tagged
// value whose description is the text shown to the user unchanged.
class PortalError : public std::exception {
public:
    enum class Case {
        unavailable,  // no session bus, or no screen-cast portal on it; payload: the bus's text
        declined,     // the user dismissed the desktop's screen-sharing prompt
        failed,       // the portal answered with an error or not in time; payload: its text
    };

    static PortalError unavailable(std::string payload);
    static PortalError declined();
    static PortalError failed(std::string payload);

    Case kind() const { return kind_; }
    const std::string& payload() const { return payload_; }
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    PortalError(Case kind, std::string payload);

    Case kind_;
    std::string payload_;
    std::string description_;
};

}  // namespace lumaquill::wayland
