#pragma once

#include <QColor>
#include <QList>

// The colour maths behind readable text, as the accessibility guidelines define it: how far a text
// colour stands out from what it is drawn on, and the nearest colour in the same hue that stands
// out far enough. Shared by the app's theme and the widget host, which cannot see the app's views.
namespace Contrast {

// The smallest ratio body text must reach against what it is drawn on; large text (and the focus
// ring) needs less.
inline constexpr double kBody = 4.5;
inline constexpr double kLarge = 3.0;

// A colour's relative luminance (sRGB), 0 for black to 1 for white. Alpha is ignored.
double luminance(const QColor& colour);
// top laid over an opaque below by its alpha; opaque.
QColor laidOn(const QColor& top, const QColor& below);
// The contrast ratio of text on background, 1 to 21. Translucent text is first laid on the
// background; a translucent background on white.
double ratio(const QColor& text, const QColor& background);
// The lowest ratio text reaches on any of backgrounds (21 when there are none).
double worstRatio(const QColor& text, const QList<QColor>& backgrounds);
// text darkened towards black on light backgrounds, or lightened towards white on dark ones (the
// first background decides), each channel by the same share so the hue stays, until it reaches
// target against every background. Alpha is kept.
QColor shadedToReach(const QColor& text, const QList<QColor>& backgrounds, double target);
// colour at alpha, or as much more opaque as it takes to reach target against every background.
// Once opaque it is not shaded: shadedToReach goes on from there.
QColor fadedToReach(const QColor& colour, qreal alpha, const QList<QColor>& backgrounds, double target);
// White or black, whichever reads better on fill.
QColor textOn(const QColor& fill);

} // namespace Contrast
