// qv-dev gallery OUTDIR: pictures of the widget kit, the dialogs and the screens built so far, in
// both themes at four window sizes (both window layouts among them).
#include "command.h"
#include "gallery_events.h"
#include "gallery_account_scenes.h"
#include "gallery_editor_scenes.h"
#include "gallery_home_scenes.h"
#include "gallery_run_dialog_scenes.h"
#include "gallery_run_scenes.h"
#include "gallery_stage_editor_scenes.h"
#include "gallery_tutorial_scenes.h"
#include "gallery_value_source_scenes.h"

#include "core/formula/editor/column_aware_input.h"
#include "core/formula/editor/date_format_token_field.h"
#include "core/formula/editor/formula_editor_page.h"
#include "core/formula/editor/formula_option_tile.h"
#include "core/formula/editor/formula_text_field.h"
#include "core/formula/editor/test_value_chip.h"
#include "platform/channel/detached_task.h"
#include "ui/common/keyed_debounce.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/card.h"
#include "ui/common/kit/cell_pattern_view.h"
#include "ui/common/kit/chip.h"
#include "ui/common/kit/floating_add_button.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/kit/segmented_button.h"
#include "ui/common/kit/spinner.h"
#include "ui/common/kit/toggle_switch.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/loading_overlay.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/navigation/progress_dialog.h"
#include "ui/common/navigation/snack_bar.h"
#include "ui/common/tabbed_page_scaffold.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"
#include "ui/common/wide_layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace qv::dev {
namespace {

// The name becomes part of the picture's file name; the size is what the window is resized to.
struct Layout {
    const char *name;
    QSize size;
};

// The window sizes every screen must fit: the minimum, the window's default, a large landscape
// window and a narrow tall one (the first and last take the narrow layout, the others the wide).
const Layout kLayouts[] = {{"800x600", QSize(800, 600)},
                           {"1080x720", QSize(1080, 720)},
                           {"1280x800", QSize(1280, 800)},
                           {"760x900", QSize(760, 900)}};

// The style is stored as a dynamic property that a style sheet can select on, so the label carries
// no colours or fonts of its own. It is set before the label is first shown, which spares a
// repolish.
QLabel *text(const QString &s, const char *style = "body", QWidget *parent = nullptr)
{
    auto *l = new QLabel(s, parent);
    l->setProperty("textStyle", QString::fromLatin1(style));
    l->setWordWrap(true);
    return l;
}

// One pipeline entry of the sample list behind the dialogs.
QWidget *pipelineCard(const QString &name, const QString &detail, bool selected = false)
{
    auto *card = new Card(Card::Style::Filled);
    card->setSelected(selected);
    card->setClickable(true);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *icon = new QLabel(icons::glyph(icons::kTable));
    icon->setFont(iconFont(24));
    // The colour is read once, while the card is built, and does not follow a later theme change.
    // This works because run applies the theme before it builds any page.
    icon->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(currentScheme().primary.name()));
    row->addWidget(icon);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(text(name, "titleMedium"));
    column->addWidget(text(detail, "caption"));
    // The stretch gives the text column the spare width and pushes the buttons to the right edge.
    row->addLayout(column, 1);
    row->addWidget(makeIconButton(icons::kShare, QStringLiteral("Share")));
    row->addWidget(makeIconButton(icons::kDelete, QStringLiteral("Delete")));
    auto *run = makeButton(QStringLiteral("Run"), ButtonVariant::Tonal);
    row->addWidget(run);
    // The widgets above were added to a row without a parent; they become children of the card
    // when the row joins its body.
    card->body()->addLayout(row);
    return card;
}

// The screen the dialogs open over: a page with a title and a list of pipelines.
QWidget *samplePage(bool wide)
{
    // In the wide layout the first card is drawn as selected. The page serves as the bottom of the
    // navigator's stack and as the context from which scenes open their dialogs.
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(10);
    column->addWidget(
        pipelineCard(QStringLiteral("Customer clean-up"), QStringLiteral("3 stages · CSV to XLSX"), wide));
    column->addWidget(pipelineCard(QStringLiteral("Monthly sales report"), QStringLiteral("5 stages · XLSX to CSV")));
    column->addWidget(pipelineCard(QStringLiteral("Product catalogue"), QStringLiteral("2 stages · CSV to JSON")));
    column->addWidget(pipelineCard(QStringLiteral("Survey answers"), QStringLiteral("4 stages · XLSX to XLSX")));
    // Takes the height left over, so the cards keep their natural height at the top.
    column->addStretch(1);
    TabbedPageScaffold::Fields f;
    f.showActions = false;
    f.title = QStringLiteral("Quorvellan");
    f.body = list;
    // The action does nothing; it is there so that the page shows its add button.
    f.addActions = {{QStringLiteral("New pipeline"), [](QWidget *) {}}};
    return new TabbedPageScaffold(f);
}

QWidget *section(const QString &title, QWidget *content)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(text(title, "label"));
    column->addWidget(content);
    return box;
}

// Lays widgets out from the left at their own height. The trailing stretch takes the spare width,
// which would otherwise spread them out. The layout hands ownership of the widgets to the returned
// row.
QWidget *row(std::initializer_list<QWidget *> widgets, int spacing = 12)
{
    auto *w = new QWidget;
    auto *layout = new QHBoxLayout(w);
    // Room under the row for the shadows of raised widgets.
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(spacing);
    for (QWidget *x : widgets)
        layout->addWidget(x, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return w;
}

// Every widget of the kit on one page.
QWidget *kitPage()
{
    // A grid of two columns. Rows 0, 1, 2 and 4 span both, while rows 3 and 5 hold two sections
    // side by side.
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(24, 16, 24, 24);
    grid->setHorizontalSpacing(32);
    grid->setVerticalSpacing(22);

    // Made ahead of the row because it has to be disabled first, which cannot be done inside the
    // list of widgets.
    auto *disabled = makeButton(QStringLiteral("Disabled"), ButtonVariant::Filled);
    disabled->setEnabled(false);
    grid->addWidget(section(QStringLiteral("Buttons"),
                            row({makeButton(QStringLiteral("Save"), ButtonVariant::Filled),
                                 makeButton(QStringLiteral("Run"), ButtonVariant::Tonal),
                                 makeButton(QStringLiteral("Clone"), ButtonVariant::Outlined),
                                 makeButton(QStringLiteral("Cancel"), ButtonVariant::Text), disabled})),
                    0, 0, 1, 2);

    auto *segments = new SegmentedButton({QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("System")});
    segments->setCurrentIndex(1);
    auto *on = new ToggleSwitch;
    on->setChecked(true);
    auto *off = new ToggleSwitch;
    grid->addWidget(section(QStringLiteral("Segmented button and switches"),
                            row({segments, on, text(QStringLiteral("Share this pipeline")), off})),
                    1, 0, 1, 2);

    auto *selected = new Chip(QStringLiteral("Case sensitive"));
    selected->setCheckable(true);
    selected->setChecked(true);
    auto *removable = new Chip(QStringLiteral("Price"));
    removable->setRemovable(true);
    grid->addWidget(
        section(
            QStringLiteral("Chips"),
            row({new Chip(QStringLiteral("Add column")), selected, removable, new Chip(QStringLiteral("Group"))}, 8)),
        2, 0, 1, 2);

    // The two fields show the two lines a field can have below it, a helper text and an error. The
    // error is set by hand, as nothing here checks the "-5".
    auto *name = new OutlinedField(QStringLiteral("Pipeline name"));
    name->setText(QStringLiteral("Customer clean-up"));
    name->setHelperText(QStringLiteral("Shown in the pipeline list"));
    auto *rows = new OutlinedField(QStringLiteral("Row count"));
    rows->setText(QStringLiteral("-5"));
    rows->setErrorText(QStringLiteral("Enter a positive number"));
    auto *fields = new QWidget;
    auto *fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->setSpacing(8);
    fieldColumn->addWidget(name);
    fieldColumn->addWidget(rows);
    auto *plain = new QLineEdit;
    plain->setPlaceholderText(QStringLiteral("Search pipelines"));
    fieldColumn->addWidget(plain);
    auto *combo = new QComboBox;
    combo->addItems({QStringLiteral("Text"), QStringLiteral("Number"), QStringLiteral("Date")});
    fieldColumn->addWidget(combo);
    grid->addWidget(section(QStringLiteral("Fields"), fields), 3, 0);

    auto *cards = new QWidget;
    auto *cardColumn = new QVBoxLayout(cards);
    cardColumn->setContentsMargins(0, 0, 0, 8);
    cardColumn->setSpacing(10);
    for (auto style : {Card::Style::Filled, Card::Style::Outlined, Card::Style::Elevated}) {
        auto *card = new Card(style);
        // Indexed by the value of the style, so the names must stand in the order of the enum:
        // Filled 0, Outlined 1, Elevated 2. Reordering the enum would mislabel the cards.
        const char *names[] = {"Filled card", "Outlined card", "Elevated card"};
        card->body()->addWidget(text(QString::fromLatin1(names[int(style)]), "titleMedium"));
        card->body()->addWidget(text(QStringLiteral("Filter rows where Price > 100"), "caption"));
        cardColumn->addWidget(card);
    }
    grid->addWidget(section(QStringLiteral("Cards"), cards), 3, 1);

    auto *patterns = new QWidget;
    auto *patternRow = new QHBoxLayout(patterns);
    patternRow->setContentsMargins(0, 0, 0, 0);
    patternRow->setSpacing(10);
    const QStringList kinds{QStringLiteral("bb:gg:oo"),    QStringLiteral("oo:gg:bb"), QStringLiteral("bb:gg"),
                            QStringLiteral("bb:gg:oo|v2"), QStringLiteral("bc:gh:op"), QStringLiteral("bb:bg:bo"),
                            QStringLiteral("bb|v3")};
    for (const QString &k : kinds)
        patternRow->addWidget(new CellPatternView(k));
    // Keeps the patterns together at the left instead of spread over the row.
    patternRow->addStretch(1);
    auto *fab = new FloatingAddButton;
    grid->addWidget(
        section(QStringLiteral("Spinner, add button and cell patterns"), row({new Spinner(40, 4), fab, patterns}, 24)),
        4, 0, 1, 2);

    auto *check = new QCheckBox(QStringLiteral("Include header row"));
    check->setChecked(true);
    auto *editor = new QPlainTextEdit(QStringLiteral("=CONCAT(COLUMN(\"first\"), \" \", COLUMN(\"last\"))"));
    editor->setFixedHeight(64);
    grid->addWidget(section(QStringLiteral("Standard widgets"), editor), 5, 0);
    // The title is a single blank rather than nothing, so the label keeps its line and the check
    // box starts level with the editor beside it.
    grid->addWidget(section(QStringLiteral(" "), check), 5, 1);
    // Row 6 is empty and takes the spare height, so the sections above are not pulled apart in a
    // tall window.
    grid->setRowStretch(6, 1);

    TabbedPageScaffold::Fields f;
    f.showActions = true;
    f.title = QStringLiteral("Widget kit");
    f.tabs = {QStringLiteral("Widgets"), QStringLiteral("Colours")};
    // Holds one page for each tab title, in the same order. The second is blank because the
    // pictures show the first tab.
    auto *stack = new QStackedWidget;
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the page take the width of the scroll area; without it the page would stay at its size
    // hint. Where the window is too small for the whole kit, the page scrolls and the picture
    // shows its top.
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);
    stack->addWidget(scroll);
    stack->addWidget(new QWidget);
    f.body = stack;
    return new TabbedPageScaffold(f);
}

// Built anew on each call, since the dialog that shows it takes it over.
QWidget *dialogContent()
{
    auto *w = new QWidget;
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(text(QStringLiteral("New pipeline"), "title"));
    auto *name = new OutlinedField(QStringLiteral("Name"));
    name->setText(QStringLiteral("Customer clean-up"));
    column->addWidget(name);
    auto *description = new OutlinedField(QStringLiteral("Description"));
    description->lineEdit()->setPlaceholderText(QStringLiteral("What the pipeline does"));
    column->addWidget(description);
    auto *share = new QWidget;
    auto *shareRow = new QHBoxLayout(share);
    shareRow->setContentsMargins(0, 0, 0, 0);
    shareRow->addWidget(text(QStringLiteral("Share this pipeline")), 1);
    auto *toggle = new ToggleSwitch;
    toggle->setChecked(true);
    shareRow->addWidget(toggle);
    column->addWidget(share);
    return w;
}

// A scaffold as the editor screens use it: tabs, add actions, Save with canSave.
QWidget *editorScaffold(bool wide)
{
    // The stack needs a page for each of the two tabs below; just the first has content.
    auto *stack = new QStackedWidget;
    auto *first = new QWidget;
    auto *column = new QVBoxLayout(first);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *cond = new Card(Card::Style::Outlined);
    cond->body()->addWidget(text(QStringLiteral("Price is greater than 100"), "titleMedium"));
    cond->body()->addWidget(text(QStringLiteral("Number condition"), "caption"));
    column->addWidget(cond);
    auto *cond2 = new Card(Card::Style::Outlined);
    cond2->body()->addWidget(text(QStringLiteral("Country is \"Norway\""), "titleMedium"));
    cond2->body()->addWidget(text(QStringLiteral("Text condition, case sensitive"), "caption"));
    column->addWidget(cond2);
    column->addStretch(1);
    stack->addWidget(first);
    stack->addWidget(new QWidget);
    TabbedPageScaffold::Fields f;
    // The same content appears as a dialog in the wide layout and as a full page in the narrow
    // one. The dialog sizes further down are set in both cases.
    f.asDialog = wide;
    f.title = QStringLiteral("Filter stage");
    f.tabs = {QStringLiteral("Settings"), QStringLiteral("Test")};
    f.body = stack;
    f.addActions = {{QStringLiteral("Add condition"), [](QWidget *) {}},
                    {QStringLiteral("Add group"), [](QWidget *) {}}};
    // Reports that saving is possible, so the scaffold is pictured in that state.
    f.canSave = [] { return true; };
    f.dialogWidth = 600;
    f.dialogMaxHeight = 520;
    return new TabbedPageScaffold(f);
}

// The columns and the variable of the formula scenes.
QList<ColumnDefinition> sampleColumns()
{
    // The last argument is the id by which formulas and templates refer to a column, as in
    // COLUMN("colP"); the first is the name shown to the user. The scenes spell these ids out in
    // their texts, so changing one here means changing it there too.
    return {ColumnDefinition(QStringLiteral("Price"), ColumnType::number, QStringLiteral("colP")),
            ColumnDefinition(QStringLiteral("Name"), ColumnType::text, QStringLiteral("colN")),
            ColumnDefinition(QStringLiteral("Order date"), ColumnType::date, QStringLiteral("colD"))};
}

QList<ColumnDefinition> sampleVariables()
{
    return {ColumnDefinition(QStringLiteral("Rate"), ColumnType::number, QStringLiteral("varR"))};
}

// Opens a screen as the program does, without waiting for it to close.
void openDetached(QWidget *context, bool wide, QWidget *screen)
{
    // The lambda captures nothing and takes its values as parameters. Parameters are copied into
    // the coroutine's frame and live as long as it does, while captures would live in the lambda
    // object, which is gone at the end of this statement although the coroutine is still waiting
    // for the screen to close.
    runDetached([](QWidget *ctx, bool w, QWidget *s) -> QCoro::Task<void> {
        co_await openScreen(ctx, w, s);
    }(context, wide, screen));
}

FormulaEditorPage *formulaPage(bool wide, const QString &formula)
{
    // The callback is empty because a scene is just pictured; nothing uses what the editor hands
    // back.
    return new FormulaEditorPage(sampleColumns(), sampleVariables(), wide, formula, [](const QString &) {});
}

// A page (or, in the wide layout, a dialog) that shows `body` as an editor screen would.
QWidget *editorFrame(bool wide, const QString &title, QWidget *body, int dialogHeight = 420)
{
    TabbedPageScaffold::Fields f;
    f.asDialog = wide;
    f.title = title;
    f.body = body;
    f.dialogWidth = 600;
    f.dialogMaxHeight = dialogHeight;
    return new TabbedPageScaffold(f);
}

// Shows the field in three states: plain text, a formula, and empty. The flag after the text is
// true for the one that starts with "=".
QWidget *formulaFields(bool wide)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(12);
    const auto ignore = [](const QString &, bool) {};
    column->addWidget(new FormulaTextField(sampleColumns(), sampleVariables(), wide, QStringLiteral("monthly-report"),
                                           false, QStringLiteral("File name"), ignore));
    column->addWidget(new FormulaTextField(sampleColumns(), sampleVariables(), wide,
                                           QStringLiteral("=CONCAT(\"Orders \", COLUMN(\"colN\"))"), true,
                                           QStringLiteral("Sheet name"), ignore));
    column->addWidget(new FormulaTextField(sampleColumns(), sampleVariables(), wide, QString(), false,
                                           QStringLiteral("Request URL"), ignore));
    column->addStretch(1);
    return body;
}

QWidget *dateTokenBody()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(10);
    auto *field = new DateFormatTokenField(QStringLiteral("{::EEEE}, {::d}. {::MMMM} {::yyyy} at {::HH}:{::mm}"));
    column->addWidget(field);
    // The preview is filled directly at first, because the signal connected below reports later
    // changes and not the starting value.
    auto *preview = text(field->preview(), "body");
    preview->setObjectName(QStringLiteral("date_preview"));
    column->addWidget(preview);
    // The label is the context of the connection, so the connection ends when either of the two
    // widgets is destroyed and the lambda cannot run with a dangling pointer.
    QObject::connect(field, &DateFormatTokenField::changed, preview,
                     [field, preview] { preview->setText(field->preview()); });
    column->addStretch(1);
    return body;
}

using Scene = std::function<void(Navigator *nav, QWidget *context, bool wide)>;

// Collects the scenes, then draws them for each theme and window size. With two themes and four
// sizes, one scene gives eight pictures, named like "light-800x600-kit.png". It returns 0 once the
// pictures are written and stops at the first one that cannot be saved.
int run(const QStringList &args)
{
    if (args.isEmpty())
        return fail(QStringLiteral("usage: qv-dev gallery OUTDIR [SCENE...]"));
    // The arguments after the directory pick scenes by exact name; with none given, all are drawn.
    const QStringList only = args.mid(1);
    const QString outDir = args[0];
    // Creates missing parent directories too, and succeeds when the directory already exists.
    if (!QDir().mkpath(outDir))
        return fail(QStringLiteral("cannot create %1").arg(outDir));
    // Before any scene reads the hosts: the value source scenes bring their own image host.
    prepareValueSourceScenes();

    // A scene receives a navigator that already shows the sample page, and that page as context.
    // It opens what is to be pictured and returns without waiting for it to close; the loop at the
    // end pumps events, takes the picture and clears up.
    std::vector<std::pair<QString, Scene>> scenes{
        {QStringLiteral("kit"), [](Navigator *nav, QWidget *, bool) { nav->push(kitPage(), RouteSpec{}); }},
        {QStringLiteral("dialog"),
         [](Navigator *, QWidget *context, bool wide) {
             AppDialogOptions o;
             o.width = 360;
             o.fillHeight = false;
             o.sheetHandle = true;
             o.saveText = QStringLiteral("Create");
             // The options go in by value as a parameter. The local object ends with this scene
             // function, while the coroutine still needs them for as long as the dialog is open.
             runDetached([](QWidget *ctx, bool w, AppDialogOptions opts) -> QCoro::Task<void> {
                 co_await showAppDialog([](QWidget *, const Rebuild &) { return dialogContent(); }, ctx, w, opts);
             }(context, wide, o));
         }},
        {QStringLiteral("sheet"),
         [](Navigator *nav, QWidget *, bool) {
             // The add menu of a page with several entries.
             auto *page = qobject_cast<TabbedPageScaffold *>(editorScaffold(false));
             nav->push(page, RouteSpec{});
             // Gives the pushed page time to be shown and laid out before its button is clicked,
             // so that the menu opens on a finished page.
             pumpEvents(20);
             page->addButton()->click();
         }},
        {QStringLiteral("scaffold"),
         [](Navigator *, QWidget *context, bool wide) {
             runDetached([](QWidget *ctx, bool w) -> QCoro::Task<void> {
                 co_await openScreen(ctx, w, editorScaffold(w));
             }(context, wide));
         }},
        {QStringLiteral("progress"),
         [](Navigator *, QWidget *context, bool) {
             // Static so that the handle outlives this function: a local one would be gone before
             // the picture is taken. The next run of the scene overwrites it.
             static ProgressHandle keep;
             keep = showProgressDialog(context);
         }},
        {QStringLiteral("error"),
         [](Navigator *, QWidget *context, bool) {
             runDetached(showErrorDialog(
                 context,
                 QStringLiteral("The backend answered 500 Internal Server Error:\n{\"error\": \"pipeline store "
                                "unavailable\", \"retry\": true}")));
         }},
        {QStringLiteral("snackbar"),
         [](Navigator *, QWidget *context, bool) {
             // The long display time keeps the bar up until the picture is taken, however slow the
             // drawing is.
             SnackBar::show(context, QStringLiteral("Pipeline saved"), QStringLiteral("Undo"), {}, 60000);
         }},
        {QStringLiteral("formula-editor"),
         [](Navigator *, QWidget *context, bool wide) {
             FormulaEditorPage *page = formulaPage(wide, QStringLiteral("SUM(COLUMN(\"colP\"), VAR(\"varR\")) + 1"));
             openDetached(context, wide, page);
             // The page is opened first and events are pumped, so that moving the caret acts on an
             // editor that is already on screen.
             pumpEvents(30);
             // The caret inside "SU|M": the palette lists what contains "su".
             page->controller()->setValue(page->text(), 2, 2);
         }},
        {QStringLiteral("formula-editor-error"),
         [](Navigator *, QWidget *context, bool wide) {
             // The comma between the condition and "big" is left out on purpose: this scene shows
             // how the editor reports a formula that does not parse.
             openDetached(context, wide,
                          formulaPage(wide, QStringLiteral("IF(GT(COLUMN(\"colP\"), 10) \"big\", \"small\")")));
         }},
        {QStringLiteral("formula-field"),
         [](Navigator *, QWidget *context, bool wide) {
             openDetached(context, wide, editorFrame(wide, QStringLiteral("Output"), formulaFields(wide), 300));
         }},
        {QStringLiteral("template-input"),
         [](Navigator *, QWidget *context, bool wide) {
             // Static so that it lives on after this function returns, while the input is still on
             // screen. It is assigned afresh in each run, so the "@" added below does not pile up
             // from one picture to the next.
             static TemplateDocument document;
             document = TemplateDocument(
                 QStringLiteral("Write a short thank-you note to {::COLUMN:colN}, who paid {::COLUMN:colP} "
                                "at a rate of {::VAR:varR}.\nMention "));
             SchemaContext schema;
             schema.columns = sampleColumns();
             schema.variables = sampleVariables();
             schema.wideLayout = wide;
             auto *body = new QWidget;
             auto *column = new QVBoxLayout(body);
             column->setContentsMargins(0, 4, 0, 0);
             column->addWidget(text(QStringLiteral("Prompt"), "label"));
             auto *input = new ColumnAwareInput(schema, document, 6, true);
             column->addWidget(input);
             column->addStretch(1);
             openDetached(context, wide, editorFrame(wide, QStringLiteral("AI text"), body));
             pumpEvents(30);
             // Adds an "@" at the end and puts the caret right behind it with nothing selected,
             // the state the input is in when a user has just typed that character.
             const QString typed = input->controller()->text() + QLatin1Char('@');
             input->controller()->setValue(typed, int(typed.size()), int(typed.size()));
         }},
        {QStringLiteral("test-value-editor"),
         [](Navigator *, QWidget *context, bool wide) {
             FormulaEditorPage *page = formulaPage(wide, QStringLiteral("COLUMN(\"colP\") * VAR(\"varR\")"));
             openDetached(context, wide, page);
             pumpEvents(30);
             // The cast gives null if the first chip is of another kind; the click is then skipped
             // and the picture shows the editor alone.
             if (auto *chip = qobject_cast<TestValueChip *>(page->input()->chipAt(0)))
                 chip->click();
         }},
        {QStringLiteral("function-help"),
         [](Navigator *, QWidget *context, bool wide) {
             FormulaEditorPage *page = formulaPage(wide, QStringLiteral("DATEADD(COLUMN(\"colD\"), 7, \"days\")"));
             openDetached(context, wide, page);
             pumpEvents(30);
             // The tile is looked up by its label, not its position, so the scene does not depend
             // on the order of the palette. A tile without a help button is passed over.
             for (FormulaOptionTile *tile : page->tiles()) {
                 if (tile->option().label == QLatin1String("DATEADD") && tile->helpButton()) {
                     tile->helpButton()->click();
                     break;
                 }
             }
         }},
        {QStringLiteral("date-token-field"),
         [](Navigator *, QWidget *context, bool wide) {
             openDetached(context, wide, editorFrame(wide, QStringLiteral("Custom date format"), dateTokenBody(), 260));
         }},
    };
    // Builds each entry from a name and a function, whereas the groups below are moved in as whole
    // entries. Appending in this order also sets the order of the pictures within one theme and
    // size.
    for (auto &[name, scene] : accountGalleryScenes())
        scenes.emplace_back(name, scene);

    for (auto &scene : editorGalleryScenes())
        scenes.push_back(std::move(scene));
    for (auto &scene : runGalleryScenes())
        scenes.push_back(std::move(scene));
    for (auto &scene : runDialogGalleryScenes())
        scenes.push_back(std::move(scene));
    for (auto &scene : valueSourceGalleryScenes())
        scenes.push_back(std::move(scene));
    for (auto &scene : stageEditorGalleryScenes())
        scenes.push_back(std::move(scene));
    for (auto &scene : homeGalleryScenes())
        scenes.push_back(std::move(scene));
    for (auto &scene : tutorialGalleryScenes())
        scenes.push_back(std::move(scene));

    QStringList written;
    for (Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        // Not const, because two roles are replaced before the scheme is applied. It has to be
        // applied before the pages are built, since some widgets read the current scheme just
        // once.
        ColorScheme scheme = buildAppTheme(brightness);
        // The program's frame uses a lighter primary container with white on it.
        scheme.primaryContainer = QColor::fromRgba(0xFF42A5F5);
        scheme.onPrimaryContainer = QColor(Qt::white);
        applyAppTheme(scheme);
        const QString theme = brightness == Brightness::Light ? QStringLiteral("light") : QStringLiteral("dark");
        for (const Layout &layout : kLayouts) {
            // Decided once per size and handed to both the sample page and the scene, so the two
            // agree on the layout.
            const bool wide = isWideLayout(layout.size.width(), layout.size.height());
            for (const auto &[name, scene] : scenes) {
                if (!only.isEmpty() && !only.contains(name))
                    continue;
                // Each picture gets its own navigator, so that no open page, dialog or scroll
                // position carries over from the scene before.
                auto nav = std::make_unique<Navigator>();
                nav->setWindowTitle(QStringLiteral("Quorvellan"));
                nav->resize(layout.size);
                // Stays valid as the scene's context until the navigator is reset, because the
                // popping below stops with this page still on the stack.
                QWidget *home = samplePage(wide);
                nav->push(home, RouteSpec{});
                nav->show();
                pumpEvents(20);
                scene(nav.get(), home, wide);
                // Scenes start their dialogs in detached tasks and return at once. This longer
                // wait lets those tasks run and opening animations move on before the window is
                // grabbed.
                pumpEvents(120);
                const QString file = QStringLiteral("%1-%2-%3.png").arg(theme, QString::fromLatin1(layout.name), name);
                // A failed save ends the whole run. Pictures already written stay on disk, but
                // their names are not printed.
                if (!nav->grab().save(QDir(outDir).filePath(file)))
                    return fail(QStringLiteral("cannot write %1").arg(file));
                written << file;
                // Closes what the scene opened while the navigator and the home page still exist,
                // so tasks waiting on a screen can end before their context is destroyed.
                while (nav->depth() > 1)
                    nav->pop();
                // The navigator goes first and the pending validation is cancelled after it; in
                // the other order a page still alive could schedule a new one. The pending call is
                // found by its tag, not through the page, so it would otherwise fire while a later
                // scene pumps events.
                nav.reset();
                // A validation still pending belongs to a page that is gone.
                cancelDebounce(FormulaEditorPage::kDebounceTag);
                pumpEvents(10);
            }
        }
    }
    // One file name per line, in the order written. If no scene matched the given names, the
    // output is a single empty line.
    out(written.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    return 0;
}

} // namespace
} // namespace qv::dev

// The sizes in this help text are written out by hand, so a change to kLayouts has to be repeated
// here.
QV_DEV_COMMAND("gallery", "qv-dev gallery OUTDIR [SCENE...]",
               "writes PNG pictures of the widget kit, the dialogs and the screens, in both themes at 800x600, "
               "1080x720, 1280x800 and 760x900",
               qv::dev::run);
