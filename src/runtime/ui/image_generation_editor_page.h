#pragma once

#include "core/formula/formula_context.h"
#include "core/formula/template_document.h"
#include "core/model/image_generation_config.h"
#include "core/model/schema_context.h"
#include "services/image_fetch.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace qv {

class AppSession;
class ImageTestPanel;
class LoadingOverlay;
class TabbedPageScaffold;

// The screen of an AI image source: the prompt (and, in the wide layout, the negative prompt) on
// "Prompt", the image settings and a test on "Config & Test", under a loading cover while a test
// runs. It edits its own copy; Save writes the prompt documents back into it and hands it to
// `onSave`.
class ImageGenerationEditorPage : public QWidget {
    Q_OBJECT
public:
    ImageGenerationEditorPage(ImageGenerationConfig config, std::function<void(const ImageGenerationConfig &)> onSave,
                              AppSession *session, SchemaContext schema,
                              QString imageBaseUrl = configuredImageBaseUrl(), QWidget *parent = nullptr);
    ~ImageGenerationEditorPage() override;

    ImageGenerationConfig &config() { return m_config; }
    TemplateDocument &promptDocument() { return m_prompt; }
    TemplateDocument *negativeDocument() { return m_negative ? &*m_negative : nullptr; }
    const QString &testResult() const { return m_testResult; }
    bool isLoading() const { return m_loading; }
    void setLoading(bool loading);
    // The "Negative Prompt" switch (wide layout).
    void setNegativePrompt(bool on);

    TabbedPageScaffold *scaffold() const { return m_scaffold; }
    LoadingOverlay *overlay() const { return m_overlay; }
    ImageTestPanel *testPanel() const { return m_testPanel; }

private:
    void buildPromptTab();

    ImageGenerationConfig m_config;
    std::function<void(const ImageGenerationConfig &)> m_onSave;
    AppSession *m_session;
    SchemaContext m_schema;
    std::shared_ptr<FormulaVariables> m_testValues = std::make_shared<FormulaVariables>();
    TemplateDocument m_prompt;
    std::optional<TemplateDocument> m_negative;
    bool m_loading = false;
    QString m_testResult;
    QWidget *m_promptTab = nullptr;
    QVBoxLayout *m_promptColumn = nullptr;
    QPointer<QWidget> m_promptContent;
    TabbedPageScaffold *m_scaffold = nullptr;
    LoadingOverlay *m_overlay = nullptr;
    ImageTestPanel *m_testPanel = nullptr;
};

} // namespace qv
