// The dialogue, fed through a pipe: what each input makes numstats say, on every system.

#include "dialogue.h"

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// One row a line, as a table reads best.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Numstats, Dialogue,
    testing::Values(
        Case{"typical_run", typical(), finished("20", "9.80"), "", 0},
        Case{"first_of_all_negative_is_max", "-1\n-2\n-3\n-4\n-5\n", finished("-1", "-3.00"), "", 0},
        Case{"all_equal", "7\n7\n7\n7\n7\n", finished("7", "7.00"), "", 0},
        Case{"negative_average_keeps_its_sign", "-7\n0\n0\n0\n0\n", finished("0", "-1.40"), "", 0},
        Case{"fifth_of_one", "0\n0\n0\n0\n1\n", finished("1", "0.20"), "", 0},
        Case{"five_numbers_on_one_line", "1 2 3 4 5\n", finished("5", "3.00"), "", 0},
        Case{"sign_after_number_starts_next_entry", "12-5\n1\n2\n3\n", finished("12", "2.60"), "", 0},
        Case{"total_beyond_single_precision", repeated("16777217\n", 5), finished("16777217", "16777217.00"), "", 0},
        Case{"total_beyond_32_bits", repeated("2147483647\n", 5), finished("2147483647", "2147483647.00"), "", 0},
        Case{"most_negative_entries", repeated("-2147483648\n", 5), finished("-2147483648", "-2147483648.00"), "", 0},
        Case{"largest_with_plus_sign", "+2147483647 0 0 0 0\n", finished("2147483647", "429496729.40"), "", 0},
        Case{"average_exact_to_the_cent", "500000 500000 500000 500000 500001\n",
             finished("500001", "500000.20"), "", 0},
        Case{"signs_and_leading_zeros", "+5 0000042 -0 -000000000000000000002147483648 2147483647\n",
             finished("2147483647", "9.20"), "", 0},
        Case{"every_kind_of_white_space", "\t1\v2\f3\r4\n\n 5", finished("5", "3.00"), "", 0},
        Case{"crlf_lines", crlf(typical()), finished("20", "9.80"), "", 0},
        Case{"input_after_fifth_entry_ignored", "1 2 3 4 5six 7\n", finished("5", "3.00"), "", 0},
        // Bytes, not text: a UTF-8 byte-order mark, as some editors begin a file with, is no white space.
        Case{"byte_order_mark_refused", "\xef\xbb\xbf" "3 9 12 5 20\n", stopped(0), notANumber(0, "\"\\xef\\xbb\\xbf3\""), 1},

        // The edges of white space (\t to \r, and the blank) and of the digits.
        Case{"backspace_is_not_white_space", "1\b2 3 4 5\n", stopped(1), notANumber(1, "\"\\x082\""), 1},
        Case{"shift_out_is_not_white_space", "1\x0e" "2 3 4 5\n", stopped(1), notANumber(1, "\"\\x0e2\""), 1},
        Case{"unit_separator_is_not_white_space", "1\x1f" "2 3 4 5\n", stopped(1), notANumber(1, "\"\\x1f2\""), 1},
        Case{"exclamation_is_not_white_space", "1!2 3 4 5\n", stopped(1), notANumber(1, "\"!2\""), 1},
        Case{"slash_is_not_a_digit", "1/2 3 4 5\n", stopped(1), notANumber(1, "\"/2\""), 1},
        Case{"colon_is_not_a_digit", "1:2 3 4 5\n", stopped(1), notANumber(1, "\":2\""), 1},

        Case{"point_ends_entry", "3.7\n", stopped(1), notANumber(1, "\".7\""), 1},
        Case{"letters_after_number", "12abc\n", stopped(1), notANumber(1, "\"abc\""), 1},
        Case{"letters_shown_up_to_white_space", "abc def\n", stopped(0), notANumber(0, "\"abc\""), 1},
        Case{"letters_shown_up_to_crlf", "abc\r\n", stopped(0), notANumber(0, "\"abc\""), 1},
        Case{"sign_then_letters", "-abc\n", stopped(0), notANumber(0, "\"-abc\""), 1},
        Case{"lone_sign_before_space", "- 5\n", stopped(0), notANumber(0, "\"-\""), 1},
        Case{"lone_sign_at_end", "1 2 +", stopped(2), notANumber(2, "\"+\""), 1},

        // The last entry taken and the first refused, of each sign.
        Case{"just_above_range", "2147483648\n", stopped(0), outOfRange(0, "\"2147483648\""), 1},
        Case{"just_above_range_with_plus", "+2147483648\n", stopped(0), outOfRange(0, "\"+2147483648\""), 1},
        Case{"just_below_range", "-2147483649\n", stopped(0), outOfRange(0, "\"-2147483649\""), 1},
        Case{"ten_times_the_largest", "21474836470\n", stopped(0), outOfRange(0, "\"21474836470\""), 1},
        Case{"ten_times_the_most_negative", "-21474836480\n", stopped(0), outOfRange(0, "\"-21474836480\""), 1},
        Case{"digits_that_would_wrap_64_bits_to_5", "18446744073709551621\n",
             stopped(0), outOfRange(0, "\"1844674407370955...\""), 1},
        Case{"twenty_nines", "99999999999999999999\n", stopped(0), outOfRange(0, "\"9999999999999999...\""), 1},
        Case{"out_of_range_then_letters", "1 21474836470x\n", stopped(1), outOfRange(1, "\"21474836470x\""), 1},

        // The edges of what is quoted as typed: printable ASCII, 16 bytes.
        Case{"sixteen_bytes_shown_whole", "abcdefghijklmnop\n", stopped(0), notANumber(0, "\"abcdefghijklmnop\""), 1},
        Case{"seventeen_bytes_cut", "abcdefghijklmnopq\n", stopped(0), notANumber(0, "\"abcdefghijklmnop...\""), 1},
        Case{"first_and_last_printable_shown", "!~\n", stopped(0), notANumber(0, "\"!~\""), 1},
        // Punctuation is quoted as typed, and never taken for a format.
        Case{"punctuation_passes_through_as_typed", "'%n%s$HOME`&|;#\n", stopped(0),
             notANumber(0, "\"'%n%s$HOME`&|;#\""), 1},
        Case{"bytes_beside_printable_escaped", "\x1f\x7f\n", stopped(0), notANumber(0, "\"\\x1f\\x7f\""), 1},
        Case{"high_bytes_escaped_unsigned", "\x80\xff\n", stopped(0), notANumber(0, "\"\\x80\\xff\""), 1},
        // 0xff taken as a signed char would be EOF, the end of the input.
        Case{"last_high_byte_first_in_the_input", "\xff" "2 3 4 5\n", stopped(0), notANumber(0, "\"\\xff2\""), 1},
        Case{"escape_sequence_made_harmless", "\x1b[31mred\n", stopped(0), notANumber(0, "\"\\x1b[31mred\""), 1},
        Case{"quote_and_backslash_escaped", "say\"hi\\ 1\n", stopped(0), notANumber(0, "\"say\\\"hi\\\\\""), 1},
        Case{"nul_del_and_utf8_escaped", "\0\x7f\xc3\xa9\n"s, stopped(0), notANumber(0, "\"\\x00\\x7f\\xc3\\xa9\""), 1},
        Case{"escaped_entry_cut_to_fit_the_line", repeated("\x1b", 20),
             stopped(0), notANumber(0, "\"" + repeated("\\x1b", 8) + "...\""), 1},
        // An entry longer than its quote always ends in "...", whatever makes it long and ends it.
        Case{"sixteen_bytes_at_the_end_shown_whole", "abcdefghijklmnop", stopped(0), notANumber(0, "\"abcdefghijklmnop\""), 1},
        Case{"seventeen_bytes_at_the_end_cut", "abcdefghijklmnopq", stopped(0), notANumber(0, "\"abcdefghijklmnop...\""), 1},
        Case{"sign_makes_seventeen_bytes", "+abcdefghijklmnop\n", stopped(0), notANumber(0, "\"+abcdefghijklmno...\""), 1},
        Case{"leading_zeros_make_a_refusal_long", "0000000000000002147483648\n",
             stopped(0), outOfRange(0, "\"0000000000000002...\""), 1},
        Case{"seventeen_digits_past_the_range_at_the_end", "99999999999999999",
             stopped(0), outOfRange(0, "\"9999999999999999...\""), 1},
        Case{"digits_past_the_range_then_letters", "9999999999999999x\n",
             stopped(0), outOfRange(0, "\"9999999999999999...\""), 1},

        Case{"input_ends_before_element_0", "", stopped(0), inputEnded(0), 1},
        Case{"input_ends_before_element_1", "1\n", stopped(1), inputEnded(1), 1},
        Case{"input_ends_before_element_2", "1 2\n", stopped(2), inputEnded(2), 1},
        Case{"input_ends_before_element_3", "1 2 3\n", stopped(3), inputEnded(3), 1},
        Case{"input_ends_before_element_4", "1 2 3 4\n", stopped(4), inputEnded(4), 1},
        Case{"only_white_space", " \t\n\n", stopped(0), inputEnded(0), 1},
        // A character device, NUL on Windows: its first read is the end of the input.
        Case{"null_device_as_input", redirected(from(sys::nullDevice)), stopped(0), inputEnded(0), 1},

        Case{"endless_nines_end_at_once", endless("9"), stopped(0), outOfRange(0, "\"9999999999999999...\""), 1},
        Case{"endless_letters_end_at_once", endless("x"), stopped(0), notANumber(0, "\"xxxxxxxxxxxxxxxx...\""), 1}),
    rowName);
// clang-format on

// And while it waits for the answer, it sleeps.
// numstats takes no options: each argument, alone or with others, does what none does, and the
// name it is started by is not the name its messages give.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Arguments, Dialogue,
    testing::Values(
        Case{"version", withArgs({"--version"}, "1 2 3 4 5\n"), finished("5", "3.00"), "", 0},
        Case{"help", withArgs({"--help"}, "1 2 3 4 5\n"), finished("5", "3.00"), "", 0},
        Case{"short_help", withArgs({"-h"}, "1 2 3 4 5\n"), finished("5", "3.00"), "", 0},
        Case{"quiet", withArgs({"-q"}, "1 2 3 4 5\n"), finished("5", "3.00"), "", 0},
        Case{"dash", withArgs({"-"}, "1 2 3 4 5\n"), finished("5", "3.00"), "", 0},
        Case{"windows_help", withArgs({"/?"}, "1 2 3 4 5\n"), finished("5", "3.00"), "", 0},
        Case{"several_together", withArgs({"--help", "--version", "-"}, "1 2 3 4 5\n"), finished("5", "3.00"), "", 0},
        Case{"started_by_another_name", named("other", "x\n"), stopped(0), notANumber(0, "\"x\""), 1}),
    rowName);
// clang-format on

// A pipe whose bytes are all there before numstats starts: numstats takes them as one read
// gives them, and the next reader gets what it did not take. The fifth number ends before the
// 512th byte and the sixth begins past it, so that a reader of smaller reads leaves those.
TEST(Pipe, NextReaderGetsWhatNumstatsDidNotTake)
{
    const sys::Pipe pipe = sys::makePipe();
    const std::string ten = std::string(500, ' ') + "1 2 3 4 5" + std::string(100, ' ') + "6 7 8 9 10\n";
    ASSERT_EQ(sys::writeSome(pipe.write, ten.data(), ten.size()), static_cast<long>(ten.size()));
    sys::closeHandle(pipe.write);
    const sys::Outcome first = sys::run(redirected(sharing(0, pipe.read)));
    const sys::Outcome second = sys::run(redirected(sharing(0, pipe.read)));
    sys::closeHandle(pipe.read);
    EXPECT_EQ(first.out, sys::lineEnds(finished("5", "3.00")));
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(second.out, sys::lineEnds(stopped(0)));
    EXPECT_EQ(second.err, sys::lineEnds(inputEnded(0)));
    EXPECT_EQ(second.status, 1);
}

// A refusal keeps within 80 columns whatever the entry's bytes: the quote is cut before the first
// character or escape that would take the line past them with its closing "...". numstats
// selects no locale, so the bytes are the same under each.
struct Wide : Row {
    std::string input;
    std::string message;
};

class Refusal : public testing::TestWithParam<Wide> {};

TEST_P(Refusal, FitsEightyColumnsUnderEveryLocale)
{
    const Wide &c = GetParam();
    ASSERT_LE(c.message.size(), 81U) << "the row's own message is wider than 80 columns";
#ifdef _WIN32
    const std::vector<sys::Run> runs{c.input};
#else
    const std::vector<sys::Run> runs{withEnv({"LC_ALL=C"}, c.input), withEnv({"LC_ALL=C.UTF-8"}, c.input)};
#endif
    for (const sys::Run &input : runs) {
        const sys::Outcome got = sys::run(input);
        EXPECT_EQ(got.err, sys::lineEnds(c.message));
        EXPECT_EQ(got.status, 1);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Numstats, Refusal,
    testing::Values(
        Wide{"cyrillic_word", "1 2 3 4 \xd0\xb4\xd0\xb2\xd0\xb0\xd0\xb4\xd1\x86\xd0\xb0\xd1\x82\xd1\x8c\n",
             notANumber(4, "\"\\xd0\\xb4\\xd0\\xb2\\xd0\\xb0\\xd0\\xb4...\"")},
        Wide{"cjk_word", "\xe4\xba\x8c\xe5\x8d\x81\xe4\xb8\xaa\xe6\x95\xb0\xe5\xad\x97\n",
             notANumber(0, "\"\\xe4\\xba\\x8c\\xe5\\x8d\\x81\\xe4\\xb8...\"")},
        Wide{"sixteen_control_bytes", repeated("\x01", 16) + "\n", notANumber(0, "\"" + repeated("\\x01", 8) + "...\"")},
        // Plain text and escapes that end just at the 80th column, whole; one more byte, cut.
        Wide{"mix_that_ends_at_the_last_column", "abc" + repeated("\x01", 8) + "\n",
             notANumber(0, "\"abc" + repeated("\\x01", 8) + "\"")},
        Wide{"mix_one_byte_past_the_last_column", "abcd" + repeated("\x01", 8) + "\n",
             notANumber(0, "\"abcd" + repeated("\\x01", 7) + "...\"")},
        Wide{"out_of_range_then_escapes", "2147483648\x80\x80\x80\n", outOfRange(0, "\"2147483648\\x80...\"")}),
    rowName);
// clang-format on

TEST(Pipe, EachPromptArrivesBeforeNumstatsWaitsForItsAnswer)
{
    const auto talk = sys::converse();
    ASSERT_TRUE(answerEachPrompt(*talk));
    EXPECT_EQ(talk->finish().status, 0);
    EXPECT_EQ(talk->transcript(), sys::lineEnds(finished("20", "9.80")));
}

// And while it waits for each answer, it sleeps.
TEST(Pipe, SleepsWhileItWaitsForEachAnswer)
{
    if (!sys::statesKnown())
        GTEST_SKIP() << noStates;
    const auto talk = sys::converse();
    ASSERT_TRUE(answerEachPrompt(*talk, silence / 5));
    EXPECT_EQ(talk->finish().status, 0);
    EXPECT_EQ(talk->transcript(), sys::lineEnds(finished("20", "9.80")));
}

// A pipe is read byte for byte, as a file is: an answer ended by a carriage return alone gets
// its next prompt at once, where a reader in text mode would wait for the byte after the CR.
TEST(Pipe, AnswerEndedByACarriageReturnIsTakenAtOnce)
{
    const auto talk = sys::converse();
    ASSERT_TRUE(talk->awaits(prompt(0))) << talk->transcript();
    talk->type("3\r");
    ASSERT_TRUE(talk->awaits(prompt(1))) << talk->transcript();
    talk->type("9 12 5 20\n");
    EXPECT_EQ(talk->finish().status, 0);
    EXPECT_EQ(talk->transcript(), sys::lineEnds(finished("20", "9.80")));
}

// Bytes that come down a pipe before a pause, its writer still there: what numstats has answered
// by the end of the pause, and then, once the rest is sent and the pipe closed, all it answered.
// It answers as soon as the bytes decide, and waits only where they do not.
struct Paused : Row {
    std::string sent;
    std::string answered; // by the end of the pause
    std::string rest;     // sent after it
    std::string transcript;
    Status status;
};

class BeforeAPause : public testing::TestWithParam<Paused> {};

TEST_P(BeforeAPause, AnswersAllThatTheBytesDecide)
{
    const Paused &c = GetParam();
    const auto talk = sys::converse();
    ASSERT_TRUE(talk->awaits(prompt(0))) << talk->transcript();
    talk->type(c.sent);
    EXPECT_TRUE(talk->awaits(sys::lineEnds(c.answered))) << talk->transcript();
    std::this_thread::sleep_for(silence / 5);
    EXPECT_EQ(talk->transcript(), sys::lineEnds(c.answered));
    talk->offer(c.rest);
    EXPECT_EQ(talk->finish().status, c.status);
    EXPECT_EQ(talk->transcript(), sys::lineEnds(c.transcript));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Pipe, BeforeAPause,
    testing::Values(
        // The fifth number is ended by the blank after it; nothing past it is awaited.
        Paused{"fifth_number_then_a_blank", "1 2 3 4 5 ", finished("5", "3.00"), "", finished("5", "3.00"), 0},
        // Seventeen bytes decide a refusal, whatever made the entry long.
        Paused{"seventeen_digits", "99999999999999999", stopped(0) + outOfRange(0, "\"9999999999999999...\""), "",
               stopped(0) + outOfRange(0, "\"9999999999999999...\""), 1},
        Paused{"long_by_leading_zeros", "00000002147483649", stopped(0) + outOfRange(0, "\"0000000214748364...\""), "",
               stopped(0) + outOfRange(0, "\"0000000214748364...\""), 1},
        Paused{"long_by_a_minus", "-0000002147483649", stopped(0) + outOfRange(0, "\"-000000214748364...\""), "",
               stopped(0) + outOfRange(0, "\"-000000214748364...\""), 1},
        Paused{"long_by_a_plus", "+0000002147483648", stopped(0) + outOfRange(0, "\"+000000214748364...\""), "",
               stopped(0) + outOfRange(0, "\"+000000214748364...\""), 1},
        // The most negative number spelt in seventeen bytes: the next byte decides.
        Paused{"still_a_number_at_its_seventeenth_byte", "-0000002147483648", prompt(0), " 1 2 3 4\n",
               finished("4", "-429496727.60"), 0}),
    rowName);
// clang-format on

// What comes down the pipe after the fifth number, once numstats has answered, is the next
// reader's, as it is for `{ numstats; cat; }`.
TEST(Pipe, LaterBytesAreLeftForTheNextReader)
{
    sys::Handle next = sys::closed;
    const auto talk = sys::converse([&next](const sys::Pipe &in) { next = sys::duplicate(in.read); });
    ASSERT_TRUE(talk->awaits(prompt(0))) << talk->transcript();
    talk->type("1 2 3 4 5\n");
    EXPECT_TRUE(talk->awaits(sys::lineEnds(report("5", "3.00")))) << talk->transcript();
    talk->type("rest\n");
    EXPECT_EQ(talk->finish().status, 0);
    EXPECT_EQ(sys::readAll(next), "rest\n");
    sys::closeHandle(next);
}

// A byte that comes first in a later read, after a pause in the pipe, is a byte like any other.
struct LateByte : Row {
    std::string byte;
    std::string quoted; // as the refusal writes it
};

class LaterRead : public testing::TestWithParam<LateByte> {};

TEST_P(LaterRead, BeginsAnEntryLikeAnyByte)
{
    const LateByte &c = GetParam();
    const auto talk = sys::converse();
    ASSERT_TRUE(talk->awaits(prompt(0))) << talk->transcript();
    talk->type("1");
    std::this_thread::sleep_for(silence / 5);
    talk->type(c.byte + "2 3 4 5\n");
    EXPECT_EQ(talk->finish().status, 1);
    EXPECT_EQ(talk->transcript(), sys::lineEnds(stopped(1) + notANumber(1, "\"" + c.quoted + "2\"")));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Pipe, LaterRead,
    testing::Values(
        LateByte{"first_high_byte", "\x80", "\\x80"},
        // Taken as a signed char, 0xff would be EOF.
        LateByte{"last_high_byte", "\xff", "\\xff"}),
    rowName);
// clang-format on

#ifndef _WIN32
// The report's decimal separator is a full stop in every locale, since numstats never takes the
// user's. localedef(1) makes, in a scratch folder, a German locale, which writes a comma there.
TEST(Locale, ReportKeepsItsFullStopWhereTheLocaleWritesAComma)
{
    const sys::Folder folder;
    const std::vector<std::string> german{"LOCPATH=" + folder.path(), "LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"};
    std::string point;
    if (!sys::runTool({"localedef", "-i", "de_DE", "-f", "UTF-8", folder.path() + "/de_DE.UTF-8"}) ||
        !sys::runTool({"env", german[0], german[1], "locale", "decimal_point"}, &point) || point != ",\n")
        GTEST_SKIP() << "no locale with a decimal comma can be made here: localedef needs the de_DE "
                        "definition (Debian: apt-get install locales)";
    const sys::Outcome got = sys::run(withEnv(german, typical()));
    EXPECT_EQ(got.out, finished("20", "9.80"));
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 0);
}
#endif

#ifdef _WIN32
// Ctrl-Z ends the input where it stands, as a Windows console program's user expects.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Windows, Dialogue,
    testing::Values(
        Case{"ctrl_z_ends_the_input", "1 2\x1a" "3 4 5\r\n", stopped(2), inputEnded(2), 1},
        Case{"ctrl_z_ends_the_fifth_number", "1 2 3 4 5\x1a" "6\r\n", finished("5", "3.00"), "", 0},
        Case{"ctrl_z_alone", "\x1a\r\n1 2 3 4 5\r\n", stopped(0), inputEnded(0), 1},
        // As DOS-era editors ended text files; the Ctrl-Z is the last byte the read brings.
        Case{"ctrl_z_as_the_last_byte", "1 2 3\x1a", stopped(3), inputEnded(3), 1},
        // The input stays ended once the buffer that held the Ctrl-Z is used up.
        Case{"ctrl_z_before_more_than_a_buffer", "1 2\x1a" + repeated("3 ", 40000),
             stopped(2), inputEnded(2), 1},
        Case{"ctrl_z_after_more_than_a_buffer", "1 2" + std::string(readSize, ' ') + "\x1a" "3 4 5\r\n",
             stopped(2), inputEnded(2), 1},
        // From a file, whose reads are whole buffers: the Ctrl-Z first in the second read, and
        // the Ctrl-Z the whole of the first.
        Case{"ctrl_z_first_in_a_later_read", redirected(inFile(std::string(readSize, ' ') + "\x1a" "1 2 3 4 5\r\n")),
             stopped(0), inputEnded(0), 1},
        Case{"ctrl_z_is_the_whole_file", redirected(inFile("\x1a")), stopped(0), inputEnded(0), 1},
        // A file's Ctrl-Z in its first read ends the input there, though more than a read follows.
        Case{"ctrl_z_in_a_file_before_more_than_a_read", redirected(inFile("1 2\x1a" + repeated("3 ", 40000))),
             stopped(2), inputEnded(2), 1},
        // Ctrl-D is a byte like any other on Windows, not the end of the input.
        Case{"ctrl_d_is_a_byte", "1 \x04\r\n2 3 4 5\r\n", stopped(1), notANumber(1, "\"\\x04\""), 1}),
    rowName);
// clang-format on

// What is typed at the console (Ctrl-Z, Ctrl-D, a whole dialogue) has its rows in
// .ci/wine-console, which drives Wine's console from a Unix terminal: this suite is a Windows
// program, and Windows gives it no terminal to drive.

// Numbers that come down the pipe after a Ctrl-Z are not taken: numstats has said that the
// input ended before they are sent, so it waits for no read past the Ctrl-Z.
struct Pieces : Row {
    std::vector<std::string> sent; // each sent after a pause, the last with the Ctrl-Z
};

class CtrlZ : public testing::TestWithParam<Pieces> {};

TEST_P(CtrlZ, EndsTheInputForGood)
{
    const auto talk = sys::converse();
    ASSERT_TRUE(talk->awaits(prompt(0))) << talk->transcript();
    for (const std::string &piece : GetParam().sent) {
        talk->type(piece);
        std::this_thread::sleep_for(silence / 10);
    }
    const std::string ended = sys::lineEnds(stopped(2) + inputEnded(2));
    EXPECT_TRUE(talk->awaits(ended)) << talk->transcript();
    talk->offer("3 4 5\r\n");
    EXPECT_EQ(talk->finish().status, 1);
    EXPECT_EQ(talk->transcript(), ended);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Pipe, CtrlZ,
    testing::Values(
        Pieces{"after_the_numbers_in_one_read", {"1 2\x1a"}},
        Pieces{"alone_in_a_read", {"1 2", "\x1a"}}),
    rowName);
// clang-format on
#endif

} // namespace
