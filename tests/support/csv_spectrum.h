#pragma once

// The outside csv-spectrum suite (under QV_CONFORMANCE_DIR): each CSV file with the records it
// holds, its header row giving the keys.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <QStringList>

#include <vector>

namespace qv::test {

struct CsvSpectrumCase {
    QString name;
    QByteArray csv;
    QJsonArray records;
};

// Every case of the suite, in the order of their names; empty where the suite is missing.
// location_coordinates is left out: its expected file is no array of records.
inline std::vector<CsvSpectrumCase> csvSpectrumCases()
{
    const QDir dir(QStringLiteral(QV_CONFORMANCE_DIR "/csv-spectrum"));
    std::vector<CsvSpectrumCase> cases;
    const QStringList names =
        QDir(dir.filePath(QStringLiteral("csvs"))).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QString stem = name.chopped(4);
        if (stem == QLatin1String("location_coordinates"))
            continue;
        QFile csv(dir.filePath(QStringLiteral("csvs/") + name));
        QFile json(dir.filePath(QStringLiteral("json/") + stem + QStringLiteral(".json")));
        if (!csv.open(QIODevice::ReadOnly) || !json.open(QIODevice::ReadOnly))
            continue;
        cases.push_back({stem, csv.readAll(), QJsonDocument::fromJson(json.readAll()).array()});
    }
    return cases;
}

} // namespace qv::test
