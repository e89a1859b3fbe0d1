// Until the value source pages are installed, the panel only names the column's kind.
#include "runtime/ui/value_source_panel.h"

#include <QLabel>

namespace qv {

QWidget *buildValueSourcePanel(InputType kind, const SchemaContext &, ColumnDefinition &, ValueSourceUpdate,
                               QWidget *parent)
{
    return new QLabel(QStringLiteral("The %1 value source panel is not available yet.").arg(inputTypeLabel(kind)),
                      parent);
}

} // namespace qv
