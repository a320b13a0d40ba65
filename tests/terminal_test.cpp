// numstats at a pseudo-terminal, as a person at a terminal meets it: the terminal echoes the
// typing, writes line ends as CR LF, and gives more input after an end of input.

#include "dialogue.h"

#ifndef _WIN32
#include <chrono>
#include <csignal>
#include <string>

namespace {

// What the terminal shows of numstats' own output.
std::string shown(const std::string &text)
{
    return sys::crlf(text);
}

TEST(Terminal, WholeDialogue)
{
    const auto talk = sys::terminal();
    ASSERT_TRUE(answerEachPrompt(*talk));
    EXPECT_EQ(talk->finish().status, 0);
    EXPECT_EQ(talk->transcript(), shown(typicalEchoed()));
}

// What a person types at the first prompt, all at once, and all that the terminal then shows.
// Ctrl-D sends what is typed on the line so far, and on an empty line it is the end of input;
// once numstats has seen that end it must not wait for another.
struct Keys : Row {
    std::string typed; // at the first prompt, all at once
    std::string transcript;
    Status status;
    bool nonBlocking = false; // the terminal as another program may leave it
};

class Typed : public testing::TestWithParam<Keys> {};

TEST_P(Typed, ShowsWhatTheTerminalShows)
{
    const Keys &c = GetParam();
    const auto talk = sys::terminal(c.nonBlocking);
    ASSERT_TRUE(talk->awaits(prompt(0))) << talk->transcript();
    talk->type(c.typed);
    EXPECT_EQ(talk->finish().status, c.status);
    EXPECT_EQ(talk->transcript(), c.transcript);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Terminal, Typed,
    testing::Values(
        // The terminal echoes the escape as ^[, and numstats quotes it as \x1b.
        Keys{"escape_sequence_cannot_drive_the_terminal", "\x1b[2J\n",
             shown(prompt(0) + "^[[2J\n\n" + refused(0, "\"\\x1b[2J\"")), 1},
        Keys{"ctrl_d_at_the_first_prompt", "\x04",
             shown(stopped(0) + refused(0, "end of input")), 1},
        Keys{"ctrl_d_at_a_non_blocking_terminal", "\x04",
             shown(stopped(0) + refused(0, "end of input")), 1, true},
        Keys{"ctrl_d_after_a_line", "1\n\x04",
             shown(prompt(0) + "1\n" + prompt(1) + "\n" + refused(1, "end of input")), 1},
        Keys{"partial_line_then_ctrl_d_twice", "1 2\x04\x04",
             shown(prompt(0) + "1 2" + prompts(1, 2) + "\n" + refused(2, "end of input")), 1},
        Keys{"four_numbers_then_ctrl_d_twice", "1 2 3 4\x04\x04",
             shown(prompt(0) + "1 2 3 4" + prompts(1, 4) + "\n" + refused(4, "end of input")), 1},
        Keys{"blank_then_ctrl_d_twice", "1 \x04\x04",
             shown(prompt(0) + "1 " + prompt(1) + "\n" + refused(1, "end of input")), 1},
        Keys{"lone_sign_then_ctrl_d_twice", "1 -\x04\x04",
             shown(prompt(0) + "1 -" + prompt(1) + "\n" + refused(1, "\"-\"")), 1},
        Keys{"fifth_number_then_ctrl_d_twice", "1 2 3 4 5\x04\x04",
             shown(prompt(0) + "1 2 3 4 5" + prompts(1, 4) + report("5", "3.00")), 0},
        // Seventeen bytes decide the refusal, whose message shows sixteen: it comes at once,
        // with no wait for an eighteenth.
        Keys{"seventeen_bytes_then_ctrl_d", "xxxxxxxxxxxxxxxxx\x04",
             shown(prompt(0) + "xxxxxxxxxxxxxxxxx\n" + refused(0, "\"xxxxxxxxxxxxxxxx...\"")), 1},
        Keys{"out_of_range_then_ctrl_d", "-2147483649xxxxxx\x04",
             shown(prompt(0) + "-2147483649xxxxxx\n" + refused(0, "\"-2147483649xxxxx...\"")), 1},
        // Ctrl-C ends numstats at once, while it waits too, by SIGINT itself: no report, no word.
        Keys{"ctrl_c_while_it_waits", "\x03", shown(prompt(0) + "^C"), Status::killedBy(SIGINT)}),
    rowName);
// clang-format on

TEST(Terminal, NonBlockingTerminalThatStaysSilentIsWaitedFor)
{
    const auto talk = sys::terminal(true);
    ASSERT_TRUE(answerEachPrompt(*talk, silence / 5));
    const sys::Ended ended = talk->finish();
    EXPECT_EQ(ended.status, 0);
    EXPECT_LT(ended.cpuSeconds, spinning()) << "numstats spun while the terminal was silent";
    EXPECT_EQ(talk->transcript(), shown(typicalEchoed()));
}

} // namespace
#endif
