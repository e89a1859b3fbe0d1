#pragma once

#include "core/formula/formula_context.h"
#include "core/formula/template_document.h"
#include "core/model/schema_context.h"
#include "core/model/webhook_config.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace qv {

class TabbedPageScaffold;
class WebhookTestPanel;

// Whether a header may be stored under `key`: not empty, and no blank, ":" or control character.
bool isValidHeaderKey(const QString &key);
// Whether the value of the header `key` is a credential that the screen shows masked (Authorization,
// Proxy-Authorization, Cookie, and names holding "key", "token" or "secret", in any letter case).
bool isMaskedHeader(const QString &key);
// The text a header row shows: "key: value", the value masked for a credential.
QString headerRowText(const QString &key, const QString &value);

// The "Config" tab of the HTTP request page. It edits the page's configuration in place and
// rebuilds itself after each change; the body is edited in the page's body document only.
class WebhookEditor : public QWidget {
    Q_OBJECT
public:
    WebhookEditor(WebhookConfig &config, const SchemaContext &schema, TemplateDocument &bodyDocument,
                  std::shared_ptr<FormulaVariables> testValues, QWidget *parent = nullptr);

    // Rebuilds the content from the configuration (queued: safe from a signal of the content).
    void rebuildLater();
    void rebuild();

    // The header dialogs: Save stores the entry and rebuilds; Cancel stores nothing.
    QCoro::Task<void> addHeader();
    QCoro::Task<void> editHeader(int index);
    void removeHeader(int index);

    static constexpr int kSleepStep = 100;
    static constexpr int kSleepMax = 2000;
    static constexpr int kTimeoutStep = 200;
    static constexpr int kTimeoutMin = 200;
    static constexpr int kTimeoutMax = 10000;

private:
    void build();

    WebhookConfig &m_config;
    SchemaContext m_schema;
    TemplateDocument &m_body;
    std::shared_ptr<FormulaVariables> m_testValues;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_content;
};

// The screen on which a column's HTTP request is configured ("Config") and tried once ("Test").
// It edits its own copy; Save writes the body editor's text into it and hands it to `onSave`,
// Cancel drops it.
class WebhookConfigPage : public QWidget {
    Q_OBJECT
public:
    WebhookConfigPage(WebhookConfig config, SchemaContext schema, std::function<void(const WebhookConfig &)> onSave,
                      QWidget *parent = nullptr);

    WebhookConfig &config() { return m_config; }
    TemplateDocument &bodyDocument() { return m_bodyDocument; }
    FormulaVariables &testValues() { return *m_testValues; }
    // The body Save would store: the body editor's text as a template.
    QString bodyText() const;

    TabbedPageScaffold *scaffold() const { return m_scaffold; }
    WebhookEditor *editor() const { return m_editor; }
    WebhookTestPanel *testPanel() const { return m_testPanel; }

private:
    WebhookConfig m_config;
    SchemaContext m_schema;
    std::function<void(const WebhookConfig &)> m_onSave;
    std::shared_ptr<FormulaVariables> m_testValues = std::make_shared<FormulaVariables>();
    TemplateDocument m_bodyDocument;
    TabbedPageScaffold *m_scaffold = nullptr;
    WebhookEditor *m_editor = nullptr;
    WebhookTestPanel *m_testPanel = nullptr;
};

} // namespace qv
