/*
 * Declares the kinds of captured interaction, their text conversions, and which kinds count as
 * clicks.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace lumaquill {

enum class InteractionKind { move, click, doubleClick, scroll, keystroke };

// Parsing searches this list, so its entries and the enum must stay in step.
inline constexpr std::array<InteractionKind, 5> allInteractionKinds{
    InteractionKind::move, InteractionKind::click, InteractionKind::doubleClick, InteractionKind::scroll,
    InteractionKind::keystroke};

std::string_view rawValue(InteractionKind kind);
// Exact, case-sensitive.
std::optional<InteractionKind> interactionKindFromText(std::string_view text);

// A double click counts once, the same as a single click, e.g. in clickCount.
inline bool isClick(InteractionKind kind) {
    return kind == InteractionKind::click || kind == InteractionKind::doubleClick;
}

}  // namespace lumaquill
