/*
 * Builds the maps by inserting the pairs in order; if key1 equals key2, value2 replaces value1.
 */
#include "platform/channel/method_call.h"

namespace qv {

QCborMap callArguments(const QString &key, const QCborValue &value)
{
    QCborMap map;
    map.insert(key, value);
    return map;
}

QCborMap callArguments(const QString &key1, const QCborValue &value1, const QString &key2, const QCborValue &value2)
{
    QCborMap map;
    map.insert(key1, value1);
    map.insert(key2, value2);
    return map;
}

} // namespace qv
