/*
 * Runs the choice of a number format in up to two dialogs. The picker lists ready codes and sends
 * a chosen one straight to the caller's callback, so closing it has nothing left to commit. Its
 * last row instead leaves a code in a shared optional and closes the picker; the waiting coroutine
 * then finds the optional filled and opens a second dialog with a code field, a live sample and a
 * symbol table. There the typed text collects in a shared string, which reaches the caller only on
 * Apply.
 */
#include "editors/number_format_dialog.h"

#include "core/format/format_renderer.h"
#include "editors/editor_kit.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"

#include <QFrame>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace qv {

namespace {

// Position of the entry that has no code of its own. It has to match the list below: the
// constructor's search stops before it and rebuild() gives it a different click. One more preset
// above it would make this 15.
constexpr int kCustomIndex = 14;

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    return line;
}

} // namespace

const QList<NumberFormatPreset> &numberFormatPresets()
{
    static const QList<NumberFormatPreset> presets{
        {QStringLiteral("General"), QStringLiteral("General")},
        {QStringLiteral("1235"), QStringLiteral("0")},
        {QStringLiteral("1234.56"), QStringLiteral("0.00")},
        {QStringLiteral("1,235"), QStringLiteral("#,##0")},
        {QStringLiteral("1,234.56"), QStringLiteral("#,##0.00")},
        {QStringLiteral("123456%"), QStringLiteral("0%")},
        {QStringLiteral("123456.00%"), QStringLiteral("0.00%")},
        {QStringLiteral("1.23E+03"), QStringLiteral("0.00E+00")},
        {QStringLiteral("1234 5/9"), QStringLiteral("# ?/?")},
        {QStringLiteral("1234 14/25"),
         QStringLiteral("# ?"
                        "?/?"
                        "?")},
        {QStringLiteral("1,235;(1,235)"), QStringLiteral("#,##0 ;(#,##0)")},
        {QStringLiteral("1,234.56;(1,234.56)"), QStringLiteral("#,##0.00 ;(#,##0.00)")},
        {QStringLiteral("$1,234.56"), QStringLiteral("\"$\"#,##0.00")},
        {QStringLiteral("$1235"), QStringLiteral("\"$\"#,##0")},
        {QStringLiteral("Custom format"), QString()},
    };
    return presets;
}

// A rejected code returns its error text in place of the sample, so a half-typed code shows why it
// fails instead of leaving an outdated number on screen.
QString numberFormatSample(const QString &code)
{
    const FormatResult r = formatWithFormatCode(FormatValue::ofReal(1234.567), code, CellType::number);
    return r.ok() ? r.text : r.error;
}

// Looks the code up by preset code, not by label: "0.00" picks index 2, while "1234.56", which is
// only that entry's label, matches nothing and is kept as a custom code.
NumberFormatPicker::NumberFormatPicker(const QString &code, bool, std::function<void(const QString &)> onFormatChanged,
                                       std::function<void(const QString &)> onCustom, QWidget *parent)
    : QWidget(parent), m_onFormatChanged(std::move(onFormatChanged)), m_onCustom(std::move(onCustom))
{
    setObjectName(QStringLiteral("number_format_picker"));
    const auto &presets = numberFormatPresets();
    // The custom entry is left out of the search, because its blank code would otherwise make a
    // blank format count as a picked preset.
    for (int i = 0; i < kCustomIndex; ++i) {
        if (presets[i].code == code) {
            m_preset = i;
            break;
        }
    }
    if (!m_preset)
        m_custom = code;
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// m_custom is read only while no preset is picked. It keeps its text after a later pick but no
// longer counts: opening on "0.000" and then picking "0.00" gives "0.00" here.
QString NumberFormatPicker::codeToEdit() const
{
    const QString code = m_preset ? numberFormatPresets()[*m_preset].code : m_custom;
    return code == QLatin1String("General") ? QString() : code;
}

// Draws the whole list again from m_preset, so the check mark has a single source and a click only
// needs to change that field.
void NumberFormatPicker::rebuild()
{
    clearEditorLayout(m_column);
    QPointer<NumberFormatPicker> self(this);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 30);
    rows->setSpacing(0);
    const auto &presets = numberFormatPresets();
    for (int i = 0; i < presets.size(); ++i) {
        const bool custom = i == kCustomIndex;
        // An empty m_preset equals no index, so with a custom code no row is picked.
        const bool picked = m_preset == i;
        auto *row = pickerListEntry(custom ? QStringLiteral("custom_format") : QStringLiteral("number_preset"),
                                    presets[i].label, picked, custom, list);
        connect(row, &QPushButton::clicked, this, [self, i, custom] {
            if (!self)
                return;
            // The custom row leaves m_preset alone, so codeToEdit() still answers for the earlier
            // pick: after "0.00" the code dialog starts from "0.00".
            if (custom) {
                if (self->m_onCustom)
                    self->m_onCustom(self->codeToEdit());
                return;
            }
            self->m_preset = i;
            if (self->m_onFormatChanged)
                self->m_onFormatChanged(numberFormatPresets()[i].code);
            // rebuild() clears the layout holding the clicked row, so it waits for the event loop
            // instead of running inside that row's own signal. The picker may be gone by then,
            // hence the second test of self.
            QMetaObject::invokeMethod(
                self,
                [self] {
                    if (self)
                        self->rebuild();
                },
                Qt::QueuedConnection);
        });
        rows->addWidget(row);
    }
    rows->addStretch(1);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The scroll area takes ownership of list, which was created without a parent.
    scroll->setWidget(list);
    m_column->addWidget(scroll);
}

// The initial code is shown but not reported through onChanged. A caller that needs it even when
// nothing is typed has to keep it, as showNumberFormatDialog() does by filling its shared string
// first.
FormatCheatsheet::FormatCheatsheet(const QString &code, bool asDialog, std::function<void(const QString &)> onChanged,
                                   QWidget *parent)
    : QWidget(parent), m_code(code)
{
    setObjectName(QStringLiteral("format_cheatsheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 0);
    column->setSpacing(6);
    auto *field = new OutlinedField(QStringLiteral("Format code"), this);
    field->setObjectName(QStringLiteral("format_code_input"));
    field->lineEdit()->setAccessibleName(QStringLiteral("Format code"));
    field->setText(code);
    column->addWidget(field);
    auto *sampleRow = new QHBoxLayout;
    sampleRow->addWidget(editorText(QStringLiteral("Sample:"), this), 1);
    auto *sample = editorText(numberFormatSample(code), this, "caption");
    sample->setObjectName(QStringLiteral("number_sample"));
    sampleRow->addWidget(sample);
    column->addLayout(sampleRow);
    // textEdited fires for the user's typing and not for setText(), so text set by code is not
    // reported as an edit. The captured label is a child of this widget, which is also the context
    // that ends the connection.
    connect(field->lineEdit(), &QLineEdit::textEdited, this, [this, sample, onChanged](const QString &text) {
        m_code = text;
        sample->setText(numberFormatSample(text));
        if (onChanged)
            onChanged(text);
    });
    column->addWidget(divider(this));
    column->addWidget(editorText(QStringLiteral("Cheatsheet"), this, "titleMedium"));

    static const QList<std::pair<QString, QString>> rows{
        {QStringLiteral("0"), QStringLiteral("A digit in the number. An insignificant 0 will appear in the results.")},
        {QStringLiteral("#"),
         QStringLiteral("A digit in the number. An insignificant 0 will not appear in the results.")},
        {QStringLiteral("?"),
         QStringLiteral("A digit in the number. An insignificant 0 will appear as a space in the results.")},
        {QStringLiteral("$"), QStringLiteral("Formats numbers as a dollar value.")},
        {QStringLiteral(".(period)"), QStringLiteral("Formats numbers with a decimal separator.")},
        {QStringLiteral(",(comma)"), QStringLiteral("Formats numbers with a thousands separator.")},
        {QStringLiteral("/"), QStringLiteral("Formats numbers as a fraction.")},
        {QStringLiteral("%"), QStringLiteral("Formats numbers as a percent.")},
        {QStringLiteral("E"), QStringLiteral("Formats numbers as an exponent.")},
    };
    auto *list = new QWidget;
    auto *items = new QVBoxLayout(list);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(0);
    // The list opens with an empty item, then the rows, each under a divider.
    auto *first = new QWidget(list);
    first->setObjectName(QStringLiteral("cheatsheet_first_item"));
    first->setFixedHeight(8);
    items->addWidget(first);
    items->addWidget(divider(list));
    // The symbols' column is 65 wide, or as wide as its widest symbol in the font it is shown in.
    QList<QLabel *> symbols;
    int symbolWidth = 65;
    // Measures all symbols before any row is laid out, so that one width fits them all: a widest
    // symbol of 70 pixels gives 72, one of 40 leaves the column at 65.
    for (const auto &row : rows) {
        QLabel *s = editorText(row.first, list);
        // Applies the style now; before that, fontMetrics() could still describe a font other than
        // the one shown.
        s->ensurePolished();
        symbolWidth = std::max(symbolWidth, s->fontMetrics().horizontalAdvance(row.first) + 2);
        symbols.append(s);
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString &explanation = rows[i].second;
        auto *row = new QHBoxLayout;
        row->setContentsMargins(16, 8, 8, 8);
        QLabel *s = symbols[i];
        s->setFixedWidth(symbolWidth);
        row->addWidget(s);
        row->addSpacing(20);
        auto *e = editorText(explanation, list);
        e->setWordWrap(true);
        row->addWidget(e, 1);
        items->addLayout(row);
        items->addWidget(divider(list));
    }
    // And closes with an empty item, room to scroll the last row up from the sheet's edge.
    auto *last = new QWidget(list);
    last->setObjectName(QStringLiteral("cheatsheet_last_item"));
    last->setFixedHeight(asDialog ? 50 : 350);
    items->addWidget(last);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("cheatsheet_list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    scroll->setMinimumHeight(220);
    column->addWidget(scroll, 1);
}

// onFormat is used again after the first wait. As a by-value parameter it lives in the coroutine's
// frame, where a reference could by then point to a destroyed object.
QCoro::Task<void> showNumberFormatDialog(QWidget *context, QString code, std::function<void(const QString &)> onFormat,
                                         bool asDialog)
{
    // The context can be destroyed while the picker is open, so it is watched and tested before it
    // hosts the second dialog.
    QPointer<QWidget> caller(context);
    // Shared by the picker's callback and this coroutine. Being optional, it tells a picker that
    // was simply closed from a request to edit a blank code, which is what General hands over.
    auto custom = std::make_shared<std::optional<QString>>();
    AppDialogOptions options;
    options.cancelText = QString();
    options.saveText = QStringLiteral("Done");
    options.fullHeightSheet = true;
    options.sheetHandle = true;
    options.maxHeight = 500;
    options.width = 450;
    DialogBuilder builder = [code, asDialog, onFormat, custom](QWidget *dialog, const Rebuild &) -> QWidget * {
        QPointer<QWidget> modal(dialog);
        // The code is stored before the dialog is closed, because closing lets the wait below
        // finish and the test after it reads the optional.
        std::function<void(const QString &)> onCustom = [custom, modal](const QString &toEdit) {
            *custom = toEdit;
            if (modal)
                popDialogRoute(modal);
        };
        auto *picker = new NumberFormatPicker(code, asDialog, onFormat, onCustom);
        picker->setMinimumHeight(asDialog ? 420 : 0);
        return picker;
    };
    auto task = showAppDialog(builder, context, asDialog, options);
    co_await task;
    if (!*custom || !caller)
        co_return;
    // Starts as the code to edit, so Apply without any typing still reports that code.
    auto typed = std::make_shared<QString>(**custom);
    AppDialogOptions codeOptions;
    codeOptions.width = 450;
    codeOptions.maxHeight = 500;
    codeOptions.fullHeightSheet = true;
    codeOptions.sheetHandle = true;
    codeOptions.saveText = QStringLiteral("Apply");
    codeOptions.onSave = [typed, onFormat](QWidget *, const Rebuild &) -> QCoro::Task<void> {
        if (onFormat)
            onFormat(*typed);
        co_return;
    };
    // The field is filled from the shared string, so building the content again would keep what
    // has been typed.
    DialogBuilder sheet = [typed, asDialog](QWidget *, const Rebuild &) -> QWidget * {
        std::function<void(const QString &)> changed = [typed](const QString &c) { *typed = c; };
        auto *cheatsheet = new FormatCheatsheet(*typed, asDialog, changed);
        cheatsheet->setMinimumHeight(asDialog ? 420 : 0);
        return cheatsheet;
    };
    auto open = showAppDialog(sheet, caller, asDialog, codeOptions);
    co_await open;
}

} // namespace qv
