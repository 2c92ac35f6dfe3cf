// Picture regions of a colour page: 8 x 8 blocks judged by the spread of their colours,
// smoothed, grouped into rectangles whose edges are then moved onto the luminance step
// after the white margin.
#include <libtiff/tifocr.h>
#include <libtiff/tifocrhelper.h>
#include <libtiff/tifpage.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace TIFF {

namespace {

char const kReadFailed[] = "Couldn't read from samples.";

// Ranks (1-based, among a block's 64 values) of the 38 % and 62 % quantiles that the
// paper test reads: the smallest value whose count reaches 38 * 64 / 100 and 62 * 64 / 100.
constexpr int32_t kLowQuantileRank = 38 * 64 / 100;
constexpr int32_t kHighQuantileRank = 62 * 64 / 100;
// The divisions truncate, 2432 / 100 to 24 and 3968 / 100 to 39; the assertion ties the constants
// to the ranks used in the block test.
static_assert(kLowQuantileRank == 24 && kHighQuantileRank == 39);

using TRect = std::array<int32_t, 4>;

bool ReadExactly(RUV::IBasicStream<unsigned char>* pStream, unsigned char* pBuffer, uint64_t nCount)
{
    return nCount == 0 || pStream->ReadAll(pBuffer, nCount) == nCount;
}

bool Allocate(std::vector<unsigned char>& buffer, uint64_t nBytes)
{
    if (nBytes > COCRImage::kMaxSampleBytes)
        return false;
    try {
        buffer.assign(static_cast<size_t>(nBytes), 0);
    } catch (std::bad_alloc const&) {
        return false;
    }
    return true;
}

// Touching counts as overlapping.
bool Overlap(TRect const& kept, TRect const& box)
{
    // Right and bottom are exclusive, so {0, 0, 2, 2} and {2, 0, 4, 2} share no cell, yet 2 >= 2
    // makes them one.
    return kept[2] >= box[0] && kept[3] >= box[1] && box[3] >= kept[1] && box[2] >= kept[0];
}

void Unite(TRect& into, TRect const& box)
{
    into[0] = std::min(into[0], box[0]);
    into[1] = std::min(into[1], box[1]);
    into[2] = std::max(into[2], box[2]);
    into[3] = std::max(into[3], box[3]);
}

// Each box that overlaps one kept before it is merged into the first such one and the scan
// starts again; pairs before the grown box are known apart, so the scan resumes at it.
void MergeOverlapping(std::vector<TRect>& boxes)
{
    // Boxes before i are pairwise apart. With {0, 0, 2, 2}, {5, 0, 7, 2} and {2, 0, 5, 2}, the
    // third joins the first, giving {0, 0, 5, 2}; the scan goes back to i = 1 and now finds the
    // second touching as well, leaving {0, 0, 7, 2}. Each merge removes a box, so the loop ends.
    size_t i = 1;
    while (i < boxes.size()) {
        size_t j = 0;
        while (j < i && !Overlap(boxes[j], boxes[i]))
            ++j;
        if (j == i) {
            ++i;
            continue;
        }
        Unite(boxes[j], boxes[i]);
        boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(i));
        i = std::max<size_t>(j, 1);
    }
}

// Whether block b (64 samples per component, raster order) is a picture block.
bool IsPictureBlock(unsigned char const values[3][64], int32_t const sums[3])
{
    // Covariance of the block's colours about the integer means.
    double mean[3];
    // Adding 32 before the shift rounds to nearest: a sum of 6432 is 100.5 per sample and becomes
    // 101.
    for (int32_t c = 0; c < 3; ++c)
        mean[c] = static_cast<double>((sums[c] + 32) >> 6);
    double a[3][3] = {};
    for (int32_t i = 0; i < 64; ++i) {
        double const d[3] = {values[0][i] - mean[0], values[1][i] - mean[1], values[2][i] - mean[2]};
        // Only the upper triangle is summed, as the matrix is symmetric; the loop after it divides
        // by 64 and mirrors the values.
        for (int32_t p = 0; p < 3; ++p)
            for (int32_t q = p; q < 3; ++q)
                a[p][q] += d[p] * d[q];
    }
    for (int32_t p = 0; p < 3; ++p)
        for (int32_t q = p; q < 3; ++q) {
            a[p][q] /= 64;
            a[q][p] = a[p][q];
        }

    // Jacobi rotations until the off-diagonal entries are negligible; the cap only guards
    // against values that never settle.
    double v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int32_t nRound = 0; nRound < 100; ++nRound) {
        double const packed[2][3] = {{a[0][0], a[1][1], a[2][2]}, {a[0][1], a[1][2], a[2][0]}};
        double const f01 = std::fabs(a[0][1]);
        double const f12 = std::fabs(a[1][2]);
        double const f02 = std::fabs(a[0][2]);
        // The limit is relative to the size of the matrix. The negated comparison also stops on
        // NaN and on an all-zero matrix, so a block of one colour never reaches the division by
        // a[p][q] below.
        if (!(std::max({f01, f12, f02}) > 0.0001 * COcrHelper::GetFrobeniusNorm(packed)))
            break;
        int32_t p, q;
        // Picks the largest off-diagonal entry; in a tie one of the equal ones is taken. It is
        // above the limit, hence not 0.
        if (f01 > f12 && f01 > f02) {
            p = 0;
            q = 1;
        } else if (f12 > f02) {
            p = 1;
            q = 2;
        } else {
            p = 0;
            q = 2;
        }
        // The indices 0, 1 and 2 add up to 3, so this is the one not taking part in the rotation.
        int32_t const r = 3 - p - q;
        double const theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
        // The tangent of the smaller of the two possible angles. With equal diagonal entries theta
        // is 0 and the rotation is 45 degrees.
        double const t =
            theta == 0 ? 1.0 : 1.0 / (theta + (theta > 0 ? 1.0 : -1.0) * std::sqrt(theta * theta + 1));
        double const c = 1 / std::sqrt(t * t + 1);
        double const s = t * c;
        double const app = a[p][p];
        double const aqq = a[q][q];
        double const apq = a[p][q];
        // The old entries were saved first because both new diagonal values need both of them. The
        // rotation brings a[p][q] to 0 but changes the entries in row r, which is why several
        // rounds can be needed.
        a[p][p] = c * c * app - 2 * c * s * apq + s * s * aqq;
        a[q][q] = s * s * app + 2 * c * s * apq + c * c * aqq;
        a[p][q] = a[q][p] = 0;
        double const arp = a[r][p];
        double const arq = a[r][q];
        a[r][p] = a[p][r] = c * arp - s * arq;
        a[r][q] = a[q][r] = s * arp + c * arq;
        for (int32_t k = 0; k < 3; ++k) {
            double const vp = v[p][k];
            double const vq = v[q][k];
            v[p][k] = c * vp + s * vq;
            v[q][k] = c * vq - s * vp;
        }
    }
    // The largest diagonal entry marks the main direction. e2 then combines the two remaining
    // ones, so it is near 0 when the colours lie along one line, as in shades between ink and
    // paper, and grows with a real mix of colours.
    int32_t const m = (a[0][0] > a[1][1] && a[0][0] > a[2][2]) ? 0 : (a[1][1] > a[2][2] ? 1 : 2);
    double e2 = 0;
    for (int32_t k = 0; k < 3; ++k)
        if (k != m)
            e2 += a[k][k] * a[k][k];
    e2 = std::sqrt(e2);

    // The samples projected onto the main axis of the spread.
    unsigned char projected[64];
    for (int32_t i = 0; i < 64; ++i) {
        // 1.732 is about the square root of 3: along the gray axis, where the three weights are 1
        // / sqrt(3), a gray of g projects back to about g.
        double const x = (values[0][i] * v[0][m] + values[1][i] * v[1][m] + values[2][i] * v[2][m]) / 1.732;
        if (x > 255)
            projected[i] = 255;
        else if (std::isnan(x) || x < -2147483648.0)
            projected[i] = 0;
        else
            projected[i] = static_cast<unsigned char>(static_cast<int32_t>(x) & 0xFF);
    }
    // DeAntiAliasing needs ascending order, and the split index refers to it.
    std::sort(projected, projected + 64);
    int32_t nSplit = 31;
    double const dv = COcrHelper::GetDoubleVariance(projected, nSplit);
    // Keeps at least one value on both sides of the split, as DeAntiAliasing requires.
    nSplit = std::clamp(nSplit, 0, 62);
    // Too little distance between the two classes means a flat block. The negated form rejects NaN
    // as well.
    if (!(dv > 15))
        return false;
    bool const s17 = CInternalEngine::DeAntiAliasing(projected, nSplit, 17);
    // Weak contrast counts as a picture only with a spread in colour and no sign of smoothed
    // edges: dv = 30 with e2 = 10 passes if s17 is false, with e2 = 5 it does not.
    if (dv <= 37)
        return e2 > 6 && !s17;
    bool const s21 = CInternalEngine::DeAntiAliasing(projected, nSplit, 21);
    // Stronger contrast without the sign of smoothed edges is a picture up to 400. If the wider
    // test finds that sign but the narrower does not, colour spread is required and the limit is
    // 600: dv = 500 passes with e2 = 10.
    if (!s21)
        return dv < 400;
    return e2 > 6 && !s17 && dv < 600;
}

} // namespace

// Tells whether 64 sorted values are two tight groups with a few values in between, as smoothed
// edges of text produce. Up to nCount values are taken away, those closest to the split first;
// true is returned as soon as the variance left within the groups falls below a bound that shrinks
// with every step. Invalid arguments give false.
bool CInternalEngine::DeAntiAliasing(unsigned char const* pSorted, int32_t nSplit, int32_t nCount)
{
    if (!pSorted || nSplit < 0 || nSplit > 62 || nCount <= 0)
        return false;
    unsigned char low[64];
    unsigned char high[64];
    int32_t const nLow = nSplit + 1;
    int32_t const nHigh = 63 - nSplit;
    // Both halves are laid out from the split outwards, so index 0 is the value closest to it and
    // the next to be removed.
    for (int32_t i = 0; i < nLow; ++i)
        low[i] = pSorted[nSplit - i];
    for (int32_t i = 0; i < nHigh; ++i)
        high[i] = pSorted[nSplit + 1 + i];
    double const mid = (pSorted[nSplit] + pSorted[nSplit + 1]) / 2.0;
    double const rangeL = mid - pSorted[0];
    double const rangeH = pSorted[63] - mid;
    double meanL = COcrHelper::CalculateMean(low, nLow);
    double varL = COcrHelper::CalculateVariance(low, nLow);
    double meanH = COcrHelper::CalculateMean(high, nHigh);
    double varH = COcrHelper::CalculateVariance(high, nHigh);
    // Variance within the two groups, weighted by their sizes; the progress of the removal is
    // measured against it.
    double const p0 = (nHigh * varH + nLow * varL) / 64;
    int32_t j = 0;
    int32_t k = 0;
    // Distances are relative to the range of their own side, so a narrow group and a wide one
    // compete on equal terms. If a range is 0 the quotient is NaN, the comparison in the loop is
    // false and the low side is taken.
    double e = (high[0] - mid) / rangeH;
    double f = (mid - low[0]) / rangeL;
    for (int32_t i = 1; i <= nCount; ++i) {
        if (f > e) {
            // The last value of a side is never removed, so the high group cannot become empty and
            // high[k] stays in range after the increment.
            if (!(k < 62 - nSplit))
                return false;
            double const x = high[k];
            // MeanDown and VarianceDown take one value out without a new pass over the rest. The
            // variance needs the mean both before and after, so meanH is replaced last.
            double const newMean = COcrHelper::MeanDown(meanH, x, nHigh - k);
            varH = COcrHelper::VarianceDown(varH, meanH, newMean, x, nHigh - k);
            meanH = newMean;
            ++k;
            e = (high[k] - mid) / rangeH;
        } else {
            if (!(j < nSplit))
                return false;
            double const x = low[j];
            double const newMean = COcrHelper::MeanDown(meanL, x, nLow - j);
            varL = COcrHelper::VarianceDown(varL, meanL, newMean, x, nLow - j);
            meanL = newMean;
            ++j;
            f = (mid - low[j]) / rangeL;
        }
        double const c = ((nHigh - k) * varH + (nLow - j) * varL) / (64 - i);
        // For nCount = 17 the bound is 0.8 * 16 / 17, about 75 % of the first variance, after one
        // removal and 0.8 * 12 / 17, about 56 %, after five. At i = nCount it is 0.
        if (0.8 * p0 * (nCount - i) / nCount > c)
            return true;
    }
    return false;
}

// Labels connected cells of value 1 in one scan, holding the labels of a single row, and returns
// one box per group in block units. Cells connect through their sides; groups whose boxes touch or
// overlap are joined at the end.
void CInternalEngine::GetRectangles(CMatrix<unsigned char> const& map, TRectangles& rectangles)
{
    rectangles.clear();
    int32_t const nCols = map.GetWidth();
    int32_t const nRows = map.GetHeight();
    if (nCols <= 0 || nRows <= 0)
        return;
    // Neutral for Unite: minimum and maximum with a real cell give that cell's box. Entry 0 stands
    // for "no label" and keeps this value.
    TRect const empty = {10000, 10000, 0, 0};
    std::vector<int32_t> labels(static_cast<size_t>(nCols), 0);
    std::vector<TRect> boxes(1, empty);
    std::vector<bool> used(1, false);
    for (int32_t y = 0; y < nRows; ++y)
        for (int32_t x = 0; x < nCols; ++x) {
            if (map.At(x, y) != 1) {
                labels[static_cast<size_t>(x)] = 0;
                continue;
            }
            // At this moment labels[x] still belongs to the row above, while labels[x - 1] was
            // already set in this row.
            int32_t a = labels[static_cast<size_t>(x)];
            int32_t b = x > 0 ? labels[static_cast<size_t>(x - 1)] : 0;
            // If just one neighbour has a label both variables take it, so a != b below means two
            // different real groups meet.
            if (a == 0)
                a = b;
            if (b == 0)
                b = a;
            int32_t nLabel = std::min(a, b);
            // Happens at the foot of a U: above "1 0 1" lie labels 1 and 2, and in "1 1 1" the
            // third cell has 2 above and 1 to its left. Label 2 is replaced throughout the row and
            // retired, and the box becomes {0, 0, 3, 2}.
            if (a != b) {
                int32_t const nLarger = std::max(a, b);
                for (int32_t& l : labels)
                    if (l == nLarger)
                        l = nLabel;
                used[static_cast<size_t>(nLarger)] = false;
            }
            if (nLabel == 0) {
                nLabel = static_cast<int32_t>(boxes.size());
                boxes.push_back(empty);
                used.push_back(true);
            }
            // Both boxes are joined before the result is stored, as one of them may be the entry
            // being overwritten. The cell adds itself with exclusive ends: (3, 2) gives {3, 2, 4,
            // 3}.
            TRect box = boxes[static_cast<size_t>(a)];
            Unite(box, boxes[static_cast<size_t>(b)]);
            Unite(box, TRect{x, y, x + 1, y + 1});
            boxes[static_cast<size_t>(nLabel)] = box;
            labels[static_cast<size_t>(x)] = nLabel;
        }
    for (size_t i = 1; i < boxes.size(); ++i)
        if (used[i])
            rectangles.push_back(boxes[i]);
    MergeOverlapping(rectangles);
}

void CInternalEngine::RulingOutRectangles(TRectangles& rectangles)
{
    // Keeps boxes at least 8 blocks, that is 64 pixels, wide and high. It works in block units, so
    // it has to run before AdjustImage produces pixels.
    std::erase_if(rectangles, [](TRect const& r) { return !(r[2] - r[0] > 7 && r[3] - r[1] > 7); });
}

// Finds the step from paper to picture in a luminance profile that runs from outside to inside,
// and returns its offset from the outer end. With nNearBorder set to 1 a missing or weak step
// gives 0, which extends the picture to the outer end of the window.
int32_t CInternalEngine::GetEdge(unsigned char const* pProfile, int32_t n, int32_t nNearBorder)
{
    int32_t last = 0;
    if (pProfile)
        for (int32_t i = n - 2; i >= 1; --i)
            if (pProfile[i - 1] == pProfile[i] && pProfile[i] == pProfile[i + 1] && pProfile[i] > 230) {
                last = i;
                break;
            }
    // Fewer than four samples remain after the white, too few to compare two pairs.
    if (last >= n - 3 || !pProfile)
        return nNearBorder == 1 ? 0 : last + 2;
    int32_t best = 13;
    int32_t pos = last + 2;
    for (int32_t i = last; i <= n - 4; ++i) {
        // Compares neighbouring pairs instead of single samples, which dampens noise. For 250,
        // 250, 100, 100 the difference is 300 and d is 150; the edge is then i + 2, the first dark
        // sample.
        int32_t const d = (std::abs(pProfile[i] + pProfile[i + 1] - pProfile[i + 2] - pProfile[i + 3]) + 1) / 2;
        // A step has to exceed 13, and the outermost of equal steps wins. If none qualifies, the
        // position just behind the white run is used.
        if (d > best) {
            best = d;
            pos = i + 2;
        }
    }
    if (nNearBorder == 1 && best < 30)
        return 0;
    return pos;
}

// Turns block rectangles into pixel rectangles in m_rectangles by looking for the luminance step
// around each side. Expects blocks within the map of the current page and three 8-bit samples per
// pixel, which IdentifyPictureRegions has checked. On failure m_rectangles is not assigned.
bool CInternalEngine::AdjustImage(TRectangles const& blocks)
{
    if (!m_pPage)
        return false;
    int32_t const nWidth = m_nWidth;
    int32_t const nHeight = m_nHeight;
    int32_t const nCols = (nWidth + 7) / 8;
    int32_t const nRows = (nHeight + 7) / 8;
    uint64_t const nRowBytes = 3 * static_cast<uint64_t>(nWidth);
    auto luma = [](uint64_t const sum[3], uint64_t n) {
        unsigned char const rgb[3] = {static_cast<unsigned char>(sum[0] / n), static_cast<unsigned char>(sum[1] / n),
                                      static_cast<unsigned char>(sum[2] / n)};
        return static_cast<unsigned char>(COcrHelper::CalculateLuminance(rgb));
    };
    // Window start and length straddling a leading edge E.
    auto leading = [](int32_t e, int32_t& start, int32_t& len) {
        // Takes 22 pixels on both sides of the edge: E = 80 gives 58 to 101. Close to the page
        // border the outer part is shortened: E = 16 starts at 0 with length 38.
        start = e >= 22 ? e - 22 : 0;
        len = e >= 22 ? 44 : e + 22;
    };
    // Window end and length straddling a trailing edge E of a side of nSize pixels.
    auto trailing = [](int32_t e, int32_t nSize, bool bAtEnd, int32_t& end, int32_t& len) {
        // The distance d is negative when the last block is partial: a width of 100 has 13
        // columns, so E = 104. The window then ends at 100 and is 22 long. For E = 96, d is 4 and
        // the window of 26 runs from 74 to 99.
        int32_t const d = nSize - e;
        len = d > 21 ? 44 : (bAtEnd ? 22 : d + 22);
        end = d <= 21 ? nSize : e + 22;
    };

    // The four windows of each rectangle: the left and right ones are columns averaged
    // over the rectangle's vertical span, the top and bottom ones rows averaged over its
    // horizontal span. Their sums are gathered in one pass over the rows, so that only a
    // row of the page is held.
    struct SWindows {
        int32_t L, T, R, B;
        int32_t nLeftStart, nLeftLen, nTopStart, nTopLen, nRightStart, nRightEnd, nRightLen, nBottomStart,
            nBottomEnd, nBottomLen;
        int32_t y0, y1, x0, x1;
        uint64_t sums[4][44][3];
    };
    std::vector<SWindows> windows(blocks.size());
    for (size_t k = 0; k < blocks.size(); ++k) {
        SWindows& w = windows[k];
        std::memset(w.sums, 0, sizeof w.sums);
        w.L = 8 * blocks[k][0];
        w.T = 8 * blocks[k][1];
        w.R = 8 * blocks[k][2];
        w.B = 8 * blocks[k][3];
        leading(w.L, w.nLeftStart, w.nLeftLen);
        leading(w.T, w.nTopStart, w.nTopLen);
        trailing(w.R, nWidth, blocks[k][2] == nCols, w.nRightEnd, w.nRightLen);
        trailing(w.B, nHeight, blocks[k][3] == nRows, w.nBottomEnd, w.nBottomLen);
        // Windows reaching beyond the page (a page narrower than a window) are cut back.
        w.nLeftLen = std::clamp(w.nLeftLen, 0, std::min<int32_t>(44, nWidth - w.nLeftStart));
        w.nTopLen = std::clamp(w.nTopLen, 0, std::min<int32_t>(44, nHeight - w.nTopStart));
        w.nRightLen = std::clamp(w.nRightLen, 0, std::min<int32_t>(44, w.nRightEnd));
        w.nBottomLen = std::clamp(w.nBottomLen, 0, std::min<int32_t>(44, w.nBottomEnd));
        w.nRightStart = w.nRightEnd - w.nRightLen;
        w.nBottomStart = w.nBottomEnd - w.nBottomLen;
        // The spans include the outer halves of the windows, so the averages also cover up to 22
        // pixels beyond the rectangle.
        w.y0 = w.nTopStart;
        w.y1 = w.nBottomEnd;
        w.x0 = w.nLeftStart;
        w.x1 = w.nRightEnd;
        // Rejects empty spans, which would lead to a division by zero in luma, and ranges outside
        // the page, which would read past the row.
        if (w.y1 <= w.y0 || w.x1 <= w.x0 || w.nLeftStart < 0 || w.nTopStart < 0 || w.nRightStart < 0 ||
            w.nBottomStart < 0 || w.x1 > nWidth || w.y1 > nHeight)
            return false;
    }
    // Rows below the lowest window are not read.
    int32_t nLastRow = 0;
    for (SWindows const& w : windows)
        nLastRow = std::max(nLastRow, w.y1);

    std::vector<unsigned char> row;
    TStreamPtr pSamples = m_pPage->GetSamples();
    if (!pSamples || !Allocate(row, nRowBytes) || !pSamples->Reset())
        return false;
    for (int32_t y = 0; y < nLastRow; ++y) {
        if (!ReadExactly(pSamples.get(), row.data(), nRowBytes))
            return false;
        for (SWindows& w : windows) {
            if (y < w.y0 || y >= w.y1)
                continue;
            auto addColumns = [&](int32_t nStart, int32_t nLen, uint64_t (*pSums)[3]) {
                for (int32_t i = 0; i < nLen; ++i) {
                    unsigned char const* p = row.data() + 3 * static_cast<uint64_t>(nStart + i);
                    for (int32_t c = 0; c < 3; ++c)
                        pSums[i][c] += p[c];
                }
            };
            auto addRow = [&](uint64_t* pSum) {
                unsigned char const* p = row.data() + 3 * static_cast<uint64_t>(w.x0);
                for (int32_t x = w.x0; x < w.x1; ++x, p += 3)
                    for (int32_t c = 0; c < 3; ++c)
                        pSum[c] += p[c];
            };
            // The indices of sums follow the order of a rectangle: left, top, right, bottom.
            addColumns(w.nLeftStart, w.nLeftLen, w.sums[0]);
            addColumns(w.nRightStart, w.nRightLen, w.sums[2]);
            if (y >= w.nTopStart && y < w.nTopStart + w.nTopLen)
                addRow(w.sums[1][y - w.nTopStart]);
            if (y >= w.nBottomStart && y < w.nBottomStart + w.nBottomLen)
                addRow(w.sums[3][y - w.nBottomStart]);
        }
    }

    m_rectangles.assign(blocks.size(), TRect{0, 0, 0, 0});
    unsigned char profile[44];
    for (size_t k = 0; k < windows.size(); ++k) {
        SWindows const& w = windows[k];
        uint64_t const nSpanRows = static_cast<uint64_t>(w.y1 - w.y0);
        uint64_t const nSpanCols = static_cast<uint64_t>(w.x1 - w.x0);
        // Right and bottom are filled in reverse so that their profiles also run from outside to
        // inside, as GetEdge expects.
        auto fill = [&](uint64_t const (*pSums)[3], int32_t nLen, uint64_t n, bool bReverse) {
            for (int32_t i = 0; i < nLen; ++i)
                profile[bReverse ? nLen - 1 - i : i] = luma(pSums[i], n);
        };
        TRect& out = m_rectangles[k];
        fill(w.sums[0], w.nLeftLen, nSpanRows, false);
        // The flag is set when at most 22 pixels lie outside the edge; the window then begins at
        // the page border, and an offset of 0 means the border itself.
        out[0] = GetEdge(profile, w.nLeftLen, w.L <= 22 ? 1 : 0) + w.nLeftStart;
        fill(w.sums[1], w.nTopLen, nSpanCols, false);
        out[1] = GetEdge(profile, w.nTopLen, w.T <= 22 ? 1 : 0) + w.nTopStart;
        fill(w.sums[2], w.nRightLen, nSpanRows, true);
        // The offset counts inwards from the window's end, so it is subtracted; the right value
        // remains exclusive.
        out[2] = w.nRightEnd - GetEdge(profile, w.nRightLen, nWidth - w.R <= 22 ? 1 : 0);
        fill(w.sums[3], w.nBottomLen, nSpanCols, true);
        out[3] = w.nBottomEnd - GetEdge(profile, w.nBottomLen, nHeight - w.B <= 22 ? 1 : 0);
    }
    AdjustImageOverlap();
    return true;
}

void CInternalEngine::AdjustImageOverlap()
{
    // Rectangles that were apart as blocks may touch once their edges have moved, so the merge is
    // repeated in pixels.
    MergeOverlapping(m_rectangles);
}

// Finds the picture regions of the current page and appends them to m_result. Needs m_nWidth and
// m_nHeight as set by Post. An unsupported layout is reported and counts as success with no
// regions.
bool CInternalEngine::IdentifyPictureRegions()
{
    m_rectangles.clear();
    if (!m_pPage)
        return false;
    int32_t const nPhotometric = m_pPage->GetPhotometric();
    if (m_pPage->GetSamplesPerPixel() != 3 || m_pPage->GetBitsPerSample() != 8 ||
        (nPhotometric != 2 && nPhotometric != 6)) {
        RUV_LOG_INFO("For given image, identifying picture regions is not supported.");
        return true;
    }
    int32_t const nWidth = m_nWidth;
    int32_t const nHeight = m_nHeight;
    unsigned char median[3] = {0, 0, 0};
    // The median colour is taken as the colour of the paper, against which the blocks are tested.
    if (nWidth < 0 || nHeight < 0 || !COcrHelper::GetMedianColor(median, m_pPage)) {
        RUV_LOG_ERROR("Couldn't calculate median color");
        return false;
    }
    int32_t const nCols = (nWidth + 7) / 8;
    int32_t const nRows = (nHeight + 7) / 8;
    CMatrix<unsigned char> map(nCols, nRows);
    if (nCols >= 2 && nRows >= 2) {
        uint64_t const nBandBytes = 3 * static_cast<uint64_t>(nWidth) * 8;
        std::vector<unsigned char> band;
        TStreamPtr pSamples = m_pPage->GetSamples();
        if (!pSamples || !Allocate(band, nBandBytes) || !pSamples->Reset()) {
            RUV_LOG_ERROR(kReadFailed);
            return false;
        }
        // The last block row and column may be partial, so they are not judged but copied from
        // their neighbours. At width 100, blocks 0 to 11 cover pixels 0 to 95 and column 12
        // repeats column 11.
        for (int32_t by = 0; by < nRows - 1; ++by) {
            if (!ReadExactly(pSamples.get(), band.data(), nBandBytes)) {
                RUV_LOG_ERROR(kReadFailed);
                return false;
            }
            for (int32_t bx = 0; bx < nCols - 1; ++bx) {
                unsigned char values[3][64];
                int32_t sums[3] = {0, 0, 0};
                for (int32_t y = 0; y < 8; ++y) {
                    unsigned char const* pRow = band.data() + static_cast<uint64_t>(y) * 3 * nWidth + 24 * bx;
                    for (int32_t x = 0; x < 8; ++x)
                        for (int32_t c = 0; c < 3; ++c) {
                            unsigned char const v = pRow[3 * x + c];
                            values[c][8 * y + x] = v;
                            sums[c] += v;
                        }
                }
                // The block is paper when its 38 % and 62 % quantiles lie within 22 of the
                // page's median. Of 64 values those are the 24th and the 39th smallest, so
                // two counts decide it without a histogram: at least 24 values below
                // median + 22, and fewer than 39 at or below median - 22.
                bool bBackground = true;
                // All three components must look like paper. With a median of 250 the limits are
                // 272 and 228: every value is below 272, so the block is paper if fewer than 39
                // values are 228 or less.
                for (int32_t c = 0; c < 3 && bBackground; ++c) {
                    int32_t const nHigh = median[c] + 22;
                    int32_t const nLow = median[c] - 22;
                    int32_t nBelowHigh = 0, nAtOrBelowLow = 0;
                    for (int32_t i = 0; i < 64; ++i) {
                        nBelowHigh += values[c][i] < nHigh ? 1 : 0;
                        nAtOrBelowLow += values[c][i] <= nLow ? 1 : 0;
                    }
                    bBackground = nBelowHigh >= kLowQuantileRank && nAtOrBelowLow < kHighQuantileRank;
                }
                // The costly colour analysis runs only for blocks that differ from the paper.
                unsigned char const value = bBackground ? 0 : (IsPictureBlock(values, sums) ? 1 : 0);
                map.At(bx, by) = value;
                if (bx == nCols - 2)
                    map.At(nCols - 1, by) = value;
            }
        }
        for (int32_t bx = 0; bx < nCols; ++bx)
            map.At(bx, nRows - 1) = map.At(bx, nRows - 2);
    }

    CMatrix<unsigned char> kernel;
    COcrHelper::GetFilterMatrix(kernel, 4);
    // Filtering comes before the grouping, which accepts only cells that are exactly 1.
    COcrHelper::Filtering(map, kernel, 95);

    TRectangles blocks;
    // Groups connect through cell sides, so a checkerboard has the most of them: 13 on a map of 5
    // x 5.
    blocks.reserve((static_cast<size_t>(nCols) * static_cast<size_t>(nRows) + 1) / 2);
    GetRectangles(map, blocks);
    RulingOutRectangles(blocks);
    if (!blocks.empty() && !AdjustImage(blocks)) {
        RUV_LOG_ERROR("Couldn't perform edge detection.");
        return false;
    }
    // By now the coordinates are pixels with exclusive right and bottom. The pictures are reached
    // through m_result from here on, and ComputeMask uses them there.
    for (TRect const& r : m_rectangles) {
        auto* pPicture = new COcrPicture();
        pPicture->m_nLeft = r[0];
        pPicture->m_nTop = r[1];
        pPicture->m_nRight = r[2];
        pPicture->m_nBottom = r[3];
        m_result.Append(pPicture);
    }
    return true;
}

} // namespace TIFF
