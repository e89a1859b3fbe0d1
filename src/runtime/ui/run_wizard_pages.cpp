/*
 * Builds the wizard's set-up pages, turning SharedRunValues into the RunPageValues that the page
 * classes take. The pages work on the wizard's own pipeline, record and source, and are returned
 * without a parent for the caller to open.
 */
#include "runtime/ui/run_wizard_pages.h"

#include "services/analytics_logger.h"
#include "services/app_session.h"
#include "tables/ui/column_matching_page.h"
#include "tables/ui/file_run_setup_page.h"

namespace qv {

namespace {

RunPageValues pageValues(const SharedRunValues &values)
{
    std::shared_ptr<AnalyticsEventSink> analytics;
    // Without a session the pages get a null sink.
    if (values.session)
        analytics = values.session->analytics;
    return RunPageValues{values.pipeline, values.record, values.source, values.asDialog, analytics};
}

} // namespace

QWidget *makeDataRangePage(SharedRunValues values, WizardNext onNext)
{
    return new FileRunSetupPage(pageValues(values), std::move(onNext));
}

QWidget *makeRowCountPage(SharedRunValues values, WizardNext onNext)
{
    return new EmptyTableRunSetupPage(pageValues(values), std::move(onNext));
}

QWidget *makeColumnMatchingPage(SharedRunValues values, WizardNext onNext)
{
    return new ColumnMatchingPage(pageValues(values), std::move(onNext));
}

} // namespace qv
