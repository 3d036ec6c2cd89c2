// Request serving: the one place a simulated device answers a Modbus request, whatever the transport.
#include <cmath>
#include <limits>

#include "korvel/core/frame.hpp"
#include "korvel/core/text.hpp"
#include "sim/device.hpp"

namespace korvel::sim {

using core::Bytes;
using core::ByteView;
using core::Register;
using core::RegisterKind;

namespace {

// Answers one request PDU from the device's register tables. sim_serve_request is the entry: under
// the device lock it filters by unit, parses, and picks a read or write handler by request kind. A
// handler either appends a reply PDU and returns nullopt, or returns an exception code. The entry
// then wraps the PDU for RTU or TCP, applies the configured faults and returns a record of the
// exchange. Write handlers finish their checks before they change the device, so a refused write
// leaves its values as they were.
constexpr std::uint8_t ex_function = 1;
constexpr std::uint8_t ex_address = 2;
constexpr std::uint8_t ex_value = 3;

// An unknown function gives code 1 and a range past the end gives 2; every other parse error gives
// 3.
std::uint8_t exception_for(const core::PduError& e) {
    if (std::holds_alternative<core::pdu_error::UnsupportedFunction>(e)) return ex_function;
    if (std::holds_alternative<core::pdu_error::PastEnd>(e)) return ex_address;
    return ex_value;
}

// Modbus sends 16-bit fields high byte first; the RTU checksum is the exception and is not written
// through this.
void push_be16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

}  // namespace

std::optional<std::uint8_t> sim_read_bits(const SimDevice& d, const core::Request& r, Bytes& reply) {
    RegisterKind kind = RegisterKind::Coil;
    std::uint16_t address = 0, count = 0;
    if (const auto* c = std::get_if<core::ReadCoils>(&r)) {
        address = c->address;
        count = c->count;
    } else if (const auto* di = std::get_if<core::ReadDiscreteInputs>(&r)) {
        kind = RegisterKind::Discrete;
        address = di->address;
        count = di->count;
    } else {
        return ex_function;
    }
    const RegisterTable& t = d.table(kind);
    // Checked before anything is appended, and it also keeps the index into t.words below in
    // range.
    if (!t.contains(address, count)) return ex_address;
    reply.push_back(core::function_code(r));
    // Rounded up to whole bytes: 10 coils give (10 + 7) / 8 = 2 bytes.
    const std::size_t bytes = (count + 7u) / 8u;
    reply.push_back(static_cast<std::uint8_t>(bytes));
    const std::size_t first = reply.size();
    reply.resize(first + bytes, 0);
    // The first coil goes to the lowest bit of the first byte. For k = 9 that is byte 1, bit 1;
    // unused high bits stay 0 from the resize.
    for (std::uint32_t k = 0; k < count; ++k) {
        if (t.words[address - t.start + k] != 0)
            reply[first + k / 8] |= static_cast<std::uint8_t>(1u << (k % 8));
    }
    return std::nullopt;
}

std::optional<std::uint8_t> sim_read_registers(const SimDevice& d, const core::Request& r, Bytes& reply) {
    RegisterKind kind = RegisterKind::Holding;
    std::uint16_t address = 0, count = 0;
    if (const auto* h = std::get_if<core::ReadHoldingRegisters>(&r)) {
        address = h->address;
        count = h->count;
    } else if (const auto* in = std::get_if<core::ReadInputRegisters>(&r)) {
        kind = RegisterKind::Input;
        address = in->address;
        count = in->count;
    } else {
        return ex_function;
    }
    const RegisterTable& t = d.table(kind);
    if (!t.contains(address, count)) return ex_address;
    reply.push_back(core::function_code(r));
    // The byte count is a single byte, so it holds at most 127 registers; 3 registers give 6.
    reply.push_back(static_cast<std::uint8_t>(2 * count));
    for (std::uint32_t k = 0; k < count; ++k) push_be16(reply, t.words[address - t.start + k]);
    return std::nullopt;
}

std::optional<std::uint8_t> sim_write_coils(SimDevice& d, const core::Request& r, ByteView pdu,
                                            Bytes& reply) {
    std::uint16_t address = 0;
    const std::vector<bool>* many = nullptr;
    bool single = false;
    if (const auto* c = std::get_if<core::WriteSingleCoil>(&r)) {
        address = c->address;
        single = c->value;
    } else if (const auto* m = std::get_if<core::WriteMultipleCoils>(&r)) {
        address = m->address;
        many = &m->values;
    } else {
        return ex_function;
    }
    const std::size_t count = many ? many->size() : 1;
    RegisterTable& t = d.table(RegisterKind::Coil);
    if (!t.contains(address, static_cast<std::uint32_t>(count))) return ex_address;
    const auto& regs = d.map->registers;
    // A pass of checks alone: one coil that is unmapped or read-only refuses the whole write with
    // the address code before any coil changes.
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t idx = t.index[address - t.start + k];
        if (idx == no_register || !regs[idx].writable) return ex_address;
    }
    d.edits += 1;
    for (std::size_t k = 0; k < count; ++k) {
        const bool on = many ? (*many)[k] : single;
        const std::uint32_t idx = t.index[address - t.start + k];
        // values, base_values and the table word are kept in step; setting only one would let
        // readers of the others see the old state.
        d.values[idx] = on ? 1 : 0;
        d.base_values[idx] = on ? 1 : 0;
        t.words[address - t.start + k] = on ? 1 : 0;
    }
    // The reply to a multiple write is function, address and quantity, which are the first 5 bytes
    // of the request. A single write is echoed whole.
    const std::size_t echo = many ? 5 : pdu.size();
    reply.insert(reply.end(), pdu.begin(),
                 pdu.begin() + static_cast<std::ptrdiff_t>(std::min(echo, pdu.size())));
    return std::nullopt;
}

// Works in stages: split the write into registers, check and encode each one, work out a new clock
// if clock fields were written, then apply. The two scratch buffers live in the device and are
// overwritten by each call, so the caller must hold the device lock.
std::optional<std::uint8_t> sim_write_registers(SimDevice& d, const core::Request& r, ByteView pdu,
                                                Bytes& reply) {
    std::uint16_t address = 0;
    std::span<const std::uint16_t> written;
    std::uint16_t single_value = 0;
    bool multiple = false;
    if (const auto* s = std::get_if<core::WriteSingleRegister>(&r)) {
        address = s->address;
        single_value = s->value;
        // The span points at single_value, which is why that variable sits at function scope and
        // outlives this branch.
        written = std::span<const std::uint16_t>(&single_value, 1);
    } else if (const auto* m = std::get_if<core::WriteMultipleRegisters>(&r)) {
        address = m->address;
        written = m->values;
        multiple = true;
    } else {
        return ex_function;
    }
    RegisterTable& t = d.table(RegisterKind::Holding);
    const auto n = static_cast<std::uint32_t>(written.size());
    if (!t.contains(address, n)) return ex_address;
    const auto& regs = d.map->registers;

    // The registers the write covers, each begun at its first word and written whole.
    auto& items = d.scratch_items;
    items.clear();
    for (std::uint32_t pos = 0; pos < n;) {
        const std::uint32_t a = address + pos;
        const std::uint32_t idx = t.index[a - t.start];
        if (idx == no_register) return ex_address;
        const Register& reg = regs[idx];
        // A write may not start inside a register: with a two-word register at 10, a write to 11
        // is refused.
        if (reg.address != a) return ex_address;
        const std::uint32_t w = core::register_width(reg);
        // It may not end inside one either. Three words over two two-word registers fail at pos 2,
        // because 2 + 2 > 3.
        if (pos + w > n || !reg.writable) return ex_address;
        items.push_back(SimDevice::WriteItem{idx, pos, w, 0});
        pos += w;
    }

    // Numbers, limits and encoding: every check before anything changes.
    auto& words = d.scratch_words;
    // Starts as the words sent. Text registers keep them as they are, while numeric ones are
    // replaced below by the encoding of the accepted number.
    words.assign(written.begin(), written.end());
    bool clock_touched = false;
    for (auto& it : items) {
        const Register& reg = regs[it.reg];
        if (reg.type.kind == core::DataTypeKind::Ascii) continue;
        const auto slice = written.subspan(it.pos, it.width);
        const auto num = register_number(reg, slice);
        if (!num) return ex_value;
        double v = *num;
        double lo = -std::numeric_limits<double>::infinity();
        double hi = std::numeric_limits<double>::infinity();
        // The allowed range is the overlap of min/max and accepts; a missing bound stays infinite.
        if (reg.min) lo = std::max(lo, *reg.min);
        if (reg.accepts) lo = std::max(lo, reg.accepts->first);
        if (reg.max) hi = std::min(hi, *reg.max);
        if (reg.accepts) hi = std::min(hi, reg.accepts->second);
        // The slack absorbs rounding from scaled values: it is 1e-9 of the bound, but at least
        // 1e-9. With hi = 100, a value up to 100.0000001 still passes.
        const bool in_range =
            v >= lo - std::max(std::fabs(lo), 1.0) * 1e-9 && v <= hi + std::max(std::fabs(hi), 1.0) * 1e-9;
        if (!in_range) {
            if (d.faults.exception_on_out_of_range) return ex_value;
            // Without the exception fault setting, the number is clamped: 120 against hi = 100 is
            // stored as 100, while the reply still echoes what the master sent.
            if (v < lo) v = lo;
            if (v > hi) v = hi;
        }
        it.number = v;
        // Clock registers are not encoded here. Only their number is kept, and their words are
        // rewritten from the new clock at the end.
        if (d.clock_fields[it.reg]) {
            clock_touched = true;
            continue;
        }
        // A number the register cannot hold is refused rather than acknowledged and dropped.
        auto enc = core::encode_register_value(reg, v);
        if (!enc.ok()) return ex_value;
        std::copy(enc.value().begin(), enc.value().end(), words.begin() + it.pos);
    }

    std::optional<CivilTime> new_clock;
    if (clock_touched) {
        // Starts from the device's current clock, so fields the master did not write keep their
        // values, seconds included.
        CivilParts p = civil_parts(d.clock());
        std::int64_t year = p.year, month = p.month, day = p.day, hour = p.hour, minute = p.minute;
        for (const auto& it : items) {
            const auto& field = d.clock_fields[it.reg];
            if (!field) continue;
            const double rounded = std::round(it.number);
            const std::int64_t m = core::saturate_cast<std::uint32_t>(rounded);
            switch (*field) {
                case ClockField::Day:
                    day = m;
                    break;
                case ClockField::Month:
                    month = m;
                    break;
                case ClockField::Year2Digit:
                    // Keeps the century and replaces the rest: 2024 with 7 gives 2007. The second
                    // form rounds down for negative years, so -1 belongs to -100.
                    year = (year >= 0 ? year / 100 : (year - 99) / 100) * 100 + m;
                    break;
                case ClockField::Hour:
                    hour = m;
                    break;
                case ClockField::Minute:
                    minute = m;
                    break;
                case ClockField::MinuteOfDay:
                    // 605 becomes 10:05. 1440 becomes hour 24, which the check below refuses.
                    hour = m / 60;
                    minute = m % 60;
                    break;
            }
        }
        // Hour and minute need no lower check, because m comes from an unsigned value. This must
        // precede the casts below; an empty result from civil_from_parts is refused the same way.
        if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59) return ex_value;
        CivilParts np;
        np.year = year;
        np.month = static_cast<unsigned>(month);
        np.day = static_cast<unsigned>(day);
        np.hour = static_cast<unsigned>(hour);
        np.minute = static_cast<unsigned>(minute);
        np.second = p.second;
        new_clock = civil_from_parts(np);
        if (!new_clock) return ex_value;
    }

    // Apply.
    d.edits += 1;
    for (const auto& it : items) {
        const Register& reg = regs[it.reg];
        // The master's words for clock fields are not copied; the block after this loop handles
        // them.
        if (d.clock_fields[it.reg]) continue;
        for (std::uint32_t k = 0; k < it.width; ++k) {
            const std::uint32_t a = reg.address + k;
            if (a >= t.start + t.words.size()) break;
            t.words[a - t.start] = words[it.pos + k];
        }
        if (reg.type.kind == core::DataTypeKind::Ascii) continue;
        d.values[it.reg] = it.number;
        d.base_values[it.reg] = it.number;
        d.parked[it.reg] = false;
    }
    if (new_clock) {
        // The new time is kept as a distance from d.now and not as a fixed time: setting 12:30 at
        // 10:00 stores two and a half hours. The offset must be set before the clock registers are
        // rewritten.
        d.clock_offset = difference(*new_clock, d.now);
        sim_write_clock_registers(d);
    }
    const std::size_t echo = multiple ? 5 : pdu.size();
    reply.insert(reply.end(), pdu.begin(),
                 pdu.begin() + static_cast<std::ptrdiff_t>(std::min(echo, pdu.size())));
    return std::nullopt;
}

// The lock is held for the whole exchange, so the request is served against one consistent state
// and sequence numbers follow serving order. When replied is set, out holds the complete frame;
// the caller does the waiting, the sending and the logging of the record.
ServeResult sim_serve_request(SimShared& s, Transport transport, std::uint16_t transaction_id,
                              std::uint8_t unit, ByteView frame, ByteView pdu, Bytes& reply_pdu, Bytes& out) {
    std::lock_guard lock(s.mu);
    SimDevice& d = s.device;
    ServeResult res;
    FrameRecord& rec = res.record;
    const std::uint64_t now = d.now_us();
    d.frames_received += 1;
    out.clear();
    rec.request.assign(frame.begin(), frame.end());
    rec.start_us = now;
    rec.start_wall_us = engine::wall_clock_us();
    rec.end_us = now;
    rec.origin = engine::ExchangeOrigin::Simulator;
    rec.unit = unit;
    rec.function = pdu.empty() ? 0 : pdu[0];
    // Unanswered requests also take a sequence number, so they appear in order among the answered
    // ones.
    auto finish_unanswered = [&](engine::FrameOutcome o) {
        rec.outcome = std::move(o);
        rec.seq = d.exchange_seq++;
        return std::move(res);
    };

    // Counted before the unit check and even while the fault is off. With silence_every = 3,
    // requests 3, 6 and 9 are dropped unparsed, so a dropped write changes nothing.
    d.silence_counter += 1;
    if (d.faults.silence_on && d.faults.silence_every != 0 &&
        d.silence_counter % d.faults.silence_every == 0) {
        return finish_unanswered(engine::frame_outcome::Timeout{});
    }
    // Over TCP, unit 255 addresses the device itself. Unit 0 is a broadcast: it is carried out but
    // not answered.
    const std::uint8_t effective = transport == Transport::Tcp && unit == 255 ? d.unit : unit;
    const bool broadcast = effective == 0;
    if (!broadcast && effective != d.unit) return finish_unanswered(engine::frame_outcome::Timeout{});
    // Also guards the read of pdu[0] when an exception reply is built.
    if (pdu.empty()) {
        if (broadcast) return finish_unanswered(engine::frame_outcome::Ok{});
        return finish_unanswered(engine::frame_outcome::Timeout{});
    }

    reply_pdu.clear();
    std::optional<std::uint8_t> exception;
    auto parsed = core::parse_request_pdu(pdu);
    if (!parsed.ok()) {
        exception = exception_for(parsed.error());
    } else {
        const core::Request& req = parsed.value();
        // The cases depend on the order of the alternatives in core::Request. If that order
        // changed, a handler would not find its type and would answer with the function code
        // error.
        switch (req.index()) {
            case 0:
            case 1:
                exception = sim_read_bits(d, req, reply_pdu);
                break;
            case 2:
            case 3:
                exception = sim_read_registers(d, req, reply_pdu);
                break;
            case 4:
            case 6:
                exception = sim_write_coils(d, req, pdu, reply_pdu);
                break;
            default:
                exception = sim_write_registers(d, req, pdu, reply_pdu);
                break;
        }
    }
    // The handler has already run, so a broadcast write has taken effect; an exception it raised
    // is not reported.
    if (broadcast) return finish_unanswered(engine::frame_outcome::Ok{});
    // Replaces anything a handler appended. The top bit marks the exception: function 3 is
    // answered as 0x83.
    if (exception) {
        reply_pdu.clear();
        reply_pdu.push_back(static_cast<std::uint8_t>(pdu[0] | 0x80));
        reply_pdu.push_back(*exception);
    }

    if (transport == Transport::Rtu) {
        out.push_back(unit);
        out.insert(out.end(), reply_pdu.begin(), reply_pdu.end());
        // The checksum covers unit and PDU, and goes out low byte first.
        const std::uint16_t crc = core::crc16(out);
        out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        out.push_back(static_cast<std::uint8_t>(crc >> 8));
    } else {
        push_be16(out, transaction_id);
        push_be16(out, 0);
        // The length field counts the unit byte as well as the PDU, so a 5-byte PDU gives 6. The
        // unit sent back is the one received, even when it was 255.
        push_be16(out, static_cast<std::uint16_t>(reply_pdu.size() + 1));
        out.push_back(unit);
        out.insert(out.end(), reply_pdu.begin(), reply_pdu.end());
    }
    if (reply_pdu[0] & 0x80) {
        rec.outcome = engine::frame_outcome::Exception{reply_pdu[1]};
    } else {
        rec.outcome = engine::frame_outcome::Ok{};
    }

    const SimFaults& f = d.faults;
    if (transport == Transport::Rtu && f.bad_crc_on && f.bad_crc_percent != 0) {
        // At 25 percent, remainders 0 to 24 hit. At 100 or more, no random number is drawn for the
        // decision.
        const bool hit = f.bad_crc_percent >= 100 || d.fault.next() % 100 < f.bad_crc_percent;
        if (hit) {
            // Flipping exactly one of the 16 bits guarantees a wrong checksum: 0x1234 with bit 0
            // becomes 0x1235.
            const auto bit = static_cast<unsigned>(d.fault.next() % 16);
            const std::size_t at = out.size() - 2;
            const auto crc = static_cast<std::uint16_t>(out[at] | (out[at + 1] << 8));
            const auto flipped = static_cast<std::uint16_t>(crc ^ (1u << bit));
            out[at] = static_cast<std::uint8_t>(flipped & 0xFF);
            out[at + 1] = static_cast<std::uint8_t>(flipped >> 8);
            rec.outcome = engine::frame_outcome::CrcMismatch{crc, flipped};
        }
    }
    if (f.delay_on && f.delay_ms != 0 && f.delay_percent != 0) {
        const bool hit = f.delay_percent >= 100 || d.fault.next() % 100 < f.delay_percent;
        // Only noted here; the caller waits after the lock is released, so a slow reply does not
        // block the device.
        if (hit) res.delay = std::chrono::milliseconds(f.delay_ms);
    }
    // Copied after the checksum fault, so the record shows the bytes as sent.
    rec.reply = out;
    rec.seq = d.exchange_seq++;
    res.replied = true;
    return res;
}

}  // namespace korvel::sim
