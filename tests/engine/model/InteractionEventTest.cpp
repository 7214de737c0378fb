/*
 * Tests InteractionEvent decoding and encoding, singly and as arrays. Each case starts from one
 * valid event text, parsed afresh, and changes one member. Decoding accepts integer times,
 * lower-case UUIDs and unknown members, and treats a missing or null axBounds as absent. Anything
 * else throws a DecodingError whose description names the member, and for arrays the index, which
 * the cases match by text fragment.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/model/DecodingError.h"
#include "engine/model/InteractionEvent.h"

namespace lumaquill {
namespace {

// windowTitle is present but empty, which is valid, and axBounds is left out.
const char* const kValidEvent = R"({"id":"3f2504e0-4f89-11d3-9a0c-0305e82c3301","t":3,"x":0.25,"y":0.5,
  "kind":"click","axRole":"AXButton","axTitle":"Publish","appName":"Notes","windowTitle":""})";

// Parsed afresh on each call, so one case's changes never reach the next.
Json validEvent() { return Json::parse(kValidEvent); }

TEST(InteractionKind, OnlyTheFiveExactTextsConstruct) {
    EXPECT_EQ(interactionKindFromText("doubleClick"), InteractionKind::doubleClick);
    EXPECT_EQ(interactionKindFromText("keystroke"), InteractionKind::keystroke);
    // Matching is exact: the wrong case, an empty text or an unknown word all fail.
    for (const char* text : {"Click", "doubleclick", "", "press"})
        EXPECT_FALSE(interactionKindFromText(text));
}

TEST(NormalizedRect, MidPoints) {
    NormalizedRect r{0.2, 0.1, 0.4, 0.3};
    // A mid-point is the origin plus half the size: 0.2 + 0.4/2 = 0.4 and 0.1 + 0.3/2 = 0.25.
    EXPECT_DOUBLE_EQ(r.midX(), 0.4);
    EXPECT_DOUBLE_EQ(r.midY(), 0.25);
}

TEST(InteractionEvent, DecodesIntegerTimesLowerCaseIdsAndIgnoresExtras) {
    Json j = validEvent();
    j["extra"] = "ignored";
    auto e = j.get<InteractionEvent>();
    EXPECT_EQ(e.t, 3.0);
    EXPECT_EQ(e.kind, InteractionKind::click);
    EXPECT_FALSE(e.axBounds);
    // A lower-case id is accepted but printed and re-encoded in upper case.
    EXPECT_EQ(e.id.toString(), "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    Json again = e;
    EXPECT_EQ(again["id"], "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
}

TEST(InteractionEvent, MissingAndNullBoundsAreAbsentAndNotWritten) {
    Json withNull = validEvent();
    withNull["axBounds"] = nullptr;
    for (const Json& j : {validEvent(), withNull}) {
        auto e = j.get<InteractionEvent>();
        EXPECT_FALSE(e.axBounds);
        Json written = e;
        // Absent bounds are left out of the output, not written as null.
        EXPECT_FALSE(written.contains("axBounds"));
    }
}

TEST(InteractionEvent, EncodesMembersInFieldOrderAndRoundTrips) {
    InteractionEvent e;
    e.id = Uuid::random();
    e.t = 1.25;
    e.x = 0.1;
    e.y = 0.9;
    e.kind = InteractionKind::doubleClick;
    e.axRole = "AXButton";
    // The non-ASCII dash and curly quotes check that the text survives dump and parse.
    e.axTitle = "Publish — “now”";
    e.axBounds = NormalizedRect{0.2, 0.1, 0.4, 0.3};
    e.appName = "Notes";
    e.windowTitle = "Draft";
    Json j = e;
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "t", "x", "y", "kind", "axRole", "axTitle", "axBounds",
                                              "appName", "windowTitle"}));
    // Dump then parse, so the comparison covers the serialised text as well as the Json value.
    EXPECT_EQ(Json::parse(j.dump()).get<InteractionEvent>(), e);
}

struct BadEventCase {
    const char* name;
    // Captureless lambdas convert to this plain function pointer.
    void (*mutate)(Json&);
    const char* expectedFragment;
};

TEST(InteractionEvent, DecodingFailuresNameTheMember) {
    const BadEventCase cases[] = {
        {"kind with capital C", [](Json& j) { j["kind"] = "Click"; }, "\"kind\""},
        {"missing id", [](Json& j) { j.erase("id"); }, "\"id\" is missing"},
        {"bad uuid", [](Json& j) { j["id"] = "not-a-uuid"; }, "not a valid UUID"},
        {"t as string", [](Json& j) { j["t"] = "3"; }, "\"t\" must be a number"},
        {"missing windowTitle", [](Json& j) { j.erase("windowTitle"); }, "\"windowTitle\""},
        {"axTitle null", [](Json& j) { j["axTitle"] = nullptr; }, "\"axTitle\" must be a string"},
        {"bounds not object", [](Json& j) { j["axBounds"] = 3; }, "\"axBounds\""},
        {"bounds missing height",
         [](Json& j) {
             // An error inside the nested object is prefixed with its parent member, as the
             // expected fragment shows.
             j["axBounds"] = Json{{"x", 0}, {"y", 0}, {"width", 1}};
         },
         "member \"axBounds\": required member \"height\" is missing"},
    };
    for (const auto& c : cases) {
        Json j = validEvent();
        c.mutate(j);
        // An exception of any other type escapes the try and fails the test.
        try {
            (void)j.get<InteractionEvent>();
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const DecodingError& error) {
            EXPECT_NE(error.description().find(c.expectedFragment), std::string::npos)
                << c.name << ": " << error.description();
        }
    }
}

TEST(InteractionEventsFile, KeepsOrderAndReportsTheFailingIndex) {
    Json second = validEvent();
    second["t"] = 0.5;
    Json array = Json::array({validEvent(), second});
    // Order follows the array, not t: the second event keeps its earlier time of 0.5.
    auto events = decodeInteractionEvents(array);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].t, 3.0);
    EXPECT_EQ(events[1].t, 0.5);

    EXPECT_TRUE(decodeInteractionEventsText("[]").empty());

    array[1]["kind"] = "tap";
    try {
        decodeInteractionEvents(array);
        ADD_FAILURE();
    } catch (const DecodingError& error) {
        // rfind with position 0 checks that the description starts with the index prefix.
        EXPECT_EQ(error.description().rfind("index 1: member \"kind\"", 0), 0u) << error.description();
    }

    // Each way a whole file can be wrong has its own message: an object at the top level, a
    // non-object element, and text that is not JSON.
    const std::pair<const char*, const char*> fileCases[] = {
        {R"({"events":[]})", "top level must be a JSON array"},
        {"[1]", "index 0: an interaction event must be a JSON object"},
        {"[{", "not valid JSON"},
    };
    for (const auto& [text, fragment] : fileCases) {
        try {
            decodeInteractionEventsText(text);
            ADD_FAILURE() << text;
        } catch (const DecodingError& error) {
            EXPECT_NE(error.description().find(fragment), std::string::npos) << error.description();
        }
    }
}

}  // namespace
}  // namespace lumaquill
