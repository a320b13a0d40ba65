// Black-box tests of the built numstats: each feeds it standard input and compares standard
// output, standard error and the exit status byte for byte.

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::string_literals;
using Clock = std::chrono::steady_clock;

// What differs between systems stays here: starting the program with the test's pipes as its
// standard input, output and error, moving bytes through them, and the line ends it writes.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace sys {

using Handle = HANDLE;

struct Child {
    HANDLE process = nullptr;
};

void require(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string(what) + ": Windows error " + std::to_string(GetLastError()));
}

// The program lies beside the tests, which holds for a native build and under Wine alike.
std::string program()
{
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    require(n > 0 && n < MAX_PATH, "GetModuleFileName");
    const std::string path(self, n);
    return path.substr(0, path.find_last_of("\\/") + 1) + NUMSTATS_PATH;
}

struct Pipe {
    Handle read;
    Handle write;
};

Pipe makePipe()
{
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    Pipe p{};
    require(CreatePipe(&p.read, &p.write, &attributes, 0), "CreatePipe");
    return p;
}

// Tests start one program at a time, so the three handles are inheritable only while it starts.
Child spawn(const std::array<Handle, 3> &io, const std::vector<std::string> &args)
{
    const std::string path = program();
    std::string command = "\"" + path + "\""; // neither the path nor the tests' arguments hold quotes
    for (const std::string &arg : args)
        command += " \"" + arg + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = io[0];
    startup.hStdOutput = io[1];
    startup.hStdError = io[2];
    for (Handle h : io)
        SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PROCESS_INFORMATION started{};
    const BOOL ok =
        CreateProcessA(path.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started);
    for (Handle h : io)
        SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
    require(ok, "CreateProcess");
    CloseHandle(started.hThread);
    return {started.hProcess};
}

long readSome(Handle h, char *buffer, std::size_t size)
{
    DWORD n = 0;
    return ReadFile(h, buffer, static_cast<DWORD>(size), &n, nullptr) ? static_cast<long>(n) : -1;
}

long writeSome(Handle h, const char *bytes, std::size_t size)
{
    DWORD n = 0;
    return WriteFile(h, bytes, static_cast<DWORD>(size), &n, nullptr) ? static_cast<long>(n) : -1;
}

void closeHandle(Handle h)
{
    CloseHandle(h);
}

int waitFor(Child child)
{
    WaitForSingleObject(child.process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.process, &code);
    CloseHandle(child.process);
    return static_cast<int>(code);
}

void kill(Child child)
{
    TerminateProcess(child.process, 255);
}

// Text mode writes every line end as CR LF.
std::string lineEnds(const std::string &text)
{
    std::string native;
    for (const char c : text)
        native += c == '\n' ? "\r\n"s : std::string(1, c);
    return native;
}

} // namespace sys
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#if defined(__APPLE__)
#include <util.h>
#elif defined(__FreeBSD__)
#include <libutil.h>
#else
#include <pty.h>
#endif

#ifdef __APPLE__
extern "C" char **environ; // which macOS leaves to the program to declare
#endif

namespace sys {

using Handle = int;

constexpr Handle closed = -1;

struct Child {
    pid_t pid = 0;
};

void require(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

std::string program()
{
    return NUMSTATS_PATH;
}

struct Pipe {
    Handle read;
    Handle write;
};

Pipe makePipe()
{
    int p[2];
    require(pipe(p) == 0, "pipe");
    require(fcntl(p[0], F_SETFD, FD_CLOEXEC) == 0 && fcntl(p[1], F_SETFD, FD_CLOEXEC) == 0, "fcntl");
    return {p[0], p[1]};
}

// `closed` in io leaves that descriptor closed in the program.
Child spawn(const std::array<Handle, 3> &io, const std::vector<std::string> &args)
{
    // The test writes into pipes the program may have stopped reading. The program inherits
    // this too, which the broken pipe test relies on.
    require(std::signal(SIGPIPE, SIG_IGN) != SIG_ERR, "signal");
    const std::string path = program();
    std::vector<char *> argv{const_cast<char *>("numstats")};
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; fd++)
        if (io[static_cast<std::size_t>(fd)] == closed)
            posix_spawn_file_actions_addclose(&actions, fd);
        else
            posix_spawn_file_actions_adddup2(&actions, io[static_cast<std::size_t>(fd)], fd);
    Child child;
    errno = posix_spawn(&child.pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    require(errno == 0, path.c_str());
    return child;
}

long readSome(Handle fd, char *buffer, std::size_t size)
{
    ssize_t n = 0;
    do
        n = read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

long writeSome(Handle fd, const char *bytes, std::size_t size)
{
    ssize_t n = 0;
    do
        n = write(fd, bytes, size);
    while (n < 0 && errno == EINTR);
    return n;
}

void closeHandle(Handle fd)
{
    if (fd != closed)
        close(fd);
}

int waitFor(Child child)
{
    int status = 0;
    if (waitpid(child.pid, &status, 0) != child.pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void kill(Child child)
{
    ::kill(child.pid, SIGKILL);
}

std::string lineEnds(const std::string &text)
{
    return text;
}

} // namespace sys
#endif

namespace {

using sys::Handle;
using Io = std::array<Handle, 3>; // the program's standard input, output and error

// How long the program may take to answer; a hung program fails the test instead of stalling it.
constexpr auto patience = std::chrono::seconds(10);

std::string prompt(int i)
{
    return "Give number for element [" + std::to_string(i) + "]: ";
}

std::string prompts(int last)
{
    std::string text;
    for (int i = 0; i <= last; i++)
        text += prompt(i);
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

// Reads until the other end is closed.
std::string readAll(Handle from)
{
    std::string text;
    char buffer[4096];
    for (long n = 0; (n = sys::readSome(from, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// Reads until the other end is closed, then closes this one.
std::string drain(Handle from)
{
    std::string text = readAll(from);
    sys::closeHandle(from);
    return text;
}

// Puts something else in place of one of the test's pipes. What it puts there is the test's to
// close once the program has started.
using Redirect = std::function<void(Io &)>;

struct Input {
    Input(std::string bytesIn, bool endlessIn = false, Redirect redirectIn = {}, std::vector<std::string> argsIn = {})
        : bytes(std::move(bytesIn)), endless(endlessIn), redirect(std::move(redirectIn)), args(std::move(argsIn))
    {
    }

    std::string bytes;
    bool endless;                  // repeat the bytes for as long as the program reads
    Redirect redirect;             // applied after the pipes are in place
    std::vector<std::string> args; // given to the program after its name
};

// Writes the input until all of it is written or nobody reads it, then closes the pipe.
void feed(Handle to, const Input &input)
{
    const std::string bytes =
        input.endless ? repeated(input.bytes, 65536 / static_cast<int>(input.bytes.size())) : input.bytes;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const long n = sys::writeSome(to, bytes.data() + sent, bytes.size() - sent);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
        if (input.endless)
            sent %= bytes.size();
    }
    sys::closeHandle(to);
}

struct Outcome {
    std::string out;
    std::string err;
    int status = -1; // -1 when the program was killed or ran out of patience
};

Outcome run(const Input &input)
{
    const sys::Pipe in = sys::makePipe();
    const sys::Pipe out = sys::makePipe();
    const sys::Pipe err = sys::makePipe();
    const Io pipes{in.read, out.write, err.write};
    Io io = pipes;
    if (input.redirect)
        input.redirect(io);
    const sys::Child child = sys::spawn(io, input.args);
    for (std::size_t k = 0; k < io.size(); k++) {
        sys::closeHandle(pipes[k]);
        if (io[k] != pipes[k])
            sys::closeHandle(io[k]);
    }

    auto outText = std::async(std::launch::async, drain, out.read);
    auto errText = std::async(std::launch::async, drain, err.read);
    std::thread feeder(feed, in.write, std::cref(input));
    const auto deadline = Clock::now() + patience;
    const bool finished = outText.wait_until(deadline) == std::future_status::ready &&
                          errText.wait_until(deadline) == std::future_status::ready;
    if (!finished) {
        ADD_FAILURE() << "numstats was still running after " << patience.count() << " s";
        sys::kill(child);
    }
    Outcome got{outText.get(), errText.get(), sys::waitFor(child)};
    feeder.join();
    if (!finished)
        got.status = -1;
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
    EXPECT_EQ(got.out, sys::lineEnds(c.out));
    EXPECT_EQ(got.err, sys::lineEnds(c.err));
    EXPECT_EQ(got.status, c.status);
}

std::string caseName(const testing::TestParamInfo<Case> &row)
{
    return row.param.name;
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
        Case{"crlf_lines", {"3\r\n9\r\n12\r\n5\r\n20\r\n"}, reported("20", "9.80"), "", 0},
        Case{"input_after_fifth_entry_ignored", {"1 2 3 4 5six 7\n"}, reported("5", "3.00"), "", 0},
        Case{"arguments_ignored", {"1 2 3 4 5\n", false, {}, {"--help", "-"}}, reported("5", "3.00"), "", 0},

        Case{"point_ends_entry", {"3.7\n"}, stopped(1), refused(1, "\".7\""), 1},
        Case{"letters_after_number", {"12abc\n"}, stopped(1), refused(1, "\"abc\""), 1},
        Case{"letters_shown_up_to_white_space", {"abc def\n"}, stopped(0), refused(0, "\"abc\""), 1},
        Case{"letters_shown_up_to_crlf", {"abc\r\n"}, stopped(0), refused(0, "\"abc\""), 1},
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
        Case{"endless_letters_end_at_once", {"x", true}, stopped(0), refused(0, "\"xxxxxxxxxxxxxxxx...\""), 1}),
    caseName);
// clang-format on

TEST(Output, ReaderGoneIsReported)
{
    const sys::Pipe gone = sys::makePipe();
    sys::closeHandle(gone.read);
    const Outcome got = run({"3 9 12 5 20\n", false, [&gone](Io &io) { io[1] = gone.write; }});
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, sys::lineEnds("numstats: cannot write output: Broken pipe\n"));
    EXPECT_EQ(got.status, 1);
}

// A program talking to numstats: what it types goes to `to`, and what comes back is read from
// `from` as it arrives. For a terminal the two are one.
class Conversation {
public:
    Conversation(sys::Child child, Handle to, Handle from)
        : child_(child), to_(to), from_(from), listener_([this] { listen(); })
    {
    }
    Conversation(const Conversation &) = delete;
    Conversation &operator=(const Conversation &) = delete;
    ~Conversation()
    {
        if (running_) {
            sys::kill(child_);
            sys::waitFor(child_);
        }
        listener_.join();
        if (open_ && to_ != from_)
            sys::closeHandle(to_);
        sys::closeHandle(from_);
    }

    // Waits until what has come back ends with `text`.
    bool awaits(const std::string &text)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return arrived_.wait_until(lock, Clock::now() + patience, [&] {
            return transcript_.size() >= text.size() &&
                   transcript_.compare(transcript_.size() - text.size(), text.size(), text) == 0;
        });
    }

    void type(const std::string &text) const
    {
        sys::require(sys::writeSome(to_, text.data(), text.size()) == static_cast<long>(text.size()), "write");
    }

    // Waits for the rest of what comes back and returns the exit status.
    int finish()
    {
        if (to_ != from_) {
            sys::closeHandle(to_);
            open_ = false;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (!arrived_.wait_until(lock, Clock::now() + patience, [&] { return ended_; }))
            return -1;
        running_ = false;
        return sys::waitFor(child_);
    }

    std::string transcript() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return transcript_;
    }

private:
    // A terminal's other side reads an error, not the end, once the program has closed it.
    void listen()
    {
        char buffer[4096];
        for (;;) {
            const long n = sys::readSome(from_, buffer, sizeof buffer);
            const std::lock_guard<std::mutex> lock(mutex_);
            if (n <= 0) {
                ended_ = true;
                arrived_.notify_all();
                return;
            }
            transcript_.append(buffer, static_cast<std::size_t>(n));
            arrived_.notify_all();
        }
    }

    sys::Child child_;
    Handle to_;
    Handle from_;
    bool running_ = true;
    bool open_ = true;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::string transcript_;
    bool ended_ = false;
    std::thread listener_;
};

// Starts numstats with a pipe for standard input and one pipe for both its outputs.
std::unique_ptr<Conversation> converse(const std::function<void(const sys::Pipe &)> &prepare = {})
{
    const sys::Pipe in = sys::makePipe();
    const sys::Pipe out = sys::makePipe();
    if (prepare)
        prepare(in);
    const sys::Child child = sys::spawn({in.read, out.write, out.write}, {});
    sys::closeHandle(in.read);
    sys::closeHandle(out.write);
    return std::make_unique<Conversation>(child, in.write, out.read);
}

// Types the typical answers, each only once its prompt has arrived and `delay` has passed.
testing::AssertionResult answerEachPrompt(Conversation &talk, std::chrono::milliseconds delay = {})
{
    const char *const answers[] = {"3\n", "9\n", "12\n", "5\n", "20\n"};
    for (int i = 0; i < 5; i++) {
        if (!talk.awaits(prompt(i)))
            return testing::AssertionFailure()
                   << "the prompt for element " << i << " never came; so far: " << talk.transcript();
        std::this_thread::sleep_for(delay);
        talk.type(answers[i]);
    }
    return testing::AssertionSuccess();
}

TEST(Pipe, EachPromptArrivesBeforeNumstatsWaitsForItsAnswer)
{
    const auto talk = converse();
    ASSERT_TRUE(answerEachPrompt(*talk));
    EXPECT_EQ(talk->finish(), 0);
    EXPECT_EQ(talk->transcript(), sys::lineEnds(reported("20", "9.80")));
}

#ifdef _WIN32
// Text mode ends the input at Ctrl-Z, as a Windows console program's user expects.
TEST(Windows, CtrlZEndsTheInput)
{
    const Outcome got = run({"1 2\x1a"
                             "3 4 5\r\n"});
    EXPECT_EQ(got.out, sys::lineEnds(stopped(2)));
    EXPECT_EQ(got.err, sys::lineEnds(refused(2, "end of input")));
    EXPECT_EQ(got.status, 1);
}
#else
// Everything below needs what only POSIX systems have: device files, closed descriptors,
// non-blocking descriptors, seekable shared offsets and pseudo-terminals.

Handle opened(const char *path, int flags)
{
    const int fd = open(path, flags | O_CLOEXEC);
    sys::require(fd >= 0, path);
    return fd;
}

Redirect from(const char *path)
{
    return [path](Io &io) { io[0] = opened(path, O_RDONLY); };
}

Redirect into(const char *path)
{
    return [path](Io &io) { io[1] = opened(path, O_WRONLY); };
}

Redirect closing(int fd)
{
    return [fd](Io &io) { io[static_cast<std::size_t>(fd)] = sys::closed; };
}

// The program's descriptor `fd` shares the open file of the test's `handle`, offset, flags and all.
Redirect sharing(int fd, Handle handle)
{
    return [fd, handle](Io &io) {
        io[static_cast<std::size_t>(fd)] = fcntl(handle, F_DUPFD_CLOEXEC, 0);
        sys::require(io[static_cast<std::size_t>(fd)] >= 0, "fcntl");
    };
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Posix, Dialogue,
    testing::Values(
        Case{"endless_nul_bytes_end_at_once", {"", false, from("/dev/zero")},
             stopped(0), refused(0, "\"" + repeated("\\x00", 16) + "...\""), 1},
        Case{"output_closed", {"3 9 12 5 20\n", false, closing(1)},
             "", "numstats: cannot write output: Bad file descriptor\n", 1},
        Case{"input_closed", {"", false, closing(0)},
             stopped(0), "numstats: cannot read input: Bad file descriptor\n", 1},
        Case{"input_is_a_directory", {"", false, from("/")},
             stopped(0), "numstats: cannot read input: Is a directory\n", 1}),
    caseName);

#ifdef __linux__ // macOS and the BSDs have no /dev/full
INSTANTIATE_TEST_SUITE_P(
    Linux, Dialogue,
    testing::Values(
        Case{"output_to_full_disk", {"3 9 12 5 20\n", false, into("/dev/full")},
             "", "numstats: cannot write output: No space left on device\n", 1}),
    caseName);
#endif
// clang-format on

// A file of the test's own, open for reading, removed when the test ends.
class Scratch {
public:
    explicit Scratch(const std::string &bytes)
    {
        std::string name = testing::TempDir() + "numstats-test-XXXXXX";
        const int fd = mkstemp(name.data());
        sys::require(fd >= 0, "mkstemp");
        path_ = name;
        sys::require(sys::writeSome(fd, bytes.data(), bytes.size()) == static_cast<long>(bytes.size()), "write");
        close(fd);
        fd_ = opened(name.c_str(), O_RDONLY);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    ~Scratch()
    {
        close(fd_);
        unlink(path_.c_str());
    }

    Handle fd() const
    {
        return fd_;
    }

    // What whoever reads the file next gets, as `cat` would.
    std::string rest() const
    {
        return readAll(fd_);
    }

private:
    std::string path_;
    Handle fd_ = -1;
};

struct Leftover {
    const char *name;
    std::string file;
    std::string rest; // what follows the fifth number, all of it left for the next reader
};

void PrintTo(const Leftover &c, std::ostream *os)
{
    *os << c.name;
}

class SeekableInput : public testing::TestWithParam<Leftover> {};

TEST_P(SeekableInput, KeepsWhatFollowsTheFifthNumber)
{
    const Leftover &c = GetParam();
    const Scratch file(c.file);
    const Outcome got = run({"", false, sharing(0, file.fd())});
    EXPECT_EQ(got.out, reported("5", "3.00"));
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(file.rest(), c.rest);
}

// As many blanks as the reader takes at a time.
std::string buffer()
{
    return std::string(65536, ' ');
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Numstats, SeekableInput,
    testing::Values(
        Leftover{"rest_of_line_and_next_lines", "1 2 3 4 5 6 7\n8\n", " 6 7\n8\n"},
        Leftover{"text_glued_to_fifth_number", "1 2 3 4 5six\n", "six\n"},
        Leftover{"crlf_lines", "1\r\n2\r\n3\r\n4\r\n5\r\nnext\r\n", "\r\nnext\r\n"},
        Leftover{"nothing_follows", "1 2 3 4 5", ""},
        Leftover{"fifth_number_ends_past_first_buffer", buffer() + buffer() + "1 2 3 4 5 tail\n", " tail\n"},
        Leftover{"fifth_number_ends_with_the_buffer", buffer().substr(9) + "1 2 3 4 5\nafter\n", "\nafter\n"},
        Leftover{"more_than_a_buffer_follows", "1 2 3 4 5 " + buffer() + "end\n", " " + buffer() + "end\n"}),
    [](const testing::TestParamInfo<Leftover> &row) { return std::string(row.param.name); });
// clang-format on

TEST(SeekableInput, RunsInTurnShareOneFile)
{
    const Scratch ten("1 2 3 4 5 6 7 8 9 10\n");
    const Outcome first = run({"", false, sharing(0, ten.fd())});
    const Outcome second = run({"", false, sharing(0, ten.fd())});
    const Outcome third = run({"", false, sharing(0, ten.fd())});
    EXPECT_EQ(first.out, reported("5", "3.00"));
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(second.out, reported("10", "8.00"));
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(third.out, stopped(0));
    EXPECT_EQ(third.err, refused(0, "end of input"));
    EXPECT_EQ(third.status, 1);
}

bool nonBlocking(Handle fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

void setNonBlocking(Handle fd)
{
    sys::require(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0, "fcntl");
}

// Long enough that numstats has found its input empty before the answer comes.
constexpr auto late = std::chrono::milliseconds(100);

TEST(NonBlocking, InputThatArrivesLateIsWaitedFor)
{
    Handle input = -1;
    const auto talk = converse([&input](const sys::Pipe &in) {
        setNonBlocking(in.read);
        input = fcntl(in.read, F_DUPFD_CLOEXEC, 0);
    });
    ASSERT_TRUE(answerEachPrompt(*talk, late));
    EXPECT_EQ(talk->finish(), 0);
    EXPECT_EQ(talk->transcript(), reported("20", "9.80"));
    EXPECT_TRUE(nonBlocking(input)) << "numstats changed a flag that others share";
    close(input);
}

TEST(NonBlocking, OutputIntoAFullPipeIsWaitedFor)
{
    const sys::Pipe full = sys::makePipe();
    setNonBlocking(full.write);
    std::size_t filler = 0;
    while (sys::writeSome(full.write, "x", 1) == 1)
        filler++;
    ASSERT_EQ(errno, EAGAIN);

    auto emptied = std::async(std::launch::async, [&full] {
        std::this_thread::sleep_for(late);
        return drain(full.read);
    });
    const Outcome got = run({"3 9 12 5 20\n", false, sharing(1, full.write)});
    EXPECT_TRUE(nonBlocking(full.write)) << "numstats changed a flag that others share";
    close(full.write);
    EXPECT_EQ(emptied.get(), std::string(filler, 'x') + reported("20", "9.80"));
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 0);
}

// What a person at a terminal sees, the terminal's echo of their typing included.
std::unique_ptr<Conversation> terminal()
{
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    sys::require(pid >= 0, "forkpty");
    if (pid == 0) {
        execl(NUMSTATS_PATH, "numstats", static_cast<char *>(nullptr));
        _exit(127);
    }
    return std::make_unique<Conversation>(sys::Child{pid}, master, master);
}

TEST(Terminal, WholeDialogue)
{
    const auto talk = terminal();
    ASSERT_TRUE(answerEachPrompt(*talk));
    EXPECT_EQ(talk->finish(), 0);
    EXPECT_EQ(talk->transcript(), "Give number for element [0]: 3\r\n"
                                  "Give number for element [1]: 9\r\n"
                                  "Give number for element [2]: 12\r\n"
                                  "Give number for element [3]: 5\r\n"
                                  "Give number for element [4]: 20\r\n"
                                  "\r\n"
                                  "Max number: 20\r\n"
                                  "Average number: 9.80\r\n"
                                  "\r\n");
}

TEST(Terminal, TypedEscapeSequenceCannotDriveTheTerminal)
{
    const auto talk = terminal();
    ASSERT_TRUE(talk->awaits("Give number for element [0]: ")) << talk->transcript();
    talk->type("\x1b[2J\n");
    EXPECT_EQ(talk->finish(), 1);
    EXPECT_EQ(talk->transcript(), "Give number for element [0]: ^[[2J\r\n"
                                  "\r\n"
                                  "numstats: element [0]: expected a whole number from -2147483648 to "
                                  "2147483647, found \"\\x1b[2J\"\r\n");
}
#endif

} // namespace
