/*
 * Offers package info as a coroutine task to await, with a method channel as its only state.
 */
#pragma once

#include "platform/method_channel.h"
#include "platform/package_info.h"

#include <QCoro/QCoroTask>

namespace qv {

class PackageInfoClient
{
public:
    explicit PackageInfoClient(BinaryMessenger &messenger);

    QCoro::Task<PackageInfo> packageInfo() const;

private:
    MethodChannel m_channel;
};

} // namespace qv
