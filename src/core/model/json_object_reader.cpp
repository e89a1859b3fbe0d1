/*
 * Looks up keys in one JSON object and converts their values, throwing JsonReadError on a
 * mismatch. Required reads go through present(), which throws for an absent or null key; optional
 * ones go through find(), which turns both into nullptr. The value's kind is checked before
 * conversion, so the codec's own type errors don't arise. The reader holds only a reference to the
 * object, and the pointers and references it returns point into it, so that object must outlive
 * them all.
 */
#include "core/model/json_object_reader.h"

#include <algorithm>
#include <cmath>

namespace qv {

// The reference is bound without a copy, so a temporary passed here would dangle once the full
// expression ends.
JsonObjectReader::JsonObjectReader(const Json &object) : m_object(object)
{
    if (!object.is_object())
        throw JsonReadError(QString(), QStringLiteral("expected an object, found %1").arg(kindName(object)));
}

const Json *JsonObjectReader::find(const char *key) const
{
    auto it = m_object.find(key);
    if (it == m_object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Unlike find(), keeps absent and null apart so that the error can say which one occurred.
const Json &JsonObjectReader::present(const char *key) const
{
    auto it = m_object.find(key);
    if (it == m_object.end())
        throw JsonReadError(QString::fromLatin1(key), QStringLiteral("required key is missing"));
    if (it->is_null())
        throw JsonReadError(QString::fromLatin1(key), QStringLiteral("required key is null"));
    return *it;
}

QString JsonObjectReader::kindName(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null: return QStringLiteral("null");
    case Json::value_t::object: return QStringLiteral("an object");
    case Json::value_t::array: return QStringLiteral("a list");
    case Json::value_t::string: return QStringLiteral("a text");
    case Json::value_t::boolean: return QStringLiteral("a boolean");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return QStringLiteral("a number");
    // Reached for the codec's remaining kinds, binary and discarded.
    default: return QStringLiteral("an unsupported value");
    }
}

// Builds the error and leaves the throw to the caller, so the compiler sees that the failing
// branch ends there.
JsonReadError JsonObjectReader::mistyped(const char *key, const char *expected, const Json &found)
{
    return JsonReadError(QString::fromLatin1(key),
                         QStringLiteral("expected %1, found %2").arg(QString::fromLatin1(expected), kindName(found)));
}

QString JsonObjectReader::requiredText(const char *key) const
{
    const Json &v = present(key);
    if (!v.is_string())
        throw mistyped(key, "a text", v);
    return fromJsonText(v);
}

QString JsonObjectReader::text(const char *key, const QString &fallback) const
{
    auto v = optionalText(key);
    // Only an absent or null key takes the fallback: a stored "" is returned as empty text, and a
    // number throws.
    return v ? *v : fallback;
}

std::optional<QString> JsonObjectReader::optionalText(const char *key) const
{
    const Json *v = find(key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw mistyped(key, "a text", *v);
    return fromJsonText(*v);
}

bool JsonObjectReader::requiredBool(const char *key) const
{
    const Json &v = present(key);
    // No coercion: 0, 1 and "true" are refused.
    if (!v.is_boolean())
        throw mistyped(key, "a boolean", v);
    return v.get<bool>();
}

bool JsonObjectReader::boolean(const char *key, bool fallback) const
{
    auto v = optionalBool(key);
    return v ? *v : fallback;
}

std::optional<bool> JsonObjectReader::optionalBool(const char *key) const
{
    const Json *v = find(key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        throw mistyped(key, "a boolean", *v);
    return v->get<bool>();
}

// Brings any JSON number into [min, max]; callers have already checked is_number().
std::int64_t JsonObjectReader::integerOf(const Json &v, std::int64_t min, std::int64_t max)
{
    // Truncation toward zero, then clamping: no stored number can overflow the field.
    if (v.is_number_unsigned()) {
        // This test must come first, because is_number_integer() is also true for unsigned values
        // and reading a large one as signed would wrap.
        const auto u = v.get<std::uint64_t>();
        // Compared as unsigned before the cast: 2^63 would turn negative as an int64, but here it
        // gives max.
        if (u > std::uint64_t(max))
            return max;
        return std::max(std::int64_t(u), min);
    }
    if (v.is_number_integer())
        return std::clamp(v.get<std::int64_t>(), min, max);
    // With limits 0 to 100, 2.9 gives 2, -0.5 gives 0 and 250.7 gives 100.
    const double d = std::trunc(v.get<double>());
    // Written as a negation so that NaN, which fails every comparison, also ends here instead of
    // reaching the cast.
    if (!(d > double(min)))
        return min;
    // The largest int64 rounds up to 2^63 as a double, so equality has to return max; casting 2^63
    // would be undefined.
    if (!(d < double(max)))
        return max;
    return std::int64_t(d);
}

std::int64_t JsonObjectReader::requiredInteger(const char *key, std::int64_t min, std::int64_t max) const
{
    const Json &v = present(key);
    if (!v.is_number())
        throw mistyped(key, "a number", v);
    return integerOf(v, min, max);
}

std::int64_t JsonObjectReader::integer(const char *key, std::int64_t fallback, std::int64_t min, std::int64_t max) const
{
    auto v = optionalInteger(key, min, max);
    // The fallback is returned as given, without clamping to min and max.
    return v ? *v : fallback;
}

std::optional<std::int64_t> JsonObjectReader::optionalInteger(const char *key, std::int64_t min, std::int64_t max) const
{
    const Json *v = find(key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        throw mistyped(key, "a number", *v);
    return integerOf(*v, min, max);
}

double JsonObjectReader::number(const char *key, double fallback) const
{
    const Json *v = find(key);
    if (!v)
        return fallback;
    if (!v->is_number())
        throw mistyped(key, "a number", *v);
    // Integers are converted too, and those beyond 2^53 may lose their lowest digits. No range is
    // applied.
    return v->get<double>();
}

const Json &JsonObjectReader::requiredObject(const char *key) const
{
    const Json &v = present(key);
    if (!v.is_object())
        throw mistyped(key, "an object", v);
    return v;
}

const Json *JsonObjectReader::optionalObject(const char *key) const
{
    // A nullptr result means absent or null; a present value of another kind throws instead of
    // passing for missing.
    const Json *v = find(key);
    if (v && !v->is_object())
        throw mistyped(key, "an object", *v);
    return v;
}

const Json &JsonObjectReader::requiredArray(const char *key) const
{
    const Json &v = present(key);
    if (!v.is_array())
        throw mistyped(key, "a list", v);
    return v;
}

const Json *JsonObjectReader::optionalArray(const char *key) const
{
    const Json *v = find(key);
    if (v && !v->is_array())
        throw mistyped(key, "a list", *v);
    return v;
}

// Takes the array itself; the key serves only to name a failing element, such as "tags[2]". The
// first bad element ends the read.
QStringList JsonObjectReader::textList(const Json &array, const char *key) const
{
    QStringList out;
    out.reserve(qsizetype(array.size()));
    for (std::size_t i = 0; i < array.size(); ++i) {
        const Json &e = array[i];
        // A null element is refused here, although a null key counts as absent elsewhere.
        if (!e.is_string())
            throw JsonReadError(QString::fromLatin1(key) + QStringLiteral("[%1]").arg(i),
                                QStringLiteral("expected a text, found %1").arg(kindName(e)));
        out << fromJsonText(e);
    }
    return out;
}

} // namespace qv
