#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The largest magnitude an entry may have: that of -2147483648.
constexpr std::int64_t most = 2147483648;

// How many bytes of a bad entry its message quotes.
constexpr int quoted = 16;

// Each line goes out whole with write(2), so that a prompt reaches a program on the other end
// of a pipe before we wait for its answer, and a failed write is seen where it happens.
bool vput(int fd, const char *format, std::va_list args)
{
    char line[256];
    const int size = std::vsnprintf(line, sizeof line, format, args);
    if (size < 0)
        return false;
    const char *p = line;
    auto left = std::min(static_cast<std::size_t>(size), sizeof line - 1);
    while (left > 0) {
        const ssize_t done = write(fd, p, left);
        if (done < 0 && errno != EINTR)
            return false;
        if (done > 0) {
            p += done;
            left -= static_cast<std::size_t>(done);
        }
    }
    return true;
}

[[noreturn, gnu::format(printf, 1, 2)]] void fail(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    static_cast<void>(vput(STDERR_FILENO, format, args));
    va_end(args);
    std::exit(1);
}

[[noreturn]] void cannotWrite()
{
    fail("numstats: cannot write output: %s\n", std::strerror(errno));
}

[[gnu::format(printf, 1, 2)]] void say(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    const bool written = vput(STDOUT_FILENO, format, args);
    va_end(args);
    if (!written)
        cannotWrite();
}

[[noreturn]] void cannotRead(int error)
{
    say("\n");
    fail("numstats: cannot read input: %s\n", std::strerror(error));
}

[[noreturn]] void refuse(int i, const char *found)
{
    say("\n");
    fail("numstats: element [%d]: expected a whole number from -2147483648 to 2147483647, found %s\n", i, found);
}

// Quotes what was typed so that no byte of it can drive the terminal the message lands on.
[[noreturn]] void refuseText(int i, const char *text, int n)
{
    static constexpr char hex[] = "0123456789abcdef";
    char found[2 + quoted * 4 + 3 + 1];
    char *p = found;
    *p++ = '"';
    for (int k = 0; k < n && k < quoted; k++) {
        const auto byte = static_cast<unsigned char>(text[k]);
        if (byte == '\\' || byte == '"') {
            *p++ = '\\';
            *p++ = static_cast<char>(byte);
        } else if (byte >= 0x20 && byte <= 0x7e) {
            *p++ = static_cast<char>(byte);
        } else {
            *p++ = '\\';
            *p++ = 'x';
            *p++ = hex[byte >> 4];
            *p++ = hex[byte & 0xf];
        }
    }
    if (n > quoted)
        for (int k = 0; k < 3; k++)
            *p++ = '.';
    *p++ = '"';
    *p = '\0';
    refuse(i, found);
}

// Standard input through read(2), which returns what is there rather than waiting to fill the
// buffer: an answer typed into a pipe is taken as soon as it arrives.
struct Input {
    char bytes[65536];
    ssize_t at = 0;
    ssize_t have = 0;
    bool ended = false;
};

int next(Input &in)
{
    if (in.at == in.have) {
        if (in.ended)
            return EOF;
        ssize_t n = 0;
        do
            n = read(STDIN_FILENO, in.bytes, sizeof in.bytes);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            cannotRead(errno);
        if (n == 0) {
            in.ended = true;
            return EOF;
        }
        in.at = 0;
        in.have = n;
    }
    return static_cast<unsigned char>(in.bytes[in.at++]);
}

bool isBlank(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

// Reads element i as scanf's %d would: white space, a sign, digits, and the first byte that
// cannot continue the number is left for the next entry. Only the first bytes of an entry are
// kept, so no run of white space, zeros or junk makes the process grow, and a bad entry is
// read no further than its message shows.
std::int32_t readEntry(Input &in, int i)
{
    int c = next(in);
    while (isBlank(c))
        c = next(in);
    if (c == EOF)
        refuse(i, "end of input");

    char text[quoted + 1];
    int n = 0;
    const bool negative = c == '-';
    if (c == '-' || c == '+') {
        text[n++] = static_cast<char>(c);
        c = next(in);
    }
    const bool digits = isDigit(c);
    std::int64_t value = 0;
    while (isDigit(c)) {
        if (value <= most)
            value = value * 10 + (c - '0');
        else if (n > quoted)
            break;
        if (n <= quoted)
            text[n++] = static_cast<char>(c);
        c = next(in);
    }
    if (digits && value <= (negative ? most : most - 1)) {
        if (c != EOF)
            in.at--;
        return static_cast<std::int32_t>(negative ? -value : value);
    }

    while (n <= quoted && c != EOF && !isBlank(c)) {
        text[n++] = static_cast<char>(c);
        c = next(in);
    }
    refuseText(i, text, n);
}

} // namespace

// numstats asks for five whole numbers, one numbered prompt at a time, and reports the largest
// of them and their exact average to two decimals. An entry it cannot read, or output it cannot
// write, ends the dialogue with a message and exit status 1.
int main()
{
    constexpr int length = 5;
    std::int32_t myArr[length];
    std::int32_t max = 0;
    std::int64_t sum = 0;
    Input input;

    for (int i = 0; i < length; i++) {
        say("Give number for element [%d]: ", i);
        myArr[i] = readEntry(input, i);
        sum += myArr[i];
        if (i == 0 || myArr[i] > max)
            max = myArr[i];
    }
    const double avg = static_cast<double>(sum) / length;

    say("\nMax number: %d\n", max);
    say("Average number: %.2f\n\n", avg);
    if (close(STDOUT_FILENO) != 0)
        cannotWrite();
    return 0;
}
