/*
 * Shows the built-in demos as cards in a scrolling list and opens a tapped demo in a
 * SharedPipelinePage. The constructor builds the cards through demoCard, which ties a card to its
 * demo by position and gives a demo's sample files their own buttons. openDemo picks the session
 * for the demo and starts the page without waiting for it; saveSampleFile reads a bundled asset
 * and writes it into a folder the user picks. Callbacks and coroutines that can outlast the
 * gallery check a QPointer before they use it.
 */
#include "services/ui/sample_gallery_page.h"

#include "platform/channel/detached_task.h"
#include "services/app_session.h"
#include "services/built_in_demos.h"
#include "services/local_pipeline_store.h"
#include "services/remote_pipeline_store.h"
#include "services/ui/screen_frame.h"
#include "services/ui/shared_pipeline_page.h"
#include "tables/import/file_chooser.h"
#include "tables/ui/folder_save.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/fit_scroll_area.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/theme/app_theme.h"

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

namespace {

// Plain text format keeps characters such as < in a title or description from being read as
// markup, which QLabel would otherwise detect by itself.
QLabel *plain(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// A demo's card: a click anywhere on it but on its buttons opens the demo.
class DemoCard : public QFrame {
public:
    // The strong focus policy lets the card be reached by Tab as well as by click, which the key
    // handler and the focus border rely on.
    DemoCard(std::function<void()> onTap, QWidget *parent) : QFrame(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    // Return, Enter and Space act like a tap, so a demo can be opened without a mouse; other keys
    // go on to the base class.
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && m_onTap) {
            event->accept();
            m_onTap();
            return;
        }
        QFrame::keyPressEvent(event);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Remembers whether this press was the left button. Accepting the event keeps it from
        // travelling on to the parent widget.
        m_pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A tap needs a left press and a left release, both on the card. Pressing here, dragging
        // off the card and releasing there does nothing.
        const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        m_pressed = false;
        event->accept();
        // The callback comes last, after the pressed flag has been reset, because it runs outside
        // code that opens another page.
        if (tap && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

} // namespace

// With "tracks.csv" this reads ":/assets/tracks.csv", while "a/b.csv" or "..\b.csv" gives nothing.
// An asset that exists but is empty gives an empty array, which differs from nothing.
std::optional<QByteArray> applicationAsset(const QString &name)
{
    // Only plain names: the assets are one flat folder.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.'))
        return std::nullopt;
    QFile file(QStringLiteral(":/assets/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Builds an intro, a divider and the card list as the content of a single tab, then hands it to
// frameScreen, which installs the outer layout on this page.
SampleGalleryPage::SampleGalleryPage(bool asDialog, std::shared_ptr<AppSession> session, std::function<void()> onCloned,
                                     ScreenLinks links, QWidget *parent)
    : QWidget(parent), m_asDialog(asDialog), m_session(std::move(session)), m_onCloned(std::move(onCloned)),
      m_links(std::move(links))
{
    setObjectName(QStringLiteral("sampleGalleryPage"));

    auto *tab = new QWidget;
    auto *column = new QVBoxLayout(tab);
    // The page frame already keeps 16 pixels at the sides; the dialog card keeps its own padding.
    const int margin = asDialog ? 5 : 0;
    column->setContentsMargins(margin, 0, margin, 0);
    column->setSpacing(0);
    column->addSpacing(10);
    auto *intro = plain(QStringLiteral("You can run these demo ETL pipelines without login or internet connection. "
                                       "Download the example CSV or XLSX file as input data and try the "
                                       "pre-configured pipelines. Feel free to clone them for further exploration "
                                       "\u2013 they'll appear in your pipeline editor."),
                        tab);
    intro->setObjectName(QStringLiteral("sample_gallery_intro"));
    column->addWidget(intro);
    column->addSpacing(10);
    column->addWidget(sectionDivider(tab));
    column->addSpacing(10);

    // Created without a parent because the scroll area below takes it as its content.
    auto *list = new QWidget;
    auto *cards = new QVBoxLayout(list);
    // Room for the dialog's scroll bar beside the cards.
    cards->setContentsMargins(0, 0, asDialog ? 8 : 0, 10);
    cards->setSpacing(10);
    int index = 0;
    for (const DemoPipeline &demo : builtInDemos())
        cards->addWidget(demoCard(demo, index++, list));
    cards->addStretch(1);
    // In the dialog form the card is as high as the list, up to what the window leaves.
    auto *scroll = new FitScrollArea(list, tab);
    scroll->setObjectName(QStringLiteral("sample_gallery_list"));
    column->addWidget(scroll, 1);

    TabbedPageScaffold::Fields f;
    f.asDialog = asDialog;
    f.showActions = false;
    f.tabs = {QStringLiteral("ETL Demo")};
    f.body = tab;
    f.dialogWidth = 600;
    f.dialogMaxHeight = 800;
    f.tabBarElevation = 0;
    frameScreen(this, f);
}

// Builds one card. The tap handler keeps the index rather than the demo reference, looks the demo
// up again when it runs, and checks both the page and the bounds first. The index must therefore
// be the demo's position in builtInDemos().
QWidget *SampleGalleryPage::demoCard(const DemoPipeline &demo, int index, QWidget *parent)
{
    const QPointer<SampleGalleryPage> self(this);
    auto *card = new DemoCard(
        [self, index] {
            if (self && index < int(builtInDemos().size()))
                self->openDemo(self, builtInDemos()[std::size_t(index)]);
        },
        parent);
    card->setObjectName(QStringLiteral("demo_card_%1").arg(index));
    card->setAccessibleName(demo.title);
    // The selector names this card's object because QLabel derives from QFrame: a bare QFrame rule
    // would also draw the border around the labels inside. The object name set above has to match
    // it. For index 0 the first arg turns both %1 into 0, then %2 and %3 receive the two colours.
    setSchemeStyleSheet(card, [index](const ColorScheme &c) {
        return QStringLiteral("QFrame#demo_card_%1 { border: 1px solid %2; border-radius: 12px; }"
                              "QFrame#demo_card_%1:focus { border-color: %3; }")
            .arg(index)
            .arg(c.outline.name(), c.primary.name());
    });
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(4);
    auto *title = plain(demo.title, card);
    title->setObjectName(QStringLiteral("demo_title_%1").arg(index));
    title->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; }"));
    column->addWidget(title);
    auto *subtitle = plain(demo.description, card);
    setSchemeStyleSheet(subtitle,
                        [](const ColorScheme &c) { return QStringLiteral("QLabel { color: %1; }").arg(c.onSurfaceVariant.name()); });
    column->addWidget(subtitle);
    // With sample files the card ends in a right-aligned row of buttons; without them a small gap
    // takes the row's place.
    if (!demo.sampleFiles.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        row->addStretch(1);
        for (const QString &name : demo.sampleFiles) {
            auto *button = makeButton(controlText(name), ButtonVariant::Text, card);
            button->setObjectName(QStringLiteral("sample_file_%1_%2").arg(index).arg(name));
            button->setAccessibleName(QStringLiteral("Save ") + name);
            button->setCursor(Qt::PointingHandCursor);
            // The name is captured by value, since the loop variable refers to an element of the
            // demo's list. The save runs detached because a click handler cannot wait for it.
            connect(button, &QPushButton::clicked, this, [self, name] {
                if (self)
                    runDetached(self->saveSampleFile(name));
            });
            row->addWidget(button);
            row->addSpacing(8);
        }
        column->addLayout(row);
    } else {
        column->addSpacing(8);
    }
    column->addSpacing(5);
    return card;
}

// A session whose store is a LocalPipelineStore counts as logged out here. Other sessions, and a
// null one, are passed on unchanged.
std::shared_ptr<AppSession> SampleGalleryPage::openDemo(QWidget *context, const DemoPipeline &demo)
{
    std::shared_ptr<AppSession> session = m_session;
    if (session && std::dynamic_pointer_cast<LocalPipelineStore>(session->store)) {
        // A logged-out user reads the demo from the backend on a copy of the session; the home
        // page's session keeps its local store.
        session = copySession(*m_session);
        // The store is replaced on the copy alone, using the API client that the copy holds.
        session->store = RemotePipelineStore::create(session->apiClient);
    }
    SharedPipelinePage::Args args;
    args.session = session;
    args.shareCode = demo.shareCode;
    args.embeddedDocument = demo.document;
    args.returnRoute = QStringLiteral("/share");
    args.onCloned = m_onCloned;
    args.links = m_links;
    auto *page = new SharedPipelinePage(args);
    if (m_asDialog) {
        // As a dialog the page takes most of the window, so that a wide window shows the demo's
        // card over the background as the shared page does on its own.
        const QSize window = (context ? context : this)->window()->size();
        // The page gets the window size less 120 pixels, within limits: a 1280 x 800 window gives
        // 900 x 660, and a 400 x 500 window gives 360 x 420.
        page->setMinimumSize(std::clamp(window.width() - 120, 360, 900), std::clamp(window.height() - 120, 420, 660));
    }
    // The lambda captures nothing on purpose. Its closure is a temporary that dies after this
    // statement, so captures would dangle once the coroutine resumes, whereas parameters are kept
    // in the coroutine frame. If the origin widget is gone, the page has not been handed to a
    // screen yet and is deleted here.
    runDetached([](QPointer<QWidget> from, bool asDialog, SharedPipelinePage *p) -> QCoro::Task<void> {
        if (!from) {
            delete p;
            co_return;
        }
        co_await openScreen(from, asDialog, p, QStringLiteral("/share"));
    }(context ? context : this, m_asDialog, page));
    return session;
}

// The name is taken by value so that it survives the waits below.
QCoro::Task<void> SampleGalleryPage::saveSampleFile(QString fileName)
{
    const QPointer<SampleGalleryPage> self(this);
    const std::optional<QByteArray> bytes = applicationAsset(fileName);
    if (!bytes) {
        co_await showErrorDialog(this, QStringLiteral("The sample file \"%1\" could not be read.").arg(fileName));
        co_return;
    }
    // The local shared pointer keeps the chooser alive while its dialog is open, even if the
    // session goes away.
    const std::shared_ptr<FileChooser> chooser = m_session ? m_session->filePicker : nullptr;
    if (!chooser)
        co_return;
    const std::optional<QString> folder = co_await chooser->chooseDirectory(this);
    // The page may have been destroyed while the chooser was open, and a cancelled chooser returns
    // no folder; both end the save before anything is written.
    if (!self || !folder)
        co_return;
    auto save = saveBytesIntoFolder(this, *bytes, *folder, fileName);
    co_await save;
}

} // namespace qv
