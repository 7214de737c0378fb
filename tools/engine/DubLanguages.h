#pragma once

#include <string>
#include <vector>

namespace lumaquill::engine {

// A language the dub command speaks: its code, the espeak-ng voice that speaks it, and the line it
// speaks when no script is given for it.
struct DubVoice {
    std::string code;
    std::string voice;
    std::string defaultLine;
};

// The nine languages, in the studio's order: en, ja, zh, ko, de, fr, es, pt, it. The default line
// is "Now click Publish." in each language (the Japanese line in kana, which espeak-ng's Japanese
// voice reads; it does not read kanji).
const std::vector<DubVoice>& dubVoices();

// The entry for a code, or nullptr when the code is not one of the nine.
const DubVoice* findDubVoice(const std::string& code);

// "en, ja, zh, ko, de, fr, es, pt, it".
std::string dubLanguageList();

}  // namespace lumaquill::engine
