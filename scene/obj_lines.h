// The lines of an OBJ or MTL text as tinyobjloader splits them, and the
// checks of their words that it does not make. tinyobjloader keeps no line
// numbers and reads some bad numbers without a word; the room file reader
// scans the lines with these to say where a problem is. They only split and
// look at words: the reading itself is tinyobjloader's.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// One line: split at "\n", "\r\n" or a lone "\r"; a last line without an end
// counts when it is not empty.
struct TTextLine {
    int Number = 0;         // 1-based
    std::string_view Text;  // without its end and its leading spaces and tabs
};

std::vector<TTextLine> SplitLines(std::string_view text);
// The number of the line that holds text[position], counted as SplitLines counts.
int LineAt(std::string_view text, size_t position);
std::string_view WithoutTrailingSpace(std::string_view text);
// Without a leading UTF-8 byte-order mark.
std::string_view WithoutByteOrderMark(std::string_view text);
// Empty, or a comment (#).
bool IsComment(std::string_view line);
// The line starts with `keyword` followed by a space or tab, as tinyobjloader
// recognises a statement.
bool IsKeyword(std::string_view line, std::string_view keyword);
// What follows the keyword and its one separating character.
std::string_view Arguments(std::string_view line, std::string_view keyword);
// The words of a text, split at spaces and tabs.
std::vector<std::string_view> Tokens(std::string_view text);
// The words of a text, at most `most` + 1 of them: enough to tell that a line
// holds too many without keeping a view of every word of a huge one.
std::vector<std::string_view> Tokens(std::string_view text, size_t most);
// The text before a comment that follows the words of a line ("f 1 2 3 4 # a
// wall"): up to the first '#'.
std::string_view WithoutComment(std::string_view text);
// Printable, or a tab or line end: what a text file may hold.
bool IsTextByte(unsigned char c);
// A number as a room file must write it: decimal digits with an optional
// sign, fraction and exponent, finite as a float. tinyobjloader reads "nan"
// and "inf" as 0 and "1e999" as infinity.
bool IsFiniteNumber(std::string_view token);
// An exponent of more than four digits, which overflows tinyobjloader's
// number reader (no float needs more than two).
bool HasOverlongExponent(std::string_view token);
// The first word of a text with an overlong exponent; empty when none has
// one. Keeps no list of the words, however many a line holds.
std::string_view FirstOverlongExponent(std::string_view text);
