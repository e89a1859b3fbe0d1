#pragma once

#include "core/formula/editor/reference_text_controller.h"
#include "core/formula/template_document.h"
#include "core/model/context_prompt.h"
#include "core/model/schema_context.h"
#include "core/model/text_generation_config.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace qv {

class AppSession;
class AutofillTestPanel;
class LoadingOverlay;
class TabbedPageScaffold;

// The screen of an AI text source: the prompt, or with column context a first and a following
// prompt and a context key, on "Prompt"; the generation settings and a test on "Config & Test".
// It edits its own copy; Save writes the prompt back (in the context form when context is on) and
// hands the copy to `onSave`. Save is refused while the prompt would not read back as written.
class TextGenerationEditorPage : public QWidget {
    Q_OBJECT
public:
    enum class PromptTab { first, following };

    TextGenerationEditorPage(TextGenerationConfig config, std::function<void(const TextGenerationConfig &)> onSave,
                             AppSession *session, SchemaContext schema, QWidget *parent = nullptr);
    ~TextGenerationEditorPage() override;

    static inline const QString kFirstHint = QStringLiteral(
        "This is the prompt utilized to generate content for the initial cell within the context group.");
    static inline const QString kFollowingHint =
        QStringLiteral("Following cells in the same context group will use this prompt.");

    TextGenerationConfig &config() { return m_config; }
    const std::optional<ContextPrompt> &contextPrompt() const { return m_context; }
    TemplateDocument &promptDocument() { return m_prompt; }
    TemplateDocument *followingDocument() { return m_following ? &*m_following : nullptr; }
    PromptTab promptTab() const { return m_tab; }
    const QString &testResult() const { return m_testResult; }
    bool isLoading() const { return m_loading; }

    void setLoading(bool loading);
    void setTestResult(const QString &result);
    void setContextEnabled(bool on);
    void setContextKey(const QString &id);
    void setPromptTab(PromptTab tab);
    // The stored prompt Save would write.
    QString storedPrompt() const;
    // Why Save is refused, or "".
    QString saveProblem() const;
    QCoro::Task<void> showHelp();

    TabbedPageScaffold *scaffold() const { return m_scaffold; }
    LoadingOverlay *overlay() const { return m_overlay; }
    AutofillTestPanel *testPanel() const { return m_testPanel; }

private:
    void rebuildPromptTab();
    void rebuildLater();
    void promptEdited();
    QWidget *promptBox(TemplateDocument &document, const QString &key, const std::optional<QString> &hint);
    QCoro::Task<void> expand(TemplateDocument *document, ReferenceTextController *box,
                             std::shared_ptr<ReferenceTextController> copy, QString key, std::optional<QString> hint);
    std::optional<ContextPrompt> contextToStore() const;

    TextGenerationConfig m_config;
    std::function<void(const TextGenerationConfig &)> m_onSave;
    AppSession *m_session;
    SchemaContext m_schema;
    std::optional<ContextPrompt> m_context;
    TemplateDocument m_prompt;
    std::optional<TemplateDocument> m_following;
    PromptTab m_tab = PromptTab::first;
    bool m_loading = false;
    QString m_testResult;
    QWidget *m_promptTab = nullptr;
    QVBoxLayout *m_promptColumn = nullptr;
    QPointer<QWidget> m_promptContent;
    QLabel *m_problem = nullptr;
    std::unique_ptr<ReferenceTextController> m_boxController;
    TabbedPageScaffold *m_scaffold = nullptr;
    LoadingOverlay *m_overlay = nullptr;
    AutofillTestPanel *m_testPanel = nullptr;
};

} // namespace qv
