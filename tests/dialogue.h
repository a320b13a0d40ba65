// What numstats says, and the table row that compares a run with it. Every table of Case rows
// shares one test, Dialogue.MatchesByteForByte, in dialogue.cpp.
#pragma once

#include "process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

// The rows' vocabulary, written bare in every table.
using sys::closing;
using sys::crlf;
using sys::endless;
using sys::from;
using sys::inFile;
using sys::injecting;
using sys::inPieces;
using sys::into;
using sys::named;
using sys::readerGone;
using sys::redirected;
using sys::repeated;
using sys::sharing;
using sys::sigpipeIgnored;
using sys::Status;
using sys::withArgs;
#ifdef _WIN32
using sys::overlapped;
#else
using sys::blocking;
using sys::withEnv;
#endif

inline std::string prompt(int i)
{
    return "Give number for element [" + std::to_string(i) + "]: ";
}

// The prompts for elements `first` to `last`, as they run together where nothing is echoed.
inline std::string prompts(int first, int last)
{
    std::string text;
    for (int i = first; i <= last; i++)
        text += prompt(i);
    return text;
}

// The report that follows the fifth number.
inline std::string report(const std::string &max, const std::string &avg)
{
    return "\nMax number: " + max + "\nAverage number: " + avg + "\n\n";
}

// Standard output of a dialogue that ran to its report.
inline std::string finished(const std::string &max, const std::string &avg)
{
    return prompts(0, 4) + report(max, avg);
}

// Standard output of a dialogue that stopped at element `last`.
inline std::string stopped(int last)
{
    return prompts(0, last) + "\n";
}

// The refusals of element `element`; `found` is the entry as quoted.
inline std::string notANumber(int element, const std::string &found)
{
    return "numstats: element [" + std::to_string(element) + "]: not a whole number: " + found + "\n";
}

inline std::string outOfRange(int element, const std::string &found)
{
    return "numstats: element [" + std::to_string(element) + "]: outside -2147483648 to 2147483647: " + found + "\n";
}

inline std::string inputEnded(int element)
{
    return "numstats: element [" + std::to_string(element) + "]: the input ended\n";
}

inline std::string cannotRead(const std::string &reason)
{
    return "numstats: cannot read input: " + reason + "\n";
}

inline std::string cannotWrite(const std::string &reason)
{
    return "numstats: cannot write output: " + reason + "\n";
}

// How many bytes numstats asks for at each read (Input::bytes in main.cpp): the rows at the edges
// of a read use it, and the injected row reads_ask_for_what_the_edge_rows_assume holds numstats
// to it.
constexpr std::size_t readSize = 65536;

// The typical dialogue's answer to each prompt; they make the report finished("20", "9.80").
constexpr const char *typicalAnswers[] = {"3\n", "9\n", "12\n", "5\n", "20\n"};

// Its answers through a pipe.
inline std::string typical()
{
    std::string all;
    for (const char *answer : typicalAnswers)
        all += answer;
    return all;
}

// What a terminal shows of it: each prompt with the answer echoed after it, then the report.
inline std::string typicalEchoed()
{
    std::string shown;
    for (int i = 0; i < 5; i++)
        shown += prompt(i) + typicalAnswers[i];
    return shown + report("20", "9.80");
}

// What every row of every table begins with: a name that says which fault it guards against.
// It names the row's test, and a failure prints the row as it.
struct Row {
    Row(const char *nameIn) noexcept : name(nameIn) {} // NOLINT(google-explicit-constructor): rows begin with it
    const char *name;
};

inline std::ostream &operator<<(std::ostream &os, const Row &row)
{
    return os << row.name;
}

// Every table's rows are named by their `name`.
inline const auto rowName = [](const auto &row) { return std::string(row.param.name); };

// A row of the dialogue tables: the input, and what must come back.
struct Case : Row {
    sys::Run input;
    std::string out;
    std::string err;
    Status status;
};

inline void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
    if (!c.input.faults.empty())
        *os << " (" << c.input.faults << ")";
}

// Runs the input, and compares standard output, standard error and the way the program ended,
// byte for byte, with each system's line ends.
class Dialogue : public testing::TestWithParam<Case> {};

// How long, in all, the no-spin tests keep a descriptor empty or full.
constexpr auto silence = std::chrono::milliseconds(1500);

// The fault injector's rules that a run makes no more than a few dozen of these calls on the
// descriptor, and no more than a few waits: a numstats that waits makes a few calls for each
// answer and one wait for each silence, and one that spins, or wakes now and then to look again,
// makes many more, however busy the machine is. Where the injector cannot be preloaded the rules
// go unchecked.
inline std::string fewCalls(const char *call, int fd)
{
    const std::string on = " " + std::to_string(fd) + " atmost calls ";
    return call + on + "40; wait" + on + "10";
}

// Whether the program, once first seen asleep, is asleep at each of five looks over `quiet`, and
// `holds`, where given, holds at each: one that spins while it waits is seen awake, whatever call
// it spins on and however busy the machine is. Where the system does not tell a program's state,
// only `holds` is looked at; the tests that use this skip there.
inline testing::AssertionResult sleepsThrough(sys::Child child, std::chrono::milliseconds quiet,
                                              const std::function<bool()> &holds = {})
{
    const auto deadline = std::chrono::steady_clock::now() + sys::patience;
    for (sys::State now; sys::statesKnown() && (now = sys::state(child)) != sys::State::asleep;)
        if (now == sys::State::unknown || std::chrono::steady_clock::now() > deadline)
            return testing::AssertionFailure() << "numstats was never seen asleep";
    for (int look = 1; look <= 5; look++) {
        std::this_thread::sleep_for(quiet / 5);
        if (sys::statesKnown() && sys::state(child) != sys::State::asleep)
            return testing::AssertionFailure() << "numstats was not asleep at look " << look << " of 5";
        if (holds && !holds())
            return testing::AssertionFailure() << "what must hold while numstats waits did not, at look " << look;
    }
    return testing::AssertionSuccess();
}

// The reason the tests that look at a program's state give where the system does not tell it.
constexpr const char *noStates = "this system does not tell whether a program is asleep (Linux's /proc/PID/stat)";

// Types the typical answers, each only once its prompt has arrived and, where `quiet` is given,
// numstats has slept through it, `holds` holding at each look.
inline testing::AssertionResult answerEachPrompt(sys::Conversation &talk, std::chrono::milliseconds quiet = {},
                                                 const std::function<bool()> &holds = {})
{
    for (int i = 0; i < 5; i++) {
        if (!talk.awaits(prompt(i)))
            return testing::AssertionFailure()
                   << "the prompt for element " << i << " never came; so far: " << talk.transcript();
        if (quiet.count() > 0) {
            testing::AssertionResult slept = sleepsThrough(talk.child(), quiet, holds);
            if (!slept)
                return slept << ", while it waited for element " << i;
        }
        talk.type(typicalAnswers[i]);
    }
    return testing::AssertionSuccess();
}
