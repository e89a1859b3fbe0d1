#include "core/model/json.h"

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

// Arrays and objects nested deeper than this are refused before they are built: the documents'
// own forms never come near it, and every later walk over a document (reading, writing, freeing)
// goes one call deeper per level.
constexpr int kJsonNestingLimit = 200;

// Follows the parser through the document so that a failure can name the key path reached: the
// member or item being read when the text went wrong.
class PathTracker {
public:
    bool event(Json::parse_event_t event, const Json &parsed)
    {
        switch (event) {
        case Json::parse_event_t::object_start:
        case Json::parse_event_t::array_start:
            if (m_frames.size() >= std::size_t(kJsonNestingLimit))
                throw JsonReadError(QString(), QStringLiteral("not a JSON document this program reads: it nests "
                                                           "arrays and objects deeper than %1 levels")
                                                .arg(kJsonNestingLimit));
            m_frames.push_back({event == Json::parse_event_t::array_start, {}, false, 0});
            break;
        case Json::parse_event_t::key:
            m_frames.back().key = parsed.get_ref<const std::string &>();
            m_frames.back().inMember = true;
            break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end:
            m_frames.pop_back();
            valueDone();
            break;
        case Json::parse_event_t::value: valueDone(); break;
        }
        return true;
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

private:
    struct Frame {
        bool isArray;
        std::string key; // the member being read, while inMember
        bool inMember;
        qint64 index; // the item being read
    };

    void valueDone()
    {
        if (m_frames.empty())
            return;
        Frame &f = m_frames.back();
        if (f.isArray)
            ++f.index;
        else
            f.inMember = false;
    }

    std::vector<Frame> m_frames;
};

} // namespace

Json parseJsonDocument(const QByteArray &bytes)
{
    PathTracker tracker;
    const Json::parser_callback_t follow = [&tracker](int, Json::parse_event_t event, Json &parsed) {
        return tracker.event(event, parsed);
    };
    try {
        return Json::parse(bytes.constBegin(), bytes.constEnd(), follow);
    } catch (const Json::parse_error &e) {
        // The codec's message names the byte position; drop its "[json.exception...]" prefix.
        QString what = QString::fromUtf8(e.what());
        const qsizetype cut = what.indexOf(QLatin1String("] "));
        if (cut >= 0)
            what = what.mid(cut + 2);
        throw JsonReadError(tracker.path(), QStringLiteral("not a JSON document: ") + what);
    } catch (const Json::out_of_range &) {
        // The codec refuses a number past the largest double ("1e999") while parsing.
        throw JsonReadError(tracker.path(), QStringLiteral("not a JSON document: a number is too large to hold"));
    }
}

QString fromJsonText(const Json &text)
{
    return QString::fromStdString(text.get_ref<const std::string &>());
}

} // namespace qv
