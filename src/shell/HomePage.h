#pragma once

#include <QString>
#include <functional>

namespace vantrope {

inline constexpr int kHomePageNumber = 7;

// Opens an address in the user's web browser (the wizard passes the desktop's URL opener).
using UrlOpener = std::function<void(const QString& address)>;

struct HomePageDraw {
    // Seconds since midnight, the generator's seed.
    std::function<int()> secondsSinceMidnight;
    // One uniformly distributed real in [0, 1) from a generator seeded with the given seed.
    std::function<double(int seed)> draw;

    static HomePageDraw fromClock();
};

// n = integer part of (r * 100) + 1, so 1 <= n <= 100.
int homePageNumber(double r);

// The maker's home page, a build setting; empty unless the build names one.
QString homePageAddress();

// One start in a hundred, on average, opens the home page at address; an empty address opens
// nothing. The opener's result is not waited for; an opener that throws passes the failure to
// the caller.
void RollHomePage(const UrlOpener& open, const HomePageDraw& draw = HomePageDraw::fromClock(),
                  const QString& address = homePageAddress());

}  // namespace vantrope
