#pragma once

#include <QCborValue>
#include <QString>

namespace qv {

// Error codes the channel layer itself produces; plug-ins add their own.
namespace reply_codes {
inline constexpr const char *MalformedCall = "malformed-call";
inline constexpr const char *MalformedReply = "malformed-reply";
inline constexpr const char *InvalidArguments = "invalid-arguments";
inline constexpr const char *Internal = "internal-error";
inline constexpr const char *Unavailable = "unavailable";
inline constexpr const char *NotImplemented = "not-implemented";
} // namespace reply_codes

// The answer to a method call: a result, an error (code, message, details), or "not implemented"
// when no plug-in handles the call.
class MethodReply {
public:
    enum class Kind { Success, Error, NotImplemented };

    static MethodReply success(QCborValue result = {});
    static MethodReply error(QString code, QString message = {}, QCborValue details = {});
    static MethodReply notImplemented();

    Kind kind() const { return m_kind; }
    bool isSuccess() const { return m_kind == Kind::Success; }
    const QCborValue &result() const { return m_result; }
    const QString &errorCode() const { return m_code; }
    const QString &errorMessage() const { return m_message; }
    const QCborValue &errorDetails() const { return m_details; }

    bool operator==(const MethodReply &other) const = default;

private:
    Kind m_kind = Kind::NotImplemented;
    QCborValue m_result;
    QString m_code;
    QString m_message;
    QCborValue m_details;
};

} // namespace qv
