/*
 * Checks the narrow decimal reader against the general one on seeded random texts, then on a fixed
 * list of texts it has to turn down. The comparison runs one way: a text without a fast answer is
 * passed over, whatever the general reader makes of it.
 */
#include "core/table/formula_value.h"
#include "tables/csv/csv_plain_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>

namespace qv {
namespace {

// Wherever the plain-shape reader answers, it gives the general reader's double, bit for bit.
TEST(CsvPlainNumber, AgreesWithTheDecimalReader)
{
    std::mt19937_64 random(11);
    const char alphabet[] = "0123456789000999.-+ e,x";
    int answered = 0;
    for (int i = 0; i < 400000; ++i) {
        QByteArray text;
        const int shape = int(random() % 4);
        if (shape < 3) {
            // Mostly well-formed: sign, digits with a point somewhere, lengths around the limit.
            if (random() % 3 == 0)
                text += random() % 2 ? '-' : '+';
            const int digits = 1 + int(random() % 18);
            // Runs from -1 (no point) to `digits` (a trailing point, added after the loop). With
            // the digits 123, 0 gives ".123", 1 gives "1.23" and 3 gives "123.".
            const int point = int(random() % (digits + 2)) - 1;
            for (int d = 0; d < digits; ++d) {
                if (d == point)
                    text += '.';
                text += char('0' + random() % 10);
            }
            if (point == digits)
                text += '.';
        } else {
            const int length = int(random() % 8);
            for (int k = 0; k < length; ++k)
                text += alphabet[random() % (sizeof alphabet - 1)];
        }
        const std::optional<double> fast = readPlainDecimal(QUtf8StringView(text));
        if (!fast)
            continue;
        ++answered;
        const std::optional<double> general = readDecimalNumber(QString::fromLatin1(text));
        ASSERT_TRUE(general.has_value()) << text.constData();
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*fast), std::bit_cast<std::uint64_t>(*general)) << text.constData();
    }
    // About 300000 of the texts are number-shaped; this floor keeps the test from passing because
    // nearly all were passed over.
    EXPECT_GT(answered, 200000);
    for (const char *other :
         {"", "-", ".", "+.", " 1", "1 ", "1e5", "1.2.3", "Infinity", "NaN", "1234567890123456", "0x1"})
        EXPECT_FALSE(readPlainDecimal(QUtf8StringView(other)).has_value()) << other;
}

} // namespace
} // namespace qv
