/*
 * Shows one export column as a card with its switch and, for a date or number column, a button
 * carrying a sample of the output format. rebuild() fills blank config values from the source
 * column, formats the sample and lays out the row; the button leads to openFormatDialog(). The
 * dialog's callbacks write into the shared config and queue another rebuild(), so the config
 * carries the choice from one to the other.
 */
#include "editors/output_format_field.h"

#include "core/datetime/date_template.h"
#include "core/model/enum_names.h"
#include "editors/date_format_dialog.h"
#include "editors/editor_kit.h"
#include "editors/number_format_dialog.h"
#include "platform/channel/detached_task.h"
#include "tables/export/format_date_export.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/card.h"
#include "ui/common/kit/switch_row.h"
#include "ui/common/theme/material_icons.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {

// Takes the place of a blank date format in the sample and as the dialog's starting template.
// openFormatDialog() also compares the chosen template with it, so all these uses need the same
// text.
const QString kDefaultShownDate = QStringLiteral("{::yyyy}-{::MM}-{::dd} {::HH}:{::mm}:{::ss}");

} // namespace

// The card and m_column are made once; rebuild() replaces only what m_column holds.
OutputFormatField::OutputFormatField(Fields fields, QWidget *parent) : QWidget(parent), m_fields(std::move(fields))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new Card(Card::Style::Outlined, this);
    outer->addWidget(card);
    m_column = new QVBoxLayout;
    m_column->setContentsMargins(6, 0, 0, 0);
    m_column->setSpacing(5);
    card->body()->addLayout(m_column);
    rebuild();
}

void OutputFormatField::rebuild()
{
    clearEditorLayout(m_column);
    // Cleared up front, because the early returns for an unknown column, a text column or a
    // missing config do not set it again.
    m_sample.clear();
    QPointer<OutputFormatField> self(this);
    if (!m_fields.column) {
        auto *row = new QHBoxLayout;
        row->addWidget(editorText(QStringLiteral("Unknown column"), this, "error"), 1);
        auto *remove = makeIconButton(icons::kDelete, QStringLiteral("Remove"), this);
        remove->setObjectName(QStringLiteral("remove_column"));
        remove->setAccessibleName(QStringLiteral("Remove unknown column"));
        // The slot keeps its own copy of the callback and reads nothing from this row, which the
        // removal may take away.
        const auto onRemove = m_fields.onRemove;
        connect(remove, &QToolButton::clicked, this, [onRemove] {
            if (onRemove)
                onRemove();
        });
        row->addWidget(remove);
        m_column->addLayout(row);
        return;
    }
    const ColumnDefinition &column = *m_fields.column;
    ExportColumnConfig *config = m_fields.config;
    // The state is set before toggled is connected, so showing the initial value is not reported
    // as a change. Without a config the switch starts off.
    auto *exported = (new SwitchRow(column.name, {}, this, "titleMedium"))
                         ->withKey(QStringLiteral("exported"))
                         ->withAccessibleName(QStringLiteral("Export ") + column.name)
                         ->checked(config && config->exported);
    exported->titleLabel()->setObjectName(QStringLiteral("output_column_name"));
    exported->addDetail(editorText(enumName(column.type), this, "caption"));
    const auto onExported = m_fields.onExportedChanged;
    connect(exported, &SwitchRow::toggled, this, [self, onExported](bool on) {
        dropEditorFocus(self);
        if (onExported)
            onExported(on);
    });
    m_column->addWidget(exported);
    if (column.type == ColumnType::text || !config)
        return;

    // The effective values: the config's own, else the column's.
    if (config->format.value_or(QString()).isEmpty())
        config->format = column.format;
    // A blank string counts as unset: a blank config locale with "de-DE" on the column becomes
    // "de-DE", while a config locale of "fr-FR" stays.
    if (config->locale.value_or(QString()).isEmpty())
        config->locale = column.locale;
    const QString format = config->format.value_or(QString());
    const QString locale = config->locale.value_or(QString());
    if (column.type == ColumnType::date) {
        const QString shown = format.isEmpty() ? kDefaultShownDate : format;
        // If the template yields no date text, the template itself becomes the button's label.
        m_sample = formatDateWithTemplate(shown, previewSampleMicros(), false,
                                          locale.isEmpty() ? QStringLiteral("en-US") : locale)
                       .value_or(shown);
    } else {
        m_sample = numberFormatSample(format.isEmpty() ? QStringLiteral("General") : format);
    }
    auto *formatRow = new QHBoxLayout;
    formatRow->addWidget(editorText(QStringLiteral("Output format:"), this), 1);
    auto *sample = makeButton(controlText(m_sample), ButtonVariant::Text, this);
    sample->setObjectName(QStringLiteral("output_format"));
    sample->setAccessibleName(QStringLiteral("Output format"));
    connect(sample, &QPushButton::clicked, this, &OutputFormatField::openFormatDialog);
    formatRow->addWidget(sample);
    m_column->addLayout(formatRow);
}

// Returns while the dialog is still open, since its task runs detached. The callbacks may come
// after this row is gone, so they test self before writing through config, a plain pointer that
// does not keep its target alive.
void OutputFormatField::openFormatDialog()
{
    if (!m_fields.column || !m_fields.config || m_fields.column->type == ColumnType::text)
        return;
    QPointer<OutputFormatField> self(this);
    ExportColumnConfig *config = m_fields.config;
    const bool wide = m_fields.editorContext.wideLayout;
    // Queues the rebuild so that it runs after the dialog's callback has returned, and tests self
    // again because the row can disappear in between.
    auto later = [self] {
        QMetaObject::invokeMethod(
            self,
            [self] {
                if (self)
                    self->rebuild();
            },
            Qt::QueuedConnection);
    };
    const QString format = config->format.value_or(QString());
    if (m_fields.column->type == ColumnType::date) {
        std::function<void(const QString &)> onFormat = [self, config, later](const QString &t) {
            if (!self)
                return;
            // The default template is stored as a blank format. Choosing it for a column without a
            // format of its own therefore leaves the config blank, and the dialog opens on the
            // same default next time.
            config->format = t == kDefaultShownDate ? QString() : t;
            later();
        };
        // Stored as chosen, "en-US" included; an empty locale formats as "en-US" anyway.
        std::function<void(const QString &)> onLocale = [self, config, later](const QString &tag) {
            if (!self)
                return;
            config->locale = tag;
            later();
        };
        runDetached(showDateFormatDialog(this, format.isEmpty() ? kDefaultShownDate : format,
                                         config->locale.value_or(QStringLiteral("en-US")), onLocale, onFormat, wide));
        return;
    }
    std::function<void(const QString &)> onFormat = [self, config, later](const QString &code) {
        if (!self)
            return;
        config->format = code == QLatin1String("General") ? QString() : code;
        later();
    };
    // The row is the context, not the sample button: a rebuild replaces the button while the
    // dialog is open, and the picker needs a living context to open its code dialog.
    runDetached(showNumberFormatDialog(this, format.isEmpty() ? QStringLiteral("General") : format, onFormat, wide));
}

} // namespace qv
