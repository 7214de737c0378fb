/*
 * Turns a posted body into a DeskSubmission or the first DeskRequestError found, checking in a
 * fixed order: JSON syntax and object shape, the six required text members, isPro, the optional
 * replyEmail, the diagnostics object's shape, and only then the values of thread id, appId, topic
 * and body. The two helpers report a missing member before a wrong type, so the first failing
 * check decides the message. Diagnostics members are only type-checked, and the whole object is
 * kept as its compact dump.
 */
#include "support-desk/DeskSubmission.h"

#include <nlohmann/json.hpp>

#include "support-desk/DeskIds.h"

namespace lumaquill::desk {

namespace {

using Json = nlohmann::json;

// Every refusal built in this file carries status 400.
DeskRequestError badRequest(std::string message) { return {400, std::move(message)}; }

// The member `key` of `object` as text, or the reason it is not.
std::variant<std::string, DeskRequestError> textMember(const Json& object, const char* key,
                                                       const char* where) {
    const auto it = object.find(key);
    // A missing key and a key of the wrong type give different messages; `where` is put before the
    // quoted name, so the diagnostics checks read, for example, diagnostics "locale" is missing.
    if (it == object.end()) return badRequest(std::string(where) + "\"" + key + "\" is missing");
    if (!it->is_string()) return badRequest(std::string(where) + "\"" + key + "\" must be a string");
    return it->get<std::string>();
}

std::variant<bool, DeskRequestError> boolMember(const Json& object, const char* key, const char* where) {
    const auto it = object.find(key);
    if (it == object.end()) return badRequest(std::string(where) + "\"" + key + "\" is missing");
    if (!it->is_boolean()) return badRequest(std::string(where) + "\"" + key + "\" must be a boolean");
    return it->get<bool>();
}

}  // namespace

std::variant<DeskSubmission, DeskRequestError> parseDeskSubmission(std::string_view body,
                                                                   const std::set<std::string>& knownApps) {
    // With exceptions off (the third argument false), a parse failure gives a discarded value
    // instead of throwing, and the next line checks for it.
    const Json json = Json::parse(body, nullptr, false);
    if (json.is_discarded()) return badRequest("the body is not valid JSON");
    if (!json.is_object()) return badRequest("the body must be a JSON object");

    DeskSubmission submission;
    const struct {
        const char* key;
        std::string* field;
    } texts[] = {{"threadId", &submission.threadId},     {"appId", &submission.appId},
                 {"topic", &submission.topic},           {"body", &submission.body},
                 {"appVersion", &submission.appVersion}, {"osVersion", &submission.osVersion}};
    // The table order is the check order: if both threadId and body are missing, the error names
    // threadId.
    for (const auto& [key, field] : texts) {
        auto value = textMember(json, key, "");
        if (auto* error = std::get_if<DeskRequestError>(&value)) return *error;
        *field = std::move(std::get<std::string>(value));
    }
    auto isPro = boolMember(json, "isPro", "");
    if (auto* error = std::get_if<DeskRequestError>(&isPro)) return *error;
    submission.isPro = std::get<bool>(isPro);

    // An absent replyEmail leaves the optional empty; a JSON null counts as present and not a
    // string, so it is refused.
    if (const auto it = json.find("replyEmail"); it != json.end()) {
        if (!it->is_string()) return badRequest("\"replyEmail\" must be a string when present");
        submission.replyEmail = it->get<std::string>();
    }

    const auto diagnostics = json.find("diagnostics");
    if (diagnostics == json.end()) return badRequest("\"diagnostics\" is missing");
    if (!diagnostics->is_object()) return badRequest("\"diagnostics\" must be an object");
    // These values are read only to check their types; apart from the whole-object dump below,
    // nothing from them is stored.
    for (const char* key : {"appVersion", "buildNumber", "osVersion", "deviceModel", "locale"}) {
        auto value = textMember(*diagnostics, key, "diagnostics ");
        if (auto* error = std::get_if<DeskRequestError>(&value)) return *error;
    }
    auto diagnosticsPro = boolMember(*diagnostics, "isPro", "diagnostics ");
    if (auto* error = std::get_if<DeskRequestError>(&diagnosticsPro)) return *error;
    // dump() with no indent gives compact JSON, and it keeps every member of the object, including
    // ones not checked here.
    submission.diagnostics = diagnostics->dump();

    // Value checks come after all type checks, so a body with a bad topic and no diagnostics
    // reports the diagnostics; the thread id is then replaced by what canonicalUuid returns.
    const auto threadId = canonicalUuid(submission.threadId);
    if (!threadId) return badRequest("\"threadId\" must be a UUID");
    submission.threadId = *threadId;
    if (knownApps.count(submission.appId) == 0) return badRequest("unknown appId");
    if (submission.topic != "question" && submission.topic != "idea" && submission.topic != "bug" &&
        submission.topic != "billing") {
        return badRequest("\"topic\" must be one of question, idea, bug, billing");
    }
    // isBlank decides what counts as an empty body.
    if (isBlank(submission.body)) return badRequest("\"body\" is empty");
    return submission;
}

}  // namespace lumaquill::desk
