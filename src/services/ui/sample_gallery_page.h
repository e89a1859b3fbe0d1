#pragma once

#include "services/ui/screen_links.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AppSession;
struct DemoPipeline;

// The bytes of an application asset ("assets/" + name, e.g. "tracks.csv"); nothing when there is
// no such asset.
std::optional<QByteArray> applicationAsset(const QString &name);

// The sample gallery: one card per built-in demo; a tap opens the demo's shared-pipeline page.
class SampleGalleryPage : public QWidget {
    Q_OBJECT
public:
    SampleGalleryPage(bool asDialog, std::shared_ptr<AppSession> session, std::function<void()> onCloned,
                      ScreenLinks links, QWidget *parent = nullptr);

    // Opens the demo's shared-pipeline page from `context` (not awaited) and returns the session it
    // works on: a logged-out session is copied and given a remote store for the demo, so the
    // gallery's own session keeps its local store.
    std::shared_ptr<AppSession> openDemo(QWidget *context, const DemoPipeline &demo);
    // Writes the sample file into a folder the user chooses, as every file is saved into a folder
    // (saveBytesIntoFolder). A cancelled chooser writes nothing.
    QCoro::Task<void> saveSampleFile(QString fileName);

private:
    QWidget *demoCard(const DemoPipeline &demo, int index, QWidget *parent);

    bool m_asDialog;
    std::shared_ptr<AppSession> m_session;
    std::function<void()> m_onCloned;
    ScreenLinks m_links;
};

} // namespace qv
