#include "core/model/json_byte_scan.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace qv {

namespace {

// Arrays and objects nested deeper than this are refused before they are built: the documents'
// own forms never come near it, and every later walk over a document (reading, writing, freeing)
// goes one call deeper per level.
constexpr int kJsonNestingLimit = 200;

[[noreturn]] void refuseDeepNesting()
{
    throw JsonReadError(QString(),
                        QStringLiteral("not a JSON document this program reads: it nests arrays and "
                                       "objects deeper than %1 levels")
                            .arg(kJsonNestingLimit));
}

// One watched path, as the scan compares it: a member name, or any item of an array.
struct Step {
    bool anyItem;
    std::string name;
};

class ByteScanner {
public:
    // In a list scan every path is taken from each item of the top-level array, and a breach is
    // kept by item instead of thrown.
    ByteScanner(QByteArrayView bytes, std::span<const JsonItemLimit> limits, JsonListScan *list)
        : m_begin(bytes.data()), m_end(bytes.data() + bytes.size()), m_limits(limits), m_list(list)
    {
        Q_ASSERT(limits.size() <= 32);
        for (const JsonItemLimit &limit : limits) {
            std::vector<Step> steps;
            if (list)
                steps.push_back({true, {}});
            for (const std::string &name : limit.path)
                steps.push_back({name == JsonItemLimit::kAnyItem, name});
            m_steps.push_back(std::move(steps));
        }
        m_all = limits.empty() ? 0 : std::uint32_t(0xFFFFFFFFu >> (32 - limits.size()));
    }

    void run();

private:
    struct Frame {
        bool isArray = false;
        bool expectKey = false;    // an object's next string is a member name
        bool awaitingItem = false; // an array's next value begins an item
        std::uint32_t watched = 0; // limits whose path leads to this container
        std::uint32_t counted = 0; // of those, the limits of this very array
        std::uint32_t next = 0;    // of those, the limits whose path leads through the value being read
        std::size_t items = 0;     // items begun, of an array
    };

    void open(bool isArray);
    void close(const char *at);
    void comma(const char *at);
    void valueBegins(const char *at);
    void memberName(const char *begin, const char *end, bool escaped);
    void breach(std::size_t limit, std::size_t items);
    QString pathTo(std::size_t limit) const;

    const char *const m_begin;
    const char *const m_end;
    std::span<const JsonItemLimit> m_limits;
    JsonListScan *m_list;
    std::vector<std::vector<Step>> m_steps; // per limit
    std::uint32_t m_all = 0;
    int m_depth = 0;
    bool m_rootSeen = false;
    bool m_afterItem = false;                          // in a list, the item being read has ended
    std::array<Frame, kJsonNestingLimit + 1> m_frames; // [1..m_depth]
};

void ByteScanner::run()
{
    const char *end = m_end;
    for (const char *p = m_begin; p < end; ++p) {
        switch (*p) {
        case '\0':
            // The codec's input ends at a NUL byte outside strings, whatever follows.
            end = p;
            break;
        case '"': {
            const char *const text = p + 1;
            bool escaped = false;
            for (++p; p < end && *p != '"'; ++p) {
                if (*p == '\\') {
                    escaped = true;
                    ++p;
                }
            }
            if (p >= end) {
                p = end - 1; // an unterminated string: the parse says so
                break;
            }
            Frame *f = m_depth > 0 ? &m_frames[std::size_t(m_depth)] : nullptr;
            if (f && !f->isArray && f->expectKey) {
                f->expectKey = false;
                if (f->watched)
                    memberName(text, p, escaped);
            } else {
                valueBegins(text - 1);
                if (m_list && m_depth == 1)
                    m_afterItem = true;
            }
            break;
        }
        case '[':
        case '{':
            valueBegins(p);
            open(*p == '[');
            break;
        case ']':
        case '}': close(p); break;
        case ',': comma(p); break;
        case ':':
            // Only a member name is followed by one; in the list or after it, nothing is.
            if (m_list && m_depth <= 1)
                m_list->plain = false;
            break;
        case ' ':
        case '\t':
        case '\n':
        case '\r':
            // A blank after a list item ends it (a number or a literal has no other end).
            if (m_list && m_depth == 1 && !m_frames[1].awaitingItem)
                m_afterItem = true;
            break;
        default: // a number, true, false or null
            valueBegins(p);
        }
    }
    if (m_list && m_depth > 0)
        m_list->plain = false; // the list is not closed
}

void ByteScanner::open(bool isArray)
{
    const std::uint32_t watched = m_depth == 0 ? m_all : m_frames[std::size_t(m_depth)].next;
    if (++m_depth > kJsonNestingLimit)
        refuseDeepNesting();
    if (m_depth == 1 && m_list)
        m_list->isArray = isArray;
    Frame &f = m_frames[std::size_t(m_depth)];
    f = Frame{isArray, !isArray, isArray, watched, 0, 0, 0};
    if (!isArray || !watched)
        return;
    const std::size_t at = std::size_t(m_depth - 1); // the step this array's items take
    for (std::size_t i = 0; i < m_steps.size(); ++i) {
        if (!(watched & (1u << i)))
            continue;
        if (m_steps[i].size() == at)
            f.counted |= 1u << i;
        else if (m_steps[i][at].anyItem)
            f.next |= 1u << i;
    }
}

void ByteScanner::close(const char *at)
{
    if (m_depth == 0) {
        if (m_list)
            m_list->plain = false;
        return; // a stray bracket: the parse says so
    }
    Frame &f = m_frames[std::size_t(m_depth)];
    if (m_list && m_depth == 1 && f.isArray) {
        if (f.awaitingItem && f.items > 0)
            m_list->plain = false; // a comma before the closing bracket
        if (!m_list->items.empty() && m_list->items.back().second < 0)
            m_list->items.back().second = at - m_begin;
    }
    for (std::size_t i = 0; f.counted && i < m_steps.size(); ++i) {
        if ((f.counted & (1u << i)) && f.items > m_limits[i].maxItems)
            breach(i, f.items);
    }
    if (--m_depth == 1 && m_list)
        m_afterItem = true;
}

void ByteScanner::comma(const char *at)
{
    if (m_depth == 0) {
        if (m_list)
            m_list->plain = false;
        return;
    }
    Frame &f = m_frames[std::size_t(m_depth)];
    if (!f.isArray) {
        f.expectKey = true;
        f.next = 0;
        return;
    }
    if (m_list && m_depth == 1) {
        if (f.awaitingItem)
            m_list->plain = false; // an empty item
        else if (!m_list->items.empty())
            m_list->items.back().second = at - m_begin;
        m_afterItem = false;
    }
    f.awaitingItem = true;
}

void ByteScanner::valueBegins(const char *at)
{
    if (m_depth == 0) {
        // Anything after the list itself is something the parse refuses (a value that is no list
        // is parsed whole, so its own characters do not matter).
        if (m_list && m_rootSeen)
            m_list->plain = false;
        m_rootSeen = true;
        return;
    }
    Frame &f = m_frames[std::size_t(m_depth)];
    if (!f.isArray)
        return;
    if (!f.awaitingItem) {
        // The rest of a number or a literal, or in a list a second value without its comma.
        if (m_list && m_depth == 1 && m_afterItem)
            m_list->plain = false;
        return;
    }
    f.awaitingItem = false;
    ++f.items;
    if (m_list && m_depth == 1)
        m_list->items.emplace_back(at - m_begin, -1);
}

void ByteScanner::memberName(const char *begin, const char *end, bool escaped)
{
    std::string decoded;
    std::string_view name(begin, std::size_t(end - begin));
    if (escaped) {
        // A name written with escapes reads as the codec decodes it.
        try {
            decoded = Json::parse(begin - 1, end + 1).get<std::string>();
        } catch (const std::exception &) {
            return; // a bad escape: the parse says so
        }
        name = decoded;
    }
    Frame &f = m_frames[std::size_t(m_depth)];
    const std::size_t at = std::size_t(m_depth - 1);
    f.next = 0;
    for (std::size_t i = 0; i < m_steps.size(); ++i) {
        if ((f.watched & (1u << i)) && m_steps[i].size() > at && !m_steps[i][at].anyItem && m_steps[i][at].name == name)
            f.next |= 1u << i;
    }
}

void ByteScanner::breach(std::size_t limit, std::size_t items)
{
    JsonReadError error(pathTo(limit), m_limits[limit].refusal(items));
    if (!m_list)
        throw error;
    const qsizetype item = qsizetype(m_frames[1].items) - 1;
    if (m_list->refusals.empty() || m_list->refusals.back().first != item)
        m_list->refusals.emplace_back(item, std::move(error));
}

// The path of the array the limit watches, as read errors name it ("stages", "[3].data.stages"),
// taken from the frames that lead to it: an item step is the index of the item being read.
QString ByteScanner::pathTo(std::size_t limit) const
{
    QString path;
    const std::vector<Step> &steps = m_steps[limit];
    for (std::size_t k = m_list ? 1 : 0; k < steps.size(); ++k) {
        if (steps[k].anyItem) {
            path += QStringLiteral("[%1]").arg(qulonglong(m_frames[k + 1].items - 1));
        } else {
            if (!path.isEmpty())
                path += QLatin1Char('.');
            path += QString::fromStdString(steps[k].name);
        }
    }
    return path;
}

} // namespace

void scanJsonBytes(QByteArrayView bytes, std::span<const JsonItemLimit> limits)
{
    ByteScanner(bytes, limits, nullptr).run();
}

JsonListScan scanJsonList(QByteArrayView bytes, std::span<const JsonItemLimit> itemLimits)
{
    JsonListScan scan;
    ByteScanner(bytes, itemLimits, &scan).run();
    return scan;
}

} // namespace qv
