#pragma once

#include <QString>

#include <ostream>

QT_BEGIN_NAMESPACE
// Readable texts in test failure messages; beside QString so that the test framework finds it.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE
