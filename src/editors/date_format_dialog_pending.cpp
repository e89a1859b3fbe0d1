#include "editors/date_format_dialog.h"

namespace qv {

// Until the format pickers come, nothing opens.
QCoro::Task<void> showDateFormatDialog(QWidget *, QString, QString, std::function<void(const QString &)>,
                                       std::function<void(const QString &)>, bool)
{
    co_return;
}

} // namespace qv
