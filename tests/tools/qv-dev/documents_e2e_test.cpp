// qv-dev end to end on what arrives from outside: a pipeline document past the document limits is
// refused by every subcommand that reads one, and `read` prints its JSON in the codec's own form.
#include "support/dev_tool.h"
#include "support/fixture_files.h"
#include "support/print_qstring.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

struct Outcome {
    int exitCode = -1;
    QByteArray printed;
    QStringList errors; // the "error: " lines of standard error
};

Outcome runDevTool(const QStringList &args)
{
    const qv::test::DevToolRun run = qv::test::runDevTool(args);
    return {run.exitCode, run.printed, run.errors.split(u'\n', Qt::SkipEmptyParts).filter(QStringLiteral("error: "))};
}

QByteArray repeated(const QByteArray &item, int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += (i ? "," : "") + item;
    return out;
}

// A document of that many stages and input columns; `cut` breaks it off right after its stages
// and input, where a parse would fail.
QByteArray pipelineDocument(int stages, int columns, bool cut)
{
    const QByteArray stage =
        R"({"name":"s","description":"","type":"sort","rawConfig":{"hasFormula":false,"conditions":[]}})";
    const QByteArray column = R"({"id":"c","type":"text","name":"C","formula":false,"extra":false})";
    const QByteArray head = R"({"name":"p","description":"","input":{"columns":[)" + repeated(column, columns)
        + R"(],"variables":[]},"stages":[)" + repeated(stage, stages) + "]";
    return head + (cut ? R"(,"expo)" : R"(,"exports":[]})");
}

// Refused from its bytes, before anything is built: a document that breaks off after its stages
// is refused for them, in the same words by validate, normalize and run, in both document forms.
TEST(QvDevDocuments, APipelinePastTheLimitsIsRefusedByEverySubcommandFromItsBytes)
{
    QTemporaryDir dir;
    const auto file = [&](const QString &name, const QByteArray &bytes) {
        const QString path = dir.filePath(name);
        qv::test::writeTestFile(path, bytes);
        return path;
    };
    const QString stages = QStringLiteral("the pipeline has more than 10,000 stages (10,001), so it cannot be opened");
    const struct {
        QString path;
        QString error;
    } cases[] = {
        {file(QStringLiteral("stages.json"), pipelineDocument(10001, 1, true)),
         QStringLiteral("\"stages\": ") + stages},
        {file(QStringLiteral("shared.json"), R"({"detail":)" + pipelineDocument(10001, 1, true)),
         QStringLiteral("\"detail.stages\": ") + stages},
        {file(QStringLiteral("columns.json"), pipelineDocument(1, 16385, true)),
         QStringLiteral("\"input.columns\": the pipeline has more than 16,384 input columns (16,385), so it cannot be "
                        "opened")},
    };
    for (const auto &c : cases) {
        for (const QStringList &args :
             {QStringList{QStringLiteral("validate"), c.path}, QStringList{QStringLiteral("normalize"), c.path},
              QStringList{QStringLiteral("run"), c.path, QStringLiteral("empty:1"),
                          dir.filePath(QStringLiteral("out"))}}) {
            SCOPED_TRACE(args.join(u' ').toStdString());
            const Outcome outcome = runDevTool(args);
            EXPECT_EQ(outcome.exitCode, 1);
            EXPECT_TRUE(outcome.printed.isEmpty());
            EXPECT_EQ(outcome.errors, QStringList{QStringLiteral("error: ") + c.error});
        }
    }
    const Outcome atTheLimit =
        runDevTool({QStringLiteral("validate"), file(QStringLiteral("limit.json"), pipelineDocument(10000, 1, false))});
    EXPECT_EQ(atTheLimit.exitCode, 0) << atTheLimit.errors.join(u'\n').toStdString();
    EXPECT_EQ(atTheLimit.printed, "valid\n");
}

// The printed document is the codec's pretty form, byte for byte: texts with quotes, backslashes,
// control characters and characters beyond ASCII, fields absent or empty, rows without columns.
TEST(QvDevRead, PrintsTheCodecsFormOfEveryKindOfText)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("tricky.csv"));
    qv::test::writeTestFile(csv,
                            "name,\"say \"\"hi\"\"\",back\\slash,tab\there\r\n\xc3\xa9t\xc3\xa9,\"\",,x\x01y\r\n"
                            "\"multi\r\nline\",\"\xf0\x9f\x98\x80\"\r\nshort\r\n");
    const QString column = R"(
    {
      "name": "%1",
      "type": "text",
      "format": "",
      "locale": ""
    })";
    const QByteArray full = (QStringLiteral(R"({
  "sheets": [],
  "headers": [
    "name",
    "say \"hi\"",
    "back\\slash",
    "tab\there"
  ],
  "columns": [)") + column.arg(QStringLiteral("name"))
                             + u',' + column.arg(QStringLiteral(R"(say \"hi\")")) + u','
                             + column.arg(QStringLiteral(R"(back\\slash)")) + u','
                             + column.arg(QStringLiteral(R"(tab\there)")) + QStringLiteral(R"(
  ],
  "rows": [
    [
      "été",
      "",
      null,
      "x\u0001y"
    ],
    [
      "multi\r\nline",
      "😀",
      null,
      null
    ],
    [
      "short",
      null,
      null,
      null
    ]
  ]
}
)"))
                                .toUtf8();
    const QByteArray noColumns = R"({
  "sheets": [],
  "headers": [],
  "columns": [],
  "rows": [
    [],
    [],
    []
  ]
}
)";
    const struct {
        QStringList args;
        QByteArray printed;
    } cases[] = {
        {{csv}, full},
        {{csv, QStringLiteral("--skip-columns"), QStringLiteral("9")}, noColumns},
    };
    for (const auto &c : cases) {
        const Outcome outcome = runDevTool(QStringList{QStringLiteral("read")} + c.args);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.errors.join(u'\n').toStdString();
        EXPECT_EQ(outcome.printed.toStdString(), c.printed.toStdString());
    }
}

} // namespace
