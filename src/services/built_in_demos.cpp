/*
 * Builds the list of demo pipelines from JSON documents carried in the application's resources.
 * Each document is read as text once, when the list is first asked for, and its share code is
 * worked out from the id inside it. Parsing into a pipeline record waits until
 * demoSharedPipeline() is called, so a document that cannot be read does not stop the list from
 * being built.
 */
#include "services/built_in_demos.h"

#include "core/model/json.h"

#include <QFile>

namespace qv {

namespace {

QString readDocument(const QString &name)
{
    // The ":/" prefix makes this a Qt resource path: "spotify_tracks_1" is read from
    // ":/assets/demos/spotify_tracks_1.json". A document that cannot be opened comes back as an
    // empty string, without an error.
    QFile file(QStringLiteral(":/assets/demos/") + name + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The backend serves a demo under the Base64 form of its id followed by ":1".
QString shareCodeOf(const QString &document)
{
    // Stays empty when the document does not parse or has no text "id"; the code is then made from
    // ":1" alone. With the id "abc" the text is "abc:1" and the code "YWJjOjE=".
    QString id;
    try {
        const Json json = parseJsonDocument(document.toUtf8());
        // The order of the tests matters: json is const, so operator[] cannot add a missing key
        // and may be used only once contains() has found it.
        if (json.is_object() && json.contains("id") && json["id"].is_string())
            id = QString::fromStdString(json["id"].get<std::string>());
    } catch (const std::exception &) { }
    return QString::fromLatin1((id + QStringLiteral(":1")).toUtf8().toBase64());
}

DemoPipeline demo(QString title, QString description, const QString &documentName, QStringList sampleFiles)
{
    DemoPipeline d;
    d.title = std::move(title);
    d.description = std::move(description);
    d.document = readDocument(documentName);
    // Needs the document set just above, because the code comes from its id.
    d.shareCode = shareCodeOf(d.document);
    d.sampleFiles = std::move(sampleFiles);
    return d;
}

std::vector<DemoPipeline> makeDemos()
{
    const QStringList tracks{QStringLiteral("tracks.csv"), QStringLiteral("tracks.xlsx")};
    std::vector<DemoPipeline> demos;
    demos.push_back(demo(QStringLiteral("Spotify Tracks Demo 1"),
                         QStringLiteral("This pipeline automatically organizes tracks by genre. Each genre will be "
                                        "displayed in a separate sheet containing the 30 most popular tracks."),
                         QStringLiteral("spotify_tracks_1"), tracks));
    demos.push_back(demo(QStringLiteral("Spotify Tracks Demo 2"),
                         QStringLiteral("This pipeline calculates the percentage of popular tracks (popularity >= "
                                        "70) out of all tracks for each genre. The results are then sorted by the "
                                        "calculated popularity in descending order and returned in percentage "
                                        "format."),
                         QStringLiteral("spotify_tracks_2"), tracks));
    demos.push_back(demo(QStringLiteral("Spotify Tracks Demo 3"),
                         QStringLiteral("This pipeline will create a random playlist matching your input energy "
                                        "level and count."),
                         QStringLiteral("spotify_tracks_3"), tracks));
    demos.push_back(demo(QStringLiteral("Generic Sort Group Top10"),
                         QStringLiteral("This pipeline sorts your data by a numerical column (like 'popularity') and "
                                        "groups it by a text column (like 'playlist_genre'). It then keeps only the "
                                        "top 10 entries within each group.  Make sure you map right columns contain "
                                        "'sort_by' and 'group_by' information. All other data will be included in "
                                        "the final output."),
                         QStringLiteral("generic_sort_group_top10"), {}));
    return demos;
}

} // namespace

const std::vector<DemoPipeline> &builtInDemos()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const std::vector<DemoPipeline> demos = makeDemos();
    return demos;
}

SharedPipeline demoSharedPipeline(const DemoPipeline &demo)
{
    // Parses anew on each call, so every caller gets a record of its own to change.
    return readSharedPipelineDocument(demo.document.toUtf8());
}

} // namespace qv
