// Faults no input can cause, provoked in the real numstats by a library preloaded into it
// (inject.cpp): interrupted calls, descriptors not ready, short and empty writes, failed reads,
// writes and close. The rows skip where the injector cannot be preloaded; Windows has no
// preloading at all, and does not build them.

#include "dialogue.h"

#include <csignal>

#ifndef _WIN32

namespace {

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Injected, Dialogue,
    testing::Values(
        Case{"read_interrupted_once", sys::injecting("read 0 EINTR", typical()), typicalOut(), "", 0},
        Case{"read_interrupted_three_times", sys::injecting("read 0 EINTR times 3", typical()),
             typicalOut(), "", 0},
        Case{"read_interrupted_every_other_call", sys::injecting("read 0 EINTR always every 2; read 0 one always", typical()),
             typicalOut(), "", 0},
        Case{"read_one_byte_at_a_time", sys::injecting("read 0 one always", typical()), typicalOut(), "", 0},
        Case{"read_not_ready_then_ready", sys::injecting("read 0 EAGAIN", typical()), typicalOut(), "", 0},
        Case{"read_wait_interrupted", sys::injecting("read 0 EAGAIN times 2; wait 0 EINTR times 2", typical()),
             typicalOut(), "", 0},
        Case{"read_wait_interrupted_every_other_call",
             sys::injecting("read 0 EAGAIN always every 2; read 0 one always; wait 0 EINTR always every 2",
                            typical()),
             typicalOut(), "", 0},
        Case{"read_wait_fails", sys::injecting("read 0 EAGAIN; wait 0 EIO", typical()),
             stopped(0), cannotRead("Input/output error"), 1},
        // A descriptor that poll calls invalid is a failure, never a reason to try again.
        Case{"read_wait_finds_the_descriptor_invalid", sys::injecting("read 0 EAGAIN always; wait 0 POLLNVAL", typical()),
             stopped(0), cannotRead("Bad file descriptor"), 1},
        Case{"read_fails_at_once", sys::injecting("read 0 EIO", typical()),
             stopped(0), cannotRead("Input/output error"), 1},
        Case{"read_fails_inside_a_number", sys::injecting("read 0 EIO at 2; read 0 one always", typical()),
             stopped(0), cannotRead("Input/output error"), 1},
        Case{"read_fails_inside_a_bad_entry", sys::injecting("read 0 EIO at 2; read 0 one always", "xy\n"),
             stopped(0), cannotRead("Input/output error"), 1},
        Case{"read_fails_later", sys::injecting("read 0 ENOSPC at 3; read 0 one always", typical()),
             stopped(1), cannotRead("No space left on device"), 1},

        Case{"write_interrupted_once", sys::injecting("write 1 EINTR", typical()), typicalOut(), "", 0},
        Case{"write_interrupted_every_other_call", sys::injecting("write 1 EINTR always every 2", typical()),
             typicalOut(), "", 0},
        Case{"write_not_ready_every_other_call", sys::injecting("write 1 EAGAIN always every 2", typical()),
             typicalOut(), "", 0},
        Case{"write_wait_interrupted", sys::injecting("write 1 EAGAIN; wait 1 EINTR times 2", typical()),
             typicalOut(), "", 0},
        Case{"write_wait_fails", sys::injecting("write 1 EAGAIN; wait 1 EIO", typical()),
             "", cannotWrite("Input/output error"), 1},
        Case{"write_one_byte_at_a_time", sys::injecting("write 1 one always", typical()), typicalOut(), "", 0},
        Case{"write_half_at_a_time", sys::injecting("write 1 half always", typical()), typicalOut(), "", 0},
        Case{"write_takes_nothing_once", sys::injecting("write 1 zero", typical()),
             "", cannotWrite("No space left on device"), 1},
        Case{"write_takes_nothing_always", sys::injecting("write 1 zero always", typical()),
             "", cannotWrite("No space left on device"), 1},
        Case{"write_fails_at_once", sys::injecting("write 1 EIO", typical()), "", cannotWrite("Input/output error"), 1},
        Case{"write_fails_at_the_report", sys::injecting("write 1 ENOSPC at 6", typical()),
             prompts(4), cannotWrite("No space left on device"), 1},
        Case{"close_of_output_fails", sys::injecting("close 1 EIO", typical()),
             typicalOut(), cannotWrite("Input/output error"), 1},

        // The line end written before a message must not change the error the message names.
        Case{"read_error_named_after_a_wait_to_write",
             sys::injecting("write 1 EAGAIN at 2", sys::redirected(sys::from("/"))),
             stopped(0), cannotRead("Is a directory"), 1},
        Case{"message_written_one_byte_at_a_time", sys::injecting("write 2 one always", "x\n"),
             stopped(0), refused(0, "\"x\""), 1},
        Case{"message_waits_for_its_descriptor", sys::injecting("write 2 EAGAIN always every 2", "x\n"),
             stopped(0), refused(0, "\"x\""), 1},
        Case{"message_write_interrupted", sys::injecting("write 2 EINTR", "x\n"),
             stopped(0), refused(0, "\"x\""), 1},

        // A rule that never fires would let its row pass without the fault it names.
        Case{"rule_that_never_fires_fails_the_run", sys::injecting("read 7 EIO", typical()),
             typicalOut(), "inject: the rule \"read 7 EIO\" never fired\n", sys::Status::killedBy(SIGABRT)}),
    rowName);
// clang-format on

} // namespace
#endif
