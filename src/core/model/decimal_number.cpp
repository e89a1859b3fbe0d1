/*
 * Turns a text into a double in stages: it trims white space, takes off the sign, copies the
 * number into an ASCII buffer while checking its form, and lets std::from_chars convert that
 * buffer. The sign is held apart until the end, so the buffer has no leading sign. Values beyond
 * the range of a double become infinity or zero instead of a failed read.
 */
#include "core/model/decimal_number.h"

#include <QChar>

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace qv {

namespace {

// White space around a number: ASCII tab, line breaks, vertical tab, form feed, space, the no-break
// space, the byte-order mark and every other Unicode space separator, and the line and paragraph
// separators.
bool isNumberSpace(char16_t c)
{
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0xFEFF:
    case 0x2028:
    case 0x2029: return true;
    // The cases above settle all of ASCII, so the Unicode category is looked up only for other
    // characters.
    default: return c > 0x7F && QChar::category(c) == QChar::Separator_Space;
    }
}

bool isDigit(char16_t c)
{
    // Accepts ASCII digits only, because the reader narrows each accepted digit to a char.
    return c >= u'0' && c <= u'9';
}

} // namespace

std::optional<double> readDecimalNumber(QStringView text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && isNumberSpace(text[b].unicode()))
        ++b;
    while (e > b && isNumberSpace(text[e - 1].unicode()))
        --e;
    if (b == e)
        return std::nullopt;
    bool negative = false;
    // Takes one sign at most: in "+-5" the "-" stays in the body, where no digit is found, and the
    // read fails.
    if (text[b] == u'+' || text[b] == u'-') {
        negative = text[b] == u'-';
        ++b;
    }
    const QStringView body = text.mid(b, e - b);
    if (body == u"Infinity")
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (body == u"NaN")
        return std::numeric_limits<double>::quiet_NaN();

    // digits [ "." digits* ] | "." digits, then an optional exponent.
    std::string ascii;
    ascii.reserve(size_t(body.size()) + 4);
    qsizetype i = 0;
    const qsizetype n = body.size();
    qsizetype intDigits = 0;
    while (i < n && isDigit(body[i].unicode())) {
        ascii.push_back(char(body[i].unicode()));
        ++i;
        ++intDigits;
    }
    qsizetype fracDigits = 0;
    if (i < n && body[i] == u'.') {
        ++i;
        // Fills in the missing side of the point, so ".5" becomes "0.5" and "5." becomes "5.0";
        // the added zeros are not counted as digits, so a lone "." still fails below.
        if (intDigits == 0)
            ascii.push_back('0');
        ascii.push_back('.');
        while (i < n && isDigit(body[i].unicode())) {
            ascii.push_back(char(body[i].unicode()));
            ++i;
            ++fracDigits;
        }
        if (fracDigits == 0)
            ascii.push_back('0');
    }
    if (intDigits == 0 && fracDigits == 0)
        return std::nullopt;
    std::int64_t exponent = 0;
    if (i < n && (body[i] == u'e' || body[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (body[i] == u'+' || body[i] == u'-')) {
            expNegative = body[i] == u'-';
            ++i;
        }
        qsizetype expDigits = 0;
        ascii.push_back('e');
        if (expNegative)
            ascii.push_back('-');
        while (i < n && isDigit(body[i].unicode())) {
            ascii.push_back(char(body[i].unicode()));
            // Stops growing before it can overflow, however many exponent digits follow; the
            // buffer still receives them all.
            if (exponent < 100000000)
                exponent = exponent * 10 + (body[i].unicode() - u'0');
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return std::nullopt;
        if (expNegative)
            exponent = -exponent;
    }
    // Unread characters fail the whole text: "0x10" stops at the "x" with i = 1 and n = 4.
    if (i != n)
        return std::nullopt;

    double value = 0;
    const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity and underflow as zero, as the shortest-form printer expects.
        std::int64_t firstSignificant = -1; // index among all mantissa digits
        std::int64_t idx = 0;
        for (char c : ascii) {
            if (c == 'e')
                break;
            if (c == '.')
                continue;
            if (c != '0' && firstSignificant < 0)
                firstSignificant = idx;
            ++idx;
        }
        // Only the sign of this estimate matters. "1e400" gives 400 + 1 - 0 = 401, so infinity;
        // "0.001e-400" gives -400 + 1 - 3 = -402, so zero.
        const std::int64_t magnitude = exponent + intDigits - firstSignificant;
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (res.ec != std::errc() || res.ptr != ascii.data() + ascii.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

} // namespace qv
