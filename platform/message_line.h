// The lines the program prints on its error stream, its messages, notices
// and progress of its own: each "radiosity: TEXT", one whole line, written
// at once, so that the lines of several processes sharing the stream (the
// processes of a bake under MPI) never mix within a line, and a name that
// holds a control character cannot break one into two.
#pragma once

#include <ostream>
#include <string>

// What every line of the program's own begins with.
inline constexpr const char* MessagePrefix = "radiosity: ";

// `text` with every control character written out (a newline as "\n", a tab
// as "\t", others as "\xHH"), so that a name holding one cannot break a
// message into lines or forge a second one.
std::string Printable(const std::string& text);

// "radiosity: TEXT\n", TEXT made Printable: one whole line.
std::string MessageLine(const std::string& text);
// Prints it in one write, and flushes.
void PrintMessage(std::ostream& err, const std::string& text);
