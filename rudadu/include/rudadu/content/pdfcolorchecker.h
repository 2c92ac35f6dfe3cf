// Whether a page paints anything in colour: a content parser that follows the page's
// content through its forms, coloured tiling patterns, shadings and images, and stops at
// the first colour it meets. Image verdicts are kept by the document per object number,
// so that an image shared by many pages is decoded once.
#pragma once

#include <rudadu/content/pdfcontent.h>

#include <duzuru/core/ruvmap.h>

#include <unordered_map>
#include <utility>

namespace PDF {

class CImage;

class CColorChecker : public CContentParser {
public:
    CColorChecker(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream, CRect const& rcPage,
                  int nRotation);
    ~CColorChecker() override;

    // Answers the end of the content once colour was found, so the parse stops there.
    int GetNextOperator() override;
    CContentParser* OnCreate(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream, CRect const& rect,
                             int nRotation) override;
    void OnGraphicsStateParameters(char const* szName) override;
    void OnStrokeColor(CColor const& color, char const* szPattern) override;
    void OnFillColor(CColor const& color, char const* szPattern) override;
    void OnFillWithShading(char const* szName) override;
    void OnInlineImage(CObjectPtr const& pImage) override;
    void OnInvokeXObject(char const* szName) override;
    void OnInvokeFormXObject(char const* szName) override;
    void OnFont(char const* szName, double dSize) override;
    void OnText(CString const& s) override;
    void OnAdjustment(double d) override;

    // Parses a form XObject or a coloured tiling pattern in place with a nested checker.
    void CheckFormXObject(CObject* pForm);
    void CheckPattern(CObject* pPattern);
    void CheckColor(CImage& image);

    bool HasColor() const noexcept { return m_bColorFound; }

protected:
    void CheckCurrentColor(CColor const& color, CColorSpace* pSpace, CObjectPtr const& pPattern);
    // Whether the image's decoded samples hold a colour pixel.
    bool ScanSamples(CImage& image, CColorSpace* pSpace);

    bool m_bColorFound = false;
    // The resource name of the pattern being set, for reports.
    char const* m_szPattern = nullptr;
    // Verdicts of a checker that runs without a document.
    RUV::CBasicMap m_localCache;

private:
    // Forms and patterns already checked without colour in this check (with whether
    // they painted), shared by the nested checkers: a form met again is not parsed again,
    // so that forms painting the next form several times cost their number, not its power.
    using TGreyForms = std::unordered_map<CObject const*, std::pair<CObjectPtr, bool>>;
    TGreyForms m_OwnGreyForms;
    TGreyForms* m_pGreyForms = &m_OwnGreyForms;
};

} // namespace PDF
