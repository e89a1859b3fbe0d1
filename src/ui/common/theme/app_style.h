#pragma once

#include <QProxyStyle>

namespace qv {

// Fusion with the indicators drawn in the program's look (check boxes, radio buttons, drop-down
// arrows) from the current colour scheme; everything else comes from Fusion and the style sheet.
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    AppStyle();
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;
};

} // namespace qv
