#pragma once
// What a view's frame reads and writes in a benchmark: the demo world's published status, a store and
// the frame's queues, with the context a view is drawn in.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "model/fixture/fixture.hpp"
#include "model/saved/state.hpp"
#include "ui/kit/ui.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::bench {

struct ViewWorld {
    app::StatusSnapshot status = app::build_fixture();
    app::Store store;
    std::vector<engine::EngineCommand> queue;
    std::vector<app::AppAction> actions;
    std::optional<app::PendingToast> toast;
    std::optional<app::ModalRequest> modal;
    std::uint64_t last_request_id = 0;

    // The demo line "bench" with its frame ring filled to capacity by its own frames repeated.
    engine::ConnStatus& bench_line_with_full_ring() {
        engine::ConnStatus* conn = nullptr;
        for (auto& c : status.connections)
            if (c.profile.id == "bench") conn = &c;
        const std::vector<engine::FrameRecord> seed(conn->frames.records.begin(), conn->frames.records.end());
        for (std::size_t i = 0; conn->frames.size() < engine::frame_ring_capacity || i < seed.size(); ++i)
            arrive(*conn, seed[i % seed.size()]);
        return *conn;
    }
    // A new exchange after the newest, every tenth one timed out, and a new revision.
    void arrive(engine::ConnStatus& conn, engine::FrameRecord r) {
        const engine::FrameRecord& last = conn.frames.records.back();
        r.seq = last.seq + 1;
        r.start_us = last.end_us + 2'000;
        r.end_us = r.start_us + 15'000;
        if (r.seq % 10 == 0) {
            r.reply.reset();
            r.outcome = engine::frame_outcome::Timeout{};
        }
        conn.frames.push(std::move(r));
        ++status.revision;
    }

    ui::ViewContext context(const ui::Ui& ui) {
        return ui::ViewContext{ui.theme(), status,          store, queue, actions, toast,
                               modal,      last_request_id, core::AddressNotation::Protocol, true};
    }
};

}  // namespace korvel::bench
