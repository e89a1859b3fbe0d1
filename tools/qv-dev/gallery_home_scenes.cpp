// Gallery scenes of the home page: the landing buttons, the list (with the embedded editor in the
// wide layout), the loading cover, the failed load, a pipeline's action sheet and the details
// dialog. The pipelines come from memory; nothing is sent or stored.
#include "gallery_home_scenes.h"

#include "app/home_page.h"
#include "app/pipeline_card_actions.h"
#include "app/pipeline_details_dialog.h"
#include "core/model/add_column_config.h"
#include "core/model/filter_config.h"
#include "platform/channel/detached_task.h"
#include "services/api_client.h"
#include "services/app_session.h"
#include "services/http_transport.h"
#include "services/pipeline_store.h"
#include "services/retrying_http_client.h"
#include "ui/common/navigation/navigator.h"

#include <QCoro/QCoroTimer>

#include <memory>

namespace qv::dev {
namespace {

ColumnDefinition column(const char *name, ColumnType type, const char *id)
{
    return ColumnDefinition(QString::fromUtf8(name), type, QString::fromUtf8(id));
}

// The order matters to the scenes below: index 0 is the pipeline shown in the details dialog,
// index 1 the one with the missing column, shown in the action sheet. A new list is built on each
// call.
QList<Pipeline> picturePipelines()
{
    Pipeline sales;
    sales.id = QStringLiteral("sales1");
    sales.name = QStringLiteral("Monthly sales report");
    sales.description = QStringLiteral("Keeps the orders above the minimum total, adds the tax and sorts the largest "
                                       "first. Written as one workbook for the finance team every month.");
    sales.input.columns = {column("Customer", ColumnType::text, "c1"), column("Country", ColumnType::text, "c2"),
                           column("Order total", ColumnType::number, "c3")};
    Stage tax;
    tax.name = QStringLiteral("Total with tax");
    defaultStageConfig(tax, StageType::addColumn);
    std::get<AddColumnConfig>(*tax.config).column = column("Total with tax", ColumnType::number, "a1");
    Stage sort;
    sort.name = QStringLiteral("Largest first");
    defaultStageConfig(sort, StageType::sort);
    sales.stages = {tax, sort};

    Pipeline broken;
    broken.id = QStringLiteral("broke1");
    broken.name = QStringLiteral("Customer clean-up with a name long enough to be cut at the end of its line");
    broken.description = QStringLiteral("Refers to a column that was deleted");
    Stage filter;
    filter.name = QStringLiteral("Only Sweden");
    defaultStageConfig(filter, StageType::filter);
    FilterCondition leaf;
    leaf.columnId = QStringLiteral("gone");
    leaf.value = QStringLiteral("SE");
    std::get<FilterConfig>(*filter.config).condition.conditions.push_back(leaf);
    broken.stages = {filter};

    Pipeline survey;
    survey.id = QStringLiteral("surv01");
    survey.name = QStringLiteral("Survey answers");

    Pipeline catalogue;
    catalogue.id = QStringLiteral("cata01");
    catalogue.name = QStringLiteral("Product catalogue");
    catalogue.description = QStringLiteral("Splits the catalogue export into one file per product line.");
    return {sales, broken, survey, catalogue};
}

// Lists pipelines from memory, never answers, or fails.
class HomePictureStore : public PipelineStore {
public:
    // `empty` succeeds with no pipelines, which is a different answer from `fail`, where the
    // request itself ends in an error; `never` leaves the request pending.
    enum class Mode { answer, empty, never, fail };
    explicit HomePictureStore(Mode mode, QList<Pipeline> pipelines = picturePipelines())
        : m_mode(mode), m_pipelines(std::move(pipelines))
    { }
    // A coroutine, so the StoreError does not leave the call itself: it is kept in the task and
    // thrown where the caller awaits it. `empty` ignores m_pipelines and `answer` returns a copy;
    // neither waits, so their result is ready as soon as the call returns.
    QCoro::Task<QList<Pipeline>> listPipelines(QObject *) override
    {
        if (m_mode == Mode::fail)
            throw StoreError(QStringLiteral("The list could not be read."));
        // The wait lasts an hour, far longer than a picture needs. After it the stored list would
        // still be returned, so the store has to outlive the pending call.
        if (m_mode == Mode::never)
            co_await QCoro::sleepFor(std::chrono::hours(1));
        QList<Pipeline> answer;
        if (m_mode != Mode::empty)
            answer = m_pipelines;
        co_return answer;
    }
    // From here on the overrides complete at once with an empty value or false and leave
    // m_pipelines as it is, so an edit made in a scene does not show up in a later listing.
    QCoro::Task<QString> createPipeline(QObject *, Pipeline) override { co_return QString(); }
    QCoro::Task<bool> updatePipeline(QObject *, Pipeline) override { co_return false; }
    QCoro::Task<bool> deletePipeline(QObject *, QString) override { co_return false; }
    QCoro::Task<RuntimeRecord> loadRuntime(QObject *, QString) override { co_return RuntimeRecord(); }
    QCoro::Task<bool> saveRuntime(QObject *, QString, RuntimeRecord) override { co_return false; }
    QCoro::Task<SharedPipeline> loadSharedPipeline(QObject *, QString) override { co_return SharedPipeline(); }
    QCoro::Task<QString> createShareCode(QObject *, QString) override { co_return QString(); }
    QCoro::Task<bool> redeemShareCode(QObject *, QString) override { co_return false; }
    QCoro::Task<ShareSettings> loadShareSettings(QObject *, QString) override { co_return ShareSettings(); }
    QCoro::Task<bool> saveShareSettings(QObject *, QString, ShareSettings) override { co_return false; }

private:
    Mode m_mode;
    QList<Pipeline> m_pipelines;
};

// Common end of the two openers below: wraps the store in a session, builds the page on it and
// pushes the page. The event loop is not turned here, so a caller that needs a settled page has to
// pump events itself.
HomePage *openHomeOn(Navigator *nav, std::shared_ptr<HomePictureStore> store)
{
    // A host that is never reached: the home page only writes the layout flag into the client.
    auto api = ApiClient::create(QStringLiteral("https://nowhere.quorvellan.example"),
                                 RetryingHttpClient(std::make_shared<NetworkTransport>()));
    // The store and the client are the two services supplied; the other arguments are null, so a
    // scene should not trigger anything that depends on them.
    auto session = createAppSession(std::move(store), nullptr, nullptr, nullptr, api, nullptr, nullptr, nullptr);
    HomePage::Args args;
    args.themeText = QStringLiteral("dark");
    args.session = session;
    auto *home = new HomePage(args);
    nav->push(home, RouteSpec{});
    return home;
}

HomePage *openHome(Navigator *nav, HomePictureStore::Mode mode)
{
    return openHomeOn(nav, std::make_shared<HomePictureStore>(mode));
}

} // namespace

// Moves the caller's list into a store in `answer` mode, so the page shows these pipelines instead
// of the sample ones. An empty list gives the same answer as `empty` mode.
QWidget *openGalleryHome(Navigator *nav, QList<Pipeline> pipelines)
{
    return openHomeOn(nav, std::make_shared<HomePictureStore>(HomePictureStore::Mode::answer, std::move(pipelines)));
}

// The first four scenes differ in the store mode alone and ignore `wide`; the two scenes with the
// details dialog pass it on to that dialog.
std::vector<std::pair<QString, GalleryScene>> homeGalleryScenes()
{
    return {
        {QStringLiteral("home-landing"),
         [](Navigator *nav, QWidget *, bool) { openHome(nav, HomePictureStore::Mode::empty); }},
        {QStringLiteral("home-list"),
         [](Navigator *nav, QWidget *, bool) { openHome(nav, HomePictureStore::Mode::answer); }},
        {QStringLiteral("home-loading"),
         [](Navigator *nav, QWidget *, bool) { openHome(nav, HomePictureStore::Mode::never); }},
        {QStringLiteral("home-error"),
         [](Navigator *nav, QWidget *, bool) { openHome(nav, HomePictureStore::Mode::fail); }},
        {QStringLiteral("pipeline-sheet"),
         [](Navigator *nav, QWidget *, bool) {
             HomePage *home = openHome(nav, HomePictureStore::Mode::answer);
             // The card is filled in by hand instead of being taken from the page, so its fields
             // have to agree with the sample: isValid is false because index 1 has the filter on
             // the missing column.
             PipelineCard card;
             card.isValid = false;
             card.session = nullptr;
             // Copied out of the temporary list, which is destroyed at the end of this statement.
             card.pipeline = std::make_shared<Pipeline>(picturePipelines()[1]);
             card.parentContext = home;
             openPipelineCardSheet(card);
         }},
        {QStringLiteral("pipeline-create"),
         [](Navigator *nav, QWidget *, bool wide) {
             // The first pipeline of a new user, named as the tutorial names it.
             HomePage *home = openHome(nav, HomePictureStore::Mode::empty);
             // Runs detached, so the scene returns while the dialog is still open and the picture
             // can be taken.
             runDetached(showPipelineDetailsDialog(
                 home, wide, nullptr, QStringLiteral("Top 10 per genre"),
                 QStringLiteral("The ten most popular tracks of every genre, one sheet per genre."), true, {}));
         }},
        {QStringLiteral("pipeline-details"),
         [](Navigator *nav, QWidget *, bool wide) {
             HomePage *home = openHome(nav, HomePictureStore::Mode::answer);
             // A copy, because the name and description are read in the next statement, after the
             // temporary list is gone.
             const Pipeline p = picturePipelines()[0];
             runDetached(showPipelineDetailsDialog(home, wide, nullptr, p.name, p.description, false, {}));
         }},
    };
}

} // namespace qv::dev
