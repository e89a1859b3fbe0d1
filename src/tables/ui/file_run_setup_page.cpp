/*
 * Builds the set-up pages of a run, one for files and one for empty tables. Each build first
 * brings the stored sheet name or row count into line with what is possible, then fills the
 * controls from the record. The handlers keep their own hold on the record and write to it
 * directly; the file page also rebuilds after a switch, because the limit field exists only while
 * a limit is set.
 */
#include "tables/ui/file_run_setup_page.h"

#include "tables/xlsx/xlsx_source.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/kit/switch_row.h"
#include "ui/common/kit/toggle_switch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace qv {

namespace {

// A label at the start and a switch at the end of one row, with what the switch does under the label.
ToggleSwitch *addSwitchRow(QVBoxLayout *column, const QString &label, const QString &key, bool on, QWidget *parent,
                           const QString &subtitle = {})
{
    auto *row = (new SwitchRow(label, subtitle, parent, "titleMedium"))->withKey(key)->checked(on);
    column->addWidget(row);
    // Returns the inner toggle, so callers can connect to its toggled signal; its initial state is
    // already set by then and does not reach them.
    return row->toggle();
}

// Skips are ints in the record; a larger count skips everything anyway.
int clampedCount(const QString &digits)
{
    const auto n = parseDigits(digits);
    // The minimum is taken in 64 bits before narrowing, so 3000000000 becomes 2147483647 instead
    // of overflowing. Text that gives no number counts as 0.
    return n ? int(std::min<qint64>(*n, INT_MAX)) : 0;
}

} // namespace

FileRunSetupPage::FileRunSetupPage(RunPageValues values, RunPageNext next, QWidget *parent)
    : RunWizardPage(std::move(values), std::move(next), Frame{450, 720}, parent)
{
    setObjectName(QStringLiteral("FileRunSetupPage"));
    rebuild();
}

void FileRunSetupPage::buildContent(QWidget *body, QVBoxLayout *column)
{
    RuntimeRecord &rec = record();
    LoadConfig &config = rec.loadConfig;
    // Null for a CSV file or when there is no source, which leaves out the whole sheet part. The
    // cast is valid only because the kind is checked first.
    const auto *xlsx = values().source && values().source->kind() == InputSourceKind::xlsx
        ? static_cast<const XlsxSource *>(values().source.get())
        : nullptr;
    if (xlsx) {
        const QStringList &names = xlsx->sheetNames();
        // A record naming "Q1" for a workbook with the sheets "Jan" and "Feb" is set to "Jan".
        // This must come before the menu is filled, which dereferences the name and looks up its
        // index. A workbook with a single sheet gets its name here too, though it shows no menu.
        if (!names.isEmpty() && (!config.sheetName || !names.contains(*config.sheetName)))
            config.sheetName = names.first();
        if (names.size() >= 2) {
            column->addWidget(makeTextLabel(QStringLiteral("Select sheet"), QStringLiteral("label"), body));
            auto *sheets = new QComboBox(body);
            sheets->setObjectName(QStringLiteral("select_sheet"));
            sheets->setAccessibleName(QStringLiteral("Select sheet"));
            sheets->addItems(names);
            sheets->setCurrentIndex(int(names.indexOf(*config.sheetName)));
            auto record = values().record;
            // Connected after the current entry is set, so only later changes write the sheet
            // name.
            connect(sheets, &QComboBox::currentTextChanged, body,
                    [record](const QString &name) { record->loadConfig.sheetName = name; });
            column->addWidget(sheets);
            column->addSpacing(8);
        }
    }

    column->addWidget(makeTextLabel(QStringLiteral("Select data range"), QStringLiteral("title"), body));
    auto record = values().record;
    auto *skipRows = makeDigitsField(
        QStringLiteral("Skip rows"), QStringLiteral("skip_rows"), QString::number(config.skipRows),
        [record](const QString &t) { record->loadConfig.skipRows = clampedCount(t); }, body);
    skipRows->setHelperText(QStringLiteral("Skip first n rows when loading data"));
    column->addWidget(skipRows);
    auto *skipColumns = makeDigitsField(
        QStringLiteral("Skip columns"), QStringLiteral("skip_columns"), QString::number(config.skipColumns),
        [record](const QString &t) { record->loadConfig.skipColumns = clampedCount(t); }, body);
    skipColumns->setHelperText(QStringLiteral("Skip first n columns when loading data"));
    column->addWidget(skipColumns);

    QPointer<FileRunSetupPage> self(this);
    auto *header = addSwitchRow(
        column, QStringLiteral("Include header"), QStringLiteral("include_header"), config.includeHeader, body,
        QStringLiteral("The first row of input data will be used as the header row, containing column names, by "
                       "default. If you disable this option, the first row will be treated as a regular data row."));
    connect(header, &QAbstractButton::toggled, body, [self, record](bool on) {
        record->loadConfig.includeHeader = on;
        if (self)
            self->rebuild();
    });

    auto *limiter =
        addSwitchRow(column, QStringLiteral("Limit"), QStringLiteral("input_limiter"), rec.limit.has_value(), body);
    // Switching the limit off discards its number; switching it on again starts from
    // kDefaultLimit, not from the number typed before.
    connect(limiter, &QAbstractButton::toggled, body, [self, record](bool on) {
        record->limit = on ? std::optional<std::int64_t>(kDefaultLimit) : std::nullopt;
        if (self)
            self->rebuild();
    });
    if (rec.limit) {
        // Typing does not rebuild the page. A cleared field therefore stays blank while the record
        // holds the default of 100.
        auto *limit = makeDigitsField(
            QStringLiteral("limit"), QStringLiteral("limit"), QString::number(*rec.limit),
            [record](const QString &t) { record->limit = parseDigits(t).value_or(kDefaultLimit); }, body);
        limit->setSupportLines(5);
        limit->setHelperText(QStringLiteral(
            "Processes only the first n rows of your table. When using AI operations in your stages, it's highly "
            "recommended to test with a small value for n first. AI tasks can take a long time to finish."));
        column->addWidget(limit);
    }
}

EmptyTableRunSetupPage::EmptyTableRunSetupPage(RunPageValues values, RunPageNext next, QWidget *parent)
    : RunWizardPage(std::move(values), std::move(next), Frame{450, 600}, parent)
{
    setObjectName(QStringLiteral("EmptyTableRunSetupPage"));
    rebuild();
}

void EmptyTableRunSetupPage::buildContent(QWidget *body, QVBoxLayout *column)
{
    static const QString note = QStringLiteral("At most 1,000,000 blank rows.");
    static const QString capped = QStringLiteral("At most 1,000,000 blank rows: the table gets 1,000,000.");
    auto record = values().record;
    LoadConfig &config = record->loadConfig;
    // Writes the corrected count back to the record before it is shown: -5 becomes 0, and
    // 2,000,000 becomes 1,000,000.
    config.rowCount = std::clamp(config.rowCount, 0, kMaxBlankRows);
    // The field gets no change callback of its own, because the connection below updates the
    // record and the note together and needs the note to exist first.
    auto *field = makeDigitsField(QStringLiteral("Row count"), QStringLiteral("empty_rows_input"),
                                  QString::number(config.rowCount), {}, body);
    auto *hint = makeTextLabel(note, QStringLiteral("caption"), body);
    hint->setObjectName(QStringLiteral("row_count_note"));
    // Typing 1500000 stores 1,000,000 and shows the capped note, while the field keeps the text as
    // typed. An empty field stores 100 and shows the plain note. The comparison with the maximum
    // is made on the 64-bit number, before it is narrowed to int.
    connect(field->lineEdit(), &QLineEdit::textChanged, hint, [record, hint](const QString &t) {
        const auto n = parseDigits(t);
        record->loadConfig.rowCount = n ? int(std::min<qint64>(*n, kMaxBlankRows)) : kDefaultRowCount;
        hint->setText(n && *n > kMaxBlankRows ? capped : note);
    });
    column->addWidget(field);
    column->addWidget(hint);
}

} // namespace qv
