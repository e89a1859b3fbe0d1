#pragma once

#include "core/formula/formula_context.h"
#include "core/model/schema_context.h"
#include "core/model/webhook_config.h"
#include "runtime/sources/webhook_executor.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QLabel;
class QVBoxLayout;

namespace qv {

class ResultTextBox;

// The "Test" tab of the HTTP request page: "test" sends the configured request once with test
// values and the panel shows the status code, the answer text (HTML stripped when the
// configuration asks for it) and, for a JSONPath cell, the JSONPath result. The answer is read
// through the configuration on every build, so changes in "Config" show without a new request.
class WebhookTestPanel : public QWidget {
    Q_OBJECT
public:
    // `bodyText` gives the body the page's Save would store; the test sends it.
    WebhookTestPanel(WebhookConfig &config, FormulaVariables &testValues, SchemaContext schema,
                     std::function<QString()> bodyText, QWidget *parent = nullptr);

    static inline const QString kFailurePrefix = QStringLiteral("Request failed: ");

    void rebuild();
    // The "test" button's action; completes when the answer (or the failure) is shown.
    QCoro::Task<void> runTest();

    bool isRunning() const { return m_running; }
    const std::optional<WebhookAnswer> &lastResponse() const { return m_lastResponse; }
    // What the box shows: the answer text, or the failure.
    QString boxText() const;
    QString statusText() const;
    QString jsonPathResult() const;

private:
    WebhookConfig &m_config;
    FormulaVariables &m_testValues;
    SchemaContext m_schema;
    std::function<QString()> m_bodyText;
    std::optional<WebhookAnswer> m_lastResponse;
    QString m_failure;
    bool m_running = false;
    QPushButton *m_test;
    QLabel *m_status;
    ResultTextBox *m_box;
    QLabel *m_jsonPath;
};

} // namespace qv
