// `qv-dev run` end to end: a pipeline document and a CSV file in, the output files in a folder. And
// the date-time arguments of the other subcommands.
#include "support/dev_tool.h"
#include "support/fixture_files.h"
#include "support/small_disk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

const QString kFixtures = qv::test::fixturePath("runtime/fixtures/run/");

struct Outcome {
    int exitCode = -1;
    QStringList printed; // standard output, one entry per line
    QString errors;
};

// Runs qv-dev with a subcommand and its arguments.
Outcome runDevTool(const QStringList &args)
{
    const qv::test::DevToolRun run = qv::test::runDevTool(args);
    return {run.exitCode, QString::fromUtf8(run.printed).split(u'\n', Qt::SkipEmptyParts), run.errors};
}

Outcome runTool(const QStringList &args)
{
    return runDevTool(QStringList{QStringLiteral("run")} + args);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(RunCommand, WritesEveryOutputIntoTheFolderAndNamesIt)
{
    QTemporaryDir out;
    const Outcome outcome =
        runTool({kFixtures + QStringLiteral("pipeline.json"), kFixtures + QStringLiteral("input.csv"), out.path(),
                 QStringLiteral("--var"), QStringLiteral("min=3"), QStringLiteral("--var"),
                 QStringLiteral("since=DATE(2024,2,1)"), QStringLiteral("--var"), QStringLiteral("since->wt=FALSE")});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
    // The saved table's export comes right after its stage, the workbook after the last export.
    EXPECT_EQ(outcome.printed, (QStringList{"saved.csv", "summary.csv", "book.xlsx"}));
    EXPECT_EQ(readAll(out.filePath(QStringLiteral("saved.csv"))),
              readAll(kFixtures + QStringLiteral("expected_saved.csv")));
    EXPECT_EQ(readAll(out.filePath(QStringLiteral("summary.csv"))),
              readAll(kFixtures + QStringLiteral("expected_summary.csv")));
    EXPECT_TRUE(readAll(out.filePath(QStringLiteral("book.xlsx"))).startsWith("PK"));
    // Nothing else is left behind, no staging folder either.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
}

TEST(RunCommand, LimitsTheRowsAndStartsFromAnEmptyTable)
{
    struct Case {
        QString pipeline;
        QString input;
        QStringList extra;
        QString file;
        QByteArray content;
    } cases[] = {
        // The first two file rows only; the date variable's with-time flag comes from its value.
        {QStringLiteral("pipeline.json"),
         kFixtures + QStringLiteral("input.csv"),
         {QStringLiteral("--var"), QStringLiteral("min=1"), QStringLiteral("--var"),
          QStringLiteral("since=DATE(2024,2,1)"), QStringLiteral("--limit"), QStringLiteral("2")},
         QStringLiteral("summary.csv"),
         "Name,orders,total\r\nann,1,5\r\nbob,1,1\r\n"},
        {QStringLiteral("blank.json"),
         QStringLiteral("empty:3"),
         {},
         QStringLiteral("all.csv"),
         "Name,Qty\r\n,\r\n,\r\n,\r\n"},
    };
    for (const Case &c : cases) {
        QTemporaryDir out;
        const Outcome outcome = runTool(QStringList{kFixtures + c.pipeline, c.input, out.path()} + c.extra);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
        EXPECT_TRUE(outcome.printed.contains(c.file)) << c.input.toStdString();
        EXPECT_EQ(readAll(out.filePath(c.file)), c.content) << c.input.toStdString();
    }
}

TEST(RunCommand, AFailureIsOneErrorLineAndWritesNothing)
{
    struct Case {
        QStringList args;
        QString error;
    } cases[] = {
        {{kFixtures + QStringLiteral("pipeline.json"), kFixtures + QStringLiteral("input.csv"), QStringLiteral("OUT"),
          QStringLiteral("--var"), QStringLiteral("since=soon")},
         QStringLiteral("error: parse datetime failed")},
        {{kFixtures + QStringLiteral("pipeline.json"), kFixtures + QStringLiteral("expected_saved.txt"),
          QStringLiteral("OUT")},
         QStringLiteral("is neither a CSV nor an XLSX file")},
        {{kFixtures + QStringLiteral("input.csv"), kFixtures + QStringLiteral("input.csv"), QStringLiteral("OUT")},
         QStringLiteral("error: ")},
    };
    for (const Case &c : cases) {
        QTemporaryDir out;
        QStringList args = c.args;
        args.replaceInStrings(QStringLiteral("OUT"), out.filePath(QStringLiteral("out")));
        const Outcome outcome = runTool(args);
        EXPECT_EQ(outcome.exitCode, 1) << c.error.toStdString();
        EXPECT_TRUE(outcome.printed.isEmpty());
        const QStringList lines = outcome.errors.split(u'\n', Qt::SkipEmptyParts).filter(QStringLiteral("error: "));
        ASSERT_EQ(lines.size(), 1) << outcome.errors.toStdString();
        EXPECT_TRUE(lines[0].contains(c.error)) << lines[0].toStdString();
        EXPECT_TRUE(QDir(out.filePath(QStringLiteral("out"))).isEmpty()) << c.error.toStdString();
    }
}

// A run into a device that fills up fails with the cause, and the folder keeps the outputs of the
// run before it: the new ones are moved in only once all of them were written.
TEST(RunCommand, AFullDiskNamesItselfAndKeepsTheEarlierOutputs)
{
    const qv::test::SmallDisk disk(256);
    if (disk.path().isEmpty())
        GTEST_SKIP() << "no small file system can be mounted here";
    const QString out = disk.path() + QStringLiteral("/out");
    const auto run = [&](const QString &min) {
        return runTool({kFixtures + QStringLiteral("pipeline.json"), kFixtures + QStringLiteral("input.csv"), out,
                        QStringLiteral("--var"), QStringLiteral("min=") + min, QStringLiteral("--var"),
                        QStringLiteral("since=DATE(2024,2,1)")});
    };
    ASSERT_EQ(run(QStringLiteral("3")).exitCode, 0);
    const QStringList names{"saved.csv", "summary.csv", "book.xlsx"};
    QList<QByteArray> before;
    for (const QString &name : names)
        before << readAll(QDir(out).filePath(name));
    // Room for the two CSV files of the next run (a page each), not for its workbook.
    disk.fill(2 * 4096);
    const Outcome outcome = run(QStringLiteral("1"));
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.errors.contains(QStringLiteral("The disk is full."))) << outcome.errors.toStdString();
    for (qsizetype i = 0; i < names.size(); ++i)
        EXPECT_EQ(readAll(QDir(out).filePath(names[i])), before[i]) << names[i].toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), (QStringList{"book.xlsx", "saved.csv", "summary.csv"}));
}

// The subcommands that take a date-time argument read it alike: a date that does not exist is
// refused by each with the same error, one that does is taken by each.
TEST(DevToolDateArguments, FormatAndEvalReadThemAlike)
{
    const struct {
        QString value;
        QString formatted; // empty: refused
        QString evaluated;
    } cases[] = {
        {QStringLiteral("2023-02-31T00:00:00"), {}, {}},
        {QStringLiteral("2100-02-29T00:00:00"), {}, {}},
        {QStringLiteral("2024-02-29T13:05:00.25Z"), QStringLiteral("2024-02-29 13:05"),
         QStringLiteral("2024-02-29 13:05:00.250Z")},
    };
    for (const auto &c : cases) {
        const Outcome format =
            runDevTool({QStringLiteral("format"), QStringLiteral("yyyy-mm-dd hh:mm"), c.value, QStringLiteral("date")});
        const Outcome eval = runDevTool({QStringLiteral("eval"), QStringLiteral("--col"),
                                         QStringLiteral("d:date=") + c.value, QStringLiteral("COLUMN(\"d\")")});
        if (c.formatted.isEmpty()) {
            const QString error = QStringLiteral("error: %1 is not a date").arg(c.value);
            const QStringList formatErrors = format.errors.split(u'\n').filter(error);
            EXPECT_EQ(format.exitCode, 1) << c.value.toStdString();
            EXPECT_EQ(eval.exitCode, 1) << c.value.toStdString();
            ASSERT_EQ(formatErrors.size(), 1) << format.errors.toStdString();
            EXPECT_EQ(eval.errors.split(u'\n').filter(error), formatErrors) << eval.errors.toStdString();
        } else {
            EXPECT_EQ(format.printed, QStringList{c.formatted});
            EXPECT_EQ(eval.printed, QStringList{c.evaluated});
        }
    }
}

} // namespace
