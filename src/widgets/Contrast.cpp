/*
 * Works out WCAG contrast from relative luminance and picks colours by it; both pickers rest on
 * contrastRatio, which gives the same result whichever colour comes first.
 */
#include "widgets/Contrast.h"

#include <algorithm>
#include <cmath>

namespace vantrope {

namespace {

double relativeLuminance(const QColor& colour) {
    const auto linear = [](double channel) {
        // Undoes the sRGB encoding, since the luminance weights apply to linear light.
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

QColor mix(const QColor& from, const QColor& to, double share) {
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * share),
                            float(a.greenF() + (b.greenF() - a.greenF()) * share),
                            float(a.blueF() + (b.blueF() - a.blueF()) * share));
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double first = relativeLuminance(a);
    const double second = relativeLuminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor colourStandingOut(const QColor& soft, const QColor& strong, const QColor& background,
                         double ratio) {
    constexpr int kSteps = 20;
    // Goes from soft to strong in steps of 5 percent and takes the first match: from white to
    // black on white at a ratio of 3.2, step 8 gives about 2.85 and step 9 about 3.35, so the grey
    // at 0.55 is returned.
    for (int step = 0; step <= kSteps; ++step) {
        const QColor candidate = mix(soft, strong, double(step) / kSteps);
        if (contrastRatio(candidate, background) >= ratio) {
            return candidate;
        }
    }
    return strong;
}

QColor mostContrasting(const QColor& background, std::initializer_list<QColor> colours) {
    // The background has ratio 1 against itself, so an empty list returns it; on a tie the earlier
    // colour stays.
    QColor best = background;
    for (const QColor& colour : colours) {
        if (contrastRatio(colour, background) > contrastRatio(best, background)) {
            best = colour;
        }
    }
    return best;
}

}  // namespace vantrope
