#pragma once

#include <QScrollArea>

namespace qv {

// A vertical scroll area that asks for the whole height of its widget at its width, so that a
// dialog is as tall as its content until the window is too small, and only then scrolls.
class FitScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit FitScrollArea(QWidget *content, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool viewportEvent(QEvent *event) override;
};

} // namespace qv
