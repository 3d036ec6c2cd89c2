// The command table: what each engine command does to the entries, the tasks and the shared state.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "engine_fixture.hpp"
#include "links_support.hpp"

#include "recorder.hpp"

using namespace korvel;
using namespace korvel::engine;
using namespace korvel::engine::testing;

namespace {

// An entry whose task is the test: its commands are read from the channel.
struct Probe {
    Receiver<ConnCommand> rx;
    // Takes whatever is queued and stops at the first empty try_recv, so it never waits. A second
    // drain sees only what was sent after the first one, which the scan test relies on to check
    // one command at a time.
    std::vector<ConnCommand> drain() {
        std::vector<ConnCommand> out;
        while (auto c = rx.try_recv()) out.push_back(std::move(*c));
        return out;
    }
};

// Puts the entry straight into st.connections without an open command, so there is no status row
// for it in the shared state. Ids are not checked, which lets a test add two entries called "A".
// With with_task false the entry still has its command channel but its task handle stays
// default-constructed.
Probe add_probe(EngineState& st, ConnectionProfile profile, bool with_task = true) {
    auto [tx, rx] = make_channel<ConnCommand>();
    ConnSession e;
    e.profile = std::move(profile);
    e.commands = tx;
    // The control block is new and no coroutine runs behind it, so nothing but the test takes
    // commands from the channel.
    if (with_task) e.task = TaskHandle(std::make_shared<TaskControl>());
    st.connections.push_back(std::move(e));
    return Probe{std::move(rx)};
}

template <typename T>
bool is(const ConnCommand& c) {
    return std::holds_alternative<T>(c);
}

}  // namespace

// Both engine commands become the same ReadNow for the task. The units 3 and 4 tell which message
// came from which command and show that the order is kept.
TEST_F(EngineFixture, ReadNowAndRetryNowReachTheTaskAlike) {
    auto p = add_probe(st, tcp_profile("A"));
    run(cmd::ReadUnitNow{"A", 3});
    run(cmd::RetryUnitNow{"A", 4});
    auto got = p.drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(std::get<conn_command::ReadNow>(got[0]).unit, 3);
    EXPECT_EQ(std::get<conn_command::ReadNow>(got[1]).unit, 4);
}

// Two entries share the id "A", and only the first in the list may receive anything. Seven
// commands are sent but six arrive, because "nobody" matches no entry. Connect reaches a TCP task
// as RetryNow; the other commands keep their own kind and their values.
TEST_F(EngineFixture, CommandsAreTranslatedForTheFirstEntryWithTheId) {
    auto a = add_probe(st, tcp_profile("A"));
    auto a2 = add_probe(st, tcp_profile("A"));
    run(cmd::Connect{"A"});
    run(cmd::Disconnect{"A"});
    run(cmd::SetUnitEnabled{"A", 2, false});
    run(cmd::SetUnitInterval{"A", 2, 750});
    run(cmd::WriteRegister{"A", 2, 5, 99, {1, 2}});
    run(cmd::WriteBlocks{"A", 100, {BlockWriteItem{{7}, 10, 2}}});
    run(cmd::Connect{"nobody"});
    auto got = a.drain();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_TRUE(is<conn_command::RetryNow>(got[0]));
    EXPECT_TRUE(is<conn_command::Disconnect>(got[1]));
    auto& en = std::get<conn_command::SetUnitEnabled>(got[2]);
    EXPECT_EQ(en.unit, 2);
    EXPECT_FALSE(en.enabled);
    EXPECT_EQ(std::get<conn_command::SetUnitInterval>(got[3]).interval_ms, 750u);
    auto& w = std::get<conn_command::WriteRegister>(got[4]);
    EXPECT_EQ(w.reg, 5u);
    EXPECT_EQ(w.request_id, 99u);
    EXPECT_EQ(w.words, (std::vector<std::uint16_t>{1, 2}));
    auto& b = std::get<conn_command::WriteBlocks>(got[5]);
    EXPECT_EQ(b.request_id, 100u);
    EXPECT_EQ(b.blocks, (std::vector<BlockWriteItem>{BlockWriteItem{{7}, 10, 2}}));
    // The second "A" must stay empty; a lookup that went on after its first match would fill this
    // channel as well.
    EXPECT_TRUE(a2.drain().empty());
}

// B has a channel but no task, and it must get nothing: the task handle decides who is told, not
// the presence of a channel. The flag in the engine state changes as well, because connections
// opened later take it from there.
TEST_F(EngineFixture, SetPollingReachesEveryEntryWithATask) {
    auto a = add_probe(st, tcp_profile("A"));
    auto b = add_probe(st, tcp_profile("B"), false);
    auto c = add_probe(st, tcp_profile("C"));
    run(cmd::SetPolling{false});
    EXPECT_FALSE(st.polling);
    for (auto* p : {&a, &c}) {
        auto got = p->drain();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_FALSE(std::get<conn_command::SetPolling>(got[0]).on);
    }
    EXPECT_TRUE(b.drain().empty());
}

// The cancel goes to the connection named in the shared scan state, which need not be the one that
// is to scan next. With A scanning and a start for B, A gets CancelScan and B gets StartScan.
TEST_F(EngineFixture, StartScanCancelsTheRunningScanFirst) {
    auto a = add_probe(st, tcp_profile("A"));
    auto b = add_probe(st, tcp_profile("B"));
    // The probes never run a scan, so its state is planted by hand. Nobody clears it afterwards
    // either, so A still counts as the scanning connection in the steps that follow.
    shared->with_write([](SharedState& s) {
        ScanState scan;
        scan.connection_id = "A";
        scan.running = true;
        s.scan = scan;
    });
    run(cmd::StartScan{"B", scan_params::UnitIds{1, 10, true, 50}});
    auto got_a = a.drain();
    auto got_b = b.drain();
    ASSERT_EQ(got_a.size(), 1u);
    EXPECT_TRUE(is<conn_command::CancelScan>(got_a[0]));
    ASSERT_EQ(got_b.size(), 1u);
    EXPECT_EQ(std::get<conn_command::StartScan>(got_b[0]).params,
              ScanParams(scan_params::UnitIds{1, 10, true, 50}));

    // The same connection scanning: its cancel comes before its new start.
    run(cmd::StartScan{"A", scan_params::AddressRanges{1, 100, 8}});
    got_a = a.drain();
    ASSERT_EQ(got_a.size(), 2u);
    EXPECT_TRUE(is<conn_command::CancelScan>(got_a[0]));
    EXPECT_TRUE(is<conn_command::StartScan>(got_a[1]));

    // CancelScan carries no id; the engine finds the receiver through the scan state, which still
    // names A.
    run(cmd::CancelScan{});
    got_a = a.drain();
    ASSERT_EQ(got_a.size(), 1u);
    EXPECT_TRUE(is<conn_command::CancelScan>(got_a[0]));

    // Without a scan state the command has no receiver and is dropped. EngineDriver::settle uses
    // CancelScan as its marker for this reason. The last drain of B also covers the steps since
    // its first one: none of them sent B anything.
    shared->with_write([](SharedState& s) { s.scan.reset(); });
    run(cmd::CancelScan{});
    EXPECT_TRUE(a.drain().empty());
    EXPECT_TRUE(b.drain().empty());
}

// For a simulator entry, Connect does what StartSimulator does, so S and T are started through
// different commands and both publish their failure as a Failed link. S fails at the bind, T
// already at its map file name.
TEST_F(EngineFixture, ConnectOnASimulatorConnectionGoesToTheSimulatorSide) {
    write_file(dir / "m.json", simple_map_json);
    // S cannot start: its TCP port is taken and it has no RTU side.
    asio::ip::tcp::acceptor taken(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    ConnectionProfile s_profile = sim_profile("S", "m.json");
    auto& s_sim = std::get<SimulatorTransport>(s_profile.transport);
    s_sim.rtu = false;
    // The acceptor asked for port 0, so the system chose a free one, and it holds that port until
    // the test ends. S is given the same port, which makes its bind fail without relying on a
    // fixed number.
    s_sim.tcp_bind = fmt::format("127.0.0.1:{}", taken.local_endpoint().port());
    run(cmd::OpenConnectionNoPoll{s_profile});
    run(cmd::OpenConnectionNoPoll{sim_profile("T", "../m.json")});
    ASSERT_EQ(st.connections.size(), 2u);
    // A simulator entry has neither a command channel nor a task, so Connect cannot be passed on
    // as it is for a TCP entry.
    EXPECT_FALSE(st.connections[0].commands.has_value());
    EXPECT_FALSE(st.connections[0].task.valid());

    run(cmd::Connect{"S"});
    run(cmd::StartSimulator{"T"});
    auto s = with_status("S", [](const ConnStatus& c) { return c.link; });
    ASSERT_TRUE(std::holds_alternative<link_state::Failed>(s));
    // The reason is built from the error code instead of being spelled out, because the wording of
    // system messages differs between platforms.
    EXPECT_EQ(std::get<link_state::Failed>(s).text,
              "simulator: " + std::make_error_code(std::errc::address_in_use).message());
    EXPECT_FALSE(std::get<link_state::Failed>(s).hint.has_value());
    auto t = with_status("T", [](const ConnStatus& c) { return c.link; });
    ASSERT_TRUE(std::holds_alternative<link_state::Failed>(t));
    EXPECT_EQ(std::get<link_state::Failed>(t).text, "\"../m.json\" is not a map file name");

    // Nothing runs, so stopping and the value commands change nothing.
    const auto before = revision();
    run(cmd::Disconnect{"S"});
    run(cmd::SimSetNumber{"S", 0, 5.0});
    run(cmd::SimSetGenerator{"S", 0, Generator{GeneratorKind::Ramp, 0, 60}});
    run(cmd::SimSetFaults{"S", SimFaults{}});
    // The revision is compared because it would also move if a command published without changing
    // a value. CloseConnection and ClearFrames do exactly that for an unknown id; these commands
    // must not.
    EXPECT_EQ(revision(), before);
    EXPECT_TRUE(shared->with_read([](const SharedState& st2) { return st2.simulators.empty(); }));
}

// Closing S has to clean up in five places: its entry, its status row, its simulator row, its
// notices and the scan state that names it. What belongs to A stays, including A's notice in the
// same list.
TEST_F(EngineFixture, CloseConnectionRemovesEveryRowOfTheIdAndAlwaysBumps) {
    run(cmd::OpenConnectionNoPoll{tcp_profile("A")});
    run(cmd::OpenConnectionNoPoll{sim_profile("S", "m.json")});
    // S is only opened, never started, so the rows that a running simulator or a scan would leave
    // are written by hand.
    shared->with_write([](SharedState& s) {
        SimStatus sim;
        sim.connection_id = "S";
        s.simulators.push_back(sim);
        s.notices.push_back(SimNotice{"S", "RTU is not available (x): serving Modbus TCP only"});
        s.notices.push_back(SimNotice{"A", "other"});
        ScanState scan;
        scan.connection_id = "S";
        s.scan = scan;
    });
    run(cmd::CloseConnection{"S"});
    EXPECT_EQ(status_ids(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(entry_ids(), (std::vector<std::string>{"A"}));
    shared->with_read([](const SharedState& s) {
        EXPECT_TRUE(s.simulators.empty());
        EXPECT_EQ(s.notices.size(), 1u);
        // EXPECT_EQ goes on after a failure, so this check keeps index 0 from being read out of an
        // empty vector. ASSERT_EQ would not compile here, because it returns void and the lambda
        // returns an int.
        if (!s.notices.empty()) {
            EXPECT_EQ(s.notices[0].connection_id, "A");
        }
        EXPECT_FALSE(s.scan.has_value());
        return 0;
    });
    const auto before = revision();
    // Takes the signal left by the earlier commands. Otherwise the check after the next command
    // would pass even if that command had signalled nothing.
    shared->changed.try_take();
    run(cmd::CloseConnection{"nobody"});
    EXPECT_EQ(revision(), before + 1);
    EXPECT_TRUE(shared->changed.try_take());
}

// Clearing drops the stored frames but not the count of exchanges. Numbers are given out from that
// count, so a frame recorded after the clear goes on from 4 and does not start again at 1.
TEST_F(EngineFixture, ClearFramesEmptiesTheRingKeepsTheCounterAndAlwaysBumps) {
    run(cmd::OpenConnectionNoPoll{tcp_profile("A")});
    shared->with_write([](SharedState& s) {
        auto& c = s.connections[0];
        for (int i = 0; i < 3; ++i) {
            FrameRecord r;
            // The count is raised before it is used, so the three frames get 1, 2 and 3 and the
            // counter ends at 3.
            r.seq = ++c.exchanges;
            c.frames.push(r);
        }
    });
    run(cmd::ClearFrames{"A"});
    EXPECT_TRUE(with_status("A", [](const ConnStatus& c) { return c.frames.empty() && c.exchanges == 3; }));

    const auto [rev, at] =
        shared->with_read([](const SharedState& s) { return std::make_pair(s.revision, s.changed_at); });
    shared->changed.try_take();
    // The check below wants a strictly later changed_at. Without the pause both stamps could be
    // taken within the same clock reading and be equal.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    run(cmd::ClearFrames{"nobody"});
    shared->with_read([&, rev = rev, at = at](const SharedState& s) {
        EXPECT_EQ(s.revision, rev + 1);
        EXPECT_GT(s.changed_at, at);
        return 0;
    });
    EXPECT_TRUE(shared->changed.try_take());
}

// Each failed start must leave no recording info and no recorder. An unknown id publishes nothing
// at all, while a folder that cannot be used publishes a status text that says why.
TEST_F(EngineFixture, StartRecordingPublishesItsFailureAndNeverAFalseStart) {
    run(cmd::OpenConnectionNoPoll{tcp_profile("A")});
    const auto before = revision();
    run(cmd::StartRecording{"nobody", dir / "rec"});
    EXPECT_EQ(revision(), before) << "no recorder to stop and no entry: nothing is published";

    // A plain file where the folder should be.
    write_file(dir / "rec", "x");
    run(cmd::StartRecording{"A", dir / "rec"});
    shared->with_read([&](const SharedState& s) {
        EXPECT_FALSE(s.recording.has_value());
        const std::string prefix = "cannot record in " + (dir / "rec").string() + ": ";
        // rfind with position 0 can match only at the start, so a result of 0 means that the text
        // begins with the prefix. A missing status counts as empty text and fails the check
        // instead of throwing. The size check after it makes sure that a reason follows the
        // prefix.
        EXPECT_EQ(s.recording_status.value_or("").rfind(prefix, 0), 0u) << s.recording_status.value_or("");
        EXPECT_GT(s.recording_status.value_or("").size(), prefix.size());
        return 0;
    });
    // The recorder has a mutex of its own, apart from the lock that with_read takes, so it is
    // looked at in a separate step.
    std::lock_guard lock(shared->recorder_mutex);
    EXPECT_EQ(shared->recorder, nullptr);
}

// The stop is reached by closing the connection that is being recorded. finish() returns "disk
// full", and this appears in the status as "recording: disk full" while the recording info is
// removed.
TEST_F(EngineFixture, StopRecordingPublishesTheStoredError) {
    struct FailingRecorder : Recorder {
        std::optional<std::string> finish() override { return std::string("disk full"); }
    };
    auto rec = std::make_unique<FailingRecorder>();
    rec->connection_id = "A";
    {
        // The inner block gives the mutex back before the commands run, so it is not still held
        // when CloseConnection gets to the recorder.
        std::lock_guard lock(shared->recorder_mutex);
        shared->recorder = std::move(rec);
    }
    shared->with_write([](SharedState& s) { s.recording = RecordingInfo{"A", "/tmp/rec", 1, 0, 0}; });
    run(cmd::OpenConnectionNoPoll{tcp_profile("A")});
    run(cmd::CloseConnection{"A"});
    shared->with_read([](const SharedState& s) {
        EXPECT_FALSE(s.recording.has_value());
        EXPECT_EQ(s.recording_status, "recording: disk full");
        return 0;
    });
}

// One WriteRegister and a WriteBlocks with two items give three outcomes, one for each item, and
// both items carry the request id 43. The list keeps the order in which the writes were sent.
TEST_F(EngineFixture, WritesToAnUnreachableDeviceAreReportedNotWritten) {
    write_file(dir / "m.json", R"({"title": "W", "registers": [)"
                               R"({"address": 0, "name": "a", "type": "uint16", "writable": true},)"
                               R"({"address": 1, "name": "b", "type": "uint16", "writable": true}]})");
    auto profile = tcp_profile("A", {device(1, "m.json")});
    std::get<TcpTransport>(profile.transport).port = korvel::engine::testing::closed_port();
    run(cmd::OpenConnectionNoPoll{profile});
    // The third value is an index into the map's registers, not an address. Index 1 is "b", so the
    // outcome reports address 1.
    run(cmd::WriteRegister{"A", 1, 1, 42, {7}});
    run(cmd::WriteBlocks{"A", 43, {BlockWriteItem{{1, 2}, 0, 1}, BlockWriteItem{{3}, 1, 1}}});
    auto outcomes = [&] { return with_status("A", [](const ConnStatus& c) { return c.write_outcomes; }); };
    // The writes are accepted, open the link, and fail with the reason when it cannot be opened.
    ASSERT_TRUE(korvel::engine::testing::step_until(
        [&] { poll(); },
        [&] {
            auto o = outcomes();
            // Three entries alone are not enough, since an accepted write can be listed as Pending
            // before its result is known. The checks below need the final outcomes.
            return o.size() == 3 && std::none_of(o.begin(), o.end(), [](const WriteOutcomeEntry& e) {
                       return std::holds_alternative<write_outcome::Pending>(e.outcome);
                   });
        }));
    auto list = outcomes();
    EXPECT_EQ(list[0].request_id, 42u);
    EXPECT_EQ(list[0].address, 1);
    EXPECT_EQ(list[0].words, (std::vector<std::uint16_t>{7}));
    EXPECT_EQ(list[1].request_id, 43u);
    EXPECT_EQ(list[1].address, 0);
    EXPECT_EQ(list[2].address, 1);
    for (const auto& o : list) {
        ASSERT_TRUE(std::holds_alternative<write_outcome::NotWritten>(o.outcome));
        EXPECT_TRUE(
            std::get<write_outcome::NotWritten>(o.outcome).text.starts_with("not connected: 127.0.0.1:"))
            << std::get<write_outcome::NotWritten>(o.outcome).text;
    }
}

// Register indexes 0 to 3 are the coil, the holding register, the float and the input register;
// index 9 does not exist. The coil is written with code 5, one holding word with 6, the two words
// of the float with 16. A block write uses 16 even for a single word, and the two refused writes
// carry 0.
TEST_F(EngineFixture, EachWriteOutcomeCarriesTheFunctionCodeOfItsRequest) {
    // A coil and a holding register share address 0: only the function code tells their writes apart.
    write_file(dir / "m.json",
               R"({"title": "W", "registers": [)"
               R"({"address": 0, "name": "c", "kind": "coil", "type": "bool", "writable": true},)"
               R"({"address": 0, "name": "h", "type": "uint16", "writable": true},)"
               R"({"address": 2, "name": "f", "type": "float32", "writable": true},)"
               R"({"address": 5, "name": "i", "kind": "input", "type": "uint16"}]})");
    auto profile = tcp_profile("A", {device(1, "m.json")});
    std::get<TcpTransport>(profile.transport).port = korvel::engine::testing::closed_port();
    run(cmd::OpenConnectionNoPoll{profile});
    run(cmd::WriteRegister{"A", 1, 0, 1, {1}});
    run(cmd::WriteRegister{"A", 1, 1, 2, {7}});
    run(cmd::WriteRegister{"A", 1, 2, 3, {1, 2}});
    run(cmd::WriteRegister{"A", 1, 3, 4, {9}});  // an input register: refused
    run(cmd::WriteRegister{"A", 1, 9, 5, {9}});  // no such register: refused
    run(cmd::WriteBlocks{"A", 6, {BlockWriteItem{{3}, 0, 1}}});
    auto outcomes = [&] { return with_status("A", [](const ConnStatus& c) { return c.write_outcomes; }); };
    // This waits for the number of entries and not for their end, so the function code has to be
    // right as soon as an entry is listed.
    ASSERT_TRUE(korvel::engine::testing::step_until([&] { poll(); }, [&] { return outcomes().size() == 6; }));
    // Pairs of request id and function code in the order of sending. The refused requests 4 and 5
    // keep their place between the others although they never go to the device.
    const std::vector<std::pair<std::uint64_t, std::uint8_t>> want = {{1, 5}, {2, 6}, {3, 16},
                                                                      {4, 0}, {5, 0}, {6, 16}};
    auto list = outcomes();
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(list[i].request_id, want[i].first);
        EXPECT_EQ(list[i].function_code, want[i].second) << "request " << want[i].first;
    }
    EXPECT_EQ(list[0].address, 0);
    EXPECT_EQ(list[1].address, 0);
}

// Index 0 is a writable coil, so its address 4 and function code 5 are known although the
// connection refuses the write. This differs from a write to an input register, which is reported
// with code 0.
TEST_F(EngineFixture, ARefusedWriteOnAReadOnlyConnectionKeepsItsFunctionCode) {
    write_file(dir / "m.json",
               R"({"title": "W", "registers": [)"
               R"({"address": 4, "name": "c", "kind": "coil", "type": "bool", "writable": true}]})");
    auto profile = tcp_profile("A", {device(1, "m.json")});
    profile.read_only = true;
    std::get<TcpTransport>(profile.transport).port = korvel::engine::testing::closed_port();
    run(cmd::OpenConnectionNoPoll{profile});
    run(cmd::WriteRegister{"A", 1, 0, 8, {1}});
    auto outcomes = [&] { return with_status("A", [](const ConnStatus& c) { return c.write_outcomes; }); };
    // The wait ends once a single entry exists, and that entry must already be NotWritten, so a
    // refused write does not pass through Pending.
    ASSERT_TRUE(korvel::engine::testing::step_until([&] { poll(); }, [&] { return outcomes().size() == 1; }));
    const auto list = outcomes();
    EXPECT_EQ(list[0].address, 4);
    EXPECT_EQ(list[0].function_code, 5);
    EXPECT_TRUE(std::holds_alternative<write_outcome::NotWritten>(list[0].outcome));
}

TEST_F(EngineFixture, ShutdownStopsEveryTaskAndDropsTheState) {
    run(cmd::OpenConnectionNoPoll{tcp_profile("A")});
    run(cmd::OpenConnectionNoPoll{tcp_profile("B")});
    std::vector<TaskHandle> tasks;
    // The handles are copied first because engine_shutdown empties st.connections, and the tasks
    // could not be asked afterwards.
    for (auto& e : st.connections) tasks.push_back(e.task);
    // A false result tells the caller to stop taking commands. Stopping the tasks and dropping the
    // maps and the shared state is the work of engine_shutdown, which is called separately.
    EXPECT_FALSE(run(cmd::Shutdown{}));
    engine_shutdown(st);
    poll();
    for (auto& t : tasks) EXPECT_TRUE(t.finished());
    EXPECT_TRUE(st.connections.empty());
    EXPECT_TRUE(st.map_cache.empty());
    EXPECT_EQ(st.shared, nullptr);
}
