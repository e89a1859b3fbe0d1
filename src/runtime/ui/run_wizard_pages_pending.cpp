// Until the run set-up pages are installed, each only says so.
#include "runtime/ui/run_wizard_pages.h"

#include <QLabel>

namespace qv {

namespace {

QWidget *notYet(const QString &name)
{
    auto *label = new QLabel(QStringLiteral("The %1 page is not available yet.").arg(name));
    label->setObjectName(QStringLiteral("pendingPage"));
    return label;
}

} // namespace

QWidget *makeDataRangePage(SharedRunValues, WizardNext)
{
    return notYet(QStringLiteral("data range"));
}

QWidget *makeRowCountPage(SharedRunValues, WizardNext)
{
    return notYet(QStringLiteral("row count"));
}

QWidget *makeColumnMatchingPage(SharedRunValues, WizardNext)
{
    return notYet(QStringLiteral("column matching"));
}

} // namespace qv
