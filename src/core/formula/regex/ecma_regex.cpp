/*
 * Compiles translated patterns with PCRE2's 16-bit library and searches QString text with them.
 * compile() gets PCRE2 text from translateEcmaPattern and keeps the compiled code in an EcmaRegex,
 * whose destructor frees it; cached() puts a mutex-guarded table in front of that. search() only
 * reads the compiled code and writes to per-thread scratch, so threads can share one EcmaRegex
 * without a lock. A rejected pattern gives nullptr and a message, a broken-off search a Failed
 * result.
 */
#include "core/formula/regex/ecma_regex.h"

// Has to come before the include, because pcre2.h reads it to choose the code unit width.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QHash>
#include <QMutex>

namespace qv {

namespace {

// Scratch state of one thread's searches: limits, the JIT stack and a one-pair match record.
struct SearchScratch {
    pcre2_match_context_16 *context = nullptr;
    pcre2_jit_stack_16 *jitStack = nullptr;
    pcre2_match_data_16 *data = nullptr;

    SearchScratch()
    {
        context = pcre2_match_context_create_16(nullptr);
        pcre2_set_match_limit_16(context, EcmaRegex::kMatchLimit);
        pcre2_set_depth_limit_16(context, EcmaRegex::kDepthLimit);
        pcre2_set_heap_limit_16(context, EcmaRegex::kHeapLimitKiB);
        // Starts at 32 KiB and may grow to 8 MiB. If it can't be made, JIT code runs on its small
        // default stack.
        jitStack = pcre2_jit_stack_create_16(32 * 1024, 8 * 1024 * 1024, nullptr);
        if (jitStack)
            pcre2_jit_stack_assign_16(context, nullptr, jitStack);
        data = pcre2_match_data_create_16(1, nullptr);
    }
    ~SearchScratch()
    {
        pcre2_match_data_free_16(data);
        pcre2_jit_stack_free_16(jitStack);
        pcre2_match_context_free_16(context);
    }
    SearchScratch(const SearchScratch &) = delete;
    SearchScratch &operator=(const SearchScratch &) = delete;
};

SearchScratch &scratch()
{
    // A match writes into these blocks, so two searches running at once must not share them.
    thread_local SearchScratch s;
    return s;
}

QString pcreMessage(int code)
{
    PCRE2_UCHAR16 buffer[256];
    const int n = pcre2_get_error_message_16(code, buffer, 256);
    return n > 0 ? QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), n)
                 : QStringLiteral("error %1").arg(code);
}

} // namespace

EcmaRegex::~EcmaRegex()
{
    pcre2_code_free_16(static_cast<pcre2_code_16 *>(m_code));
}

std::shared_ptr<const EcmaRegex> EcmaRegex::compile(const QString &pattern, QString *error)
{
    const EcmaTranslation t = translateEcmaPattern(pattern);
    if (!t.ok) {
        if (error)
            *error = t.error;
        return nullptr;
    }
    int code = 0;
    PCRE2_SIZE offset = 0;
    // In ECMAScript a back reference to a group that took no part matches the empty string; PCRE2
    // does so only with MATCH_UNSET_BACKREF.
    const uint32_t options = PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_UTF | PCRE2_NEVER_UCP | PCRE2_NEVER_BACKSLASH_C;
    pcre2_code_16 *compiled = pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(t.pcrePattern.utf16()),
                                               PCRE2_SIZE(t.pcrePattern.size()), options, &code, &offset, nullptr);
    if (!compiled) {
        if (error)
            *error = QStringLiteral("unsupported regular expression /%1/: %2").arg(pattern, pcreMessage(code));
        return nullptr;
    }
    pcre2_jit_compile_16(compiled, PCRE2_JIT_COMPLETE); // without JIT the interpreter runs
    std::shared_ptr<EcmaRegex> regex(new EcmaRegex);
    regex->m_code = compiled;
    regex->m_pcrePattern = t.pcrePattern;
    return regex;
}

std::shared_ptr<const EcmaRegex> EcmaRegex::cached(const QString &pattern, QString *error)
{
    struct Entry {
        std::shared_ptr<const EcmaRegex> regex;
        QString error;
    };
    // Bounded so that a column of distinct patterns cannot grow it without end.
    constexpr qsizetype kCapacity = 512;
    static QMutex mutex;
    static QHash<QString, Entry> cache;
    {
        QMutexLocker lock(&mutex);
        const auto it = cache.constFind(pattern);
        if (it != cache.constEnd()) {
            if (!it->regex && error)
                *error = it->error;
            return it->regex;
        }
    }
    // Compiled outside the lock, so a slow pattern doesn't hold up other threads. Two threads may
    // compile the same text; the later insert replaces the earlier entry. Failures are stored with
    // their message too.
    Entry entry;
    entry.regex = compile(pattern, &entry.error);
    if (!entry.regex && error)
        *error = entry.error;
    QMutexLocker lock(&mutex);
    // Clearing drops the table's references only; a regex still held by a caller lives on through
    // its shared_ptr.
    if (cache.size() >= kCapacity)
        cache.clear();
    cache.insert(pattern, entry);
    return entry.regex;
}

EcmaSearchResult EcmaRegex::search(const QString &text) const
{
    EcmaSearchResult result;
    SearchScratch &s = scratch();
    static const char16_t empty[1] = {0};
    const char16_t *subject = text.isEmpty() ? empty : reinterpret_cast<const char16_t *>(text.utf16());
    const int rc = pcre2_match_16(static_cast<const pcre2_code_16 *>(m_code), reinterpret_cast<PCRE2_SPTR16>(subject),
                                  PCRE2_SIZE(text.size()), 0, 0, s.data, s.context);
    if (rc == PCRE2_ERROR_NOMATCH)
        return result;
    // With room for one pair, a pattern with groups returns 0 on success, so only negative codes
    // are failures.
    if (rc < 0) {
        result.status = EcmaSearchResult::Status::Failed;
        result.error = QStringLiteral("regular expression too complex for this text: %1").arg(pcreMessage(rc));
        return result;
    }
    const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer_16(s.data);
    result.status = EcmaSearchResult::Status::Match;
    result.start = qsizetype(ovector[0]);
    result.length = qsizetype(ovector[1] - ovector[0]);
    return result;
}

} // namespace qv
