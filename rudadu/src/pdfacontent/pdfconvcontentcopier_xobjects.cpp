// XObjects and inline images of the content rewriter.
//
// Do copies the XObject through the converter (whose rules convert images and rewrite a
// form's content with a rewriter of its own) and enters the copy under a valid name that
// no other copy holds. Forms are guarded against invoking themselves and against
// nesting deeper than the converter's form stack allows; for PDF/A-1 hidden optional
// content and all but invisible transparency groups are left out. Inline images get
// samples that match their size where their data is faulty or LZW-coded, a colour space
// the output can hold and no interpolation flag.
#include <rudadu/pdfacontent/pdfconvcontentcopier.h>

#include "pdfa/pdfa_objecttests.h"
#include "pdfacopy/pdfdoccopier_internal.h"

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/image/pdfimagefilter.h>
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstring.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errUnknownXObject = 0x8041050F;
constexpr TPDFErrorCode c_errStopped = 0x80410625u;
constexpr TPDFErrorCode c_msgCorrupt = 0x06430305;
constexpr size_t c_nMaxNameBytes = 127;

CObjectPtr Entry(CObjectPtr const& pDict, char const* szKey, char const* szAlternative)
{
    CObjectPtr p = pDict->GetEntry(szKey);
    if (!Present(p) && szAlternative)
        p = pDict->GetEntry(szAlternative);
    return p;
}

// The filter names of an image (a name or an array of names); false when the entry is
// something else.
bool FilterNames(CObjectPtr const& pFilters, std::vector<std::string>& names)
{
    names.clear();
    if (!Present(pFilters))
        return true;
    if (pFilters->IsName()) {
        names.emplace_back(pFilters->GetName() ? pFilters->GetName() : "");
        return true;
    }
    if (!pFilters->IsArray())
        return false;
    for (int i = 0; i < pFilters->GetSize(); ++i) {
        CObjectPtr const p = pFilters->GetAt(i);
        if (!p->IsName())
            return false;
        names.emplace_back(p->GetName() ? p->GetName() : "");
    }
    return true;
}

bool SameObject(CObjectPtr const& a, CObjectPtr const& b)
{
    if (a.get() == b.get())
        return true;
    if (!Present(a) || !Present(b))
        return false;
    int const n = a->GetObjNumber();
    return n > 0 && n == b->GetObjNumber() && a->GetFile() == b->GetFile();
}

// Counts the errors and warnings that reach a handler while it lives, and keeps them
// from being reported: what a decoder says about data that is then repaired is no
// finding of its own. Observers stack and end in reverse order.
class CDecodeReportCounter : public RUV::IErrorObserver {
public:
    explicit CDecodeReportCounter(RUV::IErrorContext* pContext)
        : m_pHandler(RUV::IErrorContext::GetErrorHandler(pContext))
    {
        if (!RUV::IsObjectAddress(m_pHandler)) {
            m_pHandler = nullptr;
            return;
        }
        m_nFlags = m_pHandler->GetErrorFlags();
        m_lastCode = m_pHandler->GetLastCode();
        m_pPrevious = m_pHandler->GetObserver();
        m_pHandler->SetObserver(this);
    }
    ~CDecodeReportCounter() override
    {
        if (m_pHandler)
            m_pHandler->SetObserver(m_pPrevious);
    }
    CDecodeReportCounter(CDecodeReportCounter const&) = delete;
    CDecodeReportCounter& operator=(CDecodeReportCounter const&) = delete;

    void ErrorCallback(RUV::CContextError* pError) override
    {
        ++m_nCount;
        delete pError;
    }
    // Reports below the handler's level do not reach the observer; they still leave
    // their codes in the handler.
    bool AnyReported() const noexcept
    {
        return m_nCount > 0 ||
               (m_pHandler && (m_pHandler->GetErrorFlags() != m_nFlags || m_pHandler->GetLastCode() != m_lastCode));
    }

private:
    RUV::CErrorHandler* m_pHandler;
    RUV::IErrorObserver* m_pPrevious = nullptr;
    std::uint32_t m_nFlags = 0;
    TPDFErrorCode m_lastCode = 0;
    int m_nCount = 0;
};

// Reads at most nLimit bytes; the count read.
uint64_t CountBytes(RUV::IBasicStream<unsigned char>* pStream, uint64_t nLimit)
{
    // No larger than the count asked for: inline images are mostly a few hundred bytes,
    // and zeroing 64 KiB for each was a few percent of converting a picture-heavy manual.
    std::vector<unsigned char> buffer(static_cast<size_t>(std::min<uint64_t>(nLimit, uint64_t{1} << 16)));
    uint64_t nTotal = 0;
    while (nTotal < nLimit) {
        uint64_t const n = pStream->Read(buffer.data(), std::min<uint64_t>(buffer.size(), nLimit - nTotal));
        if (n == 0)
            break;
        nTotal += n;
    }
    return nTotal;
}

// Text-encoded data cut short gets its end mark, so that a reader does not decode on
// into "EI" and what follows; null when the data needs none (or is too long to hold).
RUV::CObjectPtr<RUV::CMemoryStream> WithEndMark(RUV::IBasicStream<unsigned char>* pData, std::string const& filter)
{
    char const* szMark = nullptr;
    if (filter == "AHx" || filter == "ASCIIHexDecode")
        szMark = ">";
    else if (filter == "A85" || filter == "ASCII85Decode")
        szMark = "~>";
    if (!szMark || !pData)
        return RUV::CObjectPtr<RUV::CMemoryStream>();
    std::vector<unsigned char> bytes;
    unsigned char buffer[4096];
    pData->Reset();
    for (uint64_t n; (n = pData->Read(buffer, sizeof buffer)) > 0;) {
        bytes.insert(bytes.end(), buffer, buffer + n);
        if (static_cast<int64_t>(bytes.size()) > CContentCopier::c_nMaxInlineImageBytes)
            return RUV::CObjectPtr<RUV::CMemoryStream>();
    }
    size_t nEnd = bytes.size();
    while (nEnd > 0 && bytes[nEnd - 1] != 0 && std::strchr(" \t\r\n\f", bytes[nEnd - 1]))
        --nEnd;
    size_t const nMark = std::strlen(szMark);
    if (nEnd >= nMark && std::memcmp(bytes.data() + nEnd - nMark, szMark, nMark) == 0)
        return RUV::CObjectPtr<RUV::CMemoryStream>();
    bytes.resize(nEnd);
    if (nMark == 2 && nEnd > 0 && bytes[nEnd - 1] == '~')
        bytes.push_back('>');
    else
        bytes.insert(bytes.end(), szMark, szMark + nMark);
    return RUV::CObjectPtr<RUV::CMemoryStream>(
        new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

// The full device name of an inline image's abbreviated colour-space name.
CObjectPtr ExpandedSpaceName(CObjectPtr const& pSpace)
{
    if (!Present(pSpace) || !pSpace->IsName())
        return pSpace;
    for (auto const& [szShort, szLong] : {std::pair<char const*, char const*>("G", "DeviceGray"),
                                          {"RGB", "DeviceRGB"},
                                          {"CMYK", "DeviceCMYK"}})
        if (pSpace->NameIs(szShort))
            return CObjectPtr(new CNameObject(szLong));
    return pSpace;
}

// Keeps the form on the converter's stack for the guard's life: popped on every path,
// also when the copy throws.
class CFormStackGuard {
public:
    CFormStackGuard(RUV::CIObjectArray& stack, CObject* pForm) : m_stack(stack)
    {
        m_stack.Add(pForm);
        m_nIndex = m_stack.size() - 1;
    }
    ~CFormStackGuard()
    {
        if (m_nIndex >= 0 && m_nIndex < m_stack.size())
            m_stack.Delete(m_nIndex);
    }
    CFormStackGuard(CFormStackGuard const&) = delete;
    CFormStackGuard& operator=(CFormStackGuard const&) = delete;

private:
    RUV::CIObjectArray& m_stack;
    int m_nIndex = -1;
};

} // namespace

bool HasReference(CObjectPtr const& pObject)
{
    // Depth first with a stack of its own: copies can nest as deep as the dispatch lets
    // them.
    std::vector<CObjectPtr> pending;
    pending.push_back(pObject);
    while (!pending.empty()) {
        CObjectPtr const p = std::move(pending.back());
        pending.pop_back();
        if (!Present(p))
            continue;
        if (p->IsReference() || p->GetObjNumber() > 0)
            return true;
        if (p->IsArray()) {
            for (int i = p->GetSize() - 1; i >= 0; --i)
                pending.push_back(p->GetAt(i));
        } else if (p->IsDictionary()) {
            std::vector<CObjectPtr> values;
            for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i))
                values.push_back(p->GetValue(i));
            pending.insert(pending.end(), values.rbegin(), values.rend());
        }
    }
    return false;
}

CObjectPtr CConverterContentCopier::CopyXObject(CObjectPtr const& pObject)
{
    if (!m_pConverter || !RUV::IsObjectAddress(pObject.get()))
        return CObjectPtr();
    // Through the dispatch, whose depth bound holds for forms drawing forms.
    RUV::CValueGuard<TKind> const kind(m_pConverter->m_pCurrentNode, g_aXObject);
    return m_pConverter->OnTraverse(pObject);
}

std::string CConverterContentCopier::EnterXObject(char const* szName, CObjectPtr const& pCopy)
{
    if (!szName || !m_pTargetContext || !Present(pCopy))
        return std::string();
    CResources& target = m_pTargetContext->m_Resources;
    if (!Present(target))
        return std::string();
    std::string base = szName;
    std::string hashed;
    if (CResources::GetResourceName2(hashed, szName))
        base = hashed;
    CObjectPtr pCategory = target->GetEntry("XObject");
    if (!pCategory->IsDictionary()) {
        pCategory = CObjectPtr(new CDictionaryObject());
        target->AddEntry("XObject", pCategory);
    }
    // A name another copy holds (an input name equal to another's hashed name, or to a
    // name formed here) gets the next free one: a Do must draw its own object.
    int const nTries = pCategory->GetSize() + 1;
    for (int n = 0; n <= nTries; ++n) {
        std::string name = base;
        if (n > 0) {
            std::string suffix(1, '_');
            suffix += std::to_string(n);
            name = CutName(base, c_nMaxNameBytes - suffix.size()) + suffix;
        }
        if (pCategory->GetIndex(name.c_str()) < 0) {
            pCategory->AddEntry(name.c_str(), pCopy);
            return name;
        }
        if (SameObject(pCategory->GetEntry(name.c_str()), pCopy))
            return name;
    }
    return std::string();
}

void CConverterContentCopier::WriteInvisibleGroup(CObjectPtr const& pForm)
{
    if (!m_pGenerator)
        return;
    CObjectPtr const pMatrix = pForm->GetEntry("Matrix");
    CTransformMatrix m;
    bool bMatrix = false;
    if (pMatrix->IsArray() && pMatrix->GetSize() == 6) {
        double v[6];
        for (int i = 0; i < 6; ++i)
            v[i] = Limited(pMatrix->GetAt(i)->GetRealValue());
        m = CTransformMatrix(v[0], v[1], v[2], v[3], v[4], v[5]);
        bMatrix = !(v[0] == 1 && v[1] == 0 && v[2] == 0 && v[3] == 1 && v[4] == 0 && v[5] == 0);
    }
    CObjectPtr const pBox = pForm->GetEntry("BBox");
    double b[4] = {0, 0, 0, 0};
    if (pBox->IsArray() && pBox->GetSize() == 4)
        for (int i = 0; i < 4; ++i)
            b[i] = pBox->GetAt(i)->GetRealValue();
    FlushInitialColors();
    if (bMatrix) {
        m_pGenerator->Save();
        m_pGenerator->CTM(m);
        m_pGenerator->UpdateGS(false, false);
    } else {
        m_pGenerator->UpdateGS(false, false);
    }
    m_pGenerator->Rectangle(Limited(b[0]), Limited(b[1]), Limited(b[2] - b[0]), Limited(b[3] - b[1]));
    m_pGenerator->EndNoPaintPath();
    if (bMatrix)
        m_pGenerator->Restore();
}

void CConverterContentCopier::OnInvokeXObject(char const* szName)
{
    if (!szName || !m_pContext || !m_pGenerator || !m_pConverter)
        return;
    RUV::CValueGuard<TKind> const node(m_pConverter->m_pCurrentNode, g_aXObject);
    CObjectPtr const pSource = m_pContext->m_Resources.GetResource("XObject", szName);
    if (!Present(pSource) || !pSource->IsDictionary()) {
        ReportName(c_errUnknownXObject, szName);
        return;
    }
    CObjectPtr const pOC = pSource->GetEntry("OC");
    if (Present(pOC) && !m_bIgnoreOptionalContent && m_pDocument && !m_pDocument->DetermineOcVisibility(pOC))
        return;

    CObjectPtr const pSubtype = pSource->GetEntry("Subtype");
    bool const bImage = pSubtype->NameIs("Image") || (!Present(pSubtype) && pSource->GetEntry("Width")->IsInteger());
    // An XObject that is neither an image nor a form (by Subtype, or without one by BBox)
    // draws nothing in any reader and has no conforming form: its Do is dropped, so its
    // resource is not written either. (A PostScript XObject becomes an empty form.)
    bool const bForm = pSubtype->NameIs("Form") || pSubtype->NameIs("PS") ||
                       (!Present(pSubtype) && Present(pSource->GetEntry("BBox")));
    if (!bImage && !bForm) {
        m_pConverter->OnConversionEvent(CConversionEvents::eCorrupt, CConversionEvents::eUnspecified, c_msgCorrupt,
                                        "error", "The XObject is neither an image nor a form.");
        return;
    }
    m_bNothingPainted = false;
    if (bImage) {
        // An image paints under the fill alpha: one all but invisible is left out, as
        // invisible fills are (it would show once the alpha goes from the graphics state).
        if (m_bSimulateFill && m_GraphicsState.m_dFillAlpha < g_dCaMin)
            return;
        bool const bMask = IsTrue(Entry(pSource, "ImageMask", "IM"));
        if (bMask) {
            // A mask paints in the fill colour: the content's, written.
            RestoreColors(false, true);
            DeclareDefaultColorSpace(false);
        }
        CObjectPtr const pCopy = CopyXObject(pSource);
        std::string const name = EnterXObject(szName, pCopy);
        if (name.empty())
            return;
        if (!bMask && !m_GraphicsState.m_bUncolored) {
            CObjectPtr const pTargetResources =
                m_pTargetContext ? static_cast<CObjectPtr const&>(m_pTargetContext->m_Resources) : CObjectPtr();
            m_pConverter->OnCopyDefaultCS(m_pContext->m_Resources, pTargetResources, pCopy->GetEntry("ColorSpace"));
        }
        CContentCopier::OnInvokeXObject(name.c_str());
        return;
    }

    CObjectPtr const pGroup = pSource->GetEntry("Group");
    if (m_bSimulateFill && m_GraphicsState.m_dFillAlpha < g_dCaMin && pGroup->IsDictionary() &&
        pGroup->GetEntry("S")->NameIs("Transparency")) {
        WriteInvisibleGroup(pSource);
        return;
    }

    RUV::CIObjectArray& stack = m_pConverter->m_aFormStack;
    for (int i = 0; i < stack.size(); ++i) {
        auto* const pOn = static_cast<CObject*>(RUV::ObjectCast<CObject*>(stack.GetAt(i)));
        if (pOn == pSource.get() ||
            (pOn && pSource->GetObjNumber() > 0 && pOn->GetObjNumber() == pSource->GetObjNumber() &&
             pOn->GetFile() == pSource->GetFile())) {
            m_pConverter->OnConversionEvent(CConversionEvents::eCorrupt, CConversionEvents::eUnspecified, c_msgCorrupt,
                                            "error", "The form XObject contains itself.");
            return;
        }
    }
    CFormStackGuard const onStack(stack, pSource.get());
    if (stack.size() > c_nMaxFormStack) {
        m_pConverter->OnConversionEvent(CConversionEvents::eCorrupt, CConversionEvents::eUnspecified, c_msgCorrupt,
                                        "error", "Form XObject invocation stack overflow.");
        return;
    }
    RestoreColors(true, true);
    UpdateTh(true);
    CObjectPtr const pCopy = CopyXObject(pSource);
    std::string const name = EnterXObject(szName, pCopy);
    if (name.empty())
        return;
    CContentCopier::OnInvokeXObject(name.c_str());
}

// ---------------------------------------------------------------------------------------
// Inline images

void CConverterContentCopier::OnInlineImage(CObjectPtr const& pImage)
{
    if (!m_pGenerator || !Present(pImage))
        return;
    CObjectPtr const pDict = pImage->GetValueObject();
    if (!Present(pDict) || !pDict->IsDictionary())
        return;
    // All but invisible under the fill alpha (PDF/A-1): left out, as Do leaves it out.
    if (m_bSimulateFill && m_GraphicsState.m_dFillAlpha < g_dCaMin)
        return;
    // An image without a size paints nothing, and its data could not be told from the
    // content after it.
    for (auto const& keys : {std::pair<char const*, char const*>("W", "Width"), {"H", "Height"}}) {
        CObjectPtr const pValue = Entry(pDict, keys.first, keys.second);
        if (!pValue->IsNumber() || pValue->GetIntegerValue() <= 0) {
            RUV_LOG_ERROR("Content rewriter: an inline image without its size is not copied.");
            return;
        }
    }
    std::vector<std::string> filters;
    if (!FilterNames(Entry(pDict, "F", "Filter"), filters)) {
        RUV_LOG_ERROR("Content rewriter: an inline image with a malformed filter is not copied.");
        return;
    }

    // The input colour space: a name the input resources define stands for its
    // definition.
    CObjectPtr const pSpaceEntry = Entry(pDict, "CS", "ColorSpace");
    CObjectPtr pInputSpace = ExpandedSpaceName(pSpaceEntry);
    if (pSpaceEntry->IsName() && m_pContext) {
        CObjectPtr const pResource = m_pContext->m_Resources.GetResource("ColorSpace", pSpaceEntry->GetName());
        if (Present(pResource))
            pInputSpace = pResource;
    }
    bool const bMask = IsTrue(Entry(pDict, "IM", "ImageMask"));

    // The size the samples need, with the colour space resolved.
    CObjectPtr const pSized(new CDictionaryObject());
    for (int i = pDict->GetBegin(); i != pDict->GetEnd(); i = pDict->GetNext(i))
        if (char const* szKey = pDict->GetKey(i))
            pSized->AddEntry(szKey, pDict->GetValue(i));
    pSized->DeleteEntry("ColorSpace");
    if (Present(pInputSpace))
        pSized->AddEntry("CS", pInputSpace);
    CImage image(pSized);
    image.SetDocument(m_pDocument);
    int64_t const nNeeded = std::max<int64_t>(image.GetImageSize(), 0);
    CColorSpace* const pImageSpace = bMask ? nullptr : image.GetColorSpace();

    bool bRepair = false;
    for (std::string const& f : filters)
        if (f == "LZW" || f == "LZWDecode" || (m_bTargetPdfA1 && f == "JPXDecode"))
            bRepair = true;
    // Samples beyond this are not written uncompressed into the content (the copier's
    // own bound of unfiltered inline images, far below the bound of image sizes).
    bool const bTooLarge = nNeeded > CContentCopier::c_nMaxInlineImageBytes ||
                           static_cast<uint64_t>(nNeeded) > CConverter::c_nMaxImageBytes;
    if (bTooLarge) {
        if (bRepair) {
            RUV_LOG_ERROR("Content rewriter: an inline image of {} bytes of samples cannot be repaired and is not "
                          "copied.",
                          nNeeded);
            return;
        }
    } else if (!bRepair && nNeeded > 0) {
        if (filters.empty()) {
            RUV::CObjectPtr<TByteStream> const pRaw(pImage->GetStream());
            if (pRaw) {
                pRaw->Reset();
                bRepair = CountBytes(pRaw.get(), static_cast<uint64_t>(nNeeded)) < static_cast<uint64_t>(nNeeded);
            } else {
                bRepair = true;
            }
        } else {
            // Streamed: a few bytes of Flate can stand for any amount of samples.
            CDecodeReportCounter const counter(pImage.get());
            CByteStreamPtr const pDecoded = pImage->GetDecodedStream();
            if (!pDecoded.IsValid()) {
                bRepair = true;
            } else {
                uint64_t const nRead = CountBytes(pDecoded.get(), static_cast<uint64_t>(nNeeded) + 1);
                bRepair = nRead < static_cast<uint64_t>(nNeeded) || counter.AnyReported();
            }
        }
    }

    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pData;
    if (bRepair && nNeeded > 0) {
        std::vector<unsigned char> samples;
        {
            CDecodeReportCounter const counter(pImage.get());
            CByteStreamPtr pDecoded;
            if (filters.empty()) {
                RUV::CObjectPtr<TByteStream> const pRaw(pImage->GetStream());
                if (pRaw) {
                    pRaw->Reset();
                    pDecoded = CByteStreamPtr(pRaw.get());
                }
            } else {
                pDecoded = pImage->GetDecodedStream();
            }
            if (!pDecoded.IsValid())
                pDecoded = CByteStreamPtr(new RUV::CMemoryStream(0, 0));
            RUV::CObjectPtr<CImageSizeFilter> const pSizeFilter(
                new CImageSizeFilter(pDecoded.get(), nullptr, static_cast<uint64_t>(nNeeded), pImageSpace));
            samples.resize(static_cast<size_t>(nNeeded));
            uint64_t nDone = 0;
            while (nDone < samples.size()) {
                uint64_t const n = pSizeFilter->Read(samples.data() + nDone, samples.size() - nDone);
                if (n == 0)
                    break;
                nDone += n;
            }
            samples.resize(static_cast<size_t>(nDone));
        }
        pData = new RUV::CMemoryStream(samples.data(), static_cast<unsigned long>(samples.size()));
        for (char const* szKey : {"F", "Filter", "DP", "DecodeParms"})
            pDict->DeleteEntry(szKey);
        filters.clear();
    }

    if (bMask) {
        // A mask paints in the fill colour: the content's, written.
        RestoreColors(false, true);
        DeclareDefaultColorSpace(false);
    }

    CObjectPtr pSpaceCopy;
    if (!bMask && Present(pInputSpace)) {
        pSpaceCopy = CopyColorSpace(pInputSpace);
        std::string name;
        CColorSpace* const pInput = m_pDocument ? CColorSpace::Create(m_pDocument, pInputSpace) : nullptr;
        int const nType = pInput ? static_cast<int>(pInput->GetType()) : -1;
        bool const bDevice = nType == DOC::CColorSpace::eDeviceGray || nType == DOC::CColorSpace::eDeviceRGB ||
                             nType == DOC::CColorSpace::eDeviceCMYK;
        if (pSpaceEntry->IsName() && Present(pSpaceCopy) && !pSpaceCopy->IsName() && bDevice) {
            name = m_pDeviceColorSpaceResourceNames[nType - DOC::CColorSpace::eDeviceGray];
        } else if (!HasReference(pSpaceCopy)) {
            pDict->DeleteEntry("ColorSpace");
            if (Present(pSpaceCopy))
                pDict->AddEntry("CS", pSpaceCopy);
            else
                pDict->DeleteEntry("CS");
        } else {
            char key[128] = {};
            if (!CColorSpace::GetHash(pSpaceCopy, key, sizeof key))
                throw new RUV::CError(c_errStopped, "reason", "the file is corrupt and cannot be repaired");
            unsigned char digest[16];
            RUV::CHashMD5 md5;
            md5.Hash(key, static_cast<unsigned long>(std::strlen(key)), digest);
            char hex[25];
            RUV::CStringTraits<char>::ToHex(hex, sizeof hex, digest, 12);
            name = hex;
        }
        if (!name.empty() && m_pTargetContext && Present(m_pTargetContext->m_Resources)) {
            pDict->DeleteEntry("ColorSpace");
            pDict->AddEntry("CS", CObjectPtr(new CNameObject(name.c_str())));
            CResources& target = m_pTargetContext->m_Resources;
            CObjectPtr pSpaces = target->GetEntry("ColorSpace");
            if (!pSpaces->IsDictionary()) {
                pSpaces = CObjectPtr(new CDictionaryObject());
                target->AddEntry("ColorSpace", pSpaces);
            }
            if (pSpaces->GetIndex(name.c_str()) < 0)
                pSpaces->AddEntry(name.c_str(), pSpaceCopy);
        }
    }
    if (!m_GraphicsState.m_bUncolored) {
        CObjectPtr const pTargetResources =
            m_pTargetContext ? static_cast<CObjectPtr const&>(m_pTargetContext->m_Resources) : CObjectPtr();
        CObjectPtr pSpace = pSpaceCopy;
        if (bMask)
            pSpace = m_GraphicsState.m_pFillColorSpace ? m_GraphicsState.m_pFillColorSpace->GetObject() : CObjectPtr();
        if (m_pConverter && m_pContext)
            m_pConverter->OnCopyDefaultCS(m_pContext->m_Resources, pTargetResources, pSpace);
    }
    if (m_pConverter && m_pConverter->GetTargetCompliance().GetPDFAPart() > 0) {
        pDict->DeleteEntry("I");
        pDict->DeleteEntry("Interpolate");
        // An intent the format does not know gives way to the default one, as ri does.
        CObjectPtr const pIntent = pDict->GetEntry("Intent");
        if (Present(pIntent) && !(pIntent->IsName() && IsStandardIntentName(pIntent->GetName())))
            pDict->DeleteEntry("Intent");
    }

    if (!pData) {
        // The stream may come new with no reference: held here for the call.
        RUV::CObjectPtr<TByteStream> const pRaw(pImage->GetStream());
        if (!pRaw)
            return;
        if (filters.empty()) {
            // Unfiltered samples are read by their count: exactly that many are written.
            if (nNeeded <= 0 || bTooLarge) {
                RUV_LOG_ERROR("Content rewriter: an unfiltered inline image of {} bytes is not copied.", nNeeded);
                return;
            }
            pRaw->Reset();
            RUV::CObjectPtr<CImageSizeFilter> const pExact(
                new CImageSizeFilter(pRaw.get(), nullptr, static_cast<uint64_t>(nNeeded), pImageSpace));
            pData = pExact.get();
        } else {
            RUV::CObjectPtr<RUV::CMemoryStream> const pMarked = WithEndMark(pRaw.get(), filters.front());
            if (pMarked)
                pData = pMarked.get();
            else
                pData = pRaw.get();
        }
    }
    FlushInitialColors();
    m_pGenerator->UpdateGS(false, false);
    pData->Reset();
    m_pGenerator->InlineImage(pDict, pData.get());
}

} // namespace PDF
