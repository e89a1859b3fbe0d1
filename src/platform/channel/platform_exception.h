#pragma once

#include "platform/channel/method_reply.h"

#include <QCborValue>
#include <QString>

#include <stdexcept>

namespace qv {

// A plug-in answered a call with an error or with "not implemented" (code "not-implemented"),
// or answered in a shape the client cannot read. `what()` is the message alone, as a person reads
// it wherever it is shown; the code is for the program (`code()`), and stands in only for a
// missing message.
class PlatformException : public std::runtime_error {
public:
    PlatformException(QString code, QString message, QCborValue details = {})
        : std::runtime_error((message.isEmpty() ? code : message).toStdString()), m_code(std::move(code)),
          m_message(std::move(message)), m_details(std::move(details))
    { }

    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    const QCborValue &details() const { return m_details; }

private:
    QString m_code;
    QString m_message;
    QCborValue m_details;
};

} // namespace qv
