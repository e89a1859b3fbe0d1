#pragma once

#include "services/ui/shared_run_hooks.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

namespace qv {

// The wizard's set-up pages, each given the five values and its "Next" action.
using WizardNext = std::function<QCoro::Task<void>(QWidget *context)>;

QWidget *makeDataRangePage(SharedRunValues values, WizardNext onNext);
QWidget *makeRowCountPage(SharedRunValues values, WizardNext onNext);
QWidget *makeColumnMatchingPage(SharedRunValues values, WizardNext onNext);

} // namespace qv
