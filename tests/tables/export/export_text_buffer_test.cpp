#include "tables/export/export_csv_encoding.h"
#include "tables/export/export_json_encoding.h"
#include "tables/export/export_text_buffer.h"

#include "core/model/json.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(ExportTextBuffer, EncodesLikeTheByteArrayHelpers)
{
    const QString texts[] = {
        QStringLiteral("plain"),
        QStringLiteral("a,b"),
        QStringLiteral("say \"hi\""),
        QStringLiteral("line\r\nbreak"),
        QStringLiteral("Z\u00fcrich \u20ac"),
        QString(QChar(0xD83D)) + QChar(0xDE00),
        QString(QChar(0xD800)) + u'x',
        QStringLiteral("tab\tand \u0001"),
        QString(),
    };
    for (const QString &t : texts) {
        QByteArray utf8, csv, json;
        appendUtf8(utf8, t);
        appendCsvField(csv, t);
        appendJsonString(json, t);
        ExportTextBuffer a, b, c;
        a.appendUtf8(t);
        b.appendCsvField(t);
        c.appendJsonString(t);
        EXPECT_EQ(a.take(), utf8) << t.toStdString();
        EXPECT_EQ(b.take(), csv) << t.toStdString();
        EXPECT_EQ(c.take(), json) << t.toStdString();
    }
}

// The encoders pass over plain runs a word at a time: whatever sits at any place of a word (an
// escape, a character beyond ASCII, a surrogate pair split across two words, a lone surrogate),
// the bytes are the JSON codec's for the same text, and those of the byte-array helpers.
TEST(ExportTextBuffer, EncodesAtEveryPlaceOfAWordLikeTheJsonCodec)
{
    const QString specials[] = {
        QStringLiteral("\""),     QStringLiteral("\\"),
        QStringLiteral("\n"),     QString(QChar(0x1F)),
        QString(QChar(0x7F)),     QStringLiteral("\u00e9"),
        QStringLiteral("\u20ac"), QString(QChar(0xD83D)) + QChar(0xDE00),
        QString(QChar(0xDC00)),   QString(QChar(0xD800)),
        QString(QChar(0)),        QStringLiteral(" "),
    };
    for (const QString &special : specials) {
        for (int before = 0; before < 9; ++before) {
            for (int after : {0, 1, 3, 4, 7}) {
                const QString text = QString(before, u'a') + special + QString(after, u'b');
                const std::string codec = Json(toJsonText(text)).dump();
                QByteArray json, utf8;
                appendJsonString(json, text);
                appendUtf8(utf8, text);
                ExportTextBuffer buffer;
                buffer.appendJsonString(text);
                EXPECT_EQ(json.toStdString(), codec) << text.toStdString();
                EXPECT_EQ(buffer.take().toStdString(), codec) << text.toStdString();
                EXPECT_EQ(utf8.toStdString(), toJsonText(text)) << text.toStdString();
            }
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
