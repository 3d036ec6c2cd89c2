// The RTU side of a simulator: a raw pseudo-terminal whose slave path any RTU master can open.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "korvel/core/frame.hpp"
#include "korvel/core/line.hpp"
#include "korvel/core/text.hpp"
#include "precise_wait.hpp"
#include "sim/rtu_framing.hpp"
#include "sim/sim.hpp"

namespace korvel::sim {

using engine::Clock;
using engine::TaskControl;

// Opens a pseudo-terminal and runs the slave task on its master side. The task gathers bytes in a
// buffer, and next_rtu_slave_step decides whether to serve a frame, wait for bytes or wait for the
// inter-frame gap. serve() checks the cut frame, has the device answer it, holds the reply back
// until it is due, writes it and notes the exchange. Abort closes the port, which ends pending
// waits, and the task tests ctl->stopped after its waits.
void RtuPort::close() {
    asio::error_code ec;
    master.close(ec);
    // Close runs on abort and again when the task ends. The -1 keeps the second run from closing a
    // descriptor number that has since been reused.
    if (slave >= 0) ::close(slave);
    slave = -1;
}

namespace {
std::string os_error(int e) {
    return std::generic_category().message(e);
}

std::string lossy_utf8(std::string_view s) {
    if (core::is_valid_utf8(s)) return std::string(s);
    std::string out;
    // next_code_point advances i; invalid input is decoded and encoded again, so the path becomes
    // valid UTF-8.
    for (std::size_t i = 0; i < s.size();) core::append_utf8(out, core::next_code_point(s, i));
    return out;
}
}  // namespace

core::Result<std::shared_ptr<RtuPort>, std::string> open_sim_pty(const asio::any_io_executor& ex) {
    int m = -1, s = -1;
    if (::openpty(&m, &s, nullptr, nullptr, nullptr) != 0) return core::err(os_error(errno));
    // The error number comes in as an argument, read before the closes here can overwrite errno.
    auto fail = [&](int e) -> core::Result<std::shared_ptr<RtuPort>, std::string> {
        ::close(m);
        ::close(s);
        return core::err(os_error(e));
    };
    termios t{};
    if (::tcgetattr(s, &t) != 0) return fail(errno);
    ::cfmakeraw(&t);
    // Raw mode stops the terminal layer from echoing or translating bytes, which would corrupt
    // binary frames.
    if (::tcsetattr(s, TCSANOW, &t) != 0) return fail(errno);
    if (::fcntl(m, F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(s, F_SETFD, FD_CLOEXEC) != 0) return fail(errno);
    const int fl = ::fcntl(m, F_GETFL);
    // read_some and write_all rely on this: with nothing to do they get EAGAIN instead of blocking
    // the executor's thread.
    if (fl < 0 || ::fcntl(m, F_SETFL, fl | O_NONBLOCK) != 0) return fail(errno);
    char name[256];
    if (int e = ::ptsname_r(m, name, sizeof name); e != 0) return fail(e);
    auto port = std::make_shared<RtuPort>(ex);
    asio::error_code ec;
    port->master.assign(m, ec);
    if (ec) return fail(ec.value());
    // The port keeps the slave side open itself. On Linux, reads on the master fail with EIO once
    // no slave descriptor is open, so a client that disconnects would otherwise end the task.
    port->slave = s;
    port->path = lossy_utf8(name);
    return port;
}

namespace {

// The state of one slave task. The buffers are reused from frame to frame, and last_byte is the
// start of both the gap and the reply time.
struct RtuSlave {
    std::shared_ptr<RtuPort> port;
    std::shared_ptr<SimShared> s;
    std::shared_ptr<TaskControl> ctl;
    std::chrono::microseconds gap;
    std::vector<std::uint8_t> buf;
    std::array<std::uint8_t, 256> chunk{};
    std::vector<std::uint8_t> frame;
    core::Bytes reply_pdu;
    core::Bytes out;
    Clock::time_point last_byte = Clock::now();
    // Ends the wait for more bytes of a frame when the inter-frame gap passes.
    std::optional<engine::Deadline> gap_end;

    // Bytes read (0 when nothing was there), or -1 when the descriptor failed or ended.
    int read_some() {
        const ssize_t n = ::read(port->master.native_handle(), chunk.data(), chunk.size());
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
        // End of input is reported like a failure, so the caller ends the task.
        if (n == 0) return -1;
        last_byte = Clock::now();
        append_rtu_input(buf, core::ByteView(chunk.data(), static_cast<std::size_t>(n)));
        return static_cast<int>(n);
    }

    // Writes the whole reply; false on a write error or a stop.
    asio::awaitable<bool> write_all() {
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(port->master.native_handle(), out.data() + done, out.size() - done);
            if (n > 0) {
                // A write may take only part of the reply; the loop goes on from the first unsent
                // byte.
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                auto [ec] = co_await port->master.async_wait(asio::posix::descriptor_base::wait_write,
                                                             engine::use_tuple);
                if (ec || ctl->stopped) co_return false;
                continue;
            }
            co_return false;
        }
        co_return true;
    }

    // Serves the first n bytes of the buffer; false when the task must end.
    asio::awaitable<bool> serve(std::size_t n) {
        frame.assign(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
        // The bytes leave the buffer before the checks, so a bad frame is dropped and the next one
        // starts clean.
        buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
        const RtuRequestCheck check = check_rtu_request(frame);
        if (std::holds_alternative<rtu_request_check::Empty>(check)) co_return true;
        if (std::holds_alternative<rtu_request_check::TooShort>(check)) {
            sim_note_unserved_frame(*s, frame,
                                    engine::frame_outcome::Malformed{fmt::format(
                                        "{} stray byte(s): {}", n,
                                        core::to_string(core::FrameError{core::frame_error::TooShort{}}))});
            co_return true;
        }
        if (const auto* bad = std::get_if<rtu_request_check::CrcMismatch>(&check)) {
            sim_note_unserved_frame(*s, frame,
                                    engine::frame_outcome::CrcMismatch{bad->computed, bad->received});
            co_return true;
        }
        const auto& good = std::get<rtu_request_check::Good>(check);
        // Counted from the last byte received, so serving time is part of the gap: with a 4 ms gap
        // and 1 ms of serving, 3 ms remain. A fault delay comes on top.
        const auto earliest = last_byte + gap;
        ServeResult res =
            sim_serve_request(*s, Transport::Rtu, 0, good.unit, frame, good.pdu, reply_pdu, out);
        if (!res.replied) {
            sim_note_exchange(*s, std::move(res.record));
            co_return true;
        }
        co_await engine::wait_until_precise(earliest + res.delay);
        if (ctl->stopped) co_return false;
        const bool written = co_await write_all();
        if (ctl->stopped) co_return false;
        // Noted after the write attempt, even if it failed, but not after a stop.
        sim_note_exchange(*s, std::move(res.record));
        co_return written;
    }
};

}  // namespace

asio::awaitable<void> run_rtu_slave(std::shared_ptr<RtuPort> port, std::uint32_t baud,
                                    std::shared_ptr<SimShared> s, std::shared_ptr<TaskControl> ctl) {
    RtuSlave st;
    st.port = std::move(port);
    st.s = std::move(s);
    st.ctl = ctl;
    st.gap = std::chrono::microseconds(core::inter_frame_gap_us(baud));
    // The deadline cancels the pending wait on the port. The raw pointer stays valid because
    // gap_end, the last member of st, is destroyed before st.port.
    st.gap_end.emplace(st.port->master.get_executor(), [port = st.port.get()] {
        std::error_code ignored;
        port->master.cancel(ignored);
    });
    st.buf.reserve(rtu_receive_capacity);
    st.frame.reserve(512);
    st.reply_pdu.reserve(256);
    st.out.reserve(260);
    // Closes the port on every way out of the coroutine. It is declared after st, so it runs while
    // st.port still exists.
    struct Closer {
        RtuPort& p;
        ~Closer() { p.close(); }
    } closer{*st.port};

    for (;;) {
        if (ctl->stopped) co_return;
        // Asked before any read, so two requests that came in one read are served one after the
        // other.
        const RtuSlaveStep step = next_rtu_slave_step(st.buf, false);
        if (const auto* cut = std::get_if<rtu_slave_step::Serve>(&step)) {
            if (!co_await st.serve(cut->count)) co_return;
            continue;
        }
        if (std::holds_alternative<rtu_slave_step::WaitForBytes>(step)) {
            auto [ec] = co_await st.port->master.async_wait(asio::posix::descriptor_base::wait_read,
                                                            engine::use_tuple);
            if (ec || ctl->stopped) co_return;
            if (st.read_some() < 0) co_return;
            continue;
        }
        const auto deadline = st.last_byte + st.gap;
        const auto now = Clock::now();
        if (now < deadline) {
            st.gap_end->arm(deadline);
            auto [ec] = co_await st.port->master.async_wait(asio::posix::descriptor_base::wait_read,
                                                            engine::use_tuple);
            // Tells a wait cancelled by the gap from one that failed: an error without the gap
            // having passed ends the task.
            const bool gap_passed = st.gap_end->disarm();
            if (ctl->stopped) co_return;
            if (!ec) {
                if (st.read_some() < 0) co_return;
                continue;
            }
            if (!gap_passed) co_return;
        }
        // The gap passed: bytes that are already waiting still belong to this frame.
        const int r = st.read_some();
        if (r < 0) co_return;
        // The read moved last_byte, so the gap starts anew.
        if (r > 0) continue;
        const RtuSlaveStep ended = next_rtu_slave_step(st.buf, true);
        const auto* whole = std::get_if<rtu_slave_step::Serve>(&ended);
        if (!co_await st.serve(whole ? whole->count : 0)) co_return;
    }
}

}  // namespace korvel::sim
