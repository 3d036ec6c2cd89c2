// The Modbus TCP side of a simulator: an accept loop and one task per client, one request at a time.
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "sim/sim.hpp"
#include "sim/tcp_framing.hpp"

namespace korvel::sim {

using asio::ip::tcp;
using engine::TaskControl;
using engine::TaskHandle;

std::string endpoint_text(const tcp::endpoint& ep) {
    const auto addr = ep.address();
    if (addr.is_v6()) return fmt::format("[{}]:{}", addr.to_string(), ep.port());
    return fmt::format("{}:{}", addr.to_string(), ep.port());
}

core::Result<std::shared_ptr<tcp::acceptor>, std::string> open_sim_listener(const asio::any_io_executor& ex,
                                                                            std::string_view bind) {
    std::string host, port;
    if (!bind.empty() && bind.front() == '[') {
        const auto close = bind.find(']');
        if (close == std::string_view::npos || close + 1 >= bind.size() || bind[close + 1] != ':') {
            return core::err(std::string("invalid socket address syntax"));
        }
        host = bind.substr(1, close - 1);
        port = bind.substr(close + 2);
    } else {
        const auto colon = bind.rfind(':');
        if (colon == std::string_view::npos) return core::err(std::string("invalid socket address syntax"));
        host = bind.substr(0, colon);
        port = bind.substr(colon + 1);
    }
    if (host.empty() || port.empty()) return core::err(std::string("invalid socket address syntax"));

    tcp::resolver resolver(ex);
    asio::error_code ec;
    auto results = resolver.resolve(host, port, ec);
    if (ec) return core::err(ec.message());
    if (results.empty()) return core::err(std::string("could not resolve to any addresses"));

    std::string last_error;
    for (const auto& entry : results) {
        const tcp::endpoint ep = entry.endpoint();
        const int fd = ::socket(ep.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            last_error = std::generic_category().message(errno);
            continue;
        }
        auto acc = std::make_shared<tcp::acceptor>(ex);
        acc->assign(ep.protocol(), fd, ec);
        if (ec) {
            ::close(fd);
            last_error = ec.message();
            continue;
        }
        acc->set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec) acc->bind(ep, ec);
        if (!ec) acc->listen(128, ec);
        if (!ec) acc->non_blocking(true, ec);
        if (ec) {
            last_error = ec.message();
            asio::error_code ignored;
            acc->close(ignored);
            continue;
        }
        return acc;
    }
    return core::err(last_error);
}

asio::awaitable<void> run_sim_tcp_server(std::shared_ptr<tcp::acceptor> listener,
                                         std::shared_ptr<SimShared> s, std::shared_ptr<TaskControl> ctl) {
    auto ex = co_await asio::this_coro::executor;
    // The client tasks go with the server.
    auto clients = std::make_shared<std::vector<TaskHandle>>();
    ctl->on_abort.push_back([clients] {
        auto list = std::move(*clients);
        clients->clear();
        for (auto& c : list) c.abort();
    });
    struct Cleanup {
        std::shared_ptr<std::vector<TaskHandle>> clients;
        ~Cleanup() {
            for (auto& c : *clients) c.abort();
        }
    } cleanup{clients};

    for (;;) {
        auto [ec, stream] = co_await listener->async_accept(engine::use_tuple);
        if (ctl->stopped) co_return;
        std::erase_if(*clients, [](const TaskHandle& t) { return t.finished(); });
        if (ec) {
            asio::steady_timer pause(ex);
            pause.expires_after(std::chrono::milliseconds(100));
            co_await pause.async_wait(engine::use_tuple);
            if (ctl->stopped) co_return;
            continue;
        }
        asio::error_code ignored;
        stream.set_option(tcp::no_delay(true), ignored);
        auto cs = std::make_shared<tcp::socket>(std::move(stream));
        clients->push_back(engine::spawn_abortable(ex, [&](std::shared_ptr<TaskControl> cctl) {
            cctl->on_abort.push_back([cs] {
                asio::error_code e;
                cs->close(e);
            });
            return run_sim_tcp_client(cs, s, cctl);
        }));
    }
}

asio::awaitable<void> run_sim_tcp_client(std::shared_ptr<tcp::socket> stream, std::shared_ptr<SimShared> s,
                                         std::shared_ptr<TaskControl> ctl) {
    struct Closer {
        tcp::socket& sock;
        ~Closer() {
            asio::error_code e;
            sock.close(e);
        }
    } closer{*stream};
    // The socket is read for whatever it holds, so that a request usually takes one read, and requests
    // sent back to back or in pieces are cut apart here.
    std::array<std::uint8_t, 2 * mbap_request_capacity> in{};
    std::size_t start = 0, held = 0;  // the bytes not yet taken: in[start, start + held)
    core::Bytes reply_pdu, out;
    reply_pdu.reserve(256);
    out.reserve(263);
    asio::steady_timer timer(stream->get_executor());
    // Replies are written at once where the socket takes them.
    asio::error_code mode_ec;
    stream->non_blocking(true, mode_ec);
    if (mode_ec) co_return;

    for (;;) {
        const MbapSplit next = next_mbap_request(std::span(in.data() + start, held));
        if (next.kind == MbapSplit::Kind::Bad) co_return;
        if (next.kind == MbapSplit::Kind::More) {
            if (start != 0) std::memmove(in.data(), in.data() + start, held);
            start = 0;
            auto [ec, n] = co_await stream->async_read_some(asio::buffer(in.data() + held, in.size() - held),
                                                            engine::use_tuple);
            if (ec || ctl->stopped) co_return;
            held += n;
            continue;
        }
        const std::uint8_t* frame = in.data() + start;
        start += next.length;
        held -= next.length;
        ServeResult res = sim_serve_request(
            *s, Transport::Tcp, next.header.transaction_id, next.header.unit,
            core::ByteView(frame, next.length),
            core::ByteView(frame + mbap_header_size, next.length - mbap_header_size), reply_pdu, out);
        if (!res.replied) {
            sim_note_exchange(*s, std::move(res.record));
            continue;
        }
        if (res.delay.count() != 0) {
            timer.expires_after(res.delay);
            co_await timer.async_wait(engine::use_tuple);
            if (ctl->stopped) co_return;
        }
        const std::error_code written = co_await engine::write_all_now(*stream, out);
        if (ctl->stopped) co_return;
        sim_note_exchange(*s, std::move(res.record));
        if (written) co_return;
    }
}

}  // namespace korvel::sim
