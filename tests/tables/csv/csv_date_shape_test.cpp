#include "core/datetime/date_parse.h"
#include "core/datetime/date_template.h"
#include "tables/csv/csv_date_shape.h"

#include <gtest/gtest.h>

#include <random>

namespace qv {
namespace {

// Wherever the shape answers, it gives the general date reader's instant; where the general reader
// fails, the shape never answers. Fields of every length (13 digits too), values in and out of
// range, wrong separators and trailing text.
TEST(CsvDateShape, AgreesWithTheDateReader)
{
    const QString templates[] = {
        QStringLiteral("{::yyyy}-{::MM}-{::dd}"), kDefaultDateTemplate, QStringLiteral("{::dd}/{::MM}/{::yyyy}"),
        QStringLiteral("{::yyyy}.{::MM}.{::dd} {::HH}:{::mm}"), QStringLiteral("{::MM}/{::dd}/{::yyyy}")};
    std::mt19937_64 random(5);
    for (const QString &dateTemplate : templates) {
        SCOPED_TRACE(dateTemplate.toStdString());
        const CsvDateShape shape(dateTemplate);
        ASSERT_TRUE(shape.isUsable());
        // The separators of the template, in order, to build texts that mostly fit it.
        QByteArray separators;
        for (qsizetype i = 0; i < dateTemplate.size(); ++i)
            if (dateTemplate[i] == u'}' && i + 1 < dateTemplate.size())
                separators += char(dateTemplate[i + 1].unicode());
        int answered = 0;
        for (int i = 0; i < 60000; ++i) {
            QByteArray text;
            for (int f = 0; f <= separators.size(); ++f) {
                const int kind = int(random() % 10);
                const int value = kind < 6 ? int(random() % 32)
                    : kind < 8             ? int(random() % 2100)
                                           : int(random() % 100000);
                QByteArray digits = QByteArray::number(value);
                if (random() % 4 == 0)
                    digits = digits.rightJustified(2 + int(random() % 3), '0');
                if (random() % 200 == 0)
                    digits = QByteArray(12 + int(random() % 2), '1');
                if (random() % 100 == 0)
                    digits.clear();
                text += digits;
                if (f < separators.size())
                    text += random() % 50 == 0 ? '#' : separators[f];
            }
            if (random() % 10 == 0)
                text += random() % 2 ? " tail" : "9";
            const std::optional<qint64> fast = shape.read(QUtf8StringView(text));
            const std::optional<qint64> general = parseDateWithFormat(dateTemplate, QString::fromLatin1(text));
            if (!fast)
                continue;
            ++answered;
            ASSERT_EQ(fast, general) << text.constData();
        }
        EXPECT_GT(answered, 1000);
    }
    for (const char *other :
         {"{::yyyy}{::MM}", "{::yyyy}-{::MMM}-{::dd}", "{::yy}-{::MM}", "{::dd}-", "x{::dd}", "{::dd}--{::MM}"})
        EXPECT_FALSE(CsvDateShape(QString::fromLatin1(other)).isUsable()) << other;
}

} // namespace
} // namespace qv
