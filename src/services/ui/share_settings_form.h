#pragma once

#include "core/model/pipeline.h"
#include "core/model/share_settings.h"
#include "services/pipeline_card.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace qv {

// The share link of a pipeline: the share host, "/share/" and the pipeline's uid.
QString shareLinkOf(const Pipeline &pipeline);

// Edits share settings in place: sharing on or off with the link, the input a viewer's run uses,
// cloning, and the preset of each variable.
class ShareSettingsForm : public QWidget {
    Q_OBJECT
public:
    ShareSettingsForm(ShareSettings &settings, const Pipeline &pipeline, QWidget *parent = nullptr);

    bool linkCopied() const { return m_linkCopied; }
    bool enabledNow() const { return m_enabledNow; }
    // Copies the share link as plain text; the button reads "Copied" from then on.
    void copyShareLink();
    void rebuild();

private:
    QWidget *variableCard(const ColumnDefinition &variable);

    ShareSettings &m_settings;
    Pipeline m_pipeline;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
    bool m_linkCopied = false;
    bool m_enabledNow = false;
};

// "Share with link": loads the settings under the overlay, shows the form, and saves on "Save". A
// refused save keeps the form open with its edits; a failed load opens nothing.
QCoro::Task<void> openShareSettings(PipelineCard card, QWidget *context);

} // namespace qv
