/*
 * Parses SubRip and WebVTT text into sorted caption segments in stages. readCaptionText checks the
 * size and the UTF-8, and splitLines cuts the text into numbered lines. CueReader walks the lines
 * block by block, using parseTiming and plainText to build each cue, and a final pass sorts the
 * cues and trims overlaps. Every refusal goes through fail, which throws CaptionFileError with a
 * "line N: " prefix when a line is known. The string_views in Line point into the caller's text,
 * so that text must outlive the lines and the CueReader.
 */
#include "studio/CaptionFileReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

namespace lumaquill {

namespace {

using Case = CaptionFileError::Case;

// A view into the input text, without its line end.
struct Line {
    std::string_view text;
    int number = 0;  // from 1
};

// Keeps its timing line so that a sameStart error can name both cues.
struct Cue {
    CaptionSegment segment;
    int line = 0;  // of its timing
};

[[noreturn]] void fail(Case kind, int line, const std::string& text) {
    throw CaptionFileError(kind, line > 0 ? "line " + std::to_string(line) + ": " + text : text);
}

bool isBlank(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The word must be followed by a space, a tab or the end of the line, so "NOTES" does not count as
// "NOTE".
bool startsWithWord(std::string_view line, std::string_view word) {
    if (line.substr(0, word.size()) != word) return false;
    return line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\t';
}

// Whole UTF-8: no broken, overlong or surrogate sequences, nothing past U+10FFFF, no NUL.
bool isUtf8Text(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        unsigned int code = 0;
        // The lead byte gives the length and its payload bits; a continuation byte (10xxxxxx) or a
        // byte of 0xF8 or above in lead position fails.
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + static_cast<std::size_t>(length) > text.size()) return false;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // The smallest code point each length may encode, indexed by length: the pair C0 80
        // decodes to 0, which is below 0x80, and is refused as overlong.
        static constexpr unsigned int kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

std::vector<Line> splitLines(std::string_view text) {
    std::vector<Line> lines;
    int number = 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        // Runs one past the end so the last line is emitted even without a final line end.
        if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
        const std::string_view line = text.substr(start, i - start);
        if (line.size() > kMaxCaptionLineBytes) {
            fail(Case::tooLong, number,
                 "the line is longer than " + std::to_string(kMaxCaptionLineBytes) + " bytes");
        }
        lines.push_back({line, number++});
        // A \r\n pair counts as one line end, while a lone \r or \n each end a line, so "a\r\rb"
        // gives a, an empty line, then b.
        if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // A final line end leaves no line after it.
    if (!lines.empty() && lines.back().text.empty()) lines.pop_back();
    return lines;
}

// Exactly `count` digits.
std::optional<int> digits(std::string_view text, std::size_t count) {
    // Fixed width, so for two digits both "1" and "001" fail.
    if (text.size() != count) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "[h[h[h]]:]mm:ss<mark>mmm" in seconds; hours are required in SubRip.
std::optional<double> parseTime(std::string_view text, bool webVTT) {
    // The last mark splits off the fraction, so SubRip takes both "00:00:01,000" and
    // "00:00:01.000".
    const std::size_t mark = text.find_last_of(webVTT ? "." : ",.");
    if (mark == std::string_view::npos) return std::nullopt;
    const std::optional<int> millis = digits(text.substr(mark + 1), 3);
    std::string_view clock = text.substr(0, mark);
    std::vector<std::string_view> parts;
    // Splits at every colon: WebVTT "01:02.500" gives two parts, while SubRip needs three.
    for (std::size_t colon; (colon = clock.find(':')) != std::string_view::npos;) {
        parts.push_back(clock.substr(0, colon));
        clock.remove_prefix(colon + 1);
    }
    parts.push_back(clock);
    // The fraction must be exactly three digits, and too many or too few clock parts refuse the
    // time.
    if (!millis || parts.size() > 3 || parts.size() < (webVTT ? 2u : 3u)) return std::nullopt;
    int hours = 0;
    // Hours take one to three digits, so at most 999.
    if (parts.size() == 3) {
        const std::string_view h = parts[0];
        if (h.empty() || h.size() > 3 || !std::all_of(h.begin(), h.end(), isDigit)) return std::nullopt;
        for (char c : h) hours = hours * 10 + (c - '0');
    }
    // Minutes and seconds are always the last two parts, each exactly two digits and at most 59.
    const std::optional<int> minutes = digits(parts[parts.size() - 2], 2);
    const std::optional<int> seconds = digits(parts.back(), 2);
    if (!minutes || !seconds || *minutes > 59 || *seconds > 59) return std::nullopt;
    // Whole milliseconds first, so "00:00:01,250" is exactly the double nearest 1.25.
    const long long total = ((hours * 60LL + *minutes) * 60 + *seconds) * 1000 + *millis;
    return static_cast<double>(total) / 1000.0;
}

// "start --> end[ anything]".
std::pair<double, double> parseTiming(const Line& line, bool webVTT) {
    const std::string_view example =
        webVTT ? "00:00:01.000 --> 00:00:02.500" : "00:00:01,000 --> 00:00:02,500";
    const std::size_t arrow = line.text.find("-->");
    if (arrow == std::string_view::npos) {
        fail(Case::badTiming, line.number, "expected a cue timing such as " + std::string(example));
    }
    // Spaces around the arrow are allowed; whatever follows the end time, such as WebVTT cue
    // settings, is cut off at the first space or tab.
    const std::string_view startText = trimmed(line.text.substr(0, arrow));
    std::string_view rest = trimmed(line.text.substr(arrow + 3));
    const std::string_view endText = rest.substr(0, rest.find_first_of(" \t"));
    const std::optional<double> start = parseTime(startText, webVTT);
    const std::optional<double> end = parseTime(endText, webVTT);
    if (!start || !end) {
        fail(Case::badTiming, line.number,
             "\"" + std::string(!start ? startText : endText) + "\" is not a time such as " +
                 std::string(example.substr(0, 12)));
    }
    // The negated comparison also refuses equal times, so 00:00:01,000 --> 00:00:01,000 fails.
    if (!(*end > *start)) fail(Case::badTiming, line.number, "the cue ends before it starts");
    return {*start, *end};
}

// Encodes one code point in one to four bytes; referenceCode only yields values from 1 to 0x10FFFF
// outside the surrogates.
void appendUtf8(std::string& out, unsigned int code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The character a WebVTT reference ("amp", "#233", "#xE9") stands for; none for an unknown one.
std::optional<unsigned int> referenceCode(std::string_view name) {
    static constexpr std::pair<std::string_view, unsigned int> kNamed[] = {
        {"amp", '&'},   {"lt", '<'},    {"gt", '>'},     {"quot", '"'},
        {"apos", '\''}, {"nbsp", 0xA0}, {"lrm", 0x200E}, {"rlm", 0x200F}};
    for (const auto& [known, code] : kNamed) {
        if (name == known) return code;
    }
    // A numeric reference is "#" plus at most seven characters, since the name is capped at eight.
    if (name.size() < 2 || name.size() > 8 || name[0] != '#') return std::nullopt;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view number = name.substr(hex ? 2 : 1);
    if (number.empty()) return std::nullopt;
    unsigned int code = 0;
    for (char c : number) {
        int value = -1;
        if (isDigit(c)) value = c - '0';
        if (hex && c >= 'a' && c <= 'f') value = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') value = c - 'A' + 10;
        if (value < 0) return std::nullopt;
        code = code * (hex ? 16 : 10) + static_cast<unsigned int>(value);
    }
    // Zero, surrogates and values past U+10FFFF count as unknown, so such a reference stays as
    // written.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    return code;
}

bool isSubRipStyleTag(std::string_view tag) {
    std::string lower;
    // Lowercased for comparison, so "I" and "/Font" match too.
    for (char c : tag) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (!lower.empty() && lower[0] == '/') lower.erase(0, 1);
    // "font" alone, or followed by a space and attributes, as in font color="red".
    return lower == "b" || lower == "i" || lower == "u" || lower == "font" || lower.rfind("font ", 0) == 0;
}

// A cue's text as plain text: tags removed (every tag in WebVTT, the style tags in SubRip),
// WebVTT references decoded.
std::string plainText(std::string_view text, bool webVTT) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<') {
            const std::size_t close = text.find('>', i + 1);
            // A "<" with no later ">", or a SubRip tag outside the style tags, stays in the text,
            // so "a < b" survives.
            if (close != std::string_view::npos &&
                (webVTT || isSubRipStyleTag(text.substr(i + 1, close - i - 1)))) {
                i = close;
                continue;
            }
        } else if (c == '&' && webVTT) {
            const std::size_t end = text.find(';', i + 1);
            // The search stops if more than nine characters lie between "&" and ";", and an
            // unknown name such as "&foo;" stays as written.
            if (end != std::string_view::npos && end - i <= 10) {
                if (const auto code = referenceCode(text.substr(i + 1, end - i - 1))) {
                    appendUtf8(out, *code);
                    i = end;
                    continue;
                }
            }
        }
        out += c;
    }
    return out;
}

// Walks the lines once with the index i_ and collects cues in file order; read moves cues_ out, so
// it is meant to be called once.
class CueReader {
public:
    CueReader(const std::vector<Line>& lines, bool webVTT) : lines_(lines), webVTT_(webVTT) {}

    std::vector<Cue> read() {
        // A WebVTT text's first block starts with the WEBVTT line and is skipped up to its blank
        // line; a timing line inside it fails.
        if (webVTT_) skipBlock();  // the header block
        for (;;) {
            while (i_ < lines_.size() && isBlank(lines_[i_].text)) ++i_;
            if (i_ >= lines_.size()) break;
            readBlock();
        }
        return std::move(cues_);
    }

private:
    // Up to the next blank line; a timing line there means a blank line is missing.
    void skipBlock() {
        for (; i_ < lines_.size() && !isBlank(lines_[i_].text); ++i_) checkNotTiming(lines_[i_]);
    }

    void checkNotTiming(const Line& line) const {
        if (line.text.find("-->") != std::string_view::npos) {
            fail(Case::missingBlankLine, line.number,
                 "a cue timing inside the block before it (a blank line is missing)");
        }
    }

    // Called with i_ on a non-blank line; leaves i_ on the blank line after the block, or at the
    // end.
    void readBlock() {
        const Line& first = lines_[i_];
        const bool hasArrow = first.text.find("-->") != std::string_view::npos;
        // A NOTE, STYLE or REGION line without an arrow starts a block that is skipped whole; with
        // an arrow, the line is read as a cue timing.
        if (webVTT_ && !hasArrow &&
            (startsWithWord(first.text, "NOTE") || startsWithWord(first.text, "STYLE") ||
             startsWithWord(first.text, "REGION"))) {
            ++i_;
            skipBlock();
            return;
        }
        // An identifier (WebVTT) or cue number (SubRip) line before the timing.
        if (!hasArrow) {
            // In SubRip only a line of digits, spaces and tabs may stand before the timing; WebVTT
            // takes any identifier.
            if (!webVTT_ && !std::all_of(first.text.begin(), first.text.end(),
                                         [](char c) { return isDigit(c) || c == ' ' || c == '\t'; })) {
                fail(Case::badTiming, first.number, "expected a cue number or a cue timing");
            }
            ++i_;
            // The line after the number or identifier must exist and not be blank; it is then
            // parsed as the timing.
            if (i_ >= lines_.size() || isBlank(lines_[i_].text)) {
                fail(Case::badTiming, first.number + 1, "a cue without a timing");
            }
        }
        const Line& timingLine = lines_[i_++];
        const auto [start, end] = parseTiming(timingLine, webVTT_);
        std::string text;
        // Text lines run to the next blank line and each is trimmed; an arrow among them means a
        // blank line is missing.
        for (; i_ < lines_.size() && !isBlank(lines_[i_].text); ++i_) {
            checkNotTiming(lines_[i_]);
            if (!text.empty()) text += '\n';
            text += trimmed(lines_[i_].text);
        }
        // Checked before the cue is added, counting only the cues kept, so the cue that would
        // exceed kMaxCaptionCues fails.
        if (cues_.size() >= kMaxCaptionCues) {
            fail(Case::tooLong, timingLine.number,
                 "more than " + std::to_string(kMaxCaptionCues) + " cues in one file");
        }
        std::string plain = std::string(trimmed(plainText(text, webVTT_)));
        // A cue whose text is empty once the tags are removed, such as "<i></i>", is dropped.
        if (!isBlank(plain)) cues_.push_back({{start, end, std::move(plain)}, timingLine.number});
    }

    const std::vector<Line>& lines_;
    const bool webVTT_;
    std::size_t i_ = 0;
    std::vector<Cue> cues_;
};

}  // namespace

std::vector<CaptionSegment> readCaptionText(std::string_view text, CaptionFormat format) {
    // The size is checked first, so nothing else runs on an oversized text.
    if (text.size() > kMaxCaptionFileBytes) {
        fail(Case::tooLarge, 0,
             "the file is larger than " + std::to_string(kMaxCaptionFileBytes / (1024 * 1024)) + " MB");
    }
    // A UTF-8 byte-order mark is dropped before the text is checked and split.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (!isUtf8Text(text)) fail(Case::notText, 0, "the file is not UTF-8 text");
    const std::vector<Line> lines = splitLines(text);
    // The header alone decides the parsing, so a SubRip-named file that starts with WEBVTT is read
    // as WebVTT.
    const bool webVTT = !lines.empty() && startsWithWord(lines.front().text, "WEBVTT");
    if (format == CaptionFormat::webVTT && !webVTT) {
        fail(Case::missingHeader, 1, "a WebVTT file begins with \"WEBVTT\"");
    }

    std::vector<Cue> cues = CueReader(lines, webVTT).read();
    if (cues.empty()) fail(Case::noCaptions, 0, "the file holds no captions");
    // stable_sort keeps file order among equal starts, so the sameStart error points at the later
    // cue in the file.
    std::stable_sort(cues.begin(), cues.end(),
                     [](const Cue& a, const Cue& b) { return a.segment.startTime < b.segment.startTime; });
    std::vector<CaptionSegment> segments;
    segments.reserve(cues.size());
    for (std::size_t i = 0; i < cues.size(); ++i) {
        CaptionSegment segment = std::move(cues[i].segment);
        if (i + 1 < cues.size()) {
            const double next = cues[i + 1].segment.startTime;
            if (next == segment.startTime) {
                fail(Case::sameStart, cues[i + 1].line,
                     "this cue starts at the same time as the cue at line " + std::to_string(cues[i].line));
            }
            // An overlapping cue is cut at the next start: 1.0-4.0 followed by 3.0-5.0 gives
            // 1.0-3.0.
            segment.endTime = std::min(segment.endTime, next);
        }
        segments.push_back(std::move(segment));
    }
    return segments;
}

std::vector<CaptionSegment> readCaptionFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) fail(Case::unreadable, 0, std::strerror(errno));
    // Reads up to one byte past the limit so readCaptionText reports an oversized file as too
    // large instead of parsing a cut one.
    std::string text(kMaxCaptionFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) fail(Case::unreadable, 0, "the file cannot be read");
    // gcount is the number of bytes actually read; a shorter file stops with eof set, which is not
    // treated as an error.
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::string extension = file.extension().string();
    // Lowercased so ".VTT" also selects WebVTT.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return readCaptionText(text, extension == ".vtt" ? CaptionFormat::webVTT : CaptionFormat::subRip);
}

}  // namespace lumaquill
