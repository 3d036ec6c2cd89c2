#include "model/chrome/side_scan.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

using testing::TempDir;

struct Tree {
    TempDir dir;
    Tree() {
        std::filesystem::create_directories(dir / "maps" / ".git");
        testing::spit(dir / "maps" / ".git" / "HEAD", "ref: refs/heads/site-b\n");
        std::filesystem::create_directories(dir / "rec");
        testing::spit(dir / "rec" / "bench-1-readings.csv", "abc");
        testing::spit(dir / "rec" / "bench-1-frames.txt", "de");
        ::mkfifo((dir / "rec" / "fifo").c_str(), 0600);
        std::filesystem::create_symlink("/dev/zero", dir / "rec" / "zero");
    }
    std::filesystem::path maps() const { return dir / "maps"; }
    std::filesystem::path rec() const { return dir / "rec"; }
};

TEST(SideScan, WorkerSendsOneResultAndWakesTheWindow) {
    Tree tree;
    std::atomic<int> wakes{0};
    auto waker = std::make_shared<RepaintWaker>([&] { ++wakes; });
    auto receiver = start_side_folder_scan(tree.maps(), tree.rec(), waker);
    ASSERT_TRUE(receiver.has_value());
    std::optional<SideFolderScan> result;
    ASSERT_EQ(receiver->wait(result), ScanReceiver::Poll::Ready);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->git_head, "site-b");
    // The pair; the FIFO and the link are no recordings, and neither is opened.
    ASSERT_EQ(result->recordings.size(), 1u);
    EXPECT_EQ(result->recordings[0].stem, "bench-1");
    // The wake follows the send; the channel closes after it.
    EXPECT_EQ(receiver->wait(result), ScanReceiver::Poll::Closed);
    EXPECT_EQ(wakes.load(), 1);
    waker->clear();
}

TEST(SideScan, ScanEndingAfterTheOwnerLetGoTouchesNothing) {
    Tree tree;
    auto [sender, receiver] = make_scan_channel();
    auto alive = std::make_unique<int>(0);
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto waker = std::make_shared<RepaintWaker>([p = alive.get(), calls] {
        ++*calls;
        ++*p;
    });
    std::weak_ptr<RepaintWaker> weak = waker;
    // The worker holds its own reference to the waker, as the started thread does.
    std::thread worker([s = std::move(sender), maps = tree.maps(), rec = tree.rec(), w = waker]() mutable {
        scan_side_folders(std::move(s), maps, rec, w);
    });
    // Teardown before the scan ends: the window clears the waker, frees what it reached and drops
    // the receiving end and its own reference.
    waker->clear();
    alive.reset();
    { auto dropped = std::move(receiver); }
    waker.reset();
    worker.join();
    EXPECT_EQ(calls->load(), 0);
    EXPECT_TRUE(weak.expired());
}

TEST(SideScan, ClearWaitsForAWakeInProgress) {
    std::atomic<bool> in_wake{false};
    std::atomic<bool> release{false};
    std::atomic<int> after_clear{0};
    std::atomic<bool> cleared{false};
    auto waker = std::make_shared<RepaintWaker>([&] {
        in_wake = true;
        while (!release) std::this_thread::yield();
        if (cleared) ++after_clear;
    });
    std::thread t([&] { waker->wake(); });
    while (!in_wake) std::this_thread::yield();
    std::thread c([&] {
        waker->clear();
        cleared = true;
    });
    release = true;
    c.join();
    t.join();
    EXPECT_EQ(after_clear.load(), 0);
    waker->wake();  // nothing left to call
    EXPECT_TRUE(cleared);
}

// A starter whose workers the test finishes by hand.
struct HandStarter {
    int starts = 0;
    std::optional<ScanSender> pending;
    ScanStarter starter() {
        return [this]() -> std::optional<ScanReceiver> {
            ++starts;
            auto [s, r] = make_scan_channel();
            pending.emplace(std::move(s));
            return r;
        };
    }
};

const std::optional<engine::RecordingInfo> no_recording;
engine::RecordingInfo recording(std::string conn, std::uint64_t start_us) {
    return engine::RecordingInfo{std::move(conn), "~/rec", start_us, 0, 0};
}

TEST(SideScan, BookkeepingStartsOnFirstUseAndWhenARecordingEnds) {
    ListPanelState state;
    HandStarter hand;
    const ScanStarter start = hand.starter();
    int frame = 10;
    update_scan(state, no_recording, 0, frame++, ExplorerPanel::Recordings, start);
    EXPECT_EQ(hand.starts, 1);
    EXPECT_FALSE(state.scan.has_value());
    update_scan(state, no_recording, 0, frame++, ExplorerPanel::Recordings,
                start);  // still running: no second worker
    EXPECT_EQ(hand.starts, 1);
    SideFolderScan first;
    first.git_head = "main";
    hand.pending->send(first);
    update_scan(state, no_recording, 0, frame++, ExplorerPanel::Recordings, start);
    EXPECT_EQ(state.scan, first);
    EXPECT_FALSE(state.scan_receiver.has_value());

    update_scan(state, recording("plant", 5), 0, frame++, ExplorerPanel::Recordings,
                start);  // starts: no scan
    EXPECT_EQ(hand.starts, 1);
    update_scan(state, no_recording, 0, frame++, ExplorerPanel::Recordings,
                start);  // it ends: one scan, the old result stays
    EXPECT_EQ(hand.starts, 2);
    EXPECT_EQ(state.scan, first);
    hand.pending.reset();  // the worker ends without a result: the old one stays
    update_scan(state, no_recording, 0, frame++, ExplorerPanel::Recordings, start);
    EXPECT_EQ(state.scan, first);
    EXPECT_FALSE(state.scan_receiver.has_value());
    update_scan(state, no_recording, 0, frame++, ExplorerPanel::Recordings, start);
    EXPECT_EQ(hand.starts, 2);
}

TEST(SideScan, RescansAtOnceWhenRecordingsWereDeleted) {
    ListPanelState state;
    HandStarter hand;
    const ScanStarter start = hand.starter();
    int frame = 10;
    update_scan(state, no_recording, 0, frame++, ExplorerPanel::Recordings, start);
    hand.pending->send(SideFolderScan{});
    update_scan(state, no_recording, 0, frame++, ExplorerPanel::Recordings, start);
    EXPECT_EQ(hand.starts, 1);
    // The Recordings tab deleted one: the lists read the folder in the next frame they are drawn.
    update_scan(state, no_recording, 1, frame++, ExplorerPanel::Recordings, start);
    EXPECT_EQ(hand.starts, 2);
    hand.pending->send(SideFolderScan{});
    update_scan(state, no_recording, 1, frame++, ExplorerPanel::Recordings, start);
    EXPECT_EQ(hand.starts, 2) << "once per change";
}

// What starts a scan after the first one has come in: the lists shown again (after frames without
// them, or switched to the other folder list), a recording that ended or was replaced by another,
// and any of these while a scan runs, which starts one more as it ends.
TEST(SideScan, RescansWhenShownAgainAndWhenARecordingEnds) {
    using P = ExplorerPanel;
    struct Step {
        std::optional<engine::RecordingInfo> recording;
        int frame;
        P panel;
        bool finish_first;  // the running worker sends its result before this frame
        int starts;         // workers started after the step
    };
    const struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"consecutive frames",
         {{no_recording, 2, P::Recordings, false, 1},
          {no_recording, 3, P::Recordings, true, 1},
          {no_recording, 4, P::Recordings, false, 1}}},
        {"shown again after a gap",
         {{no_recording, 2, P::Recordings, false, 1},
          {no_recording, 3, P::Recordings, true, 1},
          {no_recording, 9, P::Recordings, false, 2}}},
        {"switched list",
         {{no_recording, 2, P::RegisterMaps, false, 1},
          {no_recording, 3, P::RegisterMaps, true, 1},
          {no_recording, 4, P::Recordings, false, 2}}},
        {"recording ended",
         {{recording("plant", 5), 2, P::Recordings, false, 1},
          {recording("plant", 5), 3, P::Recordings, true, 1},
          {no_recording, 4, P::Recordings, false, 2}}},
        {"recording replaced",
         {{recording("plant", 5), 2, P::Recordings, false, 1},
          {recording("plant", 5), 3, P::Recordings, true, 1},
          {recording("pump", 9), 4, P::Recordings, false, 2},
          {recording("pump", 9), 5, P::Recordings, true, 2}}},
        {"recording ended while a scan ran",
         {{recording("plant", 5), 2, P::Recordings, false, 1},
          {no_recording, 3, P::Recordings, false, 1},
          {no_recording, 4, P::Recordings, true, 2},
          {no_recording, 5, P::Recordings, true, 2}}},
        {"shown again while a scan ran",
         {{no_recording, 2, P::Recordings, false, 1},
          {no_recording, 7, P::Recordings, false, 1},
          {no_recording, 8, P::Recordings, true, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListPanelState state;
        HandStarter hand;
        const ScanStarter start = hand.starter();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            if (step.finish_first && hand.pending) {
                hand.pending->send(SideFolderScan{});
                hand.pending.reset();
            }
            update_scan(state, step.recording, 0, step.frame, step.panel, start);
            EXPECT_EQ(hand.starts, step.starts) << "step " << i;
        }
        EXPECT_TRUE(state.scan.has_value() || state.scan_receiver.has_value());
    }
}

TEST(SideScan, BookkeepingLeavesAnEmptyResultWhenNoWorkerRuns) {
    ListPanelState failed_start;
    update_scan(failed_start, no_recording, 0, 1, ExplorerPanel::Recordings,
                [] { return std::optional<ScanReceiver>(); });
    EXPECT_EQ(failed_start.scan, SideFolderScan{});

    ListPanelState silent;
    update_scan(silent, no_recording, 0, 1, ExplorerPanel::Recordings,
                [] { return std::optional<ScanReceiver>(make_scan_channel().second); });
    EXPECT_EQ(silent.scan, SideFolderScan{});
}

TEST(SideScan, ProblemsFollowTheRevision) {
    ListPanelState state;
    std::map<std::string, std::vector<KeptProblems>> kept;
    engine::SharedState s;
    s.revision = 4;
    refresh_problems(state, s, kept);
    EXPECT_EQ(state.problems_revision, 4u);
    EXPECT_TRUE(state.problems.empty());
    engine::ConnStatus c;
    c.profile.id = "a";
    c.link = engine::link_state::Failed{"x", std::nullopt, 0};
    s.connections.push_back(c);
    refresh_problems(state, s, kept);  // same revision: unchanged
    EXPECT_TRUE(state.problems.empty());
    s.revision = 5;
    refresh_problems(state, s, kept);
    EXPECT_EQ(state.problems.size(), 1u);
}

}  // namespace
}  // namespace korvel::app
