#pragma once

#include <QString>

#include <stdexcept>

namespace qv {

// Thrown by a modal's Save action whose save did not take, once the user has been told why: the
// modal stays open with what was typed, and nothing more is reported. `reason` is for the log only.
class SaveRefused : public std::runtime_error {
public:
    SaveRefused() : std::runtime_error("the save did not take") { }
    explicit SaveRefused(const QString &reason) : std::runtime_error(reason.toStdString()) { }
};

} // namespace qv
