/*
 * Builds each message line by escaping control characters in the text, adding the prefix and one
 * closing newline, then writes the line in a single call and flushes it.
 */
#include "platform/message_line.h"

#include <cstdio>

std::string Printable(const std::string& text)
{
    std::string shown;
    shown.reserve(text.size());
    // Read as unsigned so bytes above 0x7F stay large rather than negative and pass through
    // unchanged.
    for (unsigned char c : text) {
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            // The longest output, such as "\x1b", is four characters plus the terminator, so 8
            // bytes suffice.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

std::string MessageLine(const std::string& text)
{
    return MessagePrefix + Printable(text) + "\n";
}

void PrintMessage(std::ostream& err, const std::string& text)
{
    const std::string line = MessageLine(text);
    err.write(line.data(), static_cast<std::streamsize>(line.size()));
    err.flush();
}
