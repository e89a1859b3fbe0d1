#pragma once

#include <QCborMap>
#include <QCborValue>
#include <QString>

namespace qv {

// One call on a method channel: the method's name and its arguments (often a map, or undefined
// when the method takes none).
struct MethodCall {
    QString method;
    QCborValue arguments;

    bool operator==(const MethodCall &other) const = default;
};

// Argument maps of one or two entries. Built outside coroutines' own expressions, where g++ 12
// cannot take brace-initialised maps.
QCborMap callArguments(const QString &key, const QCborValue &value);
QCborMap callArguments(const QString &key1, const QCborValue &value1, const QString &key2, const QCborValue &value2);

} // namespace qv
