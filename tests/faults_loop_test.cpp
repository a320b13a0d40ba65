// Every fault the injector can make at every call it can fail, checked against one rule each:
// for each call and each way it can fail, the Nth such call of a dialogue is failed, and then
// every such call from the Nth on, for every N up to the dialogue's last call (the first N whose
// rule never fires). Where numstats must try again, the transcript is the one without the fault;
// where the fault ends it, the transcript is cut where the fault is met, with the one message the
// manual gives and status 1. NUMSTATS_FAULT_RUNS=K makes K of those runs, spread evenly over
// them all, for a run in a fraction of the time where each start is slow.

#include "model.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#ifdef NUMSTATS_INJECTOR

namespace {

// What the fault does to the dialogue.
enum class Meets {
    retry,      // numstats tries again: nothing changes
    readFails,  // the read of the element being read fails
    readEnds,   // the input ends where the read would have begun
    writeFails, // the text being written fails, and nothing after it goes out
    closeFails, // the report is out, and the close of standard output fails
    messageLost // the refusal's message goes out no further, and numstats still ends with status 1
};

struct Fault : Row {
    const char *rule; // call, descriptor and fault
    Meets meets;
    const char *reason;   // the system's words for the error the message names
    const char *base;     // rules under the fault: reads a byte at a time, so that read N takes byte
                          // N - 1, and waits that come after every other read or write
    bool refused = false; // the dialogue is a refused entry's, whose message is written
};

constexpr const char *byteByByte = "read 0 one always perhaps";
constexpr const char *waitToRead = "read 0 EAGAIN always every 2 perhaps; read 0 one always perhaps";
constexpr const char *waitToWrite = "write 1 EAGAIN always every 2 perhaps";

// clang-format off
const Fault faults[] = {
    {"read_interrupted", "read 0 EINTR", Meets::retry, "", byteByByte},
    {"read_not_ready", "read 0 EAGAIN", Meets::retry, "", byteByByte},
    {"read_of_one_byte", "read 0 one", Meets::retry, "", byteByByte},
    {"read_of_half", "read 0 half", Meets::retry, "", byteByByte},
    {"read_of_nothing", "read 0 zero", Meets::readEnds, "", byteByByte},
    {"read_error", "read 0 EIO", Meets::readFails, "Input/output error", byteByByte},
    {"read_out_of_space", "read 0 ENOSPC", Meets::readFails, "No space left on device", byteByByte},
    {"read_wait_interrupted", "wait 0 EINTR", Meets::retry, "", waitToRead},
    {"read_wait_error", "wait 0 EIO", Meets::readFails, "Input/output error", waitToRead},
    {"read_wait_without_resources", "wait 0 EAGAIN", Meets::readFails, "Resource temporarily unavailable", waitToRead},
    {"read_wait_without_memory", "wait 0 ENOMEM", Meets::readFails, "Cannot allocate memory", waitToRead},
    {"read_wait_on_an_invalid_descriptor", "wait 0 POLLNVAL", Meets::readFails, "Bad file descriptor", waitToRead},
    {"write_interrupted", "write 1 EINTR", Meets::retry, "", ""},
    {"write_not_ready", "write 1 EAGAIN", Meets::retry, "", ""},
    {"write_of_one_byte", "write 1 one", Meets::retry, "", ""},
    {"write_of_half", "write 1 half", Meets::retry, "", ""},
    {"write_of_nothing", "write 1 zero", Meets::writeFails, "No space left on device", ""},
    {"write_error", "write 1 EIO", Meets::writeFails, "Input/output error", ""},
    {"write_out_of_space", "write 1 ENOSPC", Meets::writeFails, "No space left on device", ""},
    {"write_wait_interrupted", "wait 1 EINTR", Meets::retry, "", waitToWrite},
    {"write_wait_error", "wait 1 EIO", Meets::writeFails, "Input/output error", waitToWrite},
    {"write_wait_without_memory", "wait 1 ENOMEM", Meets::writeFails, "Cannot allocate memory", waitToWrite},
    {"write_wait_on_an_invalid_descriptor", "wait 1 POLLNVAL", Meets::writeFails, "Bad file descriptor", waitToWrite},
    {"message_write_interrupted", "write 2 EINTR", Meets::retry, "", "", true},
    {"message_write_not_ready", "write 2 EAGAIN", Meets::retry, "", "", true},
    {"message_write_of_one_byte", "write 2 one", Meets::retry, "", "", true},
    {"message_write_of_half", "write 2 half", Meets::retry, "", "", true},
    {"message_write_of_nothing", "write 2 zero", Meets::messageLost, "", "", true},
    {"message_write_error", "write 2 EIO", Meets::messageLost, "", "", true},
    {"close_error", "close 1 EIO", Meets::closeFails, "Input/output error", ""},
    {"close_interrupted", "close 1 EINTR", Meets::closeFails, "Interrupted system call", ""},
};
// clang-format on

// The dialogues: the typical one, and a refused entry.
constexpr const char *refusedInput = "x\n";

// The index of the byte that ends each entry of the typical dialogue: the first that cannot
// continue its number.
std::vector<std::size_t> entryEnds()
{
    const std::string input = typical();
    std::vector<std::size_t> ends;
    std::size_t at = 0;
    for (int i = 0; i < 5; i++) {
        while (isWhiteSpace(input[at]))
            at++;
        while (at < input.size() && (isDigit(input[at]) || input[at] == '-' || input[at] == '+'))
            at++;
        ends.push_back(at);
    }
    return ends;
}

// The element being read when byte `b` is asked for: every entry whose end came before it is done.
int elementAt(std::size_t b)
{
    int element = 0;
    for (const std::size_t end : entryEnds())
        element += end < b ? 1 : 0;
    return element;
}

// What the typical dialogue writes, text by text: the prompts and the report.
std::vector<std::string> texts()
{
    std::vector<std::string> all;
    all.reserve(6);
    for (int i = 0; i < 5; i++)
        all.push_back(prompt(i));
    all.push_back(report("20", "9.80"));
    return all;
}

// What the manual says of the dialogue where the fault is met at its call `n`.
Answer expected(const Fault &f, std::uint64_t n)
{
    if (f.refused)
        return {stopped(0), f.meets == Meets::retry ? notANumber(0, "\"x\"") : "", 1, ""};
    Answer whole = model(typical());
    std::string before;
    switch (f.meets) {
    case Meets::retry:
        return whole;
    case Meets::readFails:
        return {stopped(elementAt(static_cast<std::size_t>(n - 1))), cannotRead(f.reason), 1, ""};
    case Meets::readEnds:
        return model(typical().substr(0, static_cast<std::size_t>(n - 1)));
    case Meets::writeFails:
        for (std::size_t k = 0; k + 1 < n; k++)
            before += texts()[k];
        return {before, cannotWrite(f.reason), 1, ""};
    case Meets::closeFails:
    case Meets::messageLost:
        break;
    }
    return {whole.out, cannotWrite(f.reason), 1, ""};
}

// The call and descriptor that the fault's rule names, without the fault.
std::string callOf(const Fault &f)
{
    const std::string rule = f.rule;
    return rule.substr(0, rule.rfind(' '));
}

// How many of the fault's calls the dialogue makes without it, as the injector counts them.
std::uint64_t callsOf(const Fault &f)
{
    const std::string call = callOf(f);
    const std::string rule = call + " counted";
    const sys::Outcome got = sys::run(injecting(rule + "; " + f.base, f.refused ? refusedInput : typical()));
    const std::string said = "inject: the rule \"" + rule + "\" counted ";
    const std::size_t at = got.err.rfind(said);
    if (at == std::string::npos) {
        ADD_FAILURE() << "the injector did not count the calls of " << call << ": " << got.err;
        return 0;
    }
    return std::strtoull(got.err.c_str() + at + said.size(), nullptr, 10);
}

// How long each fault stays from the Nth call: for that call alone, and from it on. A fault that
// numstats must try again after cannot stay for ever, since trying again for ever is right: it
// stays for 20 calls in a row, or at every other call from then on. There is one close.
std::vector<std::string> modes(const Fault &f)
{
    if (f.meets == Meets::retry)
        return {"", " times 20", " always every 2"};
    if (f.meets == Meets::closeFails)
        return {""};
    return {"", " always"};
}

TEST(FaultLoop, EveryFaultAtEveryCallIsTheManuals)
{
    struct Planned {
        const Fault *fault;
        std::string rules;
        std::uint64_t n;
    };
    std::vector<Planned> plan;
    std::map<std::string, std::uint64_t> counted; // by the fault's call, base and dialogue
    for (const Fault &f : faults) {
        const std::string key = callOf(f) + f.base + (f.refused ? "!" : "");
        const std::uint64_t calls = counted.count(key) != 0 ? counted[key] : (counted[key] = callsOf(f));
        for (const std::string &mode : modes(f))
            for (std::uint64_t n = 1; n <= calls; n++)
                plan.push_back({&f, std::string(f.rule) + " at " + std::to_string(n) + mode + "; " + f.base, n});
    }
    const std::uint64_t asked = wholeNumber("NUMSTATS_FAULT_RUNS", plan.size());
    const std::size_t runs = asked < plan.size() ? static_cast<std::size_t>(asked) : plan.size();
    for (std::size_t k = 0; k < runs; k++) {
        const Planned &p = plan[k * plan.size() / runs];
        const Fault &f = *p.fault;
        const sys::Outcome got = sys::run(injecting(p.rules, f.refused ? refusedInput : typical()));
        const Answer want = expected(f, p.n);
        if (got.out != want.out || got.err != want.err || !(got.status == Status(want.status)))
            ADD_FAILURE() << f.name << ": with \"" << p.rules << "\": numstats wrote "
                          << testing::PrintToString(got.out) << " and " << testing::PrintToString(got.err) << ", "
                          << testing::PrintToString(got.status) << "; the manual says "
                          << testing::PrintToString(want.out) << " and " << testing::PrintToString(want.err)
                          << ", exit status " << want.status;
    }
    // CI reads this line: how many runs were made, of how many.
    std::printf("fault loop: %zu runs of %zu\n", runs, plan.size());
}

} // namespace
#endif
