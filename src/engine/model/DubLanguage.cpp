/*
 * Gives dub statuses their display text, holds the built-in list of dub languages, and converts
 * statuses and languages to and from JSON. A status is written as its display text ("Original",
 * "Ready", "Queued") rather than its enumerator name, and is read back only from that text. The
 * language list is built once on first use and shared by reference afterwards.
 */
#include "engine/model/DubLanguage.h"

#include <nlohmann/json.hpp>

#include "engine/model/JsonFields.h"
#include "engine/model/RawValue.h"

namespace lumaquill {

namespace jf = jsonfields;

std::string_view rawValue(DubStatus status) {
    switch (status) {
        case DubStatus::source:
            return "Original";
        case DubStatus::ready:
            return "Ready";
        case DubStatus::queued:
            return "Queued";
    }
    // Returned only for a value outside the three enumerators.
    return {};
}

std::optional<DubStatus> dubStatusFromRawValue(std::string_view text) {
    return caseWithRawValue(allDubStatuses, text);
}

const std::vector<DubLanguage>& defaultDubLanguages() {
    // A function-local static, initialised once on the first call (thread-safe under C++ rules);
    // every caller gets a reference to this one vector. English is the only source entry, and the
    // rest are ready.
    static const std::vector<DubLanguage> languages{
        {"en", "English", "English", "13.3s · Studio Voice", DubStatus::source, "Now click Publish."},
        {"ja", "Japanese", "日本語", "9.3s · Local Voice", DubStatus::ready, "次に公開をクリックします"},
        {"zh", "Chinese", "中文", "11.0s · Local Voice", DubStatus::ready, "现在点击发布按钮"},
        {"ko", "Korean", "한국어", "11.1s · Local Voice", DubStatus::ready, "이제 게시를 클릭하세요"},
        {"de", "German", "Deutsch", "9.0s · Local Voice", DubStatus::ready,
         "jetzt auf Veröffentlichen klicken"},
        {"fr", "French", "Français", "8.7s · Local Voice", DubStatus::ready,
         "cliquez maintenant sur publier"},
        {"es", "Spanish", "Español", "13.0s · Local Voice", DubStatus::ready, "ahora haz clic en publicar"},
        {"pt", "Portuguese", "Português", "9.0s · Local Voice", DubStatus::ready, "agora clique em publicar"},
        {"it", "Italian", "Italiano", "9.4s · Local Voice", DubStatus::ready, "ora fai clic su pubblica"},
    };
    return languages;
}

void to_json(Json& out, DubStatus status) { out = std::string(rawValue(status)); }

void from_json(const Json& in, DubStatus& status) {
    status = jsonfields::rawValueFromJson(in, dubStatusFromRawValue, "dub status");
}

void to_json(Json& out, const DubLanguage& l) {
    out = Json::object();
    out["id"] = l.id;
    out["name"] = l.name;
    out["nativeName"] = l.nativeName;
    out["engine"] = l.engine;
    // Goes through to_json for DubStatus, so this member holds the display text, e.g. "Ready".
    out["status"] = l.status;
    out["sampleLine"] = l.sampleLine;
}

void from_json(const Json& in, DubLanguage& l) {
    jf::requireObject(in, "a dub language");
    // Decoding into a local and moving it in at the end keeps the target untouched when any member
    // throws.
    DubLanguage d;
    d.id = jf::string(in, "id");
    d.name = jf::string(in, "name");
    d.nativeName = jf::string(in, "nativeName");
    d.engine = jf::string(in, "engine");
    // The expected list in the error text is kept in step with rawValue(DubStatus) by hand.
    d.status = jf::enumeration(in, "status", dubStatusFromRawValue, "Original, Ready, Queued");
    d.sampleLine = jf::string(in, "sampleLine");
    l = std::move(d);
}

}  // namespace lumaquill
