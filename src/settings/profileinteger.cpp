/*
 * Turns a settings text into a 32-bit integer in one pass from left to right: blanks, sign,
 * hexadecimal prefix, then digits. Text without digits or with a stray character gives no value
 * rather than a partial one.
 */
#include "profileinteger.h"

namespace papyrant {

namespace {

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

std::optional<int32_t> parseProfileInteger(const QString& raw) {
    QString text = raw;
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        text.replace(0, 2, u'$');

    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    bool hex = false;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    if (i == n)
        return std::nullopt;

    if (hex) {
        uint32_t value = 0;
        int significant = 0;
        for (; i < n; ++i) {
            const int digit = hexDigit(text[i].unicode());
            if (digit < 0)
                return std::nullopt;
            // Leading zeros do not count towards the eight digits, so "$000000001" is still 1.
            if (significant > 0 || digit > 0)
                ++significant;
            if (significant > 8)
                return std::nullopt;
            value = (value << 4) | uint32_t(digit);
        }
        // Negating as unsigned avoids signed overflow. The result is the bit pattern read as
        // signed: "$FFFFFFFF" gives -1, and so does "-$1".
        return negative ? int32_t(0u - value) : int32_t(value);
    }

    int64_t value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // One more than INT32_MAX is let through because -2147483648 needs it; without the minus
        // sign the later test rejects it. Checking at each digit also keeps long input from
        // overflowing the 64-bit value.
        if (value > int64_t(INT32_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return std::nullopt;
    return int32_t(value);
}

} // namespace papyrant
