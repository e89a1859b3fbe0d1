/*
 * Finds character boundaries and maps case with ICU, taking a shorter path for ASCII text. QString
 * and icu::UnicodeString both hold UTF-16, so offsets reported by ICU apply to the QString
 * unchanged. Case mapping passes the root locale, which keeps the results independent of the
 * user's settings.
 */
#include "core/formula/unicode_text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace qv {

namespace {

// Stricter than isAscii(): CR LF is one character of two code units, so text with a CR must go to
// the break iterator, while case mapping need not care.
bool isPlainAscii(const QString &text)
{
    // Outside ASCII, and for CR LF, a character can span several code units.
    for (QChar c : text)
        if (c.unicode() > 0x7F || c.unicode() == u'\r')
            return false;
    return true;
}

icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &u)
{
    // The length is passed because ICU's buffer need not end in a null character.
    return QString(reinterpret_cast<const QChar *>(u.getBuffer()), u.length());
}

bool isAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0x7F)
            return false;
    return true;
}

} // namespace

std::vector<int> graphemeBoundaries(const QString &text)
{
    std::vector<int> out;
    out.reserve(size_t(text.size()) + 1);
    if (isPlainAscii(text)) {
        for (int i = 0; i <= int(text.size()); ++i)
            out.push_back(i);
        return out;
    }
    // Made once per thread: creating a break iterator loads rules.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // A failure leaves the pointer null for the rest of the thread, and each code unit then
        // counts as a character.
        return U_SUCCESS(status) ? std::move(it) : nullptr;
    }();
    if (!iterator) {
        for (int i = 0; i <= int(text.size()); ++i)
            out.push_back(i);
        return out;
    }
    // The iterator refers to this string instead of copying it, so it must outlive the loop. "e",
    // U+0301, "x" gives the offsets 0, 2, 3.
    const icu::UnicodeString u = toIcu(text);
    iterator->setText(u);
    for (int32_t p = iterator->first(); p != icu::BreakIterator::DONE; p = iterator->next())
        out.push_back(int(p));
    if (out.empty() || out.back() != int(text.size()))
        out.push_back(int(text.size()));
    return out;
}

QString unicodeUpper(const QString &text)
{
    // ASCII letters map to ASCII letters alone under the default mapping.
    if (isAscii(text)) {
        QString out(text.size(), Qt::Uninitialized);
        QChar *d = out.data();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            d[i] = QChar(c >= u'a' && c <= u'z' ? char16_t(c - 32) : c);
        }
        return out;
    }
    icu::UnicodeString u = toIcu(text);
    // Full mapping can change the length, as when "ß" becomes "SS", so the result is sized from
    // ICU's string and not from the input.
    u.toUpper(icu::Locale::getRoot());
    return fromIcu(u);
}

QString unicodeLower(const QString &text)
{
    if (isAscii(text)) {
        QString out(text.size(), Qt::Uninitialized);
        QChar *d = out.data();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            d[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
        }
        return out;
    }
    icu::UnicodeString u = toIcu(text);
    u.toLower(icu::Locale::getRoot());
    return fromIcu(u);
}

} // namespace qv
