/*
 * Edits the share settings of one pipeline in place and runs the dialog around that form. The
 * settings are loaded into a shared object, the form writes into it through a reference, and the
 * save callback sends that same object to the store. A change of a switch or of the input type
 * writes its value and then queues a rebuild, which makes the whole content anew from the
 * settings. Text edits write their value without a rebuild, so the field being typed in keeps its
 * cursor. Loading and saving run under a progress overlay that is closed before an error is shown.
 */
#include "services/ui/share_settings_form.h"

#include "core/formula/editor/date_value_field.h"
#include "core/model/share_input_type.h"
#include "platform/channel/detached_task.h"
#include "services/app_session.h"
#include "services/hosts.h"
#include "services/pipeline_store.h"
#include "services/service_ui.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/card.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/kit/switch_row.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/progress_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qv {

namespace {

QLabel *smallGrey(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("textStyle", QStringLiteral("caption"));
    label->setWordWrap(true);
    return label;
}

// Keeps only the characters `keep` accepts; answers the cleaned text.
QString keepOnly(QLineEdit *edit, const std::function<bool(QChar)> &keep)
{
    // Called from textChanged handlers, so the setText below runs the calling handler a second
    // time, nested inside the first. Typing "1a2" sets "12"; the nested run finds nothing to drop
    // and ends there, and the outer run goes on with the same "12".
    const QString typed = edit->text();
    QString kept;
    for (QChar ch : typed)
        if (keep(ch))
            kept.append(ch);
    // Writing only on a difference is what ends the recursion, and it also leaves the cursor alone
    // while the input is valid.
    if (kept != typed)
        edit->setText(kept);
    return kept;
}

// Takes the ASCII digits alone. QChar::isDigit would also let digits of other scripts through.
bool isDigit(QChar ch)
{
    return ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
}

// An absent preset and one that is not a JSON string both come back as an empty text; hasPreset is
// what tells an absent preset from an empty one.
QString presetOf(const ShareSettings &settings, const QString &id)
{
    const auto it = settings.variables.find(id.toStdString());
    return it != settings.variables.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                             : QString();
}

// The presence of the key marks a variable as predefined, whatever its value, so an empty string
// counts as a preset.
bool hasPreset(const ShareSettings &settings, const QString &id)
{
    return settings.variables.contains(id.toStdString());
}

} // namespace

QString shareLinkOf(const Pipeline &pipeline)
{
    QString base;
    // When hosts() throws, the link falls back to the hosts of the build instead of failing. The
    // base is joined as it is, so it must not end in a slash: uid "ab12" adds "/share/ab12".
    try {
        base = hosts().shareUrl;
    } catch (const std::exception &) {
        base = buildHosts().shareUrl;
    }
    return base + QStringLiteral("/share/") + pipeline.uid;
}

// Keeps a reference to the settings and a copy of the pipeline. The caller must keep the settings
// object alive for as long as the form exists, and it sees each edit at once, before any save.
ShareSettingsForm::ShareSettingsForm(ShareSettings &settings, const Pipeline &pipeline, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_pipeline(pipeline)
{
    setObjectName(QStringLiteral("shareSettingsForm"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void ShareSettingsForm::copyShareLink()
{
    QApplication::clipboard()->setText(shareLinkOf(m_pipeline));
    m_linkCopied = true;
    // The rebuild gives the button its new caption by replacing it. That is why the button queues
    // this call: its own click has then been handled before it is replaced.
    rebuild();
}

// Widgets hold no state that has to survive: all that is shown comes from m_settings, m_pipeline
// and the two flags. A new control must therefore store its value there before it asks for a
// rebuild, or the value is lost.
void ShareSettingsForm::rebuild()
{
    // The old content lives on until the event loop deletes it, so focus is taken away first and
    // no further keys go to a field that is about to disappear.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    // Deleted later rather than at once, because events or handlers of the old widgets may still
    // be under way.
    if (m_content)
        m_content->deleteLater();
    m_content = new QWidget(this);
    m_column->addWidget(m_content);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(10);

    auto *enable = (new SwitchRow(QStringLiteral("Share this pipeline"), {}, m_content))
                       ->withKey(QStringLiteral("enable_share"))
                       ->checked(m_settings.enable);
    enable->setContentsMargins(0, 0, 10, 0);
    connect(enable, &SwitchRow::toggled, this, [this](bool on) {
        // Must be read before the assignment below, since it looks for the step from off to on. A
        // pipeline that was shared when the form opened does not set the flag; switching off and
        // on again does, and it then stays set for the life of the form.
        if (on && !m_settings.enable)
            m_enabledNow = true;
        m_settings.enable = on;
        // Queued, so the switch that emits this signal is not replaced while it is still emitting.
        // The other controls below do the same.
        QMetaObject::invokeMethod(this, &ShareSettingsForm::rebuild, Qt::QueuedConnection);
    });
    column->addWidget(enable);
    if (m_enabledNow)
        column->addWidget(smallGrey(QStringLiteral("Share URL becomes valid after saving."), m_content));
    // The link is offered only while sharing is on; switching it off removes the row at the next
    // rebuild.
    if (m_settings.enable) {
        column->addSpacing(20);
        auto *link = new OutlinedField(QStringLiteral("Share URL"), m_content);
        link->setObjectName(QStringLiteral("share_url"));
        link->setText(shareLinkOf(m_pipeline));
        // Read-only still allows the link to be selected and copied by hand.
        link->lineEdit()->setReadOnly(true);
        auto *linkRow = new QHBoxLayout;
        linkRow->addWidget(link, 1);
        auto *copy = makeButton(m_linkCopied ? QStringLiteral("Copied") : QStringLiteral("Copy"), ButtonVariant::Text,
                                m_content);
        copy->setObjectName(QStringLiteral("copy_share_link"));
        connect(copy, &QPushButton::clicked, this,
                [this] { QMetaObject::invokeMethod(this, &ShareSettingsForm::copyShareLink, Qt::QueuedConnection); });
        linkRow->addWidget(copy);
        column->addLayout(linkRow);
    }
    column->addSpacing(20);
    column->addWidget(new QLabel(QStringLiteral("Input type"), m_content));
    auto *input = new QComboBox(m_content);
    input->setObjectName(QStringLiteral("share_input_type"));
    input->setAccessibleName(QStringLiteral("Input type"));
    // The enum value travels as item data, so the order of the entries can change without touching
    // the lookup below or the handler.
    for (ShareInputType t : {ShareInputType::file, ShareInputType::emptyFix, ShareInputType::empty})
        input->addItem(shareInputTypeLabel(t), int(t));
    input->setCurrentIndex(input->findData(int(m_settings.inputType)));
    // activated comes from a user's choice and not from setCurrentIndex, so filling the box does
    // not count as an edit.
    connect(input, &QComboBox::activated, this, [this, input](int index) {
        const auto chosen = ShareInputType(input->itemData(index).toInt());
        // Picking the current entry again changes nothing, and skipping the rebuild keeps the
        // focus where it is.
        if (chosen == m_settings.inputType)
            return;
        m_settings.inputType = chosen;
        QMetaObject::invokeMethod(this, &ShareSettingsForm::rebuild, Qt::QueuedConnection);
    });
    column->addWidget(input);
    // The row count is editable for emptyFix alone. With another input type the stored count stays
    // as it was and shows again when emptyFix is chosen.
    if (m_settings.inputType == ShareInputType::emptyFix) {
        column->addSpacing(20);
        auto *rows = new OutlinedField(QStringLiteral("Row count"), m_content);
        rows->setObjectName(QStringLiteral("empty_rows_input"));
        rows->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
        rows->setText(QString::number(m_settings.rowCount));
        // Connected after the field got its first text, so showing the stored count does not run
        // the handler.
        connect(rows->lineEdit(), &QLineEdit::textChanged, this, [this, rows] {
            const QString digits = keepOnly(rows->lineEdit(), isDigit);
            bool ok = false;
            const qlonglong n = digits.toLongLong(&ok);
            // The conversion fails in two cases: no digits at all, or a number too large for 64
            // bits, such as twenty nines.
            if (!ok) {
                // Past the largest count (or too long to read): the largest count, shown as such.
                if (!digits.isEmpty()) {
                    // Nothing is stored here: setText runs this handler again with the largest
                    // count, and that nested run stores it.
                    rows->setText(QString::number(kMaxEmptyTableRows));
                    return;
                }
                // An emptied field stands for 100 rows but is left blank, so a new number can be
                // typed; the next rebuild shows the 100.
                m_settings.rowCount = 100;
                return;
            }
            // One above the limit is enough: the text is replaced by the limit and, as above, the
            // nested run stores it.
            if (n > kMaxEmptyTableRows) {
                rows->setText(QString::number(kMaxEmptyTableRows));
                return;
            }
            // From 0 to kMaxEmptyTableRows at this point, since a minus sign was dropped with the
            // other non-digits. Zero is accepted and stored.
            m_settings.rowCount = int(n);
        });
        column->addWidget(rows);
    }
    column->addSpacing(20);
    auto *clone = (new SwitchRow(QStringLiteral("Show clone button"), {}, m_content))
                      ->withKey(QStringLiteral("share_can_clone"))
                      ->checked(m_settings.canClone);
    clone->setContentsMargins(0, 0, 10, 0);
    connect(clone, &SwitchRow::toggled, this, [this](bool on) {
        m_settings.canClone = on;
        QMetaObject::invokeMethod(this, &ShareSettingsForm::rebuild, Qt::QueuedConnection);
    });
    column->addWidget(clone);
    column->addWidget(
        smallGrey(QStringLiteral("Remember: Disabling clone doesn't make your pipeline secret. Quorvellan "
                                 "always processes your data on your device, so it needs to download the "
                                 "pipeline first."),
                  m_content));
    column->addSpacing(20);
    column->addWidget(new QLabel(QStringLiteral("User Input variables"), m_content));
    column->addWidget(
        smallGrey(QStringLiteral("When running this shared pipeline, user need to manually enter any enabled "
                                 "variable, otherwise predefined values will be used. If all variables are "
                                 "predefined, the input step is skipped."),
                  m_content));
    column->addSpacing(10);
    for (const ColumnDefinition &variable : std::as_const(m_pipeline.input.variables)) {
        column->addWidget(variableCard(variable));
        column->addSpacing(8);
    }
    // Takes up spare height at the bottom, so the cards stay together at the top.
    column->addStretch(1);
}

// The switch is the reverse of the preset: on means the viewer is asked and no key is stored, off
// means the key is present and an editor for its value follows.
QWidget *ShareSettingsForm::variableCard(const ColumnDefinition &variable)
{
    auto *card = new Card(Card::Style::Outlined, m_content);
    card->setObjectName(QStringLiteral("share_variable_") + variable.id);
    card->body()->setContentsMargins(10, 10, 10, 10);
    auto *asked = (new SwitchRow(variable.name, {}, card))
                      ->withKey(QStringLiteral("share_variable_asked"))
                      ->withAccessibleName(variable.name + QStringLiteral(" is entered by the viewer"))
                      ->checked(!hasPreset(m_settings, variable.id));
    // The handlers capture this copy of the id, so they do not depend on the variable reference
    // after this method returns.
    const std::string key = variable.id.toStdString();
    connect(asked, &SwitchRow::toggled, this, [this, key](bool on) {
        // Switching on drops the typed preset, and switching off again starts from an empty one.
        // The empty string is needed: the key has to exist for the rebuilt card to show its
        // editor.
        if (on)
            m_settings.variables.erase(key);
        else
            m_settings.variables[key] = "";
        QMetaObject::invokeMethod(this, &ShareSettingsForm::rebuild, Qt::QueuedConnection);
    });
    card->body()->addWidget(asked);
    if (!hasPreset(m_settings, variable.id))
        return card;
    card->body()->addSpacing(10);
    const QString preset = presetOf(m_settings, variable.id);
    if (variable.type == ColumnType::date) {
        // Besides the value, a date stores "TRUE" or "FALSE" under the id with "->wt" added. More
        // than three comma-separated parts mean a time: "DATE(y,m,d)" splits into 3 and gives
        // "FALSE", "DATE(y,m,d,h,n,s)" splits into 6 and gives "TRUE".
        auto onChanged = [this, key](const QString &value) {
            m_settings.variables[key] = value.toStdString();
            const bool withTime = value.startsWith(QLatin1String("DATE(")) && value.split(QLatin1Char(',')).size() > 3;
            m_settings.variables[key + "->wt"] = withTime ? "TRUE" : "FALSE";
        };
        card->body()->addWidget(new DateValueField(preset, onChanged, QStringLiteral("value"), card));
    } else {
        auto *field = new OutlinedField(QStringLiteral("value"), card);
        field->setObjectName(QStringLiteral("share_variable_value"));
        field->setText(preset);
        const bool number = variable.type == ColumnType::number;
        // The hint only suggests a keyboard on devices that show one; the filter in the handler
        // below is what limits the characters.
        if (number)
            field->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        connect(field->lineEdit(), &QLineEdit::textChanged, this, [this, key, field, number] {
            // Numbers are kept as text, reduced to digits and dots: "1,234.5" becomes "1234.5".
            // Other types are stored exactly as typed.
            const QString text = number
                ? keepOnly(field->lineEdit(), [](QChar ch) { return isDigit(ch) || ch == QLatin1Char('.'); })
                : field->text();
            m_settings.variables[key] = text.toStdString();
        });
        card->body()->addWidget(field);
    }
    card->body()->addSpacing(10);
    return card;
}

QCoro::Task<void> openShareSettings(PipelineCard card, QWidget *context)
{
    // The context can be destroyed while this coroutine is suspended, so it is checked through the
    // guard after the load.
    QPointer<QWidget> guard(context);
    const std::shared_ptr<PipelineStore> store = storeOf(card);
    if (!store || !card.pipeline)
        co_return;
    const QString id = card.pipeline->id;
    // Shared between the form and the save callback: what the form changes is what gets saved.
    // This pointer also keeps the form's reference valid while the dialog is awaited below.
    auto settings = std::make_shared<ShareSettings>();
    QString failure;
    bool failed = false; // an empty failure has been shown by the store
    {
        ProgressHandle progress = showProgressDialog(context);
        try {
            *settings = co_await store->loadShareSettings(context, id);
        } catch (const StoreError &e) {
            // Kept apart from the message, because a StoreError with an empty message is a failure
            // too and must not open the form with default settings.
            failed = true;
            failure = e.message();
        } catch (const std::exception &e) {
            failed = true;
            failure = QString::fromUtf8(e.what());
        }
        progress.close();
    }
    if (!guard)
        co_return;
    if (failed) {
        if (!failure.isEmpty())
            co_await showErrorDialog(guard, failure);
        co_return;
    }
    // A copy, so the form shows the pipeline as it was at opening even if the card's own pipeline
    // changes meanwhile.
    const Pipeline pipeline = *card.pipeline;
    AppDialogOptions options;
    options.width = 500;
    options.fullHeightSheet = true;
    options.sheetHandle = true;
    options.onSave = [store, id, settings](QWidget *dialog, const Rebuild &) -> QCoro::Task<void> {
        QPointer<QWidget> form(dialog);
        // Becomes true only by the store's answer. False with an empty failure means the user has
        // already been told.
        bool taken = false;
        QString failure;
        {
            ProgressHandle progress = showProgressDialog(dialog);
            try {
                taken = co_await store->saveShareSettings(dialog, id, *settings);
            } catch (const StoreError &e) {
                failure = e.message();
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
            progress.close();
        }
        // A refusal or a missing answer the REST client has shown; anything else is shown here. The
        // form stays open with its edits either way.
        if (!taken) {
            if (!failure.isEmpty())
                co_await showServiceError(form, failure);
            // The exception is how the dialog learns that it must not close; returning normally
            // would count as saved.
            throw SaveRefused(QStringLiteral("The share settings were not saved"));
        }
    };
    DialogBuilder builder = [settings, pipeline](QWidget *, const Rebuild &) {
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("shareSettingsScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(new ShareSettingsForm(*settings, pipeline));
        // Eight pixels above the content's own height, but at most 520: a hint of 300 gives 308,
        // while a hint of 700 gives 520 and the rest scrolls.
        scroll->setMinimumHeight(std::min(scroll->widget()->sizeHint().height() + 8, 520));
        return scroll;
    };
    co_await showAppDialog(std::move(builder), guard, card.asDialog, options);
}

} // namespace qv
