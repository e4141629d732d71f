/*
 * Reads integers from field text, words the range message and normalises toggle values, with no
 * state kept between calls.
 */
#include "shell/DataExchange.h"

#include <limits>

std::optional<int> ParseInteger(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (trimmed[0] == u'-' || trimmed[0] == u'+') {
        negative = trimmed[0] == u'-';
        ++i;
    }
    if (i == trimmed.size()) return std::nullopt;
    long long value = 0;
    for (; i < trimmed.size(); ++i) {
        const QChar ch = trimmed[i];
        if (ch < u'0' || ch > u'9') return std::nullopt;
        value = value * 10 + (ch.unicode() - u'0');
        // Tested after each digit, so value stays far below the limit of long long however long
        // the text is. The extra 1 lets 2147483648 pass for "-2147483648"; without the minus the
        // last range test refuses it.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(value);
}

QString RangeMessage(int minimum, int maximum) {
    return QStringLiteral("Please enter an integer between %1 and %2.").arg(minimum).arg(maximum);
}

ToggleWrite WriteToggle(int value) {
    if (value == 0 || value == 1 || value == 2) return {value == 1, value};
    return {false, 0};
}
