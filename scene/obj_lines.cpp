#include "scene/obj_lines.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

std::vector<TTextLine> SplitLines(std::string_view text)
{
    std::vector<TTextLine> lines;
    int number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        std::string_view line = text.substr(start, end - start);
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        lines.push_back({++number, line});
        bool crlf = end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n';
        start = end + (crlf ? 2 : 1);
    }
    return lines;
}

// The line that holds text[position], counted as SplitLines counts.
int LineAt(std::string_view text, size_t position)
{
    int line = 1;
    for (size_t i = 0; i < position; ++i)
        if (text[i] == '\r' || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')))
            ++line;
    return line;
}

std::string_view WithoutTrailingSpace(std::string_view text)
{
    size_t last = text.find_last_not_of(" \t");
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string_view WithoutByteOrderMark(std::string_view text)
{
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    return text.substr(0, mark.size()) == mark ? text.substr(mark.size()) : text;
}

bool IsComment(std::string_view line) { return line.empty() || line[0] == '#'; }

// `keyword` followed by a space or tab, as tinyobjloader recognises a line.
bool IsKeyword(std::string_view line, std::string_view keyword)
{
    return line.size() > keyword.size() && line.substr(0, keyword.size()) == keyword &&
           (line[keyword.size()] == ' ' || line[keyword.size()] == '\t');
}

// What follows the keyword and its one separating character.
std::string_view Arguments(std::string_view line, std::string_view keyword) { return line.substr(keyword.size() + 1); }

std::vector<std::string_view> Tokens(std::string_view text)
{
    return Tokens(text, text.size());
}

std::vector<std::string_view> Tokens(std::string_view text, size_t most)
{
    std::vector<std::string_view> tokens;
    for (size_t start = text.find_first_not_of(" \t"); start != std::string_view::npos && tokens.size() <= most;) {
        size_t end = std::min(text.find_first_of(" \t", start), text.size());
        tokens.push_back(text.substr(start, end - start));
        start = text.find_first_not_of(" \t", end);
    }
    return tokens;
}

std::string_view WithoutComment(std::string_view text)
{
    return text.substr(0, text.find('#'));
}

bool IsTextByte(unsigned char c) { return c >= 0x20 ? c != 0x7F : (c == '\t' || c == '\n' || c == '\r'); }

// A number as a room file must write it: decimal digits with an optional
// sign, fraction and exponent, finite as a float. tinyobjloader reads "nan"
// and "inf" as 0 and "1e999" as infinity; this catches them first.
bool IsFiniteNumber(std::string_view token)
{
    if (token.empty() || token.find_first_not_of("+-.0123456789eE") != std::string_view::npos)
        return false;
    if (token[0] == '+')
        token.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    return error == std::errc() && end == token.data() + token.size() && std::isfinite(static_cast<float>(value));
}

// tinyobjloader's number reader overflows an int on an exponent of ten
// digits; no float needs more than two.
bool HasOverlongExponent(std::string_view token)
{
    size_t e = token.find_first_not_of("+-.0123456789");
    if (e == std::string_view::npos || (token[e] != 'e' && token[e] != 'E'))
        return false;
    size_t digits = e + 1;
    if (digits < token.size() && (token[digits] == '+' || token[digits] == '-'))
        ++digits;
    size_t end = std::min(token.find_first_not_of("0123456789", digits), token.size());
    return end - digits > 4;
}

std::string_view FirstOverlongExponent(std::string_view text)
{
    for (size_t start = text.find_first_not_of(" \t"); start != std::string_view::npos;) {
        size_t end = std::min(text.find_first_of(" \t", start), text.size());
        std::string_view token = text.substr(start, end - start);
        if (HasOverlongExponent(token))
            return token;
        start = text.find_first_not_of(" \t", end);
    }
    return {};
}
