#pragma once

#include "core/formula/template_document.h"
#include "core/model/schema_context.h"
#include "core/model/text_generation_config.h"
#include "runtime/ui/value_source_panel_parts.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QSlider;

namespace qv {

class AppSession;
class ResultTextBox;

// The "Config & Test" tab of the AI text page: creativity and output length, and "Run", which sends
// the (first) prompt being edited once to the backend and shows the answer.
class AutofillTestPanel : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        TextGenerationConfig *config = nullptr; // the page's copy
        AppSession *session = nullptr;
        std::function<void(bool)> setLoading;
        TemplateDocument *promptDocument = nullptr;
        std::function<QString()> testResult;
        std::function<void(const QString &)> setTestResult;
        SchemaContext schema;
    };

    static inline const QString kLoginMessage = QStringLiteral("Please log in to test AI generation.");
    static constexpr int kTemperatureSteps = 20;
    static constexpr int kTokenStep = 50;
    static constexpr int kTokenMax = 2000;

    explicit AutofillTestPanel(Fields fields, QWidget *parent = nullptr);

    void refresh();
    QCoro::Task<void> run();

    QSlider *temperatureSlider() const { return m_temperature; }
    QSlider *tokenSlider() const { return m_tokens; }
    QString temperatureText() const;
    QString tokenText() const;
    QString resultText() const;

private:
    Fields m_f;
    bool m_running = false;
    QLabel *m_temperatureLabel;
    QSlider *m_temperature;
    QLabel *m_tokenLabel;
    QSlider *m_tokens;
    QPushButton *m_run;
    ResultTextBox *m_box;
};

// Tells the user, in a modal message, that the AI tests need a login.
QCoro::Task<void> showLoginNeeded(QWidget *context);

// What the AI test panels share.
// Whether `session` can send AI requests; when it cannot, the login message is shown and false
// comes back once it has closed.
QCoro::Task<bool> aiTestAllowed(QWidget *panel, const AppSession *session);
// Why a test prompt was not sent: the reference `missing` has no test value.
QString nothingSentText(const QString &missing);
// Sends a panel's test request: `*running` holds and the panel is covered (`setLoading`, then
// `refresh`) while it is out; `*running` is cleared again if the panel still lives, which the caller
// checks once more after. The answer, or none with the failure's text in `failure`.
template <typename T>
QCoro::Task<std::optional<T>> sendAiTest(QWidget *panel, bool *running, std::function<void(bool)> setLoading,
                                         std::function<void()> refresh, QCoro::Task<T> request, const char *what,
                                         QString *failure)
{
    QPointer<QWidget> alive(panel);
    *running = true;
    if (setLoading)
        setLoading(true);
    refresh();
    auto guarded = guardedAiRequest(std::move(request), what, failure);
    std::optional<T> answer = co_await guarded;
    if (alive)
        *running = false;
    co_return answer;
}

} // namespace qv
