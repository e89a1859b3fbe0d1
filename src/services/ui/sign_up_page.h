#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;

namespace qv {

class AppSession;
class OutlinedField;

// The value the sign-up page closes with when the login page should stay open: the registration
// gave no session token, so a confirmed code could not log the user in.
inline const QString kKeepLoginOpen = QStringLiteral("keepLoginOpen");

// The messages of the form's checks ("" when the value passes).
QString signUpEmailError(const QString &email);
QString signUpPasswordError(const QString &password);
QString signUpRepeatError(const QString &password, const QString &repeated);

// The e-mail address, the password twice, the last registration failure and "Sign up".
class SignUpForm : public QWidget {
    Q_OBJECT
public:
    SignUpForm(std::shared_ptr<AppSession> session, QWidget *parent = nullptr);

    // Checks every field (each shows its message); true when all pass.
    bool validate();
    // Registers with the identity service and shows the verification dialog; closes the page after.
    QCoro::Task<void> submitSignUp();

    QString errorText() const { return m_errorText; }

private:
    void setErrorText(const QString &text);

    std::shared_ptr<AppSession> m_session;
    OutlinedField *m_email;
    OutlinedField *m_password;
    OutlinedField *m_repeat;
    QLabel *m_error;
    QString m_errorText;
};

// The "Sign up" screen around a SignUpForm.
class SignUpPage : public QWidget {
    Q_OBJECT
public:
    SignUpPage(std::shared_ptr<AppSession> session, bool asDialog, QWidget *parent = nullptr);

    SignUpForm *form() const { return m_form; }

private:
    SignUpForm *m_form;
};

} // namespace qv
