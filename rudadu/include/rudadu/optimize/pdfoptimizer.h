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
#include <rudadu/optimize/pdftiffimport.h>

#include <duzuru/core/ruvstring.h>

#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace RUV {
class CMemoryStream;
} // namespace RUV

namespace PDF {

// Annotations are flattened by the page hook.
class CAnnotation;

class CColorSpace;
class CImage;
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
        // Place in the order of first recording (0 first; the map is keyed by number).
        uint32_t m_nOrder = 0;
    };
    using TImageMap = std::map<uint32_t, std::unique_ptr<CImageInfo>>;

    // Mixed raster content: an image of the output drawn as layers. The content
    // rewriting paints the background, then the image (the masked foreground), then
    // each picture under [m_aWidth[i] 0 0 m_aHeight[i] m_aX[i] m_aY[i]] inside the
    // image's unit square (fractions of the image's width and height, y from the bottom).
    class CMrcLayers {
    public:
        CObjectPtr m_pBackground;
        std::vector<CObjectPtr> m_aPictures;
        std::vector<double> m_aWidth;
        std::vector<double> m_aHeight;
        std::vector<double> m_aX;
        std::vector<double> m_aY;
    };
    // By the object number of the image XObject in the output file.
    using TMrcLayersMap = std::map<uint32_t, std::unique_ptr<CMrcLayers>>;

    // --- Image stage (pdfoptimizeimages.h) ----------------------------------------------
    // One way of writing an image that the image stage tries; the smallest wins.
    class CCandidateImage;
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

    // Page, catalog and metadata hooks (pdfoptimizepages.cpp): each entry reaches the
    // output under the removal settings; annotations are kept, left out or flattened
    // into the page content.
    bool OnCopyPage(int nPage) override;
    bool OnCopyCatalog() override;
    bool OnCopyDocumentMetadata() override;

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
    // Images written as mixed raster content, read by the content rewriting.
    TMrcLayersMap m_mapMrcLayers;

    // --- Image stage ------------------------------------------------------------------
    // The output document: an importer, so the image stage can turn TIFF images into
    // image XObjects of the output file.
    CTIFFImporter m_docOutput;

protected:
    void ReportCode(uint32_t nCode);
    // The appearances of one page's annotations that the settings need (made and
    // analysed).
    void AnalyzeAnnotations(CPage const& page, int nPage, CObjectPtr const& pDR, bool bNeedAppearances);
    // A made appearance written into the input annotation's "AP" (under the state when
    // there is one).
    void StoreAppearance(CObjectPtr const& pAnnot, char const* szState, CObjectPtr const& pAppearance);

    // Page copying (pdfoptimizepages.cpp).
    // The output's category for a nominal one; the nominal one itself when the output
    // maps it to no object stream while the source lies in one.
    TObjStmCategory EffectiveCategory(TObjStmCategory nominal, CObjectPtr const& pSource) const;
    // The page's content and resources into the new page, rewritten or as they are.
    void CopyPageContent(CPage const& input, CObjectPtr const& pOutput);
    // The annotation's appearance as a form of the output, drawn into the flatten stream;
    // false when it is left out (nothing to draw).
    bool FlattenAnnotation(CAnnotation* pAnnot, CObjectPtr const& pDR, CObjectPtr const& pResources,
                           std::string& flatten);
    // The mixed raster content attempt of the image stage over the working image: at most
    // one candidate appended.
    void AttemptMrc(CImage& working, CImageInfo const& info, std::vector<CCandidateImage*>& candidates);
    // One encoding attempt of the working image (samples from memory when given).
    void AttemptEncoding(CImage& working, TPDFCompression eCompression, RUV::CMemoryStream* pMemory,
                         std::vector<CCandidateImage*>& candidates);
    // The soft mask of a converted image gets a copy whose Matte is in the new colours.
    void ConvertMatte(CImage& working, CColorSpace* pFormerSpace);
};

} // namespace PDF
