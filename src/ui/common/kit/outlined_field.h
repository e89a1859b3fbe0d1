#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace qv {

// A one-line text field in an outlined box whose label rests in a gap of the top edge, with a
// helper or error text under the box.
class OutlinedField : public QWidget {
    Q_OBJECT
public:
    explicit OutlinedField(const QString &label, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QString text() const;
    void setText(const QString &text);
    void setLabel(const QString &label);
    void setHelperText(const QString &text);
    // A non-empty error text replaces the helper text and draws the box in the error colour.
    void setErrorText(const QString &text);
    QString errorText() const { return m_error; }
    // A glyph of the icon font in front of the text (0: none).
    void setLeadingIcon(char16_t glyph);
    // A widget at the end of the box, such as a clear button (nullptr: none); the field owns it.
    // Call again after showing or hiding it.
    void setTrailingWidget(QWidget *widget);
    // The helper or error text wraps onto at most this many lines (1 by default: cut at the edge).
    void setSupportLines(int lines);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRectF box() const;
    int supportHeight() const;

    QString m_label;
    QString m_helper;
    QString m_error;
    QLineEdit *m_edit;
    bool m_hover = false;
    char16_t m_leadingIcon = 0;
    QWidget *m_trailing = nullptr;

    void placeEdit();
    int m_supportLines = 1;
};

} // namespace qv
