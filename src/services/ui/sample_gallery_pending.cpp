/*
 * Builds the gallery page as a single label saying that it is not available yet; constructor
 * arguments other than the parent are ignored.
 */
#include "services/ui/sample_gallery_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qv {

SampleGalleryPage::SampleGalleryPage(bool, std::shared_ptr<AppSession>, std::function<void()>, ScreenLinks,
                                     QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->addWidget(new QLabel(QStringLiteral("The sample gallery is not available yet."), this));
}

} // namespace qv
