// What numstats says, and the table row that compares a run with it.
#pragma once

#include "process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

inline std::string prompt(int i)
{
    return "Give number for element [" + std::to_string(i) + "]: ";
}

inline std::string prompts(int last)
{
    std::string text;
    for (int i = 0; i <= last; i++)
        text += prompt(i);
    return text;
}

// The report that follows the fifth number.
inline std::string report(const std::string &max, const std::string &avg)
{
    return "\nMax number: " + max + "\nAverage number: " + avg + "\n\n";
}

// Standard output of a dialogue that ran to its report.
inline std::string reported(const std::string &max, const std::string &avg)
{
    return prompts(4) + report(max, avg);
}

// Standard output of a dialogue that stopped at element `last`.
inline std::string stopped(int last)
{
    return prompts(last) + "\n";
}

inline std::string refused(int element, const std::string &found)
{
    return "numstats: element [" + std::to_string(element) +
           "]: expected a whole number from -2147483648 to 2147483647, found " + found + "\n";
}

inline std::string cannotRead(const std::string &reason)
{
    return "numstats: cannot read input: " + reason + "\n";
}

inline std::string cannotWrite(const std::string &reason)
{
    return "numstats: cannot write output: " + reason + "\n";
}

// The typical dialogue, named once: the answer to each prompt, and the report they make.
constexpr const char *typicalAnswers[] = {"3\n", "9\n", "12\n", "5\n", "20\n"};

inline std::string typicalReport()
{
    return report("20", "9.80");
}

// Its answers through a pipe, and what numstats writes there.
inline std::string typical()
{
    std::string all;
    for (const char *answer : typicalAnswers)
        all += answer;
    return all;
}

inline std::string typicalOut()
{
    return prompts(4) + typicalReport();
}

// What a terminal shows of it: each prompt with the answer echoed after it, then the report.
inline std::string typicalEchoed()
{
    std::string shown;
    for (int i = 0; i < 5; i++)
        shown += prompt(i) + typicalAnswers[i];
    return shown + typicalReport();
}

using sys::repeated;

// One row: a name that says which fault it guards against, the input, and what must come back.
struct Case {
    const char *name;
    sys::Input input;
    std::string out;
    std::string err;
    sys::Status status;
};

inline void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
    if (!c.input.faults.empty())
        *os << " (" << c.input.faults << ")";
}

// Every table of Case rows shares this test: run the input, compare standard output, standard
// error and the way the program ended, byte for byte, with each system's line ends.
class Dialogue : public testing::TestWithParam<Case> {};

// Every table's rows are named by their `name`.
inline const auto rowName = [](const auto &row) { return std::string(row.param.name); };

// How long, in all, the no-spin tests keep a descriptor empty or full: long enough that a
// program spinning on it would burn most of that in CPU time, which a waiting one never does.
constexpr auto silence = std::chrono::milliseconds(1500);

// CPU seconds past which a run spent the silence spinning: far above any real run's.
inline double spinning()
{
    return 0.3 * std::chrono::duration<double>(silence).count();
}

// Types the typical answers, each only once its prompt has arrived and `delay` has passed.
inline testing::AssertionResult answerEachPrompt(sys::Conversation &talk, std::chrono::milliseconds delay = {})
{
    for (int i = 0; i < 5; i++) {
        if (!talk.awaits(prompt(i)))
            return testing::AssertionFailure()
                   << "the prompt for element " << i << " never came; so far: " << talk.transcript();
        std::this_thread::sleep_for(delay);
        talk.type(typicalAnswers[i]);
    }
    return testing::AssertionSuccess();
}
