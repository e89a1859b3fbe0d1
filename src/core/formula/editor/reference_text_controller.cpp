/*
 * Keeps a text, its selection and its spans in step with at most one bound editor. Changes from
 * code go through setValue, which pushes them to the editor; the user's changes come back through
 * takeFromEdit. Both return silently when nothing differs, so a change does not echo between the
 * two sides.
 */
#include "core/formula/editor/reference_text_controller.h"

#include <algorithm>

namespace qv {

ReferenceTextController::ReferenceTextController(const QString &text, QList<ReferenceSpan> spans, QObject *parent)
    : QObject(parent), m_initialText(text), m_spans(std::move(spans)), m_text(text), m_base(int(text.size())),
      m_extent(int(text.size()))
{ }

ReferenceTextController::~ReferenceTextController()
{
    bind(nullptr);
}

void ReferenceTextController::setSpans(const QList<ReferenceSpan> &spans)
{
    m_spans = spans;
    if (m_edit)
        m_edit->setSpans(m_spans);
}

void ReferenceTextController::setText(const QString &text)
{
    setValue(text, int(text.size()), int(text.size()));
}

void ReferenceTextController::setValue(const QString &text, int base, int extent)
{
    const int n = int(text.size());
    // Positions outside the text are pulled in: for 5 characters, -1 becomes 0 and 9 becomes 5.
    base = std::clamp(base, 0, n);
    extent = std::clamp(extent, 0, n);
    if (text == m_text && base == m_base && extent == m_extent)
        return;
    // Stored before the editor is touched, so that a userChanged raised by that call would find
    // equal values and stop in takeFromEdit.
    m_text = text;
    m_base = base;
    m_extent = extent;
    if (m_edit)
        m_edit->setTextAndSelection(m_text, m_base, m_extent);
    emit changed();
}

std::unique_ptr<ReferenceTextController> ReferenceTextController::copy() const
{
    // The current text, the selection and the binding are left behind.
    return std::make_unique<ReferenceTextController>(m_initialText, m_spans);
}

void ReferenceTextController::bind(ReferenceChipTextEdit *edit)
{
    // Otherwise edits in the former editor would still call takeFromEdit, which reads the new one.
    if (m_editConnection)
        disconnect(m_editConnection);
    m_edit = edit;
    if (!edit)
        return;
    // The controller's state replaces the editor's, and does so before the connection exists, so
    // it is not taken for user input.
    edit->setTextAndSelection(m_text, m_base, m_extent);
    edit->setSpans(m_spans);
    m_editConnection = connect(edit, &ReferenceChipTextEdit::userChanged, this, [this] { takeFromEdit(); });
}

void ReferenceTextController::takeFromEdit()
{
    if (!m_edit)
        return;
    if (m_edit->text() == m_text && m_edit->anchorPosition() == m_base && m_edit->cursorPosition() == m_extent)
        return;
    m_text = m_edit->text();
    m_base = m_edit->anchorPosition();
    m_extent = m_edit->cursorPosition();
    emit changed();
}

} // namespace qv
