#pragma once

#include "core/model/decimal_number.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace qv {

class FormulaValue;

// Lists and maps are shared and never changed after they are made: copying a value copies a pointer,
// and two lists are "the same list" only when they are the same object.
using FormulaList = std::vector<FormulaValue>;
using FormulaMapEntries = std::vector<std::pair<QString, FormulaValue>>; // key order as decoded

// A date-time: wall-clock microseconds since 1970-01-01 00:00 (civil_time.h). A local date-time
// holds the local wall clock as it reads, whatever the machine's zone; a UTC one the UTC clock, which
// is also its instant, and is shown with a final "Z".
struct FormulaDateTime {
    std::int64_t micros = 0;
    bool utc = false;
    friend bool operator==(const FormulaDateTime &, const FormulaDateTime &) = default;
};

// -1, 0 or 1: two date-times of one kind in the order of their clocks, a local and a UTC one in the
// order of the instants they stand for.
int compareDateTimes(const FormulaDateTime &a, const FormulaDateTime &b);

// The outcome of a conversion: `ok` false when the value cannot be converted; an empty value converts
// to an empty result (no `value`) with `ok` true.
template <typename T>
struct Conversion {
    std::optional<T> value;
    bool ok = true;

    bool isEmpty() const { return !value.has_value(); }
    static Conversion failed() { return Conversion{std::nullopt, false}; }
};

// The one dynamic value of the formula language: a cell, a variable, a result, a list item.
// Integers and reals are distinct kinds (the integer 1 is not the real 1.0). Holds no heap memory for
// numbers, booleans and date-times.
class FormulaValue {
public:
    enum class Kind : std::uint8_t { empty, real, integer, text, boolean, dateTime, list, map };

    FormulaValue() = default;

    static FormulaValue real(double v) { return FormulaValue(Storage(std::in_place_index<1>, v)); }
    static FormulaValue integer(std::int64_t v) { return FormulaValue(Storage(std::in_place_index<2>, v)); }
    // Every empty text is held as the null QString: QString tells a null text from an empty one
    // (a null text does not start with ""), the language has one empty text.
    static FormulaValue text(QString v)
    {
        if (v.isEmpty())
            v = QString();
        return FormulaValue(Storage(std::in_place_index<3>, std::move(v)));
    }
    static FormulaValue boolean(bool v) { return FormulaValue(Storage(std::in_place_index<4>, v)); }
    static FormulaValue dateTime(std::int64_t micros, bool utc = false)
    {
        return FormulaValue(Storage(std::in_place_index<5>, FormulaDateTime{micros, utc}));
    }
    static FormulaValue dateTime(FormulaDateTime dt) { return FormulaValue(Storage(std::in_place_index<5>, dt)); }
    static FormulaValue list(FormulaList items);
    static FormulaValue sharedList(std::shared_ptr<const FormulaList> items);
    static FormulaValue map(FormulaMapEntries entries);

    Kind kind() const { return static_cast<Kind>(m_data.index()); }
    bool isEmpty() const { return m_data.index() == 0; }
    bool isReal() const { return kind() == Kind::real; }
    bool isInteger() const { return kind() == Kind::integer; }
    bool isNumeric() const { return isReal() || isInteger(); }
    bool isText() const { return kind() == Kind::text; }
    bool isBoolean() const { return kind() == Kind::boolean; }
    bool isDateTime() const { return kind() == Kind::dateTime; }
    bool isList() const { return kind() == Kind::list; }
    bool isMap() const { return kind() == Kind::map; }

    // Accessors; each may only be called for its own kind.
    double asReal() const { return std::get<1>(m_data); }
    std::int64_t asInteger() const { return std::get<2>(m_data); }
    const QString &asText() const { return std::get<3>(m_data); }
    bool asBoolean() const { return std::get<4>(m_data); }
    const FormulaDateTime &asDateTime() const { return std::get<5>(m_data); }
    const FormulaList &asList() const { return *std::get<6>(m_data); }
    const std::shared_ptr<const FormulaList> &listPointer() const { return std::get<6>(m_data); }
    const FormulaMapEntries &asMap() const { return *std::get<7>(m_data); }
    // A real or an integer as a double.
    double numericValue() const { return isReal() ? asReal() : double(asInteger()); }

    // Conversions; see each one's rules in formula_value.cpp.
    Conversion<QString> toText() const;
    QStringList toTextList() const;
    Conversion<bool> toBool() const;
    Conversion<double> toNumber() const;
    std::vector<double> toNumberList() const;
    // `dateTemplate` in the "{::field}" notation; "" reads the default "{::yyyy}-{::MM}-{::dd}T{::HH}:{::mm}:{::ss}".
    Conversion<FormulaDateTime> toDate(const QString &dateTemplate = QString()) const;

private:
    using Storage = std::variant<std::monostate, double, std::int64_t, QString, bool, FormulaDateTime,
                                 std::shared_ptr<const FormulaList>, std::shared_ptr<const FormulaMapEntries>>;
    explicit FormulaValue(Storage s) : m_data(std::move(s)) { }
    Storage m_data;
};

// The general text form of any value: "null", "true"/"false", "100.0", "2022-01-01 00:00:00.000", "[1.0, a]".
QString plainText(const FormulaValue &value);
// The shortest text that reads back as `v`, in plain notation from 1e-6 up to 1e21, with ".0" added to
// plain whole numbers ("100.0", "-0.0", "1e+21", "1.5e-7", "NaN", "Infinity").
QString plainNumberText(double v);
// Equality without coercion: numbers by value (1 equals 1.0), texts exactly, date-times by instant and
// UTC flag, lists and maps by identity, empty equals only empty.
bool valuesEqual(const FormulaValue &a, const FormulaValue &b);
// Sorts `numbers` ascending in place (-0 before 0, NaN last) and gives the median; nullopt for none.
std::optional<double> medianOf(std::vector<double> &numbers);

} // namespace qv
