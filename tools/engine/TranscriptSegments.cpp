/*
 * Groups recognised words into caption segments, then widens those segments to the speech around
 * them. segmentWords walks the words once. It skips empty and filler words and opens a new segment
 * at a pause or when the segment would grow too long, capitalizing each segment as it closes.
 * alignToSpeech runs afterwards on the finished list. It looks each edge up by binary search in
 * the time-ordered speech spans and keeps each segment between its neighbours.
 */
#include "TranscriptSegments.h"

#include <algorithm>

#include "CutFinder.h"

namespace lumaquill::engine {

namespace {

void appendWord(TranscriptSegment& segment, const std::string& word) {
    if (!segment.text.empty()) segment.text += ' ';
    if (word == "i" || word.rfind("i'", 0) == 0) {
        segment.text += 'I';
        segment.text += word.substr(1);
    } else {
        segment.text += word;
    }
}

void capitalize(TranscriptSegment& segment) {
    // Only called on a segment that has had at least one non-empty word appended, so the text is
    // never empty and front() is valid.
    char& first = segment.text.front();
    if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
}

}  // namespace

std::vector<TranscriptSegment> segmentWords(const std::vector<RecognizedWord>& words, double pauseSeconds,
                                            double longestSeconds) {
    std::vector<TranscriptSegment> segments;
    bool open = false;
    for (const RecognizedWord& word : words) {
        if (word.word.empty() || fillerDisplayWord(word.word) != nullptr) continue;
        // With a pause of 0.3, a segment ending at 2.0 followed by a word starting at 2.3 opens a
        // new segment. The length test measures from the segment's start to the word's end, so a
        // lone word longer than the limit still gets a fresh segment.
        const bool startsNew = !open || word.start - segments.back().end >= pauseSeconds ||
                               word.end - segments.back().start > longestSeconds;
        if (startsNew) {
            // The previous segment is final once a new one opens, so it is capitalized here rather
            // than after every word.
            if (open) capitalize(segments.back());
            segments.push_back({word.start, word.end, {}});
            open = true;
        }
        TranscriptSegment& segment = segments.back();
        appendWord(segment, word.word);
        segment.end = std::max(segment.end, word.end);
    }
    if (open) capitalize(segments.back());
    return segments;
}

void alignToSpeech(std::vector<TranscriptSegment>& segments, const std::vector<TimeSpan>& speech,
                   double duration, double holdSeconds) {
    const auto spanAt = [&](double t) -> const TimeSpan* {
        // Finds the last span starting at or before t. The time lies inside that span only if it
        // is also at or before the span's end, so a time in a gap between spans gives nullptr.
        const auto after =
            std::upper_bound(speech.begin(), speech.end(), t,
                             [](double time, const TimeSpan& span) { return time < span.start; });
        if (after == speech.begin()) return nullptr;
        const TimeSpan& span = *std::prev(after);
        return t <= span.end ? &span : nullptr;
    };
    for (std::size_t i = 0; i < segments.size(); ++i) {
        TranscriptSegment& segment = segments[i];
        // The floor reads the previous segment's end after its own adjustment and hold, while the
        // ceiling reads the next segment's start before it has been moved.
        const double floor = i > 0 ? segments[i - 1].end : 0.0;
        const double ceiling = i + 1 < segments.size() ? segments[i + 1].start : duration;
        if (const TimeSpan* span = spanAt(segment.start))
            segment.start = std::min(segment.start, span->start);
        if (const TimeSpan* span = spanAt(segment.end)) segment.end = std::max(segment.end, span->end);
        segment.start = std::max(segment.start, floor);
        // With end 5.0, hold 0.2 and the next segment at 5.1, min(5.2, 5.1) gives 5.1. The outer
        // max keeps the end from falling below the start when the floor pushed the start past the
        // ceiling.
        segment.end =
            std::max(segment.start, std::min(segment.end + holdSeconds, std::max(ceiling, segment.start)));
    }
}

}  // namespace lumaquill::engine
