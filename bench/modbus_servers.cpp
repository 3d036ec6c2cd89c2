// Modbus TCP servers for the program benchmarks: `count` libmodbus servers on 127.0.0.1, each on a
// port the system picks, serving holding registers 0..registers-1. Prints the ports on one line, then
// serves until a termination signal arrives.
//   korvel_bench_servers <count> <registers>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_support.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <count> <registers>\n", argv[0]);
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const int registers = std::atoi(argv[2]);
    if (count < 1 || count > 256 || registers < 1 || registers > 65536) {
        std::fprintf(stderr, "count must be 1..256 and registers 1..65536\n");
        return 2;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the serving threads inherit the mask
    std::vector<std::unique_ptr<korvel::bench::LibmodbusServer>> servers;
    for (int i = 0; i < count; ++i) {
        servers.push_back(std::make_unique<korvel::bench::LibmodbusServer>(registers));
        if (servers.back()->port() == 0) {
            std::fprintf(stderr, "a server could not listen\n");
            return 1;
        }
        std::printf("%s%u", i == 0 ? "" : " ", unsigned(servers.back()->port()));
    }
    std::printf("\n");
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop, &sig);
    return 0;
}
