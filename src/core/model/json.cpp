#include "core/model/json.h"

#include "core/model/json_byte_scan.h"
#include "core/model/json_read_error.h"

#include <vector>

namespace qv {

std::string toJsonText(const QString &text)
{
    const qsizetype n = text.size();
    const QChar *d = text.constData();
    qsizetype i = 0;
    for (; i < n; ++i) {
        if (d[i].isHighSurrogate() && i + 1 < n && d[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (d[i].isSurrogate())
            break;
    }
    if (i == n)
        return text.toStdString();
    QString repaired = text;
    for (qsizetype k = i; k < n; ++k) {
        if (repaired[k].isHighSurrogate() && k + 1 < n && repaired[k + 1].isLowSurrogate()) {
            ++k;
            continue;
        }
        if (repaired[k].isSurrogate())
            repaired[k] = QChar(QChar::ReplacementCharacter);
    }
    return repaired.toStdString();
}

namespace {

// Follows the parser through the document so that a failure can name the key path reached: the
// member or item being read when the text went wrong. It builds nothing, so a second pass over a
// document that failed costs no more than reading its bytes.
class PathTracker {
public:
    bool null() { return valueDone(); }
    bool boolean(bool) { return valueDone(); }
    bool number_integer(Json::number_integer_t) { return valueDone(); }
    bool number_unsigned(Json::number_unsigned_t) { return valueDone(); }
    bool number_float(Json::number_float_t, const std::string &) { return valueDone(); }
    bool string(std::string &) { return valueDone(); }
    bool binary(Json::binary_t &) { return valueDone(); }
    bool start_object(std::size_t)
    {
        m_frames.push_back({false, {}, false, 0});
        return true;
    }
    bool key(std::string &key)
    {
        m_frames.back().key = key;
        m_frames.back().inMember = true;
        return true;
    }
    bool end_object() { return endStructure(); }
    bool start_array(std::size_t)
    {
        m_frames.push_back({true, {}, false, 0});
        return true;
    }
    bool end_array() { return endStructure(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e)
    {
        // The codec refuses a number past the largest double ("1e999") as out of range.
        if (e.id >= 400 && e.id < 500) {
            m_failure = QStringLiteral("a number is too large to hold");
            return false;
        }
        // The codec's message names the byte position; its "[json.exception...]" prefix goes.
        m_failure = QString::fromUtf8(e.what());
        const qsizetype cut = m_failure.indexOf(QLatin1String("] "));
        if (cut >= 0)
            m_failure = m_failure.mid(cut + 2);
        return false;
    }

    QString path() const
    {
        QString out;
        for (const Frame &f : m_frames) {
            if (f.isArray) {
                out += QStringLiteral("[%1]").arg(f.index);
            } else if (f.inMember) {
                if (!out.isEmpty())
                    out += QLatin1Char('.');
                out += QString::fromStdString(f.key);
            }
        }
        return out;
    }
    const QString &failure() const { return m_failure; }

private:
    struct Frame {
        bool isArray;
        std::string key; // the member being read, while inMember
        bool inMember;
        qint64 index; // the item being read
    };

    bool endStructure()
    {
        m_frames.pop_back();
        return valueDone();
    }
    bool valueDone()
    {
        if (m_frames.empty())
            return true;
        Frame &f = m_frames.back();
        if (f.isArray)
            ++f.index;
        else
            f.inMember = false;
        return true;
    }

    std::vector<Frame> m_frames;
    QString m_failure;
};

// The parse of a document the scan has passed.
Json parseScanned(const QByteArray &bytes)
{
    // The plain parse: the codec's parse with a callback looks through an array's items again
    // after each object in it, which made a list of 200,000 columns take minutes.
    try {
        return Json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const Json::parse_error &) {
    } catch (const Json::out_of_range &) {
    }
    // Read again, only to name where the text went wrong.
    PathTracker tracker;
    Json::sax_parse(bytes.constBegin(), bytes.constEnd(), &tracker);
    const QString failure = tracker.failure().isEmpty() ? QStringLiteral("the text is not JSON") : tracker.failure();
    throw JsonReadError(tracker.path(), QStringLiteral("not a JSON document: ") + failure);
}

std::optional<std::vector<JsonListItem>> itemsOf(Json document)
{
    if (!document.is_array())
        return std::nullopt;
    std::vector<JsonListItem> items;
    items.reserve(document.size());
    for (Json &item : document)
        items.emplace_back(std::in_place_index<0>, std::move(item));
    return items;
}

} // namespace

Json parseJsonDocument(const QByteArray &bytes, std::span<const JsonItemLimit> limits)
{
    scanJsonBytes(bytes, limits);
    return parseScanned(bytes);
}

std::optional<std::vector<JsonListItem>> parseJsonList(const QByteArray &bytes,
                                                       std::span<const JsonItemLimit> itemLimits)
{
    const JsonListScan scan = scanJsonList(bytes, itemLimits);
    if (scan.refusals.empty() || !scan.isArray || !scan.plain)
        return itemsOf(parseScanned(bytes));
    // Each item is parsed from its own bytes, the refused ones not at all.
    std::vector<JsonListItem> items;
    items.reserve(scan.items.size());
    auto refusal = scan.refusals.begin();
    for (qsizetype i = 0; i < qsizetype(scan.items.size()); ++i) {
        if (refusal != scan.refusals.end() && refusal->first == i) {
            items.emplace_back(std::in_place_index<1>, refusal->second);
            ++refusal;
            continue;
        }
        const auto [begin, end] = scan.items[std::size_t(i)];
        try {
            items.emplace_back(std::in_place_index<0>,
                               Json::parse(bytes.constBegin() + begin, bytes.constBegin() + end));
        } catch (const Json::exception &) {
            // Not JSON after all: the whole parse names where.
            return itemsOf(parseScanned(bytes));
        }
    }
    return items;
}

QString fromJsonText(const Json &text)
{
    return QString::fromStdString(text.get_ref<const std::string &>());
}

} // namespace qv
