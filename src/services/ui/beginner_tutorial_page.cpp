#include "services/ui/beginner_tutorial_page.h"

#include "platform/channel/detached_task.h"
#include "ui/common/tabbed_page_scaffold.h"

#include <QFile>
#include <QImage>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace qv {

namespace {

// The Markdown's pictures are named "resource:assets/<file>"; they are compiled into the program.
class TutorialView : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int type, const QUrl &name) override
    {
        const QString text = name.toString();
        static const QString prefix = QStringLiteral("resource:assets/");
        if (type == QTextDocument::ImageResource && text.startsWith(prefix)) {
            const QString file = text.mid(prefix.size());
            if (!file.contains(u'/'))
                return QImage(QStringLiteral(":/assets/") + file);
            return QVariant();
        }
        // Nothing else is loaded: links go to the external browser, never into the view.
        return QVariant();
    }
};

} // namespace

QString beginnerTutorialMarkdown()
{
    QFile file(QStringLiteral(":/assets/beginner_tutorial.md"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

BeginnerTutorialPage::BeginnerTutorialPage(QString markdown, ScreenLinks links, QWidget *parent)
    : QWidget(parent), m_links(std::move(links))
{
    setObjectName(QStringLiteral("beginnerTutorialPage"));
    m_view = new TutorialView;
    m_view->setObjectName(QStringLiteral("tutorial_text"));
    m_view->setAccessibleName(QStringLiteral("Beginner Tutorial"));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setOpenLinks(false);
    m_view->setOpenExternalLinks(false);
    // Links can be followed; the text cannot be selected.
    m_view->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The page frame keeps 16 pixels at the sides and 12 above; the document adds the rest.
    m_view->document()->setDocumentMargin(4);
    m_view->setMarkdown(markdown);
    connect(m_view, &QTextBrowser::anchorClicked, this,
            [this](const QUrl &url) { runDetached(openWebAddress(m_links, url.toString())); });

    TabbedPageScaffold::Fields f;
    f.asDialog = false;
    f.showActions = false;
    f.title = QStringLiteral("Beginner Tutorial");
    f.body = m_view;
    auto *scaffold = new TabbedPageScaffold(f, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold);
}

} // namespace qv
