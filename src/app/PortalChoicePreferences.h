#pragma once

#include "engine/capture/wayland/PortalChoiceStore.h"

namespace lumaquill {

// The screen-sharing prompt's last answer kept in the user's preferences (QSettings, the studio's
// standard domain, keys "lumaquill.portal.*"), so the desktop's prompt shows once, not for every
// recording. Safe from any thread (each call opens the store).
class PortalChoicePreferences : public wayland::PortalChoiceStore {
public:
    std::optional<wayland::PortalChoice> load() override;
    void save(const wayland::PortalChoice& choice) override;
};

}  // namespace lumaquill
