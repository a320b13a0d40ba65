// Black-box tests of the built numstats: each feeds it standard input and compares standard
// output, standard error and the exit status byte for byte.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;
using Clock = std::chrono::steady_clock;

const char *const program = NUMSTATS_PATH;

// How long the program may take to answer; a hung program fails the test instead of stalling it.
constexpr auto patience = std::chrono::seconds(10);

void require(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

std::string prompts(int last)
{
    std::string text;
    for (int i = 0; i <= last; i++)
        text += "Give number for element [" + std::to_string(i) + "]: ";
    return text;
}

// Standard output of a dialogue that ran to its report.
std::string reported(const std::string &max, const std::string &avg)
{
    return prompts(4) + "\nMax number: " + max + "\nAverage number: " + avg + "\n\n";
}

// Standard output of a dialogue that stopped at element `last`.
std::string stopped(int last)
{
    return prompts(last) + "\n";
}

std::string refused(int element, const std::string &found)
{
    return "numstats: element [" + std::to_string(element) +
           "]: expected a whole number from -2147483648 to 2147483647, found " + found + "\n";
}

std::string repeated(const std::string &text, int times)
{
    std::string all;
    for (int k = 0; k < times; k++)
        all += text;
    return all;
}

using Redirect = std::function<void(posix_spawn_file_actions_t *)>;

Redirect from(const char *path)
{
    return [path](posix_spawn_file_actions_t *actions) {
        posix_spawn_file_actions_addopen(actions, 0, path, O_RDONLY, 0);
    };
}

Redirect into(const char *path)
{
    return [path](posix_spawn_file_actions_t *actions) {
        posix_spawn_file_actions_addopen(actions, 1, path, O_WRONLY, 0);
    };
}

Redirect closing(int fd)
{
    return [fd](posix_spawn_file_actions_t *actions) { posix_spawn_file_actions_addclose(actions, fd); };
}

struct Input {
    Input(std::string bytesIn, bool endlessIn = false, Redirect redirectIn = {}, std::vector<std::string> argsIn = {})
        : bytes(std::move(bytesIn)), endless(endlessIn), redirect(std::move(redirectIn)), args(std::move(argsIn))
    {
    }

    std::string bytes;
    bool endless;                  // repeat the bytes for as long as the program reads
    Redirect redirect;             // applied after the pipes are in place, to replace one of them
    std::vector<std::string> args; // given to the program after its name
};

struct Outcome {
    std::string out;
    std::string err;
    int status = -1; // -1 when the program was killed or ran out of patience
};

pid_t start(const posix_spawn_file_actions_t *actions, const std::vector<std::string> &args = {})
{
    std::vector<char *> argv{const_cast<char *>("numstats")};
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    errno = posix_spawn(&pid, program, actions, nullptr, argv.data(), environ);
    require(errno == 0, program);
    return pid;
}

int exitStatus(pid_t pid)
{
    int status = 0;
    require(waitpid(pid, &status, 0) == pid, "waitpid");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void closeFd(pollfd &end)
{
    close(end.fd);
    end.fd = -1;
}

// Moves what has arrived on one of the program's output pipes into text.
void collect(pollfd &end, std::string &text)
{
    if (end.fd < 0 || end.revents == 0)
        return;
    char buffer[PIPE_BUF];
    const ssize_t n = read(end.fd, buffer, sizeof buffer);
    if (n > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    else
        closeFd(end);
}

// The test's end of the program's standard input.
class Feed {
public:
    explicit Feed(const Input &input) : bytes_(input.bytes), endless_(input.endless)
    {
        if (endless_)
            bytes_ = repeated(input.bytes, 65536 / static_cast<int>(input.bytes.size()));
    }

    // Writes what the pipe will take, and closes it once all is written or nobody reads it.
    void into(pollfd &end)
    {
        if (end.fd >= 0 && !endless_ && sent_ == bytes_.size())
            closeFd(end);
        if (end.fd < 0 || end.revents == 0)
            return;
        const ssize_t n = write(end.fd, bytes_.data() + sent_, bytes_.size() - sent_);
        if (n < 0 && errno != EAGAIN)
            closeFd(end);
        else if (n > 0)
            sent_ =
                endless_ ? (sent_ + static_cast<std::size_t>(n)) % bytes_.size() : sent_ + static_cast<std::size_t>(n);
    }

private:
    std::string bytes_;
    bool endless_;
    std::size_t sent_ = 0;
};

Outcome run(const Input &input)
{
    // The program may stop reading before all of the input is written; the program inherits
    // this too, which the broken pipe test relies on.
    require(std::signal(SIGPIPE, SIG_IGN) != SIG_ERR, "signal");

    int in[2];
    int out[2];
    int err[2];
    require(pipe2(in, O_CLOEXEC) == 0 && pipe2(out, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0, "pipe");
    require(fcntl(in[1], F_SETFL, O_NONBLOCK) == 0, "fcntl");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (input.redirect)
        input.redirect(&actions);
    const pid_t pid = start(&actions, input.args);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    close(err[1]);

    Outcome got;
    Feed feed(input);
    pollfd ends[] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    const auto deadline = Clock::now() + patience;
    while ((ends[0].fd >= 0 || ends[1].fd >= 0) && Clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (poll(ends, 3, static_cast<int>(left.count()) + 1) <= 0)
            continue;
        collect(ends[0], got.out);
        collect(ends[1], got.err);
        feed.into(ends[2]);
    }
    for (pollfd &end : ends)
        if (end.fd >= 0)
            closeFd(end);
    if (Clock::now() >= deadline) {
        ADD_FAILURE() << "numstats was still running after " << patience.count() << " s";
        kill(pid, SIGKILL);
    }
    got.status = exitStatus(pid);
    return got;
}

struct Case {
    const char *name;
    Input input;
    std::string out;
    std::string err;
    int status;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class Dialogue : public testing::TestWithParam<Case> {};

TEST_P(Dialogue, MatchesByteForByte)
{
    const Case &c = GetParam();
    const Outcome got = run(c.input);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(got.status, c.status);
}

// One row a line, as a table reads best.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Numstats, Dialogue,
    testing::Values(
        Case{"typical_run", {"3\n9\n12\n5\n20\n"}, reported("20", "9.80"), "", 0},
        Case{"first_of_all_negative_is_max", {"-1\n-2\n-3\n-4\n-5\n"}, reported("-1", "-3.00"), "", 0},
        Case{"all_equal", {"7\n7\n7\n7\n7\n"}, reported("7", "7.00"), "", 0},
        Case{"negative_average_keeps_its_sign", {"-7\n0\n0\n0\n0\n"}, reported("0", "-1.40"), "", 0},
        Case{"fifth_of_one", {"0\n0\n0\n0\n1\n"}, reported("1", "0.20"), "", 0},
        Case{"five_numbers_on_one_line", {"1 2 3 4 5\n"}, reported("5", "3.00"), "", 0},
        Case{"sign_after_number_starts_next_entry", {"12-5\n1\n2\n3\n"}, reported("12", "2.60"), "", 0},
        Case{"total_beyond_single_precision", {repeated("16777217\n", 5)}, reported("16777217", "16777217.00"), "", 0},
        Case{"total_beyond_32_bits", {repeated("2147483647\n", 5)}, reported("2147483647", "2147483647.00"), "", 0},
        Case{"most_negative_entries", {repeated("-2147483648\n", 5)}, reported("-2147483648", "-2147483648.00"), "", 0},
        Case{"average_exact_to_the_cent", {"500000 500000 500000 500000 500001\n"},
             reported("500001", "500000.20"), "", 0},
        Case{"signs_and_leading_zeros", {"+5 0000042 -0 -000000000000000000002147483648 2147483647\n"},
             reported("2147483647", "9.20"), "", 0},
        Case{"every_kind_of_white_space", {"\t1\v2\f3\r4\n\n 5"}, reported("5", "3.00"), "", 0},
        Case{"input_after_fifth_entry_ignored", {"1 2 3 4 5six 7\n"}, reported("5", "3.00"), "", 0},
        Case{"arguments_ignored", {"1 2 3 4 5\n", false, {}, {"--help", "-"}}, reported("5", "3.00"), "", 0},

        Case{"point_ends_entry", {"3.7\n"}, stopped(1), refused(1, "\".7\""), 1},
        Case{"letters_after_number", {"12abc\n"}, stopped(1), refused(1, "\"abc\""), 1},
        Case{"letters_shown_up_to_white_space", {"abc def\n"}, stopped(0), refused(0, "\"abc\""), 1},
        Case{"sign_then_letters", {"-abc\n"}, stopped(0), refused(0, "\"-abc\""), 1},
        Case{"lone_sign_before_space", {"- 5\n"}, stopped(0), refused(0, "\"-\""), 1},
        Case{"lone_sign_at_end", {"1 2 +"}, stopped(2), refused(2, "\"+\""), 1},
        Case{"just_above_range", {"2147483648\n"}, stopped(0), refused(0, "\"2147483648\""), 1},
        Case{"just_below_range", {"-2147483649\n"}, stopped(0), refused(0, "\"-2147483649\""), 1},
        Case{"twenty_nines", {"99999999999999999999\n"}, stopped(0), refused(0, "\"9999999999999999...\""), 1},
        Case{"out_of_range_then_letters", {"1 21474836470x\n"}, stopped(1), refused(1, "\"21474836470x\""), 1},
        Case{"sixteen_bytes_shown_whole", {"abcdefghijklmnop\n"}, stopped(0), refused(0, "\"abcdefghijklmnop\""), 1},
        Case{"seventeen_bytes_cut", {"abcdefghijklmnopq\n"}, stopped(0), refused(0, "\"abcdefghijklmnop...\""), 1},
        Case{"escape_sequence_made_harmless", {"\x1b[31mred\n"}, stopped(0), refused(0, "\"\\x1b[31mred\""), 1},
        Case{"quote_and_backslash_escaped", {"say\"hi\\ 1\n"}, stopped(0), refused(0, "\"say\\\"hi\\\\\""), 1},
        Case{"nul_del_and_utf8_escaped", {"\0\x7f\xc3\xa9\n"s}, stopped(0), refused(0, "\"\\x00\\x7f\\xc3\\xa9\""), 1},
        Case{"escaped_entry_cut_at_sixteen_bytes", {repeated("\x1b", 20)},
             stopped(0), refused(0, "\"" + repeated("\\x1b", 16) + "...\""), 1},

        Case{"input_ends_before_element_0", {""}, stopped(0), refused(0, "end of input"), 1},
        Case{"input_ends_before_element_1", {"1\n"}, stopped(1), refused(1, "end of input"), 1},
        Case{"input_ends_before_element_2", {"1 2\n"}, stopped(2), refused(2, "end of input"), 1},
        Case{"input_ends_before_element_3", {"1 2 3\n"}, stopped(3), refused(3, "end of input"), 1},
        Case{"input_ends_before_element_4", {"1 2 3 4\n"}, stopped(4), refused(4, "end of input"), 1},
        Case{"only_white_space", {" \t\n\n"}, stopped(0), refused(0, "end of input"), 1},

        Case{"endless_nines_end_at_once", {"9", true}, stopped(0), refused(0, "\"9999999999999999...\""), 1},
        Case{"endless_letters_end_at_once", {"x", true}, stopped(0), refused(0, "\"xxxxxxxxxxxxxxxx...\""), 1},
        Case{"endless_nul_bytes_end_at_once", {"", false, from("/dev/zero")},
             stopped(0), refused(0, "\"" + repeated("\\x00", 16) + "...\""), 1},

        Case{"output_to_full_disk", {"3 9 12 5 20\n", false, into("/dev/full")},
             "", "numstats: cannot write output: No space left on device\n", 1},
        Case{"output_closed", {"3 9 12 5 20\n", false, closing(1)},
             "", "numstats: cannot write output: Bad file descriptor\n", 1},
        Case{"input_closed", {"", false, closing(0)},
             stopped(0), "numstats: cannot read input: Bad file descriptor\n", 1},
        Case{"input_is_a_directory", {"", false, from("/")},
             stopped(0), "numstats: cannot read input: Is a directory\n", 1}),
    [](const testing::TestParamInfo<Case> &row) { return std::string(row.param.name); });
// clang-format on

TEST(Output, ReaderGoneIsReportedWhenSigpipeIsIgnored)
{
    int p[2];
    require(pipe2(p, O_CLOEXEC) == 0, "pipe");
    close(p[0]);
    const int gone = p[1];
    const Outcome got = run({"3 9 12 5 20\n", false, [gone](posix_spawn_file_actions_t *actions) {
                                 posix_spawn_file_actions_adddup2(actions, gone, 1);
                             }});
    close(gone);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "numstats: cannot write output: Broken pipe\n");
    EXPECT_EQ(got.status, 1);
}

// A program talking to numstats: what it types goes to `to`, and what comes back is read from
// `from` as it arrives.
class Conversation {
public:
    Conversation(pid_t pid, int to, int from) : pid_(pid), to_(to), from_(from) {}
    Conversation(const Conversation &) = delete;
    Conversation &operator=(const Conversation &) = delete;
    ~Conversation()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (to_ != from_ && to_ >= 0)
            close(to_);
        close(from_);
    }

    // Waits until what has come back ends with `text`.
    bool awaits(const std::string &text)
    {
        const auto deadline = Clock::now() + patience;
        while (transcript.size() < text.size() ||
               transcript.compare(transcript.size() - text.size(), text.size(), text) != 0)
            if (!readSome(deadline))
                return false;
        return true;
    }

    void type(const std::string &text) const
    {
        require(write(to_, text.data(), text.size()) == static_cast<ssize_t>(text.size()), "write");
    }

    // Reads the rest of what comes back and returns the exit status.
    int finish()
    {
        if (to_ != from_) {
            close(to_);
            to_ = -1;
        }
        const auto deadline = Clock::now() + patience;
        while (readSome(deadline)) {
        }
        if (!ended_)
            return -1;
        const int status = exitStatus(pid_);
        pid_ = 0;
        return status;
    }

    std::string transcript;

private:
    bool readSome(Clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd fd{from_, POLLIN, 0};
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = read(from_, buffer, sizeof buffer);
        if (n <= 0) { // a terminal's other side reads EIO once the program has closed it
            ended_ = true;
            return false;
        }
        transcript.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_;
    int to_;
    int from_;
    bool ended_ = false;
};

TEST(Pipe, EachPromptArrivesBeforeNumstatsWaitsForItsAnswer)
{
    int in[2];
    int out[2];
    require(pipe2(in, O_CLOEXEC) == 0 && pipe2(out, O_CLOEXEC) == 0, "pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    const pid_t pid = start(&actions);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);

    Conversation talk(pid, in[1], out[0]);
    const char *const answers[] = {"3\n", "9\n", "12\n", "5\n", "20\n"};
    for (int i = 0; i < 5; i++) {
        const std::string prompt = "Give number for element [" + std::to_string(i) + "]: ";
        ASSERT_TRUE(talk.awaits(prompt)) << "the prompt for element " << i
                                         << " stayed in a buffer; so far: " << talk.transcript;
        talk.type(answers[i]);
    }
    EXPECT_EQ(talk.finish(), 0);
    EXPECT_EQ(talk.transcript, reported("20", "9.80"));
}

// What a person at a terminal sees, the terminal's echo of their typing included.
class Terminal : public testing::Test {
protected:
    Conversation &open()
    {
        int master = -1;
        const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        require(pid >= 0, "forkpty");
        if (pid == 0) {
            execl(program, "numstats", static_cast<char *>(nullptr));
            _exit(127);
        }
        talk_ = std::make_unique<Conversation>(pid, master, master);
        return *talk_;
    }

private:
    std::unique_ptr<Conversation> talk_;
};

TEST_F(Terminal, WholeDialogue)
{
    Conversation &talk = open();
    const char *const answers[] = {"3\n", "9\n", "12\n", "5\n", "20\n"};
    for (int i = 0; i < 5; i++) {
        ASSERT_TRUE(talk.awaits("Give number for element [" + std::to_string(i) + "]: ")) << talk.transcript;
        talk.type(answers[i]);
    }
    EXPECT_EQ(talk.finish(), 0);
    EXPECT_EQ(talk.transcript, "Give number for element [0]: 3\r\n"
                               "Give number for element [1]: 9\r\n"
                               "Give number for element [2]: 12\r\n"
                               "Give number for element [3]: 5\r\n"
                               "Give number for element [4]: 20\r\n"
                               "\r\n"
                               "Max number: 20\r\n"
                               "Average number: 9.80\r\n"
                               "\r\n");
}

TEST_F(Terminal, TypedEscapeSequenceCannotDriveTheTerminal)
{
    Conversation &talk = open();
    ASSERT_TRUE(talk.awaits("Give number for element [0]: ")) << talk.transcript;
    talk.type("\x1b[2J\n");
    EXPECT_EQ(talk.finish(), 1);
    EXPECT_EQ(talk.transcript, "Give number for element [0]: ^[[2J\r\n"
                               "\r\n"
                               "numstats: element [0]: expected a whole number from -2147483648 to "
                               "2147483647, found \"\\x1b[2J\"\r\n");
}

} // namespace
