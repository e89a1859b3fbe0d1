#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// Writes `bytes` to `path`, making its folder first; whether all of them were written.
inline bool writeTestFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace qv::test
