#pragma once

#include <QString>

#include <memory>

namespace qv {

// The outcome of translating an ECMAScript pattern into the PCRE2 dialect.
struct EcmaTranslation {
    bool ok = false;
    QString pcrePattern; // valid when ok
    QString error;       // why the pattern was rejected, when not ok
};

// Translates an ECMAScript regular expression (no flags: case-sensitive, not multi-line, not
// dot-all, no unicode mode, with the web-compatibility grammar) into a PCRE2 pattern for the
// 16-bit library in non-UTF mode, so that both match over the same UTF-16 code units. Every
// character the result contains is spelled out explicitly; nothing keeps a PCRE2-only meaning.
EcmaTranslation translateEcmaPattern(const QString &pattern);

// One search of a compiled pattern over a text.
struct EcmaSearchResult {
    enum class Status { NoMatch, Match, Failed };
    Status status = Status::NoMatch;
    qsizetype start = 0;  // code units, valid for Match
    qsizetype length = 0; // code units, valid for Match
    QString error;        // valid for Failed (a match or depth limit was reached)
};

// A compiled ECMAScript pattern. Immutable once made, so it can be shared between call sites and
// threads; the per-search scratch state lives with the calling thread.
class EcmaRegex {
public:
    ~EcmaRegex();
    EcmaRegex(const EcmaRegex &) = delete;
    EcmaRegex &operator=(const EcmaRegex &) = delete;

    // Translates and compiles; nullptr with *error set when the pattern is rejected.
    static std::shared_ptr<const EcmaRegex> compile(const QString &pattern, QString *error);
    // As compile, but a pattern text compiled before is taken from a bounded process-wide cache.
    static std::shared_ptr<const EcmaRegex> cached(const QString &pattern, QString *error);

    // The leftmost match in the text, as ECMAScript's exec from index 0 finds it.
    EcmaSearchResult search(const QString &text) const;

    const QString &pcrePattern() const { return m_pcrePattern; }

    // Limits that make a runaway search fail instead of hanging the run.
    static constexpr uint32_t kMatchLimit = 10'000'000;
    static constexpr uint32_t kDepthLimit = 1'000'000;
    static constexpr uint32_t kHeapLimitKiB = 64 * 1024;

private:
    EcmaRegex() = default;
    void *m_code = nullptr; // pcre2_code_16
    QString m_pcrePattern;
};

} // namespace qv
