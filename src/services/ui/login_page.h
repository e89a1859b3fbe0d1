#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QPushButton;
class QToolButton;

namespace qv {

class AppSession;
class OutlinedField;

// The "Log in" screen: the identity service's native login flow with the e-mail address and the
// password; an unverified address first gets a code and the verification dialog.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    LoginPage(std::shared_ptr<AppSession> session, bool asDialog, QWidget *parent = nullptr);

    // Opened by the 401 rule: a close button and Escape close the page, whatever it shows.
    void setClosable(bool closable);

    // Logs in with the typed values; failures show the error dialog and keep the page and its fields.
    QCoro::Task<void> submitLogin();
    // Opens the sign-up page; the login page closes with it unless the sign-up asks it to stay.
    QCoro::Task<void> openSignUp();

    QString username() const { return m_username; }
    QString password() const { return m_password; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void closePage();

    std::shared_ptr<AppSession> m_session;
    bool m_asDialog;
    bool m_closable = false;
    QString m_username;
    QString m_password;
    QToolButton *m_close = nullptr;
};

} // namespace qv
