// The CSV import of a file just under the size limit, in a child process whose heap is bounded: a file
// of a few bytes a row is refused once it holds more rows than a map can, and a file of long rows that a
// map can hold is read; neither takes more than a small multiple of the file.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "model/views/map/map_csv.hpp"
#include "support/temp_dir.hpp"

#if defined(__SANITIZE_ADDRESS__)
extern "C" {
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
}
#endif

namespace korvel::app {
namespace {

constexpr std::size_t kCsvMemoryFileSize = 63u << 20;
// What the import may take beside what the process held before it: a small multiple of the file.
constexpr std::int64_t kCsvMemoryBound = 512 << 20;

enum CsvMemoryExit : int { kCsvMemoryRead = 0, kCsvMemoryRefused = 1, kCsvMemoryOther = 2, kCsvMemoryOver = 3 };

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer reserves far more address space than any limit would allow: the heap is
// counted through its allocation hooks instead, and the child ends the moment it goes past the bound.
std::atomic<std::int64_t> g_csv_heap{0};

void csv_heap_malloc(const volatile void*, std::size_t size) {
    if (g_csv_heap.fetch_add(std::int64_t(size)) + std::int64_t(size) > kCsvMemoryBound) ::_exit(kCsvMemoryOver);
}
void csv_heap_free(const volatile void* p) {
    g_csv_heap.fetch_sub(std::int64_t(__sanitizer_get_allocated_size(p)));
}
void csv_bound_heap() {
    __sanitizer_install_malloc_and_free_hooks(csv_heap_malloc, csv_heap_free);
}
#else
// The address space the process has now, plus the bound.
void csv_bound_heap() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    const rlim_t limit = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + rlim_t(kCsvMemoryBound);
    const rlimit bound{limit, limit};
    if (::setrlimit(RLIMIT_AS, &bound) != 0) ::_exit(kCsvMemoryOther);
}
#endif

// Imports `path` in a child process under the bound; how the child ended.
int csv_import_bounded(const std::filesystem::path& path) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = kCsvMemoryOther;
        try {
            csv_bound_heap();
            const CsvImportReport report = read_csv_import({path.parent_path(), path, false});
            if (report.rows)
                code = kCsvMemoryRead;
            else if (report.failure &&
                     report.failure->body.ends_with("rows; a map holds at most 262144 registers"))
                code = kCsvMemoryRefused;
        } catch (...) {
            code = kCsvMemoryOver;  // an allocation refused under the limit
        }
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A CSV of `size` bytes or a little less: the header, then the rows `row(i)` gives.
template <typename Row>
void csv_write_file(const std::filesystem::path& path, std::size_t size, Row row) {
    std::string text = "address,name,label,unit\n";
    text.reserve(size + 1024);
    for (std::size_t i = 0; text.size() < size; ++i) {
        const std::string line = row(i);
        text.append(line, 0, std::min(line.size(), size - text.size()));
    }
    text.resize(text.rfind('\n') + 1);  // whole rows only
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_LE(text.size(), kMapCsvFileLimit);
    ASSERT_GT(text.size(), size - 4096);
}

TEST(MapCsvMemory, AFileOfTinyRowsIsRefusedWithinABoundedHeap) {
    testing::TempDir dir;
    const std::string rows = [] {
        std::string block;
        for (int i = 0; i < 4096; ++i) block += fmt::format("{},a\n", i % 10);
        return block;
    }();
    csv_write_file(dir / "tiny.csv", kCsvMemoryFileSize, [&](std::size_t) { return rows; });
    EXPECT_EQ(csv_import_bounded(dir / "tiny.csv"), kCsvMemoryRefused);
}

TEST(MapCsvMemory, AFileOfLongRowsAMapCanHoldIsReadWithinABoundedHeap) {
    testing::TempDir dir;
    const std::string label(200, 'x');
    const std::size_t row_size = kCsvMemoryFileSize / kMapCsvRowLimit;
    csv_write_file(dir / "long.csv", kCsvMemoryFileSize, [&](std::size_t i) {
        std::string line = fmt::format("{},r{},{},V\n", i % 65536, i, label);
        if (line.size() < row_size) line.insert(line.size() - 3, row_size - line.size(), 'y');
        return line;
    });
    EXPECT_EQ(csv_import_bounded(dir / "long.csv"), kCsvMemoryRead);
}

TEST(MapCsvMemory, LinesOfSeparatorsAloneAreReadWithinABoundedHeap) {
    // A header and a row that are almost all empty cells: only the cells the map needs are kept.
    testing::TempDir dir;
    const std::string commas(1 << 20, ',');
    std::string text = "address,name" + commas + "\n1,a";
    while (text.size() < kCsvMemoryFileSize - commas.size() - 8) text += commas;
    text += "\n";
    std::ofstream(dir / "commas.csv", std::ios::binary) << text;
    text = {};
    EXPECT_EQ(csv_import_bounded(dir / "commas.csv"), kCsvMemoryRead);
}

}  // namespace
}  // namespace korvel::app
