// The Diff mode's lines: register descriptions, the lines of each kind of change, what the draft is
// compared with, the cache key, and the bookkeeping of the git worker.
#include "model/views/map/map_diff_view.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "korvel/core/map_json.hpp"

namespace korvel::app {
namespace {

using core::AddressNotation;
using core::DataType;
using core::DataTypeKind;
using core::RegisterKind;

// Scale, unit and writable stay at the defaults of core::Register, and the describe tests count on
// that: a register built from a name and an address alone reads as name, address and uint16 with
// nothing after it.
core::Register diff_reg(std::string name, std::uint16_t address, RegisterKind kind = RegisterKind::Holding,
                        DataType type = DataType::of(DataTypeKind::Uint16)) {
    core::Register r;
    r.name = std::move(name);
    r.address = address;
    r.kind = kind;
    r.type = type;
    return r;
}

// The title is the same for each map built here, so two such maps can differ in their registers
// alone and a diff between them holds no line about the title.
core::Map diff_map(std::vector<core::Register> regs) {
    core::Map m;
    m.title = "Cold room";
    m.registers = std::move(regs);
    return m;
}

TEST(MapDiffLines, DescribeRegisterJoinsItsParts) {
    core::Register volts = diff_reg("volts", 99, RegisterKind::Holding, DataType::of(DataTypeKind::Float32));
    volts.scale = {core::ScaleKind::Div, 10};
    volts.unit = "V";
    volts.writable = true;
    core::Register plain = diff_reg("count", 5);
    core::Register coil = diff_reg("run", 3, RegisterKind::Coil, DataType::of(DataTypeKind::Bool));
    // The range follows the registers a type takes. Three characters at two per register round up
    // to two, so text3 reads 10–11 and carries a word order, while the two characters of text2 fit
    // in one register and show neither a range nor an order.
    core::Register text3 = diff_reg("tag", 10, RegisterKind::Input, DataType::ascii(3));
    core::Register text2 = diff_reg("id", 20, RegisterKind::Input, DataType::ascii(2));
    // An int32 takes two registers, but a second one after 65535 would lie beyond the 16-bit
    // address space, so the expected text gives the start address alone instead of a range that
    // wraps or reads 65536.
    core::Register last = diff_reg("edge", 65535, RegisterKind::Holding, DataType::of(DataTypeKind::Int32));
    core::Register unit_scale = diff_reg("t", 1);
    unit_scale.scale = {core::ScaleKind::Mul, 0.1};
    // Dividing by 1 changes no value, so the description leaves the factor out, while the factor
    // 0.1 of the register before is printed.
    core::Register div_one = diff_reg("d", 2);
    div_one.scale = {core::ScaleKind::Div, 1};
    // A coil is described with a single address and no word order even when its type would take
    // two registers elsewhere: float32 at coil 4 reads 4, not 4–5.
    core::Register odd_coil = diff_reg("oc", 4, RegisterKind::Coil, DataType::of(DataTypeKind::Float32));
    struct Case {
        const core::Register& reg;
        AddressNotation notation;
        const char* want;
    };
    // The expected addresses follow from the protocol address: Modicon adds 40001 for a holding
    // register (99 gives 40100) and pads a coil to five digits counted from one (3 gives 00004),
    // and OneBased adds 1 (5 gives 6).
    const Case cases[] = {
        {volts, AddressNotation::Modicon, "volts \u00B7 40100\u201340101 \u00B7 float32 ABCD \u00F710 V \u00B7 rw"},
        {volts, AddressNotation::Protocol, "volts \u00B7 99\u2013100 \u00B7 float32 ABCD \u00F710 V \u00B7 rw"},
        {plain, AddressNotation::OneBased, "count \u00B7 6 \u00B7 uint16"},
        {coil, AddressNotation::Modicon, "run \u00B7 00004 \u00B7 bool"},
        {text3, AddressNotation::Protocol, "tag \u00B7 10\u201311 \u00B7 ascii:3 ABCD"},
        {text2, AddressNotation::Protocol, "id \u00B7 20 \u00B7 ascii:2"},
        {last, AddressNotation::Protocol, "edge \u00B7 65535 \u00B7 int32 ABCD"},
        {unit_scale, AddressNotation::Protocol, "t \u00B7 1 \u00B7 uint16 \u00D70.1"},
        {div_one, AddressNotation::Protocol, "d \u00B7 2 \u00B7 uint16"},
        {odd_coil, AddressNotation::Protocol, "oc \u00B7 4 \u00B7 float32"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe_register(c.reg, c.notation), c.want) << c.want;
}

TEST(MapDiffLines, EachChangeGivesItsLines) {
    namespace mc = core::map_change;
    const core::Register added = diff_reg("new_one", 7);
    const core::Register removed = diff_reg("old_one", 8);
    const std::vector<core::MapChange> changes = {
        mc::MapField{"note", "Checked in May", ""},
        mc::RegisterAdded{added},
        mc::RegisterField{"temp", "unit", "\"\u00B0C\"", "\"K\""},
        mc::RegisterField{"temp", "writable", "", "true"},
        mc::RegisterRemoved{removed},
    };
    // A changed value gives its old line and then its new one, an added or removed register a
    // single line, and an empty side is written as a dash. Lines keep the order of the changes and
    // are not grouped by sign. Values are printed as they arrive, so the quotes around a text
    // value come from the change itself.
    const std::vector<DiffLine> want = {
        {"note: Checked in May", '-'},
        {"note: \u2014", '+'},
        {"new_one \u00B7 7 \u00B7 uint16", '+'},
        {"temp.unit: \"\u00B0C\"", '-'},
        {"temp.unit: \"K\"", '+'},
        {"temp.writable: \u2014", '-'},
        {"temp.writable: true", '+'},
        {"old_one \u00B7 8 \u00B7 uint16", '-'},
    };
    EXPECT_EQ(map_changes_to_lines(changes, AddressNotation::Protocol), want);
}

TEST(MapDiffLines, TheSourceFollowsTheCommittedTextAndTheEdits) {
    // A committed text wins whether or not there are edits. Without one, and a text not fetched
    // yet counts as that, the draft is compared with its base if it has edits; if it has none
    // there is nothing to compare.
    EXPECT_EQ(diff_source(committed_text::Text{"{}"}, false), DiffSource::Head);
    EXPECT_EQ(diff_source(committed_text::Text{"{}"}, true), DiffSource::Head);
    EXPECT_EQ(diff_source(committed_text::Missing{}, true), DiffSource::Base);
    EXPECT_EQ(diff_source(committed_text::NotFetched{}, true), DiffSource::Base);
    EXPECT_EQ(diff_source(committed_text::Missing{}, false), DiffSource::Nothing);
}

TEST(MapDiffLines, AgainstHeadTheCommittedMapIsTheOldOne) {
    core::Register temp = diff_reg("temp", 0);
    temp.unit = "\u00B0C";
    const core::Map committed = diff_map({temp, diff_reg("spare", 1)});
    // The draft is copied before it is edited, so the unit and the name changed below are the
    // whole difference between the two maps.
    core::Map draft = committed;
    draft.registers[0].unit = "K";
    draft.registers[1].name = "renamed";
    // The base is null because a comparison with Head takes its old side from the committed text.
    // The generation 4 is stored in the cache as given, for a later refresh to compare.
    const DiffCache cache = build_diff_cache(committed_text::Text{core::map_to_json(committed)}, DiffSource::Head,
                                             &draft, nullptr, 4, AddressNotation::Protocol);
    const auto* lines = std::get_if<std::vector<DiffLine>>(&cache.content);
    ASSERT_NE(lines, nullptr);
    // A renamed register is one added in its place and one removed at the end.
    EXPECT_EQ(*lines, (std::vector<DiffLine>{{"temp.unit: \"\u00B0C\"", '-'},
                                             {"temp.unit: \"K\"", '+'},
                                             {"renamed \u00B7 1 \u00B7 uint16", '+'},
                                             {"spare \u00B7 1 \u00B7 uint16", '-'}}));
    // The changed unit and the rename each count once on both sides, which makes two added and two
    // removed lines.
    EXPECT_EQ(cache.added, 2u);
    EXPECT_EQ(cache.removed, 2u);
    // The width is counted in characters, not bytes. The longest line has 22 bytes, and each of
    // its two dots takes one byte more than a one-byte character, which leaves 20; the line for
    // spare has 18.
    EXPECT_EQ(cache.max_chars, std::string_view("renamed \u00B7 1 \u00B7 uint16").size() - 2);  // two 2-byte dots
    EXPECT_EQ(cache.generation, 4u);
    EXPECT_EQ(cache.source, DiffSource::Head);
}

TEST(MapDiffLines, ACommittedTextThatIsNoMapGivesTheReadersMessage) {
    const core::Map draft = diff_map({diff_reg("a", 0)});
    // The first text is what an unresolved merge leaves in a file and fails as JSON. The second is
    // well formed, so it is the schema number that refuses it. Only the start of each message is
    // compared, because the rest of the first one comes from the JSON reader.
    const struct {
        const char* text;
        const char* starts;
    } cases[] = {
        {"<<<<<<< HEAD\n", "map JSON: "},
        {"{\"schema\": 2, \"title\": \"x\", \"registers\": []}", "map schema 2 is newer than this version understands (1)"},
    };
    for (const auto& c : cases) {
        const DiffCache cache = build_diff_cache(committed_text::Text{c.text}, DiffSource::Head, &draft, nullptr, 1,
                                                 AddressNotation::Protocol);
        const auto* error = std::get_if<std::string>(&cache.content);
        ASSERT_NE(error, nullptr) << c.text;
        EXPECT_TRUE(error->starts_with(c.starts)) << *error;
    }
}

TEST(MapDiffLines, WithoutADraftOrABaseThereIsNothingToList) {
    const core::Map m = diff_map({diff_reg("a", 0)});
    const struct {
        CommittedText committed;
        DiffSource source;
        const core::Map* draft;
        // Either pointer may be null. The last case pairs a missing draft with a text that does
        // not parse and still expects an empty list: without a draft the reader's error is not
        // reported.
        const core::Map* base;
    } cases[] = {
        {committed_text::Missing{}, DiffSource::Nothing, &m, &m},
        {committed_text::Missing{}, DiffSource::Base, &m, nullptr},
        {committed_text::Missing{}, DiffSource::Base, nullptr, &m},
        {committed_text::Text{"not even json"}, DiffSource::Head, nullptr, &m},
    };
    for (const auto& c : cases) {
        const DiffCache cache = build_diff_cache(c.committed, c.source, c.draft, c.base, 1, AddressNotation::Protocol);
        const auto* lines = std::get_if<std::vector<DiffLine>>(&cache.content);
        ASSERT_NE(lines, nullptr);
        EXPECT_TRUE(lines->empty());
    }
}

TEST(MapDiffLines, TheCacheKeyIsTheGenerationAndTheSourceNotTheNotation) {
    const core::Map base = diff_map({diff_reg("a", 0)});
    core::Map draft = base;
    draft.registers.push_back(diff_reg("b", 9));
    std::optional<DiffCache> cache;
    // The input points at the draft and the base and copies neither, so both must outlive it. The
    // third value is dirty; with no committed text it makes the base the source.
    MapDiffInput in{&draft, &base, true, 3, AddressNotation::Protocol};
    const CommittedText missing = committed_text::Missing{};
    // The result tells whether the lines were built anew. An empty cache is filled whatever the
    // key.
    EXPECT_TRUE(refresh_diff_cache(cache, missing, in));
    EXPECT_EQ(std::get<std::vector<DiffLine>>(cache->content),
              (std::vector<DiffLine>{{"b \u00B7 9 \u00B7 uint16", '+'}}));
    // Another notation keeps the lines as they were built.
    in.notation = AddressNotation::Modicon;
    EXPECT_FALSE(refresh_diff_cache(cache, missing, in));
    EXPECT_EQ(std::get<std::vector<DiffLine>>(cache->content).front().text, "b \u00B7 9 \u00B7 uint16");
    // A new generation rebuilds them in the notation of the day.
    in.generation = 4;
    EXPECT_TRUE(refresh_diff_cache(cache, missing, in));
    EXPECT_EQ(std::get<std::vector<DiffLine>>(cache->content).front().text, "b \u00B7 40010 \u00B7 uint16");
    // The source moving (a committed text arrived) rebuilds too.
    EXPECT_TRUE(refresh_diff_cache(cache, CommittedText{committed_text::Text{core::map_to_json(base)}}, in));
    EXPECT_EQ(cache->source, DiffSource::Head);
    in.dirty = false;
    // With a committed text the source stays Head after the edits are gone, so neither half of the
    // key has moved. Taking that text away in the next step leaves nothing to compare and
    // rebuilds, though the generation is still 4.
    EXPECT_FALSE(refresh_diff_cache(cache, CommittedText{committed_text::Text{core::map_to_json(base)}}, in));
    EXPECT_TRUE(refresh_diff_cache(cache, missing, in));
    EXPECT_EQ(cache->source, DiffSource::Nothing);
}

TEST(MapDiffFetch, TheWorkerStartsOnceAndItsReportFillsTheCommittedText) {
    MapDiffState state;
    std::optional<ReportSender<CommittedTextReport>> sender;
    int starts = 0;
    const CommittedTextStarter start = [&]() -> std::optional<CommittedTextReceiver> {
        ++starts;
        auto [s, r] = make_report_channel<CommittedTextReport>();
        // The sender is moved out to the test because it stands for the running worker: if it were
        // destroyed on return, the receiver would find that the worker had ended without a report.
        sender.emplace(std::move(s));
        // A structured binding is not moved implicitly on return, so the move is written out.
        return std::move(r);
    };
    // True means that an answer is still awaited. The second call finds the fetch under way and
    // must not start another worker, hence the single start.
    EXPECT_TRUE(update_committed_text(state, start));
    EXPECT_TRUE(update_committed_text(state, start));
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(std::holds_alternative<committed_text::NotFetched>(state.committed));
    sender->send(CommittedTextReport{std::string("{\"title\": \"x\"}")});
    EXPECT_FALSE(update_committed_text(state, start));
    EXPECT_EQ(state.committed, CommittedText{committed_text::Text{"{\"title\": \"x\"}"}});
    EXPECT_FALSE(state.fetch);
    // Filled once: no second start until a save resets it.
    EXPECT_FALSE(update_committed_text(state, start));
    EXPECT_EQ(starts, 1);
    reset_committed_text(state);
    EXPECT_TRUE(update_committed_text(state, start));
    EXPECT_EQ(starts, 2);
    // A report without a text is an answer too: it ends the wait and is kept as Missing, which
    // differs from NotFetched, the state that makes the next update start a worker.
    sender->send(CommittedTextReport{std::nullopt});
    EXPECT_FALSE(update_committed_text(state, start));
    EXPECT_EQ(state.committed, CommittedText{committed_text::Missing{}});
}

TEST(MapDiffFetch, AWorkerThatCannotStartOrEndsWithoutAReportLeavesNoCommittedVersion) {
    MapDiffState state;
    // A starter that gives no receiver settles the matter in the same call: the result is false
    // and the state Missing, so nothing goes on waiting for a worker that does not exist.
    EXPECT_FALSE(update_committed_text(state, [] { return std::optional<CommittedTextReceiver>(); }));
    EXPECT_EQ(state.committed, CommittedText{committed_text::Missing{}});

    MapDiffState dropped;
    EXPECT_TRUE(update_committed_text(dropped, [] {
        auto [s, r] = make_report_channel<CommittedTextReport>();
        return std::optional<CommittedTextReceiver>(std::move(r));  // the sender goes at once
    }));
    // The call above still reported a wait, since it had just received a channel. The closed
    // channel is noticed on this next poll and counts as no committed version.
    EXPECT_FALSE(update_committed_text(dropped, [] { return std::optional<CommittedTextReceiver>(); }));
    EXPECT_EQ(dropped.committed, CommittedText{committed_text::Missing{}});
}

TEST(MapDiffFetch, ASaveDropsAFetchUnderWay) {
    MapDiffState state;
    std::optional<ReportSender<CommittedTextReport>> sender;
    const CommittedTextStarter start = [&]() -> std::optional<CommittedTextReceiver> {
        auto [s, r] = make_report_channel<CommittedTextReport>();
        sender.emplace(std::move(s));
        return std::move(r);
    };
    EXPECT_TRUE(update_committed_text(state, start));
    // Resetting destroys the receiver held in the state, which is why the send below returns false
    // and an answer read before the save cannot be taken for the text after it.
    reset_committed_text(state);
    EXPECT_FALSE(state.fetch);
    // The old worker's report has nowhere to go.
    EXPECT_FALSE(sender->send(CommittedTextReport{std::string("old")}));
    EXPECT_TRUE(std::holds_alternative<committed_text::NotFetched>(state.committed));
}

TEST(MapDiffFetch, LossyUtf8ReplacesEachBrokenSequenceOnce) {
    // Bytes that begin a valid sequence but are cut short are replaced together, and the byte that
    // broke the sequence is read again, so the x after a cut one survives. A byte that can neither
    // start nor continue a sequence gets a replacement of its own. The literal with \xFF is split
    // because a following b would be read as one more hex digit.
    const struct {
        std::string in;
        std::string want;
    } cases[] = {
        {"plain \u00B0C \u2014 \xF0\x9F\x98\x80", "plain \u00B0C \u2014 \xF0\x9F\x98\x80"},
        {"a\xFF" "b", "a\uFFFDb"},
        {"\xE2\x82" "x", "\uFFFDx"},          // a cut three-byte sequence is one replacement
        {"\xE2\x82", "\uFFFD"},               // cut at the end
        {"\xC0\xAF", "\uFFFD\uFFFD"},         // an overlong form is never a start
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate: the second byte is out of range
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xF0\x9F\x98" "!", "\uFFFD!"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace korvel::app
