// `qv-dev run` end to end: a pipeline document and a CSV file in, the output files in a folder. And
// the date-time arguments of the other subcommands.
#include "core/model/add_column_config.h"
#include "core/model/pipeline.h"
#include "support/dev_tool.h"
#include "support/fixture_files.h"
#include "support/small_disk.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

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

// An export that fails fails the run, naming it; the outputs listed after it are written all the
// same, as the program offers them.
TEST(RunCommand, AFailedExportFailsTheRunAndTheOtherOutputsAreWritten)
{
    QTemporaryDir dir;
    qv::Pipeline pipeline;
    pipeline.name = QStringLiteral("exports");
    pipeline.input.columns = {
        qv::ColumnDefinition(QStringLiteral("Name"), qv::ColumnType::text, QStringLiteral("name"))};
    const auto exportOf = [](const char *format, const char *name, const char *column) {
        qv::ExportSpec spec{QString(), QString::fromLatin1(format)};
        spec.fileName = QString::fromLatin1(name);
        spec.configs = {qv::ExportColumnConfig(QString::fromLatin1(column))};
        return spec;
    };
    pipeline.exports = {exportOf("csv", "before", "name"), exportOf("xlsx", "broken", "gone"),
                        exportOf("csv", "after", "name"), exportOf("json", "after", "name")};
    QFile document(dir.filePath(QStringLiteral("exports.json")));
    ASSERT_TRUE(document.open(QIODevice::WriteOnly));
    document.write(QByteArray::fromStdString(qv::pipelineToJson(pipeline).dump()));
    document.close();
    QFile input(dir.filePath(QStringLiteral("names.csv")));
    ASSERT_TRUE(input.open(QIODevice::WriteOnly));
    input.write("Name\na\n");
    input.close();

    const QString out = dir.filePath(QStringLiteral("out"));
    const Outcome outcome = runTool({document.fileName(), input.fileName(), out});
    EXPECT_EQ(outcome.exitCode, 1);
    const QStringList errors = outcome.errors.split(u'\n', Qt::SkipEmptyParts).filter(QStringLiteral("error: "));
    ASSERT_EQ(errors.size(), 1) << outcome.errors.toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("The exported column \"gone\" is not in the table.")))
        << errors[0].toStdString();
    EXPECT_EQ(outcome.printed, (QStringList{"before.csv", "after.csv", "after.json"}));
    EXPECT_EQ(readAll(QDir(out).filePath(QStringLiteral("after.csv"))), QByteArray("Name\r\na\r\n"));
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"after.csv", "after.json", "before.csv"}));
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

// The hidden staging folders in `folder`, in the order of their names, as one text.
std::string stagingFolders(const QString &folder)
{
    QStringList names =
        QDir(folder).entryList({QStringLiteral(".qv-run-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names.join(u' ').toStdString();
}

// A pipeline whose one stage asks a port where nothing listens, then pauses a minute: its run holds
// its staging folder until it is killed.
QString writeHoldingPipeline(const QTemporaryDir &dir)
{
    qv::Pipeline pipeline;
    pipeline.name = QStringLiteral("hold");
    pipeline.input.columns = {
        qv::ColumnDefinition(QStringLiteral("Name"), qv::ColumnType::text, QStringLiteral("name"))};
    qv::AddColumnConfig ask;
    ask.column = qv::ColumnDefinition(QStringLiteral("Answer"), qv::ColumnType::text, QStringLiteral("answer"));
    ask.column.webhook = qv::WebhookConfig{};
    ask.column.webhook->url = QStringLiteral("http://127.0.0.1:9/");
    ask.column.webhook->timeout = 1000;
    ask.column.webhook->sleep = 60000;
    qv::Stage stage;
    stage.name = QStringLiteral("Ask");
    stage.type = qv::StageType::addColumn;
    stage.config = ask;
    pipeline.stages = {stage};
    qv::ExportSpec all{QString(), QStringLiteral("csv")};
    all.fileName = QStringLiteral("held");
    all.configs = {qv::ExportColumnConfig(QStringLiteral("name"))};
    pipeline.exports = {all};
    QFile file(dir.filePath(QStringLiteral("hold.json")));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QByteArray::fromStdString(qv::pipelineToJson(pipeline).dump()));
    return file.fileName();
}

// A run removes the staging folders that killed runs left in its folder, and never one that a run
// still going in another process uses.
TEST(RunCommand, ARunRemovesTheStagingFoldersOfKilledRunsOnly)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const QString holding = writeHoldingPipeline(dir);
    ASSERT_FALSE(holding.isEmpty());
    {
        QFile input(dir.filePath(QStringLiteral("names.csv")));
        ASSERT_TRUE(input.open(QIODevice::WriteOnly));
        input.write("Name\na\n");
    }
    QProcess held;
    held.start(QCoreApplication::applicationDirPath() + QStringLiteral("/qv-dev"),
               {QStringLiteral("run"), holding, dir.filePath(QStringLiteral("names.csv")), out});
    ASSERT_TRUE(held.waitForStarted(10000));
    QElapsedTimer waited;
    waited.start();
    while (stagingFolders(out).empty() && held.state() != QProcess::NotRunning && waited.elapsed() < 30000)
        QThread::msleep(20);
    const QString live = QString::fromStdString(stagingFolders(out));
    ASSERT_TRUE(live.startsWith(QStringLiteral(".qv-run-")) && !live.contains(u' '))
        << live.toStdString() << held.readAllStandardError().toStdString();
    // What an earlier version left after a kill: staged data and no lock. And a folder not of ours.
    ASSERT_TRUE(QDir(out).mkpath(QStringLiteral(".qv-run-Ab12Cd/data")));
    {
        QFile staged(out + QStringLiteral("/.qv-run-Ab12Cd/data/big.csv"));
        ASSERT_TRUE(staged.open(QIODevice::WriteOnly));
        staged.write(QByteArray(100000, 'x'));
    }
    ASSERT_TRUE(QDir(out).mkdir(QStringLiteral(".qv-run-notes")));

    const auto quickRun = [&] {
        return runTool({kFixtures + QStringLiteral("pipeline.json"), kFixtures + QStringLiteral("input.csv"), out,
                        QStringLiteral("--var"), QStringLiteral("min=3"), QStringLiteral("--var"),
                        QStringLiteral("since=DATE(2024,2,1)")});
    };
    ASSERT_EQ(quickRun().exitCode, 0);
    QStringList expected{live, QStringLiteral(".qv-run-notes")};
    expected.sort();
    EXPECT_EQ(stagingFolders(out), expected.join(u' ').toStdString())
        << "the live run's folder stays, the stale one goes";
    EXPECT_EQ(held.state(), QProcess::Running);

    held.kill(); // SIGKILL: the run cannot tidy up
    ASSERT_TRUE(held.waitForFinished(10000));
    ASSERT_TRUE(QDir(out + u'/' + live).exists()) << "a killed run leaves its folder";
    ASSERT_EQ(quickRun().exitCode, 0);
    EXPECT_EQ(stagingFolders(out), ".qv-run-notes");
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/summary.csv")));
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
