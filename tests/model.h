// A small model of the manual (numstats.1), written from the manual alone: what numstats must
// do with an input. The entry is cut at white space first and then judged, its value comes from
// strtol, the maximum and the sum from integer arithmetic, and the average's text from whole
// hundredths. The generated check and the fault loop compare numstats with it.
#pragma once

#include "dialogue.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// What numstats must do with an input.
struct Answer {
    std::string out;
    std::string err;
    int status = 0;
    std::string rest; // what a file keeps for its next reader after a whole dialogue
};

inline bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// DIAGNOSTICS: the first 16 bytes as typed, printable ASCII kept but for \ and ", others as \xhh,
// and "..." where there are more; where the line, of `room` columns for the quote, would be
// wider than 80 columns, cut before the first character or escape that would take it past them
// with the closing "...".
inline std::string quoted(const std::string &entry, std::size_t room)
{
    std::vector<std::string> shown;
    for (std::size_t k = 0; k < entry.size() && k < 16; k++) {
        const auto byte = static_cast<unsigned char>(entry[k]);
        static const char hex[] = "0123456789abcdef";
        if (byte == '\\' || byte == '"')
            shown.push_back(std::string("\\") + static_cast<char>(byte));
        else if (byte >= 0x20 && byte <= 0x7e)
            shown.emplace_back(1, static_cast<char>(byte));
        else
            shown.push_back(std::string("\\x") + hex[byte >> 4] + hex[byte & 0xf]);
    }
    std::string whole = "\"";
    for (const std::string &piece : shown)
        whole += piece;
    whole += entry.size() > 16 ? "...\"" : "\"";
    if (whole.size() <= room)
        return whole;
    std::string cut = "\"";
    for (std::size_t k = 0; k < shown.size() && cut.size() + shown[k].size() + 4 <= room; k++)
        cut += shown[k];
    return cut + "...\"";
}

// The mean of five whole numbers is a whole number of hundredths: sum * 100 / 5.
inline std::string average(long long sum)
{
    const long long hundredths = sum * 20;
    const long long size = hundredths < 0 ? -hundredths : hundredths;
    std::string cents = std::to_string(size % 100);
    return (hundredths < 0 ? "-" : "") + std::to_string(size / 100) + "." + (cents.size() < 2 ? "0" : "") + cents;
}

// DIAGNOSTICS: the refusal of an entry that is not a number in range, where its digits, if it
// begins with any, make a number outside it.
inline std::string refusal(int element, const std::string &entry, bool digits)
{
    if (entry.empty())
        return inputEnded(element);
    // The columns that the words before the quote leave of 80.
    const std::size_t words = (digits ? outOfRange(element, "") : notANumber(element, "")).size() - 1;
    return digits ? outOfRange(element, quoted(entry, 80 - words)) : notANumber(element, quoted(entry, 80 - words));
}

inline Answer model(const std::string &input)
{
    const std::string bytes = sys::taken(input);
    Answer answer;
    long long values[5];
    std::size_t at = 0;
    for (int i = 0; i < 5; i++) {
        answer.out += prompt(i);
        while (at < bytes.size() && isWhiteSpace(bytes[at]))
            at++;
        // The entry as typed runs to the next white space; the number is its sign and digits.
        std::size_t end = at;
        while (end < bytes.size() && !isWhiteSpace(bytes[end]))
            end++;
        const std::string entry = bytes.substr(at, end - at);
        const std::size_t sign = !entry.empty() && (entry[0] == '+' || entry[0] == '-') ? 1 : 0;
        std::size_t length = sign;
        while (length < entry.size() && isDigit(entry[length]))
            length++;
        errno = 0;
        const long value = length > sign ? std::strtol(entry.substr(0, length).c_str(), nullptr, 10) : 0;
        const bool inRange = length > sign && errno != ERANGE && value >= INT32_MIN && value <= INT32_MAX;
        if (!inRange) {
            answer.out += "\n";
            answer.err = refusal(i, entry, length > sign);
            answer.status = 1;
            return answer;
        }
        values[i] = value;
        at += length;
    }
    long long max = values[0];
    long long sum = 0;
    for (const long long value : values) {
        max = value > max ? value : max;
        sum += value;
    }
    answer.out += report(std::to_string(max), average(sum));
    answer.rest = input.substr(at);
    return answer;
}

// The whole number of one or more that the variable `name` holds, `byDefault` where it is unset,
// or 0 with a failure that names the value where it holds anything else, so that a typo never
// runs fewer inputs than asked, or none.
inline std::uint64_t wholeNumber(const char *name, std::uint64_t byDefault)
{
    const char *asked = std::getenv(name);
    if (asked == nullptr)
        return byDefault;
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(asked, &end, 10);
    if (!isDigit(*asked) || *end != '\0' || errno == ERANGE || value == 0) {
        ADD_FAILURE() << name << " must be a whole number of one or more, not \"" << asked << "\"";
        return 0;
    }
    return value;
}
