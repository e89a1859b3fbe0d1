/*
 * Shows two sliders that write straight into the page's configuration and a Run button that
 * renders the prompt, sends it once and shows the answer. refresh() carries state to the widgets;
 * slider moves, the start of a request and its end go through it. The result text is kept outside
 * the panel, behind two callbacks, so a new one appears only after a refresh. The login check and
 * the nothing-sent text are free functions shared with the image test.
 */
#include "runtime/ui/autofill_test_panel.h"

#include "platform/channel/detached_task.h"
#include "runtime/ui/result_text_box.h"
#include "runtime/ui/text_generation_prompt.h"
#include "runtime/ui/value_source_panel_parts.h"
#include "services/ai_service.h"
#include "services/app_session.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/navigation/dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

namespace qv {

QCoro::Task<void> showLoginNeeded(QWidget *context)
{
    AppDialogOptions options;
    options.width = 360;
    options.fillHeight = false;
    options.cancelText = QString();
    options.saveText = QStringLiteral("OK");
    auto builder = [](QWidget *, const Rebuild &) -> QWidget * {
        auto *label = styledLabel(AutofillTestPanel::kLoginMessage, "body", nullptr);
        label->setObjectName(QStringLiteral("login_needed"));
        return label;
    };
    auto task = showAppDialog(builder, context, true, options);
    co_await task;
}

QCoro::Task<bool> aiTestAllowed(QWidget *panel, const AppSession *session)
{
    // Being logged in is not enough: run() uses the session's aiService without another check.
    if (session && session->isLoggedIn && session->aiService)
        co_return true;
    auto task = showLoginNeeded(panel);
    co_await task;
    co_return false;
}

QString nothingSentText(const QString &missing)
{
    return QStringLiteral("Nothing was sent: give \"%1\" a test value (tap its chip in the Prompt tab).").arg(missing);
}

AutofillTestPanel::AutofillTestPanel(Fields fields, QWidget *parent) : QWidget(parent), m_f(std::move(fields))
{
    setObjectName(QStringLiteral("autofill_test_panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_temperatureLabel = styledLabel(QString(), "body", this);
    m_temperatureLabel->setObjectName(QStringLiteral("temperature_text"));
    column->addWidget(m_temperatureLabel);
    m_temperature = new QSlider(Qt::Horizontal, this);
    m_temperature->setObjectName(QStringLiteral("temperature"));
    m_temperature->setAccessibleName(QStringLiteral("Creativity"));
    m_temperature->setRange(0, kTemperatureSteps);
    m_temperature->setPageStep(1);
    // The slider holds whole steps: step 7 of 20 stores 0.35. The cast keeps the division from
    // being done in integers.
    connect(m_temperature, &QSlider::valueChanged, this, [this](int step) {
        m_f.config->temperature = double(step) / kTemperatureSteps;
        refresh();
    });
    column->addWidget(m_temperature);
    m_tokenLabel = styledLabel(QString(), "body", this);
    m_tokenLabel->setObjectName(QStringLiteral("max_tokens_text"));
    column->addWidget(m_tokenLabel);
    m_tokens = new QSlider(Qt::Horizontal, this);
    m_tokens->setObjectName(QStringLiteral("max_tokens"));
    m_tokens->setAccessibleName(QStringLiteral("Max output tokens"));
    m_tokens->setRange(1, kTokenMax / kTokenStep);
    m_tokens->setPageStep(1);
    // Connected after setRange, which moves the slider from 0 to 1 and signals it. Connected
    // earlier, that signal would write 50 tokens into the configuration and call refresh() before
    // the Run button exists.
    connect(m_tokens, &QSlider::valueChanged, this, [this](int step) {
        m_f.config->maxOutputTokens = step * kTokenStep;
        refresh();
    });
    column->addWidget(m_tokens);
    column->addSpacing(15);

    m_run = addTestResultHeader(column, this);
    connect(m_run, &QPushButton::clicked, this, [this] { runDetached(run()); });
    m_box = new ResultTextBox(QStringLiteral("test_result"), QStringLiteral("Test result"), this);
    column->addWidget(m_box, 1);
    column->addSpacing(40);
    refresh();
}

QString AutofillTestPanel::temperatureText() const
{
    return QStringLiteral("Creativaty: ") + QString::number(m_f.config->temperature);
}

QString AutofillTestPanel::tokenText() const
{
    return QStringLiteral("Max output tokens: ") + QString::number(m_f.config->maxOutputTokens);
}

QString AutofillTestPanel::resultText() const
{
    return m_box->text();
}

void AutofillTestPanel::refresh()
{
    m_temperatureLabel->setText(temperatureText());
    m_tokenLabel->setText(tokenText());
    {
        // Setting a slider would signal valueChanged, and the handler would write the rounded
        // value back. A temperature of 0.33 sits at step 7, and without the blockers merely
        // showing it would change it to 0.35.
        const QSignalBlocker blockTemperature(m_temperature);
        const QSignalBlocker blockTokens(m_tokens);
        m_temperature->setValue(int(std::lround(std::clamp(m_f.config->temperature, 0.0, 1.0) * kTemperatureSteps)));
        // The division rounds down to a step: 120 tokens sit at step 2, while the label still says
        // 120.
        m_tokens->setValue(std::clamp(m_f.config->maxOutputTokens, kTokenStep, kTokenMax) / kTokenStep);
    }
    m_run->setEnabled(!m_running);
    const QString result = m_f.testResult ? m_f.testResult() : QString();
    m_box->setText(result);
}

QCoro::Task<void> AutofillTestPanel::run()
{
    if (m_running)
        co_return;
    // The panel may be deleted while this coroutine waits, so the pointer is tested after a wait
    // before members are touched again.
    QPointer<AutofillTestPanel> self(this);
    auto allowed = aiTestAllowed(this, m_f.session);
    if (!co_await allowed)
        co_return;
    if (!self)
        co_return;
    const RenderedTestPrompt prompt = renderTestPrompt(*m_f.promptDocument, m_f.schema);
    if (!prompt.text) {
        m_f.setTestResult(nothingSentText(prompt.missing));
        refresh();
        co_return;
    }
    AutofillRequest request;
    request.inputs.append(AutofillInput{*prompt.text, {}});
    request.temperature = m_f.config->temperature;
    request.maxOutputTokens = m_f.config->maxOutputTokens;
    // Held in the coroutine's frame, so the service outlives the request even if the session lets
    // go of it.
    std::shared_ptr<AiService> ai = m_f.session->aiService;
    QString failure;
    auto task = sendAiTest(
        this, &m_running, m_f.setLoading, [this] { refresh(); }, ai->requestAutofill(this, request), "AI text test",
        &failure);
    const std::optional<AutofillResponse> answer = co_await task;
    if (!self)
        co_return;
    // sendAiTest has already cleared m_running but leaves the cover up, so it comes off here for
    // an answer and a failure alike.
    if (m_f.setLoading)
        m_f.setLoading(false);
    // An answer without results gives an empty text here.
    if (answer)
        m_f.setTestResult(answer->results.value(0));
    else
        m_f.setTestResult(QStringLiteral("Request failed: ") + failure);
    refresh();
}

} // namespace qv
