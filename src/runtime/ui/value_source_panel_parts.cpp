/*
 * Holds the widgets and builders used by the value source screens: a read-only field that acts as
 * a button, a painted outline, label, switch and header helpers, and the frame of the AI pages.
 * The builders create widgets and hand back the one the caller still has to connect or fill, so
 * signals flow from here to the caller's handlers. Nothing is kept between calls; ownership passes
 * through Qt parents and layouts. The AI page frame nests the tabs in a stack, the stack in a
 * scaffold and the scaffold in a loading cover, and has to be built in that order.
 */
#include "runtime/ui/value_source_panel_parts.h"

#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/kit/switch_row.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/loading_overlay.h"
#include "ui/common/tabbed_page_scaffold.h"
#include "ui/common/theme/app_theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qv {

SummaryField::SummaryField(const QString &label, const QString &text, char16_t icon, QWidget *parent)
    : QWidget(parent), m_field(new OutlinedField(label, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_field);
    m_field->setText(text);
    m_field->setLeadingIcon(icon);
    m_field->lineEdit()->setReadOnly(true);
    m_field->lineEdit()->setCursor(Qt::PointingHandCursor);
    m_field->lineEdit()->setAccessibleName(label);
    // Setting a text leaves the cursor at its end, so a long summary would show its tail; position
    // 0 shows its beginning.
    m_field->lineEdit()->setCursorPosition(0);
    m_field->lineEdit()->installEventFilter(this);
}

QString SummaryField::text() const
{
    return m_field->text();
}

// Sees the line edit's events before the line edit does. Returning true consumes the left-button
// release or the Return, Enter or Space press that has just emitted activated(). Other events go
// on to the base class, so Tab and copying still work in the read-only field.
bool SummaryField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field->lineEdit()) {
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            emit activated();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                emit activated();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

OutlineBox::OutlineBox(int radius, QWidget *parent) : QFrame(parent), m_radius(radius)
{
    // The border comes from paintEvent alone; a frame shape would claim room of its own.
    setFrameShape(QFrame::NoFrame);
}

void OutlineBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The colour is read at each paint, so a changed scheme shows at the next repaint without any
    // state to update here.
    p.setPen(QPen(currentScheme().outline, 1));
    p.setBrush(Qt::NoBrush);
    // A 1-pixel pen is centred on its path, so the path is moved in by half a pixel. In a box 100
    // wide it runs from 0.5 to 99.5 and the strokes fill exactly the first and last pixel instead
    // of being blurred or cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

QLabel *styledLabel(const QString &text, const char *style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("textStyle", QString::fromLatin1(style));
    // Without this, QLabel guesses the format, and a text that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

void dropKeyboardFocus()
{
    // The focus widget is null when nothing in the application has the focus.
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
}

SwitchRow *queuedSwitchRow(const QString &key, const QString &title, bool checked, QWidget *parent, QObject *receiver,
                           std::function<void(bool)> onToggled)
{
    auto *row = (new SwitchRow(title, {}, parent))->withKey(key)->checked(checked);
    // `receiver` is the context of both the connection and the queued call, so neither runs once
    // it is destroyed. The handler is captured by value because it runs after this function has
    // returned.
    QObject::connect(row, &SwitchRow::toggled, receiver, [receiver, onToggled](bool on) {
        QMetaObject::invokeMethod(
            receiver, [onToggled, on] { onToggled(on); }, Qt::QueuedConnection);
    });
    return row;
}

// The title takes the spare width and so pushes the button to the end of the row. The button is
// not connected here; the caller does that with the returned pointer.
QPushButton *addTestResultHeader(QVBoxLayout *column, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->addWidget(styledLabel(QStringLiteral("Test result"), "titleMedium", parent), 1);
    QPushButton *run = makeButton(QStringLiteral("Run"), ButtonVariant::Tonal, parent);
    run->setObjectName(QStringLiteral("run_test"));
    row->addWidget(run);
    column->addLayout(row);
    column->addSpacing(5);
    column->addWidget(
        styledLabel(QStringLiteral("- Tap column name in Prompt tab to edit test values."), "caption", parent));
    column->addSpacing(5);
    return run;
}

AppDialogOptions helpDialogOptions(int width)
{
    AppDialogOptions options;
    options.width = width;
    options.fullHeightSheet = true;
    options.sheetHandle = true;
    options.fillHeight = true;
    options.cancelText = QString();
    options.saveText = QStringLiteral("Done");
    return options;
}

// `page` must not have a layout yet, as one is installed on it here. Both callbacks are moved into
// the scaffold's fields.
AiPageFrame buildAiPageFrame(QWidget *page, bool wide, QWidget *promptTab, QWidget *testTab,
                             std::function<QCoro::Task<void>(QWidget *)> onSave, std::function<bool()> canSave)
{
    auto *stack = new QStackedWidget;
    // The pages go in in the order of the tab names below: index 0 is the prompt, index 1 the test
    // page inside its margins.
    stack->addWidget(promptTab);
    auto *testHolder = new QWidget;
    auto *testLayout = new QVBoxLayout(testHolder);
    testLayout->setContentsMargins(15, 10, 15, 10);
    testLayout->addWidget(testTab);
    stack->addWidget(testHolder);

    TabbedPageScaffold::Fields fields;
    fields.asDialog = wide;
    // "&&": a single "&" would mark a shortcut letter in the tab bar.
    fields.tabs = {QStringLiteral("Prompt"), QStringLiteral("Config && Test")};
    fields.body = stack;
    fields.dialogWidth = 600;
    fields.dialogMaxHeight = 800;
    fields.tabBarElevation = 0;
    fields.scrollable = false;
    fields.resizeForKeyboard = true;
    fields.saveText = QStringLiteral("Save");
    fields.onSave = std::move(onSave);
    fields.canSave = std::move(canSave);
    AiPageFrame frame;
    frame.scaffold = new TabbedPageScaffold(fields);
    // The overlay takes the scaffold as its content, so only the overlay is added to the page's
    // layout.
    frame.overlay = new LoadingOverlay(frame.scaffold, false, page);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame.overlay);
    if (wide)
        page->setProperty("qvOwnDialogFrame", true);
    return frame;
}

} // namespace qv
