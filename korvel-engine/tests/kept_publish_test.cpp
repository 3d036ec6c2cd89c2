// Publishing while a reader holds the shared state's lock: the engine keeps what it cannot write yet and
// applies it, whole and in order, once the lock is free; its thread never waits for the reader.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine_driver.hpp"
#include "engine_fixture.hpp"

namespace korvel::engine {
namespace {

using namespace std::chrono_literals;
using testing::EngineDriver;

// Holds the read lock on its own thread from construction until release().
class KeptReader {
  public:
    explicit KeptReader(EngineShared& shared) {
        thread_ = std::thread([this, &shared] {
            auto lock = shared.read_lock();
            revision_at_hold_ = shared.state_unlocked().revision;
            std::unique_lock l(mu_);
            held_ = true;
            cv_.notify_all();
            cv_.wait(l, [&] { return release_; });
            revision_at_release_ = shared.state_unlocked().revision;
        });
        std::unique_lock l(mu_);
        cv_.wait(l, [&] { return held_; });
    }
    ~KeptReader() { release(); }
    KeptReader(const KeptReader&) = delete;
    KeptReader& operator=(const KeptReader&) = delete;
    void release() {
        {
            std::lock_guard l(mu_);
            release_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    std::uint64_t revision_at_hold() const { return revision_at_hold_; }
    std::uint64_t revision_at_release() const { return revision_at_release_; }

  private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool held_ = false;
    bool release_ = false;
    std::uint64_t revision_at_hold_ = 0;
    std::uint64_t revision_at_release_ = 0;
    std::thread thread_;
};

SharedState kept_state_with(std::initializer_list<const char*> ids) {
    SharedState s;
    for (const char* id : ids) {
        ConnStatus c;
        c.profile.id = id;
        c.units.resize(1);
        s.connections.push_back(std::move(c));
    }
    return s;
}

// A change that counts an exchange on connection `id`, the way the engine's exchange publish does.
auto kept_count_exchange(std::string id) {
    return [id = std::move(id)](SharedState& s) {
        ConnStatus* c = find_conn_status(s.connections, id);
        mark_changed(s, *c);
        c->exchanges += 1;
        FrameRecord rec;
        rec.seq = c->exchanges;
        c->frames.push(std::move(rec));
    };
}

TEST(KeptPublish, AFreeLockIsWrittenAtOnce) {
    EngineShared shared;
    shared.with_write([](SharedState& s) { s = kept_state_with({"A"}); });
    shared.changed.try_take();
    const auto change = kept_count_exchange("A");
    bool kept = false;
    EXPECT_TRUE(shared.write_or_keep([&](SharedState& s) { change(s); }, [&] {
        kept = true;
        return change;
    }));
    EXPECT_FALSE(kept);
    EXPECT_FALSE(shared.has_kept());
    EXPECT_TRUE(shared.changed.try_take());
    shared.with_read([](const SharedState& s) {
        EXPECT_EQ(s.revision, 2u);
        EXPECT_EQ(s.connections[0].exchanges, 1u);
        EXPECT_EQ(s.connections[0].revision, 2u);
    });
}

// Kept changes wait for the reader, then go in first, in order, each with its own revision, before a
// blocking write that follows them.
TEST(KeptPublish, KeptChangesAreAppliedInOrderBeforeTheNextBlockingWrite) {
    EngineShared shared;
    shared.with_write([](SharedState& s) { s = kept_state_with({"A", "B"}); });
    shared.changed.try_take();
    shared.kept.try_take();
    {
        KeptReader reader(shared);
        for (const char* id : {"A", "B", "A"}) {
            const auto change = kept_count_exchange(id);
            EXPECT_FALSE(shared.write_or_keep([&](SharedState& s) { change(s); }, [&] { return change; }));
        }
        EXPECT_TRUE(shared.has_kept());
        EXPECT_TRUE(shared.kept.try_take());
        EXPECT_FALSE(shared.changed.try_take());
        EXPECT_FALSE(shared.try_apply_kept());
        reader.release();
        EXPECT_EQ(reader.revision_at_release(), reader.revision_at_hold());
    }
    // The acknowledgement of a command reads what the kept changes wrote.
    const auto seen = shared.with_write([](SharedState& s) {
        ConnStatus* a = find_conn_status(s.connections, "A");
        mark_changed(s, *a);
        return std::pair{a->exchanges, s.revision};
    });
    EXPECT_EQ(seen.first, 2u);
    EXPECT_EQ(seen.second, 4u);  // 1 + three kept changes, before this one's own bump
    EXPECT_FALSE(shared.has_kept());
    EXPECT_TRUE(shared.changed.try_take());
    shared.with_read([](const SharedState& s) {
        EXPECT_EQ(s.revision, 5u);
        const ConnStatus& a = s.connections[0];
        const ConnStatus& b = s.connections[1];
        EXPECT_EQ(b.exchanges, 1u);
        EXPECT_EQ(b.revision, 3u);
        EXPECT_EQ(a.revision, 5u);
        ASSERT_EQ(a.frames.records.size(), 2u);
        EXPECT_EQ(a.frames.records[0].seq, 1u);
        EXPECT_EQ(a.frames.records[1].seq, 2u);
    });
}

TEST(KeptPublish, AWriteOrKeepAfterTheReaderLeftAppliesTheKeptOnesFirst) {
    EngineShared shared;
    shared.with_write([](SharedState& s) { s = kept_state_with({"A"}); });
    {
        KeptReader reader(shared);
        const auto first = kept_count_exchange("A");
        EXPECT_FALSE(shared.write_or_keep([&](SharedState& s) { first(s); }, [&] { return first; }));
    }
    // The second change sees the first one applied: its frame is the second.
    const auto second = [](SharedState& s) {
        ConnStatus* c = find_conn_status(s.connections, "A");
        EXPECT_EQ(c->exchanges, 1u);
        kept_count_exchange("A")(s);
    };
    EXPECT_TRUE(shared.write_or_keep(second, [&] { return second; }));
    shared.with_read([](const SharedState& s) {
        EXPECT_EQ(s.revision, 3u);
        EXPECT_EQ(s.connections[0].exchanges, 2u);
    });
    EXPECT_TRUE(shared.try_apply_kept());
}

// A reader that does not let go makes the engine wait once the kept list is full, instead of keeping more.
TEST(KeptPublish, PastTheLimitAChangeWaitsForTheReader) {
    EngineShared shared;
    shared.with_write([](SharedState& s) { s = kept_state_with({"A"}); });
    const auto change = kept_count_exchange("A");
    bool last_applied = false;
    {
        KeptReader reader(shared);
        for (std::size_t i = 0; i < EngineShared::kept_limit; ++i) {
            ASSERT_FALSE(shared.write_or_keep([&](SharedState& s) { change(s); }, [&] { return change; }));
        }
        std::thread writer(
            [&] { last_applied = shared.write_or_keep([&](SharedState& s) { change(s); }, [&] { return change; }); });
        reader.release();
        writer.join();
        EXPECT_EQ(reader.revision_at_release(), reader.revision_at_hold());
    }
    EXPECT_TRUE(last_applied);
    EXPECT_FALSE(shared.has_kept());
    shared.with_read([](const SharedState& s) {
        const ConnStatus& a = s.connections[0];
        EXPECT_EQ(a.exchanges, EngineShared::kept_limit + 1);
        EXPECT_EQ(s.revision, EngineShared::kept_limit + 2);
        EXPECT_EQ(a.revision, s.revision);
        for (std::size_t i = 1; i < a.frames.records.size(); ++i)
            EXPECT_EQ(a.frames.records[i].seq, a.frames.records[i - 1].seq + 1);
    });
}

// A Modbus TCP device on 127.0.0.1 served from its own thread: every read answers the address as the value
// of each word. Counts the replies it sent.
class KeptDevice {
  public:
    KeptDevice() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listen_, 4) == 0 &&
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            port_ = ntohs(a.sin_port);
        }
        thread_ = std::thread([this] { serve(); });
    }
    ~KeptDevice() {
        stop_ = true;
        thread_.join();
        ::close(listen_);
    }
    KeptDevice(const KeptDevice&) = delete;
    KeptDevice& operator=(const KeptDevice&) = delete;
    std::uint16_t port() const { return port_; }
    std::uint64_t replies() const { return replies_.load(); }

  private:
    // Waits up to 50 ms for `fd` to be readable, so that the stop flag is seen.
    bool readable(int fd) const {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 50) > 0;
    }
    void serve() {
        int fd = -1;
        while (!stop_ && fd < 0) {
            if (readable(listen_)) fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        }
        std::vector<std::uint8_t> rx;
        std::uint8_t buf[512];
        while (!stop_ && fd >= 0) {
            if (!readable(fd)) continue;
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            rx.insert(rx.end(), buf, buf + n);
            while (rx.size() >= 6 && rx.size() >= 6u + ((rx[4] << 8) | rx[5])) {
                const std::size_t len = 6u + ((rx[4] << 8) | rx[5]);
                std::vector<std::uint8_t> req(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(len));
                rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(len));
                const std::uint8_t f = req[7];
                const auto addr = static_cast<std::uint16_t>((req[8] << 8) | req[9]);
                const auto qty = static_cast<std::uint16_t>((req[10] << 8) | req[11]);
                std::vector<std::uint8_t> pdu;
                if (f == 3 || f == 4) {
                    pdu = {f, static_cast<std::uint8_t>(qty * 2)};
                    for (std::uint16_t i = 0; i < qty; ++i) {
                        const auto v = static_cast<std::uint16_t>(addr + i);
                        pdu.push_back(static_cast<std::uint8_t>(v >> 8));
                        pdu.push_back(static_cast<std::uint8_t>(v));
                    }
                } else {
                    pdu.assign(req.begin() + 7, req.begin() + 12);
                }
                std::vector<std::uint8_t> reply{req[0], req[1], 0, 0, 0, static_cast<std::uint8_t>(pdu.size() + 1),
                                                req[6]};
                reply.insert(reply.end(), pdu.begin(), pdu.end());
                if (::write(fd, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) break;
                replies_ += 1;
            }
        }
        if (fd >= 0) ::close(fd);
    }

    int listen_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> replies_{0};
    std::thread thread_;
};

class KeptPolling : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(device.port(), 0);
        testing::write_file(maps / "m.json", R"({"title": "M", "registers": [)"
                                             R"({"address": 7, "name": "r", "type": "uint16", "writable": true}]})");
        driver = std::make_unique<EngineDriver>(maps);
        ConnectionProfile p = testing::tcp_profile("C", {testing::device(1, "m.json")});
        std::get<TcpTransport>(p.transport).port = device.port();
        p.interval_ms = 1;
        p.timeout_ms = 5000;
        driver->send(cmd::OpenConnection{p});
        ASSERT_TRUE(driver->wait_for([](const SharedState& s) { return ok_polls(s) >= 5; }, 20s));
    }
    void TearDown() override { std::filesystem::remove_all(maps); }

    static std::uint64_t ok_polls(const SharedState& s) {
        return s.connections.empty() || s.connections[0].units.empty() ? 0 : s.connections[0].units[0].stats.ok;
    }
    // Waits (bounded) until the device has answered `n` more requests.
    bool device_answers(std::uint64_t n) {
        const std::uint64_t from = device.replies();
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (device.replies() < from + n) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // Every exchange is there once, in order, and every poll's reading with it.
    static void expect_whole_and_in_order(const SharedState& s, std::uint64_t at_least) {
        const ConnStatus& c = s.connections[0];
        EXPECT_GE(c.exchanges, at_least);
        const auto& records = c.frames.records;
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().seq, c.exchanges);
        for (std::size_t i = 1; i < records.size(); ++i) {
            EXPECT_EQ(records[i].seq, records[i - 1].seq + 1);
            EXPECT_LE(records[i - 1].start_us, records[i].start_us);
        }
        const UnitStatus& u = c.units[0];
        EXPECT_EQ(u.stats.ok, c.exchanges);
        ASSERT_EQ(u.values.size(), 1u);
        EXPECT_TRUE(u.values[0].present);
        EXPECT_EQ(u.values[0].words[0], 7);
        EXPECT_EQ(u.revision, c.revision);
        EXPECT_LE(c.revision, s.revision);
    }

    std::filesystem::path maps = testing::make_temp_dir("kept");
    KeptDevice device;
    std::unique_ptr<EngineDriver> driver;
};

TEST_F(KeptPolling, TheEngineGoesOnPollingWhileAReaderHoldsTheLock) {
    std::uint64_t answered = 0;
    {
        KeptReader reader(driver->shared());
        // Requests keep going out and being answered while nothing can be written.
        ASSERT_TRUE(device_answers(20));
        answered = device.replies();
        reader.release();
        EXPECT_EQ(reader.revision_at_release(), reader.revision_at_hold());
    }
    // Everything answered while the reader held the lock is published once it let go, without any other
    // publish having to come (polling is off before the wait).
    driver->send(cmd::SetPolling{false});
    ASSERT_TRUE(driver->settle());
    ASSERT_TRUE(driver->wait_for([&](const SharedState& s) { return s.connections[0].exchanges >= answered; }));
    const std::uint64_t last = device.replies();
    ASSERT_TRUE(driver->wait_for([&](const SharedState& s) { return s.connections[0].exchanges == last; }));
    driver->read([&](const SharedState& s) {
        expect_whole_and_in_order(s, answered);
    });
}

// A write's acknowledgement is published with a blocking write: it waits for the reader and comes after
// every poll kept before it.
TEST_F(KeptPolling, AWriteAcknowledgedAfterKeptPollsComesAfterThem) {
    std::uint64_t polled = 0;
    {
        KeptReader reader(driver->shared());
        ASSERT_TRUE(device_answers(10));
        polled = device.replies();
        // The engine shows the write as pending at once: that write waits for the reader.
        driver->send(cmd::SetPolling{false});
        driver->send(cmd::WriteRegister{"C", 1, 0, 42, {5}});
    }
    ASSERT_TRUE(driver->wait_for([](const SharedState& s) {
        const auto& w = s.connections[0].write_outcomes;
        return !w.empty() && !std::holds_alternative<write_outcome::Pending>(w.back().outcome);
    }));
    driver->read([&](const SharedState& s) {
        const ConnStatus& c = s.connections[0];
        const auto& records = c.frames.records;
        ASSERT_FALSE(records.empty());
        // The write is the last exchange; every poll before it is there, in order.
        std::size_t write_at = records.size();
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].function == 6) write_at = i;
        }
        ASSERT_LT(write_at, records.size());
        for (std::size_t i = 0; i < write_at; ++i) EXPECT_EQ(records[i].function, 3);
        for (std::size_t i = 1; i < records.size(); ++i) EXPECT_EQ(records[i].seq, records[i - 1].seq + 1);
        EXPECT_GE(c.exchanges, polled);
        EXPECT_TRUE(std::holds_alternative<write_outcome::Written>(c.write_outcomes.back().outcome));
    });
}

// Shutting down with changes kept: the engine waits for the reader to let go, applies them, and ends.
TEST_F(KeptPolling, ShutdownAppliesWhatIsKept) {
    std::uint64_t answered = 0;
    std::thread stopper;
    {
        KeptReader reader(driver->shared());
        ASSERT_TRUE(device_answers(10));
        answered = device.replies();
        stopper = std::thread([&] { driver->shutdown(); });
    }
    stopper.join();
    EXPECT_FALSE(driver->shared().has_kept());
    driver->read([&](const SharedState& s) {
        // The request in flight when the tasks stopped may be answered and not published, and an exchange
        // published without its reading.
        const ConnStatus& c = s.connections[0];
        EXPECT_GE(c.exchanges + 1, answered);
        const auto& records = c.frames.records;
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().seq, c.exchanges);
        for (std::size_t i = 1; i < records.size(); ++i) EXPECT_EQ(records[i].seq, records[i - 1].seq + 1);
        EXPECT_GE(c.units[0].stats.ok + 1, c.exchanges);
    });
}

}  // namespace
}  // namespace korvel::engine
