#include "core/Contrast.h"

#include <algorithm>
#include <cmath>

namespace Contrast {

double luminance(const QColor& colour)
{
    const auto channel = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

QColor laidOn(const QColor& top, const QColor& below)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)),
                            float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}

double ratio(const QColor& text, const QColor& background)
{
    const QColor below = background.alpha() == 255 ? background : laidOn(background, Qt::white);
    const double a = luminance(text.alpha() == 255 ? text : laidOn(text, below));
    const double b = luminance(below);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

double worstRatio(const QColor& text, const QList<QColor>& backgrounds)
{
    double worst = 21;
    for (const QColor& background : backgrounds)
        worst = std::min(worst, ratio(text, background));
    return worst;
}

QColor shadedToReach(const QColor& text, const QList<QColor>& backgrounds, double target)
{
    const bool light = !backgrounds.isEmpty() && luminance(backgrounds.constFirst()) > 0.18;
    QColor shade = text;
    for (int step = 1; step <= 100 && worstRatio(shade, backgrounds) < target; ++step) {
        const double t = step / 100.0;
        const auto move = [&](double c) { return float(light ? c * (1 - t) : c + (1 - c) * t); };
        shade = QColor::fromRgbF(move(text.redF()), move(text.greenF()), move(text.blueF()), text.alphaF());
    }
    return shade;
}

QColor fadedToReach(const QColor& colour, qreal alpha, const QList<QColor>& backgrounds, double target)
{
    QColor faded = colour;
    faded.setAlphaF(float(alpha));
    while (faded.alphaF() < 1 && worstRatio(faded, backgrounds) < target)
        faded.setAlphaF(std::min(1.0f, faded.alphaF() + 0.01f));
    return faded;
}

QColor textOn(const QColor& fill)
{
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    return ratio(white, fill) >= ratio(black, fill) ? white : black;
}

} // namespace Contrast
