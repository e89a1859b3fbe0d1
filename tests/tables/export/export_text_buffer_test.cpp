#include "tables/export/export_csv_encoding.h"
#include "tables/export/export_json_encoding.h"
#include "tables/export/export_text_buffer.h"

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
