#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace qv::test {

// A file of the test tree, named from tests/ ("tables/fixtures/xlsx/three_sheets.xlsx").
inline QString fixturePath(const QString &relative)
{
    return QStringLiteral(QV_SOURCE_DIR "/tests/") + relative;
}

// The bytes of that file; a file that cannot be read fails the test and gives no bytes.
inline QByteArray readFixture(const QString &relative)
{
    QFile f(fixturePath(relative));
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << relative.toStdString();
        return {};
    }
    return f.readAll();
}

// Writes `bytes` as the file at `path`; a file that cannot be written fails the test.
inline void writeTestFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

} // namespace qv::test
