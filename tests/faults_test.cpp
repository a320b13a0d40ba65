// Faults the system itself can show numstats: descriptors closed or gone, devices that cannot be
// read or written, and a reader that goes away.

#include "dialogue.h"

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#endif

namespace {

// Standard output is a pipe whose reader has already gone.
void readerGone(sys::Io &io)
{
    const sys::Pipe gone = sys::makePipe();
    sys::closeHandle(gone.read);
    io[1] = gone.write;
}

#ifdef _WIN32
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Faults, Dialogue,
    testing::Values(
        Case{"reader_gone_is_reported", {"3 9 12 5 20\n", false, readerGone},
             "", "numstats: cannot write output: Broken pipe\n", 1}),
    caseName);
// clang-format on
#else
sys::Input sigpipeIgnored(sys::Input input)
{
    input.sigpipeIgnored = true;
    return input;
}

sys::Redirect from(const char *path)
{
    return sys::opening(0, path, O_RDONLY);
}

sys::Redirect closing(int fd)
{
    return [fd](sys::Io &io) { io[static_cast<std::size_t>(fd)] = sys::closed; };
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Faults, Dialogue,
    testing::Values(
        // As a shell leaves it, SIGPIPE ends numstats silently; ignored, the write fails instead.
        Case{"reader_gone_ends_by_the_signal", {"3 9 12 5 20\n", false, readerGone},
             "", "", sys::Status::killedBy(SIGPIPE)},
        Case{"reader_gone_with_sigpipe_ignored_is_reported", sigpipeIgnored({"3 9 12 5 20\n", false, readerGone}),
             "", "numstats: cannot write output: Broken pipe\n", 1},
        Case{"endless_nul_bytes_end_at_once", {"", false, from("/dev/zero")},
             stopped(0), refused(0, "\"" + repeated("\\x00", 16) + "...\""), 1},
        Case{"output_closed", {"3 9 12 5 20\n", false, closing(1)},
             "", "numstats: cannot write output: Bad file descriptor\n", 1},
        Case{"input_closed", {"", false, closing(0)},
             stopped(0), "numstats: cannot read input: Bad file descriptor\n", 1},
        Case{"error_closed_still_fails", {"1 x\n", false, closing(2)}, stopped(1), "", 1},
        Case{"input_is_a_directory", {"", false, from("/")},
             stopped(0), "numstats: cannot read input: Is a directory\n", 1}),
    caseName);

#ifdef __linux__ // macOS and the BSDs have no /dev/full
sys::Redirect into(const char *path)
{
    return sys::opening(1, path, O_WRONLY);
}

INSTANTIATE_TEST_SUITE_P(
    Linux, Dialogue,
    testing::Values(
        Case{"output_to_full_disk", {"3 9 12 5 20\n", false, into("/dev/full")},
             "", "numstats: cannot write output: No space left on device\n", 1}),
    caseName);
#endif
// clang-format on
#endif

} // namespace
