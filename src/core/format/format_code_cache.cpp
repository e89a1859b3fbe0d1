/*
 * Keeps compiled format codes in a thread-local list ordered by use, with a hash from code text to
 * list position. A lookup tries the front of the list, then the hash, and compiles only on a miss.
 * Whatever it finds or makes ends up at the front, and the returned reference points into that
 * node.
 */
#include "core/format/format_code_cache.h"

#include <QHash>

#include <list>
#include <utility>

namespace qv {

namespace {

constexpr int kCapacity = 100;

struct Cache {
    using Entry = std::pair<QString, std::shared_ptr<const CompiledFormatCode>>;
    std::list<Entry> order; // most recently used first
    QHash<QString, std::list<Entry>::iterator> index;
};

Cache &cache()
{
    thread_local Cache c;
    return c;
}

} // namespace

const std::shared_ptr<const CompiledFormatCode> &cachedFormatCode(const QString &code)
{
    Cache &c = cache();
    // A column renders one code again and again: the front entry needs no hashing.
    if (!c.order.empty() && c.order.front().first == code)
        return c.order.front().second;
    auto it = c.index.find(code);
    if (it != c.index.end()) {
        // Relinks the node without copying it, so the iterator held in the index stays valid.
        c.order.splice(c.order.begin(), c.order, it.value());
        return c.order.front().second;
    }
    auto compiled = compileFormatCode(code);
    c.order.emplace_front(code, std::move(compiled));
    c.index.insert(code, c.order.begin());
    if (int(c.order.size()) > kCapacity) {
        // The index entry goes first, while the key can still be read from the node.
        c.index.remove(c.order.back().first);
        c.order.pop_back();
    }
    return c.order.front().second;
}

int formatCodeCacheSize()
{
    return int(cache().order.size());
}

bool formatCodeCacheContains(const QString &code)
{
    return cache().index.contains(code);
}

} // namespace qv
