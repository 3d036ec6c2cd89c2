// The simulator served to real Modbus masters from Debian: mbpoll, pymodbus and a libmodbus client, over
// TCP on 127.0.0.1 and over the pseudo-terminal path. Every outside program runs under a time limit.
#include <gtest/gtest.h>
#include <modbus.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "sim_fixture.hpp"

using namespace korvel;
using namespace korvel::sim;
using namespace korvel::sim::testing;

namespace {

// Result of one outside program: its exit code, and its standard output with standard error merged
// in. The status stays -1 when the pipe could not be opened or the shell was ended by a signal, so
// a check for 0 fails in both cases.
struct Ran {
    int status = -1;
    std::string out;
};

// Runs a command line made of our own fixed words, numbers and paths, with a time limit.
Ran run(const std::string& cmd) {
    Ran r;
    // The shell splits the command at spaces, since nothing here is quoted. A program still
    // running after 20 seconds is stopped, and timeout reports that as exit code 124.
    FILE* p = ::popen(("timeout 20 " + cmd + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // Closed only after the read loop has met end of file: pclose waits for the shell, and its
    // result is a wait status that still has to be unpacked into an exit code.
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string write_script(const std::string& name, const std::string& text) {
    // The process id keeps test programs running side by side apart; the name keeps scripts of one
    // process apart.
    const auto path =
        std::filesystem::temp_directory_path() / fmt::format("korvel-sim-{}-{}.py", ::getpid(), name);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python is given its path.
    std::ofstream(path) << text;
    return path.string();
}

// The cold-room map's holding registers 3..9 as signed numbers.
const char* const cold_room_3_9 = "-180 20 3 0 6 80 30";

// The steps build on each other, so their order matters: register 7 is preset to 6 and must read
// 12 after the write, and register 4 is written with 900 and must read back as 200. Words above
// 32767 are printed as signed numbers, so 65356 becomes 65356 - 65536 = -180.
const char* const pymodbus_common = R"(
import sys, logging
logging.disable(logging.CRITICAL)
def regs(r):
    if r.isError():
        return "exception %d" % getattr(r, "exception_code", -1)
    return " ".join(str(v - 65536 if v > 32767 else v) for v in r.registers)
def run(c):
    if not c.connect():
        print("no connection"); sys.exit(2)
    print(regs(c.read_holding_registers(3, 7, slave=1)))
    print(regs(c.read_holding_registers(20, 1, slave=1)))
    w = c.write_register(7, 12, slave=1)
    print("written" if not w.isError() else "write refused")
    print(regs(c.read_holding_registers(7, 1, slave=1)))
    w = c.write_register(4, 900, slave=1)
    print("clamped" if not w.isError() else "write refused")
    print(regs(c.read_holding_registers(4, 1, slave=1)))
    bits = c.read_coils(0, 1, slave=1)
    print("coils " + ("exception %d" % bits.exception_code if bits.isError() else "ok"))
    c.close()
)";

// One line for each print in run(), in the same order. Changing a step, a preset or a limit of the
// map means changing both texts.
const char* const pymodbus_expected =
    "-180 20 3 0 6 80 30\nexception 2\nwritten\n12\nclamped\n200\ncoils exception 2\n";

}  // namespace

TEST(SimPeer, MbpollReadsThePresetsOverTcp) {
    SimRunner sim;
    ASSERT_FALSE(sim.start(shared_map(core::sample_map_cold_room())));
    // With -0 mbpoll counts addresses from zero, so -r 3 is the map's own register 3. -t 4 selects
    // holding registers, -1 polls once and -o is the reply time-out in seconds.
    Ran r = run(fmt::format("mbpoll -m tcp -a 1 -t 4 -0 -r 3 -c 7 -1 -o 1 -p {} 127.0.0.1", sim.tcp_port()));
    EXPECT_EQ(r.status, 0) << r.out;
    // The word for -180 is 65536 - 180 = 65356; mbpoll adds the signed reading in brackets.
    for (const char* line : {"[3]: \t65356 (-180)\n", "[4]: \t20\n", "[5]: \t3\n", "[6]: \t0\n", "[7]: \t6\n",
                             "[8]: \t80\n", "[9]: \t30\n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
    // Another unit id is not answered: mbpoll times out.
    Ran other =
        run(fmt::format("mbpoll -m tcp -a 2 -t 4 -0 -r 3 -c 1 -1 -o 0.5 -p {} 127.0.0.1", sim.tcp_port()));
    EXPECT_NE(other.status, 0) << other.out;
    EXPECT_NE(other.out.find("timed out"), std::string::npos) << other.out;
    // Writing a read-only register is an illegal data address.
    Ran ro = run(fmt::format("mbpoll -m tcp -a 1 -t 4 -0 -r 0 -1 -o 1 -p {} 127.0.0.1 5", sim.tcp_port()));
    EXPECT_NE(ro.status, 0) << ro.out;
    // The 5 at the end of the command is a value, which makes mbpoll write register 0 instead of
    // reading it.
    EXPECT_NE(ro.out.find("Illegal data address"), std::string::npos) << ro.out;
}

TEST(SimPeer, MbpollReadsThePresetsOverThePty) {
    SimRunner sim;
    // Here the simulator is also asked for a pseudo-terminal, whose path mbpoll opens like a
    // serial port.
    ASSERT_FALSE(sim.start(shared_map(core::sample_map_cold_room()), "", true, 1, 19200));
    Ran r = run(fmt::format("mbpoll -m rtu -a 1 -b 19200 -P even -d 8 -s 1 -t 4 -0 -r 3 -c 7 -1 -o 1 {}",
                            sim.pty_path()));
    EXPECT_EQ(r.status, 0) << r.out;
    // This good read comes before the fault is set, so the failure further down can be put down to
    // the spoiled CRC and not to the line settings.
    EXPECT_NE(r.out.find("[3]: \t65356 (-180)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[9]: \t30\n"), std::string::npos) << r.out;
    // Bad CRC on every reply: the master sees no valid answer.
    SimFaults f;
    f.bad_crc_on = true;
    // At 100 percent the single poll is certain to be hit; a lower share would make the test
    // depend on chance.
    f.bad_crc_percent = 100;
    sim.set_faults(f);
    Ran bad = run(
        fmt::format("mbpoll -m rtu -a 1 -b 19200 -P even -t 4 -0 -r 3 -c 1 -1 -o 0.5 {}", sim.pty_path()));
    EXPECT_NE(bad.status, 0) << bad.out;
}

TEST(SimPeer, PymodbusTcpClient) {
    SimRunner sim;
    ASSERT_FALSE(sim.start(shared_map(core::sample_map_cold_room())));
    const std::string script = write_script("tcp", std::string(pymodbus_common) + R"(
from pymodbus.client import ModbusTcpClient
run(ModbusTcpClient("127.0.0.1", port=int(sys.argv[1]), timeout=1, retries=0))
)");
    // The full path picks the system's Python, which finds the pymodbus packaged by Debian,
    // whatever other interpreter comes first in PATH.
    Ran r = run(fmt::format("/usr/bin/python3 {} {}", script, sim.tcp_port()));
    std::filesystem::remove(script);
    EXPECT_EQ(r.status, 0) << r.out;
    // Only the beginning is compared: text after the last result does no harm, while a warning
    // printed before the first one fails the test.
    EXPECT_TRUE(r.out.starts_with(pymodbus_expected)) << r.out;
}

TEST(SimPeer, PymodbusSerialClientOnThePty) {
    SimRunner sim;
    ASSERT_FALSE(sim.start(shared_map(core::sample_map_cold_room()), "", true, 1, 19200));
    // Only the client's construction differs from the TCP test. The steps and the expected text
    // are shared, so both transports must give the same answers.
    const std::string script = write_script("rtu", std::string(pymodbus_common) + R"(
from pymodbus.client import ModbusSerialClient
run(ModbusSerialClient(port=sys.argv[1], method="rtu", baudrate=19200, parity="E", bytesize=8, stopbits=1,
                       timeout=1, retries=0, strict=False))
)");
    Ran r = run(fmt::format("/usr/bin/python3 {} {}", script, sim.pty_path()));
    std::filesystem::remove(script);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.out.starts_with(pymodbus_expected)) << r.out;
}

namespace {

// A libmodbus client for unit 1 that owns its context and connects on construction. Tests check ok
// before the first request; a failed connection still leaves a context, which the destructor
// frees.
struct Modbus {
    explicit Modbus(std::uint16_t port) : ctx(modbus_new_tcp("127.0.0.1", port)) {
        // Without this call libmodbus puts 0xFF in the unit field of TCP requests.
        modbus_set_slave(ctx, 1);
        modbus_set_response_timeout(ctx, 1, 0);
        ok = modbus_connect(ctx) == 0;
    }
    ~Modbus() {
        modbus_close(ctx);
        modbus_free(ctx);
    }
    modbus_t* ctx;
    bool ok = false;
};

}  // namespace

TEST(SimPeer, LibmodbusClientReadsWritesAndSeesExceptions) {
    SimRunner sim;
    ASSERT_FALSE(sim.start(shared_map(core::sample_map_cold_room())));
    Modbus m(sim.tcp_port());
    ASSERT_TRUE(m.ok);
    std::uint16_t regs[7] = {};
    ASSERT_EQ(modbus_read_registers(m.ctx, 3, 7, regs), 7);
    // libmodbus hands over raw unsigned words: 0xFF4C is 65356, the register holding -180.
    EXPECT_EQ(std::vector<std::uint16_t>(regs, regs + 7),
              (std::vector<std::uint16_t>{0xFF4C, 20, 3, 0, 6, 80, 30}));
    EXPECT_EQ(modbus_write_register(m.ctx, 7, 12), 1);
    ASSERT_EQ(modbus_read_registers(m.ctx, 7, 1, regs), 1);
    EXPECT_EQ(regs[0], 12);
    // Register 30 is outside the map. libmodbus returns -1 for an exception reply and puts its
    // code in errno, here exception 02.
    EXPECT_EQ(modbus_read_registers(m.ctx, 30, 1, regs), -1);
    EXPECT_EQ(errno, EMBXILADD);
}

TEST(SimPeer, LibmodbusSeesClampingSilenceAndDelay) {
    SimRunner sim;
    ASSERT_FALSE(sim.start(shared_map(core::sample_map_cold_room())));
    Modbus m(sim.tcp_port());
    ASSERT_TRUE(m.ok);
    std::uint16_t w = 0;
    // defrost_interval allows 1..24: clamped, or refused with exception 03.
    EXPECT_EQ(modbus_write_register(m.ctx, 7, 99), 1);
    ASSERT_EQ(modbus_read_registers(m.ctx, 7, 1, &w), 1);
    EXPECT_EQ(w, 24);
    SimFaults f;
    f.exception_on_out_of_range = true;
    sim.set_faults(f);
    // 0 lies below the range and is now refused instead of raised to 1, so the register keeps 24,
    // which the check after the silenced write relies on.
    EXPECT_EQ(modbus_write_register(m.ctx, 7, 0), -1);
    EXPECT_EQ(errno, EMBXILVAL);

    // One request in three is silenced; a write among them is not applied.
    f = SimFaults{};
    f.silence_on = true;
    f.silence_every = 3;
    sim.set_faults(f);
    // Reads are spent until the next request is a multiple of three. With 3 served, requests 4 and
    // 5 are reads that must succeed, and the write becomes request 6, the silenced one.
    std::uint64_t served = sim.snapshot().requests;
    while ((served + 1) % 3 != 0) {
        EXPECT_EQ(modbus_read_registers(m.ctx, 7, 1, &w), 1);
        ++served;
    }
    // 0.3 seconds, so the silenced write fails soon.
    modbus_set_response_timeout(m.ctx, 0, 300000);
    EXPECT_EQ(modbus_write_register(m.ctx, 7, 5), -1);  // silenced
    EXPECT_EQ(errno, ETIMEDOUT);
    // Drops any late input, which could otherwise be taken for the answer to the next read.
    modbus_flush(m.ctx);
    EXPECT_EQ(modbus_read_registers(m.ctx, 7, 1, &w), 1);
    EXPECT_EQ(w, 24);

    // Every reply delayed by 300 ms: still answered within the client's time-out.
    f = SimFaults{};
    f.delay_on = true;
    f.delay_ms = 300;
    f.delay_percent = 100;
    sim.set_faults(f);
    // Two seconds leave room for the 300 ms delay; the 0.3 second limit set earlier would expire
    // at about the same moment.
    modbus_set_response_timeout(m.ctx, 2, 0);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(modbus_read_registers(m.ctx, 7, 1, &w), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
}

TEST(SimPeer, LibmodbusReadsTheIrrigationCoils) {
    SimRunner sim;
    ASSERT_FALSE(sim.start(shared_map(core::sample_map_irrigation())));
    Modbus m(sim.tcp_port());
    ASSERT_TRUE(m.ok);
    std::uint8_t bits[8] = {};
    ASSERT_EQ(modbus_read_bits(m.ctx, 0, 8, bits), 8);
    // libmodbus unpacks one coil into each byte, lowest address first. On the wire these eight
    // coils are the single byte 0xC6.
    EXPECT_EQ(std::vector<std::uint8_t>(bits, bits + 8), (std::vector<std::uint8_t>{0, 1, 1, 0, 0, 0, 1, 1}));
    std::uint16_t next_start = 0;
    ASSERT_EQ(modbus_read_registers(m.ctx, 6, 1, &next_start), 1);
    EXPECT_EQ(next_start, 1260);
    // The function code the simulator does not serve.
    std::uint8_t raw[] = {1, 0x07};
    std::uint8_t rsp[MODBUS_TCP_MAX_ADU_LENGTH];
    ASSERT_GT(modbus_send_raw_request(m.ctx, raw, 2), 0);
    // Nine bytes are the 7-byte TCP header, the function code and the exception code.
    ASSERT_EQ(modbus_receive_confirmation(m.ctx, rsp), 9);
    // An exception reply repeats the function code with its top bit set: 0x07 + 0x80 = 0x87. The
    // code 01 after it means illegal function.
    EXPECT_EQ(rsp[7], 0x87);
    EXPECT_EQ(rsp[8], 0x01);
}
