/*
 * Formats an integer with commas between groups of three digits, keeping any minus sign in front.
 */
#include "app/commands/number_text.h"

std::string GroupThousands(int64_t value)
{
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit whose remaining count is a multiple of three: 1234567
        // becomes "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return value < 0 ? "-" + grouped : grouped;
}
