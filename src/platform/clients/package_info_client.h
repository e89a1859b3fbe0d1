/*
 * Declares the client that asks the host for the installed app's name and version, as a coroutine.
 */
#pragma once

#include "platform/channel/method_channel.h"
#include "platform/clients/package_info.h"

#include <QCoro/QCoroTask>

namespace qv {

class PackageInfoClient {
public:
    explicit PackageInfoClient(BinaryMessenger &messenger);

    QCoro::Task<PackageInfo> packageInfo() const;

private:
    MethodChannel m_channel;
};

} // namespace qv
