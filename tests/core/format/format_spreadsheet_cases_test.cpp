#include "core/format/format_renderer.h"
#include "support/fixture_files.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The value of a case as the engine gets it: numbers written without a point or exponent are
// integers (as formula literals are), date-times are civil fields.
FormatValue caseValue(const QString &kind, const QString &text, CellType &type)
{
    if (kind == QLatin1String("number")) {
        type = CellType::number;
        if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
            return FormatValue::ofInteger(text.toLongLong());
        return FormatValue::ofReal(text.toDouble());
    }
    if (kind == QLatin1String("date")) {
        type = CellType::date;
        static const QRegularExpression re(
            QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,6}))?$)"));
        const auto m = re.match(text);
        CivilDateTime d;
        d.year = m.captured(1).toInt();
        d.month = m.captured(2).toInt();
        d.day = m.captured(3).toInt();
        d.hour = m.captured(4).toInt();
        d.minute = m.captured(5).toInt();
        d.second = m.captured(6).toInt();
        d.microsecond = m.captured(7).leftJustified(6, QLatin1Char('0')).toInt();
        return FormatValue::ofDateTime(d);
    }
    type = CellType::sharedString;
    return FormatValue::ofText(text);
}

} // namespace

// Every case of the table rendered by spreadsheet format-code libraries (tests/oracle): our text is
// the spreadsheet's, except for the cases marked as deliberate deviations, where ours is asserted.
TEST(FormatSpreadsheetCases, MatchTheSpreadsheetOrTheirMarkedDeviation)
{
    const QJsonArray cases =
        QJsonDocument::fromJson(test::readFixture("core/format/fixtures/format_spreadsheet_cases.json")).array();
    ASSERT_GT(cases.size(), 300);
    QJsonArray mismatches;
    for (const QJsonValue &entry : cases) {
        const QJsonObject c = entry.toObject();
        const QString code = c.value(QLatin1String("code")).toString();
        const QString kind = c.value(QLatin1String("kind")).toString();
        const QString valueText = c.value(QLatin1String("value")).toString();
        const QString expected = c.value(QLatin1String("expected")).toString();
        CellType type = CellType::number;
        const FormatValue value = caseValue(kind, valueText, type);
        const FormatResult r = formatWithFormatCode(value, code, type);
        const QString ours = r.ok() ? r.text : QStringLiteral("error: ") + r.error;
        EXPECT_EQ(ours.toStdString(), expected.toStdString())
            << kind.toStdString() << " " << valueText.toStdString() << " with " << code.toStdString();
        if (ours != expected) {
            QJsonObject m = c;
            m.insert(QLatin1String("ours"), ours);
            mismatches.append(m);
        }
    }
    // For reviewing a changed table: the cases that differ, with our text beside the expected one.
    const QByteArray report = qgetenv("QV_FORMAT_CASES_REPORT");
    if (!report.isEmpty()) {
        QFile out(QString::fromLocal8Bit(report));
        if (out.open(QIODevice::WriteOnly))
            out.write(QJsonDocument(mismatches).toJson());
    }
}
