#pragma once

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <memory>

class QLabel;
class QPushButton;

namespace qv {

class AppSession;
class IdentityClient;

// A code of six digits drawn as six underlined cells. Only digits are kept: typed or pasted text
// loses everything else and fills the cells from the first.
class CodeField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kCells = 6;
    explicit CodeField(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// "Verification code": the code field, the hint, "Resend" with its countdown and "Submit".
class VerificationCodeDialog : public QWidget {
    Q_OBJECT
public:
    // Sends the code with the dialog as context; answers none when the code was accepted (the
    // dialog then closes), else the message to show under the field ("" when the failure is in the
    // error dialog already).
    using Submit = std::function<QCoro::Task<std::optional<QString>>(QWidget *context, QString code)>;
    // Asks for a new code with the dialog as context; answers the message to show under the field,
    // "" for none.
    using Resend = std::function<QCoro::Task<QString>(QWidget *context)>;

    VerificationCodeDialog(Submit onSubmit, Resend onResend, QWidget *parent = nullptr);

    QString code() const { return m_code; }
    bool codeComplete() const { return m_codeComplete; }
    int resendCountdown() const { return m_countdown; }
    // The one-second timer of the countdown; tests stop it and call tick() themselves.
    QTimer *countdownTimer() { return &m_timer; }
    void tick();

    QCoro::Task<void> submit();
    QCoro::Task<void> resend();

private:
    void sync();
    // The message under the field; "" hides it.
    void showMessage(const QString &message);

    Submit m_onSubmit;
    Resend m_onResend;
    CodeField *m_field;
    QLabel *m_message;
    QPushButton *m_resend;
    QPushButton *m_submit;
    QString m_code;
    bool m_codeComplete = false;
    bool m_submitting = false;
    int m_countdown = 60;
    QTimer m_timer;
};

// Shows the dialog for a verification flow; a code the identity service passes logs the session in
// with `token` (a registration without a token leaves the session alone). Completes when it closes.
QCoro::Task<void> showVerificationDialog(QWidget *context, QString flowId, std::shared_ptr<AppSession> session,
                                         std::shared_ptr<IdentityClient> identity, QString token, QString email);

} // namespace qv
