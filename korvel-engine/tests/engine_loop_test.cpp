// The engine thread end to end through the test driver, the repaint ticker and the engine's end.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <fmt/format.h>

#include "capturing_logger.hpp"
#include "engine_driver.hpp"
#include "engine_fixture.hpp"

using namespace korvel;
using namespace korvel::engine;
using namespace korvel::engine::testing;
using namespace std::chrono_literals;

namespace {
// Stops the engine and waits for it when the test ends, however it ends.
struct EngineLoopJoin {
    EngineHandle& e;
    ~EngineLoopJoin() { e.shutdown_and_join(); }
};
}  // namespace

TEST(EngineLoop, CommandsAreHandledStrictlyInOrder) {
    EngineDriver d;
    // A model of the list the engine keeps: opening appends a new id and replaces a known one in place,
    // closing removes it. Any reordering of the commands gives another list or other names.
    std::vector<std::pair<std::string, std::string>> model;
    std::vector<EngineCommand> batch;
    for (int i = 0; i < 400; ++i) {
        const std::string id = fmt::format("c{}", (i * 7) % 11);
        if (i % 5 == 3) {
            batch.push_back(cmd::CloseConnection{id});
            std::erase_if(model, [&](const auto& m) { return m.first == id; });
        } else {
            auto p = tcp_profile(id);
            p.name = fmt::format("n{}", i);
            batch.push_back(cmd::OpenConnectionNoPoll{p});
            auto it = std::find_if(model.begin(), model.end(), [&](const auto& m) { return m.first == id; });
            if (it != model.end()) {
                it->second = p.name;
            } else {
                model.emplace_back(id, p.name);
            }
        }
    }
    // A reader that keeps the shared lock like a view that draws, while the engine writes.
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            d.read([](const SharedState& s) {
                std::size_t n = 0;
                for (const auto& c : s.connections) n += c.profile.name.size();
                return n;
            });
        }
    });
    d.send_all(std::move(batch));
    ASSERT_TRUE(d.settle());
    stop = true;
    reader.join();
    auto got = d.read([](const SharedState& s) {
        std::vector<std::pair<std::string, std::string>> v;
        for (const auto& c : s.connections) v.emplace_back(c.profile.id, c.profile.name);
        return v;
    });
    EXPECT_EQ(got, model);
}

TEST(EngineLoop, OpenConnectionWithPollingOnTriesTheLinkAndShowsItsFailure) {
    EngineDriver d;
    d.send(cmd::OpenConnection{tcp_profile("A")});
    EXPECT_TRUE(d.wait_for([](const SharedState& s) {
        const ConnStatus* c = find_conn_status(s.connections, "A");
        return c && std::holds_alternative<link_state::Failed>(c->link);
    }));
    // The change also reached the window as a repaint request.
    for (int i = 0; i < 5000 && d.repaints() == 0; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_GT(d.repaints(), 0);
}

TEST(EngineLoop, ARepaintThatThrowsIsLoggedAndTheEngineKeepsServing) {
    auto* logger = core::testing::install_capturing_logger();
    auto shared = std::make_shared<EngineShared>();
    auto h = start_engine(
        shared, [] { throw std::runtime_error("window gone"); }, {}, std::make_shared<LinkContext>());
    ASSERT_TRUE(h.ok());
    auto& engine = h.value();
    const EngineLoopJoin join{engine};
    // The first change asks for a repaint, which throws on the engine thread.
    engine.sender.send(cmd::OpenConnectionNoPoll{tcp_profile("A")});
    std::vector<core::testing::Captured> logged;
    for (int i = 0; i < 5000 && logged.empty(); ++i) {
        for (auto& r : logger->take()) {
            if (r.target == "panic") logged.push_back(r);
        }
        if (logged.empty()) std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].level, core::Level::Error);
    EXPECT_NE(logged[0].message.find("window gone"), std::string::npos) << logged[0].message;
    // Later commands are still carried out.
    engine.sender.send(cmd::OpenConnectionNoPoll{tcp_profile("B")});
    bool served = false;
    for (int i = 0; i < 5000 && !served; ++i) {
        served = shared->with_read([](const SharedState& s) { return s.connections.size() == 2; });
        if (!served) std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(served);
}

// The window's maps are still being parsed on another thread when the engine opens the saved
// connections: the engine waits for them and shares them instead of parsing the files again.
TEST(EngineLoop, TheStartUpOpeningsShareTheMapsParsedOnAnotherThread) {
    const std::filesystem::path dir = make_temp_dir("parsed");
    write_file(dir / "m.json", simple_map_json);
    std::promise<ParsedMaps> parsing;
    const std::shared_future<ParsedMaps> parsed = parsing.get_future().share();
    auto shared = std::make_shared<EngineShared>();
    auto h = start_engine(shared, nullptr, dir, std::make_shared<LinkContext>(),
                          [parsed] { return parsed.get(); });
    ASSERT_TRUE(h.ok());
    auto& engine = h.value();
    const EngineLoopJoin join{engine};
    for (const char* id : {"A", "B"})
        engine.sender.send(cmd::OpenConnectionNoPoll{tcp_profile(id, {device(1, "m.json")})});
    engine.sender.send(cmd::SetPolling{false});
    auto map = std::make_shared<core::Map>();
    map->title = "Parsed by the window";
    const std::shared_ptr<const core::Map> given = map;
    std::thread([&] { parsing.set_value(ParsedMaps{{"m.json", given}}); }).join();
    bool opened = false;
    for (int i = 0; i < 5000 && !opened; ++i) {
        opened = shared->with_read([](const SharedState& s) { return s.connections.size() == 2; });
        if (!opened) std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(opened);
    shared->with_read([&](const SharedState& s) {
        for (const ConnStatus& c : s.connections) EXPECT_EQ(c.units.at(0).map, given) << c.profile.id;
        return 0;
    });
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(EngineLoop, DroppingEverySenderEndsTheEngineLikeShutdown) {
    EngineDriver d;
    d.send(cmd::OpenConnectionNoPoll{tcp_profile("A")});
    ASSERT_TRUE(d.settle());
    d.drop_sender();  // joins the engine thread
    // The shared state outlives the engine and keeps what was published.
    EXPECT_EQ(d.read([](const SharedState& s) { return s.connections.size(); }), 1u);
}

TEST(EngineLoop, SendingToAnEndedEngineFails) {
    auto shared = std::make_shared<EngineShared>();
    auto h = start_engine(shared, nullptr, {}, std::make_shared<LinkContext>());
    ASSERT_TRUE(h.ok());
    auto sender = h.value().sender;
    h.value().shutdown_and_join();
    EXPECT_FALSE(sender.send(cmd::SetPolling{true}));
}

// The job's flags live for the whole process, so the job thread may touch them after the test ended.
std::atomic<bool> pending_job_release{false};
std::atomic<bool> pending_job_done{false};

TEST(EngineLoop, ShutdownReturnsWhileABlockingJobIsPending) {
    auto shared = std::make_shared<EngineShared>();
    EngineStart start;
    start.runtime = std::make_unique<asio::io_context>(1);
    auto [tx, rx] = make_channel<EngineCommand>();
    start.commands = std::move(rx);
    start.shared = shared;
    start.context = std::make_shared<LinkContext>();

    // A job that blocks until the test lets it go, as a secret-store prompt might.
    auto pool = std::make_shared<BlockingPool>(start.runtime->get_executor());
    asio::co_spawn(
        *start.runtime,
        [pool]() -> asio::awaitable<void> {
            co_await pool->run<int>([] {
                while (!pending_job_release.load()) std::this_thread::sleep_for(1ms);
                pending_job_done.store(true);
                return 1;
            });
        },
        asio::detached);

    std::promise<void> ended;
    auto ended_f = ended.get_future();
    std::thread engine([s = std::move(start), &ended]() mutable {
        run_engine_thread(std::move(s));
        ended.set_value();
    });
    tx.send(cmd::OpenConnection{tcp_profile("A")});
    tx.send(cmd::Shutdown{});
    const bool in_time = ended_f.wait_for(10s) == std::future_status::ready;
    pending_job_release.store(true);
    engine.join();
    EXPECT_TRUE(in_time);
    for (int i = 0; i < 5000 && !pending_job_done.load(); ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(pending_job_done.load());
    // The job's thread finds the runtime gone and delivers nothing.
    std::this_thread::sleep_for(50ms);
}

TEST(RepaintTicker, ChangesAreCoalescedIntoOneRequestPerSleep) {
    asio::io_context io;
    auto shared = std::make_shared<EngineShared>();
    int repaints = 0;
    auto task = spawn_abortable(io.get_executor(), [&](std::shared_ptr<TaskControl> ctl) {
        return run_repaint_ticker(
            shared, [&] { ++repaints; }, ctl);
    });
    io.poll();
    EXPECT_EQ(repaints, 0);

    // Two changes before the ticker runs: one request.
    shared->with_write([](SharedState&) {});
    shared->with_write([](SharedState&) {});
    ASSERT_TRUE(run_until(io, [&] { return repaints == 1; }));
    // More changes while it sleeps: exactly one more request once the sleep is over.
    for (int i = 0; i < 5; ++i) shared->with_write([](SharedState&) {});
    EXPECT_EQ(repaints, 1);
    ASSERT_TRUE(run_until(io, [&] { return repaints == 2; }));
    // No change, no request.
    io.restart();
    io.run_for(60ms);
    EXPECT_EQ(repaints, 2);
    // A change after a quiet spell is answered again.
    shared->with_write([](SharedState&) {});
    ASSERT_TRUE(run_until(io, [&] { return repaints == 3; }));

    task.abort();
    ASSERT_TRUE(run_until(io, [&] { return task.finished(); }));
    shared->with_write([](SharedState&) {});
    io.restart();
    io.run_for(30ms);
    EXPECT_EQ(repaints, 3);
}

TEST(EngineLoop, TheEngineThreadIsNamed) {
    EngineDriver d;
    ASSERT_TRUE(d.settle());
    bool found = false;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        found = found || name == "korvel-engine";
    }
    EXPECT_TRUE(found);
}

TEST(EngineLoop, EachSenderThreadKeepsItsOwnOrder) {
    EngineDriver d;
    constexpr int threads = 4;
    constexpr int per_thread = 150;
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t) {
        senders.emplace_back([&d, t] {
            // Every thread renames its own connection; the last name it sent must win.
            for (int i = 0; i < per_thread; ++i) {
                auto p = tcp_profile(fmt::format("t{}", t));
                p.name = fmt::format("{}", i);
                d.send(cmd::OpenConnectionNoPoll{p});
            }
        });
    }
    for (auto& s : senders) s.join();
    ASSERT_TRUE(d.settle());
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(d.read([t](const SharedState& s) {
            const ConnStatus* c = find_conn_status(s.connections, fmt::format("t{}", t));
            return c ? c->profile.name : std::string();
        }),
                  fmt::format("{}", per_thread - 1));
    }
}
