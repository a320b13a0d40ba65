// Input that numstats shares with other programs: a seekable file whose rest is left for the
// next reader, and a descriptor another program left non-blocking.

#include "dialogue.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <future>
#include <stdexcept>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

struct Leftover : Row {
    std::string file;
    std::string rest; // what follows the fifth number, all of it left for the next reader
    sys::Redirect output = {};
    std::string out = finished("5", "3.00");
};

class SeekableInput : public testing::TestWithParam<Leftover> {};

TEST_P(SeekableInput, KeepsWhatFollowsTheFifthNumber)
{
    const Leftover &c = GetParam();
    const sys::Scratch file(c.file);
    const sys::Redirect input = sharing(0, file.handle());
    const sys::Outcome got = sys::run(redirected([&c, &input](sys::Io &io) {
        input(io);
        if (c.output)
            c.output(io);
    }));
    EXPECT_EQ(got.out, sys::lineEnds(c.out));
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(file.rest(), c.rest);
}

// As many blanks as the reader takes at a time.
std::string buffer()
{
    return std::string(readSize, ' ');
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Numstats, SeekableInput,
    testing::Values(
        Leftover{"rest_of_line_and_next_lines", "1 2 3 4 5 6 7\n8\n", " 6 7\n8\n"},
        Leftover{"text_glued_to_fifth_number", "1 2 3 4 5six\n", "six\n"},
        Leftover{"crlf_lines", "1\r\n2\r\n3\r\n4\r\n5\r\nnext\r\n", "\r\nnext\r\n"},
        Leftover{"nothing_follows", "1 2 3 4 5", ""},
        Leftover{"one_byte_follows", "1 2 3 4 5x", "x"},
        Leftover{"fifth_number_ends_past_first_buffer", buffer() + buffer() + "1 2 3 4 5 tail\n", " tail\n"},
        Leftover{"fifth_number_ends_with_the_buffer", buffer().substr(9) + "1 2 3 4 5\nafter\n", "\nafter\n"},
        Leftover{"fifth_number_split_by_the_buffer", buffer().substr(10) + "1 2 3 4 0005 tail\n", " tail\n"},
        Leftover{"more_than_a_buffer_follows", "1 2 3 4 5 " + buffer() + "end\n", " " + buffer() + "end\n"},
        // Closing standard output hands it to the system as it is, asking no device to commit
        // it; what the next reader finds shows that numstats did its work.
        Leftover{"output_to_the_null_device", "1 2 3 4 5 6\n", " 6\n", into(sys::nullDevice), ""}),
    rowName);

#ifdef _WIN32
// Ctrl-Z ends the input, but what follows it is still the next reader's.
INSTANTIATE_TEST_SUITE_P(
    Windows, SeekableInput,
    testing::Values(
        Leftover{"ctrl_z_after_fifth_number", "1 2 3 4 5\x1a more\r\n", "\x1a more\r\n"},
        Leftover{"bytes_on_both_sides_of_ctrl_z", "1 2 3 4 5 6\x1a more\r\n", " 6\x1a more\r\n"},
        // The fifth number ends with a read, and the next read begins with the Ctrl-Z.
        Leftover{"ctrl_z_first_in_a_later_read", buffer().substr(9) + "1 2 3 4 5\x1a more\r\n", "\x1a more\r\n"},
        Leftover{"file_ending_in_ctrl_z", "1 2 3 4 5\x1a", "\x1a"},
        Leftover{"ctrl_z_before_more_than_a_buffer", "1 2 3 4 5\x1a" + buffer() + "end\r\n",
                 "\x1a" + buffer() + "end\r\n"}),
    rowName);
#endif
// clang-format on

// Three runs in turn at one file of ten numbers: five each, then the end of the input.
struct Turns : Row {
    std::string file;
    std::string secondMax = "10";
    std::string secondAvg = "8.00";
    long long at = 0;         // where the numbers begin, and the file is opened
    bool blockDevice = false; // the file is read through a block device instead
};

#ifndef _WIN32
// A block device that holds `bytes` and blanks to a whole sector: a loop device over a scratch
// file, opened and then detached, so that it goes when the test closes it. Where none can be
// made (it takes root, and loop devices), `why` says so.
struct BlockDevice {
    explicit BlockDevice(std::string bytes)
    {
        bytes.resize((bytes.size() / 512 + 1) * 512, ' ');
        const std::string path = folder.path() + "/sectors";
        std::FILE *file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
            std::fclose(file) != 0)
            throw std::runtime_error(path + ": cannot be written");
        std::string device;
        if (!sys::runTool({"losetup", "--find", "--show", "--read-only", path}, &device)) {
            why = "no loop device could be made here (losetup needs root and the kernel's loop devices)";
            return;
        }
        device.erase(device.find_last_not_of('\n') + 1);
        fd = open(device.c_str(), O_RDONLY | O_CLOEXEC);
        static_cast<void>(sys::runTool({"losetup", "--detach", device}));
        if (fd < 0)
            why = device + ": " + std::strerror(errno);
    }
    BlockDevice(const BlockDevice &) = delete;
    BlockDevice &operator=(const BlockDevice &) = delete;
    ~BlockDevice()
    {
        if (fd >= 0)
            close(fd);
    }

    sys::Folder folder;
    int fd = -1;
    std::string why;
};
#else
struct BlockDevice {
    explicit BlockDevice(const std::string & /*bytes*/) {}
    sys::Handle fd = nullptr;
    std::string why = "a test cannot make a block device on Windows";
};
#endif

class RunsInTurn : public testing::TestWithParam<Turns> {};

void expectReport(const sys::Outcome &run, const std::string &max, const std::string &avg)
{
    EXPECT_EQ(run.out, sys::lineEnds(finished(max, avg)));
    EXPECT_EQ(run.status, 0);
}

// Each of the first two runs reports on five numbers; the third finds the end of the input.
void takeTurns(sys::Handle input, const Turns &c)
{
    const sys::Outcome first = sys::run(redirected(sharing(0, input)));
    const sys::Outcome second = sys::run(redirected(sharing(0, input)));
    const sys::Outcome third = sys::run(redirected(sharing(0, input)));
    expectReport(first, "5", "3.00");
    expectReport(second, c.secondMax, c.secondAvg);
    EXPECT_EQ(third.out, sys::lineEnds(stopped(0)));
    EXPECT_EQ(third.err, sys::lineEnds(inputEnded(0)));
    EXPECT_EQ(third.status, 1);
}

TEST_P(RunsInTurn, ShareOneFile)
{
    const sys::Scratch ten(GetParam().file, GetParam().at);
    if (!GetParam().blockDevice)
        return takeTurns(ten.handle(), GetParam());
    const BlockDevice device(GetParam().file);
    if (!device.why.empty())
        GTEST_SKIP() << device.why;
    takeTurns(device.fd, GetParam());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Numstats, RunsInTurn,
    testing::Values(
        Turns{"lf_lines", "1 2 3 4 5 6 7 8 9 10\n"},
        Turns{"crlf_lines", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n"},
        // Offsets that a 32-bit long or a 32-bit seek would wrap or refuse.
        Turns{"past_2_gib", "1 2 3 4 5 6 7 8 9 10\n", "10", "8.00", (1LL << 31) + 3},
        Turns{"past_4_gib", "1 2 3 4 5 6 7 8 9 10\n", "10", "8.00", (1LL << 32) + 3},
        // Anything else that can seek keeps the rest too.
        Turns{"block_device", "1 2 3 4 5 6 7 8 9 10\n", "10", "8.00", 0, true}),
    rowName);

#ifdef _WIN32
// A file that ends in Ctrl-Z, as older Windows tools end text: each run gives back what it read
// on both sides of the Ctrl-Z, so the next begins just past the number before it.
INSTANTIATE_TEST_SUITE_P(
    Windows, RunsInTurn,
    testing::Values(
        Turns{"file_ending_in_ctrl_z", "1 2 3 4 5 6 7 8 9 10\x1a"},
        Turns{"sign_begins_the_second_run", "1 2 3 4 5-6 7 8 9 10\x1a", "10", "5.60"},
        // What is given back past the Ctrl-Z as well, from offsets that 32 bits cannot hold.
        Turns{"ctrl_z_past_2_gib", "1 2 3 4 5 6 7 8 9 10\x1a", "10", "8.00", (1LL << 31) + 3},
        Turns{"ctrl_z_past_4_gib", "1 2 3 4 5 6 7 8 9 10\x1a", "10", "8.00", (1LL << 32) + 3}),
    rowName);
#endif
// clang-format on

#ifndef _WIN32
using sys::nonBlocking;
using sys::setNonBlocking;

// The flag is checked while numstats waits, as well as once it has ended, so that no numstats
// may clear it for the run and put it back before it exits.
TEST(NonBlocking, InputThatArrivesLateIsWaitedFor)
{
    if (!sys::statesKnown())
        GTEST_SKIP() << noStates;
    sys::Handle input = -1;
    const auto talk = sys::converse(
        [&input](const sys::Pipe &in) {
            setNonBlocking(in.read);
            input = sys::duplicate(in.read);
        },
        fewCalls("read", 0));
    ASSERT_TRUE(answerEachPrompt(*talk, silence / 5, [input] { return nonBlocking(input); }))
        << "numstats changed a flag that others share";
    const sys::Ended ended = talk->finish();
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(talk->transcript(), finished("20", "9.80"));
    EXPECT_TRUE(nonBlocking(input)) << "numstats changed a flag that others share";
    sys::closeHandle(input);
}

// A writer that goes away while numstats waits is the end of the input, at once.
TEST(NonBlocking, InputWhoseWriterGoesIsEnded)
{
    const auto talk = sys::converse([](const sys::Pipe &in) { setNonBlocking(in.read); }, fewCalls("read", 0));
    ASSERT_TRUE(talk->awaits(prompt(0))) << talk->transcript();
    std::this_thread::sleep_for(silence / 5);
    EXPECT_EQ(talk->finish().status, 1);
    EXPECT_EQ(talk->transcript(), stopped(0) + inputEnded(0));
}

#endif

} // namespace
