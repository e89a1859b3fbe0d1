#pragma once

#include <QHashFunctions>
#include <QString>
#include <QWidget>

namespace qv {

// A key of the widget tree identified by its text: attach it to a widget, and any key made
// later from the same text finds that widget from anywhere while it lives.
class GlobalStringKey {
public:
    explicit GlobalStringKey(QString value) : m_value(std::move(value)) { }

    const QString &value() const { return m_value; }
    // Marks `widget` as the one carrying this key (a later attach of an equal key wins).
    void attach(QWidget *widget) const;
    // The live widget carrying an equal key, or nullptr.
    QWidget *currentWidget() const;
    QString toString() const { return QStringLiteral("GlobalStringKey{%1}").arg(m_value); }

    friend bool operator==(const GlobalStringKey &a, const GlobalStringKey &b) { return a.m_value == b.m_value; }
    friend size_t qHash(const GlobalStringKey &key, size_t seed = 0) { return qHash(key.m_value, seed); }

private:
    QString m_value;
};

} // namespace qv
