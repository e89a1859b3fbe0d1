#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace qv {

// One entry of an add menu: its label and what it does, given the frame's context.
struct AddAction {
    QString label;
    std::function<void(QWidget *context)> action;
};

} // namespace qv
