#pragma once

#include "core/model/pipeline.h"
#include "services/ui/shared_run_hooks.h"
#include "ui/common/tabbed_page_scaffold.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace qv {

// Whether `text` reads as a decimal number the way the run types a number variable: digits with an
// optional sign, point and exponent, white space around them allowed; a comma never.
bool isDecimalNumber(const QString &text);

// The value of `variable` for the run: the record's value, or in a shared run the share settings'
// preset (none when the owner preset nothing for it).
std::optional<QString> variableRunValue(const RuntimeRecord &record, const QString &variableId);

// Whether every variable has a value the run can use: text not empty, a number that parses, a date
// not empty.
bool variablesComplete(const Pipeline &pipeline, const RuntimeRecord &record);

// The run wizard's page of variable values: one input per variable (a date field, a drop-down of
// its options, or a text field; numbers take only digits, ".", "," and "-"), each change written
// into the record (or, in a shared run, into the share settings' variables). "Next" runs `onNext`
// and is enabled while every value is complete.
class VariableInputPage : public QWidget {
    Q_OBJECT
public:
    using NextAction = std::function<QCoro::Task<void>(QWidget *context)>;

    VariableInputPage(SharedRunValues values, NextAction onNext, QWidget *parent = nullptr);

    const SharedRunValues &values() const { return m_values; }
    TabbedPageScaffold *scaffold() const { return m_scaffold; }
    // The keys that have an input, in the order shown.
    QStringList shownKeys() const { return m_shownKeys; }

private:
    void start();
    QWidget *buildBody();
    QWidget *buildInput(const QString &key, const ColumnDefinition &variable, const QString &value);
    void write(const QString &key, const QString &value);
    void writeDate(const QString &key, const QString &value);

    SharedRunValues m_values;
    NextAction m_onNext;
    QStringList m_shownKeys;
    QList<std::pair<QString, QString>> m_valueMap; // what the page shows, key -> value
    QPointer<TabbedPageScaffold> m_scaffold;
};

} // namespace qv
