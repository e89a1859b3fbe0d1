/*
 * Builds the wizard step that pairs each pipeline input column with a file column, and the preview
 * dialog opened from its cards. The constructor takes the headers, lets initColumnMatcher settle
 * the mappings and only then builds, since the cards are drawn from the record. A card's handlers
 * hold the record and a column id rather than a reference to a mapping: they look the mapping up
 * again, write it, then rebuild the page if it still exists. The preview runs as a detached
 * coroutine that reads its rows straight from the source.
 */
#include "tables/ui/column_matching_page.h"

#include "core/formula/editor/column_picker_field.h"
#include "core/model/invalid_op.h"
#include "platform/channel/detached_task.h"
#include "tables/import/column_matcher.h"
#include "tables/import/row_conversion.h"
#include "tables/xlsx/xlsx_source.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/card.h"
#include "ui/common/kit/switch_row.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/theme/app_theme.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv {

namespace {

constexpr char16_t kVisibilityGlyph = 0xE8F4;

// The column's mapping; initColumnMatcher gives every input column one, this only guards.
ColumnMapping &mappingOf(RuntimeRecord &record, const QString &id)
{
    if (!record.mapColumnConfig.contains(id))
        record.mapColumnConfig.set(id, ColumnMapping{});
    // The dereference is valid because an absent id has just been given a default mapping.
    return *record.mapColumnConfig.find(id);
}

} // namespace

ColumnMatchingPage::ColumnMatchingPage(RunPageValues values, RunPageNext next, QWidget *parent)
    : RunWizardPage(std::move(values), std::move(next), Frame{600, 800}, parent)
{
    setObjectName(QStringLiteral("ColumnMatchingPage"));
    // Without a source the header list stays empty: the cards then offer no file columns, and no
    // stored index counts as a selection.
    if (this->values().source)
        m_headers = this->values().source->headers();
    const QList<ColumnDefinition> columns =
        this->values().pipeline ? this->values().pipeline->input.columns : QList<ColumnDefinition>{};
    // Has to come after the headers are read, as they are passed in, and before the first build,
    // which shows the resulting mappings.
    initColumnMatcher(columns, record(), m_headers, this->values().analytics.get());
    rebuild();
}

// The place of a choice in this list equals its file column index, and its id is that same number
// as text. buildCard relies on both: it finds the selected choice by index and turns a chosen id
// back into an index. Headers {"name", ""} give "name" with id "0" and "Column 1" with id "1";
// equal header names stay apart by their ids.
QList<ColumnDefinition> ColumnMatchingPage::fileColumnChoices() const
{
    QList<ColumnDefinition> out;
    out.reserve(m_headers.size());
    for (qsizetype i = 0; i < m_headers.size(); ++i) {
        const QString name = m_headers[i].isEmpty() ? QStringLiteral("Column %1").arg(i) : m_headers[i];
        out << ColumnDefinition(name, ColumnType::text, QString::number(i));
    }
    return out;
}

void ColumnMatchingPage::buildContent(QWidget *body, QVBoxLayout *column)
{
    column->addWidget(makeTextLabel(QStringLiteral("Match columns"), QStringLiteral("title"), body));
    column->addWidget(
        makeTextLabel(QStringLiteral("For each column defined in your pipeline input, select the matching "
                                     "column in your file. You can also leave a column empty by disabling "
                                     "the match."),
                      QStringLiteral("caption"), body));
    // With no pipeline there are no input columns, so the page ends after its heading and
    // explanation.
    if (!values().pipeline)
        return;
    for (const ColumnDefinition &c : std::as_const(values().pipeline->input.columns))
        column->addWidget(buildCard(c, body));
}

// Builds the card from the mapping as it stands now. A column that is switched off gets the switch
// row alone; the picker, the preview button and the invalid data menu follow only for one that is
// on.
QWidget *ColumnMatchingPage::buildCard(const ColumnDefinition &inputColumn, QWidget *parent)
{
    auto record = values().record;
    // A copy, because the handlers below keep the id after this call, when the reference to the
    // input column may no longer hold.
    const QString id = inputColumn.id;
    ColumnMapping &mapping = mappingOf(*record, id);
    // Becomes null when the page is destroyed, so a late handler can still write the record but
    // skips the rebuild.
    QPointer<ColumnMatchingPage> self(this);

    auto *card = new Card(Card::Style::Outlined, parent);
    card->setObjectName(QStringLiteral("column_card_") + id);
    auto *top = (new SwitchRow(inputColumn.name, {}, card, "titleMedium"))
                    ->withKey(QStringLiteral("column_enable"))
                    ->checked(mapping.enable);
    auto *typeName = makeTextLabel(enumName(inputColumn.type), QStringLiteral("caption"), card);
    typeName->setObjectName(QStringLiteral("column_type"));
    top->addDetail(typeName);
    // Connected after checked() has set the initial state, so that building the card does not
    // count as a change and start another rebuild.
    connect(top, &SwitchRow::toggled, card, [self, record, id](bool on) {
        mappingOf(*record, id).enable = on;
        if (self)
            self->rebuild();
    });
    card->body()->addWidget(top);
    // Only the enable flag changes with the switch. The file column and the invalid data choice
    // stay in the mapping, so switching the column on again brings them back.
    if (!mapping.enable)
        return card;

    const QList<ColumnDefinition> choices = fileColumnChoices();
    auto *pickRow = new QHBoxLayout;
    pickRow->setContentsMargins(0, 0, 0, 0);
    ColumnPickerField::Fields pick;
    pick.columns = choices;
    // A negative index means no file column is chosen, and one past the last header may be stored
    // too. Either leaves the picker without a selection: with three headers, only 0 to 2 select
    // anything.
    if (mapping.fileIndex >= 0 && mapping.fileIndex < choices.size())
        pick.selected = choices[mapping.fileIndex];
    pick.label = QStringLiteral("File column");
    pick.asDialog = values().asDialog;
    pick.onChanged = [self, record, id](const ColumnDefinition &chosen) {
        // The id is the position written by fileColumnChoices, so "2" becomes file column 2.
        mappingOf(*record, id).fileIndex = chosen.id.toInt();
        if (self)
            self->rebuild();
    };
    auto *picker = new ColumnPickerField(pick, card);
    picker->setObjectName(QStringLiteral("file_column"));
    pickRow->addWidget(picker, 1);
    auto *preview = makeIconButton(kVisibilityGlyph, QStringLiteral("Preview data"), card);
    preview->setObjectName(QStringLiteral("preview_column"));
    preview->setEnabled(mapping.fileIndex >= 0);
    // Copied out of the page's values so that the click handler carries its own hold on the
    // source.
    auto source = values().source;
    const bool asDialog = values().asDialog;
    connect(preview, &QToolButton::clicked, card, [self, record, id, source, asDialog] {
        if (!self)
            return;
        // The file column as it is when the preview opens.
        runDetached(showColumnPreview(self, source, mappingOf(*record, id).fileIndex, asDialog));
    });
    pickRow->addWidget(preview, 0, Qt::AlignVCenter);
    card->body()->addLayout(pickRow);

    QList<InvalidOp> ops;
    // The loop index is cast straight to InvalidOp, so the enum's values must run from 0 without
    // gaps, as many as kInvalidOps has entries.
    for (std::size_t i = 0; i < kInvalidOps.size(); ++i) {
        if (invalidOpAppliesTo(InvalidOp(i), inputColumn))
            ops << InvalidOp(i);
    }
    // A column type to which no op applies gets neither the label nor the menu.
    if (!ops.isEmpty()) {
        card->body()->addWidget(makeTextLabel(QStringLiteral("Invalid data handling"), QStringLiteral("label"), card));
        auto *menu = new QComboBox(card);
        menu->setObjectName(QStringLiteral("invalid_data_handling"));
        menu->setAccessibleName(QStringLiteral("Invalid data handling"));
        for (InvalidOp op : std::as_const(ops))
            menu->addItem(invalidOpLabel(op), int(op));
        // A stored choice of another column type (the type was changed) shows no entry.
        menu->setCurrentIndex(mapping.invalidOp ? int(ops.indexOf(*mapping.invalidOp)) : -1);
        // The signal activated comes from the user's choice and not from setCurrentIndex, so
        // showing the stored entry changes nothing. The op is read from the item's data, not from
        // its row, because the list is filtered: if only ops 1 and 3 apply, row 1 stands for op 3.
        connect(menu, &QComboBox::activated, card, [self, record, id, menu](int index) {
            mappingOf(*record, id).invalidOp = InvalidOp(menu->itemData(index).toInt());
            if (self)
                self->rebuild();
        });
        card->body()->addWidget(menu);
    }
    return card;
}

namespace {

// What the run reads from the file at that place: a CSV field's text, a workbook cell's plain value
// (its number format, which only changes how the cell is shown, left out).
QString previewCellText(const InputSource &source, qsizetype row, int fileColumn)
{
    if (source.kind() != InputSourceKind::xlsx)
        return source.displayCell(row, fileColumn);
    // The cast relies on the kind check above: only a source of kind xlsx gets this far.
    const auto &xlsx = static_cast<const XlsxSource &>(source);
    // Rows and columns count from 0 here. A place outside the sheet, such as a file column of -1,
    // gives an empty text.
    if (row < 0 || row >= xlsx.rowCount() || fileColumn < 0 || fileColumn >= xlsx.headers().size())
        return {};
    const std::optional<Cell> cell = xlsx.cellAt(row, fileColumn);
    // The workbook is dereferenced below to work out the value, so a missing one is treated like
    // an empty cell.
    if (!cell || !cell->hasValue() || !xlsx.workbook())
        return {};
    return plainText(workbookCellValue(*cell, *xlsx.workbook()));
}

} // namespace

QCoro::Task<void> showColumnPreview(QWidget *context, std::shared_ptr<InputSource> source, int fileColumn,
                                    bool asDialog)
{
    // The builder holds the source and the column by value, so it does not depend on the page or
    // on later changes to the mapping.
    DialogBuilder build = [source, fileColumn](QWidget *, const Rebuild &) -> QWidget * {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("column_preview"));
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(makeTextLabel(QStringLiteral("Preview data"), QStringLiteral("titleMedium"), content));
        column->addWidget(makeTextLabel(QStringLiteral("Only show first 50 rows"), QStringLiteral("caption"), content));
        auto *divider = new QFrame(content);
        divider->setFixedHeight(1);
        setSchemeStyleSheet(divider,
                            [](const ColorScheme &c) { return QStringLiteral("background: %1;").arg(c.outlineVariant.name()); });
        column->addSpacing(4);
        column->addWidget(divider);
        auto *list = new QTreeWidget(content);
        list->setObjectName(QStringLiteral("preview_rows"));
        list->setColumnCount(2);
        list->setHeaderHidden(true);
        list->setRootIsDecorated(false);
        list->setFrameShape(QFrame::NoFrame);
        list->setTextElideMode(Qt::ElideRight);
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->setFocusPolicy(Qt::NoFocus);
        setSchemeStyleSheet(list, [](const ColorScheme &c) {
            return QStringLiteral("QTreeWidget { background: transparent; border: none; color: %1; }"
                                  "QTreeWidget::item { padding: 6px 8px; border: none; }")
                .arg(c.onSurface.name());
        });
        list->header()->setStretchLastSection(true);
        list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        // A source of 120 rows shows 50, one of 7 rows shows 7, and no source leaves the list
        // empty.
        const qsizetype n = source ? std::min<qsizetype>(source->rowCount(), kPreviewRows) : 0;
        for (qsizetype r = 0; r < n; ++r) {
            // Each line break character is replaced by its own space below, so a CR LF pair
            // becomes two spaces.
            QString text = previewCellText(*source, r, fileColumn);
            // One line: a field's own line breaks would make the item taller.
            text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
            auto *item = new QTreeWidgetItem(list, QStringList{QString::number(r + 1), text});
            // The list cuts long values off at the right; the tooltip holds the whole line.
            item->setToolTip(1, text);
        }
        // The row numbers are quieter than the values, in the scheme's colour.
        const auto numberColour = [list] {
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                list->topLevelItem(i)->setForeground(0, currentScheme().onSurfaceVariant);
        };
        numberColour();
        // The colour is set on each item and would stay that of the old scheme, so it is applied
        // again at every change.
        onSchemeChange(list, numberColour);
        column->addWidget(list, 1);
        return content;
    };
    AppDialogOptions options;
    options.showActions = false;
    options.width = 450;
    options.maxHeight = 600;
    options.sheetMaxHeight = 600;
    auto shown = showAppDialog(build, context, asDialog, options);
    co_await shown;
}

} // namespace qv
