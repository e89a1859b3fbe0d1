#pragma once

#include "core/model/pipeline.h"

#include <QLabel>
#include <QString>
#include <QWidget>

namespace qv {

// Plain text cut with an ellipsis after at most `maxLines` wrapped lines.
class ClampedLabel : public QLabel {
    Q_OBJECT
public:
    ClampedLabel(QString text, int maxLines, QWidget *parent = nullptr);
    QString fullText() const { return m_full; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The lines painted at the label's present width.
    QStringList shownLines() const { return linesAt(contentsRect().width()); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The lines shown at `width`, the last one cut when the text goes on; kept for the last width
    // asked, since a layout pass asks for the same width several times.
    const QStringList &linesAt(int width) const;
    QStringList layOutLines(int width) const;

    QString m_full;
    int m_maxLines;
    mutable int m_linesWidth = -1;
    mutable QStringList m_lines;
};

// One pipeline of the home page's lists: an error icon when it does not validate, its name in
// bold on one line and, when it has one, its description cut after `descriptionLines` lines; a
// trailing widget (the chevron or the row's buttons). A click anywhere but the trailing widget
// emits clicked().
class PipelineTile : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString key; // the object name
        QString name;
        QString description;
        int descriptionLines = 3;
        bool valid = true;
        bool selected = false;
        QWidget *trailing = nullptr;
        QMargins padding;

        // A pipeline's key, name and description.
        static Fields of(const Pipeline &pipeline, int descriptionLines, bool valid, QWidget *trailing);
    };
    explicit PipelineTile(Fields fields, QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    QLabel *title() const { return m_title; }
    QLabel *subtitle() const { return m_subtitle; } // nullptr without a description
    QWidget *errorIcon() const { return m_error; }  // nullptr for a valid pipeline

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_selected;
    bool m_hover = false;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QWidget *m_error = nullptr;
};

} // namespace qv
