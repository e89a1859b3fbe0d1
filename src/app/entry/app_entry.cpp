#include "app/app_main.h"
#include "platform/channel/detached_task.h"
#include "platform/channel/foreign_binary_messenger.h"
#include "platform/channel/messenger_api.h"
#include "tables/memory/freed_memory.h"

#include <QWidget>

// The App library's only exported function, run once by the host's engine.
extern "C" __attribute__((visibility("default"))) int qv_app_main(const QvMessengerApi *messenger, void *rootView,
                                                                  const char *startLocation)
{
    if (!messenger || messenger->version != QV_MESSENGER_API_VERSION || !messenger->send || !messenger->setHandler
        || !rootView)
        return 1;
    qv::useHeapSettingsForManyRuns();
    // Lives for the whole run: the App's services keep using it until the process ends.
    auto *platform = new qv::ForeignBinaryMessenger(*messenger);
    // Without a location the program starts at the root, in the normal mode.
    QString location = startLocation ? QString::fromUtf8(startLocation) : QString();
    if (location.isEmpty())
        location = QStringLiteral("/");
    qv::runDetached(qv::appMain(*platform, static_cast<QWidget *>(rootView), std::move(location)));
    return 0;
}
