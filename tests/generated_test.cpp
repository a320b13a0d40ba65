// Every class of input the manual describes, each input drawn from its own number and run
// through the real numstats, each answer compared with the model of the manual in model.h.
// NUMSTATS_GENERATED sets how many inputs to run.

#include "model.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// Draws from a generator the standard defines bit for bit, so that an input's number means the
// same input with every compiler on one system (the generators' weights differ between systems):
// each draw stands in a statement of its own, or is sequenced by && or ?:, since C++ leaves open
// the order of a function's arguments and of an operator's operands.
class Draw {
public:
    explicit Draw(std::uint64_t number) : bits_(number) {}

    std::size_t below(std::size_t n)
    {
        return static_cast<std::size_t>(bits_() % n);
    }

    bool oneIn(std::size_t n)
    {
        return below(n) == 0;
    }

    long long between(long long low, long long high)
    {
        return low + static_cast<long long>(bits_() % static_cast<std::uint64_t>(high - low + 1));
    }

    // Any byte; half the time one at an edge of what the reader or the quote tells apart, one
    // that another reading of white space would take (NEL, no-break space, the separators), or
    // Ctrl-Z, which ends the input on Windows.
    char byte()
    {
        static const char edgy[] = "\"\\\x00\x1f\x20\x21\x7e\x7f\x80\xff+-09/:.,\x08\x0e\x1a\x1c\x1d\x1e\x85\xa0";
        return oneIn(2) ? edgy[below(sizeof edgy - 1)] : static_cast<char>(below(256));
    }

    template <std::size_t n> std::string pick(const char *const (&from)[n])
    {
        return from[below(n)];
    }

private:
    std::mt19937_64 bits_;
};

constexpr char whiteSpace[] = " \t\n\v\f\r";

// A run of white space, empty only where `mayBeEmpty`; long now and then.
std::string gap(Draw &d, bool mayBeEmpty = false)
{
    std::string run;
    const std::size_t length = d.oneIn(20) ? d.below(100) : d.below(3) + (mayBeEmpty ? 0 : 1);
    for (std::size_t k = 0; k < length || (!mayBeEmpty && run.empty()); k++)
        run += whiteSpace[d.below(sizeof whiteSpace - 1)];
    return run;
}

// A number in range as it may be typed: any size, either sign, a + now and then, leading zeros.
std::string number(Draw &d, long long value)
{
    std::string text = value < 0 ? "-" : (d.oneIn(6) ? "+" : "");
    if (d.oneIn(6))
        text += std::string(d.below(30), '0');
    return text + std::to_string(value < 0 ? -value : value);
}

long long anyValue(Draw &d)
{
    switch (d.below(4)) {
    case 0:
        return d.between(-9, 9);
    case 1:
        return d.between(-100000, 100000);
    case 2:
        return d.between(-2147483648LL, 2147483647LL);
    default:
        return d.oneIn(2) ? d.between(2147483600LL, 2147483647LL) : d.between(-2147483648LL, -2147483600LL);
    }
}

// Entries that are not numbers in range, and the edges that are.
const char *const edges[] = {"2147483647",
                             "-2147483648",
                             "+2147483647",
                             "2147483648",
                             "-2147483649",
                             "+2147483648",
                             "0",
                             "-0",
                             "+0",
                             "4294967296",
                             "4294967295",
                             "-4294967296",
                             "9223372036854775807",
                             "9223372036854775808",
                             "-9223372036854775809",
                             "18446744073709551616",
                             "-",
                             "+",
                             "--5",
                             "++5",
                             "+-5",
                             "-+5",
                             "00000000000",
                             "0000000000000000000000002147483647",
                             "-0000000000000000000002147483648",
                             "0000000000000000002147483648",
                             "99999999999999999999999999999999999999",
                             "16777217",
                             "2147483646",
                             "-2147483647"};

// The given count of entries, each any value in any of its spellings.
std::vector<std::string> anyEntries(Draw &d, std::size_t count)
{
    std::vector<std::string> entries;
    entries.reserve(count);
    for (; count > 0; count--)
        entries.push_back(number(d, anyValue(d)));
    return entries;
}

std::string joined(Draw &d, const std::vector<std::string> &entries)
{
    std::string text = gap(d, true);
    for (const std::string &entry : entries)
        text += entry + gap(d);
    return text;
}

std::string fiveInRange(Draw &d)
{
    std::vector<std::string> entries;
    std::vector<long long> values;
    for (int k = 0; k < 5; k++) {
        values.push_back(!values.empty() && d.oneIn(4) ? values[d.below(values.size())] : anyValue(d));
        entries.push_back(number(d, values.back()));
    }
    std::string text = joined(d, entries);
    if (d.oneIn(4))
        text += d.pick(edges);
    return text;
}

// Small values, so that repeats, ties and the maximum at every place are common.
std::string smallValues(Draw &d)
{
    std::vector<std::string> entries;
    entries.reserve(5);
    for (int k = 0; k < 5; k++)
        entries.push_back(number(d, d.between(-6, 6)));
    return joined(d, entries);
}

// Four entries and a fifth that makes the sum leave each remainder by five, of either sign.
std::string everyRemainder(Draw &d)
{
    std::vector<std::string> entries;
    long long sum = 0;
    const long long scale = d.oneIn(2) ? 50 : 2147483647LL;
    for (int k = 0; k < 4; k++) {
        const long long value = d.between(-scale, scale);
        sum += value;
        entries.push_back(number(d, value));
    }
    const long long wanted = d.between(-4, 4);
    long long fifth = wanted - sum % 5;
    if (fifth - 5 >= -2147483648LL && d.oneIn(2))
        fifth -= 5;
    entries.push_back(number(d, fifth));
    return joined(d, entries);
}

// Numbers glued together by their signs, several on a line, any white space or none between.
std::string glued(Draw &d)
{
    std::string text;
    for (int k = 0; k < 5 + static_cast<int>(d.below(3)); k++) {
        const long long value = anyValue(d);
        std::string entry = number(d, value);
        if (!text.empty() && entry[0] != '-' && entry[0] != '+' && d.oneIn(2))
            entry.insert(0, 1, '+');
        text += (entry[0] == '-' || entry[0] == '+') && d.oneIn(2) ? "" : gap(d);
        text += entry;
    }
    return text + gap(d, true);
}

// Signs alone, doubled or before white space, leading zeros, the range's edges and past them.
std::string signsZerosAndEdges(Draw &d)
{
    std::vector<std::string> entries;
    for (int k = 0; k < 5; k++) {
        if (d.oneIn(3))
            entries.push_back(d.pick(edges));
        else if (d.oneIn(4)) {
            const char sign = d.oneIn(2) ? '-' : '+';
            const std::size_t zeros = d.below(40);
            const std::size_t digits = 1 + d.below(25);
            const auto digit = static_cast<char>('0' + d.below(10));
            entries.push_back(sign + std::string(zeros, '0') + std::string(digits, digit));
        } else
            entries.push_back(number(d, anyValue(d)));
    }
    std::string text = joined(d, entries);
    if (d.oneIn(3))
        text.pop_back(); // the input ends inside the last entry
    return text;
}

// One byte of any value put between two entries, at the start of one, or inside one.
std::string anyByte(Draw &d)
{
    std::vector<std::string> entries = anyEntries(d, 5);
    std::string &at = entries[d.below(entries.size())];
    const char byte = d.byte();
    switch (d.below(3)) {
    case 0:
        at += byte;
        break;
    case 1:
        at.insert(at.begin(), byte);
        break;
    default:
        at.insert(at.begin() + static_cast<std::ptrdiff_t>(d.below(at.size())), byte);
        break;
    }
    std::string text = joined(d, entries);
    for (std::size_t k = d.oneIn(4) ? d.below(20) : 0; k > 0; k--) {
        const std::size_t place = d.below(text.size());
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(place), d.byte());
    }
    return text;
}

// A refused entry, often of just the 16 bytes its message shows or one more, of any printable
// bytes, after the entries before it; it ends the input now and then.
std::string refusedEntry(Draw &d)
{
    std::vector<std::string> entries = anyEntries(d, d.below(5));
    static const std::size_t lengths[] = {15, 16, 17, 18};
    const std::size_t length = d.oneIn(2) ? lengths[d.below(std::size(lengths))] : 1 + d.below(40);
    std::string entry;
    if (d.oneIn(3)) // a number out of range, and bytes after it
        entry = d.oneIn(2) ? "2147483648" : "-2147483649";
    while (entry.size() < length) {
        const auto printable = static_cast<char>(0x21 + d.below(0x7e - 0x21 + 1));
        entry += d.oneIn(8) ? d.byte() : printable;
    }
    entries.push_back(entry);
    std::string text = joined(d, entries);
    if (d.oneIn(3))
        text.erase(text.find_last_not_of(whiteSpace) + 1); // the entry ends the input
    return text;
}

// An entry of the 16 bytes that a refusal shows whole, long by leading zeros or a sign, whose last
// byte takes it out of the range or keeps it in; the input ends with it, or more follows.
std::string sixteenBytes(Draw &d)
{
    static const char *const ends[] = {"2147483647",  "2147483648",  "-2147483648",
                                       "-2147483649", "+2147483647", "+2147483648"};
    std::vector<std::string> entries = anyEntries(d, d.below(5));
    const std::string end = d.pick(ends);
    const std::size_t sign = end[0] == '-' || end[0] == '+' ? 1 : 0;
    entries.push_back(end.substr(0, sign) + std::string(16 - end.size(), '0') + end.substr(sign));
    std::string text = joined(d, entries);
    if (d.oneIn(2)) {
        text.erase(text.find_last_not_of(whiteSpace) + 1);
        if (d.oneIn(2))
            text += d.oneIn(2) ? static_cast<char>('0' + d.below(10)) : d.byte();
    }
    return text;
}

// The range's ends, accepted five times over, and numbers one digit past them.
std::string rangeEnds(Draw &d)
{
    static const long long ends[] = {2147483647LL, -2147483648LL, 2147483646LL, -2147483647LL};
    std::vector<std::string> entries;
    const long long all = ends[d.below(std::size(ends))];
    for (int k = 0; k < 5; k++) {
        if (d.oneIn(6))
            entries.push_back(d.oneIn(2) ? "21474836470" : "-21474836480");
        else
            entries.push_back(number(d, d.oneIn(3) ? ends[d.below(std::size(ends))] : all));
    }
    return joined(d, entries);
}

// Fewer than five numbers, the input ending right after the last one's digits, or after a lone
// sign, glued to them or not.
std::string endsAfterANumber(Draw &d)
{
    std::vector<std::string> entries = anyEntries(d, 1 + d.below(5));
    std::string text = joined(d, entries);
    text.erase(text.find_last_not_of(whiteSpace) + 1);
    if (d.oneIn(3)) {
        text += gap(d, true);
        text += d.oneIn(2) ? "-" : "+";
    }
    return text;
}

// White space or zeros up to a read's edge, so that the next read begins with any byte, often
// inside an entry, and inputs longer than a read.
std::string pastARead(Draw &d)
{
    std::vector<std::string> entries = anyEntries(d, 5);
    std::string text = joined(d, entries);
    const std::size_t at = d.below(text.size() + 1);
    const std::size_t room = readSize - d.below(3);
    const std::string fill(room > at ? room - at : 0, d.oneIn(3) ? '0' : ' ');
    text.insert(at, fill);
    if (d.oneIn(2) && at + fill.size() < text.size())
        text[at + fill.size()] = d.byte();
    return text;
}

// Ctrl-Z, which ends the input on Windows: after a whole dialogue, whose rest a file keeps with
// the Ctrl-Z; two in one read; after a NUL; anywhere.
std::string ctrlZ(Draw &d)
{
    std::vector<std::string> entries = anyEntries(d, 3 + d.below(4));
    if (d.oneIn(2)) {
        entries.resize(5, "5");
        std::string text = joined(d, entries);
        // Right after the fifth number, or after the white space that follows it.
        const std::size_t fifthEnds = text.find_last_not_of(whiteSpace) + 1;
        text.insert(d.oneIn(2) ? fifthEnds : text.size(), "\x1a");
        if (d.oneIn(2)) {
            text += number(d, anyValue(d));
            text += gap(d);
        }
        return text;
    }
    std::string text = joined(d, entries);
    switch (d.below(4)) {
    case 0: {
        const std::size_t first = d.below(text.size() + 1);
        text.insert(first, "\x1a");
        text.insert(first + d.below(text.size() - first + 1), "\x1a");
        break;
    }
    case 1:
        text.insert(d.below(text.size() + 1), std::string("\0\x1a", 2));
        break;
    default: {
        const std::size_t place = d.below(text.size() + 1);
        text.insert(place, "\x1a");
        break;
    }
    }
    return text;
}

// Fewer entries than five, more, or none at all.
std::string howMany(Draw &d)
{
    std::vector<std::string> entries = anyEntries(d, d.below(9));
    return d.oneIn(5) ? gap(d, true) : joined(d, entries);
}

struct Generator : Row {
    std::string (*make)(Draw &);
    std::size_t weight; // its share of the inputs is its weight over the sum of all the weights
};

const Generator generators[] = {
    {"five_in_range", fiveInRange, 2},
    {"small_values", smallValues, 1},
    {"every_remainder", everyRemainder, 1},
    {"glued", glued, 2},
    {"signs_zeros_and_edges", signsZerosAndEdges, 2},
    {"any_byte", anyByte, 3},
    {"how_many", howMany, 1},
    {"refused_entry", refusedEntry, 3},
    {"range_ends", rangeEnds, 1},
    {"sixteen_bytes", sixteenBytes, 1},
    {"ends_after_a_number", endsAfterANumber, 1},
    {"past_a_read", pastARead, 1},
    {"ctrl_z", ctrlZ, sys::ctrlZEndsInput ? 8U : 1U}, // drawn often where it ends the input
};

const Generator &drawGenerator(Draw &d)
{
    std::size_t total = 0;
    for (const Generator &g : generators)
        total += g.weight;
    std::size_t at = d.below(total);
    for (const Generator &g : generators) {
        if (at < g.weight)
            return g;
        at -= g.weight;
    }
    return generators[0];
}

// How the bytes reach numstats: whole through a pipe, through a pipe in pieces that pause at
// places drawn at random, or in a file, which also shows what numstats leaves for the next reader.
enum class Route { pipe, pieces, file };

const char *routeName(Route route)
{
    return route == Route::pipe ? "a pipe" : route == Route::pieces ? "a pipe in pieces" : "a file";
}

// As a C++ string literal, so that the input can be kept as a row.
std::string escaped(const std::string &bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string text = "\"";
    bool hexEscape = false;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const std::size_t named = std::string("\t\n\v\f\r").find(c);
        if (hexEscape && std::isxdigit(byte) != 0)
            text += "\"\"";
        hexEscape = false;
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (byte >= 0x20 && byte <= 0x7e) {
            text += c;
        } else if (c != '\0' && named != std::string::npos) {
            text += '\\';
            text += "tnvfr"[named];
        } else {
            text += "\\x";
            text += hex[byte >> 4];
            text += hex[byte & 0xf];
            hexEscape = true;
        }
    }
    text += '"';
    // A literal stops at its first NUL where it becomes a row's const char *.
    if (bytes.find('\0') != std::string::npos)
        text = "std::string(" + text + ", " + std::to_string(bytes.size()) + ")";
    return text;
}

// The input as a row gives it, with the places where a pipe in pieces pauses.
std::string asRow(Route route, const std::vector<std::size_t> &breaks, const std::string &input)
{
    if (route == Route::file)
        return "redirected(inFile(" + escaped(input) + "))";
    if (route == Route::pipe)
        return escaped(input);
    std::string places;
    for (const std::size_t at : breaks)
        places += (places.empty() ? "" : ", ") + std::to_string(at);
    return "inPieces({" + places + "}, " + escaped(input) + ")";
}

// FNV-1a, over what each input is made of, so that builds by two compilers can be shown to draw
// the same inputs.
void mix(std::uint64_t &digest, const std::string &bytes)
{
    for (const char c : bytes)
        digest = (digest ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    digest = (digest ^ 0xffU) * 0x100000001b3ULL;
}

// Input `number`: its generator, its bytes, and how they reach numstats.
struct Drawn {
    const Generator *generator;
    std::string input;
    Route route;
    std::vector<std::size_t> breaks; // where a pipe in pieces pauses
    long long offset;                // where a file's bytes begin, and it is opened
};

Drawn draw(std::uint64_t number)
{
    Draw d(number);
    Drawn drawn{&drawGenerator(d), "", Route::pipe, {}, 0};
    drawn.input = drawn.generator->make(d);
    drawn.route = static_cast<Route>(d.oneIn(2) ? 1 + d.below(2) : 0);
    const std::size_t size = drawn.input.size();
    if (drawn.route == Route::pieces && size > 0)
        for (std::size_t at = d.below(size) + 1; at < size; at += d.below(size) + 1)
            drawn.breaks.push_back(at);
    static const long long offsets[] = {1, 4095, 65536, (1LL << 31) + 1};
    if (drawn.route == Route::file && d.oneIn(3))
        drawn.offset = offsets[d.below(std::size(offsets))];
    return drawn;
}

void mix(std::uint64_t &digest, const Drawn &drawn)
{
    mix(digest, drawn.generator->name);
    mix(digest, routeName(drawn.route));
    for (const std::size_t at : drawn.breaks)
        mix(digest, std::to_string(at));
    mix(digest, std::to_string(drawn.offset));
    mix(digest, drawn.input);
}

// Runs the input, and fails with all a row needs where numstats and the manual differ.
bool agrees(std::uint64_t number, const Drawn &c)
{
    std::string rest;
    const sys::Outcome got = [&] {
        if (c.route != Route::file)
            return sys::run(inPieces(c.breaks, c.input));
        const sys::Scratch file(c.input, c.offset);
        sys::Outcome ran = sys::run(redirected(sharing(0, file.handle())));
        rest = file.rest();
        return ran;
    }();
    const Answer want = model(c.input);
    const bool file = c.route == Route::file;
    if (got.out == sys::lineEnds(want.out) && got.err == sys::lineEnds(want.err) && got.status == Status(want.status) &&
        (!file || want.status != 0 || rest == want.rest))
        return true;
    ADD_FAILURE() << "input " << number << " (" << c.generator->name << ", through " << routeName(c.route)
                  << (c.offset != 0 ? " opened at offset " + std::to_string(c.offset) : "")
                  << ") gives numstats the input " << asRow(c.route, c.breaks, c.input) << "\n"
                  << "numstats: out " << escaped(got.out) << ", err " << escaped(got.err) << ", "
                  << testing::PrintToString(got.status) << (file ? ", leaves " + escaped(rest) : "") << "\n"
                  << "manual:   out " << escaped(sys::lineEnds(want.out)) << ", err "
                  << escaped(sys::lineEnds(want.err)) << ", exit status " << want.status
                  << (file ? ", leaves " + escaped(want.rest) : "");
    return false;
}

// NUMSTATS_GENERATED=N runs inputs 1 to N; NUMSTATS_GENERATED_INPUT=K runs input K alone.
TEST(Generated, EveryAnswerIsTheManuals)
{
    const char *const single = "NUMSTATS_GENERATED_INPUT";
    std::uint64_t first = 1;
    std::uint64_t last = 0;
    if (std::getenv(single) != nullptr)
        first = last = wholeNumber(single, 0);
    else
        last = wholeNumber("NUMSTATS_GENERATED", sys::generatedByDefault);
    std::uint64_t count = 0;
    std::uint64_t digest = 0xcbf29ce484222325ULL;
    for (std::uint64_t number = first; number <= last && last != 0; number++) {
        const Drawn drawn = draw(number);
        mix(digest, drawn);
        count++;
        if (!agrees(number, drawn))
            break;
    }
    // CI reads this line: the count of inputs drawn, and what they were made of.
    std::printf("generated: %llu inputs, digest %016llx\n", static_cast<unsigned long long>(count),
                static_cast<unsigned long long>(digest));
}

} // namespace
