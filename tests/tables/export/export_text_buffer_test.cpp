#include "tables/export/export_text_buffer.h"

#include "support/csv_spectrum.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>

using namespace qv;

namespace {

struct EncodingCase {
    QString text;
    QByteArray expected;
};

// The text's characters as Latin-1 bytes (a pool's narrow form), when it has no other.
std::optional<QByteArray> latin1(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return std::nullopt;
    return text.toLatin1();
}

QByteArray csvField(const QString &text)
{
    ExportTextBuffer out;
    out.appendCsvField(text);
    return out.take();
}

QByteArray jsonString(const QString &text)
{
    ExportTextBuffer out;
    out.appendJsonString(text);
    return out.take();
}

QString units(std::initializer_list<char16_t> list)
{
    QString text;
    for (char16_t c : list)
        text += QChar(c);
    return text;
}

} // namespace

// A field is quoted only when it holds a comma, a double quote, a carriage return or a line feed,
// every quote inside doubled; spaces and tabs stay as they are. Wide and narrow texts alike.
TEST(ExportTextBuffer, CsvFieldsAreQuotedWhereTheyMustBe)
{
    const EncodingCase cases[] = {
        {QString(), ""},
        {QStringLiteral("plain"), "plain"},
        {QStringLiteral(" spaced\tout "), " spaced\tout "},
        {QStringLiteral("a,b"), "\"a,b\""},
        {QStringLiteral(","), "\",\""},
        {QStringLiteral("\""), "\"\"\"\""},
        {QStringLiteral("say \"hi\""), "\"say \"\"hi\"\"\""},
        {QStringLiteral("\"\"x"), "\"\"\"\"\"x\""},
        {QStringLiteral("line\r\nbreak"), "\"line\r\nbreak\""},
        {QStringLiteral("cr\r"), "\"cr\r\""},
        {QStringLiteral("\nlf"), "\"\nlf\""},
        {QStringLiteral("Z\u00fcrich \u00ff"), "Z\xc3\xbcrich \xc3\xbf"},
        {QStringLiteral("\u00e9,\"\u00e9\""), "\"\xc3\xa9,\"\"\xc3\xa9\"\"\""},
        {QStringLiteral("\u20ac 5"), "\xe2\x82\xac 5"},
        {units({0xD83D, 0xDE00, u','}), "\"\xf0\x9f\x98\x80,\""},
        {units({0xD800, u'x'}), "\xef\xbf\xbdx"},
        {units({u'"', 0xDC00}), "\"\"\"\xef\xbf\xbd\""},
    };
    for (const EncodingCase &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(csvField(c.text), c.expected);
        if (const std::optional<QByteArray> narrow = latin1(c.text)) {
            ExportTextBuffer out;
            out.appendCsvFieldLatin1(narrow->constData(), narrow->size());
            EXPECT_EQ(out.take(), c.expected);
        }
    }
}

// A JSON string escapes the quote, the backslash and every character below U+0020 (the short
// forms where JSON has them, else \u00XX in lower case) and nothing else: not "/", not DEL, not
// U+2028. A lone surrogate becomes U+FFFD. Wide and narrow texts alike, and in parts.
TEST(ExportTextBuffer, JsonStringsEscapeWhatJsonRequires)
{
    const EncodingCase cases[] = {
        {QString(), "\"\""},
        {QStringLiteral("plain text"), "\"plain text\""},
        {QStringLiteral("\""), "\"\\\"\""},
        {QStringLiteral("\\"), "\"\\\\\""},
        {QStringLiteral("a/b"), "\"a/b\""},
        {QStringLiteral("\b\f\n\r\t"), "\"\\b\\f\\n\\r\\t\""},
        {units({0, 1, 0x1F, 0x20}), "\"\\u0000\\u0001\\u001f \""},
        {units({0x0B, 0x1A, 0x7F}), "\"\\u000b\\u001a\x7f\""},
        {QStringLiteral("say \"hi\"\\\n"), "\"say \\\"hi\\\"\\\\\\n\""},
        {QStringLiteral("\u00e9\u00ff\u0080"), "\"\xc3\xa9\xc3\xbf\xc2\x80\""},
        {QStringLiteral("\u20ac\u2028"), "\"\xe2\x82\xac\xe2\x80\xa8\""},
        {units({0xD83D, 0xDE00, u'"'}), "\"\xf0\x9f\x98\x80\\\"\""},
        {units({0xD800, u'\n', 0xDC00}), "\"\xef\xbf\xbd\\n\xef\xbf\xbd\""},
    };
    for (const EncodingCase &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(jsonString(c.text), c.expected);
        ExportTextBuffer content;
        content.appendJsonEscaped(c.text);
        EXPECT_EQ(content.take(), c.expected.mid(1, c.expected.size() - 2));
        if (const std::optional<QByteArray> narrow = latin1(c.text)) {
            ExportTextBuffer out;
            out.appendJsonStringLatin1(narrow->constData(), narrow->size());
            EXPECT_EQ(out.take(), c.expected);
        }
    }
}

// The encoders pass over plain runs a word at a time: whatever sits at any place of a word (an
// escape, a character beyond ASCII, a surrogate pair split across two words, a lone surrogate),
// the bytes are the same, escaped in a JSON string and as they are in plain UTF-8.
TEST(ExportTextBuffer, EncodesAtEveryPlaceOfAWord)
{
    struct Special {
        QString text;
        QByteArray json;
        QByteArray utf8;
    };
    const Special specials[] = {
        {QStringLiteral("\""), "\\\"", "\""},
        {QStringLiteral("\\"), "\\\\", "\\"},
        {QStringLiteral("\n"), "\\n", "\n"},
        {units({0x1F}), "\\u001f", "\x1f"},
        {units({0}), "\\u0000", QByteArray(1, '\0')},
        {units({0x7F}), "\x7f", "\x7f"},
        {QStringLiteral("\u00e9"), "\xc3\xa9", "\xc3\xa9"},
        {QStringLiteral("\u20ac"), "\xe2\x82\xac", "\xe2\x82\xac"},
        {units({0xD83D, 0xDE00}), "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {units({0xDC00}), "\xef\xbf\xbd", "\xef\xbf\xbd"},
        {units({0xD800}), "\xef\xbf\xbd", "\xef\xbf\xbd"},
        {QStringLiteral(" "), " ", " "},
    };
    for (const Special &special : specials) {
        for (int before = 0; before < 9; ++before) {
            for (int after : {0, 1, 3, 4, 7}) {
                const QString text = QString(before, u'a') + special.text + QString(after, u'b');
                SCOPED_TRACE(text.toStdString());
                EXPECT_EQ(jsonString(text), '"' + QByteArray(before, 'a') + special.json + QByteArray(after, 'b') + '"');
                ExportTextBuffer utf8;
                utf8.appendUtf8(text);
                EXPECT_EQ(utf8.take(), QByteArray(before, 'a') + special.utf8 + QByteArray(after, 'b'));
            }
        }
    }
}

// The outside csv-spectrum suite, read the other way: each file's records written field by field
// give the file's own bytes (rows ended as the file ends them), but for the empty fields that the
// files quote and the writer leaves bare, as the format allows.
TEST(ExportTextBuffer, CsvFieldsWriteTheCsvSpectrumFiles)
{
    const std::vector<test::CsvSpectrumCase> cases = test::csvSpectrumCases();
    if (cases.empty())
        GTEST_SKIP() << "csv-spectrum not found at " << QV_CONFORMANCE_DIR;
    for (const test::CsvSpectrumCase &spectrum : cases) {
        SCOPED_TRACE(spectrum.name.toStdString());
        QByteArray file = spectrum.csv;
        const QByteArray lineEnd = file.contains("\r\n") ? "\r\n" : "\n";
        // The header row names the keys in their order; it needs no quotes in any of the files.
        const QStringList keys = QString::fromUtf8(file.left(file.indexOf(lineEnd))).split(u',');
        const QJsonArray &records = spectrum.records;
        ASSERT_FALSE(records.isEmpty());
        ExportTextBuffer wide, narrow;
        const auto separate = [&](std::string_view separator) {
            wide.append(separator);
            narrow.append(separator);
        };
        const std::string_view line(lineEnd.constData(), std::size_t(lineEnd.size()));
        for (qsizetype r = -1; r < records.size(); ++r) {
            if (r >= 0)
                separate(line);
            for (qsizetype k = 0; k < keys.size(); ++k) {
                if (k > 0)
                    separate(",");
                const QString field = r < 0 ? keys[k] : records[r].toObject().value(keys[k]).toString();
                wide.appendCsvField(field);
                const QByteArray bytes = latin1(field).value_or(QByteArray());
                narrow.appendCsvFieldLatin1(bytes.constData(), bytes.size());
            }
        }
        if (file.endsWith(lineEnd))
            separate(line);
        if (spectrum.name.startsWith(QLatin1String("empty")))
            file.replace(",\"\"", ",");
        EXPECT_EQ(wide.take(), file);
        if (spectrum.name != QLatin1String("utf8")) {
            EXPECT_EQ(narrow.take(), file);
        }
    }
}

TEST(ExportTextBuffer, MappedRunsGrowAreReusedAndJoin)
{
    // A run in mapped pages grows far past its first size, is copied into a file's buffer, and is
    // used again from empty.
    ExportTextBuffer file;
    file.append(std::string_view("head"));
    ExportTextBuffer run(ExportTextBuffer::Storage::pages);
    QByteArray expected = "head";
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 50000; ++i) {
            run.appendCsvField(QString::number(i));
            run.append(',');
            expected += QByteArray::number(i) + ',';
        }
        file.append(run);
        run.clear();
        EXPECT_EQ(run.size(), 0);
    }
    run.append(std::string_view("tail"));
    EXPECT_EQ(run.take(), QByteArrayLiteral("tail"));
    EXPECT_EQ(file.take(), expected);
    EXPECT_EQ(file.size(), 0);
}
