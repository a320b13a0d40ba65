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

// Each answer typed once its prompt has come, numstats asleep while it waits for it.
TEST(Terminal, SleepsWhileItWaitsForEachAnswer)
{
    if (!sys::statesKnown())
        GTEST_SKIP() << noStates;
    const auto talk = sys::terminal();
    ASSERT_TRUE(answerEachPrompt(*talk, silence / 5));
    EXPECT_EQ(talk->finish().status, 0);
    EXPECT_EQ(talk->transcript(), shown(typicalEchoed()));
}

// What a person types at the first prompt, all at once, and all that the terminal then shows.
// Ctrl-D sends what is typed on the line so far, and on an empty line it is the end of input;
// once numstats has seen that end it must not wait for another.
struct Keys : Row {
    std::string typed; // at the first prompt, all at once; where it is empty, nothing is awaited
    std::string transcript;
    Status status;
    sys::AtTerminal how = {};
};

// How a shell may start numstats at the terminal, besides the way it starts it in the foreground.
sys::AtTerminal leftNonBlocking() // as another program may leave it
{
    sys::AtTerminal how;
    how.nonBlocking = true;
    return how;
}

sys::AtTerminal sigintIgnored()
{
    sys::AtTerminal how;
    how.sigintIgnored = true;
    return how;
}

// Typed before numstats starts, and then, where given, a command run at the terminal after it.
sys::AtTerminal typedAhead(const char *keys, const char *then = "")
{
    sys::AtTerminal how;
    how.typedFirst = keys;
    how.then = then;
    return how;
}

sys::AtTerminal narrowWindow()
{
    sys::AtTerminal how;
    how.columns = 20;
    return how;
}

sys::AtTerminal inTheBackground() // with SIGTTIN ignored
{
    sys::AtTerminal how;
    how.background = true;
    return how;
}

sys::AtTerminal hangingUpAt(const std::string &text)
{
    sys::AtTerminal how;
    how.hangUpAt = text;
    return how;
}

class Typed : public testing::TestWithParam<Keys> {};

TEST_P(Typed, ShowsWhatTheTerminalShows)
{
    const Keys &c = GetParam();
    const auto talk = sys::terminal(c.how);
    if (!c.typed.empty()) {
        ASSERT_TRUE(talk->awaits(prompt(0))) << talk->transcript();
        talk->type(c.typed);
    }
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
             shown(stopped(0) + inputEnded(0)), 1, leftNonBlocking()},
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
        // One Ctrl-D after part of a line sends that part, and is no end: 12, Ctrl-D, 3 is 123.
        Keys{"ctrl_d_inside_a_number", "12\x04" "3 4 5 6 7\n",
             shown(prompt(0) + "123 4 5 6 7\n" + prompts(1, 4) + report("123", "29.00")), 0},
        // An empty line is white space before the number, and gets no prompt again.
        Keys{"empty_line_first", "\n1 2 3 4 5\n",
             shown(prompt(0) + "\n1 2 3 4 5\n" + prompts(1, 4) + report("5", "3.00")), 0},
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
        // numstats never looks at the window: a narrow one gets the same bytes.
        Keys{"narrow_window_gets_the_same_bytes", "abcdefghijklmnopq\n",
             shown(prompt(0) + "abcdefghijklmnopq\n\n" + notANumber(0, "\"abcdefghijklmnop...\"")), 1, narrowWindow()},
        // What is typed before the first prompt is the first entries, not thrown away.
        Keys{"typed_before_the_first_prompt", "",
             shown("1 2 3 4 5\n" + prompts(0, 4) + report("5", "3.00")), 0, typedAhead("1 2 3 4 5\n")},
        // The line that holds the fifth number is numstats' to its end; a later line typed ahead
        // is left for the program that reads the terminal next.
        Keys{"line_typed_ahead_reaches_the_next_program", "",
             shown("1 2 3 4 5\nrest\n" + prompts(0, 4) + report("5", "3.00") + "rest\n"), 0,
             typedAhead("1 2 3 4 5\nrest\n", "head -n 1")},
        Keys{"rest_of_the_fifth_numbers_line_is_numstats", "",
             shown("1 2 3 4 5 6 7\nrest\n" + prompts(0, 4) + report("5", "3.00") + "rest\n"), 0,
             typedAhead("1 2 3 4 5 6 7\nrest\n", "head -n 1")},
        // A background job that reads the terminal, SIGTTIN ignored, gets a read error, which is
        // no end of the input.
        Keys{"read_in_the_background_is_an_error", "",
             shown(stopped(0) + cannotRead("Input/output error")), 1, inTheBackground()},
        // The terminal hanging up ends numstats by SIGHUP, as it ends any program.
        Keys{"hang_up_while_it_waits", "", shown(prompt(0)), Status::killedBy(SIGHUP), hangingUpAt(prompt(0))},
        // SIGINT that the shell left ignored stays ignored.
        Keys{"ctrl_c_ignored_as_in_a_background_job", "\x03" "1 2 3 4 5\n",
             shown(prompt(0) + "^C1 2 3 4 5\n" + prompts(1, 4) + report("5", "3.00")), 0, sigintIgnored()},
        // Ctrl-C ends numstats at once, while it waits too, by SIGINT itself: no report, no word.
        Keys{"ctrl_c_while_it_waits", "\x03", shown(prompt(0) + "^C"), Status::killedBy(SIGINT)}),
    rowName);
// clang-format on

// `numstats > file` at a terminal: the prompts and the report go to the file, and the terminal
// shows only what is typed. Ctrl-C, typed once the first prompt is in the file, ends numstats by
// SIGINT with nothing more written there.
struct ToAFile : Row {
    std::string typed; // once the first prompt is in the file
    std::string shown;
    std::string file;
    Status status;
};

class OutputToAFile : public testing::TestWithParam<ToAFile> {};

TEST_P(OutputToAFile, HoldsWhatNumstatsWrites)
{
    const ToAFile &c = GetParam();
    const sys::Scratch file("");
    sys::AtTerminal how;
    how.output = file.path();
    const auto talk = sys::terminal(how);
    const auto deadline = std::chrono::steady_clock::now() + sys::patience;
    while (sys::contents(file.path()) != prompt(0) && !sys::ended(talk->child()) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(sys::look);
    talk->type(c.typed);
    EXPECT_EQ(talk->finish().status, c.status);
    EXPECT_EQ(talk->transcript(), c.shown);
    EXPECT_EQ(sys::contents(file.path()), c.file);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Terminal, OutputToAFile,
    testing::Values(
        ToAFile{"whole_dialogue", "1 2 3 4 5\n", shown("1 2 3 4 5\n"), finished("5", "3.00"), 0},
        ToAFile{"ctrl_c_while_it_waits", "\x03", shown("^C"), prompt(0), Status::killedBy(SIGINT)}),
    rowName);
// clang-format on

// The flag is the terminal's, which the shell shares: numstats waits for it without changing
// it, not even for a moment, and sleeps while it waits.
TEST(Terminal, NonBlockingTerminalThatStaysSilentIsWaitedFor)
{
    if (!sys::statesKnown())
        GTEST_SKIP() << noStates;
    sys::AtTerminal how = leftNonBlocking();
    how.faults = fewCalls("read", 0);
    const auto talk = sys::terminal(how);
    const sys::Handle shared = talk->shared();
    ASSERT_TRUE(answerEachPrompt(*talk, silence / 5, [shared] { return sys::nonBlocking(shared); }))
        << "numstats changed a flag that others share";
    EXPECT_EQ(talk->finish().status, 0);
    EXPECT_EQ(talk->transcript(), shown(typicalEchoed()));
}

} // namespace
#endif
