#include <duzuru/core/ruvmath.h>

#include <cmath>
#include <limits>

namespace RUV::Math {

double CEllipse::ellint_2(double k, double phi) noexcept
{
    // The standard library throws for |k| > 1; no real value exists there.
    if (std::isnan(k) || std::isnan(phi) || std::fabs(k) > 1.0 || std::isinf(phi))
        return std::numeric_limits<double>::quiet_NaN();
    // The integrand is 1: exact, where the series would leave a last-bit residue.
    if (k == 0.0)
        return phi;
    return std::ellint_2(k, phi);
}

} // namespace RUV::Math
