#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace qv {

struct NumberFormatPreset {
    QString label;
    QString code;
};
// The 14 presets and "Custom format" (code ""), in the picker's order.
const QList<NumberFormatPreset> &numberFormatPresets();
// 1234.567 rendered with `code` as a number (the formatter's message for a code it rejects).
QString numberFormatSample(const QString &code);

// The number format picker: every preset chosen is reported with its code at once; "Done" only
// closes. "Custom format" closes the picker and opens the code dialog from `context`, whose "Apply"
// reports the typed code. Completes when the picker (and a code dialog opened from it) has closed.
QCoro::Task<void> showNumberFormatDialog(QWidget *context, QString code, std::function<void(const QString &)> onFormat,
                                         bool asDialog);

// The list of presets with a check mark on the picked one. The picked entry is a preset, or a code
// no preset has (never a label, so a custom code equal to a label stays a code).
class NumberFormatPicker : public QWidget {
    Q_OBJECT
public:
    NumberFormatPicker(const QString &code, bool asDialog, std::function<void(const QString &)> onFormatChanged,
                       std::function<void(const QString &)> onCustom, QWidget *parent = nullptr);

    std::optional<int> pickedPreset() const { return m_preset; }
    // The code "Custom format" edits: the picked preset's or the custom code; "General" as "".
    QString codeToEdit() const;

private:
    void rebuild();

    std::optional<int> m_preset;
    QString m_custom;
    std::function<void(const QString &)> m_onFormatChanged;
    std::function<void(const QString &)> m_onCustom;
    QVBoxLayout *m_column;
};

// The code field with its live sample over the table of format symbols.
class FormatCheatsheet : public QWidget {
    Q_OBJECT
public:
    FormatCheatsheet(const QString &code, bool asDialog, std::function<void(const QString &)> onChanged,
                     QWidget *parent = nullptr);
    const QString &code() const { return m_code; }

private:
    QString m_code;
};

} // namespace qv
