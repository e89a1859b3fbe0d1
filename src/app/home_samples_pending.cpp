// Until the built-in demos and the tutorial are built, the landing buttons that need them say so.
#include "app/home_samples.h"

#include "ui/common/tabbed_page_scaffold.h"

#include <QLabel>

namespace qv {

std::optional<QString> firstSampleDocument()
{
    return std::nullopt;
}

QWidget *newBeginnerTutorialPage()
{
    TabbedPageScaffold::Fields f;
    f.showActions = false;
    f.title = QStringLiteral("Beginner Tutorial");
    auto *text = new QLabel(QStringLiteral("The beginner tutorial is not available yet."));
    text->setTextFormat(Qt::PlainText);
    text->setMargin(16);
    text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    f.body = text;
    return new TabbedPageScaffold(f);
}

} // namespace qv
