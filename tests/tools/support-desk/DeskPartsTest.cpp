/*
 * Unit tests for three support desk helpers, checked without starting the desk process:
 * command-line parsing of the listen address and database, bearer token matching, and UUID
 * canonicalisation with fresh message ids. Each test runs fixed inputs through one helper and
 * compares the outcome with the expected one.
 */
#include <gtest/gtest.h>

#include "support-desk/BearerToken.h"
#include "support-desk/DeskIds.h"
#include "support-desk/DeskOptions.h"

namespace lumaquill::desk {
namespace {

TEST(DeskOptions, LoopbackByDefaultAndElsewhereOnlyWhenAskedFor) {
    const struct {
        std::vector<std::string> arguments;
        bool accepted;
        std::string host;
        int port;
    } cases[] = {
        {{"--db", "d.sqlite"}, true, "127.0.0.1", 8787},
        {{"--db", "d.sqlite", "--listen", "127.0.0.1:0"}, true, "127.0.0.1", 0},
        {{"--db", "d.sqlite", "--listen", "[::1]:9000"}, true, "::1", 9000},
        {{"--db", "d.sqlite", "--listen", "localhost:9000"}, true, "localhost", 9000},
        {{"--db", "d.sqlite", "--listen", "0.0.0.0:9000"}, false, "", 0},
        {{"--db", "d.sqlite", "--listen", "192.168.1.4:9000"}, false, "", 0},
        {{"--db", "d.sqlite", "--listen", "0.0.0.0:9000", "--allow-remote"}, true, "0.0.0.0", 9000},
        {{"--db", "d.sqlite", "--listen", "127.0.0.1:70000"}, false, "", 0},
        {{"--db", "d.sqlite", "--listen", "127.0.0.1"}, false, "", 0},
        {{"--listen", "127.0.0.1:0"}, false, "", 0},
        {{"--db", "d.sqlite", "--token", "secret"}, false, "", 0},
    };
    for (const auto& c : cases) {
        const auto parsed = parseDeskOptions(c.arguments);
        // The last argument is streamed so that a failing row can be found in the output.
        ASSERT_EQ(std::holds_alternative<DeskOptions>(parsed), c.accepted) << c.arguments.back();
        if (!c.accepted) continue;
        const auto& options = std::get<DeskOptions>(parsed);
        EXPECT_EQ(options.host, c.host);
        EXPECT_EQ(options.port, c.port);
        // No row names an app, so every accepted parse must supply the same single default app id.
        EXPECT_EQ(options.appIds, std::set<std::string>{"pelliwick"});
    }
}

TEST(BearerToken, AcceptsOnlyTheExactTokenAfterTheBearerScheme) {
    const BearerToken token("s3cret-token");
    EXPECT_TRUE(token.accepts("Bearer s3cret-token"));
    // The scheme matches case-insensitively, but the token itself must match case by case, as the
    // upper-cased refusal below shows.
    EXPECT_TRUE(token.accepts("bearer s3cret-token"));
    for (const char* refused :
         {"", "Bearer", "Bearer ", "Bearer s3cret-toke", "Bearer s3cret-token2", "Bearer S3cret-token",
          "Basic s3cret-token", "s3cret-token", "Bearer s3cret-tokem"}) {
        EXPECT_FALSE(token.accepts(refused)) << refused;
    }
    // A default-constructed token refuses even a header with nothing after the scheme, and two
    // empty strings never compare equal, so an empty token can match nothing.
    EXPECT_FALSE(BearerToken().accepts("Bearer "));
    EXPECT_FALSE(constantTimeEquals("", ""));
}

TEST(DeskIds, UuidsAreCanonicalAndLowerCase) {
    // Upper-case hex is accepted and comes back lower-case.
    EXPECT_EQ(canonicalUuid("0F8FAD5B-D9CB-469F-A165-70867728950E"), "0f8fad5b-d9cb-469f-a165-70867728950e");
    // The refused forms are: empty, no hyphens, braces, a non-hex digit, an underscore where a
    // hyphen belongs, and a path-shaped string.
    for (const char* bad : {"", "0f8fad5bd9cb469fa16570867728950e", "{0f8fad5b-d9cb-469f-a165-70867728950e}",
                            "0f8fad5b-d9cb-469f-a165-70867728950g", "0f8fad5b-d9cb-469f-a165_70867728950e",
                            "../../../../../../../../etc/passwd0000"}) {
        EXPECT_FALSE(canonicalUuid(bad)) << bad;
    }
    const std::string id = newMessageId();
    // Fresh ids are already in canonical form, and two calls give different ids.
    EXPECT_EQ(canonicalUuid(id), id);
    EXPECT_NE(newMessageId(), id);
}

}  // namespace
}  // namespace lumaquill::desk
