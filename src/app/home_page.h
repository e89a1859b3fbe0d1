#pragma once

#include "core/model/pipeline.h"
#include "services/ui/screen_links.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QStackedLayout;

namespace qv {

class AppSession;
class LoadingOverlay;
class PackageInfoClient;
class PipelineMasterDetail;
class PipelineStore;

// The pipelines of a home page's list: the live objects that edits and renames change in place.
using PipelineList = QList<std::shared_ptr<Pipeline>>;

// The home screen of the normal mode: an app bar with the settings button, and the pipelines of
// the session's store, as a list (narrow) or a master-detail view with the editor (wide), or the
// four landing buttons when there are none. Every refreshHome() loads the list anew under the
// loading cover; only the newest load's outcome is shown.
class HomePage : public QWidget {
    Q_OBJECT
public:
    struct Args {
        std::function<QCoro::Task<void>(QString mode)> onThemeChanged; // handed to the settings page
        QString themeText;                                             // the stored theme text
        std::shared_ptr<AppSession> session;
        ScreenLinks links;
        std::shared_ptr<const PackageInfoClient> packageInfo; // the version the settings page shows
    };

    explicit HomePage(Args args, QWidget *parent = nullptr);

    // Loads the list again and rebuilds the page from it (the master-detail view anew, its
    // selection back on the first pipeline, or on the pipeline of id `keepSelected` when the new
    // list has it).
    void refreshHome(const QString &keepSelected = {});
    // The refresh as an operation others keep: does nothing once the page is gone.
    std::function<void()> refreshOperation();

    const QString &themeText() const { return m_args.themeText; }
    // The theme text the settings page opens with from now on.
    void setThemeText(const QString &text) { m_args.themeText = text; }
    bool isWide() const { return m_wide; }
    bool isLoading() const { return m_loading; }
    bool hasFailed() const { return m_failed; }
    const PipelineList &loadedPipelines() const { return m_loaded; }
    PipelineMasterDetail *masterDetail() const;
    LoadingOverlay *overlay() const { return m_overlay; }

    // The creation of a pipeline, bound to this page (its context, layout and session).
    QCoro::Task<void> startNewPipelineFlow();
    QCoro::Task<void> openSettings();

    // The landing actions.
    QCoro::Task<void> createFromLanding();
    void openTutorial();
    QCoro::Task<void> loadSamplePipeline();
    QCoro::Task<void> openSampleGallery();

    // The four landing buttons, centred; `firstKey` is the first button's key.
    QWidget *buildLandingButtons(const QString &firstKey, QWidget *parent);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutPass();
    void buildBody();
    // The failed screen in place of the list while the last load failed, the app bar kept.
    void showFailedScreen();
    QWidget *buildPipelineBrowser();
    QWidget *buildNarrowList();
    void placeAddButton();
    QCoro::Task<void> load(int generation);

    Args m_args;
    PipelineList m_loaded;
    std::shared_ptr<PipelineStore> m_loadedFrom; // the store m_loaded came from: their edits go there
    bool m_wide = false;
    bool m_built = false;
    bool m_loading = false;
    bool m_failed = false;
    int m_generation = 0;
    QStackedLayout *m_screens = nullptr;
    QWidget *m_appBar = nullptr;
    QWidget *m_bodyHost = nullptr;
    LoadingOverlay *m_overlay = nullptr;
    QPointer<QWidget> m_browser;
    QPointer<PipelineMasterDetail> m_masterDetail;
    QWidget *m_addButton = nullptr;
    QWidget *m_logOutOnFailure = nullptr;
    QWidget *m_failedScreen = nullptr;
    // The pipeline the master-detail view selects after the load under way.
    QString m_keepSelected;
};

} // namespace qv
