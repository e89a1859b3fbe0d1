#pragma once

#include <QString>

namespace qv {

// The application's name and version as the package that was installed declares them.
struct PackageInfo {
    QString appName;
    QString version;

    bool operator==(const PackageInfo &other) const = default;
};

} // namespace qv
