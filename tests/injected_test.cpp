// Faults no input can cause, provoked in the real numstats by a library preloaded into it
// (inject.cpp): interrupted calls, descriptors not ready, short and empty writes, failed reads,
// writes and close.

#include "dialogue.h"

#ifndef _WIN32
#include <fcntl.h>

#include <string>

using namespace std::string_literals;
#include <vector>

namespace {

struct Injected {
    const char *name;  // the fault it guards against
    const char *rules; // for the injector: "call fd fault [first [times [every]]]; ..."
    sys::Input input;
    std::string out;
    std::string err;
    sys::Status status;
};

void PrintTo(const Injected &c, std::ostream *os)
{
    *os << c.name << " (" << c.rules << ")";
}

class Injection : public testing::TestWithParam<Injected> {};

TEST_P(Injection, MatchesByteForByte)
{
#ifndef NUMSTATS_INJECTOR
    GTEST_SKIP() << "no injector on this system: its dynamic linker does not take LD_PRELOAD";
#else
    const Injected &c = GetParam();
    sys::Input input = c.input;
    input.env = {"LD_PRELOAD=" NUMSTATS_PRELOAD, "NUMSTATS_INJECT="s + c.rules};
    const sys::Outcome got = sys::run(input);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(got.status, c.status);
#endif
}

const char *const typical = "3 9 12 5 20\n";

std::string cannotRead(const char *reason)
{
    return "numstats: cannot read input: "s + reason + "\n";
}

std::string cannotWrite(const char *reason)
{
    return "numstats: cannot write output: "s + reason + "\n";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Faults, Injection,
    testing::Values(
        Injected{"read_interrupted_once", "read 0 EINTR", {typical}, reported("20", "9.80"), "", 0},
        Injected{"read_interrupted_three_times", "read 0 EINTR 1 3", {typical}, reported("20", "9.80"), "", 0},
        Injected{"read_interrupted_every_other_call", "read 0 EINTR 1 0 2; read 0 one 1 0",
                 {typical}, reported("20", "9.80"), "", 0},
        Injected{"read_one_byte_at_a_time", "read 0 one 1 0", {typical}, reported("20", "9.80"), "", 0},
        Injected{"read_not_ready_then_ready", "read 0 EAGAIN", {typical}, reported("20", "9.80"), "", 0},
        Injected{"read_wait_interrupted", "read 0 EAGAIN 1 2; wait 0 EINTR 1 2",
                 {typical}, reported("20", "9.80"), "", 0},
        Injected{"read_wait_interrupted_every_other_call", "read 0 EAGAIN 1 0 2; read 0 one 1 0; wait 0 EINTR 1 0 2",
                 {typical}, reported("20", "9.80"), "", 0},
        Injected{"read_wait_fails", "read 0 EAGAIN; wait 0 EIO", {typical},
                 stopped(0), cannotRead("Input/output error"), 1},
        Injected{"read_fails_at_once", "read 0 EIO", {typical}, stopped(0), cannotRead("Input/output error"), 1},
        Injected{"read_fails_inside_a_number", "read 0 EIO 2; read 0 one 1 0", {typical},
                 stopped(0), cannotRead("Input/output error"), 1},
        Injected{"read_fails_inside_a_bad_entry", "read 0 EIO 2; read 0 one 1 0", {"xy\n"},
                 stopped(0), cannotRead("Input/output error"), 1},
        Injected{"read_fails_later", "read 0 ENOSPC 3; read 0 one 1 0", {typical},
                 stopped(1), cannotRead("No space left on device"), 1},

        Injected{"write_interrupted_once", "write 1 EINTR", {typical}, reported("20", "9.80"), "", 0},
        Injected{"write_interrupted_every_other_call", "write 1 EINTR 1 0 2", {typical}, reported("20", "9.80"), "", 0},
        Injected{"write_not_ready_every_other_call", "write 1 EAGAIN 1 0 2", {typical}, reported("20", "9.80"), "", 0},
        Injected{"write_wait_interrupted", "write 1 EAGAIN; wait 1 EINTR 1 2", {typical},
                 reported("20", "9.80"), "", 0},
        Injected{"write_one_byte_at_a_time", "write 1 one 1 0", {typical}, reported("20", "9.80"), "", 0},
        Injected{"write_half_at_a_time", "write 1 half 1 0", {typical}, reported("20", "9.80"), "", 0},
        Injected{"write_takes_nothing_once", "write 1 zero", {typical}, "", cannotWrite("No space left on device"), 1},
        Injected{"write_takes_nothing_always", "write 1 zero 1 0", {typical},
                 "", cannotWrite("No space left on device"), 1},
        Injected{"write_fails_at_once", "write 1 EIO", {typical}, "", cannotWrite("Input/output error"), 1},
        Injected{"write_fails_at_the_report", "write 1 ENOSPC 6", {typical},
                 prompts(4), cannotWrite("No space left on device"), 1},
        Injected{"close_of_output_fails", "close 1 EIO", {typical},
                 reported("20", "9.80"), cannotWrite("Input/output error"), 1},

        // The line end written before a message must not change the error the message names.
        Injected{"read_error_named_after_a_wait_to_write", "write 1 EAGAIN 2", {"", false, sys::opening(0, "/", O_RDONLY)},
                 stopped(0), cannotRead("Is a directory"), 1},
        Injected{"message_written_one_byte_at_a_time", "write 2 one 1 0", {"x\n"}, stopped(0), refused(0, "\"x\""), 1},
        Injected{"message_waits_for_its_descriptor", "write 2 EAGAIN 1 0 2", {"x\n"},
                 stopped(0), refused(0, "\"x\""), 1},
        Injected{"message_write_interrupted", "write 2 EINTR", {"x\n"}, stopped(0), refused(0, "\"x\""), 1}),
    [](const testing::TestParamInfo<Injected> &row) { return std::string(row.param.name); });
// clang-format on

} // namespace
#endif
