#pragma once

#include <QLabel>
#include <QString>

namespace qv {

// A one-line plain-text label cut with an ellipsis at its width. It takes the width its layout
// gives it (at least a few characters' worth) and never widens its row, so a long name cannot push
// the controls beside it out of their card; the whole text is its tool tip.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QString text, QWidget *parent = nullptr);
    QString fullText() const { return m_full; }
    void setFullText(const QString &text);
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();
    QString m_full;
};

} // namespace qv
