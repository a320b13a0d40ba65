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

// The fault injector's rule that a run makes no more than a few dozen of these calls on the
// descriptor: a numstats that waits makes a few for each answer, and one that spins through the
// silence makes thousands, however busy the machine is. Where the injector cannot be preloaded
// the rule goes unchecked.
inline std::string fewCalls(const char *call, int fd)
{
    return std::string(call) + " " + std::to_string(fd) + " atmost calls 40";
}

// Types the typical answers, each only once its prompt has arrived and `delay` has passed, and
// only if `holds`, asked then, says that what must hold while numstats waits does.
inline testing::AssertionResult answerEachPrompt(sys::Conversation &talk, std::chrono::milliseconds delay = {},
                                                 const std::function<bool()> &holds = {})
{
    for (int i = 0; i < 5; i++) {
        if (!talk.awaits(prompt(i)))
            return testing::AssertionFailure()
                   << "the prompt for element " << i << " never came; so far: " << talk.transcript();
        std::this_thread::sleep_for(delay);
        if (holds && !holds())
            return testing::AssertionFailure() << "while numstats waited for element " << i;
        talk.type(typicalAnswers[i]);
    }
    return testing::AssertionSuccess();
}
