// Helpers of the content renderer's page tests: a file of one small page with its content,
// resources and extra objects, and its pixels rendered at 72 dpi (one pixel a point).
#pragma once

#include "ren_colour_testutil.h"
#include "ren_page_testdriver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace rentest {

// A file of one page of w x h points: catalog 1, pages 2, page 3, content 4, then the extra
// objects from number 5.
inline std::string PagePdf(std::string const& content, std::string const& resources = "<< >>",
                           std::vector<std::string> const& extra = {}, int w = 20, int h = 10)
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) + " " + std::to_string(h) +
            "] /Resources " + resources + " /Contents 4 0 R >>",
        Stream("", content),
    };
    objects.insert(objects.end(), extra.begin(), extra.end());
    return MakePdf(objects, "%PDF-1.7\n");
}

struct CRgb {
    int r, g, b;
    bool operator==(CRgb const& o) const { return r == o.r && g == o.g && b == o.b; }
};

inline std::ostream& operator<<(std::ostream& out, CRgb const& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Pixel (x, y) with y counted from the top, as in the image.
inline CRgb At(CImage const& image, int x, int y)
{
    unsigned char const* p = image.At(x, y);
    return {p[0], p[1], p[2]};
}

// Page 1 of the file at 72 dpi with the skip bits.
inline CImage RenderFile(std::string const& path, uint8_t nSkip = 0)
{
    CPageDriver driver(path);
    EXPECT_TRUE(driver.IsOpen());
    driver.Params().m_nSkippedContent = nSkip;
    CImage image;
    EXPECT_TRUE(driver.Render(1, 72.0, image));
    return image;
}

} // namespace rentest
