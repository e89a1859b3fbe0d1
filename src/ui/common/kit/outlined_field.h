#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace qv {

// The refused-paste messages of number fields that take digits only, and of those that take the
// characters a number is written with.
inline const QString kDigitsOnlyMessage = QStringLiteral("This field takes digits only.");
inline const QString kNumbersOnlyMessage = QStringLiteral("This field takes numbers only.");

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
    // A non-empty message is shown as the error when the edit's validator refuses a paste (or any
    // insertion that is not a typed key; a refused typed key is dropped silently): the text stays
    // as it was. The next change of the text takes the message away and brings back the error
    // shown before it.
    void setRefusedPasteMessage(const QString &message);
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
    void showError(const QString &text);
    void onInputRejected();

    QString m_label;
    QString m_helper;
    QString m_error;
    QLineEdit *m_edit;
    bool m_hover = false;
    char16_t m_leadingIcon = 0;
    QWidget *m_trailing = nullptr;

    void placeEdit();
    int m_supportLines = 1;
    QString m_refusedPasteMessage;
    std::optional<QString> m_errorBeforeRefusal; // set while the refusal shows
    bool m_keyTyped = false;                     // the last event of the edit was a typed key
};

} // namespace qv
