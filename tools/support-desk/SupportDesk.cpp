#include "support-desk/SupportDesk.h"

#include <sys/socket.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "support-desk/DeskIds.h"

namespace lumaquill::desk {

namespace {

using Json = nlohmann::json;

void answer(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json; charset=utf-8");
}

void refuse(httplib::Response& response, int status, const std::string& why) {
    answer(response, status, Json{{"error", why}});
}

Json envelope(const std::vector<DeskMessage>& messages) {
    Json list = Json::array();
    for (const DeskMessage& message : messages) list.push_back(toJson(message));
    return Json{{"messages", std::move(list)}};
}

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
        case 413:
            return "the body is larger than 64 KiB";
        case 414:
            return "the request line is too long";
        default:
            return "the request could not be served";
    }
}

}  // namespace

SupportDesk::SupportDesk(DeskStore& store, BearerToken token, std::set<std::string> appIds, int workers)
    : store_(store), token_(std::move(token)), appIds_(std::move(appIds)) {
    // Each open connection holds a worker while it is kept alive, so there are enough for many
    // clients at once.
    server_.new_task_queue = [workers] { return new httplib::ThreadPool(static_cast<std::size_t>(workers)); };
    server_.set_payload_max_length(maxBodyBytes);
    server_.set_keep_alive_timeout(5);
    server_.set_read_timeout(10, 0);
    server_.set_write_timeout(10, 0);
    routes();
}

void SupportDesk::routes() {
    server_.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty()) refuse(response, response.status, reasonFor(response.status));
    });
    server_.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            refuse(response, 500, "the desk could not store or read the thread");
        });

    server_.Get(R"(/v1/feedback/threads/([^/]+))",
                [this](const httplib::Request& request, httplib::Response& response) {
                    const auto threadId = canonicalUuid(request.matches[1].str());
                    if (!threadId) return refuse(response, 400, "the thread id must be a UUID");
                    if (!request.has_param("appId")) return refuse(response, 400, "appId is missing");
                    const std::string appId = request.get_param_value("appId");
                    if (appIds_.count(appId) == 0) return refuse(response, 400, "unknown appId");
                    const auto messages = store_.thread(*threadId, appId);
                    if (!messages) return refuse(response, 404, "no such thread");
                    answer(response, 200, envelope(*messages));
                });

    server_.Post("/v1/feedback/messages",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     auto parsed = parseDeskSubmission(request.body, appIds_);
                     if (const auto* error = std::get_if<DeskRequestError>(&parsed)) {
                         return refuse(response, error->status, error->message);
                     }
                     auto stored = store_.post(std::get<DeskSubmission>(parsed));
                     if (const auto* error = std::get_if<DeskRequestError>(&stored)) {
                         return refuse(response, error->status, error->message);
                     }
                     answer(response, 201, envelope(std::get<std::vector<DeskMessage>>(stored)));
                 });

    server_.Post(R"(/v1/feedback/threads/([^/]+)/replies)",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     if (!token_.accepts(request.get_header_value("Authorization"))) {
                         response.set_header("WWW-Authenticate", "Bearer");
                         return refuse(response, 401, reasonFor(401));
                     }
                     const auto threadId = canonicalUuid(request.matches[1].str());
                     if (!threadId) return refuse(response, 400, "the thread id must be a UUID");
                     auto parsed = parseDeskFounderReply(request.body);
                     if (const auto* error = std::get_if<DeskRequestError>(&parsed)) {
                         return refuse(response, error->status, error->message);
                     }
                     const auto stored = store_.reply(*threadId, std::get<DeskFounderReply>(parsed));
                     if (!stored) return refuse(response, 404, "no such thread");
                     answer(response, 201, envelope({*stored}));
                 });
}

int SupportDesk::bind(const std::string& host, int port) {
    // The library listens with a backlog of 5, which drops connections when a few dozen clients
    // connect at once; the listening socket is noted here and given the system's backlog below.
    int listening = -1;
    server_.set_socket_options([&listening](socket_t socket) {
        httplib::default_socket_options(socket);
        listening = socket;
    });
    int bound = port;
    if (port == 0) {
        bound = server_.bind_to_any_port(host);
        if (bound < 0) throw std::runtime_error("cannot listen on " + host);
    } else if (!server_.bind_to_port(host, port)) {
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
    }
    if (listening >= 0) ::listen(listening, SOMAXCONN);
    return bound;
}

bool SupportDesk::run() { return server_.listen_after_bind(); }

void SupportDesk::stop() { server_.stop(); }

}  // namespace lumaquill::desk
