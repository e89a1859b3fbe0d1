/*
 * Edits a date format as text in which each date token is one character drawn as a chip. m_state
 * holds the text and the map from character to token, and rebuild derives the pattern and the
 * spans from it, so a change to either must be followed by rebuild. Typing and insertToken rely on
 * the controller's change signal for that, while chooseVariant alters only the map and does it
 * itself.
 */
#include "core/formula/editor/date_format_token_field.h"

#include "core/datetime/civil_time.h"
#include "core/formula/editor/date_token_chip.h"
#include "core/formula/reference_chars.h"
#include "ui/common/navigation/snack_bar.h"

#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

DateFormatTokenField::DateFormatTokenField(const QString &dateTemplate, QWidget *parent) : QWidget(parent)
{
    const QString start = dateTemplate.isEmpty() ? kDefaultDateTemplate : dateTemplate;
    // Maps each token to its group and 1-based place, so a group's third entry gets 3. A token
    // listed twice keeps the last place.
    for (const DateFormatTokenGroup &group : dateFormatTokenTable())
        for (int j = 0; j < group.entries.size(); ++j)
            m_groupOfToken.insert(group.entries[j].token, {group, j + 1});
    // A sample whose fields all differ, with an afternoon hour so that 12- and 24-hour fields differ.
    m_sample = civilToMicros(CivilDateTime{2023, 11, 24, 14, 5, 9, 123000}, false).value_or(0);
    readDateTemplate(start, m_state);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_input = new ReferenceChipTextEdit(this);
    m_input->setObjectName(QStringLiteral("format_input"));
    m_input->setAccessibleName(QStringLiteral("Date format"));
    m_input->setFontPixelSize(15);
    m_input->setLineRange(1, 3);
    layout->addWidget(m_input);
    m_controller = new ReferenceTextController(m_state.text, {}, this);
    m_controller->bind(m_input);
    // Runs before the connection below, so opening the field does not emit changed().
    rebuild();
    connect(m_controller, &ReferenceTextController::changed, this, [this] {
        m_state.text = m_controller->text();
        rebuild();
        emit changed();
    });
}

std::optional<std::pair<DateFormatTokenGroup, int>> DateFormatTokenField::groupOf(const QString &token) const
{
    const auto it = m_groupOfToken.constFind(token);
    if (it == m_groupOfToken.cend())
        return std::nullopt;
    return *it;
}

QString DateFormatTokenField::dateTemplate() const
{
    return dateTokenTextToTemplate(m_state);
}

QString DateFormatTokenField::preview(const std::optional<QString> &locale) const
{
    // The sample was also made with `false`, so its hour 14 is read back in the same zone.
    return formatDateWithPattern(m_pattern, m_sample, false, locale).value_or(QString());
}

void DateFormatTokenField::rebuild()
{
    m_pattern = dateTokenTextToPattern(m_state);
    QList<ReferenceSpan> spans;
    spans.reserve(m_state.text.size());
    QPointer<DateFormatTokenField> self(this);
    for (const QChar c : std::as_const(m_state.text)) {
        const auto token = m_state.tokenOfChar.constFind(c.unicode());
        // Two lookups: character to token, then token to group. A miss in either leaves an
        // ordinary character.
        const auto group =
            token != m_state.tokenOfChar.cend() ? m_groupOfToken.constFind(*token) : m_groupOfToken.cend();
        if (group == m_groupOfToken.cend()) {
            spans.append(ReferenceSpan{});
            continue;
        }
        const QString label = QStringLiteral("%1(%2)").arg(group->first.groupId).arg(group->second);
        ReferenceSpan span;
        // The label is part of the key because swapping YEAR(1) for YEAR(2) leaves the character
        // the same; the key still changes.
        span.chipKey = QStringLiteral("token:") + c + QLatin1Char(':') + label;
        const DateFormatTokenGroup tokenGroup = group->first;
        // The chip remembers its character, not its position, so text typed before it does not
        // misdirect a later choice.
        const char16_t code = c.unicode();
        span.makeChip = [label, tokenGroup, self, code]() -> QWidget * {
            return new DateTokenChip(label, tokenGroup, [self, code](const QString &chosen) {
                if (self)
                    self->chooseVariant(code, chosen);
            });
        };
        spans.append(span);
    }
    m_controller->setSpans(spans);
}

bool DateFormatTokenField::insertToken(const QString &token)
{
    const char16_t c = m_state.handOut(token);
    if (!c) {
        SnackBar::show(this, kTooManyReferencesMessage);
        return false;
    }
    QString text = m_controller->text();
    // A selection made backwards has its base after its extent: base 5 and extent 2 replace
    // characters 2 to 4 and leave the caret at 3.
    const int from = std::min(m_controller->selectionBase(), m_controller->selectionExtent());
    const int to = std::max(m_controller->selectionBase(), m_controller->selectionExtent());
    text.replace(from, to - from, QChar(c));
    m_controller->setValue(text, from + 1, from + 1);
    m_input->setFocus(Qt::OtherFocusReason);
    return true;
}

void DateFormatTokenField::chooseVariant(char16_t c, const QString &token)
{
    // Every occurrence of the character in the text changes its token together.
    m_state.tokenOfChar.insert(c, token);
    rebuild();
    emit changed();
}

} // namespace qv
