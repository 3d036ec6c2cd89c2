// Writes one recording of a connection into a folder with the engine's recorder, as a recording session
// leaves it: record_sample <folder> <connection id>. Prints the recording's base name.
#include <chrono>
#include <cstdio>
#include <string>

#include "support/recorded.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: record_sample <folder> <connection id>\n");
        return 2;
    }
    const auto written = korvel::app::testing::write_recording(argv[1], argv[2], std::chrono::system_clock::now(),
                                                               12, 30);
    if (written.name.empty()) {
        std::fprintf(stderr, "the recorder could not start in %s\n", argv[1]);
        return 1;
    }
    std::printf("%s\n", written.name.c_str());
    return 0;
}
