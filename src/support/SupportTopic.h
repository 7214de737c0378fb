#pragma once

#include <QString>
#include <array>
#include <optional>
#include <string_view>

namespace lumaquill {

// The kind of a support message. The raw value is what the desk receives and the topic's identity;
// the label is what the user reads.
enum class SupportTopic { question, idea, bug, billing };

inline constexpr std::array<SupportTopic, 4> allSupportTopics = {SupportTopic::question, SupportTopic::idea,
                                                                 SupportTopic::bug, SupportTopic::billing};

std::string_view rawValue(SupportTopic topic);
QString label(SupportTopic topic);
// The topic whose raw value is exactly `raw`; none for any other text.
std::optional<SupportTopic> supportTopicFromRawValue(std::string_view raw);

}  // namespace lumaquill
