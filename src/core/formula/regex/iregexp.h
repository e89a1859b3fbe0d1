#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace qv {

// An interoperable regular expression (the I-Regexp subset: literals, ".", classes, Unicode
// general categories, groups, alternation and quantifiers), matched over Unicode code points.
class IRegexp {
public:
    ~IRegexp();
    IRegexp(const IRegexp &) = delete;
    IRegexp &operator=(const IRegexp &) = delete;

    // The PCRE2 (UTF-16 mode) form of a conforming pattern, or nothing for a pattern outside the
    // subset (ECMAScript or PCRE2 syntax beyond it included).
    static std::optional<QString> translate(const QString &pattern);
    // A compiled pattern from a bounded cache, or nullptr for a pattern outside the subset.
    static std::shared_ptr<const IRegexp> cached(const QString &pattern);

    // True when the whole text matches.
    bool matches(const QString &text) const;
    // True when some substring of the text matches.
    bool searches(const QString &text) const;

private:
    IRegexp() = default;
    void *m_whole = nullptr; // pcre2_code_16, anchored at both ends
    void *m_part = nullptr;  // pcre2_code_16, unanchored
};

} // namespace qv
