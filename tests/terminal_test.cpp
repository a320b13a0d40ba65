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
    sys::AtTerminal how = {};
};

// How a shell may start numstats at the terminal, besides the way it starts it in the foreground.
const sys::AtTerminal leftNonBlocking{true, false, {}, {}}; // as another program may leave it
const sys::AtTerminal sigintIgnored{false, true, {}, {}};
sys::AtTerminal followedBy(const char *command)
{
    return {false, false, command, {}};
}

class Typed : public testing::TestWithParam<Keys> {};

TEST_P(Typed, ShowsWhatTheTerminalShows)
{
    const Keys &c = GetParam();
    const auto talk = sys::terminal(c.how);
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
             shown(prompt(0) + "^[[2J\n\n" + notANumber(0, "\"\\x1b[2J\"")), 1},
        Keys{"ctrl_d_at_the_first_prompt", "\x04",
             shown(stopped(0) + inputEnded(0)), 1},
        Keys{"ctrl_d_at_a_non_blocking_terminal", "\x04",
             shown(stopped(0) + inputEnded(0)), 1, leftNonBlocking},
        Keys{"ctrl_d_after_a_line", "1\n\x04",
             shown(prompt(0) + "1\n" + prompt(1) + "\n" + inputEnded(1)), 1},
        Keys{"partial_line_then_ctrl_d_twice", "1 2\x04\x04",
             shown(prompt(0) + "1 2" + prompts(1, 2) + "\n" + inputEnded(2)), 1},
        Keys{"four_numbers_then_ctrl_d_twice", "1 2 3 4\x04\x04",
             shown(prompt(0) + "1 2 3 4" + prompts(1, 4) + "\n" + inputEnded(4)), 1},
        Keys{"blank_then_ctrl_d_twice", "1 \x04\x04",
             shown(prompt(0) + "1 " + prompt(1) + "\n" + inputEnded(1)), 1},
        Keys{"lone_sign_then_ctrl_d_twice", "1 -\x04\x04",
             shown(prompt(0) + "1 -" + prompt(1) + "\n" + notANumber(1, "\"-\"")), 1},
        Keys{"fifth_number_then_ctrl_d_twice", "1 2 3 4 5\x04\x04",
             shown(prompt(0) + "1 2 3 4 5" + prompts(1, 4) + report("5", "3.00")), 0},
        // Seventeen bytes decide the refusal, whose message shows sixteen: it comes at once,
        // with no wait for an eighteenth.
        Keys{"seventeen_bytes_then_ctrl_d", "xxxxxxxxxxxxxxxxx\x04",
             shown(prompt(0) + "xxxxxxxxxxxxxxxxx\n" + notANumber(0, "\"xxxxxxxxxxxxxxxx...\"")), 1},
        Keys{"out_of_range_then_ctrl_d", "-2147483649xxxxxx\x04",
             shown(prompt(0) + "-2147483649xxxxxx\n" + outOfRange(0, "\"-2147483649xxxxx...\"")), 1},
        // A number put out of range by its seventeenth byte or later, whatever made it long.
        Keys{"seventeen_digits_then_ctrl_d", "99999999999999999\x04",
             shown(prompt(0) + "99999999999999999\n" + outOfRange(0, "\"9999999999999999...\"")), 1},
        Keys{"long_by_leading_zeros_then_ctrl_d", "00000002147483649\x04",
             shown(prompt(0) + "00000002147483649\n" + outOfRange(0, "\"0000000214748364...\"")), 1},
        Keys{"long_by_a_minus_then_ctrl_d", "-0000002147483649\x04",
             shown(prompt(0) + "-0000002147483649\n" + outOfRange(0, "\"-000000214748364...\"")), 1},
        Keys{"long_by_a_plus_then_ctrl_d", "+0000002147483648\x04",
             shown(prompt(0) + "+0000002147483648\n" + outOfRange(0, "\"+000000214748364...\"")), 1},
        // Still a number at its seventeenth byte: numstats waits for the next, here the end.
        Keys{"still_a_number_at_its_seventeenth_byte_then_ctrl_d_twice", "-0000002147483648\x04\x04",
             shown(prompt(0) + "-0000002147483648" + prompt(1) + "\n" + inputEnded(1)), 1},
        // What is typed past the fifth number is left for the program that reads the terminal next.
        Keys{"line_typed_ahead_reaches_the_next_program", "1 2 3 4 5\nrest\n",
             shown(prompt(0) + "1 2 3 4 5\nrest\n" + prompts(1, 4) + report("5", "3.00") + "rest\n"), 0,
             followedBy("head -n 1")},
        // SIGINT that the shell left ignored stays ignored.
        Keys{"ctrl_c_ignored_as_in_a_background_job", "\x03" "1 2 3 4 5\n",
             shown(prompt(0) + "^C1 2 3 4 5\n" + prompts(1, 4) + report("5", "3.00")), 0, sigintIgnored},
        // Ctrl-C ends numstats at once, while it waits too, by SIGINT itself: no report, no word.
        Keys{"ctrl_c_while_it_waits", "\x03", shown(prompt(0) + "^C"), Status::killedBy(SIGINT)}),
    rowName);
// clang-format on

TEST(Terminal, NonBlockingTerminalThatStaysSilentIsWaitedFor)
{
    sys::AtTerminal how;
    how.nonBlocking = true;
    how.faults = fewCalls("read", 0);
    const auto talk = sys::terminal(how);
    ASSERT_TRUE(answerEachPrompt(*talk, silence / 5));
    EXPECT_EQ(talk->finish().status, 0);
    EXPECT_EQ(talk->transcript(), shown(typicalEchoed()));
}

} // namespace
#endif
