/*
 * Tests small model records and their strict JSON coding: FillerCutRegion duration, badge and
 * round trip; the default DubLanguage table and DubStatus raw values; SOPStep key order and
 * integer check; and QuillProofMetrics defaults and equality. Decoding through Json throws
 * DecodingError on a wrong-case enum text, a missing member or a fractional integer. The
 * *FromRawValue lookups instead return a value that tests false.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/model/DecodingError.h"
#include "engine/model/DubLanguage.h"
#include "engine/model/FillerCutRegion.h"
#include "engine/model/QuillProofMetrics.h"
#include "engine/model/SOPStep.h"

namespace lumaquill {
namespace {

// A random id is used so that each case differs only in reason, token and times.
FillerCutRegion region(CutReason reason, std::string token, double start = 1, double end = 2) {
    return FillerCutRegion{Uuid::random(), start, end, std::move(token), reason, true};
}

// duration is end minus start when that is positive. It is 0 when end ≤ start or either end is
// NaN: {3, 1} gives 0, and so does {nan, 1}.
TEST(FillerCutRegion, Duration) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double start, end, expected;
    } cases[] = {{1, 2.5, 1.5}, {2, 2, 0}, {3, 1, 0}, {nan, 1, 0}, {0, nan, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(region(CutReason::silence, "", c.start, c.end).duration(), c.expected)
            << c.start << " " << c.end;
    }
}

// silence and falseTake give a fixed badge whatever the token. filler lower-cases the token with
// full Unicode rules and drops quote marks and commas. Spaces and "?" are kept, and nothing left,
// as with "" or "\",\",\"", gives "um".
TEST(FillerCutRegion, ShortBadge) {
    const struct {
        CutReason reason;
        const char* token;
        const char* badge;
    } cases[] = {
        {CutReason::silence, "\"Um,\"", "pause"},
        {CutReason::falseTake, "anything", "retake"},
        {CutReason::filler, "\"Um,\"", "um"},
        {CutReason::filler, "", "um"},
        {CutReason::filler, "\",\",\"", "um"},
        {CutReason::filler, "You Know?", "you know?"},
        {CutReason::filler, " Uh ", " uh "},
        {CutReason::filler, "ÄHM", "ähm"},
        {CutReason::filler, "ΣΟΦΊΑ", "σοφία"},  // final sigma needs the full Unicode mapping
        {CutReason::filler, "İ", "i̇"},          // lower-casing lengthens the text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(region(c.reason, c.token).shortBadge(), c.badge) << c.token;
    }
}

TEST(FillerCutRegion, JsonRoundTripAndStrictDecoding) {
    FillerCutRegion r = region(CutReason::falseTake, "\"Um,\"", 4.25, 4.5);
    Json j = r;
    // The reason is written as its case name, and decoding accepts only that exact spelling.
    EXPECT_EQ(j["reason"], "falseTake");
    EXPECT_EQ(j.get<FillerCutRegion>(), r);

    Json capital = j;
    capital["reason"] = "Filler";
    EXPECT_THROW(capital.get<FillerCutRegion>(), DecodingError);
    Json missing = j;
    // Every member is required, including "enabled".
    missing.erase("enabled");
    EXPECT_THROW(missing.get<FillerCutRegion>(), DecodingError);

    EXPECT_EQ(Json("silence").get<CutReason>(), CutReason::silence);
    EXPECT_FALSE(cutReasonFromRawValue("Silence"));
}

// Languages come in this order: the first has status source and the other 8 ready. German (index
// 4) and Portuguese (index 7) share one engine text.
TEST(DubLanguage, DefaultTable) {
    const auto& table = defaultDubLanguages();
    ASSERT_EQ(table.size(), 9u);
    const char* ids[] = {"en", "ja", "zh", "ko", "de", "fr", "es", "pt", "it"};
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(table[i].id, ids[i]);
        EXPECT_EQ(table[i].status, i == 0 ? DubStatus::source : DubStatus::ready);
    }
    EXPECT_EQ(table[0].engine, "13.3s \u00b7 Studio Voice");
    EXPECT_EQ(table[4].sampleLine, "jetzt auf Veröffentlichen klicken");
    EXPECT_EQ(table[4].engine, table[7].engine);
    EXPECT_EQ(table[1].nativeName, "日本語");
}

TEST(DubLanguage, StatusRawValuesAndStrictDecoding) {
    // Raw values are display texts such as "Original" and "Queued", matched case-sensitively.
    EXPECT_EQ(rawValue(DubStatus::source), "Original");
    EXPECT_EQ(dubStatusFromRawValue("Queued"), DubStatus::queued);
    EXPECT_FALSE(dubStatusFromRawValue("ready"));

    for (const auto& language : defaultDubLanguages()) {
        EXPECT_EQ(Json::parse(Json(language).dump()).get<DubLanguage>(), language);
    }
    Json lower = defaultDubLanguages()[1];
    lower["status"] = "ready";
    EXPECT_THROW(lower.get<DubLanguage>(), DecodingError);
}

TEST(SOPStep, JsonInFieldOrderAndRoundTrip) {
    SOPStep step{Uuid::random(), 3, 7.25, "Click Publish", "AXButton", "Publishes the draft."};
    Json j = step;
    std::vector<std::string> keys;
    // The expected order is not alphabetical, so Json keeps members in insertion order.
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"id", "stepNumber", "timestamp", "actionTitle", "axRole", "detail"}));
    EXPECT_EQ(j.get<SOPStep>(), step);

    Json fractional = j;
    // stepNumber must be an integer, so 2.5 is rejected even though it is a number.
    fractional["stepNumber"] = 2.5;
    EXPECT_THROW(fractional.get<SOPStep>(), DecodingError);
}

TEST(QuillProofMetrics, OfflineBytesDefaultsToZero) {
    // Seven values are given, and offlineBytesUploaded takes its default of 0. Changing snrGainDB
    // alone makes the two unequal, so == compares that member.
    QuillProofMetrics metrics{60, 4, 1.5, -16.0, 12.0, 40.0, 9};
    EXPECT_EQ(metrics.offlineBytesUploaded, 0);
    QuillProofMetrics other = metrics;
    other.snrGainDB = 11.0;
    EXPECT_NE(metrics, other);
}

}  // namespace
}  // namespace lumaquill
