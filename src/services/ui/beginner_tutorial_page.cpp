#include "services/ui/beginner_tutorial_page.h"

#include "platform/channel/detached_task.h"
#include "ui/common/tabbed_page_scaffold.h"
#include "ui/common/theme/app_theme.h"

#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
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

// Markdown gives headings and paragraphs no room between them; the text reads better with some,
// and with padded table cells.
void spaceOut(QTextDocument *document)
{
    QTextCursor cursor(document);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        const int level = format.headingLevel();
        if (level > 0) {
            format.setTopMargin(level <= 2 ? 22 : 16);
            format.setBottomMargin(8);
        } else if (!block.textList()) {
            format.setBottomMargin(10);
        }
        format.setLineHeight(125, QTextBlockFormat::ProportionalHeight);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    for (QTextFrame *frame : document->rootFrame()->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(frame)) {
            QTextTableFormat format = table->format();
            format.setCellPadding(4);
            format.setCellSpacing(0);
            format.setBorder(1);
            format.setBorderBrush(currentScheme().outline);
            format.setBorderCollapse(true);
            format.setBottomMargin(10);
            table->setFormat(format);
            // A slightly smaller text keeps the example's long column names whole in a narrow window.
            QTextCursor cells = table->firstCursorPosition();
            cells.setPosition(table->lastCursorPosition().position(), QTextCursor::KeepAnchor);
            QTextCharFormat smaller;
            smaller.setFontPointSize(QFontInfo(document->defaultFont()).pointSizeF() * 0.88);
            cells.mergeCharFormat(smaller);
        }
    }
}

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
    // The document takes its link and border colours from the scheme when it is made: it is made
    // again on a theme change, where the reader was.
    const auto write = [view = m_view, markdown] {
        const int at = view->verticalScrollBar()->value();
        view->setMarkdown(markdown);
        spaceOut(view->document());
        view->verticalScrollBar()->setValue(at);
    };
    write();
    onSchemeChange(m_view, write);
    // A padding of its own: the fields' focus padding, one pixel less for their wider border, would
    // otherwise move the text of the focused view at the next restyle.
    m_view->setStyleSheet(QStringLiteral("QTextBrowser { border: none; padding: 8px 12px; background: transparent; }"));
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
