// The connection task: its main loop, opening the link, its commands, jobs and writes.
#include "conn.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "korvel/core/frame.hpp"
#include "korvel/core/log.hpp"
#include "korvel/core/overloaded.hpp"
#include "korvel/core/register_request.hpp"
#include "korvel/core/text.hpp"
#include "korvel/core/write.hpp"

namespace korvel::engine {

namespace {

using core::Overloaded;

}  // namespace

// Rebuilds everything the unit polls from: the read blocks, the registers attached to them and the
// buffers for their words. A null map gives an empty plan, which wake_time passes over. Since the
// old words are dropped too, last_reading finds nothing for the unit until a poll has filled the
// new blocks.
void plan_unit_polls(UnitSchedule& unit, std::shared_ptr<const core::Map> map, std::uint16_t conn_per_read) {
    std::vector<PlannedRead> plan;
    if (map) {
        // The limit is lowered on a copy, because the map is shared and const.
        core::Map limited = *map;
        std::uint16_t m = std::min(conn_per_read, map->max_per_read);
        // The smaller of the two limits applies, held to 1..125: 200 for the connection and 150 in
        // the map give 125, and a limit of 0 still plans blocks of one item instead of none.
        limited.max_per_read = std::clamp<std::uint16_t>(m, 1, 125);
        for (const auto& b : core::plan_read_blocks(limited)) {
            plan.push_back(PlannedRead{core::read_request(b.kind, b.start, b.count), b, {}});
        }
        const auto& regs = map->registers;
        for (std::size_t i = 0; i < regs.size(); ++i) {
            const auto& r = regs[i];
            // Addresses are widened to 32 bits so that the end of a register or block can pass
            // 65535: address 65535 with width 1 ends at 65536 instead of wrapping to 0.
            const std::uint32_t a = r.address;
            const std::uint32_t w = core::register_width(r);
            // A register may be split over two blocks, so the block with its first item and the
            // one with its last are searched separately. With blocks 0..1 and 2..3, a register at
            // 1 of width 2 ends at 3: `first` is block 0 (0 <= 1 < 2) and `last` is block 1 (2 < 3
            // <= 4).
            std::optional<std::size_t> first;
            std::optional<std::size_t> last;
            for (std::size_t j = 0; j < plan.size(); ++j) {
                const auto& b = plan[j].block;
                if (b.kind != r.kind) continue;
                const std::uint32_t s = b.start;
                const std::uint32_t e = s + b.count;
                if (!first && s <= a && a < e) first = j;
                if (!last && s < a + w && a + w <= e) last = j;
            }
            if (first && last) {
                // The register hangs on the block with its last item and remembers where it
                // begins: in the split case above, block 1 gets the entry {i, 0, 1, 2}. A register
                // whose first or last item no block covers is attached nowhere.
                plan[*last].registers.push_back(AttachedRegister{i, *first, a - plan[*first].block.start, w});
            }
        }
    }
    // One empty buffer per planned block; empty means not read yet, which polled_word relies on.
    // The size is taken before the plan is moved away on the next line.
    unit.block_words.assign(plan.size(), {});
    unit.plan = std::move(plan);
    // The attached registers hold indexes into this map's register list, so plan and map must be
    // replaced together.
    unit.map = std::move(map);
    unit.point_rules.clear();
    unit.point_memos.clear();
}

// Builds the schedule of one device when its map outcome is known. The unit is due at once and
// starts without failures, and its plan comes from the same function that a later map reload uses.
UnitSchedule make_unit_schedule(const DeviceProfile& device, const ConnectionProfile& profile,
                                const MapOutcome& outcome, Clock::time_point now) {
    UnitSchedule u;
    u.unit = device.unit;
    u.enabled = device.enabled;
    // The device's own interval goes before the connection's, and 0 becomes 1 ms so that the
    // interval is always positive.
    u.interval = std::chrono::milliseconds(
        std::max<std::uint32_t>(device.interval_ms.value_or(profile.interval_ms), 1));
    u.due = now;
    u.failures = 0;
    std::shared_ptr<const core::Map> map;
    // An outcome that holds no map leaves the pointer null; the unit then exists with an empty
    // plan until a reload brings a map.
    if (const auto* m = std::get_if<std::shared_ptr<const core::Map>>(&outcome)) map = *m;
    plan_unit_polls(u, std::move(map), profile.max_per_read);
    return u;
}

// ---------------------------------------------------------------------------------------------------------
// Publishing

namespace {

// The common way to change the connection's shared status. Publications put off earlier go out
// first, so that an older reading cannot overwrite this newer change. Nothing is published once
// the task is stopping, and `change` is not called when the connection has no status entry.
template <typename F>
void publish_conn(ConnTask& t, F&& change) {
    if (t.stopping()) return;
    if (has_deferred(t)) publish_deferred(t);
    t.shared->with_write([&](SharedState& s) {
        if (ConnStatus* c = find_conn_status(s.connections, t.connection_id)) {
            change(*c);
            // Rare changes (link, writes, unit settings): every unit counts as changed.
            mark_all_changed(s, *c);
        }
    });
}

}  // namespace

void set_link_state(ConnTask& t, LinkState state) {
    publish_conn(t, [&](ConnStatus& c) { c.link = std::move(state); });
}

namespace {

// Gives each word as four hex digits: 10 and 255 become "000A 00FF". An empty list reads "none",
// which differs from the "unknown" that log_write prints for words that were not read before.
std::string words_text(const std::vector<std::uint16_t>& words) {
    std::string out;
    for (std::uint16_t w : words) {
        if (!out.empty()) out += ' ';
        out += fmt::format("{:04X}", w);
    }
    return out.empty() ? std::string("none") : out;
}

}  // namespace

// Names the far end of a link for the log: a serial path, a host with its port, or a simulator's
// map file. Host "::1" with port 502 gives "[::1]:502", and an SSH tunnel adds " through " with
// its own host and port.
std::string endpoint_text(const TransportProfile& transport) {
    auto network = [](const std::string& host, std::uint16_t port, const std::optional<SshProfile>& ssh) {
        // A literal IPv6 address is bracketed so that its port stays apart.
        std::string text = host.find(':') != std::string::npos ? fmt::format("[{}]:{}", host, port)
                                                               : fmt::format("{}:{}", host, port);
        if (ssh) text += fmt::format(" through {}:{}", ssh->host, ssh->port);
        return text;
    };
    return std::visit(Overloaded{
                          [](const RtuTransport& r) { return r.path; },
                          [&](const TcpTransport& c) { return network(c.host, c.port, c.ssh); },
                          [&](const RtuOverTcpTransport& c) { return network(c.host, c.port, c.ssh); },
                          [](const SimulatorTransport& s) { return fmt::format("simulator {}", s.map_file); },
                      },
                      transport);
}

void log_link_dropped(ConnTask& t, const std::string& reason) {
    // Remembered so that open_link logs "up again" once when the link returns. A Disconnect
    // command clears it, so a link closed on request is not reported that way.
    t.dropped = true;
    core::logf(core::Level::Warn, "korvel_engine::conn", "connection {}: link to {} dropped: {}",
               t.connection_id, endpoint_text(t.profile.transport), reason);
}

void log_write(const ConnTask& t, const WriteNote& note, const WriteOutcome& outcome) {
    std::string result = std::visit(
        Overloaded{
            [](const write_outcome::Pending&) { return std::string("pending"); },
            [](const write_outcome::NotWritten& n) { return fmt::format("not written: {}", n.text); },
            [&](const write_outcome::Written& w) {
                // Tested before the read-back: send_write returns for unit 0 without one, and
                // "read-back failed" would be misleading there.
                if (note.unit == 0) return std::string("sent to every unit, which never reply");
                if (w.read_back) {
                    return fmt::format("written; read back {} ({})", words_text(*w.read_back),
                                       *w.read_back == note.words ? "matches" : "differs");
                }
                return std::string(t.profile.readback ? "written; read-back failed"
                                                      : "written; not read back");
            },
        },
        outcome);
    // Code 0 is what handle_single_write leaves in the note when it refuses a write before finding
    // its register, so there is no function code to show.
    const std::string code =
        note.function_code == 0 ? std::string("no request") : fmt::format("FC{:02}", note.function_code);
    core::logf(core::Level::Info, "korvel_engine::conn",
               "connection {}: write to unit {} address {} ({}): {} -> {}: {}", t.connection_id, note.unit,
               note.address, code, note.old_words ? words_text(*note.old_words) : std::string("unknown"),
               words_text(note.words), result);
}

// Adds a new entry to the write history, unlike post_write_result, which fills in one that is
// there. A pending outcome is not logged: its log line comes from finish_write once the result is
// known.
void record_write_outcome(ConnTask& t, const WriteNote& note, std::uint64_t request_id,
                          WriteOutcome outcome) {
    if (!std::holds_alternative<write_outcome::Pending>(outcome)) log_write(t, note, outcome);
    const std::uint64_t at = t.shared->now_us();
    publish_conn(t, [&](ConnStatus& c) {
        c.push_write_outcome(WriteOutcomeEntry{note.words, std::move(outcome), request_id, at, note.address,
                                               note.unit, note.function_code});
    });
}

// Replaces the outcome of an entry that was recorded as pending. The entry is found by request id
// and by its place among that write's `blocks` entries, so these must have been recorded in block
// order.
void post_write_result(ConnTask& t, std::uint64_t request_id, std::size_t block, std::size_t blocks,
                       WriteOutcome outcome) {
    publish_conn(t, [&](ConnStatus& c) {
        std::vector<WriteOutcomeEntry*> matches;
        for (auto& e : c.write_outcomes) {
            if (e.request_id == request_id) matches.push_back(&e);
        }
        // The write's entries still present are its last ones; older writes with the same id come before.
        const auto k = static_cast<std::ptrdiff_t>(matches.size()) - static_cast<std::ptrdiff_t>(blocks) +
                       static_cast<std::ptrdiff_t>(block);
        // With 3 blocks and 5 matches, block 0 lands on index 5 - 3 + 0 = 2, behind two entries of
        // an older write. If only 2 matches are left, block 0 gives -1: its entry is gone and the
        // result is not published. The signed type is what lets the index go below zero.
        if (k < 0 || k >= static_cast<std::ptrdiff_t>(matches.size())) return;
        matches[static_cast<std::size_t>(k)]->outcome = std::move(outcome);
    });
}

// Publishes a failed exchange of one unit: it raises the failure count and replaces the last
// error, an empty one clearing it. Without a new state the shown state stays as it is.
void update_unit_status(ConnTask& t, std::size_t unit_index, std::optional<UnitState> state,
                        std::optional<std::string> last_error) {
    if (t.stopping()) return;
    if (has_deferred(t)) publish_deferred(t);
    // A failing device reports every poll: published without waiting for a reader, like the readings.
    auto change = [unit_index](SharedState& s, std::string_view conn, std::optional<UnitState>& new_state,
                               std::optional<std::string>& error) {
        ConnStatus* c = find_conn_status(s.connections, conn);
        if (!c) return;
        if (unit_index < c->units.size()) {
            auto& row = c->units[unit_index];
            row.stats.failed += 1;
            row.last_error = std::move(error);
            if (new_state) row.state = std::move(*new_state);
        }
        mark_all_changed(s, *c);
    };
    // The first callable applies the change now; the second builds a version to keep for later.
    // Only the second moves the state and the error out of the parameters, so that the kept change
    // owns its values when it runs.
    t.shared->write_or_keep([&](SharedState& s) { change(s, t.connection_id, state, last_error); },
                            [&] {
                                return [change, conn = t.connection_id, kept_state = std::move(state),
                                        kept_error = std::move(last_error)](SharedState& s) mutable {
                                    change(s, conn, kept_state, kept_error);
                                };
                            });
}

// ---------------------------------------------------------------------------------------------------------
// Jobs and writes

void push_job(ConnTask& t, PollJob job) {
    t.jobs.push_back(std::move(job));
}

namespace {

// The last outcome of one block of a write: logged, then published.
void finish_write(ConnTask& t, const WriteNote& note, std::uint64_t request_id, std::size_t block,
                  std::size_t blocks, WriteOutcome outcome) {
    // The log line must come first, because the next statement moves the outcome away. It is also
    // written when the task is stopping and the publication is skipped.
    log_write(t, note, outcome);
    post_write_result(t, request_id, block, blocks, std::move(outcome));
}

}  // namespace

// Empties the job queue when the link cannot serve it. Each waiting write gets its final outcome
// with `text`, so that its pending entries are settled; a waiting read is simply dropped. A
// running bus scan ends as well.
void fail_pending_jobs(ConnTask& t, const std::string& text) {
    std::deque<PollJob> jobs;
    // The jobs are taken out in one step, so the task's queue is already empty while their
    // outcomes are published.
    jobs.swap(t.jobs);
    for (auto& job : jobs) {
        std::visit(Overloaded{
                       [](poll_job::ReadNow&) {},
                       [&](poll_job::SingleWrite& w) {
                           // A single write counts as block 0 of 1, the same numbering that
                           // run_write_job uses for it.
                           finish_write(t, w.note, w.request_id, 0, 1, write_outcome::NotWritten{text});
                       },
                       [&](poll_job::BlockWrite& w) {
                           for (std::size_t i = 0; i < w.blocks.size(); ++i) {
                               finish_write(t, w.notes[i], w.request_id, i, w.blocks.size(),
                                            write_outcome::NotWritten{text});
                           }
                       },
                   },
                   job);
    }
    if (t.scan) mark_scan_finished(t);
}

namespace {

std::chrono::milliseconds request_timeout(const ConnTask& t) {
    // A timeout of 0 in the profile becomes 1 ms.
    return std::chrono::milliseconds(std::max<std::uint32_t>(t.profile.timeout_ms, 1));
}

// The time between two points in whole microseconds: 1.5 ms gives 1500, and an end at or before
// the start gives 0.
std::uint32_t latency_us(Clock::time_point start, Clock::time_point end) {
    if (end <= start) return 0;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(end - start).count();
    // Capped at the largest 32-bit value, about 71.6 minutes, because the plain conversion would
    // wrap a longer time round to a small one.
    return static_cast<std::uint32_t>(std::min<std::int64_t>(us, 4'294'967'295LL));
}

}  // namespace

namespace {

UnitSchedule* unit_schedule(ConnTask& t, std::uint8_t unit) {
    for (auto& u : t.units) {
        if (u.unit == unit) return &u;
    }
    return nullptr;
}

// The block word that holds item `address` of `kind`, when a poll has read it.
std::uint16_t* polled_word(UnitSchedule& us, core::RegisterKind kind, std::uint32_t address) {
    for (std::size_t j = 0; j < us.plan.size() && j < us.block_words.size(); ++j) {
        const core::ReadBlock& b = us.plan[j].block;
        // An address before the block must be ruled out here, since the unsigned subtraction below
        // would wrap to a huge offset.
        if (b.kind != kind || address < b.start) continue;
        const std::uint32_t at = address - b.start;
        // The offset is compared with the words held, not with the planned count, so a block that
        // was not read yet has no match. With start 100 and 4 words, address 102 gives index 2,
        // while 104 goes on to the next block.
        if (at < us.block_words[j].size()) return &us.block_words[j][at];
    }
    return nullptr;
}

// The unit's last reading of `count` items of `kind` from `address` (a poll's or a read-back's); none
// unless every item has been read.
std::optional<std::vector<std::uint16_t>> last_reading(ConnTask& t, std::uint8_t unit,
                                                       core::RegisterKind kind, std::uint16_t address,
                                                       std::size_t count) {
    UnitSchedule* us = unit_schedule(t, unit);
    // A count of 0 gives no reading rather than an empty list, so the log says "unknown" and not
    // "none".
    if (us == nullptr || count == 0) return std::nullopt;
    std::vector<std::uint16_t> words;
    // Each item is looked up by itself, so the reading may be put together from several blocks.
    // The 32-bit sum keeps a range that runs past 65535 from starting again at address 0.
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t* w =
            polled_word(*us, kind, std::uint32_t{address} + static_cast<std::uint32_t>(i));
        if (w == nullptr) return std::nullopt;
        words.push_back(*w);
    }
    return words;
}

// What a read-back saw replaces the polled words of those items, so that the next write's log starts
// from it.
void remember_read_back(ConnTask& t, std::uint8_t unit, const core::Request& read,
                        const std::vector<std::uint16_t>& words) {
    // Only reads of coils and of holding registers set the place; any other request leaves it
    // empty and changes nothing.
    std::optional<std::pair<core::RegisterKind, std::uint16_t>> at;
    if (const auto* c = std::get_if<core::ReadCoils>(&read)) at.emplace(core::RegisterKind::Coil, c->address);
    if (const auto* h = std::get_if<core::ReadHoldingRegisters>(&read))
        at.emplace(core::RegisterKind::Holding, h->address);
    UnitSchedule* us = unit_schedule(t, unit);
    if (!at || us == nullptr) return;
    // Items outside the plan, or in a block that holds no words yet, are skipped: a read-back
    // corrects earlier readings but does not stand in for the first poll.
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (std::uint16_t* w =
                polled_word(*us, at->first, std::uint32_t{at->second} + static_cast<std::uint32_t>(i)))
            *w = words[i];
    }
}

}  // namespace

// Sends one write and, when the profile asks for it, reads the items back. The outcome is returned
// and not recorded; run_write_job passes it to finish_write. `reg` is the register's index in the
// unit's map, and without it no shown value is updated.
asio::awaitable<WriteOutcome> send_write(ConnTask& t, std::uint8_t unit, core::Request request,
                                         std::optional<std::size_t> reg) {
    const auto timeout = request_timeout(t);
    auto r = co_await exchange_request(t, request, unit, ExchangeOrigin::Write, timeout, unit == 0);
    auto* done = std::get_if<ExchangeDone>(&r);
    // Any result other than a finished exchange means that there was no link to finish it on.
    if (!done) co_return write_outcome::NotWritten{"connection lost"};
    // No device answers a broadcast, so there is no reply to judge, no latency to report and
    // nothing to read back.
    if (unit == 0) co_return write_outcome::Written{std::nullopt, 0};
    const std::uint32_t latency = latency_us(done->start, done->end);
    // Turns the outcome into a text, where an empty optional means that the device accepted the
    // write. Each of the other outcomes ends as NotWritten with its reason.
    std::optional<std::string> failure = std::visit(
        Overloaded{
            [](const exchange_outcome::Ok&) -> std::optional<std::string> { return std::nullopt; },
            [](const exchange_outcome::Exception& e) -> std::optional<std::string> {
                return fmt::format("exception {:02X} ({})", e.code, core::exception_name(e.code));
            },
            [&](const exchange_outcome::Timeout&) -> std::optional<std::string> {
                return fmt::format("no reply in {} ms", t.profile.timeout_ms);
            },
            [](const exchange_outcome::CrcMismatch& c) -> std::optional<std::string> {
                return fmt::format("CRC mismatch (computed {:04X}, received {:04X})", c.computed, c.received);
            },
            [](const exchange_outcome::Malformed& m) -> std::optional<std::string> { return m.text; },
        },
        done->outcome);
    if (failure) co_return write_outcome::NotWritten{std::move(*failure)};
    if (!t.profile.readback) co_return write_outcome::Written{std::nullopt, latency};

    std::optional<std::vector<std::uint16_t>> words;
    // From here on the write counts as done. A request that has no read-back, or a read-back that
    // fails, leaves `words` empty and the outcome is still Written.
    if (auto rb = core::read_back_request(request)) {
        auto rr = co_await exchange_request(t, *rb, unit, ExchangeOrigin::ReadBack, timeout, false);
        if (auto* d = std::get_if<ExchangeDone>(&rr)) {
            if (auto* ok = std::get_if<exchange_outcome::Ok>(&d->outcome); ok && ok->reply) {
                if (auto* w = std::get_if<core::reply::Words>(&*ok->reply)) {
                    words = w->words;
                } else if (auto* b = std::get_if<core::reply::Bits>(&*ok->reply)) {
                    // Bits become words of 0 or 1, so that coils share the comparison, the log
                    // text and the value slot with registers.
                    std::vector<std::uint16_t> v;
                    v.reserve(b->bits.size());
                    for (bool bit : b->bits) v.push_back(bit ? 1 : 0);
                    words = std::move(v);
                }
            }
        }
        // This needs no register index, so the read-back of a block write also refreshes the old
        // words that the next write will log.
        if (words) remember_read_back(t, unit, *rb, *words);
    }
    if (words && reg) {
        // The words read back are the register's reading until the next poll.
        const std::uint64_t at = t.shared->now_us();
        std::optional<std::size_t> index;
        for (std::size_t i = 0; i < t.units.size(); ++i) {
            if (t.units[i].unit == unit) {
                index = i;
                break;
            }
        }
        if (index) {
            publish_conn(t, [&](ConnStatus& c) {
                // The status rows and their values are sized apart from the task's units, so both
                // indexes are checked before use.
                if (*index >= c.units.size() || *reg >= c.units[*index].values.size()) return;
                ValueSlot& slot = c.units[*index].values[*reg];
                slot.present = true;
                // A slot takes at most 16 words, so a longer read-back is cut to its first 16. The
                // slot is cleared before the copy, so that a shorter reading leaves no words of
                // the previous one behind it.
                slot.count = static_cast<std::uint8_t>(std::min<std::size_t>(words->size(), 16));
                slot.words = {};
                std::copy_n(words->begin(), slot.count, slot.words.begin());
                slot.at_us = at;
            });
        }
    }
    co_return write_outcome::Written{std::move(words), latency};
}

// Carries out a queued write and settles every entry recorded for it. The job is taken by value,
// so it lives in the coroutine while send_write waits; run_connection has already removed it from
// the queue.
asio::awaitable<void> run_write_job(ConnTask& t, PollJob job) {
    if (auto* w = std::get_if<poll_job::SingleWrite>(&job)) {
        WriteOutcome o = co_await send_write(t, w->unit, w->request, static_cast<std::size_t>(w->reg));
        finish_write(t, w->note, w->request_id, 0, 1, std::move(o));
    } else if (auto* b = std::get_if<poll_job::BlockWrite>(&job)) {
        bool failed = false;
        const std::size_t n = b->blocks.size();
        for (std::size_t i = 0; i < n; ++i) {
            // Blocks go out in order and the first failure stops the sending. If the second of
            // three fails, the first is Written, the second carries its error and the third reads
            // "not sent", so that no entry stays pending.
            if (failed) {
                finish_write(t, b->notes[i], b->request_id, i, n,
                             write_outcome::NotWritten{"not sent: an earlier block failed"});
                continue;
            }
            WriteOutcome o = co_await send_write(t, b->blocks[i].first, b->blocks[i].second, std::nullopt);
            // Must be read before the outcome is moved into finish_write.
            failed = std::holds_alternative<write_outcome::NotWritten>(o);
            finish_write(t, b->notes[i], b->request_id, i, n, std::move(o));
        }
    }
}

namespace {

const char* const read_only_text = "read-only connection: writes are refused";

// Checks a write to one mapped register, then queues it. The note is filled in as facts become
// known, and a refusal at any step records one final entry with what is known by then. Nothing is
// sent from here: run_connection takes the job up later.
void handle_single_write(ConnTask& t, conn_command::WriteRegister& w) {
    WriteNote note{w.unit, 0, 0, w.words, std::nullopt};
    auto refuse = [&](std::string text) {
        record_write_outcome(t, note, w.request_id, write_outcome::NotWritten{std::move(text)});
    };
    // Every device on the line acts on unit 0; it is refused unless the connection allows it.
    if (w.unit == 0 && !t.profile.allow_broadcast) {
        refuse(core::to_string(core::WriteError{core::write_error::BroadcastUnit{}}));
        return;
    }
    const UnitSchedule* us = nullptr;
    for (const auto& u : t.units) {
        if (u.unit == w.unit) {
            us = &u;
            break;
        }
    }
    // Covers an unknown unit, a unit without a map and an index past the map's end. The index
    // comes with the command, so it must be checked before the register is fetched.
    if (!us || !us->map || w.reg >= us->map->registers.size()) {
        refuse(fmt::format("unit {} has no register #{} (is its map loaded?)", w.unit, w.reg));
        return;
    }
    const core::Register& reg = us->map->registers[w.reg];
    // Address, function code and old words are set before the read-only test, so that the entry
    // and the log line of a refused write still show what it was aimed at.
    note.address = reg.address;
    note.function_code = core::write_function_code(reg.kind, core::register_width(reg));
    note.old_words = last_reading(t, w.unit, reg.kind, reg.address, core::register_width(reg));
    if (t.profile.read_only) {
        refuse(read_only_text);
        return;
    }
    auto request = core::register_write_request(reg, w.words);
    if (!request.ok()) {
        refuse(core::to_string(request.error()));
        return;
    }
    // The pending entry must exist before the job can run, because post_write_result only fills
    // entries it finds. The note is copied here and moved into the job below.
    record_write_outcome(t, note, w.request_id, write_outcome::Pending{});
    // Asks for the link: if it is down, run_connection opens it for the waiting job.
    t.wanted = true;
    push_job(t,
             poll_job::SingleWrite{w.unit, w.reg, w.request_id, std::move(request).value(), std::move(note)});
}

// Handles a write of several blocks as a whole: either all of them are queued or none is. Each
// block gets its own entry in either case, recorded in block order as post_write_result needs it.
void handle_block_write(ConnTask& t, conn_command::WriteBlocks& w) {
    std::vector<WriteNote> notes;
    for (const auto& b : w.blocks) {
        // Every block goes out as FC16, also one of a single word.
        notes.push_back(
            WriteNote{b.unit, b.address, 16, b.words,
                      last_reading(t, b.unit, core::RegisterKind::Holding, b.address, b.words.size())});
    }
    auto all = [&](auto text_of) {
        for (std::size_t i = 0; i < w.blocks.size(); ++i)
            record_write_outcome(t, notes[i], w.request_id, text_of(i));
    };
    if (t.profile.read_only) {
        all([](std::size_t) -> WriteOutcome { return write_outcome::NotWritten{read_only_text}; });
        return;
    }
    std::vector<std::vector<std::string>> findings(w.blocks.size());
    bool any = false;
    for (std::size_t i = 0; i < w.blocks.size(); ++i) {
        const auto& b = w.blocks[i];
        const core::Map* map = nullptr;
        // A broadcast has no device row of its own to take a map from, so the first unit's map is
        // used for checking it.
        if (b.unit == 0) {
            if (!t.units.empty()) map = t.units.front().map.get();
        } else {
            for (const auto& u : t.units) {
                if (u.unit == b.unit) {
                    map = u.map.get();
                    break;
                }
            }
        }
        // Each block is validated alone, so that its findings can be kept under its own index.
        // Without a map the register list is empty and only the block itself can be judged.
        const core::BlockWriteItem item{b.words, b.address, b.unit};
        std::span<const core::Register> regs;
        if (map) regs = map->registers;
        for (const auto& r : core::validate_write_blocks(std::span<const core::BlockWriteItem>(&item, 1),
                                                         regs, t.profile.allow_broadcast)) {
            for (const auto& f : r.findings) findings[i].push_back(core::to_string(f));
        }
        any = any || !findings[i].empty();
    }
    if (any) {
        // One bad block holds back all the others. Those without findings say so, and a block with
        // several has them joined by "; ".
        all([&](std::size_t i) -> WriteOutcome {
            if (findings[i].empty())
                return write_outcome::NotWritten{"not sent: another block failed validation"};
            std::string text;
            for (const auto& f : findings[i]) {
                if (!text.empty()) text += "; ";
                text += f;
            }
            return write_outcome::NotWritten{std::move(text)};
        });
        return;
    }
    // All requests are built before any entry becomes pending, so a request that cannot be built
    // still refuses the whole write with nothing queued.
    std::vector<std::pair<std::uint8_t, core::Request>> requests;
    for (const auto& b : w.blocks) {
        auto r = core::make_write_registers_request(b.address, b.words);
        if (!r.ok()) {
            const std::string text = core::to_string(r.error());
            all([&](std::size_t) -> WriteOutcome { return write_outcome::NotWritten{text}; });
            return;
        }
        requests.emplace_back(b.unit, std::move(r.value()));
    }
    all([](std::size_t) -> WriteOutcome { return write_outcome::Pending{}; });
    t.wanted = true;
    push_job(t, poll_job::BlockWrite{w.request_id, std::move(requests), std::move(notes)});
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Commands

void handle_conn_command(ConnTask& t, ConnCommand command) {
    // A command may change what the left-over publications read (the plan, the units).
    if (has_deferred(t)) publish_deferred(t);
    const auto now = Clock::now();
    std::visit(Overloaded{
                   [&](conn_command::RetryNow&) {
                       // Asks for the link again after a failure. With it down, forgetting the
                       // earlier link makes open_link give up after one failed attempt, and
                       // `retry_now` together with the cleared time lets the loop dial at once
                       // instead of waiting out the back-off.
                       t.wanted = true;
                       // A link that is up now has been up since this retry: a later loss keeps its
                       // back-off instead of giving up after one failed attempt.
                       if (t.link) return;
                       t.was_up = false;
                       t.retry_now = true;
                       t.reconnect_at.reset();
                   },
                   [&](conn_command::Disconnect&) {
                       // Closes the link on request. Taking `wanted` back keeps the loop from
                       // dialling again, and clearing the logged failure lets the same error be
                       // logged anew at the next attempt.
                       t.wanted = false;
                       t.logged_failure.reset();
                       t.dropped = false;
                       t.link.reset();
                       if (t.scan) mark_scan_finished(t);
                       fail_pending_jobs(t, "disconnected");
                       set_link_state(t, link_state::Disconnected{});
                   },
                   [&](conn_command::SetPolling& p) {
                       t.polling = p.on;
                       if (p.on) {
                           for (auto& u : t.units) {
                               // Healthy units are brought forward to now; one already overdue
                               // keeps its earlier time. A unit with failures keeps the time set
                               // for it.
                               if (u.failures == 0) u.due = std::min(u.due, now);
                           }
                       }
                       publish_conn(t, [&](ConnStatus& c) { c.polling = p.on; });
                   },
                   [&](conn_command::SetUnitEnabled& e) {
                       if (!e.enabled) {
                           // The cycle times of a unit that is no longer polled must not stay
                           // among those of the others.
                           std::erase_if(t.cycle_times, [&](const auto& ct) { return ct.first == e.unit; });
                       }
                       std::vector<std::size_t> touched;
                       for (std::size_t i = 0; i < t.units.size(); ++i) {
                           auto& u = t.units[i];
                           if (u.unit != e.unit) continue;
                           u.enabled = e.enabled;
                           // Failures are forgotten along with the old time, so a unit that is
                           // enabled again is polled at once.
                           u.due = now;
                           u.failures = 0;
                           touched.push_back(i);
                       }
                       publish_conn(t, [&](ConnStatus& c) {
                           for (std::size_t i : touched) {
                               if (i >= c.units.size()) continue;
                               c.units[i].enabled = e.enabled;
                               if (e.enabled) {
                                   c.units[i].state = unit_state::Waiting{};
                               } else {
                                   c.units[i].state = unit_state::Disabled{};
                               }
                           }
                       });
                   },
                   [&](conn_command::SetUnitInterval& s) {
                       // The schedule goes no lower than 10 ms: a request for 5 polls every 10.
                       const auto interval =
                           std::chrono::milliseconds(std::max<std::uint32_t>(s.interval_ms, 10));
                       std::vector<std::size_t> touched;
                       for (std::size_t i = 0; i < t.units.size(); ++i) {
                           auto& u = t.units[i];
                           if (u.unit != s.unit) continue;
                           u.interval = interval;
                           // A shorter interval takes effect now, and a longer one does not put
                           // off a poll that is already near. A unit due in 60 s and set to 1 s is
                           // due in 1 s; one due in 200 ms and set to 60 s stays at 200 ms.
                           u.due = std::min(u.due, now + interval);
                           touched.push_back(i);
                       }
                       publish_conn(t, [&](ConnStatus& c) {
                           for (std::size_t i : touched) {
                               if (i < c.units.size()) c.units[i].interval = s.interval_ms;
                           }
                           for (auto& d : c.profile.devices) {
                               if (d.unit == s.unit) {
                                   d.interval_ms = s.interval_ms;
                                   break;
                               }
                           }
                       });
                   },
                   [&](conn_command::ReadNow& r) {
                       // The job keeps the index of the unit, not its number. A unit that is not
                       // on this connection queues nothing and does not ask for the link.
                       for (std::size_t i = 0; i < t.units.size(); ++i) {
                           if (t.units[i].unit == r.unit) {
                               t.wanted = true;
                               push_job(t, poll_job::ReadNow{i});
                               return;
                           }
                       }
                   },
                   [&](conn_command::WriteRegister& w) { handle_single_write(t, w); },
                   [&](conn_command::WriteBlocks& w) { handle_block_write(t, w); },
                   [&](conn_command::StartScan& s) {
                       t.wanted = true;
                       start_scan(t, std::move(s.params));
                   },
                   [&](conn_command::CancelScan&) {
                       if (t.scan) mark_scan_finished(t);
                   },
                   [&](conn_command::MapReloaded& m) {
                       // A reload that brought no map leaves this null, so the units using that
                       // file get an empty plan instead of keeping the old one.
                       std::shared_ptr<const core::Map> map;
                       if (auto* p = std::get_if<std::shared_ptr<const core::Map>>(&m.outcome)) map = *p;
                       // Units and profile devices are matched by position, so both lists must
                       // stay in the same order. Several devices may use one map file, and each of
                       // them is planned again.
                       for (std::size_t i = 0; i < t.units.size() && i < t.profile.devices.size(); ++i) {
                           if (t.profile.devices[i].map_file != m.map_file) continue;
                           plan_unit_polls(t.units[i], map, t.profile.max_per_read);
                           t.units[i].plan_generation += 1;
                           t.units[i].due = now;
                       }
                   },
                   [&](conn_command::Stop&) { t.stop = true; },
               },
               command);
}

void drain_conn_commands(ConnTask& t) {
    // The stop flag is tested before each command, so commands queued behind a Stop are not
    // carried out.
    while (!t.stopping()) {
        std::optional<ConnCommand> c = t.commands.try_recv();
        if (!c) return;
        handle_conn_command(t, std::move(*c));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Opening the link

namespace {

using StreamResult = core::Result<std::shared_ptr<ByteStream>, LinkOpenError>;

// The secret of a tunnel: read on the blocking pool, never on the engine thread.
asio::awaitable<core::Result<std::optional<std::string>, LinkOpenError>> read_ssh_secret(
    ConnTask& t, const SshProfile& ssh) {
    using R = core::Result<std::optional<std::string>, std::string>;
    const SecretKind kind =
        std::holds_alternative<SshAuthKey>(ssh.auth) ? SecretKind::SshKeyPassphrase : SecretKind::SshPassword;
    std::shared_ptr<SecretSource> source = t.context ? t.context->secrets : nullptr;
    // Having no secret source is not an error: the tunnel is tried with an empty optional.
    if (!source) co_return std::optional<std::string>{};
    if (!t.pool)
        co_return core::err(
            LinkOpenError{"reading the SSH secret: no worker for blocking jobs", std::nullopt});
    // The id is copied, and the job below holds the source by shared pointer, so the blocking
    // worker touches nothing that belongs to the task.
    const std::string id = t.connection_id;
    // Named, not a temporary inside the co_await: g++ 12 destroys such a temporary twice.
    std::function<R()> job = [source, id, kind] { return source->get(id, kind); };
    std::optional<R> r = co_await t.pool->run<R>(job);
    // An empty optional means that the job itself did not finish; a refusal by the secret source
    // comes as an error inside it and is handled next.
    if (!r)
        co_return core::err(LinkOpenError{"reading the SSH secret: the job did not complete", std::nullopt});
    if (!r->ok()) {
        co_return core::err(LinkOpenError{fmt::format("could not read the SSH secret: {}", r->error()),
                                          "The OS credential store refused; unlock it and connect again."});
    }
    co_return std::move(r->value());
}

asio::awaitable<StreamResult> open_network(ConnTask& t, const std::string& host, std::uint16_t port,
                                           const std::optional<SshProfile>& ssh) {
    if (!ssh) co_return co_await open_tcp_stream(host, port);
    // Tested before the secret is read, so that nobody is asked to unlock a credential store for a
    // tunnel that cannot be opened.
    if (!t.context || !t.context->known_hosts) {
        co_return core::err(
            LinkOpenError{"SSH tunnels are not set up in this engine (no known-hosts file)", std::nullopt});
    }
    auto secret = co_await read_ssh_secret(t, *ssh);
    if (!secret.ok()) co_return core::err(std::move(secret.error()));
    co_return co_await ssh_open_tunnel(*ssh, std::move(secret.value()), host, port, *t.context->known_hosts,
                                       t.pool);
}

asio::awaitable<StreamResult> open_stream(ConnTask& t) {
    const auto& tr = t.profile.transport;
    if (const auto* r = std::get_if<RtuTransport>(&tr)) {
        co_return open_serial_stream(co_await asio::this_coro::executor, r->path, r->line);
    }
    if (const auto* c = std::get_if<TcpTransport>(&tr))
        co_return co_await open_network(t, c->host, c->port, c->ssh);
    if (const auto* c = std::get_if<RtuOverTcpTransport>(&tr)) {
        co_return co_await open_network(t, c->host, c->port, c->ssh);
    }
    co_return core::err(LinkOpenError{"a simulator connection serves, it does not dial", std::nullopt});
}

// Makes one attempt to open the link and publishes how it ended. Success installs the stream and
// makes every unit due; failure either sets the time of the next attempt or gives up, and settles
// the waiting jobs.
asio::awaitable<void> open_link(ConnTask& t) {
    // Cleared before the attempt, since run_connection would otherwise dial again right after a
    // failure without waiting for `reconnect_at`.
    t.retry_now = false;
    set_link_state(t, link_state::Connecting{});
    StreamResult r = co_await open_stream(t);
    // The task may have been stopped while the open was waiting. The new stream is then not
    // installed and goes away with the result.
    if (t.stopping()) co_return;
    if (r.ok()) {
        std::shared_ptr<ByteStream> stream = std::move(r.value());
        if (t.control) {
            // An abort closes the device at once, so a replacement task can open it again.
            std::weak_ptr<ByteStream> weak = stream;
            t.control->on_abort.push_back([weak] {
                if (auto s = weak.lock()) s->close();
            });
        }
        t.link.reset();
        t.link.emplace(t.link_template, std::move(stream));
        t.link_failures = 0;
        t.reconnect_at.reset();
        const auto now = Clock::now();
        for (auto& u : t.units) u.due = now;
        t.was_up = true;
        t.logged_failure.reset();
        if (t.dropped) {
            t.dropped = false;
            core::logf(core::Level::Info, "korvel_engine::conn", "connection {}: link to {} up again",
                       t.connection_id, endpoint_text(t.profile.transport));
        }
        set_link_state(t, link_state::Connected{});
        co_return;
    }
    LinkOpenError e = std::move(r.error());
    // A link that was up before is tried again after a back-off that depends on the number of
    // failures in a row. One that was not up gives up: `wanted` goes false, and the loop waits for
    // a command that asks for the link again.
    if (t.was_up) {
        t.link_failures += 1;
        t.reconnect_at = Clock::now() + reconnect_backoff(t.link_failures);
    } else {
        t.wanted = false;
        t.reconnect_at.reset();
    }
    fail_pending_jobs(t, fmt::format("not connected: {}", e.message));
    // Repeated attempts that fail with the same message are logged once; a different message, or a
    // success in between, allows a new line.
    if (t.logged_failure != e.message) {
        core::logf(core::Level::Warn, "korvel_engine::conn", "connection {}: link failed: {}",
                   t.connection_id, e.message);
        t.logged_failure = e.message;
    }
    set_link_state(t, link_state::Failed{e.message, e.hint, t.shared->now_us()});
}

// Tells how long run_connection may sleep. No value means that only a command can wake it, which
// is the case whenever polling is off.
std::optional<Clock::time_point> wake_time(const ConnTask& t) {
    if (!t.polling) return std::nullopt;
    if (t.link) {
        std::optional<Clock::time_point> earliest;
        for (const auto& u : t.units) {
            // Disabled units and those with an empty plan have nothing to read, and an old due
            // time of theirs would keep waking the loop for no work.
            if (!u.enabled || u.plan.empty()) continue;
            if (!earliest || u.due < *earliest) earliest = u.due;
        }
        return earliest;
    }
    // Without a link the only thing to wait for is the next attempt, and only while the link is
    // still wanted.
    if (t.wanted) return t.reconnect_at;
    return std::nullopt;
}

}  // namespace

// The task's main loop. Each turn first takes the queued commands, then does one piece of work, in
// the order job, scan step, due poll, and starts again, so that a command waits for one piece at
// most. The coroutine owns the task, which keeps `t` valid until it returns.
asio::awaitable<void> run_connection(std::unique_ptr<ConnTask> task) {
    ConnTask& t = *task;
    t.publish_behind_wire = true;
    for (;;) {
        drain_conn_commands(t);
        if (t.stopping()) co_return;
        const auto now = Clock::now();
        if (t.link) {
            if (!t.jobs.empty()) {
                PollJob job = std::move(t.jobs.front());
                t.jobs.pop_front();
                if (auto* r = std::get_if<poll_job::ReadNow>(&job)) {
                    // The index was stored when the command came, so it is checked again before
                    // use.
                    if (r->unit_index < t.units.size()) {
                        co_await run_poll_cycle(t, r->unit_index, ExchangeOrigin::ReadNow);
                    }
                } else {
                    co_await run_write_job(t, std::move(job));
                }
                continue;
            }
            if (t.scan) {
                // The bus scan's step: one probe, then back to the loop (jobs go first).
                co_await run_scan_step(t);
                continue;
            }
            if (t.polling) {
                if (auto i = pick_next_unit(t, now)) {
                    co_await run_poll_cycle(t, *i, ExchangeOrigin::Poll);
                    continue;
                }
            }
        } else if (!t.wanted) {
            // Nobody wants the link, so these jobs and the scan would wait for ever; they end here
            // with a reason.
            if (!t.jobs.empty() || t.scan) fail_pending_jobs(t, "not connected");
        } else if (!t.jobs.empty() || t.scan || t.retry_now ||
                   (t.polling && (!t.reconnect_at || *t.reconnect_at <= now))) {
            // A waiting job, a scan or a retry opens the link at once, even when `reconnect_at` is
            // still ahead. Polling alone waits until that time has come.
            co_await open_link(t);
            continue;
        }

        // Nothing is left unpublished while the task waits.
        if (has_deferred(t)) publish_deferred(t);
        std::optional<ConnCommand> c;
        if (auto wake = wake_time(t)) {
            // The time may have passed since `now` was read, for instance while publishing; the
            // loop then goes straight to the work that is due.
            if (*wake <= Clock::now()) continue;
            auto r = co_await t.commands.recv_until(*wake);
            if (t.stopping()) co_return;
            // The wake time came without a command, so the next turn looks for a due unit or a due
            // reconnect.
            if (!r) continue;
            c = std::move(*r);
        } else {
            c = co_await t.commands.recv();
            if (t.stopping()) co_return;
        }
        if (!c) co_return;  // every sender is gone
        handle_conn_command(t, std::move(*c));
    }
}

}  // namespace korvel::engine
