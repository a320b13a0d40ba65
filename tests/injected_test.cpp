// Faults no input can cause, provoked in the real numstats by a library preloaded into it
// (inject.cpp): interrupted calls, descriptors not ready, short and empty writes, failed reads,
// writes and close. The rows skip where the injector cannot be preloaded.

#include "dialogue.h"

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>

namespace {

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Injected, Dialogue,
    testing::Values(
        Case{"read_interrupted_once", sys::injecting("read 0 EINTR", {typical}), reported("20", "9.80"), "", 0},
        Case{"read_interrupted_three_times", sys::injecting("read 0 EINTR 1 3", {typical}),
             reported("20", "9.80"), "", 0},
        Case{"read_interrupted_every_other_call", sys::injecting("read 0 EINTR 1 0 2; read 0 one 1 0", {typical}),
             reported("20", "9.80"), "", 0},
        Case{"read_one_byte_at_a_time", sys::injecting("read 0 one 1 0", {typical}), reported("20", "9.80"), "", 0},
        Case{"read_not_ready_then_ready", sys::injecting("read 0 EAGAIN", {typical}), reported("20", "9.80"), "", 0},
        Case{"read_wait_interrupted", sys::injecting("read 0 EAGAIN 1 2; wait 0 EINTR 1 2", {typical}),
             reported("20", "9.80"), "", 0},
        Case{"read_wait_interrupted_every_other_call",
             sys::injecting("read 0 EAGAIN 1 0 2; read 0 one 1 0; wait 0 EINTR 1 0 2", {typical}),
             reported("20", "9.80"), "", 0},
        Case{"read_wait_fails", sys::injecting("read 0 EAGAIN; wait 0 EIO", {typical}),
             stopped(0), cannotRead("Input/output error"), 1},
        Case{"read_fails_at_once", sys::injecting("read 0 EIO", {typical}),
             stopped(0), cannotRead("Input/output error"), 1},
        Case{"read_fails_inside_a_number", sys::injecting("read 0 EIO 2; read 0 one 1 0", {typical}),
             stopped(0), cannotRead("Input/output error"), 1},
        Case{"read_fails_inside_a_bad_entry", sys::injecting("read 0 EIO 2; read 0 one 1 0", {"xy\n"}),
             stopped(0), cannotRead("Input/output error"), 1},
        Case{"read_fails_later", sys::injecting("read 0 ENOSPC 3; read 0 one 1 0", {typical}),
             stopped(1), cannotRead("No space left on device"), 1},

        Case{"write_interrupted_once", sys::injecting("write 1 EINTR", {typical}), reported("20", "9.80"), "", 0},
        Case{"write_interrupted_every_other_call", sys::injecting("write 1 EINTR 1 0 2", {typical}),
             reported("20", "9.80"), "", 0},
        Case{"write_not_ready_every_other_call", sys::injecting("write 1 EAGAIN 1 0 2", {typical}),
             reported("20", "9.80"), "", 0},
        Case{"write_wait_interrupted", sys::injecting("write 1 EAGAIN; wait 1 EINTR 1 2", {typical}),
             reported("20", "9.80"), "", 0},
        Case{"write_wait_fails", sys::injecting("write 1 EAGAIN; wait 1 EIO", {typical}),
             "", cannotWrite("Input/output error"), 1},
        Case{"write_one_byte_at_a_time", sys::injecting("write 1 one 1 0", {typical}), reported("20", "9.80"), "", 0},
        Case{"write_half_at_a_time", sys::injecting("write 1 half 1 0", {typical}), reported("20", "9.80"), "", 0},
        Case{"write_takes_nothing_once", sys::injecting("write 1 zero", {typical}),
             "", cannotWrite("No space left on device"), 1},
        Case{"write_takes_nothing_always", sys::injecting("write 1 zero 1 0", {typical}),
             "", cannotWrite("No space left on device"), 1},
        Case{"write_fails_at_once", sys::injecting("write 1 EIO", {typical}), "", cannotWrite("Input/output error"), 1},
        Case{"write_fails_at_the_report", sys::injecting("write 1 ENOSPC 6", {typical}),
             prompts(4), cannotWrite("No space left on device"), 1},
        Case{"close_of_output_fails", sys::injecting("close 1 EIO", {typical}),
             reported("20", "9.80"), cannotWrite("Input/output error"), 1},

        // The line end written before a message must not change the error the message names.
        Case{"read_error_named_after_a_wait_to_write",
             sys::injecting("write 1 EAGAIN 2", sys::redirected(sys::opening(0, "/", O_RDONLY))),
             stopped(0), cannotRead("Is a directory"), 1},
        Case{"message_written_one_byte_at_a_time", sys::injecting("write 2 one 1 0", {"x\n"}),
             stopped(0), refused(0, "\"x\""), 1},
        Case{"message_waits_for_its_descriptor", sys::injecting("write 2 EAGAIN 1 0 2", {"x\n"}),
             stopped(0), refused(0, "\"x\""), 1},
        Case{"message_write_interrupted", sys::injecting("write 2 EINTR", {"x\n"}),
             stopped(0), refused(0, "\"x\""), 1},

        // A rule that never fires would let its row pass without the fault it names.
        Case{"rule_that_never_fires_fails_the_run", sys::injecting("read 7 EIO", {typical}),
             reported("20", "9.80"), "inject: the rule \"read 7 EIO\" never fired\n", sys::Status::killedBy(SIGABRT)}),
    rowName);
// clang-format on

} // namespace
#endif
