/*
 * Turns the time of day into a seed, the seed into one draw and the draw into a number from 1 to
 * 100, and opens the address when that number is kHomePageNumber.
 */
#include "shell/HomePage.h"

#include <QTime>
#include <algorithm>
#include <random>

#include "core/BuildSettings.h"

namespace vantrope {

HomePageDraw HomePageDraw::fromClock() {
    // Whole seconds: two calls within the same second get the same seed and so the same draw.
    return {[] { return QTime::currentTime().msecsSinceStartOfDay() / 1000; },
            [](int seed) {
                std::mt19937 generator(static_cast<std::mt19937::result_type>(seed));
                return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
            }};
}

// A draw of 0.065 gives 6 + 1 = 7.
int homePageNumber(double r) {
    // Some standard libraries can round a draw up to 1.0; keep n within 1..100 all the same.
    return std::clamp(static_cast<int>(r * 100.0) + 1, 1, 100);
}

QString homePageAddress() {
    return QString::fromUtf8(build::kHomePage);
}

void RollHomePage(const UrlOpener& open, const HomePageDraw& draw, const QString& address) {
    const int n = homePageNumber(draw.draw(draw.secondsSinceMidnight()));
    if (n == kHomePageNumber && !address.isEmpty()) {
        open(address);
    }
}

}  // namespace vantrope
