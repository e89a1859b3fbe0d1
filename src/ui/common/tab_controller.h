#pragma once

#include <QObject>

namespace qv {

// The selected tab of a tab bar, owned by the screen that shows the tabs so that the screen can
// switch tabs itself.
class TabController : public QObject {
    Q_OBJECT
public:
    explicit TabController(int count, QObject *parent = nullptr) : QObject(parent), m_count(count) { }
    int count() const { return m_count; }
    int index() const { return m_index; }
    void setIndex(int index);

signals:
    void indexChanged(int index);

private:
    int m_count;
    int m_index = 0;
};

} // namespace qv
