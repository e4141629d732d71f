#pragma once
// The small rules of a page's data exchange: reading a number from a field,
// the range check and its message, and the radio group's value.

#include <QString>
#include <optional>

// A decimal integer with an optional sign, blanks around it allowed; nothing
// when the text holds anything else or does not fit an int.
std::optional<int> ParseInteger(const QString& text);

// "Please enter an integer between %1 and %2." with the bounds filled in.
QString RangeMessage(int minimum, int maximum);
inline constexpr const char* kParseIntegerMessage = "Please enter an integer.";

inline bool InRange(int value, int minimum, int maximum) { return value >= minimum && value <= maximum; }

// The button of a group of count to check for a value: none (-1) outside.
inline int RadioToCheck(int value, int count) { return value >= 0 && value < count ? value : -1; }

// What a toggle shows for a field value and what the field becomes: 0 and 1
// as they are, 2 (indeterminate) passed through, anything else off and 0.
struct ToggleWrite {
    bool checked;
    int fieldValue;
};
ToggleWrite WriteToggle(int value);
