// The committed version of a map read through a real git: committed, changed on disk, never committed,
// no repository, a repository of another user, a maps folder inside a larger repository, output that is
// no UTF-8 or too long, a stand-in git that records what it was given, and one that hangs; asked again
// when a commit, a staged change, an amend or a reset moves HEAD or the index; two registers of one name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "korvel/core/map_json.hpp"
#include "model/desktop/opener.hpp"
#include "model/desktop/git_show.hpp"
#include "model/views/map/map_diff_view.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

using testing::TempDir;

constexpr std::string_view kGitPeerFile = "cold-room.korvelmap.json";

// Runs git in `dir` with a throw-away identity and waits for it; its exit code (-1: did not run).
int git_peer_run(const std::filesystem::path& dir, std::vector<std::string> args) {
    std::vector<std::string> argv = {"git", "-c", "user.name=t", "-c", "user.email=t@t", "-c", "init.defaultBranch=main",
                                     "-C", dir.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto child = spawn_program(argv, false);
    if (!child) return -1;
    int status = 0;
    while (::waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string git_peer_map_text(std::string title) {
    core::Map m;
    m.title = std::move(title);
    core::Register r;
    r.name = "temp_room";
    r.unit = "\u00B0C";
    m.registers.push_back(r);
    return core::map_to_json(m);
}

// A repository at `root` with the map committed under `sub` (the repository's root when empty).
void git_peer_commit(const std::filesystem::path& root, const std::filesystem::path& sub, const std::string& text) {
    std::filesystem::create_directories(root / sub);
    ASSERT_EQ(git_peer_run(root, {"init", "-q"}), 0);
    testing::spit(root / sub / kGitPeerFile, text);
    ASSERT_EQ(git_peer_run(root, {"add", "-A"}), 0);
    ASSERT_EQ(git_peer_run(root, {"commit", "-q", "-m", "maps"}), 0);
}

TEST(GitShowPeer, TheCommittedTextIsReadAndEditsOnDiskAreNot) {
    TempDir t;
    const std::string committed = git_peer_map_text("Cold room");
    git_peer_commit(t.path(), "", committed);
    EXPECT_EQ(fetch_committed_text(t.path(), kGitPeerFile), committed);

    testing::spit(t / std::string(kGitPeerFile), git_peer_map_text("Changed on disk"));
    EXPECT_EQ(fetch_committed_text(t.path(), kGitPeerFile), committed);
}

TEST(GitShowPeer, AMapsFolderInsideALargerRepositoryIsReadRelativeToItself) {
    TempDir t;
    const std::string committed = git_peer_map_text("Nested");
    git_peer_commit(t.path(), "plant/maps", committed);
    EXPECT_EQ(fetch_committed_text(t.path() / "plant" / "maps", kGitPeerFile), committed);
}

TEST(GitShowPeer, NoCommittedVersionWhereGitHasNone) {
    TempDir t;
    // A file never committed beside a committed one.
    git_peer_commit(t / "repo", "", git_peer_map_text("x"));
    testing::spit(t / "repo" / "new.korvelmap.json", git_peer_map_text("new"));
    EXPECT_EQ(fetch_committed_text(t / "repo", "new.korvelmap.json"), std::nullopt);
    // A repository without a commit.
    std::filesystem::create_directories(t / "empty");
    ASSERT_EQ(git_peer_run(t / "empty", {"init", "-q"}), 0);
    testing::spit(t / "empty" / std::string(kGitPeerFile), git_peer_map_text("x"));
    EXPECT_EQ(fetch_committed_text(t / "empty", kGitPeerFile), std::nullopt);
    // A folder that is no repository, and one that does not exist.
    std::filesystem::create_directories(t / "plain");
    testing::spit(t / "plain" / std::string(kGitPeerFile), git_peer_map_text("x"));
    EXPECT_EQ(fetch_committed_text(t / "plain", kGitPeerFile), std::nullopt);
    EXPECT_EQ(fetch_committed_text(t / "missing", kGitPeerFile), std::nullopt);
    // A name that is not a plain file name never reaches git.
    EXPECT_EQ(fetch_committed_text(t / "repo" / "sub", "../" + std::string(kGitPeerFile)), std::nullopt);
}

TEST(GitShowPeer, ARepositoryOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "cannot run on this machine: giving the repository to another user needs root";
    TempDir t;
    git_peer_commit(t / "repo", "", git_peer_map_text("x"));
    ASSERT_EQ(fetch_committed_text(t / "repo", kGitPeerFile), git_peer_map_text("x"));
    std::vector<std::string> chown = {"chown", "-R", "nobody", (t / "repo").string()};
    auto child = spawn_program(chown, false);
    ASSERT_TRUE(child);
    int status = 0;
    ASSERT_EQ(::waitpid(child->pid, &status, 0), child->pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // git refuses a repository of dubious ownership: no committed version.
    EXPECT_EQ(fetch_committed_text(t / "repo", kGitPeerFile), std::nullopt);
}

TEST(GitShowPeer, OutputThatIsNoUtf8IsReplacedAndOutputPastTheLimitIsRefused) {
    TempDir t;
    git_peer_commit(t.path(), "", std::string("{\"title\": \"caf\xE9\"}\n"));
    EXPECT_EQ(fetch_committed_text(t.path(), kGitPeerFile), "{\"title\": \"caf\uFFFD\"}\n");
    GitShowOptions small;
    small.max_output = 10;
    EXPECT_EQ(fetch_committed_text(t.path(), kGitPeerFile, small), std::nullopt);
}

// A stand-in git in a folder of its own, found through the PATH given to the child only.
std::string git_peer_fake(const TempDir& t, const std::string& body) {
    const std::filesystem::path bin = t / "bin";
    std::filesystem::create_directories(bin);
    testing::spit(bin / "git", "#!/bin/sh\n" + body);
    ::chmod((bin / "git").c_str(), 0755);
    return bin.string() + ":/usr/bin:/bin";
}

TEST(GitShowPeer, GitGetsFourArgumentsNoInputAndAQuietEnvironment) {
    TempDir t;
    GitShowOptions opts;
    opts.path = git_peer_fake(t,
                              "for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo\n"
                              "echo \"$GIT_TERMINAL_PROMPT $GIT_OPTIONAL_LOCKS $GIT_PAGER\"\n"
                              "echo \"$GIT_CONFIG_COUNT $GIT_CONFIG_KEY_0=$GIT_CONFIG_VALUE_0 ${GIT_CONFIG_KEY_1:-none}\"\n"
                              "cat\n"
                              "echo to-stderr >&2\n");
    const std::filesystem::path maps = t / "my maps";
    const std::optional<std::string> out = fetch_committed_text(maps, "a b.korvelmap.json", opts);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, "[-C][" + maps.string() + "][show][HEAD:./a b.korvelmap.json]\n0 0 cat\n1 core.fsmonitor=false none\n");
    // The process's own environment is left as it was.
    EXPECT_EQ(::getenv("GIT_CONFIG_KEY_0"), nullptr);
}

TEST(GitShowPeer, ANonZeroExitIsNoCommittedVersionWhateverItPrinted) {
    TempDir t;
    GitShowOptions opts;
    opts.path = git_peer_fake(t, "echo '{\"title\": \"x\"}'\nexit 1\n");
    EXPECT_EQ(fetch_committed_text(t.path(), kGitPeerFile, opts), std::nullopt);
    GitShowOptions nowhere;
    nowhere.path = (t / "no-such-bin").string();
    EXPECT_EQ(fetch_committed_text(t.path(), kGitPeerFile, nowhere), std::nullopt);
}

// Whether the process has ended: gone, or a zombie no one reaped yet.
bool git_peer_process_ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z';
}

TEST(GitShowPeer, AGitThatHangsIsKilledWithWhatItStartedAfterTheBound) {
    TempDir t;
    const std::filesystem::path pid_file = t / "sleep.pid";
    GitShowOptions opts;
    opts.path = git_peer_fake(t, "sleep 300 &\necho $! > '" + pid_file.string() + "'\nwait\n");
    opts.timeout = std::chrono::milliseconds(300);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(fetch_committed_text(t.path(), kGitPeerFile, opts), std::nullopt);
    // Far below the 300 s the stand-in would take: the bound ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(120));

    const std::string pid_text = testing::slurp(pid_file);
    ASSERT_FALSE(pid_text.empty());
    const pid_t sleeper = static_cast<pid_t>(std::stol(pid_text));
    // The kill reached the whole group; it takes effect within a moment (bounded wait).
    bool ended = false;
    for (int i = 0; i < 1000 && !ended; ++i) {
        ended = git_peer_process_ended(sleeper);
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) ::kill(sleeper, SIGKILL);
    EXPECT_TRUE(ended);
}

TEST(GitShowPeer, TheWorkerReportsTheCommittedTextAndWakesTheWindow) {
    TempDir t;
    const std::string committed = git_peer_map_text("Worker");
    git_peer_commit(t.path(), "", committed);
    std::atomic<int> wakes{0};
    std::optional<CommittedTextReceiver> receiver =
        start_committed_text_fetch(t.path(), std::string(kGitPeerFile), [&wakes] { ++wakes; });
    ASSERT_TRUE(receiver);
    std::optional<CommittedTextReport> report;
    ASSERT_EQ(receiver->wait(report), CommittedTextReceiver::Poll::Ready);
    EXPECT_EQ(report->text, committed);
    // The wake follows the report; the worker then drops its end.
    std::optional<CommittedTextReport> none;
    EXPECT_EQ(receiver->wait(none), CommittedTextReceiver::Poll::Closed);
    EXPECT_EQ(wakes.load(), 1);
}

TEST(GitShowPeer, ASavedButUncommittedEditIsTwoLinesAgainstHead) {
    TempDir t;
    const std::string committed = git_peer_map_text("Cold room");
    git_peer_commit(t.path(), "", committed);
    auto draft = core::map_from_json(committed);
    ASSERT_TRUE(draft);
    draft->registers.front().unit = "K";
    testing::spit(t / std::string(kGitPeerFile), core::map_to_json(*draft));

    MapDiffState state;
    const std::optional<std::string> head = fetch_committed_text(t.path(), kGitPeerFile);
    ASSERT_TRUE(head);
    state.committed = committed_text::Text{*head};
    const MapDiffInput in{&*draft, nullptr, false, 2, core::AddressNotation::Protocol};
    ASSERT_TRUE(refresh_diff_cache(state.cache, state.committed, in));
    EXPECT_EQ(std::get<std::vector<DiffLine>>(state.cache->content),
              (std::vector<DiffLine>{{"temp_room.unit: \"\u00B0C\"", '-'}, {"temp_room.unit: \"K\"", '+'}}));
}


// Runs the Diff mode's fetch bookkeeping with the real worker until git has answered (bounded).
void git_peer_settle(MapDiffState& state, const std::filesystem::path& maps) {
    const CommittedTextStarter start = [&] { return start_committed_text_fetch(maps, std::string(kGitPeerFile), {}); };
    for (int i = 0; i < 2000 && update_committed_text(state, start); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(state.fetch) << "git did not answer";
}

std::vector<DiffLine> git_peer_lines(MapDiffState& state, const core::Map& draft, std::uint64_t generation) {
    const MapDiffInput in{&draft, nullptr, false, generation, core::AddressNotation::Protocol};
    refresh_diff_cache(state.cache, state.committed, in);
    return std::get<std::vector<DiffLine>>(state.cache->content);
}

TEST(GitShowPeer, ACommitMadeInATerminalIsSeenWithoutReopeningTheTab) {
    TempDir t;
    git_peer_commit(t.path(), "", git_peer_map_text("Cold room"));
    const std::string edited = git_peer_map_text("Cold room 2");
    testing::spit(t / std::string(kGitPeerFile), edited);
    const core::Map draft = core::map_from_json(edited).value();

    MapDiffState state;
    git_peer_settle(state, t.path());
    EXPECT_EQ(git_peer_lines(state, draft, 1).size(), 2u);
    ASSERT_FALSE(state.watch.empty());
    EXPECT_FALSE(git_watch_moved(state.watch));
    EXPECT_FALSE(update_committed_text(state, [] { return std::optional<CommittedTextReceiver>(); }))
        << "nothing moved: git is not asked";

    // Staged: the index moved, HEAD did not; git is asked and the lines stay.
    ASSERT_EQ(git_peer_run(t.path(), {"add", "-A"}), 0);
    EXPECT_TRUE(git_watch_moved(state.watch));
    git_peer_settle(state, t.path());
    EXPECT_EQ(git_peer_lines(state, draft, 1).size(), 2u);

    // Committed: the same draft, same generation, now shows no change.
    ASSERT_EQ(git_peer_run(t.path(), {"commit", "-q", "-m", "title"}), 0);
    EXPECT_TRUE(git_watch_moved(state.watch));
    git_peer_settle(state, t.path());
    EXPECT_EQ(std::get<committed_text::Text>(state.committed).text, edited);
    EXPECT_TRUE(git_peer_lines(state, draft, 1).empty());

    // Amended in place, and reset back: each is seen.
    testing::spit(t / std::string(kGitPeerFile), git_peer_map_text("Cold room 3"));
    ASSERT_EQ(git_peer_run(t.path(), {"commit", "-q", "-a", "--amend", "-m", "title"}), 0);
    git_peer_settle(state, t.path());
    EXPECT_EQ(git_peer_lines(state, draft, 1).size(), 2u);
    ASSERT_EQ(git_peer_run(t.path(), {"reset", "-q", "--hard", "HEAD@{1}"}), 0);
    git_peer_settle(state, t.path());
    EXPECT_TRUE(git_peer_lines(state, draft, 1).empty());
}

TEST(GitShowPeer, WithoutALogOfHeadACommitIsStillSeen) {
    TempDir t;
    git_peer_commit(t.path(), "", git_peer_map_text("Cold room"));
    ASSERT_EQ(git_peer_run(t.path(), {"config", "core.logAllRefUpdates", "false"}), 0);
    std::filesystem::remove_all(t / ".git" / "logs");
    MapDiffState state;
    git_peer_settle(state, t.path());
    testing::spit(t / std::string(kGitPeerFile), git_peer_map_text("Cold room 2"));
    ASSERT_EQ(git_peer_run(t.path(), {"commit", "-q", "-a", "-m", "title"}), 0);
    EXPECT_TRUE(git_watch_moved(state.watch));
}

TEST(GitShowPeer, AMapsFolderOutsideARepositoryHasNothingToWatch) {
    TempDir t;
    testing::spit(t / std::string(kGitPeerFile), git_peer_map_text("Loose"));
    EXPECT_TRUE(git_head_watch(t.path()).empty());
}

TEST(GitShowPeer, TwoRegistersOfOneNameInAFileAsCommittedGiveNoLines) {
    TempDir t;
    core::Map m = core::map_from_json(git_peer_map_text("Twins")).value();
    core::Register twin = m.registers.front();
    twin.address = 7;
    twin.unit = "K";
    m.registers.push_back(twin);
    const std::string text = core::map_to_json(m);
    git_peer_commit(t.path(), "", text);
    MapDiffState state;
    git_peer_settle(state, t.path());
    ASSERT_EQ(std::get<committed_text::Text>(state.committed).text, text);
    const core::Map draft = core::map_from_json(testing::slurp(t / std::string(kGitPeerFile))).value();
    EXPECT_TRUE(git_peer_lines(state, draft, 1).empty());

    // An edit of the second of the two is one change of that register.
    core::Map edited = draft;
    edited.registers.back().unit = "V";
    EXPECT_EQ(git_peer_lines(state, edited, 2),
              (std::vector<DiffLine>{{"temp_room.unit: \"K\"", '-'}, {"temp_room.unit: \"V\"", '+'}}));
}

}  // namespace
}  // namespace korvel::app
