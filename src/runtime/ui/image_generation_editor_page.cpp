/*
 * Holds one working copy of an image configuration and builds two tabs over it. The test panel is
 * given pointers into this page, so its settings change the copy at once, while the prompts live
 * in separate template documents and reach the copy only when the save handler runs. Turning the
 * negative prompt on or off creates or destroys its document and rebuilds the prompt tab's
 * content.
 */
#include "runtime/ui/image_generation_editor_page.h"

#include "core/formula/editor/column_aware_input.h"
#include "runtime/ui/image_test_panel.h"
#include "runtime/ui/value_source_panel_parts.h"
#include "ui/common/kit/card.h"
#include "ui/common/kit/switch_row.h"
#include "ui/common/navigation/loading_overlay.h"
#include "ui/common/tabbed_page_scaffold.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qv {

// m_prompt is built from m_config and m_testValues, so both must stay declared before it in the
// class. The negative prompt's document is given the same test values.
ImageGenerationEditorPage::ImageGenerationEditorPage(ImageGenerationConfig config,
                                                     std::function<void(const ImageGenerationConfig &)> onSave,
                                                     AppSession *session, SchemaContext schema, QString imageBaseUrl,
                                                     QWidget *parent)
    : QWidget(parent), m_config(std::move(config)), m_onSave(std::move(onSave)), m_session(session),
      m_schema(std::move(schema)), m_prompt(m_config.prompt, m_testValues)
{
    setObjectName(QStringLiteral("image_generation_editor_page"));
    if (m_config.negativePrompt)
        m_negative.emplace(*m_config.negativePrompt, m_testValues);

    m_promptTab = new QWidget;
    m_promptColumn = new QVBoxLayout(m_promptTab);
    m_promptColumn->setContentsMargins(0, 0, 0, 0);
    buildPromptTab();

    // The callbacks below may be called after the page is gone, so they hold a pointer that turns
    // null with it.
    QPointer<ImageGenerationEditorPage> self(this);
    ImageTestPanel::Fields f;
    f.config = &m_config;
    f.session = m_session;
    f.setLoading = [self](bool on) {
        if (self)
            self->setLoading(on);
    };
    f.promptDocument = &m_prompt;
    // A function, not a pointer: the switch creates and destroys this document, so the panel has
    // to ask for the current one at each run.
    f.negativeDocument = [self]() -> TemplateDocument * { return self ? self->negativeDocument() : nullptr; };
    f.testResult = &m_testResult;
    f.wide = m_schema.wideLayout;
    f.schema = m_schema;
    f.imageBaseUrl = std::move(imageBaseUrl);
    m_testPanel = new ImageTestPanel(f);

    const AiPageFrame frame =
        buildAiPageFrame(this, m_schema.wideLayout, m_promptTab, m_testPanel, [self](QWidget *) -> QCoro::Task<void> {
            if (!self)
                co_return;
            self->m_config.prompt = templateToText(self->m_prompt);
            // With no such document the configuration's value is already unset.
            if (self->m_negative)
                self->m_config.negativePrompt = templateToText(*self->m_negative);
            if (self->m_onSave)
                self->m_onSave(self->m_config);
        });
    m_scaffold = frame.scaffold;
    m_overlay = frame.overlay;
}

ImageGenerationEditorPage::~ImageGenerationEditorPage() = default;

void ImageGenerationEditorPage::setLoading(bool loading)
{
    m_loading = loading;
    // The overlay is known only once the constructor has built the frame, so no earlier call is
    // allowed.
    m_overlay->setLoading(loading);
}

void ImageGenerationEditorPage::setNegativePrompt(bool on)
{
    // Without this, switching on twice would replace the text already typed with an empty
    // document.
    if (on == m_negative.has_value())
        return;
    if (on) {
        m_config.negativePrompt = QString();
        m_negative.emplace(QString(), m_testValues);
    } else {
        m_config.negativePrompt.reset();
        m_negative.reset();
    }
    buildPromptTab();
    dropKeyboardFocus();
}

void ImageGenerationEditorPage::buildPromptTab()
{
    // The switch that leads here lies inside the old content, so that is deleted later, from the
    // event loop, not during its own signal. Hiding it gives up its room in the layout at once. On
    // the first call there is none.
    if (m_promptContent) {
        m_promptContent->hide();
        m_promptContent->deleteLater();
    }
    m_promptContent = new QWidget(m_promptTab);
    m_promptColumn->addWidget(m_promptContent);
    auto *column = new QVBoxLayout(m_promptContent);
    column->setSpacing(0);
    // The narrow layout has no switch and no negative input, yet a negative prompt in the
    // configuration is kept, tested and saved.
    if (!m_schema.wideLayout) {
        column->setContentsMargins(0, 0, 0, 0);
        auto *surface = new Card(Card::Style::Elevated, m_promptContent);
        surface->body()->setContentsMargins(8, 8, 8, 8);
        auto *input = new ColumnAwareInput(m_schema, m_prompt, std::nullopt, true, std::nullopt, nullptr, surface);
        input->setObjectName(QStringLiteral("ai_input"));
        surface->body()->addWidget(input);
        column->addWidget(surface, 1);
        return;
    }
    column->setContentsMargins(0, 0, 0, 0);
    column->addSpacing(10);
    // The inputs draw their own rounded border.
    auto *box = new QWidget(m_promptContent);
    box->setMinimumHeight(220);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    auto *input = new ColumnAwareInput(m_schema, m_prompt, std::nullopt, true, std::nullopt, nullptr, box);
    input->setObjectName(QStringLiteral("prompt"));
    boxLayout->addWidget(input);
    column->addWidget(box, 1);
    column->addSpacing(10);
    column->addWidget(queuedSwitchRow(QStringLiteral("negative_prompt"), QStringLiteral("Negative Prompt"),
                                      m_negative.has_value(), m_promptContent, this,
                                      [this](bool on) { setNegativePrompt(on); }));
    column->addSpacing(10);
    if (m_negative) {
        auto *negativeBox = new QWidget(m_promptContent);
        negativeBox->setFixedHeight(100);
        auto *negativeLayout = new QVBoxLayout(negativeBox);
        negativeLayout->setContentsMargins(0, 0, 0, 0);
        auto *negative =
            new ColumnAwareInput(m_schema, *m_negative, std::nullopt, false, std::nullopt, nullptr, negativeBox);
        negative->setObjectName(QStringLiteral("style_input"));
        negativeLayout->addWidget(negative);
        column->addWidget(negativeBox);
    }
}

} // namespace qv
