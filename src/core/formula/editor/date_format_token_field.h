#pragma once

#include "core/datetime/date_template.h"
#include "core/formula/date_token_text.h"
#include "core/formula/editor/reference_text_controller.h"

#include <QHash>
#include <QWidget>

#include <optional>
#include <utility>

namespace qv {

// The input of the custom date format editor (key "format_input"): each date token of the template
// is a chip named after its group and variant, as YEAR(1), between literal characters the user
// types; a click on a chip lists the group's variants and swaps the token. The date pattern of the
// preview follows every change at once.
class DateFormatTokenField : public QWidget {
    Q_OBJECT
public:
    // An empty template opens on kDefaultDateTemplate.
    explicit DateFormatTokenField(const QString &dateTemplate, QWidget *parent = nullptr);

    // The ICU-style pattern of the text: tokens as pattern letters, literal text quoted.
    const QString &datePattern() const { return m_pattern; }
    // The template to save: tokens as "{::token}", placeholders found in the text written back whole.
    QString dateTemplate() const;
    // The fixed date-time the preview shows (microseconds since the epoch, local time).
    qint64 sampleMicros() const { return m_sample; }
    // The sample formatted with the pattern in the locale ("en-US" for none); empty when the
    // pattern cannot be used.
    QString preview(const std::optional<QString> &locale = std::nullopt) const;

    const DateTokenText &state() const { return m_state; }
    ReferenceChipTextEdit *input() const { return m_input; }
    ReferenceTextController *controller() const { return m_controller; }
    // The group of a token and its 1-based place in it.
    std::optional<std::pair<DateFormatTokenGroup, int>> groupOf(const QString &token) const;

    // Inserts a new chip for `token` at the caret and puts the caret after it. A 41st token is
    // refused with a message; returns whether it went in.
    bool insertToken(const QString &token);
    // The chip of character `c` now stands for `token`; the text is unchanged.
    void chooseVariant(char16_t c, const QString &token);

signals:
    // The text or a token changed, and with it the pattern.
    void changed();

private:
    void rebuild();

    DateTokenText m_state;
    QHash<QString, std::pair<DateFormatTokenGroup, int>> m_groupOfToken;
    qint64 m_sample = 0;
    QString m_pattern;
    ReferenceChipTextEdit *m_input;
    ReferenceTextController *m_controller;
};

} // namespace qv
