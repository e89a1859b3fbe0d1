#pragma once

#include <exception>

namespace qv {

// Thrown by a modal's Save action whose save did not take, once the failure has been shown: the
// modal stays open with what the user typed, and nothing more is reported.
class SaveRefused : public std::exception {
public:
    const char *what() const noexcept override { return "the save did not take"; }
};

} // namespace qv
