#include "process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <stdexcept>
#include <utility>

namespace sys {

// What differs between systems, defined at the end of this file.
namespace {

// The program this build made.
std::string built();

// The system's description of an error code.
std::string describe(int error);

// Throws, naming `what` and the system's error, unless `ok`.
void require(bool ok, const char *what);

long readSome(Handle h, char *buffer, std::size_t size);

Child spawn(const Io &io, const Run &how);
Ended waitFor(Child child);
void kill(Child child);

} // namespace

Status Status::killedBy(int signal)
{
    return {Kind::killedBy, signal};
}

Status Status::timedOut()
{
    return {Kind::timedOut, 0};
}

Status Status::unknown(int error)
{
    return {Kind::unknown, error};
}

void PrintTo(const Status &status, std::ostream *os)
{
    switch (status.kind_) {
    case Status::Kind::exited:
        *os << "exit status " << status.code_;
        break;
    case Status::Kind::killedBy:
        *os << "killed by signal " << status.code_;
        break;
    case Status::Kind::timedOut:
        *os << "still running after " << patience.count() << " s";
        break;
    case Status::Kind::unknown:
        *os << "not known: the wait for it failed: " << describe(status.code_);
        break;
    }
}

std::string program()
{
    const char *chosen = std::getenv("NUMSTATS_PROGRAM");
    return chosen != nullptr && *chosen != '\0' ? chosen : built();
}

std::string readAll(Handle from)
{
    std::string text;
    char buffer[4096];
    for (long n = 0; (n = readSome(from, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

std::string repeated(const std::string &text, std::size_t times)
{
    std::string all;
    for (std::size_t k = 0; k < times; k++)
        all += text;
    return all;
}

std::string contents(const std::string &path)
{
    std::string text;
    std::FILE *file = std::fopen(path.c_str(), "rb");
    require(file != nullptr, path.c_str());
    char buffer[4096];
    for (std::size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    static_cast<void>(std::fclose(file));
    return text;
}

std::string crlf(const std::string &text)
{
    std::string ends;
    for (const char c : text)
        ends += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return ends;
}

Redirect sharing(int fd, Handle handle)
{
    return [fd, handle](Io &io) { io[static_cast<std::size_t>(fd)] = duplicate(handle); };
}

Redirect readerGone(int fd)
{
    return [fd](Io &io) {
        const Pipe gone = makePipe();
        closeHandle(gone.read);
        io[static_cast<std::size_t>(fd)] = gone.write;
    };
}

Redirect closing(int fd)
{
    return [fd](Io &io) { io[static_cast<std::size_t>(fd)] = closed; };
}

// The file is removed at once; the program's handle keeps it open until it ends.
Redirect inFile(std::string bytes)
{
    return [bytes = std::move(bytes)](Io &io) {
        const Scratch file(bytes);
        io[0] = duplicate(file.handle());
    };
}

namespace {

// Reads until the other end is closed, then closes this one.
std::string drain(Handle from)
{
    std::string text = readAll(from);
    closeHandle(from);
    return text;
}

// How long the bytes pause at a break: time enough for the program to read what came before.
constexpr auto pause = std::chrono::milliseconds(2);

// Writes the input until all of it is written or nobody reads it, then closes the pipe.
void feed(Handle to, const Run &input)
{
    const std::string bytes = input.endless ? repeated(input.bytes, 65536 / input.bytes.size()) : input.bytes;
    std::size_t sent = 0;
    auto next = input.breaks.begin();
    while (sent < bytes.size()) {
        const std::size_t end = next == input.breaks.end() ? bytes.size() : *next;
        const long n = writeSome(to, bytes.data() + sent, end - sent);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
        if (sent == end && next != input.breaks.end()) {
            ++next;
            std::this_thread::sleep_for(pause);
        }
        if (input.endless)
            sent %= bytes.size();
    }
    closeHandle(to);
}

} // namespace

Outcome run(const Run &input)
{
    if (input.endless && input.bytes.empty())
        throw std::invalid_argument("endless input needs bytes to repeat");
    const Pipe in = makePipe();
    const Pipe out = makePipe();
    const Pipe err = makePipe();
    const Io pipes{in.read, out.write, err.write};
    Io io = pipes;
    if (input.redirect)
        input.redirect(io);
    const Child child = spawn(io, input);
    if (input.started)
        input.started(child);
    for (std::size_t k = 0; k < io.size(); k++) {
        closeHandle(pipes[k]);
        if (io[k] != pipes[k])
            closeHandle(io[k]);
    }

    auto outText = std::async(std::launch::async, drain, out.read);
    auto errText = std::async(std::launch::async, drain, err.read);
    std::thread feeder(feed, in.write, std::cref(input));
    const auto deadline = std::chrono::steady_clock::now() + patience;
    const bool finished = outText.wait_until(deadline) == std::future_status::ready &&
                          errText.wait_until(deadline) == std::future_status::ready;
    if (!finished)
        kill(child);
    Outcome got{waitFor(child), outText.get(), errText.get()};
    feeder.join();
    if (!finished)
        got.status = Status::timedOut();
    return got;
}

namespace {

bool endsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

// The listener starts once every member it uses is built.
Conversation::Conversation(Child child, Handle to, Handle from, Handle shared, std::string hangUpAt)
    : child_(child), to_(to), from_(from), shared_(shared), hangUpAt_(std::move(hangUpAt))
{
    listener_ = std::thread([this] { listen(); });
}

Conversation::~Conversation()
{
    if (running_) {
        kill(child_);
        waitFor(child_);
    }
    closeHandle(shared_);
    listener_.join();
    if (open_ && to_ != from_)
        closeHandle(to_);
    if (!hungUp_)
        closeHandle(from_);
}

bool Conversation::awaits(const std::string &text)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const auto endsWithText = [&] { return endsWith(transcript_, text); };
    // A terminal that the test holds too never reads as closed: once the program has ended, the
    // test lets go of it, and the listener reads what is left and then the end.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!arrived_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + look), [&] {
        return ended_ || endsWithText();
    }) && std::chrono::steady_clock::now() < deadline)
        if (shared_ != closed && ended(child_)) {
            closeHandle(shared_);
            shared_ = closed;
        }
    return endsWithText();
}

void Conversation::type(const std::string &text) const
{
    require(writeSome(to_, text.data(), text.size()) == static_cast<long>(text.size()), "write");
}

void Conversation::offer(const std::string &text) const
{
    static_cast<void>(writeSome(to_, text.data(), text.size()));
}

Ended Conversation::finish()
{
    closeHandle(shared_);
    shared_ = closed;
    if (to_ != from_) {
        closeHandle(to_);
        open_ = false;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (!arrived_.wait_until(lock, std::chrono::steady_clock::now() + patience, [&] { return ended_; }))
        return {Status::timedOut()};
    running_ = false;
    return waitFor(child_);
}

std::string Conversation::transcript() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return transcript_;
}

// A terminal's other side reads an error, not the end, once the program has closed it.
void Conversation::listen()
{
    char buffer[4096];
    for (;;) {
        const long n = readSome(from_, buffer, sizeof buffer);
        const std::lock_guard<std::mutex> lock(mutex_);
        if (n <= 0) {
            ended_ = true;
            arrived_.notify_all();
            return;
        }
        transcript_.append(buffer, static_cast<std::size_t>(n));
        arrived_.notify_all();
        if (!hangUpAt_.empty() && endsWith(transcript_, hangUpAt_)) {
            closeHandle(from_);
            hungUp_ = ended_ = true;
            return;
        }
    }
}

std::unique_ptr<Conversation> converse(const std::function<void(const Pipe &)> &prepare, const std::string &faults)
{
    const Pipe in = makePipe();
    const Pipe out = makePipe();
    if (prepare)
        prepare(in);
    const Child child = spawn({in.read, out.write, out.write}, injecting(faults, ""));
    closeHandle(in.read);
    closeHandle(out.write);
    return std::make_unique<Conversation>(child, in.write, out.read);
}

} // namespace sys

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <winioctl.h>

namespace sys {

const Handle closed = nullptr;
// Under Wine each start takes a tenth of a second or more.
const std::size_t generatedByDefault = 150;

namespace {

void require(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string(what) + ": " + describe(static_cast<int>(GetLastError())));
}

// The program lies beside the tests, which holds for a native build and under Wine alike.
std::string built()
{
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    require(n > 0 && n < MAX_PATH, "GetModuleFileName");
    const std::string path(self, n);
    return path.substr(0, path.find_last_of("\\/") + 1) + NUMSTATS_PATH;
}

std::string describe(int error)
{
    return "Windows error " + std::to_string(error);
}

// Tests start one program at a time, so the three handles are inheritable only while it starts.
Child spawn(const Io &io, const Run &how)
{
    const std::string path = program();
    // As a shell starts it, by its path, unless the row names it otherwise. Neither the path nor
    // the tests' arguments hold quotes.
    std::string command = "\"" + (how.name == "numstats" ? path : how.name) + "\"";
    for (const std::string &arg : how.args)
        command += " \"" + arg + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = io[0];
    startup.hStdOutput = io[1];
    startup.hStdError = io[2];
    for (Handle h : io)
        SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PROCESS_INFORMATION started{};
    // Wine now and then refuses a start with an internal error of its own (1359); the program never
    // started, so it is started again, a few times at most, and that is said.
    BOOL ok = FALSE;
    for (int tries = 0; tries < 4; tries++) {
        ok = CreateProcessA(path.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                            &started);
        if (ok || GetLastError() != ERROR_INTERNAL_ERROR)
            break;
        std::fprintf(stderr, "CreateProcess: Windows error 1359, an internal error of Wine's: starting it again\n");
    }
    for (Handle h : io)
        SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
    require(ok, "CreateProcess");
    CloseHandle(started.hThread);
    return {started.hProcess};
}

long readSome(Handle h, char *buffer, std::size_t size)
{
    DWORD n = 0;
    return ReadFile(h, buffer, static_cast<DWORD>(size), &n, nullptr) ? static_cast<long>(n) : -1;
}

Ended waitFor(Child child)
{
    DWORD code = 0;
    const bool known =
        WaitForSingleObject(child.process, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(child.process, &code);
    const Ended ended{known ? Status(static_cast<int>(code)) : Status::unknown(static_cast<int>(GetLastError()))};
    CloseHandle(child.process);
    return ended;
}

void kill(Child child)
{
    TerminateProcess(child.process, 255);
}

} // namespace

bool ended(Child child)
{
    return WaitForSingleObject(child.process, 0) == WAIT_OBJECT_0;
}

namespace {

// The path of a new, empty file of the test's own in the temporary folder.
std::string tempFile()
{
    char folder[MAX_PATH];
    char name[MAX_PATH];
    require(GetTempPathA(MAX_PATH, folder) > 0 && GetTempFileNameA(folder, "nst", 0, name) != 0, "GetTempFileName");
    return name;
}

} // namespace

Pipe makePipe()
{
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    Pipe p{};
    require(CreatePipe(&p.read, &p.write, &attributes, 0), "CreatePipe");
    return p;
}

long writeSome(Handle h, const char *bytes, std::size_t size)
{
    DWORD n = 0;
    return WriteFile(h, bytes, static_cast<DWORD>(size), &n, nullptr) ? static_cast<long>(n) : -1;
}

void closeHandle(Handle h)
{
    if (h != closed)
        CloseHandle(h);
}

Handle duplicate(Handle h)
{
    Handle copy = nullptr;
    require(DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS),
            "DuplicateHandle");
    return copy;
}

std::string lineEnds(const std::string &text)
{
    return crlf(text);
}

std::string taken(const std::string &bytes)
{
    return bytes.substr(0, bytes.find('\x1a'));
}

const char *const nullDevice = "NUL";

State state(Child /*child*/)
{
    return State::unknown;
}

bool statesKnown()
{
    return false;
}

namespace {

bool underWine()
{
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

} // namespace

// Wine's drive Z: is the Unix root.
const char *const fullDevice = underWine() ? "Z:\\dev\\full" : nullptr;

namespace {

Redirect opening(int fd, const char *path, DWORD access)
{
    return [fd, path, access](Io &io) {
        Handle &h = io[static_cast<std::size_t>(fd)];
        h = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
        require(h != INVALID_HANDLE_VALUE, path);
    };
}

} // namespace

Redirect from(const char *path)
{
    return opening(0, path, GENERIC_READ);
}

Redirect into(const char *path)
{
    return opening(1, path, GENERIC_WRITE);
}

Redirect overlapped(int fd)
{
    return [fd](Io &io) {
        Handle &h = io[static_cast<std::size_t>(fd)];
        h = CreateFileA(tempFile().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                        FILE_FLAG_OVERLAPPED | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        require(h != INVALID_HANDLE_VALUE, "CreateFile");
    };
}

Scratch::Scratch(const std::string &bytes, long long at)
{
    path_ = tempFile();
    const Handle file =
        CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    require(file != INVALID_HANDLE_VALUE, "CreateFile");
    LARGE_INTEGER offset{};
    offset.QuadPart = at;
    DWORD unused = 0;
    // Without the sparse mark, NTFS would write out the hole's zeros.
    require(at == 0 || DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr),
            "FSCTL_SET_SPARSE");
    require(SetFilePointerEx(file, offset, nullptr, FILE_BEGIN), "SetFilePointerEx");
    require(writeSome(file, bytes.data(), bytes.size()) == static_cast<long>(bytes.size()), "WriteFile");
    CloseHandle(file);
    handle_ = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    require(handle_ != INVALID_HANDLE_VALUE, "CreateFile");
    require(SetFilePointerEx(handle_, offset, nullptr, FILE_BEGIN), "SetFilePointerEx");
}

Scratch::~Scratch()
{
    CloseHandle(handle_);
    DeleteFileA(path_.c_str());
}

} // namespace sys
#else
#include <csignal>
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__APPLE__) || defined(__OpenBSD__) || defined(__NetBSD__)
#include <util.h>
#elif defined(__FreeBSD__) || defined(__DragonFly__)
#include <libutil.h>
#else
#include <pty.h>
#include <utmp.h>
#endif

// POSIX has the program declare it; only some C libraries' headers do as well.
extern "C" char **environ; // NOLINT(readability-redundant-declaration)

namespace sys {

const Handle closed = -1;
const std::size_t generatedByDefault = 3000;

namespace {

std::string built()
{
    return NUMSTATS_PATH;
}

std::string describe(int error)
{
    return std::strerror(error);
}

void require(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string(what) + ": " + describe(errno));
}

// The tests write into pipes the program may have stopped reading; the program gets the default
// disposition back unless the input asks otherwise.
void ignoreSigpipe()
{
    static const bool ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    require(ignored, "signal");
}

// The program's environment: `settings` first, then the test's own, and last, where there are
// faults, the fault injector's.
std::vector<std::string> environment(const std::vector<std::string> &settings, const std::string &faults)
{
    std::vector<std::string> all = settings;
    for (char **e = environ; *e != nullptr; e++)
        all.emplace_back(*e);
#ifdef NUMSTATS_INJECTOR
    if (!faults.empty()) {
        all.emplace_back("LD_PRELOAD=" NUMSTATS_PRELOAD);
        all.push_back("NUMSTATS_INJECT=" + faults);
    }
#else
    static_cast<void>(faults);
#endif
    return all;
}

// An argv or envp for the words, which must outlive it.
std::vector<char *> pointers(std::vector<std::string> &words)
{
    std::vector<char *> list;
    list.reserve(words.size() + 1);
    for (std::string &word : words)
        list.push_back(word.data());
    list.push_back(nullptr);
    return list;
}

// `closed` in io leaves that descriptor closed in the program. Every signal starts with its
// default disposition and unblocked, as a shell starts a command, unless the run says otherwise.
Child spawn(const Io &io, const Run &how)
{
    ignoreSigpipe();
    const std::string path = program();
    std::vector<std::string> words{how.name};
    words.insert(words.end(), how.args.begin(), how.args.end());
    std::vector<std::string> settings = environment(how.env, how.faults);
    const std::vector<char *> argv = pointers(words);
    const std::vector<char *> envp = pointers(settings);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; fd++)
        if (io[static_cast<std::size_t>(fd)] == closed)
            posix_spawn_file_actions_addclose(&actions, fd);
        else
            posix_spawn_file_actions_adddup2(&actions, io[static_cast<std::size_t>(fd)], fd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigset_t blocked;
    sigfillset(&all);
    sigemptyset(&blocked);
    if (how.sigpipeIgnored)
        sigdelset(&all, SIGPIPE);
    for (const int signal : how.blocked)
        sigaddset(&blocked, signal);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &blocked);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    Child child;
    errno = posix_spawn(&child.pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    require(errno == 0, path.c_str());
    return child;
}

long readSome(Handle h, char *buffer, std::size_t size)
{
    ssize_t n = 0;
    do
        n = read(h, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

Ended waitFor(Child child)
{
    int status = 0;
    pid_t got = 0;
    do
        got = waitpid(child.pid, &status, 0);
    while (got < 0 && errno == EINTR);
    if (got != child.pid)
        return {Status::unknown(errno)};
    if (WIFSIGNALED(status))
        return {Status::killedBy(WTERMSIG(status))};
    return {WEXITSTATUS(status)};
}

void kill(Child child)
{
    ::kill(child.pid, SIGKILL);
}

} // namespace

bool ended(Child child)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child.pid;
}

namespace {

Redirect opening(int fd, const char *path, int flags)
{
    return [fd, path, flags](Io &io) {
        io[static_cast<std::size_t>(fd)] = open(path, flags | O_CLOEXEC);
        require(io[static_cast<std::size_t>(fd)] >= 0, path);
    };
}

} // namespace

Pipe makePipe()
{
    int p[2];
    require(pipe(p) == 0, "pipe");
    require(fcntl(p[0], F_SETFD, FD_CLOEXEC) == 0 && fcntl(p[1], F_SETFD, FD_CLOEXEC) == 0, "fcntl");
    return {p[0], p[1]};
}

long writeSome(Handle h, const char *bytes, std::size_t size)
{
    ssize_t n = 0;
    do
        n = write(h, bytes, size);
    while (n < 0 && errno == EINTR);
    return n;
}

void closeHandle(Handle h)
{
    if (h != closed)
        close(h);
}

Handle duplicate(Handle h)
{
    const int copy = fcntl(h, F_DUPFD_CLOEXEC, 0);
    require(copy >= 0, "fcntl");
    return copy;
}

std::string lineEnds(const std::string &text)
{
    return text;
}

std::string taken(const std::string &bytes)
{
    return bytes;
}

const char *const nullDevice = "/dev/null";
#ifdef __linux__
const char *const fullDevice = "/dev/full";
#else
const char *const fullDevice = nullptr;
#endif

Redirect from(const char *path)
{
    return opening(0, path, O_RDONLY);
}

Redirect into(const char *path)
{
    return opening(1, path, O_WRONLY);
}

// Linux tells a process's state in the field after its name, in parentheses, in /proc/PID/stat:
// S where it sleeps until something it waits for comes.
State state(Child child)
{
    char buffer[512] = {};
    const std::string path = "/proc/" + std::to_string(child.pid) + "/stat";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return State::unknown;
    const long n = readSome(fd, buffer, sizeof buffer - 1);
    close(fd);
    const char *end = n > 0 ? std::strrchr(buffer, ')') : nullptr;
    if (end == nullptr || end[1] != ' ' || end[2] == '\0' || end[2] == 'Z')
        return State::unknown;
    return end[2] == 'S' ? State::asleep : State::awake;
}

bool statesKnown()
{
    return state(Child{getpid()}) != State::unknown;
}

void Conversation::signal(int number) const
{
    require(::kill(child_.pid, number) == 0, "kill");
    int status = 0;
    if (number == SIGSTOP)
        while (waitpid(child_.pid, &status, WUNTRACED) < 0 && errno == EINTR) {
        }
}

bool nonBlocking(Handle fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

void setNonBlocking(Handle fd)
{
    require(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0, "fcntl");
}

namespace {

// In the child of a fork: the terminal becomes its controlling terminal and its standard input,
// output and error (output the file given, where one is), every signal takes its default
// disposition unless `how` says otherwise, and the program starts, as a background job where
// `how` says so.
[[noreturn]] void startAtTerminal(const AtTerminal &how, int slave, int output, const std::string &run,
                                  char *const *argv, char *const *envp)
{
    struct sigaction disposition {};
    disposition.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; s++)
        static_cast<void>(sigaction(s, &disposition, nullptr));
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (login_tty(slave) != 0 || (output >= 0 && dup2(output, 1) < 0))
        _exit(126);
    // A background job is a process group of its own, which the terminal does not read for.
    if (how.background) {
        const pid_t job = fork();
        int status = 0;
        if (job > 0 && waitpid(job, &status, 0) == job)
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        if (job != 0 || setpgid(0, 0) != 0)
            _exit(126);
    }
    disposition.sa_handler = SIG_IGN;
    if (how.sigintIgnored)
        static_cast<void>(sigaction(SIGINT, &disposition, nullptr));
    if (how.background)
        static_cast<void>(sigaction(SIGTTIN, &disposition, nullptr));
    execve(run.c_str(), argv, envp);
    _exit(127);
}

} // namespace

std::unique_ptr<Conversation> terminal(const AtTerminal &how)
{
    ignoreSigpipe();
    const std::string path = program();
    // All that the child runs is made before the fork, which leaves it only calls that are safe
    // in a copy of a process with threads.
    std::vector<std::string> words{"numstats"};
    if (!how.then.empty())
        words = {"sh", "-c", "\"$0\"; status=$?; " + how.then + "; exit $status", path};
    const std::string run = how.then.empty() ? path : "/bin/sh";
    std::vector<std::string> settings = environment({}, how.faults);
    const std::vector<char *> argv = pointers(words);
    const std::vector<char *> envp = pointers(settings);
    winsize window{24, how.columns, 0, 0};
    int master = -1;
    int slave = -1;
    require(openpty(&master, &slave, nullptr, nullptr, &window) == 0, "openpty");
    require(fcntl(master, F_SETFD, FD_CLOEXEC) == 0 && fcntl(slave, F_SETFD, FD_CLOEXEC) == 0, "fcntl");
    if (how.nonBlocking)
        setNonBlocking(slave);
    const int output = how.output.empty() ? -1 : open(how.output.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    require(how.output.empty() || output >= 0, how.output.c_str());
    require(writeSome(master, how.typedFirst.data(), how.typedFirst.size()) == static_cast<long>(how.typedFirst.size()),
            "write");
    const pid_t pid = fork();
    require(pid >= 0, "fork");
    if (pid == 0)
        startAtTerminal(how, slave, output, run, argv.data(), envp.data());
    if (output >= 0)
        close(output);
    return std::make_unique<Conversation>(Child{pid}, master, master, slave, how.hangUpAt);
}

bool runTool(const std::vector<std::string> &argv, std::string *output)
{
    std::vector<char *> words;
    words.reserve(argv.size() + 1);
    for (const std::string &word : argv)
        words.push_back(const_cast<char *>(word.c_str()));
    words.push_back(nullptr);
    const Pipe out = makePipe();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, words[0], &actions, nullptr, words.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out.write);
    const std::string printed = readAll(out.read);
    close(out.read);
    if (output != nullptr)
        *output = printed;
    return failed == 0 && waitFor(Child{pid}).status == Status(0);
}

namespace {

// The name mkstemp and mkdtemp make a scratch file's or folder's from.
std::string scratchTemplate()
{
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/numstats-test-XXXXXX";
}

} // namespace

Folder::Folder() : path_(scratchTemplate())
{
    require(mkdtemp(path_.data()) != nullptr, "mkdtemp");
}

// Each entry goes before the folder that holds it, and a symlink goes itself, never what it names.
Folder::~Folder()
{
    static_cast<void>(nftw(
        path_.c_str(), [](const char *path, const struct stat *, int, FTW *) { return std::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS));
}

Scratch::Scratch(const std::string &bytes, long long at)
{
    std::string name = scratchTemplate();
    const int fd = mkstemp(name.data());
    require(fd >= 0, "mkstemp");
    path_ = name;
    require(lseek(fd, static_cast<off_t>(at), SEEK_SET) == at, "lseek");
    require(writeSome(fd, bytes.data(), bytes.size()) == static_cast<long>(bytes.size()), "write");
    close(fd);
    handle_ = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    require(handle_ >= 0, name.c_str());
    require(lseek(handle_, static_cast<off_t>(at), SEEK_SET) == at, "lseek");
}

Scratch::~Scratch()
{
    close(handle_);
    unlink(path_.c_str());
}

} // namespace sys
#endif
