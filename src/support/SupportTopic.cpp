/*
 * Maps each support topic to its wire value and its display label, and maps back from a wire value
 * by scanning allSupportTopics.
 */
#include "support/SupportTopic.h"

namespace lumaquill {

std::string_view rawValue(SupportTopic topic) {
    switch (topic) {
        case SupportTopic::question:
            return "question";
        case SupportTopic::idea:
            return "idea";
        case SupportTopic::bug:
            return "bug";
        case SupportTopic::billing:
            return "billing";
    }
    // Reached only for a value outside the four enumerators, which then reports as "question"
    // while label gives empty text.
    return "question";
}

QString label(SupportTopic topic) {
    switch (topic) {
        case SupportTopic::question:
            return QStringLiteral("Question");
        case SupportTopic::idea:
            return QStringLiteral("Feature Idea");
        case SupportTopic::bug:
            return QStringLiteral("Bug Report");
        case SupportTopic::billing:
            return QStringLiteral("License & Billing");
    }
    return {};
}

std::optional<SupportTopic> supportTopicFromRawValue(std::string_view raw) {
    for (SupportTopic topic : allSupportTopics) {
        // The match is exact and case-sensitive, so "Bug" finds nothing.
        if (rawValue(topic) == raw) return topic;
    }
    return std::nullopt;
}

}  // namespace lumaquill
