// The built-in recognition engine: it recognises no text, but tells blank pages, finds
// picture regions and computes a one-bit mask that separates text and line art from the
// page's background.
#pragma once

#include <libtiff/tifocrengine.h>
#include <libtiff/tifocrstructure.h>

#include <array>
#include <cstdint>
#include <vector>

namespace TIFF {

class CPage;

class CInternalEngine : public COCREngine {
public:
    CInternalEngine() = default;
    CInternalEngine(CInternalEngine const&) = delete;
    CInternalEngine& operator=(CInternalEngine const&) = delete;
    ~CInternalEngine() override;

    bool IsValid() override { return true; }
    unsigned short const* GetLastErrorDescription() override { return nullptr; }
    bool SetLanguages(char const*) override { return true; }
    // Pairs "name=value" separated by ";" or ","; names are case-sensitive, values are
    // compared lower-cased. An unknown name logs and answers false; pairs before it stay.
    bool SetParams(char const* szParams) override;
    // Engine images are not accepted: 0.
    TToken Post(COCRImage* pImage, bool bFlag) override;
    int32_t Poll(TToken token, bool bFlag) override;
    COCRResult* GetResult(TToken token) override;
    COCRImage* GetImage(TToken token) override;
    COCRImage* GetMask(TToken token) override;
    void Clear(TToken token) override;

    // Works on the page (which must outlive the post): 2 on success, 0 on failure. While
    // a page is posted a further post answers 0 (bFlag) or 1 and changes nothing.
    TToken Post(CPage* pPage, bool bFlag);

    // Builds the mask of the posted page; true without a mask for pages it cannot judge.
    bool ComputeMask();
    // Fills the block map (sized by the caller, one entry per 8 x 8 block) with smoothed
    // local thresholds; blocks without contrast take their neighbours' or nDefault.
    bool DetermineLocalThresholds(CMatrix<unsigned char>& map, int32_t nDefault);

    bool GetRecognizePictures() const noexcept { return m_bRecognizePictures; }
    bool GetRecognizeBlankPages() const noexcept { return m_bRecognizeBlankPages; }
    double GetBlankPageMargin() const noexcept { return m_dBlankPageMargin; }
    bool GetDisableMaskEmbedding() const noexcept { return m_bDisableMaskEmbedding; }
    // Picture rectangles of the page: left, top, right and bottom (both exclusive).
    std::vector<std::array<int32_t, 4>> const& GetRectangles() const noexcept { return m_rectangles; }

    // Picture-region detection (tifocr_pictures.cpp). Rectangles are left, top, right and
    // bottom, right and bottom exclusive: in blocks of 8 x 8 pixels or in pixels.
    using TRectangles = std::vector<std::array<int32_t, 4>>;
    // Whether a two-class split of 64 sorted values stays blurred once at most nCount
    // transition values are left out (true: the split is sharp, as for anti-aliased text).
    static bool DeAntiAliasing(unsigned char const* pSorted, int32_t nSplit, int32_t nCount);
    // Four-connected picture blocks (value 1) grouped into boxes, overlapping boxes merged.
    static void GetRectangles(CMatrix<unsigned char> const& map, TRectangles& rectangles);
    // Keeps the rectangles of more than 7 blocks each way.
    static void RulingOutRectangles(TRectangles& rectangles);
    // Where a white margin of the profile ends and the picture begins.
    static int32_t GetEdge(unsigned char const* pProfile, int32_t n, int32_t nNearBorder);

private:
    bool IdentifyPictureRegions();
    bool AdjustImage(TRectangles const& blocks);
    void AdjustImageOverlap();
    void ClearPage();

    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    CPage* m_pPage = nullptr;
    COCRImage* m_pMask = nullptr;
    COCRResult m_result;
    std::vector<std::array<int32_t, 4>> m_rectangles;
    bool m_bRecognizeBlankPages = false;
    double m_dBlankPageMargin = 0.02;
    bool m_bRecognizePictures = false;
    bool m_bDisableMaskEmbedding = false;
};

} // namespace TIFF
