/*
 * Checks which texts the JSON decoder accepts, what values they become and how it refuses the
 * rest. Accepted texts are mostly encoded again and compared, so a mismatch there can come from
 * the decoder or the encoder. A refusal is reported through ok and error in the result.
 */
#include "core/formula/json/json_decode.h"
#include "core/formula/json/json_encode.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Decoded and written back: the encoding shows kinds (1 against 1.0), key order and texts.
TEST(JsonDecode, DecodesIntoFormulaValues)
{
    // A fraction or an exponent makes a number real, so 1e2 comes back as 100.0. This also decides
    // the sign of zero: -0 is an integer and loses it, -0.0 is real and keeps it. The lowest
    // signed 64-bit value must still decode as an integer.
    struct Case {
        const char16_t *json;
        const char16_t *encoded;
    } cases[] = {
        {u" 1 ", u"1"},
        {u"1.0", u"1.0"},
        {u"-0", u"0"},
        {u"-0.0", u"-0.0"},
        {u"1e2", u"100.0"},
        {u"2.5E-7", u"2.5e-7"},
        {u"-9223372036854775808", u"-9223372036854775808"},
        {u"12345678901234567890", u"12345678901234567000.0"}, // beyond 64 bits: a real
        {u"[true,false,null]", u"[true,false,null]"},
        {u"{\"b\":1,\"a\":{\"c\":[]}}", u"{\"b\":1,\"a\":{\"c\":[]}}"},
        {u"{\"a\":1,\"b\":2,\"a\":3}", u"{\"a\":3,\"b\":2}"}, // last value, first position
        {u"\"\\u00e9\\n\\/\\\"\"", u"\"\u00e9\\n/\\\"\""},
        {u"\"\\ud800x\"", u"\"\\ud800x\""}, // a lone surrogate survives
        {u"\"\\ud83d\\ude00\"", u"\"\U0001F600\""},
        {u"{}", u"{}"},
    };
    for (const Case &c : cases) {
        const JsonDecodeResult r = decodeJson(QString::fromUtf16(c.json));
        ASSERT_TRUE(r.ok) << QString::fromUtf16(c.json).toStdString() << ": " << r.error.toStdString();
        EXPECT_EQ(encodeJson(r.value), QString::fromUtf16(c.encoded)) << QString::fromUtf16(c.json).toStdString();
    }
    // The stored unit is checked directly here, because the encoder writes a lone surrogate as an
    // escape and its output alone would not show what the decoder holds.
    const JsonDecodeResult lone = decodeJson(QStringLiteral("\"\\udc00\""));
    ASSERT_TRUE(lone.ok);
    EXPECT_EQ(lone.value.asText(), QString(QChar(0xDC00)));
}

TEST(JsonDecode, RepeatedKeysInLargeObjects)
{
    QString json = QStringLiteral("{");
    for (int i = 0; i < 40; ++i)
        json += QStringLiteral("\"k%1\":%1,").arg(i);
    // The loop leaves a trailing comma, so the two repeated keys can follow directly. They hit an
    // early entry and the last one; each must replace the value in place, leaving 40 entries.
    json += QStringLiteral("\"k3\":\"again\",\"k39\":null}");
    const JsonDecodeResult r = decodeJson(json);
    ASSERT_TRUE(r.ok);
    const FormulaMapEntries &entries = r.value.asMap();
    // The size must be asserted before the lookups below, which index up to 39.
    ASSERT_EQ(entries.size(), 40u);
    EXPECT_EQ(entries[3].first, QStringLiteral("k3"));
    EXPECT_EQ(entries[3].second.asText(), QStringLiteral("again"));
    EXPECT_TRUE(entries[39].second.isEmpty());
}

// Among these, "a\tb" holds a raw tab, which JSON allows only as an escape, and "[1] x" has text
// after a complete value.
TEST(JsonDecode, RejectsTextThatIsNotJson)
{
    for (const char16_t *json :
         {u"", u"[1,]", u"{\"a\" 1}", u"{\"a\":1,}", u"01", u"1.", u".5", u"+1", u"\"\\x\"", u"\"a\tb\"", u"\"\\u12\"",
          u"nul", u"[1] x", u"'a'", u"NaN", u"[", u"{1:2}", u"\"open"}) {
        const JsonDecodeResult r = decodeJson(QString::fromUtf16(json));
        EXPECT_FALSE(r.ok) << QString::fromUtf16(json).toStdString();
        EXPECT_TRUE(r.error.startsWith(QStringLiteral("invalid JSON at "))) << r.error.toStdString();
    }
}

TEST(JsonDecode, NestingIsLimited)
{
    // Builds depth lists inside one another, the innermost empty. The two calls below fix the
    // limit as inclusive: kJsonMaxDepth levels decode, one more does not.
    const auto nested = [](int depth) { return QString(depth, QLatin1Char('[')) + QString(depth, QLatin1Char(']')); };
    EXPECT_TRUE(decodeJson(nested(kJsonMaxDepth)).ok);
    EXPECT_FALSE(decodeJson(nested(kJsonMaxDepth + 1)).ok);
    // Far deeper input fails the same way instead of exhausting the stack.
    EXPECT_FALSE(decodeJson(QString(1'000'000, QLatin1Char('{'))).ok);
}

} // namespace
} // namespace qv
