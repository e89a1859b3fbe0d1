/*
 * Runs one image test at a time and shows its outcome. run() checks the login, renders the
 * prompts, sends the request and stores the returned address in the page's result string;
 * refresh() notices the changed address and starts the image load; the image view's finished
 * signal then lifts the loading cover and refreshes again, which enables copying. Size and Pro
 * mode are written straight into the page's configuration. Two dialogs, for the size and for
 * sample images of the Pro mode, are opened as coroutines of their own.
 */
#include "runtime/ui/image_test_panel.h"

#include "platform/channel/detached_task.h"
#include "runtime/ui/autofill_test_panel.h"
#include "runtime/ui/image_view.h"
#include "runtime/ui/text_generation_prompt.h"
#include "runtime/ui/value_source_panel_parts.h"
#include "services/ai_service.h"
#include "services/app_session.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/card.h"
#include "ui/common/kit/switch_row.h"
#include "ui/common/kit/toggle_switch.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace qv {

namespace {

QString sizeText(ImageSize size)
{
    const ImageDimensions d = imageSizeDimensions(size);
    return QStringLiteral("%1 x %2").arg(d.width).arg(d.height);
}

// The sizes the chooser offers: only the square one is offered by the backend.
QList<ImageSize> offeredSizes()
{
    // Looks at the values from 0 through ImageSize::sz and picks by name, so a size numbered after
    // sz would not be found.
    QList<ImageSize> sizes;
    for (int i = 0; i <= int(ImageSize::sz); ++i)
        if (enumName(ImageSize(i)) == u"s1")
            sizes.append(ImageSize(i));
    return sizes;
}

QWidget *sampleCard(int index, const QString &prompt, bool wide, int width, const QString &base)
{
    auto *card = new Card(Card::Style::Elevated);
    card->body()->setContentsMargins(0, 15, 0, 15);
    auto *text = styledLabel(prompt, "body", card);
    text->setContentsMargins(15, 0, 15, 0);
    card->body()->addWidget(text);
    card->body()->addSpacing(10);
    auto *images = new QGridLayout;
    images->setSpacing(20);
    // In the wide layout two images share the row: a width of 1200 gives 512 each, 900 gives (900
    // - 100) / 2 = 400, and 480 would give 190 and is raised to 200. In the narrow one they are
    // stacked at 320.
    const int side = wide ? (width >= 1140 ? 512 : std::max(200, (width - 100) / 2)) : 320;
    for (int k = 0; k < 2; ++k) {
        auto *view = new RemoteImageView(card);
        view->setObjectName(QStringLiteral("pro_sample_%1_%2").arg(index).arg(k == 0 ? "standard" : "pro"));
        view->setFixedSize(side, side);
        // Image files count from 1 and object names from 0: index 0 with k = 1 loads pro-1-pro.jpg
        // into pro_sample_0_pro.
        view->load(QStringLiteral("%1/u/samples/pro-%2-%3.jpg").arg(base).arg(index + 1).arg(k == 0 ? "standard" : "pro"),
                   base);
        auto *cell = new QVBoxLayout;
        cell->setSpacing(4);
        cell->addWidget(view, 0, Qt::AlignCenter);
        QLabel *caption = styledLabel(k == 0 ? QStringLiteral("Standard") : QStringLiteral("Pro"), "caption", card);
        caption->setAlignment(Qt::AlignCenter);
        cell->addWidget(caption);
        if (wide)
            images->addLayout(cell, 0, k, Qt::AlignCenter);
        else
            images->addLayout(cell, k, 0, Qt::AlignCenter);
    }
    card->body()->addLayout(images);
    return card;
}

} // namespace

// The order is tied to the image files: the prompt at position i is shown with the pictures
// numbered i + 1, so moving or inserting a prompt needs the files to follow.
QStringList proSamplePrompts()
{
    return {
        QStringLiteral(
            "A photo of a Corgi dog riding a bike in Central Park. It is wearing sunglasses and a beach hat. "
            "There is a star on the hat."),
        QStringLiteral(
            "A small robin fluttered down from the old apple tree and settled on the top of the garden wall. "
            "There it puffed out its red breast and sang a bright, rippling trill, as if to show everyone "
            "how clever it was."),
        QStringLiteral("A photograph of a stately library entrance with the words 'Quorvellan' carved into the stone."),
        QStringLiteral("Lime green shimmer splash of water against a dark background . The splash is in the center of "
                       "the image and shaped to form the word \u2018 Matrix\u2019."),
        QStringLiteral("Capture the timeless charm of a vintage yellow car nestled beneath the vibrant canopy of a red "
                       "maple tree."),
    };
}

ImageTestPanel::ImageTestPanel(Fields fields, QWidget *parent) : QWidget(parent), m_f(std::move(fields))
{
    setObjectName(QStringLiteral("image_test_panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(10);

    auto *settings = new QHBoxLayout;
    settings->addWidget(styledLabel(QStringLiteral("Image Size: "), "body", this));
    m_size = makeButton(QString(), ButtonVariant::Text, this);
    m_size->setObjectName(QStringLiteral("image_size"));
    m_size->setAccessibleName(QStringLiteral("Image Size"));
    connect(m_size, &QPushButton::clicked, this, [this] { runDetached(chooseSize()); });
    settings->addWidget(m_size);
    settings->addStretch(1);
    auto *pro = (new SwitchRow(QStringLiteral("Pro"), {}, this))->withKey(QStringLiteral("pro"));
    m_pro = pro->toggle();
    // refresh() blocks this signal when it sets the switch, so the handler runs for a change made
    // at the switch itself.
    connect(m_pro, &QAbstractButton::toggled, this, [this](bool on) {
        m_f.config->pro = on;
        dropKeyboardFocus();
    });
    settings->addWidget(pro);
    QToolButton *info = makeIconButton(icons::kInfo, QStringLiteral("About the Pro mode"), this);
    info->setObjectName(QStringLiteral("pro_info"));
    connect(info, &QToolButton::clicked, this, [this] { runDetached(showProInfo()); });
    settings->addWidget(info);
    column->addLayout(settings);
    column->addSpacing(15);

    m_run = addTestResultHeader(column, this);
    connect(m_run, &QPushButton::clicked, this, [this] { runDetached(run()); });

    auto *box = new OutlineBox(12, this);
    box->setObjectName(QStringLiteral("result_box"));
    // A dialog is only as high as its content asks for.
    box->setMinimumHeight(320);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(10, 10, 10, 10);
    m_image = new RemoteImageView(box);
    m_image->setObjectName(QStringLiteral("result_image"));
    m_image->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    boxLayout->addWidget(m_image, 1);
    m_messageLabel = styledLabel(QString(), "body", box);
    m_messageLabel->setObjectName(QStringLiteral("result_message"));
    m_messageLabel->setAlignment(Qt::AlignCenter);
    boxLayout->addWidget(m_messageLabel);
    column->addWidget(box, 1);
    // Whatever the outcome of the load, the cover comes off; the refresh then reads the view's new
    // state to decide whether the address can be copied.
    connect(m_image, &RemoteImageView::finished, this, [this](bool) {
        if (m_f.setLoading)
            m_f.setLoading(false);
        refresh();
    });

    column->addSpacing(10);
    auto *copyRow = new QHBoxLayout;
    copyRow->addStretch(1);
    m_copy = makeButton(QString(), ButtonVariant::Text, this);
    m_copy->setObjectName(QStringLiteral("copy_image_url"));
    connect(m_copy, &QPushButton::clicked, this, &ImageTestPanel::copyImageUrl);
    copyRow->addWidget(m_copy);
    column->addLayout(copyRow);
    column->addSpacing(30);
    refresh();
}

QString ImageTestPanel::messageText() const
{
    return m_messageLabel->text();
}

void ImageTestPanel::refresh()
{
    m_size->setText(sizeText(m_f.config->size));
    {
        // Without the blocker, showing the stored value could run the toggled handler, which
        // writes the configuration and takes the keyboard focus away.
        const QSignalBlocker block(m_pro);
        m_pro->setChecked(m_f.config->pro);
    }
    m_run->setEnabled(!m_running);
    const QString result = m_f.testResult ? *m_f.testResult : QString();
    // refresh() runs for many reasons, the end of a load among them. Loading only a changed
    // address keeps that from starting the same load again without end.
    if (result != m_loadedUrl) {
        // Noted before load(), so a refresh that comes while the load is being started already
        // finds the address unchanged.
        m_loadedUrl = result;
        // "#ERROR" and other texts that are no address show nothing; an address off the image host
        // shows that it could not be loaded.
        if (result.startsWith(QStringLiteral("http")))
            m_image->load(result, m_f.imageBaseUrl);
        else
            m_image->load(QString(), m_f.imageBaseUrl);
    }
    m_messageLabel->setText(m_message);
    m_messageLabel->setVisible(!m_message.isEmpty());
    const bool shown = m_image->state() == RemoteImageView::State::shown;
    m_copy->setEnabled(shown);
    m_copy->setText(m_urlCopied ? QStringLiteral("URL Copied") : QStringLiteral("Copy Image URL"));
}

void ImageTestPanel::copyImageUrl()
{
    if (m_image->state() != RemoteImageView::State::shown)
        return;
    QApplication::clipboard()->setText(m_image->url());
    // Changes the button's caption until the next run clears the flag.
    m_urlCopied = true;
    refresh();
}

QCoro::Task<void> ImageTestPanel::run()
{
    if (m_running)
        co_return;
    // Deleting the panel sets this to null; it is tested after a wait, before members are used
    // again.
    QPointer<ImageTestPanel> self(this);
    auto allowed = aiTestAllowed(this, m_f.session);
    if (!co_await allowed)
        co_return;
    if (!self)
        co_return;
    // Cleared once the login check has passed, so a refused run leaves the previous message in
    // place.
    m_urlCopied = false;
    m_message.clear();
    const RenderedTestPrompt positive = renderTestPrompt(*m_f.promptDocument, m_f.schema);
    TemplateDocument *negativeDocument = m_f.negativeDocument ? m_f.negativeDocument() : nullptr;
    // With no negative document the text is present but empty, which lets it pass the check below;
    // a missing text would mean a reference without a test value.
    const RenderedTestPrompt negative =
        negativeDocument ? renderTestPrompt(*negativeDocument, m_f.schema) : RenderedTestPrompt{QString(), {}};
    if (!positive.text || !negative.text) {
        // When both prompts lack a value, the positive one's is named. The result string is not
        // touched, so the previous picture stays.
        m_message = nothingSentText(positive.text ? negative.missing : positive.missing);
        refresh();
        co_return;
    }
    ImageRequest request;
    request.input = ImagePrompt{*positive.text, *negative.text};
    request.size = m_f.config->size;
    request.seed = m_f.config->seed;
    request.pro = m_f.config->pro;
    std::shared_ptr<AiService> ai = m_f.session->aiService;
    QString failure;
    // Sets m_running, raises the cover and refreshes; at the end it clears m_running but leaves
    // the cover to the code below.
    auto task = sendAiTest(this, &m_running, m_f.setLoading, [this] { refresh(); }, ai->requestImage(this, request),
                           "AI image test", &failure);
    const std::optional<ImageResponse> answer = co_await task;
    if (!self)
        co_return;
    if (!answer) {
        *m_f.testResult = QString();
        // The result has just been emptied, so the refresh below also removes the previous
        // picture.
        m_message = QStringLiteral("Request failed: ") + failure;
        if (m_f.setLoading)
            m_f.setLoading(false);
        refresh();
        co_return;
    }
    *m_f.testResult = answer->url;
    const bool loads = answer->url.startsWith(QStringLiteral("http"));
    // Starts the load when the address is new. If the service returns the same address as last
    // time, nothing is loaded and no finished signal will come, so the check below must lift the
    // cover.
    refresh();
    // An image load clears the cover when it ends (the view's finished signal); anything else at once.
    if (!loads || m_image->state() != RemoteImageView::State::loading) {
        if (m_f.setLoading)
            m_f.setLoading(false);
    }
}

QCoro::Task<void> ImageTestPanel::chooseSize()
{
    QPointer<ImageTestPanel> self(this);
    AppDialogOptions options;
    options.width = 320;
    options.maxHeight = 400;
    options.showActions = false;
    options.fillHeight = false;
    options.fullHeightSheet = true;
    options.sheetHandle = true;
    // Holds a guarded pointer, since the builder and the entries' handlers may be called after the
    // panel is gone.
    auto builder = [self](QWidget *context, const Rebuild &) -> QWidget * {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(10, 10, 10, 50);
        auto *list = new QWidget;
        auto *entries = new QVBoxLayout(list);
        entries->setContentsMargins(0, 0, 0, 0);
        for (ImageSize size : offeredSizes()) {
            auto *entry = makeButton(sizeText(size), ButtonVariant::SheetItem, list);
            entry->setObjectName(QStringLiteral("size_%1").arg(enumName(size)));
            QPointer<QWidget> ctx(context);
            QObject::connect(entry, &QPushButton::clicked, entry, [self, size, ctx] {
                if (self) {
                    // Takes effect at once, but a picture already shown stays; the size counts
                    // from the next run.
                    self->m_f.config->size = size;
                    self->refresh();
                }
                if (ctx)
                    popDialogRoute(ctx);
            });
            entries->addWidget(entry);
        }
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(list);
        const QScreen *screen = QGuiApplication::primaryScreen();
        // At most 85 % of the screen's free height: 1000 pixels give 850, and with no screen 800
        // is assumed, giving 680.
        scroll->setMaximumHeight(int((screen ? screen->availableSize().height() : 800) * 0.85));
        // A scroll area asks for little room by itself, so the list's own height is demanded.
        scroll->setMinimumHeight(list->sizeHint().height());
        column->addWidget(scroll);
        return content;
    };
    auto task = showAppDialog(builder, this, m_f.wide, options);
    co_await task;
}

QCoro::Task<void> ImageTestPanel::showProInfo()
{
    AppDialogOptions options;
    // Never wider than the window leaves room for.
    const QWidget *window = this->window();
    // A window 1600 wide gives 1200, one 1000 wide gives 880, and one 400 wide gives 320 rather
    // than 280.
    options.width = std::min(1200, std::max(320, (window ? window->width() : 1280) - 120));
    options.maxHeight = 800;
    options.fullHeightSheet = true;
    options.sheetHandle = true;
    options.cancelText = QStringLiteral("Close");
    options.saveText = QString();
    // Copied out of the panel so that the builder needs no pointer to it.
    const bool wide = m_f.wide;
    const QString base = m_f.imageBaseUrl;
    // sampleCard() sizes its images from this, so it must be the width the dialog was given.
    const int width = options.width;
    auto builder = [wide, base, width](QWidget *, const Rebuild &) -> QWidget * {
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("pro_info_list"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 8, 0);
        column->setSpacing(0);
        column->addWidget(styledLabel(
            QStringLiteral("The Pro mode can attain precise, high-quality photorealistic outputs with enhanced "
                           "comprehension of both images and text, along with superior text rendering support. Check "
                           "out the demo prompt and the comparison of results below."),
            "body", body));
        column->addSpacing(10);
        const QStringList prompts = proSamplePrompts();
        for (int i = 0; i < prompts.size(); ++i) {
            column->addWidget(sampleCard(i, prompts[i], wide, width, base));
            column->addSpacing(12);
        }
        column->addStretch(1);
        scroll->setWidget(body);
        // A scroll area's size hint does not keep growing with long content, so the dialog would
        // otherwise open low.
        if (wide)
            scroll->setMinimumHeight(600);
        return scroll;
    };
    auto task = showAppDialog(builder, this, wide, options);
    co_await task;
}

} // namespace qv
