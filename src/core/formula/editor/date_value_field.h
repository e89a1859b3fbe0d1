#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace qv {

// Edits a stored date value text ("TODAY()", a number of days, weeks or months before or after
// today, optionally at the start of its week or month, or an exact DATE(...)) in place. The text is
// read once, when the field is made; every change the user makes passes the new text to `onChanged`.
class DateValueField : public QWidget {
    Q_OBJECT
public:
    DateValueField(const QString &storedText, std::function<void(const QString &)> onChanged, const QString &label,
                   QWidget *parent = nullptr);
};

} // namespace qv
