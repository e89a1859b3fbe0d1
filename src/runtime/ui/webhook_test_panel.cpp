/*
 * Sends the configured request once and shows how it went. A click runs runTest(), which copies
 * the configuration, takes the body from the editor, and stops before sending when a referenced
 * value has no text. Otherwise it awaits the answer and keeps either that or a failure text.
 * rebuild() redraws the widgets from this state and from the page's live configuration, so
 * runTest() calls it after each change of state.
 */
#include "runtime/ui/webhook_test_panel.h"

#include "platform/channel/detached_task.h"
#include "runtime/run_error.h"
#include "runtime/sources/webhook_json_path.h"
#include "runtime/ui/result_text_box.h"
#include "runtime/ui/value_source_panel_parts.h"
#include "ui/common/kit/button_variants.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>

namespace qv {

namespace {

// The name of the first body reference whose test value cannot be written into the body, or "".
QString bodyReferenceWithoutText(const QString &body, const FormulaVariables &values, const SchemaContext &schema)
{
    // Group 1 is the kind and group 2 the id up to the closing brace: "{::VAR:v1}" gives "VAR" and
    // "v1".
    static const QRegularExpression placeholder(QStringLiteral("\\{::(COLUMN|VAR):([^}]*)\\}"));
    for (auto it = placeholder.globalMatch(body); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString id = m.captured(2);
        const auto value = values.constFind(id);
        // An id without a test value and one whose value is not text both fall through to be
        // reported.
        if (value != values.constEnd() && value->isText())
            continue;
        const bool variable = m.captured(1) == u"VAR";
        for (const ColumnDefinition &c : variable ? schema.variables : schema.columns)
            if (c.id == id)
                return c.name;
        // An id the schema does not know is reported as it stands, so the message can still point
        // at the reference.
        return id;
    }
    return {};
}

} // namespace

// `config` and `testValues` are kept as references and must outlive the panel; the schema is the
// panel's own copy.
WebhookTestPanel::WebhookTestPanel(WebhookConfig &config, FormulaVariables &testValues, SchemaContext schema,
                                   std::function<QString()> bodyText, QWidget *parent)
    : QWidget(parent), m_config(config), m_testValues(testValues), m_schema(std::move(schema)),
      m_bodyText(std::move(bodyText))
{
    setObjectName(QStringLiteral("webhook_test_panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(10);
    auto *row = new QHBoxLayout;
    m_test = makeButton(QStringLiteral("test"), ButtonVariant::Tonal, this);
    m_test->setObjectName(QStringLiteral("webhook_test"));
    connect(m_test, &QPushButton::clicked, this, [this] { runDetached(runTest()); });
    row->addWidget(m_test);
    row->addStretch(1);
    m_status = styledLabel(QString(), "body", this);
    m_status->setObjectName(QStringLiteral("status_code"));
    m_status->setWordWrap(false);
    row->addWidget(m_status);
    column->addLayout(row);
    column->addSpacing(10);
    m_box = new ResultTextBox(QStringLiteral("answer_text"), QStringLiteral("Answer"), this);
    column->addWidget(m_box, 1);
    column->addSpacing(15);
    m_jsonPath = styledLabel(QString(), "body", this);
    m_jsonPath->setObjectName(QStringLiteral("json_path_result"));
    m_jsonPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_jsonPath);
    column->addSpacing(25);
    // Comes last because it writes to the widgets created above.
    rebuild();
}

QString WebhookTestPanel::statusText() const
{
    return QStringLiteral("Status Code: ") + (m_lastResponse ? QString::number(m_lastResponse->statusCode) : QString());
}

QString WebhookTestPanel::boxText() const
{
    // A failure takes the place of any answer and is shown as it is; stripping applies to answer
    // bodies only.
    if (!m_failure.isEmpty())
        return m_failure;
    const QString body = m_lastResponse ? m_lastResponse->body : QString();
    return m_config.strip ? stripHtml(body) : body;
}

QString WebhookTestPanel::jsonPathResult() const
{
    // The path is applied to the body as received, not to the stripped text in the box. A
    // selection that is not ok shows as an empty result.
    const JsonPathSelection selection =
        selectJsonPathText(m_lastResponse ? m_lastResponse->body : QString(), m_config.jsonPath);
    return selection.ok ? selection.text : QString();
}

void WebhookTestPanel::rebuild()
{
    m_test->setEnabled(!m_running);
    m_status->setText(statusText());
    const QString text = boxText();
    m_box->setText(text);
    const bool jsonPath = m_config.valueType == WebhookValueType::jsonPath;
    m_jsonPath->setVisible(jsonPath);
    if (jsonPath)
        m_jsonPath->setText(QStringLiteral("JSONPath result: ") + jsonPathResult());
}

QCoro::Task<void> WebhookTestPanel::runTest()
{
    // Covers calls that do not come from the button, which is disabled during a run.
    if (m_running)
        co_return;
    QPointer<WebhookTestPanel> self(this);
    // A copy, so that edits made in "Config" during the request do not change what is being sent.
    WebhookConfig config = m_config;
    // The body the editor shows, as Save would store it.
    config.body = m_bodyText ? m_bodyText() : m_config.body;
    completeWebhookTestValues(m_testValues, m_schema);
    // A GET or an empty body skips the check, whatever the test values hold.
    const bool sendsBody = config.method != WebhookMethod::get && !config.body.isEmpty();
    const QString missing = sendsBody ? bodyReferenceWithoutText(config.body, m_testValues, m_schema) : QString();
    if (!missing.isEmpty()) {
        // Dropped so that the status code of an earlier answer does not stand beside the new
        // failure.
        m_lastResponse.reset();
        m_failure =
            QStringLiteral("Nothing was sent: give \"%1\" a text test value (tap its chip in the body).").arg(missing);
        rebuild();
        co_return;
    }
    m_running = true;
    rebuild();
    std::optional<WebhookAnswer> answer;
    QString failure;
    try {
        auto task = runWebhookTest(config, m_testValues, m_schema);
        answer = co_await task;
    } catch (const RunError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // The panel may have been destroyed during the wait. `answer` and `failure` live in the
    // coroutine, but the members may be touched only after this check.
    if (!self)
        co_return;
    m_running = false;
    // Without an answer this also clears the one from the previous run.
    m_lastResponse = answer;
    // Keeps the prefix from appearing twice: "Request failed: timeout" is cut to "timeout" here
    // and gets the prefix back below.
    if (failure.startsWith(kFailurePrefix))
        failure = failure.mid(kFailurePrefix.size());
    m_failure = answer ? QString() : kFailurePrefix + failure;
    rebuild();
}

} // namespace qv
