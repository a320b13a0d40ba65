// The test that every table of Case rows (dialogue.h) shares.

#include "dialogue.h"

TEST_P(Dialogue, MatchesByteForByte)
{
    const Case &c = GetParam();
    if (!c.input.faults.empty() && !sys::canInject)
        GTEST_SKIP() << "no fault injector on this system: its dynamic linker does not take LD_PRELOAD";
    const sys::Outcome got = sys::run(c.input);
    EXPECT_EQ(got.out, sys::lineEnds(c.out));
    EXPECT_EQ(got.err, sys::lineEnds(c.err));
    EXPECT_EQ(got.status, c.status);
}
