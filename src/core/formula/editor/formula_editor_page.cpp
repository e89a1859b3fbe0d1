/*
 * Keeps the formula as one editor text in which each reference is a single character explained by
 * m_references, and derives the chips, colours, palette filter and status line from it. An edit
 * goes through textChanged, which redraws at once and schedules validate. That parses the text,
 * sets either the error or the preview, and redraws. rebuildDisplay is the one place that turns
 * this state into what is seen, so code that changes the text, error or preview has to reach it
 * afterwards.
 */
#include "core/formula/editor/formula_editor_page.h"

#include "core/datetime/civil_time.h"
#include "core/formula/editor/formula_option_tile.h"
#include "core/formula/editor/test_value_chip.h"
#include "core/formula/formula_lexer.h"
#include "core/formula/formula_registry.h"
#include "core/formula/reference_chars.h"
#include "ui/common/kit/fit_scroll_area.h"
#include "ui/common/keyed_debounce.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/navigation/snack_bar.h"
#include "ui/common/tabbed_page_scaffold.h"
#include "ui/common/theme/app_theme.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

namespace {

const QString kHint = QStringLiteral("tap column/var name to edit test value");
// Given to setWord as the word where no option makes sense, to empty the palette; an empty word
// would show every option instead.
const QString kNoMatch = QStringLiteral("NOMATCH");

QColor textLiteralColor()
{
    return currentScheme().isDark() ? QColor(0x81, 0xC7, 0x84) : QColor(0x2E, 0x7D, 0x32);
}

QColor numberColor()
{
    return currentScheme().isDark() ? QColor(0x64, 0xB5, 0xF6) : QColor(0x15, 0x65, 0xC0);
}

// The value a column or variable takes in the preview when it has no test value.
FormulaValue previewFallback(ColumnType type)
{
    // Columns the text refers to usually have a test value by now, put in by rebuildDisplay. This
    // serves mainly the others, which still need a value in the preview row.
    switch (type) {
    case ColumnType::date: return FormulaValue::text(QStringLiteral("2022-01-01"));
    case ColumnType::number: return FormulaValue::real(1.0);
    case ColumnType::text: return FormulaValue::text(QStringLiteral("foobar"));
    }
    return {};
}

} // namespace

FormulaEditorPage::FormulaEditorPage(QList<ColumnDefinition> columns, QList<ColumnDefinition> variables, bool asDialog,
                                     const QString &formula, std::function<void(const QString &)> onSave,
                                     FormulaVariables *testValues, QWidget *parent)
    : QWidget(parent), m_columns(std::move(columns)), m_variables(std::move(variables)), m_asDialog(asDialog),
      m_onSave(std::move(onSave))
{
    setObjectName(QStringLiteral("formula_editor_page"));
    // The caller's map is written in place and stays the caller's; without one the page has its own.
    m_testValues = testValues ? std::shared_ptr<FormulaVariables>(testValues, [](FormulaVariables *) {})
                              : std::make_shared<FormulaVariables>();
    m_allOptions = buildFormulaInputOptions(m_columns, m_variables);
    // Runs parallel to m_allOptions, index for index, and has to be sized before the first setWord
    // writes into it.
    m_visible = QList<bool>(m_allOptions.size(), true);
    // From here on m_text can only be read together with m_references: parsing, drawing and
    // storing all look its reference characters up there.
    m_text = formulaToEditorText(formula, m_references, m_nextReference);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_input = new ReferenceChipTextEdit(body);
    m_input->setObjectName(QStringLiteral("formula_input"));
    m_input->setAccessibleName(QStringLiteral("Formula"));
    m_input->setFontPixelSize(15);
    m_input->setLineRange(1, 6);
    column->addWidget(m_input);
    m_status = new QLabel(body);
    m_status->setObjectName(QStringLiteral("formula_status"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_status);
    auto *paletteBody = new QWidget;
    buildPalette(paletteBody);
    // The palette asks for all its entries, so the dialog takes the window's height; it keeps its
    // room while no entry matches, so the dialog does not jump as the user types.
    m_paletteArea = new FitScrollArea(paletteBody, body);
    m_paletteArea->setObjectName(QStringLiteral("formula_palette"));
    QSizePolicy palettePolicy = m_paletteArea->sizePolicy();
    palettePolicy.setRetainSizeWhenHidden(true);
    m_paletteArea->setSizePolicy(palettePolicy);
    column->addWidget(m_paletteArea, 1);
    // Takes the height the palette leaves when it is left out, so the status stays under the input.
    column->addStretch(0);

    TabbedPageScaffold::Fields fields;
    fields.asDialog = asDialog;
    fields.body = body;
    fields.dialogWidth = 600;
    fields.dialogMaxHeight = 800;
    fields.saveText = QStringLiteral("Save");
    QPointer<FormulaEditorPage> self(this);
    // Reads the outcome of the last validation, which can lag behind the text by the debounce
    // delay; save() therefore validates again.
    fields.canSave = [self] { return self && !self->m_errorMessage; };
    // The page closes itself, and only when the text parses.
    fields.closeAfterSave = false;
    fields.onSave = [self](QWidget *) -> QCoro::Task<void> {
        if (self)
            self->save();
        // Nothing is awaited here; the co_return is what makes the lambda a coroutine, as its
        // return type requires.
        co_return;
    };
    m_scaffold = new TabbedPageScaffold(fields, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scaffold);
    if (asDialog)
        setProperty("qvOwnDialogFrame", true);

    m_controller = new ReferenceTextController(m_text, {}, this);
    m_controller->bind(m_input);
    // Needs the controller, tiles, palette area and status label, so it comes after all of them.
    // It also fills in missing test values before validate computes the first preview. With the
    // caret at 0 no word is picked and the whole palette shows.
    rebuildDisplay(0);
    // The literals' colours and the status's are the scheme's.
    onSchemeChange(this, [this] { rebuildDisplay(m_controller->selectionBase()); });
    validate();
    // Connected last, so nothing done to the controller during construction starts a delayed
    // validation.
    connect(m_controller, &ReferenceTextController::changed, this, &FormulaEditorPage::textChanged);
}

FormulaEditorPage::~FormulaEditorPage() = default;

void FormulaEditorPage::buildPalette(QWidget *paletteBody)
{
    auto *list = new QVBoxLayout(paletteBody);
    list->setContentsMargins(0, 0, 4, 0);
    list->setSpacing(0);
    QPointer<FormulaEditorPage> self(this);
    const auto insert = [self](const FormulaInputOption &option) {
        if (self)
            self->insertOption(option);
    };
    // Tiles are appended kind by kind, while rebuildDisplay pairs m_tiles[i] with m_visible[i].
    // The two match only while m_allOptions lists columns, then variables, then functions; a new
    // kind or another order has to be changed in both places.
    for (FormulaInputOptionType kind :
         {FormulaInputOptionType::column, FormulaInputOptionType::variable, FormulaInputOptionType::function}) {
        auto *header = new QLabel(formulaInputOptionTypeName(kind) + QLatin1Char('s'), paletteBody);
        header->setProperty("textStyle", QStringLiteral("caption"));
        header->setContentsMargins(12, 10, 0, 4);
        list->addWidget(header);
        for (const FormulaInputOption &option : std::as_const(m_allOptions)) {
            if (option.kind != kind)
                continue;
            auto *tile = new FormulaOptionTile(option, insert, m_asDialog, paletteBody);
            list->addWidget(tile);
            m_tiles.append(tile);
        }
    }
    list->addStretch(1);
}

void FormulaEditorPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show takes the focus, so hiding and showing the page again does not pull it
    // away from another widget.
    if (!m_focused) {
        m_focused = true;
        m_input->setFocus(Qt::OtherFocusReason);
    }
}

QWidget *FormulaEditorPage::palette() const
{
    return m_paletteArea;
}

QList<FormulaInputOption> FormulaEditorPage::visibleOptions() const
{
    QList<FormulaInputOption> out;
    for (int i = 0; i < m_allOptions.size(); ++i)
        if (m_visible[i])
            out.append(m_allOptions[i]);
    return out;
}

// `end` is exclusive, and an empty range at the caret means that an option is inserted without
// replacing anything. The filter is a substring test that ignores case: "ab" keeps both "ABS" and
// "Label".
void FormulaEditorPage::setWord(const QString &word, int start, int end)
{
    m_word = word;
    m_wordStart = start;
    m_wordEnd = end;
    const QString needle = word.toLower();
    for (int i = 0; i < m_allOptions.size(); ++i)
        m_visible[i] = needle.isEmpty() || m_allOptions[i].label.toLower().contains(needle);
}

// One pass over the tokens builds exactly one span per character of m_text and finds the word that
// ends at the caret. `walk` is the first character that has no span yet.
void FormulaEditorPage::rebuildDisplay(int caret)
{
    QList<ReferenceSpan> spans;
    const int n = int(m_text.size());
    spans.reserve(n);
    // The default for an empty text, a caret at 0 and a caret no token touches: no word, all
    // options visible.
    setWord(QString(), caret, caret);
    if (n > 0) {
        const QColor textColor = textLiteralColor();
        const QColor numberInk = numberColor();
        const int c = caret;
        QPointer<FormulaEditorPage> self(this);
        int walk = 0;
        for (const FormulaToken &t : FormulaLexer::tokenize(m_text)) {
            // Characters between tokens get plain spans, or all later spans would shift to the
            // left. A caret inside the gap has no word.
            if (t.start > walk) {
                spans.insert(spans.size(), t.start - walk, ReferenceSpan{});
                if (walk < c && t.start >= c - 1)
                    setWord(QString(), c, c);
            }
            if (t.type == TokenType::eof)
                break;
            // Token ends are inclusive, so this accepts a caret inside the token or right behind
            // it. A name at 4 to 7 with the caret at 6 passes (4 < 6, 7 >= 5) and gives the word
            // at 4 and 5 with the range 4 to 6. Only the part left of the caret is the word; an
            // inserted option leaves the rest of the name standing.
            if (c > 0 && t.start < c && t.end >= c - 1) {
                if (t.type == TokenType::name)
                    setWord(m_text.mid(t.start, c - t.start), t.start, c);
                else if (t.type == TokenType::invalid || t.type == TokenType::replacer)
                    setWord(kNoMatch, c, c);
                else
                    setWord(QString(), c, c);
            }
            // Only replacer tokens are looked up. One whose character is not in the map is drawn
            // as plain text.
            const auto ref =
                t.type == TokenType::replacer ? m_references.constFind(t.text.at(0).unicode()) : m_references.cend();
            if (ref != m_references.cend()) {
                // Null when the reference names none of the page's columns or variables; it still
                // becomes a chip, with an empty definition.
                const ColumnDefinition *found = referencedDefinition(*ref, m_columns, m_variables);
                std::optional<ColumnDefinition> definition;
                if (found) {
                    definition = *found;
                    // A reference shown as a chip always has a test value to show and edit.
                    if (m_testValues->value(found->id).isEmpty()) {
                        // Written into the shared map, so a caller that passed its own test values
                        // sees these defaults as well.
                        switch (found->type) {
                        case ColumnType::date:
                            m_testValues->insert(found->id, FormulaValue::dateTime(currentLocalWallMicros(), false));
                            break;
                        case ColumnType::number: m_testValues->insert(found->id, FormulaValue::real(1.0)); break;
                        case ColumnType::text:
                            m_testValues->insert(found->id, FormulaValue::text(QStringLiteral("foobar")));
                            break;
                        }
                    }
                }
                ReferenceSpan span;
                span.chipKey = QStringLiteral("reference:") + t.text;
                // The copied pointer keeps the page's own map alive for the chips. A caller's map
                // has a deleter that does nothing, so its owner has to keep it at least as long.
                const auto values = m_testValues;
                const bool asDialog = m_asDialog;
                span.makeChip = [definition, values, self, asDialog]() -> QWidget * {
                    return new TestValueChip(
                        definition, values,
                        [self] {
                            // A new test value leaves the text as it is but can change the result,
                            // so the preview is computed at once, without the debounce.
                            if (self)
                                self->validate();
                        },
                        asDialog);
                };
                // One span for the whole token: this relies on a reference being a single
                // character.
                spans.append(span);
            } else {
                ReferenceSpan plain;
                if (t.type == TokenType::text)
                    plain.color = textColor;
                else if (t.type == TokenType::number)
                    plain.color = numberInk;
                // The end is inclusive: a token from 2 to 4 takes three spans.
                spans.insert(spans.size(), t.end - t.start + 1, plain);
            }
            walk = t.end + 1;
        }
        // Covers whatever follows the last token, so the error loop below can index spans up to n
        // - 1.
        if (spans.size() < n)
            spans.insert(spans.size(), n - spans.size(), ReferenceSpan{});
        if (m_errorRange) {
            // The range comes from the last parse and may not fit a text edited since. With 3
            // characters left, an old range of 2 to 5 shrinks to 2 to 2, and one of 4 to 5 gives s
            // = 4 and e = 2, so nothing is marked.
            const int s = std::max(0, m_errorRange->first);
            const int e = std::min(n - 1, m_errorRange->second);
            for (int i = s; i <= e; ++i)
                spans[i].errorUnderline = true;
        }
    }

    m_controller->setSpans(spans);

    const bool any = m_visible.contains(true);
    // With no entry left the palette goes and its entries stay as they were: the room it keeps is
    // what they ask for, also when the page is laid out anew (a restyle, a resize).
    if (any) {
        for (int i = 0; i < m_tiles.size(); ++i)
            m_tiles[i]->setVisible(m_visible[i]);
    }
    m_paletteArea->setVisible(any);
    updateStatus();
}

void FormulaEditorPage::updateStatus()
{
    const ColorScheme &c = currentScheme();
    QColor color = c.onSurface;
    if (m_errorMessage)
        color = c.error;
    else if (!m_preview)
        color = c.onSurfaceVariant;
    m_status->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 14px; }").arg(color.name()));
    m_status->setText(statusText());
}

QString FormulaEditorPage::statusText() const
{
    // The error goes first because m_preview still holds the result of the last text that parsed.
    if (m_errorMessage)
        return *m_errorMessage;
    if (!m_preview)
        return kHint;
    return QStringLiteral("= ") + *m_preview;
}

void FormulaEditorPage::textChanged()
{
    m_text = m_controller->text();
    // Redraws with the error range and preview of the previous validation; they stay until the
    // delayed validate replaces them.
    rebuildDisplay(m_controller->selectionBase());
    QPointer<FormulaEditorPage> self(this);
    debounce(kDebounceTag, kValidationDelayMs, this, [self] {
        if (self)
            self->validate();
    });
}

void FormulaEditorPage::validate()
{
    const int caret = m_controller->selectionBase();
    // An empty text counts as valid and skips the parser, so saving stays possible. It also keeps
    // `last` below from becoming -1.
    if (m_text.isEmpty()) {
        m_errorRange.reset();
        m_errorMessage.reset();
    } else {
        const ParsedFormula parsed = parseFormula(m_text, &m_references);
        if (parsed.error) {
            const int last = int(m_text.size()) - 1;
            // An error at the end of the input can point behind the last character. Position 2 in
            // a text of length 2 becomes 1, so there is something to underline.
            m_errorRange = std::make_pair(std::min(parsed.error->start, last), std::min(parsed.error->end, last));
            m_errorMessage = parsed.error->message;
        } else {
            m_errorRange.reset();
            m_errorMessage.reset();
            computePreview(parsed);
        }
    }
    rebuildDisplay(caret);
    // Comes after m_errorMessage is settled, since canSave depends on it.
    m_scaffold->rebuild();
}

void FormulaEditorPage::computePreview(const ParsedFormula &parsed)
{
    QStringList ids;
    std::vector<FormulaValue> cells;
    ids.reserve(m_columns.size());
    cells.reserve(m_columns.size());
    // ids and cells are filled in step, one entry per column whether or not the formula uses it,
    // so that position i means the same column in both.
    for (const ColumnDefinition &column : std::as_const(m_columns)) {
        const FormulaValue v = m_testValues->value(column.id);
        ids.append(column.id);
        cells.push_back(v.isEmpty() ? previewFallback(column.type) : v);
    }
    FormulaVariables variables;
    for (const ColumnDefinition &variable : std::as_const(m_variables)) {
        const FormulaValue v = m_testValues->value(variable.id);
        variables.insert(variable.id, v.isEmpty() ? previewFallback(variable.type) : v);
    }
    const TableRow row(std::move(cells));
    const FormulaResult result = parsed.evaluate(FormulaContext{ids, row, variables});
    // A failed evaluation goes into the preview and not into m_errorMessage, so a formula that
    // parses but fails on the test values can still be saved.
    if (!result.ok()) {
        m_preview = QStringLiteral("#ERROR(") + result.failure().message + QLatin1Char(')');
        return;
    }
    const Conversion<QString> text = result->toText();
    if (!text.ok || text.isEmpty()) {
        m_preview = QStringLiteral("#ERROR");
        return;
    }
    QString shown = *text.value;
    // Shows whole numbers without their fraction: "3.0" becomes "3", while "3.05" stays.
    if (shown.endsWith(QLatin1String(".0")))
        shown.chop(2);
    m_preview = shown;
}

void FormulaEditorPage::insertOption(const FormulaInputOption &option)
{
    const int n = int(m_text.size());
    // The word range was taken at the last redraw, so it is clamped to the text before it is used
    // to cut.
    const int from = std::clamp(m_wordStart, 0, n);
    const int to = std::clamp(m_wordEnd, from, n);
    QString inserted;
    int caret = from;
    if (option.kind == FormulaInputOptionType::function) {
        inserted = option.label + QStringLiteral("()");
        // The caret goes between the brackets, or behind them if the function takes no arguments.
        // At 4, a three-letter name gives 4 + 3 + 1 = 8, just after "("; without arguments it
        // gives 9, after ")".
        caret = from + int(option.label.size()) + (option.mostArguments == 0 ? 2 : 1);
    } else {
        const auto c =
            referenceCharFor(m_references, m_nextReference, option.id, option.kind == FormulaInputOptionType::variable);
        // No character is left for another reference; the text has not been touched yet, so
        // leaving here changes nothing in it.
        if (!c) {
            SnackBar::show(this, kTooManyReferencesMessage);
            return;
        }
        inserted = QChar(*c);
        caret = from + 1;
    }
    QString next = m_text;
    next.replace(from, to - from, inserted);
    // Only the controller gets the new text; m_text is read back from it in textChanged.
    m_controller->setValue(next, caret, caret);
    m_input->setFocus(Qt::OtherFocusReason);
}

QString FormulaEditorPage::storedFormula() const
{
    return editorTextToFormula(m_text, m_references);
}

void FormulaEditorPage::save()
{
    // The text is checked as it is now, not as the last validation saw it.
    validate();
    if (m_errorMessage)
        return;
    // The callback may delete the page, so `this` is not used again until `self` has been checked.
    QPointer<FormulaEditorPage> self(this);
    if (m_onSave)
        m_onSave(storedFormula());
    if (!self)
        return;
    // Reached only after a successful validation; without a route around it the page simply stays
    // open.
    if (Route *route = Navigator::routeOf(this))
        route->close();
}

} // namespace qv
