/*
 * Holds the fixed table of dub languages and searches it by linear scan; the comma-separated list
 * is built from the same table, so its order always matches the table.
 */
#include "DubLanguages.h"

namespace lumaquill::engine {

const std::vector<DubVoice>& dubVoices() {
    // A function-local static is built once, on first call; findDubVoice hands out pointers into
    // it, which stay valid for the rest of the program.
    static const std::vector<DubVoice> voices{
        {"en", "en-us", "Now click Publish."},
        {"ja", "ja", "つぎに、こうかいを クリックします。"},
        {"zh", "cmn", "现在点击发布按钮。"},
        {"ko", "ko", "이제 게시를 클릭하세요."},
        {"de", "de", "Jetzt auf Veröffentlichen klicken."},
        {"fr", "fr", "Cliquez maintenant sur Publier."},
        {"es", "es", "Ahora haz clic en Publicar."},
        {"pt", "pt", "Agora clique em Publicar."},
        {"it", "it", "Ora fai clic su Pubblica."},
    };
    return voices;
}

const DubVoice* findDubVoice(const std::string& code) {
    for (const DubVoice& voice : dubVoices()) {
        if (voice.code == code) return &voice;
    }
    return nullptr;
}

std::string dubLanguageList() {
    std::string list;
    for (const DubVoice& voice : dubVoices()) {
        if (!list.empty()) list += ", ";
        list += voice.code;
    }
    return list;
}

}  // namespace lumaquill::engine
