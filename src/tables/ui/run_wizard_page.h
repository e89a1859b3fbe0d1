#pragma once

#include "core/model/pipeline.h"
#include "core/model/runtime_record.h"
#include "tables/import/analytics_event_sink.h"
#include "tables/import/input_source.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace qv {

class TabbedPageScaffold;

// What every page of the run wizard is given, shared with the pages before and after it: they
// all edit the one record in place. The session stays with the caller, whose Next action holds it.
struct RunPageValues {
    std::shared_ptr<Pipeline> pipeline;
    std::shared_ptr<RuntimeRecord> record;
    std::shared_ptr<InputSource> source;
    bool asDialog = false;                         // the wide layout: the page opens as a dialog
    std::shared_ptr<AnalyticsEventSink> analytics; // may be null: nothing is logged
};

// A page's "Next": the wizard's step, given the page as its context. A failure keeps the page open.
using RunPageNext = std::function<QCoro::Task<void>(QWidget *context)>;

// The frame shared by the wizard's set-up pages: a scaffold with "Cancel" and "Next" (always
// enabled) around a scrolling body that the page builds again from the record on a rebuild.
// After Next the page closes itself only for a prepare-only record.
class RunWizardPage : public QWidget {
    Q_OBJECT
public:
    const RunPageValues &values() const { return m_values; }
    RuntimeRecord &record() const { return *m_values.record; }
    TabbedPageScaffold *scaffold() const { return m_scaffold; }
    // The body as last built.
    QWidget *content() const { return m_content; }
    // Builds the body again from the record (what the switches and menus do).
    void rebuild();

protected:
    struct Frame {
        int dialogWidth = 450;
        int dialogMaxHeight = 720;
    };
    RunWizardPage(RunPageValues values, RunPageNext next, Frame frame, QWidget *parent);
    // Fills a new, empty body. Called by rebuild(); the constructor of the page calls rebuild().
    virtual void buildContent(QWidget *body, QVBoxLayout *column) = 0;

private:
    RunPageValues m_values;
    TabbedPageScaffold *m_scaffold = nullptr;
    QWidget *m_holder = nullptr;
    QPointer<QWidget> m_content;
};

// Digits of a number field as a 64-bit number: none for an empty field or too many digits.
std::optional<qint64> parseDigits(const QString &digits);

class OutlinedField;

// A plain-text, wrapping label in one of the theme's text styles ("" for the default).
QLabel *makeTextLabel(const QString &text, const QString &style, QWidget *parent);

// A number field that takes digits only (anything else is dropped while typing) and reports every
// change of its text (`onChanged` may be empty). `key` names it for tests and tools.
OutlinedField *makeDigitsField(const QString &label, const QString &key, const QString &text,
                               std::function<void(const QString &)> onChanged, QWidget *parent);

} // namespace qv
