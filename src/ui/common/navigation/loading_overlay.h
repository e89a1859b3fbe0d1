#pragma once

#include <QPointer>
#include <QWidget>

namespace qv {

class Spinner;

// Covers its child while it waits: a black layer at 40 % opacity with a centred spinner. The
// layer takes the mouse, so the child cannot be used while loading.
class LoadingOverlay : public QWidget {
    Q_OBJECT
public:
    explicit LoadingOverlay(QWidget *child, bool loading = false, QWidget *parent = nullptr);

    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    QWidget *child() const { return m_child; }
    // The covering layer (visible while loading).
    QWidget *cover() const { return m_cover; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_child;
    QWidget *m_cover;
    bool m_loading = false;
};

} // namespace qv
