// The built-in demos: their gallery texts, share codes and documents.
#include "services/built_in_demos.h"

#include "core/model/json.h"
#include "core/model/validation.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(BuiltInDemos, AreTheFourDemosInOrderWithTheirSampleFiles)
{
    const std::vector<DemoPipeline> &demos = builtInDemos();
    ASSERT_EQ(demos.size(), 4u);
    const QStringList tracks{QStringLiteral("tracks.csv"), QStringLiteral("tracks.xlsx")};
    const struct {
        QString title;
        QString pipeline;
        QStringList files;
    } expected[] = {
        {QStringLiteral("Spotify Tracks Demo 1"), QStringLiteral("[ETL] Spotify Tracks Demo 1"), tracks},
        {QStringLiteral("Spotify Tracks Demo 2"), QStringLiteral("[ETL] Spotify Tracks Demo 2"), tracks},
        {QStringLiteral("Spotify Tracks Demo 3"), QStringLiteral("[ETL] Spotify Tracks Demo 3"), tracks},
        {QStringLiteral("Generic Sort Group Top10"), QStringLiteral("[ETL] Generic Sort-Group-Top10"), {}},
    };
    for (std::size_t i = 0; i < demos.size(); ++i) {
        const DemoPipeline &demo = demos[i];
        SCOPED_TRACE(demo.title.toStdString());
        EXPECT_EQ(demo.title, expected[i].title);
        EXPECT_EQ(demo.sampleFiles, expected[i].files);

        // The document reads into a shared pipeline that validates, shared as every demo is.
        const SharedPipeline shared = demoSharedPipeline(demo);
        EXPECT_EQ(shared.detail.name, expected[i].pipeline);
        EXPECT_TRUE(validatePipeline(shared.detail));
        EXPECT_TRUE(shared.share.enable);
        EXPECT_EQ(shared.share.inputType, ShareInputType::file);
        EXPECT_EQ(shared.share.rowCount, 100);
        EXPECT_TRUE(shared.share.canClone);
        EXPECT_EQ(shared.share.variables, Json::object());
        // The pipeline repeats the gallery's description, with double quotes for single ones.
        EXPECT_EQ(shared.detail.description, QString(demo.description).replace(u'\'', u'"'));

        // The share code: the Base64 form of the document's id followed by ":1", 12 characters.
        const Json document = parseJsonDocument(demo.document.toUtf8());
        const QString id = QString::fromStdString(document["id"].get<std::string>());
        EXPECT_EQ(id.size(), 6);
        EXPECT_EQ(demo.shareCode.size(), 12);
        EXPECT_EQ(QByteArray::fromBase64(demo.shareCode.toLatin1()), (id + QStringLiteral(":1")).toUtf8());
    }
}

} // namespace
} // namespace qv
