// Faults no input can cause, provoked in the real numstats by a library preloaded into it
// (fault_injector.cpp), where one fault alone at one call of the typical dialogue does not show
// them, as the fault loop (faults_loop_test.cpp) has it: faults together, other inputs, and the
// checks that the injector makes of the calls and of its rules. The rows skip where the injector
// cannot be preloaded; Windows has no preloading at all, and does not build them.

#include "dialogue.h"

#include <csignal>
#include <string>

#ifndef _WIN32

namespace {

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Injected, Dialogue,
    testing::Values(
        Case{"read_fails_inside_a_bad_entry", injecting("read 0 EIO at 2; read 0 one always", "xy\n"),
             stopped(0), cannotRead("Input/output error"), 1},
        // Half the first prompt goes out (15 of its 29 bytes), and the disk is full for the rest.
        Case{"write_fails_after_part_went_out", injecting("write 1 half; write 1 ENOSPC at 2", typical()),
             "Give number for", cannotWrite("No space left on device"), 1},

        // A descriptor that stays silent, or full, is waited on for as long as it takes.
        Case{"read_wait_has_no_time_limit", injecting("read 0 EAGAIN; wait 0 untimed", typical()),
             finished("20", "9.80"), "", 0},
        Case{"write_wait_has_no_time_limit", injecting("write 1 EAGAIN; wait 1 untimed", typical()),
             finished("20", "9.80"), "", 0},
        // The rows at the edges of a read (shared_input_test.cpp) are at its edges.
        Case{"reads_ask_for_what_the_edge_rows_assume",
             injecting("read 0 asks bytes " + std::to_string(readSize) + " always", typical()),
             finished("20", "9.80"), "", 0},

        // Two failures at once: the line end before a refusal or a read error cannot be
        // written. The failed write is found first, and it is what numstats reports.
        Case{"line_end_before_a_refusal_fails", injecting("write 1 EIO at 2", "x\n"),
             prompt(0), cannotWrite("Input/output error"), 1},
        Case{"line_end_before_a_read_error_fails", injecting("read 0 EIO; write 1 EIO at 2", typical()),
             prompt(0), cannotWrite("Input/output error"), 1},

        // The line end written before a message must not change the error the message names.
        Case{"read_error_named_after_a_wait_to_write",
             injecting("write 1 EAGAIN at 2", redirected(from("/"))),
             stopped(0), cannotRead("Is a directory"), 1},
        // Only standard error is not ready, so only a wait on it can meet the interruption.
        Case{"message_waits_on_its_own_descriptor", injecting("write 2 EAGAIN; wait 2 EINTR", "x\n"),
             stopped(0), notANumber(0, "\"x\""), 1},

        // A rule that never fires, or that cannot be followed, would let its row pass without the
        // fault it names.
        Case{"rule_that_never_fires_fails_the_run", injecting("read 7 EIO", typical()),
             finished("20", "9.80"), "inject: the rule \"read 7 EIO\" never fired\n", Status::killedBy(SIGABRT)},
        Case{"check_that_finds_the_call_wrong_fails_the_run",
             injecting("read 0 asks bytes 4096 always", typical()), prompt(0),
             "inject: the rule \"read 0 asks bytes 4096 always\" met a read of " + std::to_string(readSize) +
                 " bytes\n",
             Status::killedBy(SIGABRT)},
        Case{"count_that_is_passed_fails_the_run", injecting("read 0 atmost calls 1; read 0 one always", typical()), prompt(0),
             "inject: the rule \"read 0 atmost calls 1\" met read call 2\n", Status::killedBy(SIGABRT)},
        Case{"rule_that_cannot_be_followed_fails_the_run", injecting("read 0 EIO; write 1 BOGUS; close 1 EIO", typical()),
             "", "inject: cannot follow the rule \"write 1 BOGUS\"\n", Status::killedBy(SIGABRT)}),
    rowName);
// clang-format on

} // namespace
#endif
