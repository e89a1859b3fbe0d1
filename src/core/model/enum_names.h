#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <string_view>

namespace qv {

// Enumerations are stored by the names of their values. Each enumeration specialises EnumNames
// with `names`, indexed by the value's position in declaration order.
template <typename E>
struct EnumNames;

template <typename E>
constexpr std::size_t enumCount()
{
    return EnumNames<E>::names.size();
}

template <typename E>
QString enumName(E value)
{
    const std::string_view n = EnumNames<E>::names[static_cast<std::size_t>(value)];
    return QString::fromLatin1(n.data(), qsizetype(n.size()));
}

template <typename E>
std::string enumNameStd(E value)
{
    return std::string(EnumNames<E>::names[static_cast<std::size_t>(value)]);
}

// Exact, case-sensitive match of a value name.
template <typename E>
std::optional<E> enumFromName(std::string_view name)
{
    const auto &names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return static_cast<E>(i);
    }
    return std::nullopt;
}

template <typename E>
std::optional<E> enumFromName(const QString &name)
{
    return enumFromName<E>(std::string_view(name.toStdString()));
}

template <typename E>
QString supportedEnumNames()
{
    QStringList out;
    for (const auto &n : EnumNames<E>::names)
        out << QString::fromLatin1(n.data(), qsizetype(n.size()));
    return out.join(QStringLiteral(", "));
}

} // namespace qv
