/*
 * Reads a fixture by its path under the tables fixtures of the source tree; a file that cannot be
 * opened fails the test without stopping it.
 */
#pragma once

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>

// Readable failure output for texts.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace qv::test {

inline QByteArray importFixture(const QString &relative)
{
    QFile f(QStringLiteral(QV_SOURCE_DIR "/tests/tables/fixtures/") + relative);
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << relative.toStdString();
    return f.readAll();
}

} // namespace qv::test
