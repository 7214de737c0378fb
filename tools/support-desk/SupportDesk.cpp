/*
 * Maps HTTP requests to the desk's three endpoints and shapes every answer as JSON. The server
 * calls route for each request; route picks a handler by path and method, and each handler checks
 * the path id and the input before calling DeskStore, so a request refused here never reaches the
 * store. Statuses the server raises on its own become {"error": ...} bodies through the second
 * callback given in the constructor, worded by reasonFor. Successful answers wrap stored messages
 * in a {"messages": [...]} envelope.
 */
#include "support-desk/SupportDesk.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "support-desk/DeskIds.h"

namespace lumaquill::desk {

namespace {

using Json = nlohmann::json;

DeskHttpResponse answer(int status, const Json& body) {
    DeskHttpResponse response;
    response.status = status;
    response.body = body.dump();
    return response;
}

DeskHttpResponse refuse(int status, const std::string& why) { return answer(status, Json{{"error", why}}); }

// toJson decides each message's shape; the list keeps the order it is given.
Json envelope(const std::vector<DeskMessage>& messages) {
    Json list = Json::array();
    for (const DeskMessage& message : messages) list.push_back(toJson(message));
    return Json{{"messages", std::move(list)}};
}

// Fixed sentences for statuses the server raises or the handlers share; any other status gets the
// generic sentence.
const char* reasonFor(int status) {
    switch (status) {
        case 400:
            return "bad request";
        case 401:
            return "missing or wrong bearer token";
        case 404:
            return "not found";
        case 405:
            return "method not allowed";
        case 408:
            return "the request did not arrive in time";
        case 411:
            return "a body needs a Content-Length";
        case 413:
            return "the body is larger than 64 KiB";
        case 414:
            return "the request line is too long";
        case 431:
            return "the request's header fields are too many or too large";
        case 500:
            return "the desk could not store or read the thread";
        default:
            return "the request could not be served";
    }
}

// The Allow header lists the methods the path does accept, as HTTP asks for with 405.
DeskHttpResponse notAllowed(const char* allow) {
    DeskHttpResponse response = refuse(405, reasonFor(405));
    response.headers.emplace_back("Allow", allow);
    return response;
}

}  // namespace

// Members are built in declaration order and server_ is declared last, so the store, token and app
// ids already exist when the server's callbacks are created; maxBodyBytes (64 KiB) becomes the
// server's body limit.
SupportDesk::SupportDesk(DeskStore& store, BearerToken token, std::set<std::string> appIds, int workers)
    : store_(store),
      token_(std::move(token)),
      appIds_(std::move(appIds)),
      server_([this](const DeskHttpRequest& request) { return route(request); },
              [](int status) { return refuse(status, reasonFor(status)); },
              DeskHttpServer::Limits{.maxBodyBytes = maxBodyBytes, .workers = workers}) {}

DeskHttpResponse SupportDesk::route(const DeskHttpRequest& request) {
    constexpr std::string_view threads = "/v1/feedback/threads/";
    constexpr std::string_view replies = "/replies";
    const std::string& path = request.path;
    // HEAD goes to the same handler as GET.
    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool postMethod = request.method == "POST";
    if (path == "/v1/feedback/messages") return postMethod ? post(request) : notAllowed("POST");
    // Example: /v1/feedback/threads/abc leaves rest "abc" and goes to thread; .../abc/replies
    // leaves "abc/replies", which holds a slash, so the suffix is removed, leaving "abc" for
    // reply. An empty id or one with more segments falls through to 404.
    if (path.starts_with(threads)) {
        std::string_view rest = std::string_view(path).substr(threads.size());
        if (!rest.empty() && rest.find('/') == std::string_view::npos)
            return get ? thread(request, std::string(rest)) : notAllowed("GET, HEAD");
        if (rest.ends_with(replies)) {
            rest.remove_suffix(replies.size());
            if (!rest.empty() && rest.find('/') == std::string_view::npos)
                return postMethod ? reply(request, std::string(rest)) : notAllowed("POST");
        }
    }
    return refuse(404, reasonFor(404));
}

DeskHttpResponse SupportDesk::thread(const DeskHttpRequest& request, const std::string& id) {
    // The id is checked before the query, so a bad id is reported even when appId is also missing.
    const auto threadId = canonicalUuid(id);
    if (!threadId) return refuse(400, "the thread id must be a UUID");
    const auto appId = request.query.find("appId");
    if (appId == request.query.end()) return refuse(400, "appId is missing");
    if (appIds_.count(appId->second) == 0) return refuse(400, "unknown appId");
    // No value from store_.thread is answered 404.
    const auto messages = store_.thread(*threadId, appId->second);
    if (!messages) return refuse(404, "no such thread");
    return answer(200, envelope(*messages));
}

DeskHttpResponse SupportDesk::post(const DeskHttpRequest& request) {
    // Parsing and every check finish before the store is called; the store's own refusals pass
    // through with the status it chose.
    auto parsed = parseDeskSubmission(request.body, appIds_);
    if (const auto* error = std::get_if<DeskRequestError>(&parsed))
        return refuse(error->status, error->message);
    auto stored = store_.post(std::get<DeskSubmission>(parsed));
    if (const auto* error = std::get_if<DeskRequestError>(&stored))
        return refuse(error->status, error->message);
    return answer(201, envelope(std::get<std::vector<DeskMessage>>(stored)));
}

DeskHttpResponse SupportDesk::reply(const DeskHttpRequest& request, const std::string& id) {
    // The token is checked before the id and body, so a wrong token gets 401 even when the id or
    // body is also bad; the WWW-Authenticate header names the expected scheme.
    if (!token_.accepts(request.header("authorization"))) {
        DeskHttpResponse response = refuse(401, reasonFor(401));
        response.headers.emplace_back("WWW-Authenticate", "Bearer");
        return response;
    }
    const auto threadId = canonicalUuid(id);
    if (!threadId) return refuse(400, "the thread id must be a UUID");
    auto parsed = parseDeskFounderReply(request.body);
    if (const auto* error = std::get_if<DeskRequestError>(&parsed))
        return refuse(error->status, error->message);
    // No value from store_.reply is answered 404; the one stored reply is wrapped in the usual
    // envelope.
    const auto stored = store_.reply(*threadId, std::get<DeskFounderReply>(parsed));
    if (!stored) return refuse(404, "no such thread");
    return answer(201, envelope({*stored}));
}

// bind, run and stop pass straight to DeskHttpServer.
int SupportDesk::bind(const std::string& host, int port) { return server_.bind(host, port); }

bool SupportDesk::run() { return server_.run(); }

void SupportDesk::stop() { server_.stop(); }

}  // namespace lumaquill::desk
