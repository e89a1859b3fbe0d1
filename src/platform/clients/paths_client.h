#pragma once

#include "platform/channel/method_channel.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace qv {

// The App's way to the platform's standard directories.
class PathsClient {
public:
    explicit PathsClient(BinaryMessenger &messenger);

    // The directory for the program's temporary files; throws PlatformException when the host
    // cannot provide one.
    QCoro::Task<QString> temporaryDirectory() const;

private:
    MethodChannel m_channel;
};

} // namespace qv
