/*
 * Builds the value type selector above the panel for the column's current value source. The
 * column's type decides which segments appear, and its present source decides which one is
 * selected. Picking a segment changes nothing directly: the reset is handed to the caller's update
 * function, which also has to rebuild the view, since the panel below is built once for the kind
 * found at the start.
 */
#include "editors/value_type_editor.h"

#include "core/model/value_source.h"
#include "editors/editor_kit.h"
#include "ui/common/kit/segmented_button.h"

#include <QBoxLayout>

namespace qv {

namespace {

// Keeps the label and the segments on one line while they fit, else puts the segments below.
class WrappingRow : public QWidget {
public:
    WrappingRow(QWidget *label, QWidget *segments, QWidget *parent)
        : QWidget(parent), m_label(label), m_segments(segments)
    {
        m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(10);
        label->setParent(this);
        segments->setParent(this);
        m_layout->addWidget(label);
        m_layout->addStretch(1);
        m_layout->addWidget(segments);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // Compares size hints rather than current sizes, so the outcome does not depend on the
        // present direction. The 10 is the layout spacing: with hints of 80 and 200 the row needs
        // 290, so a width of 290 keeps one line and 289 stacks.
        const bool fits = m_label->sizeHint().width() + 10 + m_segments->sizeHint().width() <= width();
        const auto direction = fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (m_layout->direction() != direction) {
            m_layout->setDirection(direction);
            // Stacked segments are aligned left to keep their natural width instead of stretching
            // across the row; on one line the default alignment returns.
            m_layout->setAlignment(m_segments, fits ? Qt::Alignment() : Qt::AlignLeft);
        }
        QWidget::resizeEvent(event);
    }

private:
    QWidget *m_label;
    QWidget *m_segments;
    QBoxLayout *m_layout;
};

} // namespace

QWidget *buildValueTypeEditor(const SchemaContext &schema, ColumnDefinition &column, ValueSourceUpdate update,
                              QWidget *parent)
{
    auto *editor = new QWidget(parent);
    editor->setObjectName(QStringLiteral("value_type_editor"));
    auto *column_ = new QVBoxLayout(editor);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    const InputType current = valueSourceKind(column);
    const std::span<const InputType> offered = inputTypesForColumnType(column.type);
    QStringList labels;
    // Stays -1 when the current kind is not among those offered, and the selection is then cleared
    // below.
    int selected = -1;
    for (size_t i = 0; i < offered.size(); ++i) {
        labels << inputTypeLabel(offered[i]);
        if (offered[i] == current)
            selected = int(i);
    }
    auto *segments = new SegmentedButton(labels, editor);
    segments->setObjectName(QStringLiteral("value_type"));
    segments->setAccessibleName(QStringLiteral("Value type"));
    // The initial selection is made before the signal is connected, so opening the editor cannot
    // reset the existing source.
    if (selected >= 0)
        segments->setCurrentIndex(selected);
    else
        segments->clearSelection();
    // The handler keeps this pointer, so the column must outlive the editor and stay at the same
    // address.
    ColumnDefinition *target = &column;
    // Copied in the order of the labels, so a segment's index finds its kind directly.
    const std::vector<InputType> kinds(offered.begin(), offered.end());
    QObject::connect(segments, &SegmentedButton::currentIndexChanged, editor, [target, kinds, update](int index) {
        if (index < 0 || index >= int(kinds.size()))
            return;
        const InputType kind = kinds[size_t(index)];
        update([target, kind] { resetValueSource(*target, kind); });
    });
    column_->addWidget(new WrappingRow(editorText(QStringLiteral("Value type: "), editor), segments, editor));
    column_->addSpacing(20);
    column_->addWidget(buildValueSourcePanel(current, schema, column, update, editor));
    return editor;
}

} // namespace qv
