// The wrapper caches of a format-neutral PDF document: every PDF object that content
// names (a font, an image, a shading, a form, a pattern, a function, a soft mask, a glyph
// procedure) is seen through one wrapper for as long as the document lives, so that
// consumers comparing resources by identity see the same object each time and a
// wrapper's work (decoded samples, parsed fonts, compiled functions) is done once.
//
// Context-free kinds keep one wrapper per object in a map keyed by the object's address;
// context-dependent kinds (Type 3 fonts, glyph procedures, forms, tiling patterns, soft
// masks) keep, per object, an array of wrappers, one for each calling context their
// content can tell apart. The two lookup-or-create rules are FindOrCreate and
// FindOrCreateInContext; every CreateX of a family goes through one of them. Nothing is
// evicted: the destructor releases everything. Colour spaces and encodings are not
// cached. One thread uses the caches at a time.
#pragma once

#include <rudadu/pdfdoc/pdfdoccontent.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>

#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

#include <libdoc/docgraphics.h>
#include <libdoc/doctext.h>

#include <cmath>
#include <cstdint>

namespace RUV {
class IErrorContext;
}

namespace PDF {
class CColorSpace;
class CEncoding;
class CFont;
class CImage;
class CResources;
class CType3Font;
} // namespace PDF

namespace PDFDOC {

class CCharProc;
class CDocument;
class CFont;
class CForm;
class CFunction;
class CImage;
class CImageCompression;
class CImageMask;
class CJbig2Compression;
class CShading;
class CShadingPattern;
class CType3Font;

class CResources {
public:
    using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;

    CResources() noexcept = default;
    CResources(CResources const&) = delete;
    CResources& operator=(CResources const&) = delete;
    // Deletes every array of wrappers and clears every map.
    ~CResources();

    // The compliance of the document the caches serve: 0 until the document is opened or
    // created.
    TPDFCompliance GetCompliance() const noexcept { return m_Compliance; }
    void SetCompliance(TPDFCompliance compliance) noexcept { m_Compliance = compliance; }

    // The number of wrappers held, over all caches.
    int GetWrapperCount() const;

    // --- Fonts, encodings, glyph procedures ---------------------------------------------
    // The font's wrapper, one per PDF font; a Type 3 font goes to CreateType3Font.
    RUV::CObjectPtr<CFont> CreateFont(PDF::CFont* pFont, CDocument* pDocument, CGraphicsState const& state,
                                      bool bParentKnockout, RUV::IErrorContext* pContext);
    // One wrapper per Type 3 font and calling context.
    RUV::CObjectPtr<CType3Font> CreateType3Font(PDF::CType3Font* pFont, CDocument* pDocument,
                                                CGraphicsState const& state, bool bParentKnockout,
                                                RUV::IErrorContext* pContext);
    // A new encoding wrapper on every call (not cached).
    RUV::CObjectPtr<DOC::ISimpleEncoding> CreateSimpleEncoding(PDF::CEncoding* pEncoding,
                                                               RUV::IErrorContext* pContext);
    // pEntry: the font's Encoding value (may be null).
    RUV::CObjectPtr<DOC::ICmapEncoding> CreateCmapEncoding(PDF::CObject* pEntry, PDF::CEncoding* pEncoding,
                                                           RUV::IErrorContext* pContext);
    // One wrapper per glyph stream, name and calling context.
    RUV::CObjectPtr<CCharProc> CreateCharProc(char const* szName, PDF::CObjectPtr const& pGlyph,
                                              PDF::CResources& resources, CDocument* pDocument,
                                              CGraphicsState const& state, bool bKnockout,
                                              RUV::CRect const& boxHint, RUV::IErrorContext* pContext);

    // --- Images and image compressions --------------------------------------------------
    // One wrapper per image XObject; inline images are never cached.
    RUV::CObjectPtr<CImage> CreateImage(PDF::CImage& image, bool bInline, RUV::IErrorContext* pContext);
    RUV::CObjectPtr<CImageMask> CreateImageMask(PDF::CImage& image, bool bInline, RUV::IErrorContext* pContext);
    // Resolves the image's filter chain: every filter but the last is decoded; on return
    // the stream holds the data still compressed by the result (the samples, or empty
    // after a failed decoding, when the result is empty).
    RUV::CObjectPtr<CImageCompression> CreateImageCompression(PDF::CImage& image, TStreamPtr& pStream,
                                                              RUV::IErrorContext* pContext);
    // Maps one filter name with its parameters; the stream comes in compressed by it.
    RUV::CObjectPtr<CImageCompression> CreateImageCompression(PDF::CImage& image, PDF::CObjectPtr const& pFilter,
                                                              PDF::CObjectPtr const& pDecodeParms,
                                                              TStreamPtr& pStream, RUV::IErrorContext* pContext);

    // --- Forms, patterns, shadings, soft masks, functions, colour spaces -----------------
    // pResources: the dictionary of the content that paints the form.
    RUV::CObjectPtr<CForm> CreateForm(PDF::CObjectPtr const& pForm, CDocument* pDocument,
                                      PDF::CObjectPtr const& pResources, CGraphicsState const& state,
                                      bool bParentKnockout, RUV::IErrorContext* pContext);
    // A tiling pattern per calling context, a shading pattern once per object.
    RUV::CObjectPtr<DOC::IPattern> CreatePattern(PDF::CObjectPtr const& pPattern, CDocument* pDocument,
                                                 CGraphicsState const& state, RUV::IErrorContext* pContext);
    RUV::CObjectPtr<CShading> CreateShading(PDF::CObjectPtr const& pShading, CDocument* pDocument,
                                            RUV::IErrorContext* pContext);
    // Indirect masks are told apart by object number, direct ones by the MD5 digest of
    // their contents; one wrapper per context and matrix.
    RUV::CObjectPtr<DOC::ISoftMask> CreateSoftMask(PDF::CObjectPtr const& pMask, RUV::CTransformMatrix const& matrix,
                                                   CDocument* pDocument, PDF::CObjectPtr const& pResources,
                                                   CGraphicsState const& state, RUV::IErrorContext* pContext);
    RUV::CObjectPtr<CFunction> CreateFunction(PDF::CObjectPtr const& pFunction, RUV::IErrorContext* pContext);
    // Completes a colour space read from a document (tint transforms, alternate and base
    // spaces, colorants); not cached, the space is changed in place.
    RUV::CObjectPtr<PDF::CColorSpace> CreateColorSpace(PDF::CColorSpace* pColorSpace, RUV::IErrorContext* pContext);

    // Two soft-mask matrices serve the same context when each of their six values differs
    // by less than this.
    static constexpr double c_dMatrixTolerance = 0.001;
    static bool MatricesMatch(RUV::CTransformMatrix const& a, RUV::CTransformMatrix const& b) noexcept
    {
        return std::fabs(a.a - b.a) < c_dMatrixTolerance && std::fabs(a.b - b.b) < c_dMatrixTolerance &&
               std::fabs(a.c - b.c) < c_dMatrixTolerance && std::fabs(a.d - b.d) < c_dMatrixTolerance &&
               std::fabs(a.e - b.e) < c_dMatrixTolerance && std::fabs(a.f - b.f) < c_dMatrixTolerance;
    }
    // Whether a wrapper made for one context serves the requested one: the two states agree
    // in every parameter of the wrapper's dependency and, with bKnockoutRule (Type 3 fonts,
    // glyph procedures, forms), the wrapper does not depend on the parent's knockout flag
    // or was made for the requested flag.
    static bool MatchesContext(IContextDependentResource const& wrapper, CGraphicsState const& state,
                               bool bKnockoutRule, bool bParentKnockout);

protected:
    // Context-free lookup-or-create: the wrapper stored under the key when it is a W (an
    // entry of another class counts as absent); otherwise what create() makes, stored
    // under the key (replacing such an entry) unless it is empty, which is returned
    // without caching anything.
    template <class K, class W, class FCreate>
    static RUV::CObjectPtr<W> FindOrCreate(RUV::CValueKeyObjectMap<K, W>& cache, K const& key, FCreate&& create)
    {
        if (W* pFound = cache.GetEntry(key))
            return RUV::CObjectPtr<W>(pFound);
        RUV::CObjectPtr<W> pNew = create();
        if (RUV::IsObjectAddress(pNew.get()))
            cache.AddEntry(key, pNew);
        return pNew;
    }

    // The wrappers made for the key so far, in the order they were made; an empty array is
    // entered for a new key. The cache owns the array.
    static RUV::CIObjectArray& GetContextArray(RUV::CBasicMap& cache, void const* pKey, unsigned long nKeyLength);

    // Context-dependent lookup-or-create: the first wrapper of the key's array that is a W,
    // serves the requested context (MatchesContext) and passes accept(W const&) (the
    // family's own rule: a glyph name, a soft-mask matrix; return true when there is
    // none); otherwise what create() makes, appended unless empty.
    template <class W, class FAccept, class FCreate>
    static RUV::CObjectPtr<W> FindOrCreateInContext(RUV::CBasicMap& cache, void const* pKey,
                                                    unsigned long nKeyLength, CGraphicsState const& state,
                                                    bool bKnockoutRule, bool bParentKnockout, FAccept&& accept,
                                                    FCreate&& create)
    {
        RUV::CIObjectArray& wrappers = GetContextArray(cache, pKey, nKeyLength);
        for (int i = 0; i < wrappers.size(); ++i) {
            W* pWrapper = RUV::ObjectCast<W*>(wrappers.GetAt(i));
            if (pWrapper && MatchesContext(*pWrapper, state, bKnockoutRule, bParentKnockout) &&
                accept(static_cast<W const&>(*pWrapper)))
                return RUV::CObjectPtr<W>(pWrapper);
        }
        RUV::CObjectPtr<W> pNew = create();
        if (RUV::IsObjectAddress(pNew.get()))
            wrappers.Add(pNew.get());
        return pNew;
    }

    // Fields in this order; keys are the loaded object's address unless said otherwise.
    TPDFCompliance m_Compliance = 0;
    // Key: the PDF::CFont.
    RUV::CValueKeyObjectMap<PDF::CFont*, CFont> m_Fonts;
    // Arrays (RUV::CIObjectArray*, owned) by the PDF::CType3Font.
    RUV::CBasicMap m_Type3Fonts;
    // Arrays by the glyph stream object.
    RUV::CBasicMap m_CharProcs;
    RUV::CValueKeyObjectMap<PDF::CObject*, CImage> m_Images;
    RUV::CValueKeyObjectMap<PDF::CObject*, CImageMask> m_ImageMasks;
    // Arrays by the form XObject.
    RUV::CBasicMap m_Forms;
    // Arrays by the pattern object.
    RUV::CBasicMap m_TilingPatterns;
    RUV::CValueKeyObjectMap<PDF::CObject*, CShadingPattern> m_ShadingPatterns;
    RUV::CValueKeyObjectMap<PDF::CObject*, CShading> m_Shadings;
    // Arrays by the object number (int32_t) of an indirect soft-mask dictionary.
    RUV::CBasicMap m_SoftMasksByNumber;
    // Arrays by the upper-case MD5 digest text (with its terminating zero) of a direct one.
    RUV::CBasicMap m_SoftMasksByDigest;
    RUV::CValueKeyObjectMap<PDF::CObject*, CFunction> m_Functions;
    // Key: the JBIG2Globals stream of the decode parameters, null when there is none.
    RUV::CValueKeyObjectMap<PDF::CObject*, CJbig2Compression> m_Jbig2Compressions;

private:
    static void DeleteArrays(RUV::CBasicMap& cache) noexcept;
    static int CountInArrays(RUV::CBasicMap const& cache) noexcept;
};

} // namespace PDFDOC
