#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lumaquill::wayland {

// What the desktop's screen-sharing prompt was answered with last time: the portal's restore
// token (which lets the next cast start without the prompt) and what it gave.
struct PortalChoice {
    std::string restoreToken;
    std::uint32_t sourceType = 0;  // PortalSourceType of the shared source
    int width = 0;                 // the stream's size, 0 when the portal did not say
    int height = 0;
    friend bool operator==(const PortalChoice&, const PortalChoice&) = default;
};

// Where the choice is kept between runs (the studio's preferences). Implementations are called
// from the recorder's worker thread and must not throw.
class PortalChoiceStore {
public:
    virtual ~PortalChoiceStore() = default;
    virtual std::optional<PortalChoice> load() = 0;
    virtual void save(const PortalChoice& choice) = 0;
};

}  // namespace lumaquill::wayland
