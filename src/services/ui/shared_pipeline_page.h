#pragma once

#include "core/model/shared_pipeline.h"
#include "services/account_info.h"
#include "services/pipeline_card.h"
#include "services/ui/screen_links.h"
#include "services/ui/shared_run_hooks.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;

namespace qv {

class AppSession;
class InputSource;

// Whether a shared run needs a login: some column is filled by AI, text or image.
bool sharedRunNeedsLogin(const Pipeline &pipeline);
// The hosts the pipeline's HTTP columns call, in order, each once; an address made by a formula
// is named by its text.
QStringList httpHostsOf(const Pipeline &pipeline);
// Opens the first page of the shared run for a loaded source (or the run dialog over blank rows).
void openSharedRunStep(const PipelineCard &card, QWidget *context, std::shared_ptr<RuntimeRecord> record,
                       std::shared_ptr<InputSource> source);

// One shared pipeline for the viewer: the account or "Log in", the name and description, "Clone"
// when allowed, and "Run this pipeline".
class SharedPipelinePanel : public QWidget {
    Q_OBJECT
public:
    struct Args {
        std::optional<AccountInfo> account;
        std::shared_ptr<SharedPipeline> shared;
        std::shared_ptr<AppSession> session;
        std::function<void()> rebuild;
        bool asDialog = false;
        std::function<void()> onCloned;
        QString returnRoute;
        ScreenLinks links;
    };
    explicit SharedPipelinePanel(Args args, QWidget *parent = nullptr);

    QCoro::Task<void> runSharedPipeline();
    QCoro::Task<void> continueSharedRun(QString sourceName, std::shared_ptr<InputSource> source);
    QCoro::Task<void> cloneSharedPipeline();
    QCoro::Task<void> openLogin();
    QCoro::Task<void> openWebApp();

private:
    PipelineCard runCard();

    Args m_args;
};

// The page of a shared pipeline, loaded by its share code (the embedded document of a demo when
// offline or when the load fails). The body follows the newest load only.
class SharedPipelinePage : public QWidget {
    Q_OBJECT
public:
    struct Args {
        std::shared_ptr<AppSession> session;
        QString shareCode;
        std::optional<QString> embeddedDocument;
        QString returnRoute;
        std::function<void()> onCloned;
        ScreenLinks links;
    };
    explicit SharedPipelinePage(Args args, QWidget *parent = nullptr);

    // Starts a new load; the body shows the spinner until it ends.
    void rebuild();
    QCoro::Task<bool> loadSharedPipelinePage(int generation);

    bool isLoading() const { return m_loading; }
    QString failure() const { return m_failure; }
    std::shared_ptr<SharedPipeline> shared() const { return m_shared; }
    std::optional<AccountInfo> account() const { return m_account; }
    bool isWideLayout() const { return m_wide; }
    SharedPipelinePanel *panel() const { return m_panel; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void show();
    void takeEmbedded();

    Args m_args;
    std::shared_ptr<SharedPipeline> m_shared;
    std::optional<AccountInfo> m_account;
    bool m_loading = true;
    QString m_failure;
    int m_generation = 0;
    bool m_wide = false;
    QWidget *m_body = nullptr;
    SharedPipelinePanel *m_panel = nullptr;
};

} // namespace qv
