#pragma once

#include "core/datetime/date_template.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace qv {

class DateFormatTokenField;

// The 14 preset date templates of the picker, in order, followed by "Custom format".
const QStringList &datePresetTemplates();
inline const QString kCustomFormatEntry = QStringLiteral("Custom format");

// The date format picker: `onLocale` receives a chosen locale, `onFormat` a chosen template. Every
// choice is reported at once; "Done" only closes. "Custom format" closes the picker and opens the
// custom editor from `context`. A current template "General" or "" checks no preset. Completes when
// the picker (and a custom editor opened from it) has closed.
QCoro::Task<void> showDateFormatDialog(QWidget *context, QString dateTemplate, QString locale,
                                       std::function<void(const QString &)> onLocale,
                                       std::function<void(const QString &)> onFormat, bool asDialog);

// The list of the picker: the locale row and one entry per preset, each rendered on the preview
// sample in the shown locale.
class DateFormatPicker : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString currentTemplate;
        QString currentLocale;
        bool asDialog = false;
        std::function<void(const QString &)> onFormatChanged;
        std::function<void(const QString &)> onLocaleChanged;
        // "Custom format" was tapped with the picked template and the shown locale.
        std::function<void(const QString &, const QString &)> onCustom;
    };
    explicit DateFormatPicker(Fields fields, QWidget *parent = nullptr);

    const QString &picked() const { return m_picked; }
    const QString &shownLocale() const { return m_locale; }

private:
    void rebuild();

    Fields m_fields;
    QString m_picked;
    QString m_locale;
    QVBoxLayout *m_column;
};

// A dense row of one token group: its id, and the preview sample formatted with the group's first
// token in the locale. A tap reports the group.
class FormatOptionTile : public QWidget {
    Q_OBJECT
public:
    FormatOptionTile(DateFormatTokenGroup group, std::function<void(const DateFormatTokenGroup &)> onTap,
                     qint64 sampleMicros, const QString &locale, QWidget *parent = nullptr);
};

// The custom date format page: the token field, its preview on the sample and a tile per token
// group that inserts the group's first token at the caret. Save reports the template and the
// locale, then closes.
class CustomDateFormatEditor : public QWidget {
    Q_OBJECT
public:
    CustomDateFormatEditor(bool asDialog, const QString &dateTemplate, const QString &locale,
                           std::function<void(const QString &, const QString &)> onSave, QWidget *parent = nullptr);

    DateFormatTokenField *field() const { return m_field; }
    // The preview text: the sample in the editor's pattern, or the formatter's message.
    QString preview() const;

private:
    DateFormatTokenField *m_field;
    QString m_locale;
};

} // namespace qv
