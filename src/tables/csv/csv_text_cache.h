#pragma once

#include <QString>
#include <QUtf8StringView>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv {

// Texts of one CSV column as QStrings, sharing one string between fields of the same short text:
// columns of categories, flags and codes repeat a few texts over many rows, and a shared string
// costs no allocation and no memory of its own. Direct-mapped by a hash of the bytes, so a column
// of unique texts costs one hash and one comparison per field and the cache never grows. Not
// thread-safe: one cache per thread.
class CsvTextCache {
public:
    QString text(QUtf8StringView field);
    // Heap bytes taken so far by the strings made (not shared), about.
    std::size_t madeBytes() const { return m_madeBytes; }

private:
    QString made(QUtf8StringView field);

    // Longer texts are seldom repeated and are made directly.
    static constexpr int kMaxKeyBytes = 32;
    static constexpr int kSlots = 1024;

    struct Slot {
        QString text;
        std::uint8_t length = 0xFF; // no text yet
        char key[kMaxKeyBytes];
    };
    std::unique_ptr<Slot[]> m_slots;
    std::size_t m_madeBytes = 0;
};

} // namespace qv
