// Output that numstats shares with other programs: a file on disk, and a pipe another program
// left non-blocking, that fills, or whose reader goes.

#include "dialogue.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <future>
#include <stdexcept>
#include <string>

namespace {

// Output to a file on disk holds what a pipe gets, with the system's line ends: CR LF on Windows.
TEST(OutputFile, HoldsTheDialogueWithTheSystemsLineEnds)
{
    const sys::Scratch file("");
    const sys::Outcome got = sys::run(redirected(into(file.path().c_str()), typical()));
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(file.rest(), sys::lineEnds(finished("20", "9.80")));
}

#ifndef _WIN32
using sys::nonBlocking;
using sys::setNonBlocking;

// A pipe whose non-blocking write end takes no more; `filler` is what filled it.
sys::Pipe fullPipe(std::string &filler)
{
    const sys::Pipe pipe = sys::makePipe();
    setNonBlocking(pipe.write);
    while (sys::writeSome(pipe.write, "x", 1) == 1)
        filler += 'x';
    if (errno != EAGAIN)
        throw std::runtime_error(std::string("filling a pipe: ") + std::strerror(errno));
    return pipe;
}

TEST(NonBlocking, OutputIntoAFullPipeIsWaitedFor)
{
    if (!sys::statesKnown())
        GTEST_SKIP() << noStates;
    std::string filler;
    const sys::Pipe full = fullPipe(filler);
    std::promise<sys::Child> started;
    testing::AssertionResult slept = testing::AssertionFailure();
    auto emptied = std::async(std::launch::async, [&] {
        slept = sleepsThrough(started.get_future().get(), silence, [&full] { return nonBlocking(full.write); });
        return sys::readAll(full.read);
    });
    sys::Run input = injecting(fewCalls("write", 1), redirected(sharing(1, full.write), typical()));
    input.started = [&started](sys::Child child) { started.set_value(child); };
    const sys::Outcome got = sys::run(input);
    EXPECT_TRUE(nonBlocking(full.write)) << "numstats changed a flag that others share";
    sys::closeHandle(full.write);
    EXPECT_EQ(emptied.get(), filler + finished("20", "9.80"));
    EXPECT_TRUE(slept) << "while numstats waited to write";
    sys::closeHandle(full.read);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 0);
}

// A reader that goes away while numstats waits on its full output leaves a broken pipe, as
// anywhere: SIGPIPE at its default ends numstats; ignored, the write fails and says so.
struct Gone : Row {
    bool sigpipeIgnored;
    std::string err;
    Status status;
};

class FullOutput : public testing::TestWithParam<Gone> {};

TEST_P(FullOutput, WhoseReaderGoesIsABrokenPipe)
{
    const Gone &c = GetParam();
    std::string filler;
    const sys::Pipe full = fullPipe(filler);
    auto gone = std::async(std::launch::async, [&full] {
        std::this_thread::sleep_for(silence / 5);
        sys::closeHandle(full.read);
    });
    sys::Run input = redirected(sharing(1, full.write), typical());
    input.sigpipeIgnored = c.sigpipeIgnored;
    const sys::Outcome got = sys::run(input);
    gone.get();
    sys::closeHandle(full.write);
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(got.status, c.status);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    NonBlocking, FullOutput,
    testing::Values(
        Gone{"sigpipe_at_its_default", false, "", Status::killedBy(SIGPIPE)},
        Gone{"sigpipe_ignored", true, cannotWrite("Broken pipe"), 1}),
    rowName);
// clang-format on
#endif

} // namespace
