/*
 * Checks that answered polls are summed over units and connections, and that the kept total is
 * recounted only when the state's revision differs from the one stored beside it.
 */
#include "model/workbench/poll_total.hpp"

#include <gtest/gtest.h>

namespace korvel::app {
namespace {

engine::ConnStatus connection(std::vector<std::uint64_t> answered) {
    engine::ConnStatus c;
    for (std::uint64_t ok : answered) {
        engine::UnitStatus u;
        u.stats.ok = ok;
        u.stats.failed = 1000;  // unanswered polls never count
        c.units.push_back(u);
    }
    return c;
}

TEST(PollTotal, SumsAnsweredPollsOfEveryUnitOfEveryConnection) {
    EXPECT_EQ(answered_polls_total({}), 0u);
    EXPECT_EQ(answered_polls_total({connection({})}), 0u);
    // 3 + 4 from the first connection, nothing from the one without units and 10 from the last
    // make 17.
    EXPECT_EQ(answered_polls_total({connection({3, 4}), connection({}), connection({10})}), 17u);
}

TEST(PollTotal, RecountedOnlyWhenTheRevisionDiffers) {
    engine::SharedState s;
    s.revision = 5;
    s.connections = {connection({2, 3})};
    std::optional<PollTotal> kept;
    // Nothing is kept yet, so the first call counts whatever the revision is: 2 + 3 gives 5,
    // stored with revision 5.
    EXPECT_TRUE(refresh_poll_total(kept, s));
    EXPECT_EQ(kept, (PollTotal{5, 5}));

    s.connections = {connection({20})};  // changed without a new revision: not walked again
    EXPECT_FALSE(refresh_poll_total(kept, s));
    EXPECT_EQ(kept, (PollTotal{5, 5}));

    s.revision = 4;  // any other revision, also a lower one
    EXPECT_TRUE(refresh_poll_total(kept, s));
    EXPECT_EQ(kept, (PollTotal{4, 20}));
}

}  // namespace
}  // namespace korvel::app
