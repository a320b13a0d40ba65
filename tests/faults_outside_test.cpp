// Faults the system itself can show numstats: descriptors closed or gone, devices that cannot be
// read or written, and a reader that goes away. Their twins, faults no input can cause, are
// injected in faults_injected_test.cpp.

#include "dialogue.h"

#include <csignal>
#include <vector>

namespace {

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Faults, Dialogue,
    testing::Values(
        Case{"output_closed", redirected(closing(1), typical()), "", cannotWrite("Bad file descriptor"), 1},
        Case{"input_closed", redirected(closing(0)), stopped(0), cannotRead("Bad file descriptor"), 1},
        Case{"error_closed_still_fails", redirected(closing(2), "1 x\n"), stopped(1), "", 1}),
    rowName);

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(
    WindowsFaults, Dialogue,
    testing::Values(
        Case{"reader_gone_is_reported", redirected(readerGone(), typical()), "", cannotWrite("Broken pipe"), 1},
        // The runtime calls this an invalid argument, as it does a pipe whose reader has gone;
        // only the pipe's is a broken pipe.
        Case{"write_error_keeps_its_name", redirected(overlapped(1), typical()), "", cannotWrite("Invalid argument"), 1},
        // A failed read is named for itself, never taken for the end of the input.
        Case{"read_error_keeps_its_name", redirected(overlapped(0)), stopped(0), cannotRead("Invalid argument"), 1}),
    rowName);
#else
INSTANTIATE_TEST_SUITE_P(
    PosixFaults, Dialogue,
    testing::Values(
        // As a shell leaves it, SIGPIPE ends numstats silently; ignored, the write fails instead.
        Case{"reader_gone_ends_by_the_signal", redirected(readerGone(), typical()),
             "", "", Status::killedBy(SIGPIPE)},
        Case{"reader_gone_with_sigpipe_ignored_is_reported", sigpipeIgnored(redirected(readerGone(), typical())),
             "", cannotWrite("Broken pipe"), 1},
        Case{"endless_nul_bytes_end_at_once", redirected(from("/dev/zero")),
             stopped(0), notANumber(0, "\"" + repeated("\\x00", 8) + "...\""), 1},
        Case{"input_is_a_directory", redirected(from("/")), stopped(0), cannotRead("Is a directory"), 1}),
    rowName);

// Signals as a user's shell leaves them: numstats sets no handler and keeps the mask it was given.
INSTANTIATE_TEST_SUITE_P(
    Signals, Dialogue,
    testing::Values(
        // Blocked, SIGPIPE stays pending, and the write fails instead.
        Case{"blocked_mask_is_kept", blocking({SIGPIPE, SIGINT}, redirected(readerGone(), typical())),
             "", cannotWrite("Broken pipe"), 1},
        Case{"error_readers_gone_ends_by_the_signal", redirected(readerGone(2), "x\n"),
             stopped(0), "", Status::killedBy(SIGPIPE)}),
    rowName);
#endif
// clang-format on

#ifndef _WIN32
// A signal sent while numstats waits for its first answer does what it does to any program that
// sets no handler: a hang-up or a request to end ends it with nothing more written, and a stop
// and a continue change nothing, so the answers typed after them make the whole report.
struct Sent : Row {
    std::vector<int> signals;
    std::string transcript;
    Status status;
};

class SentWhileItWaits : public testing::TestWithParam<Sent> {};

TEST_P(SentWhileItWaits, DoesWhatItDoesToAnyProgram)
{
    const Sent &c = GetParam();
    const auto talk = sys::converse();
    ASSERT_TRUE(talk->awaits(prompt(0))) << talk->transcript();
    for (const int signal : c.signals)
        talk->signal(signal);
    talk->offer(typical());
    EXPECT_EQ(talk->finish().status, c.status);
    EXPECT_EQ(talk->transcript(), c.transcript);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Signals, SentWhileItWaits,
    testing::Values(
        Sent{"hang_up", {SIGHUP}, prompt(0), Status::killedBy(SIGHUP)},
        Sent{"terminate", {SIGTERM}, prompt(0), Status::killedBy(SIGTERM)},
        Sent{"stop_and_continue", {SIGSTOP, SIGCONT}, finished("20", "9.80"), 0}),
    rowName);
// clang-format on
#endif

// Where there is a full device: Linux, and Windows under Wine; not macOS, the BSDs or Windows.
std::vector<Case> fullDeviceRows()
{
    if (sys::fullDevice == nullptr)
        return {};
    return {Case{"output_to_full_disk", redirected(into(sys::fullDevice), typical()), "",
                 cannotWrite("No space left on device"), 1}};
}

INSTANTIATE_TEST_SUITE_P(FullDevice, Dialogue, testing::ValuesIn(fullDeviceRows()), rowName);

} // namespace
