// Preloaded into numstats by the fault tests, this library stands in for the system calls the
// program makes and fails them on command, in the real program with nothing added to it.
//
// NUMSTATS_INJECT holds rules separated by ';', each "call fd fault [at N] [times N|always] [every N]":
//   call      read, write, wait (poll) or close
//   fd        the descriptor it must concern (for wait, the one waited on), or * for any
//   fault     an errno name (EINTR, EAGAIN, EIO, ENOSPC); for read and write also one (at most one
//             byte), half (half of what is asked, at least one byte) or zero (nothing, and no
//             error); for wait also POLLNVAL (poll calls the descriptor invalid). Three faults
//             only check the call and then make it as asked: for read, asks (it must ask for
//             the bytes that "bytes N" gives); for wait, untimed (it must have no time limit);
//             and for read, write and wait, atmost (the program makes no more than "calls N"
//             of them in its whole run, so that one that spins while it waits is caught
//             however busy the machine is). atmost counts every call it matches, and leaves
//             the rules after it free to fault them; so does counted, for close too, which
//             faults nothing and, as the program exits, says on standard error how many calls
//             it matched
//   at N      the first matching call to fault, counting from 1 (1 unless told)
//   times N   how many calls to fault (1 unless told); always: every one from then on
//   every N   only each N-th matching call from the first on (1 unless told)
//   perhaps   the rule may fire at no call at all, as one that shapes calls that may not come
//   bytes N   with asks, and only there: how many bytes the read must ask for
//   calls N   with atmost, and only there: how many calls the program may make
// So "read 0 EINTR at 2 times 3" interrupts the second, third and fourth reads of standard input,
// and "write 1 EAGAIN always every 2" every other write to standard output, from the first.
// Every rule counts the calls it matches; when several would fault a call, the first one does.
// A close that fails with an errno has still closed the descriptor, as close(2) does.
// A rule that never faulted a call by the time the program exits aborts it, unless it says
// perhaps, so that no test passes without the fault it names, and so does a call that a
// checking rule finds wrong.

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

constexpr int most = 9;      // words in a rule: call, fd, fault and three settings
constexpr int wordSize = 12; // bytes a word may take, with its NUL

struct Rule {
    char text[most * wordSize]; // the words, a blank between each
    char call[wordSize];
    int fd;
    char fault[wordSize];
    long first;
    long times;
    long every;
    long bytes;
    long calls;
    long seen;
    long fired;
    bool perhaps;
};

// The errno a fault names, or 0 when it names none.
int error(const char *name)
{
    static const struct {
        const char *name;
        int code;
    } known[] = {{"EINTR", EINTR}, {"EAGAIN", EAGAIN}, {"EIO", EIO}, {"ENOSPC", ENOSPC}, {"ENOMEM", ENOMEM}};
    for (const auto &e : known)
        if (std::strcmp(name, e.name) == 0)
            return e.code;
    return 0;
}

bool known(const char *call)
{
    const char *const calls[] = {"read", "write", "wait", "close"};
    return std::any_of(std::begin(calls), std::end(calls), [call](const char *c) { return std::strcmp(call, c) == 0; });
}

bool shortens(const char *fault)
{
    return std::strcmp(fault, "one") == 0 || std::strcmp(fault, "half") == 0 || std::strcmp(fault, "zero") == 0;
}

bool invalidates(const char *fault)
{
    return std::strcmp(fault, "POLLNVAL") == 0;
}

bool asks(const char *fault)
{
    return std::strcmp(fault, "asks") == 0;
}

bool untimed(const char *fault)
{
    return std::strcmp(fault, "untimed") == 0;
}

bool counts(const char *fault)
{
    return std::strcmp(fault, "atmost") == 0;
}

bool tallies(const char *fault)
{
    return std::strcmp(fault, "counted") == 0;
}

// Whether a rule for `call` can bring `fault` about.
bool fits(const char *call, const char *fault)
{
    if (error(fault) != 0)
        return true;
    if (tallies(fault))
        return true;
    if (counts(fault))
        return std::strcmp(call, "close") != 0;
    if (std::strcmp(call, "wait") == 0)
        return invalidates(fault) || untimed(fault);
    if (std::strcmp(call, "read") == 0 && asks(fault))
        return true;
    return shortens(fault) && std::strcmp(call, "close") != 0;
}

// A rule the injector cannot follow would let a test pass without its fault: stop loudly,
// quoting that rule alone.
[[noreturn]] void refuse(const char *rule)
{
    rule += std::strspn(rule, " ");
    const auto length = static_cast<int>(std::strcspn(rule, ";"));
    static_cast<void>(std::fprintf(stderr, "inject: cannot follow the rule \"%.*s\"\n", length, rule));
    std::abort();
}

long whole(const char *word, const char *rule)
{
    char *end = nullptr;
    const long n = std::strtol(word, &end, 10);
    if (end == word || *end != '\0')
        refuse(rule);
    return n;
}

Rule rules[8];
int loaded = -1;

using Words = char[most][wordSize];

// Splits the rule at `at` into its words and moves `at` to the next rule; returns their number.
int split(const char *&at, Words &words)
{
    const char *const rule = at;
    int n = 0;
    while (*at != '\0' && *at != ';') {
        if (*at == ' ') {
            at++;
            continue;
        }
        if (n == most)
            refuse(rule);
        for (std::size_t k = 0; *at != '\0' && *at != ' ' && *at != ';'; k++) {
            if (k == sizeof words[n] - 1)
                refuse(rule);
            words[n][k] = *at++;
        }
        n++;
    }
    if (*at == ';')
        at++;
    return n;
}

// The count of `r` that a setting names, or null where it names none.
long *countNamed(Rule &r, const char *setting)
{
    static const struct {
        const char *name;
        long Rule::*count;
    } counts[] = {{"at", &Rule::first},
                  {"times", &Rule::times},
                  {"every", &Rule::every},
                  {"bytes", &Rule::bytes},
                  {"calls", &Rule::calls}};
    for (const auto &c : counts)
        if (std::strcmp(setting, c.name) == 0)
            return &(r.*c.count);
    return nullptr;
}

// Sets the counts of `r` from the words after its fault: at N, times N, always, every N, bytes N,
// calls N.
void count(Rule &r, const Words &words, int n, const char *rule)
{
    r.first = 1;
    r.times = 1;
    r.every = 1;
    r.bytes = 0;
    r.calls = 0;
    for (int k = 3; k < n; k++) {
        const char *const setting = words[k];
        if (std::strcmp(setting, "perhaps") == 0) {
            r.perhaps = true;
            continue;
        }
        if (std::strcmp(setting, "always") == 0) {
            r.times = 0;
            continue;
        }
        long *const counted = countNamed(r, setting);
        if (counted == nullptr || ++k == n)
            refuse(rule);
        *counted = whole(words[k], rule);
    }
}

void load()
{
    if (loaded >= 0)
        return;
    loaded = 0;
    const char *at = std::getenv("NUMSTATS_INJECT");
    while (at != nullptr && *at != '\0') {
        const char *const rule = at;
        Words words = {};
        const int n = split(at, words);
        if (n == 0)
            continue;
        if (n < 3 || loaded == 8)
            refuse(rule);
        Rule &r = rules[loaded++];
        for (int k = 0; k < n; k++) {
            if (k > 0)
                std::strcat(r.text, " ");
            std::strcat(r.text, words[k]);
        }
        std::memcpy(r.call, words[0], sizeof r.call);
        std::memcpy(r.fault, words[2], sizeof r.fault);
        r.fd = std::strcmp(words[1], "*") == 0 ? -1 : static_cast<int>(whole(words[1], rule));
        count(r, words, n, rule);
        if (!known(r.call) || !fits(r.call, r.fault) || r.first < 1 || r.times < 0 || r.every < 1 ||
            asks(r.fault) != (r.bytes > 0) || counts(r.fault) != (r.calls > 0))
            refuse(rule);
    }
}

[[noreturn]] void tooMany(const Rule &r)
{
    static_cast<void>(std::fprintf(stderr, "inject: the rule \"%s\" met %s call %ld\n", r.text, r.call, r.seen));
    std::abort();
}

// The rule that faults this call, if one does.
const Rule *fault(const char *call, int fd)
{
    load();
    const Rule *chosen = nullptr;
    for (int k = 0; k < loaded; k++) {
        Rule &r = rules[k];
        if (std::strcmp(r.call, call) != 0 || (r.fd != -1 && r.fd != fd))
            continue;
        const long n = ++r.seen - r.first;
        if (counts(r.fault) || tallies(r.fault)) {
            r.fired++;
            if (counts(r.fault) && r.seen > r.calls)
                tooMany(r);
            continue;
        }
        if (chosen == nullptr && n >= 0 && n % r.every == 0 && (r.times == 0 || n / r.every < r.times)) {
            chosen = &r;
            r.fired++;
        }
    }
    return chosen;
}

[[gnu::destructor]] void everyRuleFired()
{
    load();
    for (int k = 0; k < loaded; k++)
        if (tallies(rules[k].fault))
            static_cast<void>(
                std::fprintf(stderr, "inject: the rule \"%s\" counted %ld calls\n", rules[k].text, rules[k].seen));
    for (int k = 0; k < loaded; k++)
        if (rules[k].fired == 0 && !rules[k].perhaps && !tallies(rules[k].fault)) {
            static_cast<void>(std::fprintf(stderr, "inject: the rule \"%s\" never fired\n", rules[k].text));
            std::abort();
        }
}

template <typename F> F real(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// A call that a checking rule finds wrong: a read of n bytes, or a wait of n ms.
[[noreturn]] void wrong(const Rule &r, long n, const char *unit)
{
    static_cast<void>(std::fprintf(stderr, "inject: the rule \"%s\" met a %s of %ld %s\n", r.text, r.call, n, unit));
    std::abort();
}

// For read and write: how much of `size` to pass on, or -1 with errno set, or 0 for nothing.
long allowed(const Rule *r, std::size_t size)
{
    if (r == nullptr)
        return static_cast<long>(size);
    const char *const why = r->fault;
    if (asks(why)) {
        if (size != static_cast<std::size_t>(r->bytes))
            wrong(*r, static_cast<long>(size), "bytes");
        return static_cast<long>(size);
    }
    if (std::strcmp(why, "one") == 0)
        return size > 0 ? 1 : 0;
    if (std::strcmp(why, "half") == 0)
        return static_cast<long>((size + 1) / 2);
    if (std::strcmp(why, "zero") == 0)
        return 0;
    errno = error(why);
    return -1;
}

constexpr int unfaulted = -2;

// What a faulted wait returns before anything is waited for, or `unfaulted`.
int faultedWait(pollfd *fds, nfds_t count, int timeout)
{
    const Rule *const r = count > 0 ? fault("wait", fds[0].fd) : nullptr;
    if (r == nullptr)
        return unfaulted;
    const char *const why = r->fault;
    if (untimed(why)) {
        if (timeout >= 0)
            wrong(*r, timeout, "ms");
        return unfaulted;
    }
    if (invalidates(why)) {
        fds[0].revents = POLLNVAL;
        return 1;
    }
    errno = error(why);
    return -1;
}

} // namespace

extern "C" {

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's names are reserved
ssize_t read(int fd, void *buffer, std::size_t size)
{
    static const auto next = real<ssize_t (*)(int, void *, std::size_t)>("read");
    const long n = allowed(fault("read", fd), size);
    if (n <= 0)
        return n;
    return next(fd, buffer, static_cast<std::size_t>(n));
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's names are reserved
ssize_t write(int fd, const void *bytes, std::size_t size)
{
    static const auto next = real<ssize_t (*)(int, const void *, std::size_t)>("write");
    const long n = allowed(fault("write", fd), size);
    if (n < 0 || (n == 0 && size > 0))
        return n;
    return next(fd, bytes, static_cast<std::size_t>(n));
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's names are reserved
int poll(pollfd *fds, nfds_t count, int timeout)
{
    static const auto next = real<int (*)(pollfd *, nfds_t, int)>("poll");
    const int n = faultedWait(fds, count, timeout);
    return n == unfaulted ? next(fds, count, timeout) : n;
}

// glibc's checked forms, which a fortified build may call instead.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
ssize_t __read_chk(int fd, void *buffer, std::size_t size, std::size_t room)
{
    static const auto next = real<ssize_t (*)(int, void *, std::size_t, std::size_t)>("__read_chk");
    const long n = allowed(fault("read", fd), size);
    if (n <= 0)
        return n;
    return next(fd, buffer, static_cast<std::size_t>(n), room);
}

// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
int __poll_chk(pollfd *fds, nfds_t count, int timeout, std::size_t room)
{
    static const auto next = real<int (*)(pollfd *, nfds_t, int, std::size_t)>("__poll_chk");
    const int n = faultedWait(fds, count, timeout);
    return n == unfaulted ? next(fds, count, timeout, room) : n;
}

int close(int fd)
{
    static const auto next = real<int (*)(int)>("close");
    const Rule *const r = fault("close", fd);
    const int closed = next(fd);
    if (r == nullptr)
        return closed;
    errno = error(r->fault);
    return -1;
}
}
