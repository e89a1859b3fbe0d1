#pragma once

#include "core/datetime/civil_time.h"
#include "core/formula/date_value_text.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QVBoxLayout;

namespace qv {

// The editor of a stored date value, shown in place: the kind drop-down and, below it, the
// count with its direction and start of period, or the exact date with an optional time. It keeps
// its own settings from the start and passes the new stored text to `onChanged` after every
// change the user makes (nothing before). A kind change keeps the other settings, so switching
// back shows them again.
class RelativeDateEditor : public QWidget {
    Q_OBJECT
public:
    RelativeDateEditor(DateValueSettings settings, std::function<void(const QString &)> onChanged, const QString &label,
                       QWidget *parent = nullptr);

    const DateValueSettings &settings() const { return m_settings; }
    const CivilDateTime &exactDateTime() const { return m_exact; }
    QComboBox *kindMenu() const { return m_kind; }
    // The stored text of the current settings.
    QString text() const;

private:
    void rebuildBody();
    QWidget *buildExact();
    QWidget *buildRelative();
    void emitText();

    DateValueSettings m_settings;
    CivilDateTime m_exact;
    std::function<void(const QString &)> m_onChanged;
    QComboBox *m_kind;
    QVBoxLayout *m_column;
    QWidget *m_body = nullptr;
};

} // namespace qv
