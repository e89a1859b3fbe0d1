/*
 * Sets up the gallery scenes that follow one tutorial, from an empty input through a sort and a
 * top 10 per genre to the finished run. The scenes draw on one sample pipeline, built as far as
 * the step needs, and show it in the editor, a stage's settings, the matching page or the run
 * dialog. The two run scenes also load tracks.csv and match its columns to the pipeline's input.
 * Column ids link the parts, so the input, stages and output must use the same ones.
 */
#include "gallery_tutorial_scenes.h"
#include "gallery_events.h"

#include "gallery_home_scenes.h"
#include "gallery_run_dialog_scenes.h"

#include "app/editor/output_list.h"
#include "app/editor/pipeline_editor.h"
#include "app/editor/stage_settings_page.h"
#include "core/model/group_config.h"
#include "core/model/sort_config.h"
#include "platform/channel/detached_task.h"
#include "services/ui/sample_gallery_page.h"
#include "tables/import/input_source.h"
#include "tables/ui/column_matching_page.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/kit/floating_add_button.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/tabbed_page_scaffold.h"

#include <QCoreApplication>

#include <memory>

namespace qv::dev {
namespace {

// The ids are those of the demos over the same file.
const char *const kGenre = "pLGen4";
// The input column and the sort condition share this id, and the output lists it too.
const char *const kPopularity = "tRkPp3";

// The column names matter as much as the ids, since matchedTracks pairs them with the headers of
// tracks.csv by name.
QList<ColumnDefinition> trackColumns()
{
    const struct {
        const char *name;
        ColumnType type;
        const char *id;
    } columns[] = {{"track_name", ColumnType::text, "tRkNm1"},        {"track_artist", ColumnType::text, "tRkAr2"},
                   {"track_popularity", ColumnType::number, kPopularity}, {"playlist_genre", ColumnType::text, kGenre},
                   {"playlist_subgenre", ColumnType::text, "pLSub5"},  {"energy", ColumnType::number, "eNrgy6"}};
    QList<ColumnDefinition> out;
    for (const auto &c : columns)
        out << ColumnDefinition(QString::fromLatin1(c.name), c.type, QString::fromLatin1(c.id));
    return out;
}

// Has to run before topTenPerGenre, which takes rows in the order it finds them.
Stage sortByPopularity()
{
    SortConfig sort;
    sort.conditions = {SortCondition{QString::fromLatin1(kPopularity), false}};
    Stage s;
    s.name = QStringLiteral("Sort by popularity");
    s.type = StageType::sort;
    s.config = sort;
    return s;
}

// Keeps up to ten rows for each genre. The config names no column to rank by, so "top" depends on
// the sort stage placed before it: with 25 tracks in a genre, the ten most popular stay.
Stage topTenPerGenre()
{
    GroupConfig group;
    group.mode = GroupMode::topn;
    group.byColumns = {QString::fromLatin1(kGenre)};
    group.limit = 10;
    Stage s;
    s.name = QStringLiteral("Top 10 per genre");
    s.type = StageType::group;
    s.config = group;
    return s;
}

// The tutorial's pipeline as it stands after `step`: 1 the input, 2 the stages, 3 the output.
std::shared_ptr<Pipeline> tutorialPipeline(int step)
{
    auto p = std::make_shared<Pipeline>();
    p->id = QStringLiteral("tutorial");
    p->name = QStringLiteral("Top 10 per genre");
    p->description = QStringLiteral("The ten most popular tracks of every genre, one sheet per genre.");
    p->input.columns = trackColumns();
    // Steps build on each other: 3 has the stages as well as the output. Steps 0 and 1 give the
    // same pipeline, with the input columns only.
    if (step >= 2)
        p->stages = {sortByPopularity(), topTenPerGenre()};
    if (step >= 3) {
        ExportSpec xlsx(mainTableName(), QStringLiteral("xlsx"));
        xlsx.fileName = QStringLiteral("top10");
        // The text becomes =COLUMN("pLGen4"), and the flag below marks it as a formula, not a
        // literal name. The sheet name thus follows the genre of the rows, which gives one sheet
        // per genre.
        xlsx.sheetName = QStringLiteral("=COLUMN(\"%1\")").arg(QString::fromLatin1(kGenre));
        xlsx.sheetNameFormula = true;
        // Four of the six input columns are written, in this order; the subgenre and energy are
        // left out.
        for (const char *id : {"tRkNm1", "tRkAr2", kPopularity, kGenre})
            xlsx.configs.append(ExportColumnConfig(QString::fromLatin1(id)));
        p->exports = {xlsx};
    }
    return p;
}

// The run record of tracks.csv with its columns matched to the input by name, and the loaded file.
std::pair<std::shared_ptr<RuntimeRecord>, std::shared_ptr<InputSource>> matchedTracks(const Pipeline &pipeline)
{
    // If the asset cannot be read, matching goes on with empty content instead of stopping the
    // scene.
    return matchedCsv(applicationAsset(QStringLiteral("tracks.csv")).value_or(QByteArray()), pipeline);
}

QCoro::Task<void> openAndForget(QWidget *context, bool wide, QWidget *screen)
{
    auto opened = openScreen(context, wide, screen);
    co_await opened;
}

// The stage settings page of stage `index` over the editor, on its "Stage settings" tab.
void openTutorialStage(Navigator *nav, bool wide, int index)
{
    // `index` counts the stages of step 2, 0 for the sort and 1 for the top 10. It is not checked,
    // so no other value may be passed.
    PipelineEditor *editor = showGalleryEditor(nav, wide, 1, tutorialPipeline(2));
    StageSettingsPage::Fields f;
    f.stage = editor->pipeline()->stages[index];
    // The schema is taken from the editor's pipeline, because the functions that build the stages
    // do not fill it in. The layout flag is set after this copy, which would otherwise overwrite
    // it.
    f.stageContext = editor->pipeline()->stages[index].schemaContext;
    f.stageContext.wideLayout = wide;
    f.initialTab = 1;
    runDetached(openAndForget(editor, wide, new StageSettingsPage(f)));
}

} // namespace

std::vector<std::pair<QString, GalleryScene>> tutorialGalleryScenes()
{
    return {
        {QStringLiteral("tutorial-load-columns"),
         [](Navigator *nav, QWidget *, bool wide) {
             // The add menu of the still empty input, where loading the columns from a file starts.
             auto empty = tutorialPipeline(0);
             // Step 0 still comes with its columns, so they are removed here to get the empty
             // input.
             empty->input.columns.clear();
             PipelineEditor *editor = showGalleryEditor(nav, wide, 0, empty);
             // The floating button is clicked in the narrow layout only, and only if the page has
             // one.
             if (!wide && editor->scaffold()->addButton())
                 editor->scaffold()->addButton()->click();
         }},
        {QStringLiteral("tutorial-input"),
         [](Navigator *nav, QWidget *, bool wide) { showGalleryEditor(nav, wide, 0, tutorialPipeline(1)); }},
        {QStringLiteral("tutorial-stage-types"),
         [](Navigator *nav, QWidget *, bool wide) {
             // The pipeline has no stages yet, as when the first one is about to be added. The
             // chosen type is ignored.
             PipelineEditor *editor = showGalleryEditor(nav, wide, 1, tutorialPipeline(1));
             runDetached(showStageTypeSelector(editor, wide, [](StageType) {}));
         }},
        {QStringLiteral("tutorial-sort"),
         [](Navigator *nav, QWidget *, bool wide) { openTutorialStage(nav, wide, 0); }},
        {QStringLiteral("tutorial-top-n"),
         [](Navigator *nav, QWidget *, bool wide) { openTutorialStage(nav, wide, 1); }},
        {QStringLiteral("tutorial-output"),
         [](Navigator *nav, QWidget *, bool wide) {
             PipelineEditor *editor = showGalleryEditor(nav, wide, 2, tutorialPipeline(3));
             // Opens the first and only output of step 3. Without an output list in the editor,
             // the scene stays on the plain page.
             if (auto *list = editor->findChild<OutputList *>())
                 list->editExport(0);
         }},
        {QStringLiteral("tutorial-matching"),
         [](Navigator *, QWidget *context, bool wide) {
             std::shared_ptr<Pipeline> pipeline = tutorialPipeline(3);
             auto [record, source] = matchedTracks(*pipeline);
             RunPageValues v{pipeline, record, source, wide, nullptr};
             runDetached(openAndForget(context, wide, new ColumnMatchingPage(v, {})));
         }},
        {QStringLiteral("tutorial-run-done"),
         [](Navigator *nav, QWidget *, bool wide) {
             std::shared_ptr<Pipeline> pipeline = tutorialPipeline(3);
             // The home page is opened first and given time to settle, because the run dialog uses
             // it as its context. It gets a copy of the pipeline, while the run works on the
             // shared one.
             QWidget *home = openGalleryHome(nav, {*pipeline});
             pumpEvents(30);
             auto [record, source] = matchedTracks(*pipeline);
             showGalleryRunOutputs(SharedRunValues{pipeline, record, source, nullptr, wide, home});
         }},
    };
}

} // namespace qv::dev
