#pragma once

#include <QString>
#include <QUtf8StringView>

#include <optional>
#include <vector>

namespace qv {

// A date template made of numeric fields (year, month, day, hour, minute, second) with one literal
// character between each two of them, as in "{::yyyy}-{::MM}-{::dd}" and the default template,
// read straight from a CSV field's bytes. It reads a field the way the general date reader does
// (each field as many digits as there are, at most 12; the literals as they are; what follows the
// last field ignored; values in their ranges; the local date-time's instant), but only answers
// for fields it reads in full: any other field gets none and goes to the general reader, which
// then decides, so the two can never disagree on a field that fails.
class CsvDateShape {
public:
    // A shape that never answers, for templates of any other form.
    CsvDateShape() = default;
    explicit CsvDateShape(const QString &dateTemplate);

    bool isUsable() const { return !m_items.empty(); }
    std::optional<qint64> read(QUtf8StringView field) const;

private:
    enum class Field : char { year, month, day, hour, minute, second };
    struct Item {
        Field field;
        char literal; // the character that follows the field, 0 after the last one
    };
    std::vector<Item> m_items;
};

} // namespace qv
