#pragma once

#include <memory>
#include <set>
#include <string>

#include "support-desk/BearerToken.h"
#include "support-desk/DeskHttpServer.h"
#include "support-desk/DeskStore.h"

namespace lumaquill::desk {

// The desk's HTTP interface (JSON in and out; every error is {"error": "<why>"}):
//
//   GET  /v1/feedback/threads/<thread id>?appId=<app>
//        200 {"messages": [...]} in stored order; 404 when the thread has no messages yet;
//        400 for a thread id that is not a UUID, a missing or unknown appId.
//   POST /v1/feedback/messages                      (the studio's message with its diagnostics)
//        201 {"messages": [replies since the user's previous message..., the stored message]};
//        400 malformed JSON, missing member, wrong type, unknown appId or topic, thread id not a UUID,
//        blank body; 409 thread of another application; 413 body over 64 KiB.
//   POST /v1/feedback/threads/<thread id>/replies   (a founder's answer; Authorization: Bearer)
//        201 {"messages": [the stored reply]}; 401 without the right token (checked first);
//        400 as above; 404 unknown thread; 413 body over 64 KiB.
//
// A known path asked with another method is 405 with an Allow header; any other path is 404. A body
// of any content type (JSON, or a form's) is taken up to 64 KiB; a longer one is 413. The limits and
// time limits of DeskHttpServer and DeskRequestReader apply (400, 408, 411, 414, 431).
// Nothing that is refused changes the store. Texts are stored and answered byte for byte.
class SupportDesk {
public:
    static constexpr std::size_t maxBodyBytes = 64 * 1024;

    SupportDesk(DeskStore& store, BearerToken token, std::set<std::string> appIds, int workers);

    // Binds the listening socket; returns the port (useful with port 0). Throws std::runtime_error.
    int bind(const std::string& host, int port);
    // Serves until stop(); returns false when serving failed.
    bool run();
    // Ends run() from any thread.
    void stop();

private:
    DeskHttpResponse route(const DeskHttpRequest& request);
    DeskHttpResponse thread(const DeskHttpRequest& request, const std::string& id);
    DeskHttpResponse post(const DeskHttpRequest& request);
    DeskHttpResponse reply(const DeskHttpRequest& request, const std::string& id);

    DeskStore& store_;
    const BearerToken token_;
    const std::set<std::string> appIds_;
    DeskHttpServer server_;
};

}  // namespace lumaquill::desk
