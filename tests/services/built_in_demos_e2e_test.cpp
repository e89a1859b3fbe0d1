// Every built-in demo runs end to end with `qv-dev run` on its sample file.
#include "services/built_in_demos.h"

#include "core/model/json.h"
#include "support/fixture_files.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>
#include <set>

namespace qv {
namespace {

// Runs the qv-dev executable as a separate process for each built-in demo and checks the files it
// writes. The demo's document goes into a temporary folder, a first process runs it over an input
// file into out/ there, and a second one reads the output back as JSON, except for the percentage
// demo, whose CSV is checked as raw text. Each run has its own folder, deleted at the end of its
// scope, so no output of an earlier run can satisfy a later check. The exit code is asserted
// before any output is opened.
const QString kAssets = QStringLiteral(QV_SOURCE_DIR "/assets/");

// The exit code starts at -1, so a default Outcome, returned when the tool or its document could
// not be handled, never passes for a successful run.
struct Outcome {
    int exitCode = -1;
    QStringList printed;
    QString errors;
};

// Expects qv-dev in the same directory as the test executable. A process that does not start or
// does not finish within 60 seconds gives the default Outcome. Blank lines are dropped, so printed
// holds one entry per non-empty line of standard output.
Outcome devTool(const QStringList &args)
{
    QProcess process;
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/qv-dev"), args);
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
            QString::fromUtf8(process.readAllStandardError())};
}

// Runs the demo's document (written to the folder) over the input file into out/.
Outcome runDemo(const QTemporaryDir &dir, std::size_t demo, const QString &input, const QStringList &extra = {})
{
    const QString document = dir.filePath(QStringLiteral("demo.json"));
    QFile f(document);
    if (!f.open(QIODevice::WriteOnly) || f.write(builtInDemos().at(demo).document.toUtf8()) < 0)
        return {};
    // Closing flushes the buffered document, so the child process finds it whole when it opens the
    // file.
    f.close();
    return devTool(QStringList{QStringLiteral("run"), document, input, dir.filePath(QStringLiteral("out"))} + extra);
}

// `qv-dev read` of an output: the JSON object with "sheets", "headers" and "rows".
Json readOutput(const QString &path, const QString &sheet = {})
{
    QStringList args{QStringLiteral("read"), path};
    if (!sheet.isEmpty())
        args << QStringLiteral("--sheet") << sheet;
    const Outcome read = devTool(args);
    EXPECT_EQ(read.exitCode, 0) << read.errors.toStdString();
    // devTool split the output into lines, so they are joined again before parsing; the blank
    // lines it dropped are only whitespace to JSON.
    return read.exitCode == 0 ? parseJsonDocument(read.printed.join(u'\n').toUtf8()) : Json::object();
}

TEST(BuiltInDemosRun, DemoOneWritesOneSheetPerGenreOfItsThirtyMostPopularTracks)
{
    // The XLSX sample as well as the CSV one.
    for (const QString &input : {QStringLiteral("tracks.csv"), QStringLiteral("tracks.xlsx")}) {
        SCOPED_TRACE(input.toStdString());
        QTemporaryDir dir;
        const Outcome run = runDemo(dir, 0, kAssets + input);
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_EQ(run.printed, QStringList{QStringLiteral("output.xlsx")});
        const QString book = dir.filePath(QStringLiteral("out/output.xlsx"));
        const Json sheets = readOutput(book)["sheets"];
        ASSERT_EQ(sheets.size(), 6u) << sheets;
        // The set spans all sheets of one input, so a track repeated under another genre fails
        // just like one repeated within a sheet. The next input starts with an empty set.
        std::set<std::string> tracks;
        for (const Json &sheet : sheets) {
            const Json table = readOutput(book, QString::fromStdString(sheet.get<std::string>()));
            EXPECT_EQ(table["headers"],
                      Json::parse(R"(["track_name","playlist_genre","track_artist","track_popularity"])"));
            const Json &rows = table["rows"];
            EXPECT_EQ(rows.size(), 30u) << sheet;
            // 101 lets the first row pass, then each row is held to the one before it. Equal
            // values are allowed: 98, 98, 97 passes, while 97, 98 fails.
            double last = 101;
            for (const Json &row : rows) {
                EXPECT_EQ(row.at(1), sheet); // the sheet is named after the genre of its rows
                // Cells arrive as strings and are compared as numbers, since as text "100" would
                // sort below "99".
                const double popularity = std::stod(row.at(3).get<std::string>());
                EXPECT_LE(popularity, last);
                last = popularity;
                EXPECT_TRUE(tracks.insert(row.at(0).get<std::string>()).second) << "duplicate " << row.at(0);
            }
        }
    }
}

TEST(BuiltInDemosRun, DemoTwoGivesTheShareOfPopularTracksPerGenreAsAPercentage)
{
    QTemporaryDir dir;
    const Outcome run = runDemo(dir, 1, kAssets + QStringLiteral("tracks.csv"));
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.printed, QStringList{QStringLiteral("result.csv")});
    QFile f(dir.filePath(QStringLiteral("out/result.csv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Lines end in CRLF, and the empty part after the last one is skipped. Seven lines are the
    // header and six genres.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], QStringLiteral("playlist_genre,popular"));
    double last = 101;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(u',');
        ASSERT_EQ(cells.size(), 2) << lines[i].toStdString();
        // "0.00%": two decimals and the percent sign, sorted from the highest share down.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,3}\\.\\d\\d%$")).match(cells[1]).hasMatch())
            << cells[1].toStdString();
        // Cuts the percent sign before converting, so "12.34%" becomes 12.34. Text that does not
        // convert would give 0 and fail the check for a share above 0.
        const double share = cells[1].chopped(1).toDouble();
        EXPECT_LE(share, last);
        EXPECT_GT(share, 0);
        last = share;
    }
}

TEST(BuiltInDemosRun, DemoThreeGivesAtMostCountTracksOfTheChosenEnergy)
{
    const Json document = parseJsonDocument(builtInDemos().at(2).document.toUtf8());
    const Json &variables = document["detail"]["input"]["variables"];
    // The --var option addresses a variable by its id, which is taken from the document itself.
    // This relies on the document listing the count first and the energy second.
    const QString count = QString::fromStdString(variables[0]["id"].get<std::string>());
    const QString energy = QString::fromStdString(variables[1]["id"].get<std::string>());
    const struct {
        QString level;
        int count;
        double low, high; // the energies the level allows
    } cases[] = {
        {QStringLiteral("High"), 7, 0.75, 1.0},
        {QStringLiteral("Low"), 5, 0.0, 0.45},
        {QStringLiteral("All"), 12, 0.0, 1.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level.toStdString());
        QTemporaryDir dir;
        // The first case passes the count's id followed by "=7" and the energy's id followed by
        // "=High".
        const Outcome run = runDemo(dir, 2, kAssets + QStringLiteral("tracks.csv"),
                                    {QStringLiteral("--var"), count + QStringLiteral("=%1").arg(c.count),
                                     QStringLiteral("--var"), energy + QStringLiteral("=") + c.level});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_EQ(run.printed, QStringList{QStringLiteral("playlist.csv")});
        const Json table = readOutput(dir.filePath(QStringLiteral("out/playlist.csv")));
        EXPECT_EQ(table["headers"],
                  Json::parse(R"(["track_name","track_artist","track_popularity","playlist_genre","energy"])"));
        const Json &rows = table["rows"];
        // The sample has enough tracks of every level to fill the playlist.
        EXPECT_EQ(int(rows.size()), c.count);
        for (const Json &row : rows) {
            const double e = std::stod(row.at(4).get<std::string>());
            // The lower bound is exclusive and the upper inclusive: for High, 0.75 fails and 1.0
            // passes. Where low is 0 the bound becomes -1, so that an energy of exactly 0 is
            // accepted.
            EXPECT_GT(e, c.low == 0 ? -1 : c.low);
            EXPECT_LE(e, c.high);
        }
    }
}

TEST(BuiltInDemosRun, TheGenericDemoKeepsTheTopTenOfEachGroupWithTheOtherColumns)
{
    QTemporaryDir dir;
    // This demo lists no sample files of its own, so a test fixture serves as its input.
    const Outcome run = runDemo(dir, 3, test::fixturePath(QStringLiteral("services/fixtures/sort_group_input.csv")));
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.printed, QStringList{QStringLiteral("result.xlsx")});
    const Json table = readOutput(dir.filePath(QStringLiteral("out/result.xlsx")));
    // The mapped columns first, then the file's other columns as they came.
    EXPECT_EQ(table["headers"], Json::parse(R"(["group_by","sort_by","name","city"])"));
    // Names are collected per group in the order of the rows, so the comparisons below check both
    // which rows were kept and how they were sorted.
    std::map<std::string, std::vector<std::string>> names;
    for (const Json &row : table["rows"])
        names[row.at(0).get<std::string>()].push_back(row.at(2).get<std::string>());
    EXPECT_EQ(names["red"], (std::vector<std::string>{"a4", "a7", "a11", "a2", "a9", "a5", "a12", "a1", "a10", "a6"}));
    // A group with fewer than ten rows is kept whole. Had the group been missing, operator[] would
    // give an empty vector and the comparison would fail.
    EXPECT_EQ(names["blue"], (std::vector<std::string>{"b2", "b3", "b1"}));
}

} // namespace
} // namespace qv
