// tarvo-find for monitoring: a watch's events, the metrics file's text, and
// the check against an inventory, without sockets.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/FindExpect.h"
#include "cli/FindMetrics.h"
#include "cli/FindOutput.h"
#include "cli/FindWatch.h"
#include "discovery/DisplayText.h"
#include "discovery/ResultRows.h"

using findcli::WatchEvent;
using findcli::WatchEventKind;

namespace {

// The fields are the model, the MAC, the IPv4 address and the firmware version. The address is one
// number with the first octet highest: 0x0AC90B0B is 10, 201, 11, 11. The version has the major
// part in the high byte and the minor part in the low one, written as hex digits, so 0x0201 reads
// "2.01".
const DeviceInfo kA{kKind57L, 0x0012AB34CD57, 0x0AC90B0B, 0x0201};
// This model at 1.36 gets "-" in place of a URL, while at 1.37 it gets one. The tests below lean
// on that step between 0x0136 and 0x0137, so changing this version changes the expected URLs as
// well.
const DeviceInfo kB{kKindG20A, 0x0012AB34CD58, 0x0AC90214, 0x0136};

// Joins the lines of one round in the order the watch gave them, so a comparison checks the order
// of events too. A round without events gives an empty string.
std::string Signs(const std::vector<WatchEvent>& events) {
    std::string text;
    for (const WatchEvent& e : events) {
        text += findcli::FormatEventLine(e);
    }
    return text;
}

}  // namespace

// Rounds in turn, each with the units that answered and the events it gives.
TEST(UnitWatch, AppearsChangesAndGoesAfterMissedRounds) {
    // Each variant keeps its MAC and alters one other field. The watch must therefore take it for
    // the same unit and report a change with a single "old -> new" part, not one unit going and
    // another appearing.
    DeviceInfo aMoved = kA;
    aMoved.address = 0x0AC90B0C;
    DeviceInfo bNewer = kB;
    bNewer.version = 0x0137;
    DeviceInfo bOtherModel = kB;
    bOtherModel.kind = kKind57L;
    const std::string aUrl =
        "http://10.201.11.11/" + discovery::MakeUrlPath(kA.mac) + "/login?guid=ON";
    // `present` is what the watch still counts as there after the round, which can be more than
    // `found`: a unit missed for fewer rounds than the limit is still counted.
    struct Round {
        std::vector<DeviceInfo> found;
        std::string events;
        std::size_t present;
    };
    const Round rounds[] = {
        {{kA, kB},
         "+ TARVO-57L 0012AB34CD57 10.201.11.11 " + aUrl +
             " 2.01\n+ TARVO-G20A 0012AB34CD58 10.201.2.20 - 1.36\n",
         2},
        {{kA, kB}, "", 2},
        // A unit that misses fewer rounds than the limit stays.
        {{kA}, "", 2},
        {{kA, kB}, "", 2},
        {{kA}, "", 2},
        {{kA}, "", 2},
        {{kA}, "- TARVO-G20A 0012AB34CD58 10.201.2.20 - 1.36\n", 1},
        // Back again: a new appearance.
        {{kA, bNewer},
         "+ TARVO-G20A 0012AB34CD58 10.201.2.20 http://10.201.2.20/" +
             discovery::MakeUrlPath(kB.mac) + "/login?guid=ON 1.37\n",
         2},
        // The firmware, the address or the model changed: the new values,
        // and what changed from what.
        {{kA, kB}, "~ TARVO-G20A 0012AB34CD58 10.201.2.20 - 1.36 (firmware 1.37 -> 1.36)\n", 2},
        {{aMoved, bOtherModel},
         "~ TARVO-57L 0012AB34CD57 10.201.11.12 http://10.201.11.12/" +
             discovery::MakeUrlPath(kA.mac) +
             "/login?guid=ON 2.01 (ip 10.201.11.11 -> 10.201.11.12)\n"
             "~ TARVO-57L 0012AB34CD58 10.201.2.20 http://10.201.2.20/" +
             discovery::MakeUrlPath(kB.mac) +
             "/login?guid=ON 1.36 (model TARVO-G20A -> TARVO-57L)\n",
         2},
        {{}, "", 2},
        {{}, "", 2},
        {{},
         "- TARVO-57L 0012AB34CD57 10.201.11.12 http://10.201.11.12/" +
             discovery::MakeUrlPath(kA.mac) +
             "/login?guid=ON 2.01\n- TARVO-57L 0012AB34CD58 10.201.2.20 http://10.201.2.20/" +
             discovery::MakeUrlPath(kB.mac) + "/login?guid=ON 1.36\n",
         0},
    };
    // The limit is three missed rounds in a row. The expected events in the table are counted out
    // for this number and must be worked out anew if it changes.
    findcli::CUnitWatch watch(3);
    int n = 0;
    for (const Round& r : rounds) {
        // Round() moves the miss counts on, so it is called exactly once for each row, and before
        // Present() is read. A second call here would count as another search.
        EXPECT_EQ(Signs(watch.Round(r.found)), r.events) << "round " << n;
        EXPECT_EQ(watch.Present().size(), r.present) << "round " << n;
        ++n;
    }
    // No limit of units was passed to the constructor, and two units do not reach the one that
    // applies then.
    EXPECT_FALSE(watch.UnitLimitReached());
}

TEST(UnitWatch, GoneAfterOneRoundAndTheLimitOfUnitsWatched) {
    // With a limit of 1 there is no grace: the first round without the unit already reports it
    // gone.
    findcli::CUnitWatch once(1);
    once.Round(std::vector<DeviceInfo>{kA});
    const auto events = once.Round({});
    // Stops the test when the count is wrong, because the next line reads the first element.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, WatchEventKind::kGone);

    // Full: a new unit is not watched, the ones known first keep their place.
    findcli::CUnitWatch full(3, 1);
    // The second argument allows one unit. Both are new in this round, but the first in the list
    // takes the only place and the other gives no event, hence one event and not two.
    EXPECT_EQ(full.Round(std::vector<DeviceInfo>{kA, kB}).size(), 1u);
    EXPECT_TRUE(full.UnitLimitReached());
    ASSERT_EQ(full.Present().size(), 1u);
    EXPECT_EQ(full.Present()[0].mac, kA.mac);
}

TEST(WatchOutput, EventsAsJsonLines) {
    // Two fields differ from the earlier state here, address and firmware. The JSON line has no
    // list of changes; it gives the new values at the top level and the whole earlier row under
    // "before".
    DeviceInfo bNewer = kB;
    bNewer.version = 0x0137;
    bNewer.address = 0x0AC90215;
    // The new state comes second and the earlier one third. Swapping them would turn the reported
    // change around.
    const WatchEvent changed{WatchEventKind::kChanged, bNewer, kB};
    // The time is in milliseconds since 1970 UTC. The last three digits, 250, become the fraction
    // in "08:05:09.250Z".
    const std::string line = findcli::FormatEventJson(changed, 1'738'310'709'250);
    // The first line break must also be the last character. A reader that takes one event per line
    // would otherwise get half an object.
    ASSERT_EQ(line.find('\n'), line.size() - 1);
    // The ordered type keeps the keys as they stand in the text. The plain json type sorts them by
    // name, and the check of the key order below would then say nothing about the output.
    const auto json = nlohmann::ordered_json::parse(line);
    std::vector<std::string> keys;
    for (const auto& item : json.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"event", "time", "model", "mac", "ip", "url",
                                              "firmware", "before"}));
    EXPECT_EQ(json["event"], "changed");
    EXPECT_EQ(json["time"], "2025-01-31T08:05:09.250Z");
    EXPECT_EQ(json["ip"], "10.201.2.21");
    EXPECT_EQ(json["firmware"], "1.37");
    EXPECT_EQ(json["url"],
              "http://10.201.2.21/" + discovery::MakeUrlPath(kB.mac) + "/login?guid=ON");
    // The earlier state must have the same content as the JSON row for that unit on its own. Both
    // sides are parsed, so spacing does not matter.
    EXPECT_EQ(json["before"],
              nlohmann::ordered_json::parse(findcli::FormatJsonLine(discovery::MakeResultRow(kB))));
    // std::pair deduces `const char*` for both names although the literals differ in length, so
    // the two pairs have one type and can stand in the same list.
    for (const auto& [kind, name] : {std::pair{WatchEventKind::kAppeared, "appeared"},
                                     std::pair{WatchEventKind::kGone, "gone"}}) {
        // Only a change has an earlier state to show. For the other two kinds the third member
        // stays empty and the "before" key must be absent, not null. Time 0 checks the start of
        // the count.
        const auto other =
            nlohmann::json::parse(findcli::FormatEventJson(WatchEvent{kind, kA, {}}, 0));
        EXPECT_EQ(other["event"], name);
        EXPECT_EQ(other["time"], "1970-01-01T00:00:00.000Z");
        EXPECT_FALSE(other.contains("before"));
    }
    // A leap day, the last millisecond of a year, and far ahead.
    EXPECT_EQ(findcli::Rfc3339Utc(951'782'400'000), "2000-02-29T00:00:00.000Z");
    // One millisecond before 1,704,067,200,000, the start of 2024. Rounding to whole seconds
    // anywhere would tip the date into the next year.
    EXPECT_EQ(findcli::Rfc3339Utc(1'704'067'199'999), "2023-12-31T23:59:59.999Z");
    // 4,102,444,800 seconds no longer fit a signed 32-bit count, which ends in 2038.
    EXPECT_EQ(findcli::Rfc3339Utc(4'102'444'800'001), "2100-01-01T00:00:00.001Z");
}

TEST(WatchOutput, MetricsInPrometheusTextFormat) {
    const std::vector<DeviceInfo> present{kA};
    // The second unit is known but not present. It gets a `tarvo_unit_up` of 0 and no
    // `tarvo_unit_info` line, since the latter is written for present units only.
    const std::vector<std::uint64_t> known{kA.mac, kB.mac};
    findcli::MetricsSnapshot snapshot;
    snapshot.present = present;
    snapshot.known = known;
    // Durations and times are set in milliseconds and written in seconds with three decimals: 412
    // becomes 0.412, and 1'738'310'709'250 becomes 1738310709.250.
    snapshot.searchMs = 412;
    snapshot.endUnixMs = 1'738'310'709'250;
    snapshot.lastSuccessUnixMs = 1'738'310'709'250;
    snapshot.requestsSent = 8;
    // One failed request does not make the search a failure: `searchOk` is left at its default and
    // `tarvo_search_success` is still 1. The counter and the gauge are separate inputs.
    snapshot.requestsFailed = 1;
    snapshot.rounds = 4;
    snapshot.appeared = 2;
    snapshot.changed = 1;
    snapshot.gone = 1;
    std::ostringstream out;
    findcli::WriteMetrics(out, snapshot);
    // The whole text is compared, so the order of the metrics, their HELP and TYPE lines and the
    // final line break are all fixed here. A new metric or a reworded help text has to be entered
    // at its place.
    EXPECT_EQ(out.str(),
              "# HELP tarvo_unit_up Whether a known TARVO unit answers (1) or is gone (0), by MAC "
              "address.\n"
              "# TYPE tarvo_unit_up gauge\n"
              "tarvo_unit_up{mac=\"0012AB34CD57\"} 1\n"
              "tarvo_unit_up{mac=\"0012AB34CD58\"} 0\n"
              "# HELP tarvo_unit_info The model, IPv4 address and firmware version a present "
              "TARVO unit answered with; always 1.\n"
              "# TYPE tarvo_unit_info gauge\n"
              "tarvo_unit_info{mac=\"0012AB34CD57\",model=\"TARVO-57L\",ip=\"10.201.11.11\","
              "firmware=\"2.01\"} 1\n"
              "# HELP tarvo_units The number of TARVO units present.\n"
              "# TYPE tarvo_units gauge\n"
              "tarvo_units 1\n"
              "# HELP tarvo_search_success Whether the last search sent its requests on every "
              "network it asked (1) or not (0); while it is 0, units that do not answer may not "
              "be gone.\n"
              "# TYPE tarvo_search_success gauge\n"
              "tarvo_search_success 1\n"
              "# HELP tarvo_last_success_timestamp_seconds When the last search that sent its "
              "requests ended, in seconds since 1970 (UTC).\n"
              "# TYPE tarvo_last_success_timestamp_seconds gauge\n"
              "tarvo_last_success_timestamp_seconds 1738310709.250\n"
              "# HELP tarvo_search_duration_seconds How long the last search took.\n"
              "# TYPE tarvo_search_duration_seconds gauge\n"
              "tarvo_search_duration_seconds 0.412\n"
              "# HELP tarvo_last_search_timestamp_seconds When the last search ended, in seconds "
              "since 1970 (UTC).\n"
              "# TYPE tarvo_last_search_timestamp_seconds gauge\n"
              "tarvo_last_search_timestamp_seconds 1738310709.250\n"
              "# HELP tarvo_search_rounds_total The searches made since the start.\n"
              "# TYPE tarvo_search_rounds_total counter\n"
              "tarvo_search_rounds_total 4\n"
              "# HELP tarvo_requests_sent_total The search requests sent since the start.\n"
              "# TYPE tarvo_requests_sent_total counter\n"
              "tarvo_requests_sent_total 8\n"
              "# HELP tarvo_requests_failed_total The search requests that could not be sent "
              "since the start.\n"
              "# TYPE tarvo_requests_failed_total counter\n"
              "tarvo_requests_failed_total 1\n"
              "# HELP tarvo_unit_events_total The units that appeared, changed or went since the "
              "start, by event.\n"
              "# TYPE tarvo_unit_events_total counter\n"
              "tarvo_unit_events_total{event=\"appeared\"} 2\n"
              "tarvo_unit_events_total{event=\"changed\"} 1\n"
              "tarvo_unit_events_total{event=\"gone\"} 1\n");

    // A search that sent nothing, and none before it that did.
    findcli::MetricsSnapshot failed;
    // `lastSuccessUnixMs` is left unset on purpose: no search has succeeded yet, and the metric
    // for it must then be missing. A 0 would read as a success in 1970.
    failed.searchOk = false;
    failed.searchMs = 1500;
    std::ostringstream none;
    findcli::WriteMetrics(none, failed);
    // The brace limits the search to sample lines, so a HELP or TYPE line with that name would not
    // count. The searches below start with a line break for a like reason: they match a sample
    // line, not the name inside a HELP or TYPE line.
    EXPECT_EQ(none.str().find("tarvo_unit_up{"), std::string::npos);
    EXPECT_NE(none.str().find("\ntarvo_units 0\n"), std::string::npos);
    EXPECT_NE(none.str().find("\ntarvo_search_success 0\n"), std::string::npos);
    // Without a brace or line break the search covers HELP and TYPE as well, so the metric must be
    // left out with its header lines.
    EXPECT_EQ(none.str().find("tarvo_last_success_timestamp_seconds"), std::string::npos);
    EXPECT_NE(none.str().find("\ntarvo_search_duration_seconds 1.500\n"), std::string::npos);
}

// A restarted watch knows the units its earlier file knew, gone ones too;
// anything else in the file is passed over.
TEST(WatchOutput, KnownUnitsAreReadBackFromAnEarlierFile) {
    // Only the second unit is present, so the first is written with the value 0. It must still be
    // read back, because being known does not depend on the value.
    const std::vector<DeviceInfo> present{kB};
    const std::vector<std::uint64_t> known{kA.mac, kB.mac};
    findcli::MetricsSnapshot snapshot;
    snapshot.present = present;
    snapshot.known = known;
    std::ostringstream out;
    findcli::WriteMetrics(out, snapshot);
    // The added lines are, in turn: a MAC with eleven digits, one with colons, a repeat of a unit
    // already listed, one in lower case, and plain text. None may add an entry. Lower case is
    // refused here, though the inventory reader takes it, as WriteMetrics writes capitals.
    std::istringstream in(out.str() +
                          "tarvo_unit_up{mac=\"0012AB34CD5\"} 1\n"
                          "tarvo_unit_up{mac=\"00:12:AB:34:CD:59\"} 1\n"
                          "tarvo_unit_up{mac=\"0012AB34CD57\"} 0\n"
                          "tarvo_unit_up{mac=\"0012ab34cd5a\"} 1\n"
                          "garbage\n");
    // Compares the order too: the units come back in the order in which they were written.
    EXPECT_EQ(findcli::KnownUnitsOf(in), known);
    std::istringstream empty("");
    EXPECT_TRUE(findcli::KnownUnitsOf(empty).empty());
}

TEST(Inventory, ReadsTheJsonListAndRefusesWhatItCannotUse) {
    const std::string a = R"({"model": "TARVO-57L", "mac": "0012AB34CD57", "ip": "10.201.11.11",
                               "url": "http://10.201.11.11/x/login?guid=ON", "firmware": "2.01"})";
    struct Case {
        std::string text;
        std::size_t units;  // 0: refused, with `why` holding `reason`
        // A null reason marks the empty list, which is accepted although it holds 0 units. This
        // tells it apart from the refused texts, whose `units` is 0 too.
        const char* reason;
    };
    // Units are numbered from 1 in the messages. Fields other than the MAC may be missing, but one
    // that is there must be valid: an address needs four parts, and a firmware version two digits
    // after the dot, so "2.1" is refused and "2.01" is not. "A.05" shows that a hex digit is taken
    // before the dot. A repeated MAC refuses the whole list.
    const Case cases[] = {
        {"[" + a + "]", 1, ""},
        {"[]", 0, nullptr},
        // Only the MAC must be there, in either case.
        {R"([{"mac": "0012ab34cd57"}, {"mac": "0012AB34CD58", "firmware": "A.05"}])", 2, ""},
        {"[" + a + ", " + a + "]", 0, "lists 0012AB34CD57 twice"},
        {"{}", 0, "not a list of units"},
        {"[1]", 0, "unit 1 is not an object"},
        {"[" + a + "", 0, "not JSON"},
        {R"([{"model": "TARVO-57L"}])", 0, "unit 1 has no \"mac\""},
        {R"([{"mac": "0012AB34CD5"}])", 0, "no valid \"mac\""},
        {R"([{"mac": 1234}])", 0, "no valid \"mac\""},
        {R"([{"mac": "0012AB34CD57", "model": "TARVO-G20B"}])", 0, "no valid \"model\""},
        {R"([{"mac": "0012AB34CD57", "ip": "10.201.11"}])", 0, "no valid \"ip\""},
        {R"([{"mac": "0012AB34CD57", "firmware": "2.1"}])", 0, "no valid \"firmware\""},
        {R"([{"mac": "0012AB34CD57", "firmware": "123.01"}])", 0, "no valid \"firmware\""},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        std::string why;
        const auto units = findcli::ReadInventory(in, why);
        if (c.reason == nullptr || c.units > 0) {
            ASSERT_TRUE(units) << c.text << ": " << why;
            EXPECT_EQ(units->size(), c.units) << c.text;
        } else {
            EXPECT_FALSE(units) << c.text;
            // Looks for a part of the message only, so the text around the reason can change
            // without touching the table.
            EXPECT_NE(why.find(c.reason), std::string::npos) << c.text << ": " << why;
        }
    }
    // The table above checks only how many units were read. This reads the full entry once more
    // and checks that its texts became the same numbers as in `kA`, for instance "2.01" as 0x0201.
    std::istringstream in("[" + a + "]");
    std::string why;
    const auto units = findcli::ReadInventory(in, why);
    ASSERT_TRUE(units);
    const findcli::ExpectedUnit& u = units->front();
    EXPECT_EQ(u.mac, kA.mac);
    EXPECT_EQ(u.kind, kKind57L);
    EXPECT_EQ(u.address, kA.address);
    EXPECT_EQ(u.version, kA.version);
}

TEST(Inventory, ThePluginsStatuses) {
    // Fills all four fields, so the model, address and firmware are compared as well as the MAC.
    const auto expected = [](const DeviceInfo& d) {
        return findcli::ExpectedUnit{d.mac, d.kind, d.address, d.version};
    };
    DeviceInfo aNewer = kA;
    aNewer.version = 0x0202;
    const DeviceInfo c{kKindG20A, 0xA0B1C2D3E4F6, 0x0AC90215, 0x0137};
    const std::vector<findcli::ExpectedUnit> both{expected(kA), expected(kB)};
    struct Case {
        std::vector<findcli::ExpectedUnit> inventory;
        std::vector<DeviceInfo> found;
        int status;
        std::string text;
    };
    // Without settings, a missing unit is critical, while a new or changed one only warns, and the
    // worst state decides. The order of the answers does not matter. `found` counts the units that
    // answered, expected or not: in the last row one expected unit and one new one make found=2,
    // though only 1 of 2 expected units answered. Each performance value is followed by its
    // warning limit, critical limit and minimum, so "missing=0;;0;0" has no warning limit and a
    // critical one of 0.
    const Case cases[] = {
        {both,
         {kB, kA},
         0,
         "TARVO OK - 2 of 2 expected units answered | expected=2;;;0 found=2;;;0 missing=0;;0;0 "
         "new=0;;;0 "
         "changed=0;;;0 time=0.000s;;;0\n"},
        {{},
         {},
         0,
         "TARVO OK - 0 of 0 expected units answered | expected=0;;;0 found=0;;;0 missing=0;;0;0 "
         "new=0;;;0 "
         "changed=0;;;0 time=0.000s;;;0\n"},
        {both,
         {kA, kB, c},
         1,
         "TARVO WARNING - 2 of 2 expected units answered; 1 new | expected=2;;;0 found=3;;;0 "
         "missing=0;;0;0 "
         "new=1;;;0 changed=0;;;0 time=0.000s;;;0\n"
         "new: A0B1C2D3E4F6 TARVO-G20A 10.201.2.21 1.37\n"},
        {both,
         {aNewer, kB},
         1,
         "TARVO WARNING - 2 of 2 expected units answered; 1 changed | expected=2;;;0 found=2;;;0 "
         "missing=0;;0;0 new=0;;;0 changed=1;;;0 time=0.000s;;;0\n"
         "changed: 0012AB34CD57 firmware 2.01 -> 2.02\n"},
        // Only what the inventory holds is compared.
        {{findcli::ExpectedUnit{kA.mac, {}, {}, {}}},
         {aNewer},
         0,
         "TARVO OK - 1 of 1 expected units answered | expected=1;;;0 found=1;;;0 missing=0;;0;0 "
         "new=0;;;0 "
         "changed=0;;;0 time=0.000s;;;0\n"},
        {both,
         {aNewer, c},
         2,
         "TARVO CRITICAL - 1 of 2 expected units answered; missing 0012AB34CD58; 1 new; 1 "
         "changed | expected=2;;;0 found=2;;;0 missing=1;;0;0 new=1;;;0 changed=1;;;0 "
         "time=0.000s;;;0\n"
         "missing: 0012AB34CD58 TARVO-G20A 10.201.2.20 1.36\n"
         "new: A0B1C2D3E4F6 TARVO-G20A 10.201.2.21 1.37\n"
         "changed: 0012AB34CD57 firmware 2.01 -> 2.02\n"},
    };
    for (const Case& c2 : cases) {
        const findcli::ExpectReport report = findcli::CompareWithInventory(c2.inventory, c2.found);
        EXPECT_EQ(report.status, c2.status) << c2.text;
        EXPECT_EQ(report.text, c2.text);
    }
    // Many missing: the status line names ten, the details every one.
    std::vector<findcli::ExpectedUnit> many;
    // The MACs run from 1 to 12, in hex up to 00000000000C. The tenth, 00000000000A, is the last
    // one named in the status line, and the other two become "and 2 more".
    for (std::uint64_t mac = 1; mac <= 12; ++mac) {
        many.push_back(findcli::ExpectedUnit{mac, {}, {}, {}});
    }
    const auto report = findcli::CompareWithInventory(many, {});
    EXPECT_EQ(report.status, findcli::kPluginCritical);
    EXPECT_NE(report.text.find("00000000000A and 2 more |"), std::string::npos) << report.text;
    // The twelfth unit is cut from the status line but has its own detail line. With only a MAC in
    // the inventory, nothing follows the MAC there.
    EXPECT_NE(report.text.find("\nmissing: 00000000000C\n"), std::string::npos) << report.text;
    EXPECT_EQ(findcli::UnknownStatusLine("the port is held"), "TARVO UNKNOWN - the port is held\n");
}

TEST(FindOutput, UnitsAreWrittenAsTheirRows) {
    // One unit with a URL and one without, so both forms pass through each format.
    const std::vector<DeviceInfo> units{kA, kB};
    const auto rows = discovery::MakeResultRows(units);
    for (const auto format : {findcli::OutputFormat::kTable, findcli::OutputFormat::kJson,
                              findcli::OutputFormat::kCsv}) {
        // New streams for each format; a shared pair would carry the earlier formats' text along.
        std::ostringstream fromUnits;
        std::ostringstream fromRows;
        findcli::WriteRows(fromUnits, units, format);
        findcli::WriteRows(fromRows, rows, format);
        EXPECT_EQ(fromUnits.str(), fromRows.str());
    }
}

// The monitoring plugins' range syntax, on the number of missing units.
TEST(PluginRange, ParsesTheSyntaxAndAlertsOutsideOrInside) {
    struct Case {
        const char* text;
        std::vector<std::pair<double, bool>> alerts;  // value, whether it alerts
    };
    // A single number means from 0 up to it, and both ends belong to the range: "10" is quiet at
    // 10 and alerts at 11. "10:" has no upper end, "~:10" no lower one. A leading "@" turns the
    // result around, so "@10:20" alerts at 10 and at 20 but not at 9. For "50%" the value passed
    // in is already a percentage.
    const Case cases[] = {
        {"0", {{0, false}, {1, true}}},
        {"10", {{0, false}, {10, false}, {11, true}}},
        {"10:", {{9, true}, {10, false}, {1000, false}}},
        {"~:10", {{0, false}, {10, false}, {10.5, true}}},
        {"10:20", {{9, true}, {10, false}, {20, false}, {21, true}}},
        {"@10:20", {{9, false}, {10, true}, {20, true}, {21, false}}},
        {"2.5", {{2, false}, {3, true}}},
        {"50%", {{50, false}, {51, true}}},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto range = findcli::ParsePluginRange(c.text, why);
        ASSERT_TRUE(range) << c.text << ": " << why;
        for (const auto& [value, alerts] : c.alerts) {
            EXPECT_EQ(findcli::RangeAlerts(*range, value), alerts) << c.text << " at " << value;
        }
    }
    // Among the refused texts are a range whose start lies above its end, one with nothing before
    // the colon, and an "@" with no range after it. Each refusal must also give a reason.
    for (const char* bad : {"", "-1", "x", "1:2:3", "20:10", ":5", "5%%", "1..2", "@"}) {
        std::string why;
        EXPECT_FALSE(findcli::ParsePluginRange(bad, why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
}

// Thresholds on the missing units, new units ignored, and the performance
// data with each value's minimum and the check's time.
TEST(Inventory, ThresholdsAndNewUnitsSetTheStatus) {
    // Only the MACs are filled in, so no unit can count as changed and the status rests on the
    // missing and new ones.
    const std::vector<findcli::ExpectedUnit> expected = {{kA.mac, {}, {}, {}},
                                                         {kB.mac, {}, {}, {}},
                                                         {0x0012AB34CD59, {}, {}, {}},
                                                         {0x0012AB34CD5A, {}, {}, {}}};
    const DeviceInfo stranger{kKind57L, 0x00CC00000001, 0x0AC90203, 0x0201};
    const std::vector<DeviceInfo> found = {kA, kB, stranger};  // 2 of 4 missing, 1 new
    const auto range = [](const char* text) {
        std::string why;
        return findcli::ParsePluginRange(text, why);
    };
    struct Case {
        findcli::ExpectSettings settings;
        int status;
        std::string perfMissing;
    };
    // Warning and critical are both "3", and 2 missing units lie within 0 to 3. With the new unit
    // ignored, nothing is left to raise the status.
    findcli::ExpectSettings ignoreNew;
    ignoreNew.ignoreNew = true;
    ignoreNew.warning = range("3");
    ignoreNew.critical = range("3");
    // Two of four units are missing. Against "1" and "2" that is above the first but not above the
    // second, so it warns; against "0" and "1" it is critical. Percentages are taken of the
    // expected units: 2 of 4 is 50, beyond "25%" but still within "50%", and beyond "40%".
    // Percentage limits are left blank in the performance data, where the value is a count.
    const Case cases[] = {
        {{}, findcli::kPluginCritical, "missing=2;;0;0"},
        {{range("1"), range("2"), false, false, 0}, findcli::kPluginWarning, "missing=2;1;2;0"},
        {{range("0"), range("1"), false, false, 0}, findcli::kPluginCritical, "missing=2;0;1;0"},
        {{range("25%"), range("50%"), false, false, 0}, findcli::kPluginWarning, "missing=2;;;0"},
        {{{}, range("40%"), false, false, 0}, findcli::kPluginCritical, "missing=2;;;0"},
        // Within both: only the new unit would warn, and it is ignored.
        {ignoreNew, findcli::kPluginOk, "missing=2;3;3;0"},
    };
    for (const Case& c : cases) {
        const findcli::ExpectReport report =
            findcli::CompareWithInventory(expected, found, c.settings);
        EXPECT_EQ(report.status, c.status) << report.text;
        // The spaces on both sides make the whole field match, so a longer value or an extra part
        // after the minimum would not pass.
        EXPECT_NE(report.text.find(" " + c.perfMissing + " "), std::string::npos) << report.text;
    }
    findcli::ExpectSettings timed;
    timed.elapsedMs = 1234;
    const std::string text = findcli::CompareWithInventory(expected, found, timed).text;
    // Compares the first line only, without the details after it. 1234 ms are shown as 1.234s.
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "TARVO CRITICAL - 2 of 4 expected units answered; missing 0012AB34CD59 "
              "0012AB34CD5A; 1 new | expected=4;;;0 found=3;;;0 missing=2;;0;0 new=1;;;0 "
              "changed=0;;;0 time=1.234s;;;0");
    // Only the units named: the stranger is not looked at.
    findcli::ExpectSettings only;
    only.onlyExpected = true;
    // Two of the units found are not in this list, `kB` and the stranger. Either would count as
    // new and raise a warning if `onlyExpected` were not set.
    const std::vector<findcli::ExpectedUnit> named = {expected[0]};
    const findcli::ExpectReport one = findcli::CompareWithInventory(named, found, only);
    EXPECT_EQ(one.status, findcli::kPluginOk) << one.text;
}
