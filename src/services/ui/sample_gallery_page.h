#pragma once

#include "services/ui/screen_links.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace qv {

class AppSession;

// The sample gallery: one card per built-in demo; a tap opens the demo's shared-pipeline page.
class SampleGalleryPage : public QWidget {
    Q_OBJECT
public:
    SampleGalleryPage(bool asDialog, std::shared_ptr<AppSession> session, std::function<void()> onCloned,
                      ScreenLinks links, QWidget *parent = nullptr);
};

} // namespace qv
