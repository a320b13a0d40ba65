// numstats: asks at a console for five whole numbers, one numbered prompt at a time, and answers
// with the largest of them and their exact average to two decimals.

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Attributes that only GCC and Clang know.
#ifdef __GNUC__
#define NUMSTATS_PRINTF(f, a) [[gnu::format(printf, f, a)]]
#else
#define NUMSTATS_PRINTF(f, a)
#endif

namespace {

// The descriptor calls that differ between systems, defined at the end of this file. A read or
// write returns the count it moved, or -1 with the reason in errno; on POSIX systems it is tried
// again wherever a signal interrupted it or a non-blocking descriptor was not ready.
long readFd(int fd, char *buffer, std::size_t size);
long writeFd(int fd, const char *bytes, std::size_t size);
int closeFd(int fd);
// Puts standard input in binary mode on Windows; elsewhere every read is byte for byte anyway.
void binaryMode(int fd);
// Moves a seekable input's offset back over the bytes read but not used.
void giveBack(int fd, long unused);

// The standard descriptors.
constexpr int input = 0;
constexpr int output = 1;
constexpr int errorOutput = 2;

// The magnitude of -2147483648, the largest an entry may have.
constexpr std::int64_t largestMagnitude = 2147483648;

// How many bytes of a bad entry its message shows.
constexpr int shownBytes = 16;

// The size of the buffer each text is formatted in; the longest, a refusal, is checked against
// it below.
constexpr std::size_t textSize = 256;

// Each call's text (a prompt, the report or a message) is written at once, so that a prompt
// reaches a program on the other end of a pipe before we wait for its answer, and a failed
// write is seen where it happens. A text that did not fit would be cut, so it fails instead.
bool vput(int fd, const char *format, std::va_list args)
{
    char text[textSize];
    const int size = std::vsnprintf(text, sizeof text, format, args);
    if (size < 0)
        return false;
    if (static_cast<std::size_t>(size) >= sizeof text) {
        errno = EOVERFLOW;
        return false;
    }
    const char *p = text;
    auto left = static_cast<std::size_t>(size);
    while (left > 0) {
        const long done = writeFd(fd, p, left);
        if (done < 0)
            return false;
        if (done == 0) { // a write that takes nothing and reports no error is taken for a full device
            errno = ENOSPC;
            return false;
        }
        p += done;
        left -= static_cast<std::size_t>(done);
    }
    return true;
}

// Tells what went wrong on standard error and ends the program there, as errx(3) does.
[[noreturn]] NUMSTATS_PRINTF(1, 2) void fail(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    static_cast<void>(vput(errorOutput, format, args));
    va_end(args);
    std::exit(1);
}

[[noreturn]] void cannotWrite()
{
    fail("numstats: cannot write output: %s\n", std::strerror(errno));
}

NUMSTATS_PRINTF(1, 2) void say(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    const bool written = vput(output, format, args);
    va_end(args);
    if (!written)
        cannotWrite();
}

// The error is taken before the prompt's line is ended, since that write may change errno.
[[noreturn]] void cannotRead(int error)
{
    say("\n");
    fail("numstats: cannot read input: %s\n", std::strerror(error));
}

struct Quote {
    char text[2 + shownBytes * 4 + 3 + 1]; // two quotes, up to four characters a byte, "..." and a NUL
};

// The refusals, each filled with the element and the entry as quote() shows it.
constexpr char notANumber[] = "numstats: element [%d]: not a whole number: %s\n";
constexpr char outOfRange[] = "numstats: element [%d]: outside -2147483648 to 2147483647: %s\n";
constexpr char inputEnded[] = "numstats: element [%d]: the input ended\n";
// The longest text is a refusal: the format less its %d and %s, one digit, and the longest quote.
static_assert((sizeof outOfRange - 1) - 4 + 1 + (sizeof Quote::text - 1) < textSize,
              "a refusal must fit, with its NUL");

// The columns a refusal's line leaves its quote, of the 80 a terminal has: the format less its
// %d, %s and line end, and the element's one digit, take the rest.
template <std::size_t size> constexpr int quoteColumns(const char (&/*refusal*/)[size])
{
    return 80 - (static_cast<int>(size) - 1 - 5 + 1);
}

[[noreturn]] void refuse(const char *refusal, int i, const char *found)
{
    say("\n");
    fail(refusal, i, found);
}

// Puts what was typed in quotes so that no byte of it can drive the terminal the message lands
// on: printable ASCII stays, other bytes become \xhh, and more than `shownBytes` bytes end in
// "...". The quote takes no more than `columns`: where the whole does not fit, it is cut before
// the first character or escape that would not fit with the "..." that then ends it.
Quote quote(const char *typed, int n, int columns)
{
    static constexpr char hex[] = "0123456789abcdef";
    Quote q{};
    char *p = q.text;
    char *cut = nullptr;
    *p++ = '"';
    for (int k = 0; k < n && k < shownBytes; k++) {
        const auto byte = static_cast<unsigned char>(typed[k]);
        const bool plain = byte >= 0x20 && byte <= 0x7e;
        const int width = byte == '\\' || byte == '"' ? 2 : plain ? 1 : 4;
        if (cut == nullptr && (p - q.text) + width + 4 > columns)
            cut = p;
        if (width > 1)
            *p++ = '\\';
        if (width == 4) {
            *p++ = 'x';
            *p++ = hex[byte >> 4];
            *p++ = hex[byte & 0xf];
        } else {
            *p++ = static_cast<char>(byte);
        }
    }
    bool leftOut = n > shownBytes;
    if (cut != nullptr && (p - q.text) + (leftOut ? 4 : 1) > columns) {
        p = cut;
        leftOut = true;
    }
    if (leftOut)
        for (int k = 0; k < 3; k++)
            *p++ = '.';
    *p++ = '"';
    *p = '\0';
    return q;
}

// Standard input through read(2), which returns what is there rather than waiting to fill the
// buffer: an answer typed into a pipe is taken as soon as it arrives.
struct Input {
    char bytes[65536]; // as large as readSize in tests/dialogue.h, whose rows use its edges
    long at = 0;
    long have = 0;
    // A terminal gives more input after an end of input, so the first end is remembered.
    bool ended = false;
};

int refill(Input &in)
{
    if (in.ended)
        return EOF;
    const long n = readFd(input, in.bytes, sizeof in.bytes);
    if (n < 0)
        cannotRead(errno);
    if (n == 0) {
        in.ended = true;
        return EOF;
    }
    in.at = 1;
    in.have = n;
    return static_cast<unsigned char>(in.bytes[0]);
}

int next(Input &in)
{
    if (in.at == in.have)
        return refill(in);
    return static_cast<unsigned char>(in.bytes[in.at++]);
}

// Puts back the byte that next() returned last, which is still in the buffer.
void unread(Input &in)
{
    in.at--;
}

bool isBlank(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

// Reads element i as scanf's %d would: skips white space, takes a sign and digits, and leaves
// the first byte that cannot continue the number for the next entry. Only an entry's first
// bytes are kept, so long runs of white space, zeros or junk take no more memory, and a refused
// entry is read only as far as its message shows, and one byte more, which tells that there are
// more: none past it is awaited.
std::int32_t readEntry(Input &in, int i)
{
    int c = next(in);
    while (isBlank(c))
        c = next(in);
    if (c == EOF)
        refuse(inputEnded, i, "");

    char typed[shownBytes + 1];
    int n = 0;
    const bool negative = c == '-';
    const std::int64_t largest = negative ? largestMagnitude : largestMagnitude - 1;
    std::int64_t value = 0;
    bool digits = false;
    bool refused = false;
    if (c == '-' || c == '+') {
        typed[n++] = static_cast<char>(c);
        c = next(in);
    }
    for (; c != EOF && !isBlank(c); c = next(in)) {
        if (!refused && isDigit(c)) {
            digits = true;
            value = value * 10 + (c - '0');
            refused = value > largest;
        } else if (!refused && digits) {
            break; // the byte that ends the number begins the next entry
        } else {
            refused = true;
        }
        if (n <= shownBytes)
            typed[n++] = static_cast<char>(c);
        if (refused && n > shownBytes)
            break;
    }
    if (!refused && digits) {
        if (c != EOF)
            unread(in);
        return static_cast<std::int32_t>(negative ? -value : value);
    }
    if (digits)
        refuse(outOfRange, i, quote(typed, n, quoteColumns(outOfRange)).text);
    refuse(notANumber, i, quote(typed, n, quoteColumns(notANumber)).text);
}

} // namespace

// Every failure is reported and ends the program where it is found, so main is the dialogue
// that succeeds.
int main()
{
    constexpr int length = 5;
    std::int32_t myArr[length];
    std::int32_t max = 0;
    std::int64_t sum = 0;
    Input in;

    binaryMode(input);
    for (int i = 0; i < length; i++) {
        say("Give number for element [%d]: ", i);
        myArr[i] = readEntry(in, i);
        sum += myArr[i];
        if (i == 0 || myArr[i] > max)
            max = myArr[i];
    }
    giveBack(input, in.have - in.at);
    const double avg = static_cast<double>(sum) / length;

    say("\nMax number: %d\n"
        "Average number: %.2f\n\n",
        max, avg);
    if (closeFd(output) != 0)
        cannotWrite();
    return 0;
}

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

namespace {

// Standard input is read in binary mode, so that an offset counts bytes and can be given back
// exactly; CR is white space to the reader anyway. Ctrl-Z still ends the input where it stands,
// as it does for text-mode programs, and the bytes read past it are remembered for giveBack.
// Output stays in text mode, which writes LF as CR LF.
bool pastCtrlZ = false;
long unseen = 0;

// A closed input is reported by its first read.
void binaryMode(int fd)
{
    static_cast<void>(_setmode(fd, _O_BINARY));
}

long readFd(int fd, char *buffer, std::size_t size)
{
    if (pastCtrlZ)
        return 0;
    const int n = _read(fd, buffer, static_cast<unsigned>(size));
    const auto *ctrlZ =
        n > 0 ? static_cast<const char *>(std::memchr(buffer, 0x1a, static_cast<std::size_t>(n))) : nullptr;
    if (ctrlZ == nullptr)
        return n;
    pastCtrlZ = true;
    unseen = static_cast<long>(buffer + n - ctrlZ);
    return static_cast<long>(ctrlZ - buffer);
}

long writeFd(int fd, const char *bytes, std::size_t size)
{
    // The runtime calls a pipe whose reader has gone an invalid argument; it is a broken pipe.
    // Windows says ERROR_NO_DATA (232) for it, and Wine ERROR_PIPE_NOT_CONNECTED (233).
    constexpr unsigned long pipeClosing = 232;
    constexpr unsigned long pipeGone = 233;
    const int done = _write(fd, bytes, static_cast<unsigned>(size));
    if (done < 0 && (_doserrno == pipeClosing || _doserrno == pipeGone))
        errno = EPIPE;
    return done;
}

int closeFd(int fd)
{
    return _close(fd);
}

// A pipe or a console cannot seek: what was read past the fifth number, Ctrl-Z and all, is lost
// to whoever reads next. _lseek, whose offsets are 32 bits, could not give it back once the
// file's offset has passed what 32 bits hold.
void giveBack(int fd, long unused)
{
    if (unused + unseen > 0)
        static_cast<void>(_lseeki64(fd, -(unused + unseen), SEEK_CUR));
}

} // namespace
#else
#include <unistd.h>
#ifdef __APPLE__
#include <sys/select.h>
#else
#include <poll.h>
#endif

namespace {

void binaryMode(int /*fd*/) {}

// A descriptor's flags belong to every process that shares it, so a non-blocking one is waited
// on rather than made blocking. macOS's poll calls a terminal invalid instead of waiting on it,
// so select waits there (descriptors 0, 1 and 2 are always within FD_SETSIZE); elsewhere poll
// waits, and a descriptor it calls invalid is a failure, not a reason to try again.
bool awaitReady(int fd, bool writing)
{
    int n = 0;
#ifdef __APPLE__
    do {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(fd, &ready);
        n = select(fd + 1, writing ? nullptr : &ready, writing ? &ready : nullptr, nullptr, nullptr);
    } while (n < 0 && errno == EINTR);
    return n > 0;
#else
    pollfd ready{fd, static_cast<short>(writing ? POLLOUT : POLLIN), 0};
    do
        n = poll(&ready, 1, -1);
    while (n < 0 && errno == EINTR);
    if (n > 0 && (ready.revents & POLLNVAL) != 0) {
        errno = EBADF;
        return false;
    }
    return n > 0;
#endif
}

// After a failed read or write: whether to make it again. A call that a signal interrupted is
// made again at once; one that found a non-blocking descriptor not ready is made again once
// the wait for the descriptor says it is ready.
bool awaitRetry(int fd, bool writing)
{
    if (errno == EINTR)
        return true;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
        return false;
    return awaitReady(fd, writing);
}

long readFd(int fd, char *buffer, std::size_t size)
{
    ssize_t n = 0;
    do
        n = read(fd, buffer, size);
    while (n < 0 && awaitRetry(fd, false));
    return static_cast<long>(n);
}

long writeFd(int fd, const char *bytes, std::size_t size)
{
    ssize_t n = 0;
    do
        n = write(fd, bytes, size);
    while (n < 0 && awaitRetry(fd, true));
    return static_cast<long>(n);
}

int closeFd(int fd)
{
    return close(fd);
}

// A pipe or a terminal cannot seek: what was read past the fifth number is lost to whoever reads
// next.
void giveBack(int fd, long unused)
{
    if (unused > 0)
        static_cast<void>(lseek(fd, -unused, SEEK_CUR));
}

} // namespace
#endif
