/*
 * Builds the date format picker and the custom format editor and chains them as one coroutine. The
 * picker reports each locale or preset at once through callbacks and rebuilds its list from its
 * own current choice. "Custom format" instead records the picked template and locale, closes the
 * picker, and lets the coroutine open the editor with that pair. Callbacks can outlive the widgets
 * they refer to, so widgets are held through `QPointer` and checked before use.
 */
#include "editors/date_format_dialog.h"

#include "core/formula/editor/date_format_token_field.h"
#include "editors/editor_kit.h"
#include "editors/locale_chooser.h"
#include "platform/channel/detached_task.h"
#include "tables/export/format_date_export.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/tabbed_page_scaffold.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace qv {

namespace {

// Only an empty locale is replaced; "" becomes "en-US" while "de-DE" comes back unchanged, with no
// check that the tag is valid.
QString localeOrDefault(const QString &locale)
{
    return locale.isEmpty() ? QStringLiteral("en-US") : locale;
}

// The scroll area takes ownership of `content`. It has no parent itself, so the caller must put it
// into a layout, which both users here do at once.
QWidget *scrollOf(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    return scroll;
}

} // namespace

// The list is built on the first call and then shared, so the returned reference stays valid. Its
// order is the order of the rows, and the last entry is a marker recognised by comparison, not a
// template.
const QStringList &datePresetTemplates()
{
    static const QStringList presets{
        QStringLiteral("{::yyyy}-{::MM}-{::dd}T{::HH}:{::mm}:{::ss}"),
        QStringLiteral("{::MMMM} {::dd} {::yyyy}"),
        QStringLiteral("{::yyyy}-{::MM}-{::dd} {::HH}:{::mm}:{::ss}"),
        QStringLiteral("{::MM}-{::dd}-{::yyyy} {::HH}:{::mm}:{::ss}"),
        QStringLiteral("{::dd}-{::MM}-{::yyyy} {::HH}:{::mm}:{::ss}"),
        QStringLiteral("{::yyyy}-{::MM}-{::dd}"),
        QStringLiteral("{::MM}-{::dd}-{::yyyy}"),
        QStringLiteral("{::dd}-{::MM}-{::yyyy}"),
        QStringLiteral("{::yyyy}/{::MM}/{::dd} {::HH}:{::mm}:{::ss}"),
        QStringLiteral("{::MM}/{::dd}/{::yyyy} {::HH}:{::mm}:{::ss}"),
        QStringLiteral("{::dd}/{::MM}/{::yyyy} {::HH}:{::mm}:{::ss}"),
        QStringLiteral("{::yyyy}/{::MM}/{::dd}"),
        QStringLiteral("{::MM}/{::dd}/{::yyyy}"),
        QStringLiteral("{::dd}/{::MM}/{::yyyy}"),
        kCustomFormatEntry,
    };
    return presets;
}

// `m_picked` and `m_locale` are read from `m_fields`, because `fields` has already been moved
// from; this relies on `m_fields` being declared first. "General" becomes an empty pick, which
// equals none of the presets.
DateFormatPicker::DateFormatPicker(Fields fields, QWidget *parent)
    : QWidget(parent), m_fields(std::move(fields)),
      m_picked(m_fields.currentTemplate == QLatin1String("General") ? QString() : m_fields.currentTemplate),
      m_locale(localeOrDefault(m_fields.currentLocale))
{
    setObjectName(QStringLiteral("date_format_picker"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    rebuild();
}

// Runs once from the constructor and again after each locale or preset choice. Everything shown
// comes from `m_locale` and `m_picked`, so these must be updated before the call.
void DateFormatPicker::rebuild()
{
    clearEditorLayout(m_column);
    QPointer<DateFormatPicker> self(this);
    auto *localeRow = new QHBoxLayout;
    localeRow->setContentsMargins(16, 4, 8, 4);
    localeRow->addWidget(editorText(QStringLiteral("Locale"), this, "titleMedium"), 1);
    auto *locale = makeButton(m_locale, ButtonVariant::Text, this);
    locale->setObjectName(QStringLiteral("date_locale"));
    locale->setAccessibleName(QStringLiteral("Locale"));
    connect(locale, &QPushButton::clicked, this, [self] {
        if (!self)
            return;
        // The new locale is stored before it is reported and before the rebuild, since the rebuild
        // renders all the titles with `m_locale`. The picked preset is kept.
        std::function<void(const QString &)> chosen = [self](const QString &tag) {
            if (!self)
                return;
            self->m_locale = tag;
            if (self->m_fields.onLocaleChanged)
                self->m_fields.onLocaleChanged(tag);
            self->rebuild();
        };
        runDetached(showLocaleChooser(self, self->m_fields.asDialog, chosen));
    });
    localeRow->addWidget(locale);
    m_column->addLayout(localeRow);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    m_column->addWidget(divider);

    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 30);
    rows->setSpacing(0);
    for (const QString &preset : datePresetTemplates()) {
        const bool custom = preset == kCustomFormatEntry;
        QString title = formatDateForExport(preset, m_locale);
        // The custom entry is no real template, so formatting it can give an "ERROR " text; the
        // row then shows the plain entry name.
        if (custom && title.startsWith(QLatin1String("ERROR ")))
            title = kCustomFormatEntry;
        auto *entry = pickerListEntry(custom ? QStringLiteral("custom_format") : QStringLiteral("date_preset"), title,
                                      !custom && preset == m_picked, custom, list);
        // The title is a rendered date, so the raw template is kept on the row as a property.
        entry->setProperty("template", preset);
        connect(entry, &QPushButton::clicked, this, [self, preset, custom] {
            if (!self)
                return;
            // The custom entry changes neither `m_picked` nor the list. It hands on the current
            // pick, which is empty if no preset was checked.
            if (custom) {
                if (self->m_fields.onCustom)
                    self->m_fields.onCustom(self->m_picked, self->m_locale);
                return;
            }
            self->m_picked = preset;
            if (self->m_fields.onFormatChanged)
                self->m_fields.onFormatChanged(preset);
            // The rebuild clears the rows, including the button whose click is still being
            // handled, so it is queued until control is back in the event loop. The pointer is
            // tested again because the picker may be gone by then.
            QMetaObject::invokeMethod(
                self,
                [self] {
                    if (self)
                        self->rebuild();
                },
                Qt::QueuedConnection);
        });
        rows->addWidget(entry);
    }
    rows->addStretch(1);
    m_column->addWidget(scrollOf(list), 1);
}

// The sample uses the first token of the group. When the group has no entries the token is empty,
// and when formatting fails the sample text is left empty; the row is still built and still
// reports taps.
FormatOptionTile::FormatOptionTile(DateFormatTokenGroup group, std::function<void(const DateFormatTokenGroup &)> onTap,
                                   qint64 sampleMicros, const QString &locale, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("format_option_tile"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *row = makeButton(QString(), ButtonVariant::SheetItem, this);
    row->setObjectName(QStringLiteral("format_option_") + group.groupId);
    row->setAccessibleName(group.groupId);
    row->setMinimumHeight(40);
    auto *inner = new QHBoxLayout(row);
    inner->setContentsMargins(16, 0, 16, 0);
    auto *title = editorText(group.groupId, row);
    // The labels lie on top of the button, so they let mouse events through and a click on the
    // text still presses the row.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(title, 1);
    const QString token = group.entries.isEmpty() ? QString() : group.entries.first().token;
    auto *sample = editorText(
        formatDateWithPattern(token, sampleMicros, false, localeOrDefault(locale)).value_or(QString()), row, "caption");
    sample->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(sample);
    layout->addWidget(row);
    connect(row, &QPushButton::clicked, this, [group, onTap] {
        if (onTap)
            onTap(group);
    });
}

// `m_field` has to exist before the preview label is made, because `preview()` reads the pattern
// from it. The locale is fixed for the life of the editor and is passed to `onSave` exactly as
// given; an empty one is replaced only for formatting.
CustomDateFormatEditor::CustomDateFormatEditor(bool asDialog, const QString &dateTemplate, const QString &locale,
                                               std::function<void(const QString &, const QString &)> onSave,
                                               QWidget *parent)
    : QWidget(parent), m_locale(locale)
{
    setObjectName(QStringLiteral("custom_date_format"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(12, 10, 12, 0);
    column->setSpacing(8);
    // An empty template opens on the default one.
    m_field = new DateFormatTokenField(dateTemplate, body);
    column->addWidget(m_field);
    auto *previewText = editorText(preview(), body, "caption");
    previewText->setObjectName(QStringLiteral("date_preview"));
    previewText->setWordWrap(true);
    column->addWidget(previewText);
    connect(m_field, &DateFormatTokenField::changed, previewText,
            [this, previewText] { previewText->setText(preview()); });
    auto *tiles = new QWidget;
    auto *tileRows = new QVBoxLayout(tiles);
    tileRows->setContentsMargins(0, 0, 0, 0);
    tileRows->setSpacing(0);
    QPointer<DateFormatTokenField> field(m_field);
    for (const DateFormatTokenGroup &group : dateFormatTokenTable()) {
        tileRows->addWidget(new FormatOptionTile(
            group,
            [field](const DateFormatTokenGroup &g) {
                // A group without entries has nothing to insert, so its tap is ignored.
                if (field && !g.entries.isEmpty())
                    field->insertToken(g.entries.first().token);
            },
            previewSampleMicros(), m_locale, tiles));
    }
    // Extra space below the last tile lets it be scrolled well up from the bottom edge.
    tileRows->addSpacing(350);
    column->addWidget(scrollOf(tiles), 1);

    TabbedPageScaffold::Fields f;
    f.asDialog = asDialog;
    f.dialogWidth = 600;
    f.dialogMaxHeight = 800;
    f.saveText = QStringLiteral("Save");
    f.closeAfterSave = true;
    f.title = QStringLiteral("Custom format");
    f.body = body;
    const QString chosenLocale = locale;
    f.onSave = [field, onSave, chosenLocale](QWidget *) -> QCoro::Task<void> {
        if (field && onSave)
            onSave(field->dateTemplate(), chosenLocale);
        co_return;
    };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TabbedPageScaffold(f, this));
}

// Formats the pattern of the field rather than its template. If the formatter returns no value,
// its error message takes the place of the date, so the user sees why the pattern fails while
// editing.
QString CustomDateFormatEditor::preview() const
{
    QString error;
    const std::optional<QString> text =
        formatDateWithPattern(m_field->datePattern(), previewSampleMicros(), false, localeOrDefault(m_locale), &error);
    return text ? *text : error;
}

// The strings and callbacks are taken by value because they are used after the coroutine has been
// suspended. `context` is a plain pointer, so it is watched through `caller` while the picker is
// open.
QCoro::Task<void> showDateFormatDialog(QWidget *context, QString dateTemplate, QString locale,
                                       std::function<void(const QString &)> onLocale,
                                       std::function<void(const QString &)> onFormat, bool asDialog)
{
    QPointer<QWidget> caller(context);
    locale = localeOrDefault(locale);
    // Set by "Custom format": the template and locale to open the custom editor with.
    auto custom = std::make_shared<std::optional<std::pair<QString, QString>>>();
    AppDialogOptions options;
    options.cancelText = QString();
    options.saveText = QStringLiteral("Done");
    options.fullHeightSheet = true;
    options.sheetHandle = true;
    options.maxHeight = 500;
    options.width = 450;
    DialogBuilder builder = [dateTemplate, locale, asDialog, onLocale, onFormat, custom](QWidget *dialog,
                                                                                         const Rebuild &) -> QWidget * {
        QPointer<QWidget> modal(dialog);
        DateFormatPicker::Fields f;
        f.currentTemplate = dateTemplate;
        f.currentLocale = locale;
        f.asDialog = asDialog;
        f.onFormatChanged = onFormat;
        f.onLocaleChanged = onLocale;
        // The pair is stored before the dialog is closed, because closing it lets the waiting
        // coroutine go on and read `custom`. With "{::yyyy}/{::MM}/{::dd}" picked and "en-US"
        // shown, the editor opens on just these two.
        f.onCustom = [custom, modal](const QString &picked, const QString &shown) {
            *custom = std::pair(picked, shown);
            if (modal)
                popDialogRoute(modal);
        };
        auto *picker = new DateFormatPicker(f);
        picker->setMinimumHeight(asDialog ? 420 : 0);
        return picker;
    };
    auto task = showAppDialog(builder, context, asDialog, options);
    co_await task;
    // Ends here unless the custom entry was chosen, and also when the calling widget was destroyed
    // in the meantime, as the editor needs it to open from.
    if (!*custom || !caller)
        co_return;
    // Only the template is passed on. The locale is dropped because the picker has already
    // reported any change of it through `onLocale`.
    std::function<void(const QString &, const QString &)> saved = [onFormat](const QString &t, const QString &) {
        if (onFormat)
            onFormat(t);
    };
    auto *editor = new CustomDateFormatEditor(asDialog, (*custom)->first, (*custom)->second, saved);
    auto open = openScreen(caller, asDialog, editor);
    co_await open;
}

} // namespace qv
