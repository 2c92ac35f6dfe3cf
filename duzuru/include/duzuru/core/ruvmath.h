// Numeric helpers of the geometry code, and the size of a two-dimensional extent.
#pragma once

namespace RUV {

// A width and a height, in whatever unit the holder uses (points for pages and
// appearances).
class CSize {
public:
    double width = 0.0;
    double height = 0.0;

    constexpr CSize() noexcept = default;
    constexpr CSize(double dWidth, double dHeight) noexcept : width(dWidth), height(dHeight) {}

    constexpr bool operator==(CSize const& other) const noexcept
    {
        return width == other.width && height == other.height;
    }
};

} // namespace RUV

namespace RUV::Math {

class CEllipse {
public:
    // The incomplete elliptic integral of the second kind,
    // E(k, phi) = integral from 0 to phi of sqrt(1 - k^2 sin^2 t) dt. An
    // ellipse with semi-axes a >= b and eccentricity e has the arc length
    // a E(e, phi) from the end of its minor axis and the circumference
    // 4 a E(e, pi/2). NaN when |k| > 1 or an argument is NaN.
    static double ellint_2(double k, double phi) noexcept;
};

} // namespace RUV::Math
