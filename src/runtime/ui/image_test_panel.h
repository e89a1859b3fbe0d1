#pragma once

#include "core/formula/template_document.h"
#include "core/model/image_generation_config.h"
#include "core/model/schema_context.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace qv {

class AppSession;
class RemoteImageView;
class ToggleSwitch;

// The sample prompts of the Pro mode explanation, in order.
QStringList proSamplePrompts();

// The "Config & Test" tab of the AI image page: size and Pro mode, and "Run", which asks the
// backend for one image from the prompts being edited and shows it.
class ImageTestPanel : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        ImageGenerationConfig *config = nullptr; // the page's copy
        AppSession *session = nullptr;
        std::function<void(bool)> setLoading;
        TemplateDocument *promptDocument = nullptr;
        std::function<TemplateDocument *()> negativeDocument; // none: nullptr
        QString *testResult = nullptr;                        // the page's: the URL of the last image
        bool wide = false;
        SchemaContext schema;
        QString imageBaseUrl;
    };

    static inline const QString kLoginMessage = QStringLiteral("Please log in to test AI generation.");

    explicit ImageTestPanel(Fields fields, QWidget *parent = nullptr);

    // Re-reads the configuration and the test result; loads the image when its URL changed.
    void refresh();
    QCoro::Task<void> run();
    QCoro::Task<void> chooseSize();
    QCoro::Task<void> showProInfo();
    void copyImageUrl();

    bool urlCopied() const { return m_urlCopied; }
    RemoteImageView *imageView() const { return m_image; }
    QString messageText() const;

private:
    Fields m_f;
    bool m_urlCopied = false;
    bool m_running = false;
    QString m_message; // a failure or the chip to fill, shown in the box
    QString m_loadedUrl;
    QPushButton *m_size;
    ToggleSwitch *m_pro;
    QPushButton *m_run;
    RemoteImageView *m_image;
    QLabel *m_messageLabel;
    QPushButton *m_copy;
};

} // namespace qv
