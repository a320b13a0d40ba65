// Starting numstats as a user's shell would, with the test's pipes, files or terminal as its
// standard input, output and error, and telling how it ended. How that is done differs between
// systems here alone: the tables are one code everywhere, and a table file sets apart, in a block
// of its own, only the rows of what one system alone has (Ctrl-Z on Windows; signals, terminals,
// device files, directories, non-blocking descriptors and preloading on POSIX systems).
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sys {

#ifdef _WIN32
using Handle = void *;
#else
using Handle = int;
#endif

// In place of a handle: that descriptor is left closed in the program (POSIX only).
extern const Handle closed;

using Io = std::array<Handle, 3>; // the program's standard input, output and error

// How long the program may take to answer; a hung program fails the test instead of stalling it.
constexpr auto patience = std::chrono::seconds(10);
// How often a test that waits looks at what it cannot be told of.
constexpr auto look = std::chrono::milliseconds(20);

// A started program, as the system names it.
struct Child {
#ifdef _WIN32
    Handle process = nullptr;
#else
    int pid = 0;
#endif
};

// How the program ended. An int is an exit status, so that tables can say 0 or 1.
class Status {
public:
    Status(int code) : code_(code) {} // NOLINT(google-explicit-constructor): rows say 0 or 1
    static Status killedBy(int signal);
    static Status timedOut();
    // The wait for the program failed with this errno (or Windows error), so how it ended is unknown.
    static Status unknown(int error);

    bool operator==(const Status &other) const
    {
        return kind_ == other.kind_ && code_ == other.code_;
    }
    friend void PrintTo(const Status &status, std::ostream *os);

private:
    // Each state under the name of the maker above that gives it.
    enum class Kind { exited, killedBy, timedOut, unknown };
    Status(Kind kind, int code) : kind_(kind), code_(code) {}
    Kind kind_ = Kind::exited;
    int code_;
};

struct Pipe {
    Handle read;
    Handle write;
};

Pipe makePipe();
long writeSome(Handle h, const char *bytes, std::size_t size);
void closeHandle(Handle h);
// A second handle on the same open file: offset, flags and all.
Handle duplicate(Handle h);
// Reads until the other end is closed.
std::string readAll(Handle from);

// The program under test: NUMSTATS_PROGRAM from the environment, else the one this build made.
std::string program();

// Text mode on Windows writes every line end as CR LF, as a terminal does everywhere.
std::string lineEnds(const std::string &text);
// The input as the program takes it: on Windows it ends at a Ctrl-Z.
std::string taken(const std::string &bytes);
#ifdef _WIN32
constexpr bool ctrlZEndsInput = true;
#else
constexpr bool ctrlZEndsInput = false;
#endif
std::string crlf(const std::string &text);

std::string repeated(const std::string &text, std::size_t times);
// What the file at `path` holds.
std::string contents(const std::string &path);

// How many generated inputs the suite runs unless NUMSTATS_GENERATED says: fewer where each
// start of a program is slow.
extern const std::size_t generatedByDefault;

// Puts something else in place of one of the test's pipes. What it puts there is the test's to
// close once the program has started.
using Redirect = std::function<void(Io &)>;

// A run of the program: what it is given, bytes through a pipe unless a maker below says
// otherwise, and how it is started.
struct Run {
    Run(const char *bytesIn) : bytes(bytesIn) {}            // NOLINT(google-explicit-constructor): rows give bytes
    Run(std::string bytesIn) : bytes(std::move(bytesIn)) {} // NOLINT(google-explicit-constructor)

    std::string bytes;
    bool endless = false;               // repeat the bytes for as long as the program reads
    std::vector<std::size_t> breaks;    // offsets, rising, where the bytes pause, so that a read ends there
    Redirect redirect;                  // applied after the pipes are in place
    std::string name = "numstats";      // the name the program is started by, its argv[0]
    std::vector<std::string> args;      // given to the program after its name
    std::string faults;                 // rules for the fault injector (fault_injector.cpp), preloaded when given
    std::function<void(Child)> started; // told the program as it starts
    bool sigpipeIgnored = false;        // as a shell started with SIGPIPE ignored leaves it
#ifndef _WIN32
    std::vector<std::string> env; // NAME=value settings that come before the test's own environment
    std::vector<int> blocked;     // signals blocked as it starts, as a shell may leave them
#endif
};

// The makers each take what they add first and the input they add it to last, so that they
// nest: injecting("write 1 EAGAIN", redirected(from("/"))).
inline Run endless(Run input)
{
    input.endless = true;
    return input;
}

inline Run inPieces(std::vector<std::size_t> breaks, Run input)
{
    input.breaks = std::move(breaks);
    return input;
}

inline Run redirected(Redirect redirect, Run input = "")
{
    input.redirect = std::move(redirect);
    return input;
}

inline Run withArgs(std::vector<std::string> args, Run input)
{
    input.args = std::move(args);
    return input;
}

inline Run named(std::string name, Run input)
{
    input.name = std::move(name);
    return input;
}

inline Run sigpipeIgnored(Run input)
{
    input.sigpipeIgnored = true;
    return input;
}

inline Run injecting(std::string faults, Run input)
{
    input.faults = std::move(faults);
    return input;
}

#ifndef _WIN32
inline Run withEnv(std::vector<std::string> env, Run input)
{
    input.env = std::move(env);
    return input;
}

inline Run blocking(std::vector<int> signals, Run input)
{
    input.blocked = std::move(signals);
    return input;
}
#endif

// The redirects. The program's descriptor `fd` shares the open file of the test's `handle`,
// offset, flags and all.
Redirect sharing(int fd, Handle handle);
// The program's descriptor `fd`, standard output unless told, is a pipe whose reader has gone.
Redirect readerGone(int fd = 1);
// Standard input is a file of the test's own that holds `bytes`, which a read takes a whole
// buffer at a time, as a pipe need not give them.
Redirect inFile(std::string bytes);
// The program's descriptor `fd` is left closed.
Redirect closing(int fd);
// The program's standard input, or output, is the file or device at `path`, which must exist.
Redirect from(const char *path);
Redirect into(const char *path);
// The system's null device, which takes every write and keeps nothing.
extern const char *const nullDevice;
// A device whose every write fails for want of space, where there is one (Linux's /dev/full,
// which Wine gives Windows programs too); else null.
extern const char *const fullDevice;
#ifdef _WIN32
// The program's descriptor `fd` is a new, empty file opened for overlapped reads and writes
// alone, which calls a plain read or write an invalid argument; it is removed once closed.
Redirect overlapped(int fd);
#endif

// Faults are injected where the dynamic linker takes LD_PRELOAD; elsewhere rows that need them skip.
#ifdef NUMSTATS_INJECTOR
constexpr bool canInject = true;
#else
constexpr bool canInject = false;
#endif

// How the program ended.
struct Ended {
    Status status;
};

// That, and what it wrote.
struct Outcome : Ended {
    std::string out;
    std::string err;
};

// Runs the program to its end, feeding it the input through a pipe.
Outcome run(const Run &input);

// What a started program is doing, as the system tells it: asleep (waiting for something), awake
// (running, or stopped), or unknown where the system does not tell, or the program has ended.
enum class State { asleep, awake, unknown };
State state(Child child);
// Whether the program has ended, its status left for the test to collect.
bool ended(Child child);
// Whether this system tells a program's state at all.
bool statesKnown();

// A program talking to numstats: what it types goes to `to`, and what comes back is read from
// `from` as it arrives. For a terminal the two are one. `shared`, where given, is the test's own
// handle on the program's standard input, closed by finish(); and once what has come back ends
// with `hangUpAt`, where given, the test closes its end, hanging up a terminal.
class Conversation {
public:
    Conversation(Child child, Handle to, Handle from, Handle shared = closed, std::string hangUpAt = {});
    Conversation(const Conversation &) = delete;
    Conversation &operator=(const Conversation &) = delete;
    ~Conversation();

    // Waits until what has come back ends with `text`; false at once if the program has closed
    // its end without it.
    bool awaits(const std::string &text);
    void type(const std::string &text) const;
    // Types `text` if the program still reads it; it may have ended.
    void offer(const std::string &text) const;
    // Waits for the rest of what comes back and tells how the program ended.
    Ended finish();
    std::string transcript() const;

    Child child() const
    {
        return child_;
    }

    Handle shared() const
    {
        return shared_;
    }

#ifndef _WIN32
    // Sends the program a signal; after a stop, waits until it has stopped.
    void signal(int number) const;
#endif

private:
    void listen();

    Child child_;
    Handle to_;
    Handle from_;
    Handle shared_;
    std::string hangUpAt_;
    bool hungUp_ = false;
    bool running_ = true;
    bool open_ = true;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::string transcript_;
    bool ended_ = false;
    std::thread listener_;
};

// Starts numstats with a pipe for standard input and one pipe for both its outputs; `prepare`
// may change the input pipe first, and `faults` are rules for the fault injector, as in Run.
std::unique_ptr<Conversation> converse(const std::function<void(const Pipe &)> &prepare = {},
                                       const std::string &faults = {});

#ifndef _WIN32
// Whether another program's descriptor is non-blocking, and making it so.
bool nonBlocking(Handle fd);
void setNonBlocking(Handle fd);

// How numstats is started at a terminal: as a shell starts a command, every signal at its
// default disposition and unblocked, unless asked otherwise here.
struct AtTerminal {
    bool nonBlocking = false;    // standard input left non-blocking, as another program may leave it
    bool sigintIgnored = false;  // as a shell leaves SIGINT for a background job, or after trap '' INT
    std::string then;            // a shell command run at the same terminal once numstats has ended
    std::string faults;          // rules for the fault injector, as in Run
    std::string typedFirst;      // typed before numstats starts, as a person may type ahead
    unsigned short columns = 80; // the window's width
    std::string output;          // a file standard output goes to, as `numstats > file` sends it
    bool background = false;     // a background job, with SIGTTIN ignored, as a shell may leave it
    std::string hangUpAt;        // the terminal hangs up once what numstats wrote ends with this
};

// Starts numstats at a pseudo-terminal, as a person at a terminal meets it. With `then`, a
// shell runs numstats and then that command, and its status is numstats'. The conversation's
// shared() handle is the terminal as numstats' standard input has it, flags and all.
std::unique_ptr<Conversation> terminal(const AtTerminal &how = {});

// A folder of the test's own, removed with all it holds when the test ends.
class Folder {
public:
    Folder();
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    ~Folder();

    const std::string &path() const
    {
        return path_;
    }

private:
    std::string path_;
};

// Runs a tool the test needs, found on PATH, with no input and its standard error discarded;
// tells whether it ran and exited 0, and keeps its standard output in `output` when given.
bool runTool(const std::vector<std::string> &argv, std::string *output = nullptr);
#endif

// A file of the test's own, open for reading, removed when the test ends. Its bytes begin at
// `at`, after a hole that takes no room on disk, and the file is opened at them.
class Scratch {
public:
    explicit Scratch(const std::string &bytes, long long at = 0);
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    ~Scratch();

    Handle handle() const
    {
        return handle_;
    }

    const std::string &path() const
    {
        return path_;
    }

    // What whoever reads the file next gets, as `cat` would.
    std::string rest() const
    {
        return readAll(handle_);
    }

private:
    std::string path_;
    Handle handle_;
};

} // namespace sys
