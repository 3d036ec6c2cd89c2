// The main of every test program. A test whose peer the setup installs must never pass by skipping, so a
// skip is a failure unless its message starts with "cannot run on this machine: " (kept for what truly
// cannot run here, such as an absent kernel feature). When the run passes with such skips, one
// "NOT RUN ON THIS MACHINE: <test>: <reason>" line per test is printed last: CTest's skip pattern matches
// that line only.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view cannot_run_here = "cannot run on this machine: ";

// The skip's message, or nothing when the test did not skip.
const testing::TestPartResult* skip_of(const testing::TestResult& r) {
    for (int i = 0; i < r.total_part_count(); ++i)
        if (r.GetTestPartResult(i).skipped()) return &r.GetTestPartResult(i);
    return nullptr;
}

// Wraps the result printer so the failure is recorded before the test's end is printed.
class SkipIsFailure : public testing::TestEventListener {
  public:
    explicit SkipIsFailure(testing::TestEventListener* printer) : printer_(printer) {}

    void OnTestProgramStart(const testing::UnitTest& u) override { forward(&L::OnTestProgramStart, u); }
    void OnTestIterationStart(const testing::UnitTest& u, int i) override {
        if (printer_) printer_->OnTestIterationStart(u, i);
    }
    void OnEnvironmentsSetUpStart(const testing::UnitTest& u) override {
        forward(&L::OnEnvironmentsSetUpStart, u);
    }
    void OnEnvironmentsSetUpEnd(const testing::UnitTest& u) override {
        forward(&L::OnEnvironmentsSetUpEnd, u);
    }
    void OnTestSuiteStart(const testing::TestSuite& s) override {
        if (printer_) printer_->OnTestSuiteStart(s);
    }
    void OnTestStart(const testing::TestInfo& t) override {
        if (printer_) printer_->OnTestStart(t);
    }
    void OnTestDisabled(const testing::TestInfo& t) override {
        if (printer_) printer_->OnTestDisabled(t);
    }
    void OnTestPartResult(const testing::TestPartResult& r) override {
        if (printer_) printer_->OnTestPartResult(r);
    }
    void OnTestEnd(const testing::TestInfo& t) override {
        const testing::TestResult& r = *t.result();
        if (const auto* skip = skip_of(r); skip && !r.Failed()) {
            const std::string_view message = skip->message();
            if (!message.starts_with(cannot_run_here)) {
                ADD_FAILURE_AT(skip->file_name() ? skip->file_name() : t.file(),
                               skip->file_name() ? skip->line_number() : t.line())
                    << "A skip is a failure: the setup installs what this test needs. Reason given: "
                    << (message.empty() ? "none (the test suite's set-up failed, see above)" : message)
                    << "\nOnly a test that cannot run on this machine may skip, with a message starting \""
                    << cannot_run_here << "\".";
            }
        }
        if (printer_) printer_->OnTestEnd(t);
    }
    void OnTestSuiteEnd(const testing::TestSuite& s) override {
        if (printer_) printer_->OnTestSuiteEnd(s);
    }
    void OnEnvironmentsTearDownStart(const testing::UnitTest& u) override {
        forward(&L::OnEnvironmentsTearDownStart, u);
    }
    void OnEnvironmentsTearDownEnd(const testing::UnitTest& u) override {
        forward(&L::OnEnvironmentsTearDownEnd, u);
    }
    void OnTestIterationEnd(const testing::UnitTest& u, int i) override {
        if (printer_) printer_->OnTestIterationEnd(u, i);
    }
    void OnTestProgramEnd(const testing::UnitTest& u) override { forward(&L::OnTestProgramEnd, u); }

  private:
    using L = testing::TestEventListener;
    void forward(void (L::*f)(const testing::UnitTest&), const testing::UnitTest& u) {
        if (printer_) (printer_.get()->*f)(u);
    }
    std::unique_ptr<testing::TestEventListener> printer_;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    auto& listeners = testing::UnitTest::GetInstance()->listeners();
    testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
    listeners.Append(new SkipIsFailure(printer));
    const int rc = RUN_ALL_TESTS();
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (rc == 0 && unit.skipped_test_count() > 0) {
        for (int s = 0; s < unit.total_test_suite_count(); ++s) {
            const testing::TestSuite& suite = *unit.GetTestSuite(s);
            for (int t = 0; t < suite.total_test_count(); ++t) {
                const testing::TestInfo& info = *suite.GetTestInfo(t);
                const auto* skip = skip_of(*info.result());
                if (!info.should_run() || !info.result()->Skipped() || !skip) continue;
                std::printf("NOT RUN ON THIS MACHINE: %s.%s: %s\n", suite.name(), info.name(),
                            skip->message() + cannot_run_here.size());
            }
        }
        std::fflush(stdout);
    }
    return rc;
}
