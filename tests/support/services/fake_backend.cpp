/*
 * Serves the v1 REST routes from memory. answer() splits the path into decoded segments, checks
 * the Bearer token and then tries the routes in turn; what matches none of them gets 404. The
 * state is the public members, which a test can fill or read directly and which the routes change
 * in place, so a created pipeline shows up in the next list. A shared pipeline is found by a
 * temporary code, made by the share route and mapped to an id, or by its own uid, but copying it
 * needs the temporary code.
 */
#include "support/services/fake_backend.h"

#include <QRandomGenerator>

#include <cstring>

namespace qv::test {

namespace {

// Checked by the create route alone: with 9999 pipelines stored one more is accepted, with 10000
// the answer is 400. addPipeline() does not look at it.
constexpr qsizetype kMaxPipelines = 10000;

// Draws from the global random generator, so ids and codes differ between runs and a test has to
// take them from the answer. The alphabet must be non-empty Latin-1: bounded(n) gives 0 to n - 1,
// thus 0 to 35 for the 36 lower-case letters and digits.
QString madeUp(int length, const char *alphabet)
{
    const int n = int(strlen(alphabet));
    QString out;
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(n)]);
    return out;
}

FakeJson recordJson(const FakeBackend::StoredPipeline &p)
{
    return FakeJson{{"id", p.id.toStdString()}, {"uid", p.uid.toStdString()}, {"data", p.data}};
}

// Stands in when a shared pipeline is read and shareSettings holds no record for it. A GET of the
// share record itself does not use it and answers 404 in that case.
FakeJson defaultShare()
{
    return FakeJson{{"enable", false},
                    {"inputType", "file"},
                    {"rowCount", 100},
                    {"variables", FakeJson::object()},
                    {"canClone", true}};
}

} // namespace

// `data` may refer into `pipelines` itself, as when a shared pipeline is copied: the new record is
// built in full before append() can move the elements. Pointers obtained from pipeline() must not
// be used after this call.
QString FakeBackend::addPipeline(const QString &id, const FakeJson &data, const QString &uid)
{
    pipelines.append(StoredPipeline{id, uid.isEmpty() ? madeUp(8, "abcdefghijklmnopqrstuvwxyz0123456789") : uid, data});
    return id;
}

// Gives the first match, or null. The pointer leads into the list and holds only until the list
// changes.
const FakeBackend::StoredPipeline *FakeBackend::pipeline(const QString &id) const
{
    for (const StoredPipeline &p : pipelines)
        if (p.id == id)
            return &p;
    return nullptr;
}

// The header's name is matched in either case but the scheme exactly: "Bearer abc" gives "abc",
// while a missing header or another scheme gives an empty text.
QString FakeBackend::bearer(const LoggedRequest &request) const
{
    const QByteArray value = request.header("Authorization").value_or(QByteArray());
    return value.startsWith("Bearer ") ? QString::fromUtf8(value.mid(7)) : QString();
}

// Looks for "share" in the third segment before the fourth, in the same order as answer(), so that
// both read a path alike. Other paths come back as sent, cut to 80 characters.
QString FakeBackend::routeOf(const QString &encodedPath) const
{
    const QStringList s = segments(encodedPath);
    if (s.size() == 3 && s[1] == u"pipelines" && s[2] != u"share")
        return QStringLiteral("/v1/pipelines/{id}");
    if (s.size() == 4 && s[1] == u"pipelines" && s[2] == u"share")
        return QStringLiteral("/v1/pipelines/share/{code}");
    if (s.size() == 4 && s[1] == u"pipelines" && s[3] == u"share")
        return QStringLiteral("/v1/pipelines/{id}/share");
    if (s.size() == 3 && (s[1] == u"runtimes" || s[1] == u"share"))
        return QStringLiteral("/v1/%1/{id}").arg(s[1]);
    return encodedPath.left(80);
}

// Gives one result per input, in the same order. By default the text "hi" becomes "answer: hi",
// and an input without a string "text" is not refused but gets the bare prefix. A replacement
// function receives the input as it came.
FakeHttpService::Answer FakeBackend::autofill(const LoggedRequest &request)
{
    const FakeJson body = request.json();
    if (!body.is_object() || !body.contains("inputs") || !body["inputs"].is_array())
        return json(400, FakeJson{{"message", "inputs must be an array"}});
    FakeJson results = FakeJson::array();
    for (const FakeJson &input : body["inputs"]) {
        const QString text = input.is_object() && input.contains("text") && input["text"].is_string()
            ? QString::fromStdString(input["text"].get<std::string>())
            : QString();
        results.push_back((autofillAnswer ? autofillAnswer(input) : QStringLiteral("answer: ") + text).toStdString());
    }
    return json(200, FakeJson{{"results", results}});
}

FakeHttpService::Answer FakeBackend::answer(const LoggedRequest &request)
{
    const QStringList s = segments(request.path);
    const QByteArray &m = request.method;
    // Only the GET of a shared pipeline is exempt from the token; the POST on the same path, which
    // makes a copy, is not.
    const bool sharedRead = m == "GET" && s.size() == 4 && s[1] == u"pipelines" && s[2] == u"share";
    if (requireToken && !sharedRead && !validTokens.contains(bearer(request)))
        return json(401, FakeJson{{"message", "Unauthorized"}});
    const Answer notFound = text(404, "Not Found");
    // From here on s[0] and s[1] exist, so the routes below can test s[1] without a size check.
    if (s.size() < 2 || s[0] != u"v1")
        return notFound;
    // A body that is not JSON fails is_object(), so it ends in the routes' 400 answers. The
    // contains() tests must stay ahead of the [] reads, because [] with a missing key is undefined
    // on a const JSON object.
    const FakeJson body = request.json();

    if (s.size() == 2 && s[1] == u"accounts" && m == "POST") {
        if (!body.is_object() || !body.contains("token") || !body["token"].is_string())
            return json(400, FakeJson{{"message", "token must be a string"}});
        registeredTokens.append(QString::fromStdString(body["token"].get<std::string>()));
        return json(200, FakeJson::object());
    }
    if (s.size() == 3 && s[1] == u"accounts" && s[2] == u"me") {
        if (!accountExists)
            return notFound;
        if (m == "GET")
            return json(200, FakeJson{{"email", tokenEmails.value(bearer(request), accountEmail).toStdString()},
                                      {"pro", accountPro}});
        if (m == "DELETE") {
            accountExists = false;
            pipelines.clear();
            return json(200, FakeJson::object());
        }
        return notFound;
    }
    if (s.size() == 2 && s[1] == u"autofill" && m == "POST")
        return autofill(request);
    if (s.size() == 2 && s[1] == u"imagen" && m == "POST") {
        if (!body.is_object() || !body.contains("input"))
            return json(400, FakeJson{{"message", "input is required"}});
        // Counted up before use, so the first picture is u1.jpg and repeated requests get
        // different addresses.
        ++m_images;
        return json(200, FakeJson{{"url", QStringLiteral("%1/u%2.jpg").arg(imageBaseUrl).arg(m_images).toStdString()}});
    }

    if (s[1] == u"pipelines") {
        if (s.size() == 2 && m == "GET") {
            // Starts as an array because a default JSON value is null, and an empty store has to
            // answer [].
            FakeJson list = FakeJson::array();
            for (const StoredPipeline &p : pipelines)
                list.push_back(recordJson(p));
            return json(200, list);
        }
        if (s.size() == 2 && m == "POST") {
            if (!body.is_object() || !body.contains("id") || !body["id"].is_string() || !body.contains("data")
                || !body["data"].is_object())
                return json(400, FakeJson{{"message", "id and data are required"}});
            const QString id = QString::fromStdString(body["id"].get<std::string>());
            if (pipeline(id))
                return json(409, FakeJson{{"message", "a pipeline with this id exists"}});
            if (pipelines.size() >= kMaxPipelines)
                return json(400, FakeJson{{"message", "too many pipelines"}});
            addPipeline(id, body["data"]);
            return json(200, recordJson(pipelines.last()));
        }
        if (s.size() == 4 && s[2] == u"share") {
            const QString code = s[3];
            if (m == "GET") {
                // A temporary code wins over a uid. If its pipeline has been deleted, the id is
                // still set, so the uid search is skipped and the answer is 404.
                QString id = temporaryCodes.value(code);
                for (const StoredPipeline &p : pipelines)
                    if (id.isEmpty() && p.uid == code)
                        id = p.id;
                const StoredPipeline *p = pipeline(id);
                if (!p)
                    return notFound;
                // The uid goes into a copy, so the stored data stays as it was sent. The data has
                // to be an object or null, since [] with a key throws on other JSON values.
                FakeJson data = p->data;
                data["uid"] = p->uid.toStdString();
                return json(200, FakeJson{{"data", data}, {"share", shareSettings.value(p->id, defaultShare())}});
            }
            if (m == "POST") {
                const StoredPipeline *p = pipeline(temporaryCodes.value(code));
                if (!p)
                    return notFound;
                const QString copy = madeUp(6, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
                addPipeline(copy, p->data);
                return json(200, FakeJson{{"id", copy.toStdString()}});
            }
            return notFound;
        }
        if (s.size() == 4 && s[3] == u"share" && m == "POST") {
            if (!pipeline(s[2]))
                return notFound;
            // Each call adds another code and leaves the earlier ones for the same pipeline
            // working.
            const QString code = madeUp(5, "abcdefghijklmnopqrstuvwxyz0123456789");
            temporaryCodes.insert(code, s[2]);
            return json(200, FakeJson{{"token", code.toStdString()}});
        }
        if (s.size() == 3) {
            const QString id = s[2];
            for (qsizetype i = 0; i < pipelines.size(); ++i) {
                if (pipelines[i].id != id)
                    continue;
                if (m == "POST") {
                    if (!body.is_object())
                        return json(400, FakeJson{{"message", "the pipeline must be an object"}});
                    // Replaces the data as a whole; id, uid and place in the list stay, even if
                    // the body names another id.
                    pipelines[i].data = body;
                    return json(200, recordJson(pipelines[i]));
                }
                if (m == "DELETE") {
                    // The return below ends the loop right after the removal, so the index is not
                    // used on the shortened list.
                    pipelines.removeAt(i);
                    runtimes.remove(id);
                    shareSettings.remove(id);
                    return json(200, FakeJson::object());
                }
            }
        }
        return notFound;
    }

    if (s.size() == 3 && (s[1] == u"runtimes" || s[1] == u"share")) {
        // Both kinds of record share this code and differ only in the map. The id need not belong
        // to a stored pipeline, and a POST replaces an earlier record.
        QHash<QString, FakeJson> &records = s[1] == u"runtimes" ? runtimes : shareSettings;
        const QString id = s[2];
        if (m == "GET")
            return records.contains(id) ? json(200, records.value(id)) : notFound;
        if (m == "POST") {
            if (!body.is_object())
                return json(400, FakeJson{{"message", "the record must be an object"}});
            records.insert(id, body);
            return json(200, FakeJson::object());
        }
    }
    return notFound;
}

} // namespace qv::test
