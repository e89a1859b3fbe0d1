#pragma once

#include "core/datetime/date_template.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>

#include <functional>

namespace qv {

// The chip of one date token in the date format field, labelled with its group and variant, as
// MONTH(3). A click lists the group's tokens ("1. Full numeric year", ...) in a dialog; the chosen
// token goes to `onChosen`.
class DateTokenChip : public QAbstractButton {
    Q_OBJECT
public:
    DateTokenChip(const QString &label, DateFormatTokenGroup group, std::function<void(const QString &token)> onChosen,
                  QWidget *parent = nullptr);

    const DateFormatTokenGroup &group() const { return m_group; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> chooseVariant();

    DateFormatTokenGroup m_group;
    std::function<void(const QString &)> m_onChosen;
};

} // namespace qv
