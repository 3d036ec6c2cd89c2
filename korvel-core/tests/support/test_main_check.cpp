// Tests for the test main itself, run one at a time by test_main_check.sh (most of them must fail).
#include <gtest/gtest.h>

TEST(TestMainCheck, SkipWithoutReason) {
    GTEST_SKIP() << "the peer is not installed";
}

TEST(TestMainCheck, SkipThatCannotRunHere) {
    GTEST_SKIP() << "cannot run on this machine: no such kernel feature";
}

TEST(TestMainCheck, SkipAfterAFailure) {
    ADD_FAILURE() << "a failure first";
    GTEST_SKIP() << "cannot run on this machine: still a failure";
}

class TestMainSuiteSetUp : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { FAIL() << "the suite's peer did not start"; }
};

TEST_F(TestMainSuiteSetUp, SkippedByTheFailedSetUp) {}
