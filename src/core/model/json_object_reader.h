#pragma once

#include "core/model/enum_names.h"
#include "core/model/json.h"
#include "core/model/json_read_error.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <limits>
#include <optional>

namespace qv {

// Reads the keys of one JSON object the way every record reader does: keys not asked for are
// ignored; "required" means present, not null and of the stated kind; an optional key that is
// absent or null gives the default; integers are the integer part of any JSON number, clamped to
// the range the field allows. Every failure is a JsonReadError naming the key.
class JsonObjectReader {
public:
    // Throws JsonReadError (with an empty path) when `object` is not a JSON object.
    explicit JsonObjectReader(const Json &object);

    // The value under `key`, or nullptr when it is absent or null.
    const Json *find(const char *key) const;

    QString requiredText(const char *key) const;
    QString text(const char *key, const QString &fallback = {}) const;
    std::optional<QString> optionalText(const char *key) const;

    bool requiredBool(const char *key) const;
    bool boolean(const char *key, bool fallback) const;
    std::optional<bool> optionalBool(const char *key) const;

    std::int64_t requiredInteger(const char *key, std::int64_t min, std::int64_t max) const;
    std::int64_t integer(const char *key, std::int64_t fallback, std::int64_t min, std::int64_t max) const;
    std::optional<std::int64_t> optionalInteger(const char *key, std::int64_t min, std::int64_t max) const;

    double number(const char *key, double fallback) const;

    const Json &requiredObject(const char *key) const;
    const Json *optionalObject(const char *key) const;
    const Json &requiredArray(const char *key) const;
    const Json *optionalArray(const char *key) const;

    QStringList textList(const Json &array, const char *key) const;

    template <typename E>
    E requiredEnum(const char *key) const
    {
        const Json *v = find(key);
        if (!v)
            throw JsonReadError(
                QString::fromLatin1(key),
                QStringLiteral("a value must be provided; supported values: %1").arg(supportedEnumNames<E>()));
        return enumValue<E>(*v, key);
    }

    template <typename E>
    E optionalEnum(const char *key, E fallback) const
    {
        const Json *v = find(key);
        return v ? enumValue<E>(*v, key) : fallback;
    }

    // Reads each element of a list with `read`; a failure names the element's position.
    template <typename T, typename Read>
    QList<T> list(const Json &array, const char *key, Read read) const
    {
        QList<T> out;
        out.reserve(qsizetype(array.size()));
        for (std::size_t i = 0; i < array.size(); ++i) {
            try {
                out.push_back(read(array[i]));
            } catch (const JsonReadError &e) {
                throw e.within(QString::fromLatin1(key) + QStringLiteral("[%1]").arg(i));
            }
        }
        return out;
    }

    // Reads a nested record with `read`; a failure names the key.
    template <typename Read>
    auto nested(const Json &value, const char *key, Read read) const -> decltype(read(value))
    {
        try {
            return read(value);
        } catch (const JsonReadError &e) {
            throw e.within(QString::fromLatin1(key));
        }
    }

    static QString kindName(const Json &value);

private:
    template <typename E>
    E enumValue(const Json &v, const char *key) const
    {
        if (!v.is_string())
            throw mistyped(key, "a value name", v);
        if (auto e = enumFromName<E>(std::string_view(v.get_ref<const std::string &>())))
            return *e;
        throw JsonReadError(QString::fromLatin1(key),
                            QStringLiteral("\"%1\" is not a supported value; supported values: %2")
                                .arg(fromJsonText(v), supportedEnumNames<E>()));
    }

    const Json &present(const char *key) const;
    static JsonReadError mistyped(const char *key, const char *expected, const Json &found);
    static std::int64_t integerOf(const Json &v, std::int64_t min, std::int64_t max);

    const Json &m_object;
};

inline constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
inline constexpr std::int64_t kIntMin = std::numeric_limits<int>::min();

} // namespace qv
