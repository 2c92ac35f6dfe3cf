// The optimizer: copies one document into a new file through the document copier, with
// its settings (COptimizerSettings) applied. SaveAs analyses the input first (the
// duplicate table of pdfoptimizedups.h and the content analysis of pdfoptimizeanalysis.h
// over every page and the annotation appearances it needs), runs the font stages,
// settles the output's PDF/A conformance and version, and lets the copier write the
// output; the object hooks write each group of equal objects once and leave out the
// entries the removal settings name. Problems go to the copier's error context and the
// work goes on; nothing is thrown. One thread at a time.
#pragma once

#include <rudadu/copy/pdfcopy.h>
#include <rudadu/optimize/pdfoptimizedups.h>
#include <rudadu/optimize/pdfoptimizesettings.h>

#include <duzuru/core/ruvstring.h>

#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <string>

namespace PDF {

class CFont;
class CFontFile;
class CFontProgram;

class COptimizer : public CDocumentCopierT<CObjectCopier>, public COptimizerSettings {
public:
    // What the analysis knows of one image object of the input.
    class CImageInfo {
    public:
        enum TType : int32_t { eImage = 0, eStencilMask = 1, eSoftMask = 2 };

        uint32_t m_iObjNum = 0;
        int32_t m_iType = eImage;
        // Page of the first painting (from 1; 0 unknown).
        int32_t m_iPage = 0;
        int32_t m_iWidth = 0;
        int32_t m_iHeight = 0;
        // The visible part in samples: x from the left, y from the bottom; maxima
        // exclusive.
        int32_t m_iMinX = 0;
        int32_t m_iMaxX = 0;
        int32_t m_iMinY = 0;
        int32_t m_iMaxY = 0;
        // The lowest resolution painted anywhere, samples per inch.
        double m_dResX = 0;
        double m_dResY = 0;
        bool m_bClipped = false;
        int32_t m_iMaskState = 0;
        // Painted in an appearance or a tiling pattern: copied unchanged.
        bool m_bKeep = false;
    };
    using TImageMap = std::map<uint32_t, std::unique_ptr<CImageInfo>>;

    explicit COptimizer(RUV::IErrorContext* pErrorContext);
    ~COptimizer() override;
    COptimizer(COptimizer const&) = delete;
    COptimizer& operator=(COptimizer const&) = delete;

    // Analysis, font stages, conformance, then the copy. The encryption arguments go to
    // the copier's SaveAs unchanged.
    bool SaveAs(CByteStreamPtr const& pStream, CTextString const& userPassword, CTextString const& ownerPassword,
                int nPermissions, int nKeyLength, CString const& stringCryptFilter, CString const& streamCryptFilter);
    // Runs once per opened input; false when the input is not open or its compliance does
    // not fit the output's.
    bool Analyze();
    // The font stages; always true.
    bool Update();
    // Clears the run's state, then closes the input.
    bool Close() override;
    // The analysis results and the duplicate table emptied; m_bAnalyzed false.
    void Clear();

    CObjectPtr OnIndirectObject(CObjectPtr const& pObject) override;
    CObjectPtr OnDictionaryObject(CObjectPtr const& pObject) override;
    CObjectPtr OnArrayObject(CObjectPtr const& pObject) override;

    // The image stage: the object that replaces an input image in the output, or the
    // input object itself to copy it as it is.
    virtual CObjectPtr ProcessImage(CObjectPtr const& pImage);

    CRedundantObjectOptimizer& GetRedundantObjects() noexcept { return m_redundantObjects; }
    TImageMap const& GetImages() const noexcept { return m_mapImages; }
    TImageMap& GetImages() noexcept { return m_mapImages; }
    // The record of an input image object, or null.
    CImageInfo* FindImage(uint32_t nObjNum) const;

    CRedundantObjectOptimizer m_redundantObjects;
    TImageMap m_mapImages;

    // The font requests and font stages.
#define VORLEX_IN_COPTIMIZER
#include <rudadu/optimize/pdfoptimizefonts.h>
#undef VORLEX_IN_COPTIMIZER

protected:
    void ReportCode(uint32_t nCode);
    // The appearances of one page's annotations that the settings need (made and
    // analysed).
    void AnalyzeAnnotations(CPage const& page, int nPage, CObjectPtr const& pDR, bool bNeedAppearances);
    // A made appearance written into the input annotation's "AP" (under the state when
    // there is one).
    void StoreAppearance(CObjectPtr const& pAnnot, char const* szState, CObjectPtr const& pAppearance);
};

} // namespace PDF
