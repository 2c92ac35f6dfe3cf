// External objects and their companions: XObjects by subtype, images with their masks and
// soft masks (each image object's data decoded once and only counted), form XObjects with
// their own content, group attribute dictionaries and the fonts of resource dictionaries.
#include <rudadu/pdfa/pdfvalidator.h>

#include "pdfa/pdfa_objecttests.h"
#include "pdfa/pdfvalidator_internal.h"

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontent.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/pdfa/pdfcontentvalidator.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/pdfa/pdfvalidator_schema.h>

#include <libdoc/doccolorspace.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errKeyProhibited = 0x00418608;
constexpr TPDFErrorCode c_errKeyValue = 0x00418607;
constexpr TPDFErrorCode c_errWrongValue = 0x80410607;
constexpr TPDFErrorCode c_errKeyMissing = 0x80410604;
constexpr TPDFErrorCode c_errDataLength = 0x80410218;
constexpr TPDFErrorCode c_errInconsistent = 0x0041860C;
constexpr TPDFErrorCode c_errAbbreviation = 0x0041862E;
constexpr TPDFErrorCode c_errStopped = 0x80410601;
constexpr TPDFErrorCode c_errValueProhibited = 0x00418609;
constexpr TPDFErrorCode c_errInvalidColorSpace = 0x83410617;
constexpr TPDFErrorCode c_errBlendingSpaceType = 0x0041861D;

bool IsStream(CObjectPtr const& p)
{
    return Given(p) && p->IsStream();
}

// An object by its number (indirect) or its address (direct); 0 for none or null.
std::uintptr_t GivenKeyOf(CObjectPtr const& p)
{
    // An object number n becomes 2n+1, so object 12 gives 25, while a direct object is keyed by
    // its address. Addresses of aligned objects are even, so the odd keys of numbered objects
    // cannot collide with them, and 0 stays free to mean that there is no object.
    if (!Given(p))
        return 0;
    int const nNumber = p->GetObjNumber();
    return nNumber > 0 ? (static_cast<std::uintptr_t>(nNumber) << 1) | 1u : reinterpret_cast<std::uintptr_t>(p.get());
}

} // namespace

// Findings are reported without stopping the run. A false result comes from the form, the image or
// the metadata handler, and it leaves early, so the checked flag or the unloading further down may
// not have happened.
bool CValidator::OnXObject(CObjectPtr const& pXObject)
{
    if (!Given(pXObject))
        return true;
    CObjectNumberGuard const number(this, pXObject);
    CObjectPtr const pSubtype = pXObject->GetEntry("Subtype");
    // Subtype decides first. If it is neither Form nor Image, the shape of the dictionary does: an
    // array BBox makes it a form, otherwise an integer Width makes it an image. An object without
    // Subtype but with BBox [0 0 10 10] is therefore validated as a form. PS is kept out of this
    // guess and ends in the error below.
    int iKind = 0; // 1 form, 2 image
    if (pSubtype->NameIs("Form"))
        iKind = 1;
    else if (pSubtype->NameIs("Image"))
        iKind = 2;
    else if (!pSubtype->NameIs("PS") && Given(pXObject->GetEntry("BBox")) && pXObject->GetEntry("BBox")->IsArray())
        iKind = 1;
    else if (!pSubtype->NameIs("PS") && Given(pXObject->GetEntry("Width")) &&
             pXObject->GetEntry("Width")->IsInteger())
        iKind = 2;
    if (iKind == 0) {
        RUV::CContextError* const pError = CValidatorErrors::Create(c_errWrongValue, eIssuePdf, "key", "Subtype");
        pError->GetProperties().Add("v1", pSubtype->IsName() ? pSubtype->GetName() : "");
        pError->GetProperties().Add("v2", "Form or Image");
        ReportError(pError);
    } else {
        // The checked flag is set only after the handler has returned true, so an object whose
        // validation was broken off does not count as checked.
        if (!(iKind == 1 ? OnForm(pXObject) : OnImage(pXObject)))
            return false;
        AddObjFlag(pXObject->GetObjNumber(), eObjFlagChecked);
    }
    CObjectPtr const pMetadata = pXObject->GetEntry("Metadata");
    if (Given(pMetadata) && !OnMetadata(pMetadata))
        return false;
    OnAssociatedFiles(pXObject->GetEntry("AF"));
    // Many large images need not stay in memory: a later use reads the object again.
    if (pXObject->GetObjNumber() > 0 && !pXObject->IsLocked())
        pXObject->Unload();
    return true;
}

bool CValidator::OnImage(CObjectPtr const& pImage)
{
    return OnImage(pImage, false, false, false);
}

// Validates one image in the role given by the flags. It calls itself for Mask with bMask set and
// for SMask with bSoftMask set. In both of those roles a further mask stream is reported instead
// of followed, so the recursion is one level deep at most.
bool CValidator::OnImage(CObjectPtr const& pImage, bool bThumbnail, bool bSoftMask, bool bMask)
{
    if (!Given(pImage))
        return true;
    CObjectNumberGuard const number(this, pImage);
    CImageContextDescription const desc(m_pChainTop, pImage,
                                        bSoftMask   ? CImageContextDescription::eSoftMaskImage
                                        : bMask     ? CImageContextDescription::eImageMask
                                        : bThumbnail ? CImageContextDescription::eThumbnail
                                                     : CImageContextDescription::eImage);
    ValidateDictionary(bThumbnail ? &g_xobject_thumbnail : &g_xobject_image, pImage, eIssuePdf);
    bool const bPDFA = m_compliance.IsPDFA();
    // Part 0 stands for a document not checked as PDF/A, so the comparisons with part 1 below fail
    // for it.
    int const nPart = bPDFA ? m_compliance.GetPDFAPart() : 0;
    TPDFCompliance const compliance = m_compliance.GetCompliance();

    if (bPDFA) {
        if (Given(pImage->GetEntry("Alternates")))
            ReportError(CValidatorErrors::Create(c_errKeyProhibited, eIssueAlternate, "key", "Alternates"));
        if (Given(pImage->GetEntry("OPI")))
            ReportError(CValidatorErrors::Create(c_errKeyProhibited, eIssueExternal, "key", "OPI"));
        if (IsTrue(pImage->GetEntry("Interpolate"))) {
            RUV::CContextError* const pError =
                CValidatorErrors::Create(c_errKeyValue, eIssueRendering, "key", "Interpolate");
            pError->GetProperties().Add("v1", "true");
            pError->GetProperties().Add("v2", "false");
            ReportError(pError);
        }
    }
    CObjectPtr const pIntent = pImage->GetEntry("Intent");
    if (Given(pIntent) && pIntent->IsName())
        OnRenderingIntent(pIntent->GetName());

    CObjectPtr const pSMask = pImage->GetEntry("SMask");
    // The name None means the same as no soft mask. This test reads the entry at every compliance
    // level; only the later descent into the mask depends on the version.
    if (Given(pSMask) && !pSMask->NameIs("None")) {
        if (pSMask->IsStream())
            m_bPageTransparency = true;
        if (nPart == 1) {
            SetPartUpgradeHint();
            RUV::CContextError* const pError =
                CValidatorErrors::Create(c_errKeyValue, eIssueTransparency, "key", "SMask");
            pError->GetProperties().Add("v1", pSMask->IsName() ? pSMask->GetName() : "an image");
            pError->GetProperties().Add("v2", "None");
            ReportError(pError);
        }
        // With Matte, the image's colours were already blended with the matte colour pixel by
        // pixel, so image and mask need equal dimensions. An image 200 wide with a mask 100 wide
        // is reported with v1 100 and v2 200. Width and Height are compared separately and can
        // give two errors.
        if (pSMask->IsStream() && Given(pSMask->GetEntry("Matte")) && pSMask->GetEntry("Matte")->IsArray()) {
            for (char const* szKey : {"Width", "Height"}) {
                int const nMask = pSMask->GetEntry(szKey)->GetIntegerValue();
                int const nImage = pImage->GetEntry(szKey)->GetIntegerValue();
                if (nMask != nImage) {
                    RUV::CContextError* const pError =
                        CValidatorErrors::Create(c_errWrongValue, eIssueTransparency, "key", szKey);
                    pError->GetProperties().Add("v1", nMask);
                    pError->GetProperties().Add("v2", nImage);
                    ReportError(pError);
                }
            }
        }
    }
    // A value above 0 says that the opacity is inside the JPEG 2000 data itself, so the page has
    // transparency even though no SMask entry exists.
    CObjectPtr const pSMaskInData = pImage->GetEntry("SMaskInData");
    if (Given(pSMaskInData) && pSMaskInData->IsNumber() && pSMaskInData->GetRealValue() > 0)
        m_bPageTransparency = true;

    CImage image(pImage);
    int const nObjNo = pImage->GetObjNumber();
    // The short key IM counts only when ImageMask is absent: ImageMask false together with IM true
    // is not a stencil.
    bool const bStencilKey = IsTrue(pImage->GetEntry("ImageMask")) ||
                             (!Given(pImage->GetEntry("ImageMask")) && IsTrue(pImage->GetEntry("IM")));
    // The data and the bit depth once per image object.
    if (!(nObjNo >= 1 && nObjNo < GetObjFlagCount() && (GetObjFlag(nObjNo) & 0x8000))) {
        AddObjFlag(nObjNo, 0x8000);
        long long const nExpected = image.GetImageSize();
        // Handler state left by earlier objects must not count against this image, since that
        // state is queried after decoding to mark a defective stream.
        ResetHandlerFlags();
        long long nRead = 0;
        CByteStreamPtr const pData = pImage->IsStream() ? pImage->GetDecodedStream() : CByteStreamPtr();
        if (pData.IsValid() && pData->Reset()) {
            // A preferred size of 0 or of more than 1 MiB is replaced by the default, which bounds
            // the buffer whatever the stream asks for.
            std::uint64_t nChunk = pData->GetPreferredBufferSize();
            if (nChunk == 0 || nChunk > (1u << 20))
                nChunk = RUV::IBasicStream<unsigned char>::kDefaultBufferSize;
            std::vector<unsigned char> buffer(static_cast<std::size_t>(nChunk));
            // With a known size, reading ends as soon as enough bytes have come; with an unknown
            // one (0 or less) it runs to the end of the data. The last chunk may overshoot: with
            // 1000 bytes expected, one read returning 1200 ends the loop with nRead at 1200.
            while (nExpected <= 0 || nRead < nExpected) {
                std::uint64_t const n = pData->Read(buffer.data(), nChunk);
                if (n == 0)
                    break;
                nRead += static_cast<long long>(n);
            }
        }
        // Too little data and an unknown size are errors. Surplus data is not reported here.
        if (nExpected <= 0 || nRead < nExpected) {
            RUV::CContextError* const pError = CValidatorErrors::Create(c_errDataLength, eIssueFormat);
            if (nExpected <= 0)
                pError->GetProperties().Add("l1", "unknown");
            else
                pError->GetProperties().Add("l1", nExpected);
            pError->GetProperties().Add("l2", nRead);
            ReportError(pError);
        }
        if (m_bPrepareToConvert) {
            // For conversion the length must match exactly, so 1200 bytes read for 1000 expected
            // sets this flag although no error was reported above.
            if (nExpected <= 0 || nRead != nExpected)
                AddObjFlag(nObjNo, eObjFlagImageLength);
            RUV::CErrorHandler* const pHandler = RUV::IErrorContext::GetErrorHandler(this);
            // Warnings from the handler mark the stream as defective only under PDF/A; errors do
            // so under any compliance.
            if (RUV::IsObjectAddress(pHandler) && (pHandler->HasErrors() || (bPDFA && pHandler->HasWarnings())))
                AddObjFlag(nObjNo, eObjFlagDefectiveStream);
        }
        CObjectPtr const pBPC = pImage->GetEntry("BitsPerComponent");
        if (!Given(pBPC)) {
            // A stencil mask has an implied depth of one bit, so the key may be absent if the
            // caller, the dictionary or the image object says that this is a mask.
            if (!bMask && !bStencilKey && !image.IsImageMask())
                ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssuePdf, "key", "BitsPerComponent"));
        } else {
            int const nBPC = pBPC->GetIntegerValue();
            char const* szMust = nullptr;
            // Sixteen bits are accepted from 0x1500 on. A depth of 16 at 0x1401 is reported with
            // "1, 2, 4 or 8", the same depth at 0x1500 passes, and 12 is wrong at either level.
            if (nBPC == 16 && compliance <= 0x14FF)
                szMust = "1, 2, 4 or 8";
            else if (nBPC != 1 && nBPC != 2 && nBPC != 4 && nBPC != 8 && nBPC != 16)
                szMust = "1, 2, 4, 8 or 16";
            if (szMust) {
                RUV::CContextError* const pError =
                    CValidatorErrors::Create(c_errWrongValue, eIssuePdf, "key", "BitsPerComponent");
                pError->GetProperties().Add("v1", nBPC);
                pError->GetProperties().Add("v2", szMust);
                ReportError(pError);
            }
        }
    }

    // Below the version that introduced them, the mask entries are replaced by empty pointers, so
    // all later tests treat them as absent.
    CObjectPtr const pMask = compliance >= 0x1300 ? pImage->GetEntry("Mask") : CObjectPtr();
    CObjectPtr const pUsedSMask = compliance >= 0x1400 ? pSMask : CObjectPtr();
    // An image reached through another image's Mask is held to the stencil rules even if its own
    // ImageMask key is missing.
    bool const bStencil = bStencilKey || bMask;
    if (bStencil) {
        CObjectPtr const pBPC = pImage->GetEntry("BitsPerComponent");
        bool const bDepth = Given(pBPC) && pBPC->GetIntegerValue() != 1;
        // A stencil carries one bit per pixel and takes its colour from the graphics state, so a
        // colour space, a mask stream, a colour key array or another depth contradicts it. However
        // many of these occur, one error covers them.
        if (bDepth || Given(pImage->GetEntry("ColorSpace")) || IsStream(pMask) ||
            (Given(pMask) && pMask->IsArray()) || IsStream(pUsedSMask)) {
            RUV::CContextError* const pError = CValidatorErrors::Create(c_errInconsistent, eIssuePdf);
            pError->GetProperties().Add("key1", "ImageMask");
            pError->GetProperties().Add("key2", "ColorSpace or Mask or SMask or BitsPerComponent");
            ReportError(pError);
        }
    } else {
        CObjectPtr const pSpace = pImage->GetEntry("ColorSpace");
        if (!Given(pSpace)) {
            ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssuePdf, "key", "ColorSpace"));
        } else if (bSoftMask) {
            // Only the plain name is accepted. For an array the first element is reported, so an
            // ICC based space appears as ICCBased in v1.
            if (!pSpace->NameIs("DeviceGray")) {
                CObjectPtr const pName = pSpace->IsArray() ? pSpace->GetAt(0) : pSpace;
                RUV::CContextError* const pError =
                    CValidatorErrors::Create(c_errWrongValue, eIssuePdf, "key", "ColorSpace");
                pError->GetProperties().Add("v1", Given(pName) && pName->IsName() ? pName->GetName() : "");
                pError->GetProperties().Add("v2", "DeviceGray");
                ReportError(pError);
            }
        } else {
            OnColorSpace(pSpace, !bThumbnail, false);
        }
    }
    // The short keys belong to inline images. Each one found in an image object is reported, even
    // if the full key stands beside it.
    for (char const* szKey : {"BPC", "CS", "D", "H", "IM", "I", "W"})
        if (Given(pImage->GetEntry(szKey)))
            ReportError(CValidatorErrors::Create(c_errAbbreviation, eIssueNone, "name", szKey));

    if (IsStream(pMask)) {
        // A stencil or a soft mask cannot be masked in turn. Refusing here is also what ends the
        // recursion.
        if (bStencil || bSoftMask) {
            ReportError(CValidatorErrors::Create(c_errKeyProhibited, eIssuePdf, "key", "Mask"));
        } else if (!pMask->IsLocked()) {
            CObjectLockGuard const lock(pMask, false);
            {
                // The inner braces end this number guard before OnImage sets its own for the same
                // object.
                CObjectNumberGuard const maskNumber(this, pMask);
                ValidateDictionary(&g_image_mask, pMask, eIssuePdf);
                // The missing key is reported, yet the mask is still validated as a stencil
                // through the bMask argument.
                if (!IsTrue(pMask->GetEntry("ImageMask"))) {
                    RUV::CContextError* const pError = CValidatorErrors::Create(c_errInconsistent, eIssuePdf);
                    pError->GetProperties().Add("key1", "ImageMask");
                    pError->GetProperties().Add("key2", "Mask of referring image");
                    ReportError(pError);
                }
            }
            if (!OnImage(pMask, false, false, true))
                return false;
        }
    }
    // For PDF/A part 1 the entry itself was already reported above, so the soft mask is not
    // followed.
    if (IsStream(pUsedSMask) && nPart != 1) {
        if (bStencil || bSoftMask) {
            ReportError(CValidatorErrors::Create(c_errKeyProhibited, eIssuePdf, "key", "SMask"));
        } else if (!pUsedSMask->IsLocked()) {
            CObjectLockGuard const lock(pUsedSMask, false);
            {
                CObjectNumberGuard const maskNumber(this, pUsedSMask);
                ValidateDictionary(&g_image_mask, pUsedSMask, eIssuePdf);
            }
            if (!OnImage(pUsedSMask, false, true, false))
                return false;
        }
    }
    // The role flags are added, so an image used in several roles collects several. The soft mask
    // role is tested first and wins over a stencil key in the same dictionary.
    if (nObjNo > 0)
        AddObjFlag(nObjNo, bSoftMask ? 0x4000 : bStencil ? 0x2000 : 0x1000);
    // A tagged image names its element, whose OBJR names the image.
    CObjectPtr const pStructParent = pImage->GetEntry("StructParent");
    if (m_bTagged && pStructParent->IsInteger())
        OnStructParent(pStructParent->GetIntegerValue(), true, CObjectPtr(), pImage);
    return true;
}

// Validates the dictionary and group at each use, but the content only once per page and resource
// context. A false result means that the nesting limit was reached or that parsing the content
// returned false.
bool CValidator::OnForm(CObjectPtr const& pForm)
{
    if (!Given(pForm))
        return true;
    CObjectNumberGuard const number(this, pForm);
    CFormContextDescription const desc(m_pChainTop);
    ValidateDictionary(&g_xobject_form, pForm, eIssuePdf);
    OnGroup(pForm->GetEntry("Group"));
    if (m_compliance.IsPDFA()) {
        if (Given(pForm->GetEntry("OPI")))
            ReportError(CValidatorErrors::Create(c_errKeyProhibited, eIssueExternal, "key", "OPI"));
        if (Given(pForm->GetEntry("PS")))
            ReportError(CValidatorErrors::Create(c_errKeyProhibited, eIssuePostScript, "key", "PS"));
        else if (pForm->GetEntry("Subtype2")->NameIs("PS"))
            ReportError(CValidatorErrors::Create(c_errKeyProhibited, eIssuePostScript, "key", "Subtype2 with PS"));
        if (Given(pForm->GetEntry("Ref")))
            ReportError(CValidatorErrors::Create(c_errKeyProhibited, eIssueExternal, "key", "Ref"));
    }
    // Forms can paint each other or themselves, so the depth is limited. The form at the limit is
    // reported and its content is not parsed. The counter is restored on every way out, exceptions
    // included.
    if (m_nFormDepth >= c_nMaxFormDepth) {
        ReportError(CValidatorErrors::Create(c_errStopped, eIssueFormat));
        return false;
    }
    CRestore<int> const depth(m_nFormDepth, m_nFormDepth + 1);
    // The form's own parent-tree entry (its content's MCIDs), or the one element all of it
    // belongs to.
    CObjectPtr pParents;
    CObjectPtr pStructParent;
    if (m_bTagged) {
        CObjectPtr const pStructParents = pForm->GetEntry("StructParents");
        CObjectPtr const pSingle = pForm->GetEntry("StructParent");
        // StructParents takes precedence; StructParent is looked at only if the former is not an
        // integer. This runs before the lookup of earlier results, so it happens at each painting.
        if (pStructParents->IsInteger())
            pParents = OnStructParent(pStructParents->GetIntegerValue(), false, CObjectPtr(), CObjectPtr());
        else if (pSingle->IsInteger())
            pStructParent = OnStructParent(pSingle->GetIntegerValue(), true, pForm, CObjectPtr());
    }
    if (!pForm->IsStream())
        return true;

    CObjectPtr const pResources = pForm->GetEntry("Resources");
    bool const bOwn = Given(pResources);
    // A form without Resources uses those of the content that paints it. Without a surrounding
    // context this stays empty.
    CObjectPtr const pInherited =
        !bOwn && m_pCurrentContentContext ? CObjectPtr(m_pCurrentContentContext->m_Resources) : CObjectPtr();
    // A form painted again in the same page and resource context left the same findings
    // and flags: its content is validated once there (painting a form that paints forms
    // many times would otherwise cost the product of the counts).
    std::uintptr_t const page = GivenKeyOf(m_pCurrentPage);
    // Results are kept for one page at a time; a change of page discards them all.
    if (page != m_formResultsPage) {
        m_formResults.clear();
        m_formResultsPage = page;
    }
    // The inherited resources are part of the key because the same content can resolve its names
    // differently under them. Form 12 without its own Resources, painted under resource object 7,
    // has the key {25, 15}; under object 8 it has {25, 17} and is parsed again. With its own
    // Resources the second part is 0.
    SFormKey const key{GivenKeyOf(pForm), bOwn ? 0 : GivenKeyOf(pInherited)};
    if (key.form != 0) {
        auto const it = m_formResults.find(key);
        if (it != m_formResults.end()) {
            SFormResult const& r = it->second;
            // A stored result is merged in the same way as a fresh one: painting can only clear
            // the blank flag, and the other flags can only be set.
            m_bPageBlank = m_bPageBlank && !r.bPainted;
            m_bPageText = m_bPageText || r.bText;
            m_bPageColored = m_bPageColored || r.bColored;
            m_bPageTransparency = m_bPageTransparency || r.bTransparency;
            return r.bResult;
        }
    }

    CByteStreamPtr const pStream = pForm->GetDecodedStream();
    if (!pStream.IsValid())
        return true;
    CRect const rcBox(pForm->GetEntry("BBox"));
    // The holder is set just for creating the parser and taken back before the null test, so it
    // does not linger when no parser results.
    SetContentHolder(pForm);
    std::unique_ptr<CContentParser> const pParser(OnCreateContentTraverser(pStream.get(), rcBox, 0));
    TakeContentHolder();
    if (!pParser)
        return true;
    std::unique_ptr<CContentValidatorContext> const pContext(
        new CContentValidatorContext(m_pDocument, bOwn ? pResources : pInherited));
    pContext->m_bOwnResources = bOwn;
    auto const* const pOuter = dynamic_cast<CContentValidatorContext const*>(m_pCurrentContentContext);
    pContext->m_bVariableText = pOuter && pOuter->m_bVariableText;
    if (m_pCurrentContentContext) {
        // The form starts from the initial state of the surrounding context, with its Matrix
        // applied before that state's matrix. With an identity outside, [2 0 0 2 10 0] doubles
        // sizes and shifts by 10. An array without exactly six elements is ignored, and an element
        // that is not a number counts as 0.
        pContext->m_InitialState = m_pCurrentContentContext->m_InitialState;
        CObjectPtr const pMatrix = pForm->GetEntry("Matrix");
        if (Given(pMatrix) && pMatrix->IsArray() && pMatrix->GetSize() == 6) {
            double a[6];
            for (int i = 0; i < 6; ++i) {
                CObjectPtr const p = pMatrix->GetAt(i);
                a[i] = Given(p) && p->IsNumber() ? p->GetRealValue() : 0.0;
            }
            pContext->m_InitialState.m_ctm.LeftMultiply(CTransformMatrix(a[0], a[1], a[2], a[3], a[4], a[5]));
        }
    }

    // The flags this content sets are collected apart, then merged.
    bool const bBlank = m_bPageBlank, bText = m_bPageText, bColored = m_bPageColored,
               bTransparency = m_bPageTransparency;
    // Starting from a blank page makes the result describe this form alone. If the page already
    // has text and the form draws only a line, r.bText stays false while the merged page flag
    // stays true. Forms nested inside add their findings to these same members.
    m_bPageBlank = true;
    m_bPageText = false;
    m_bPageColored = false;
    m_bPageTransparency = false;
    auto* const pFormContent = dynamic_cast<CContentValidator*>(pParser.get());
    if (pFormContent && Given(pParents))
        pFormContent->SetStructParents(pParents, m_pCurrentPage, pForm, m_pCurrentAnnot);
    else if (pFormContent && Given(pStructParent))
        pFormContent->SetStructParent(pStructParent);
    SFormResult r;
    try {
        // The guard lives inside the try block, so the outer context is back in place before the
        // catch handler runs and before pContext is destroyed.
        CRestore<CParserContext*> const context(m_pCurrentContentContext, pContext.get());
        r.bResult = pParser->ParseContent(pContext.get(), false);
    } catch (...) {
        // After an exception the page keeps the flags it had before this form, and no result is
        // stored.
        m_bPageBlank = bBlank;
        m_bPageText = bText;
        m_bPageColored = bColored;
        m_bPageTransparency = bTransparency;
        throw;
    }
    auto* const pContent = dynamic_cast<CContentValidator*>(pParser.get());
    // Content counts as painted if this parser painted something or a nested form cleared the
    // blank flag. Text and colour are likewise gathered from both the members and the parser.
    r.bPainted = !pParser->IsNothingPainted() || !m_bPageBlank;
    r.bText = m_bPageText || (pContent && pContent->m_bTextFound);
    r.bColored = m_bPageColored || (pContent && pContent->m_bColorFound);
    r.bTransparency = m_bPageTransparency;
    m_bPageBlank = bBlank && !r.bPainted;
    m_bPageText = bText || r.bText;
    m_bPageColored = bColored || r.bColored;
    m_bPageTransparency = bTransparency || r.bTransparency;
    if (m_bStrictMode && m_bPrepareToConvert && pContent && pContent->HasUnmatchedMCIDs())
        AddObjFlag(pForm->GetObjNumber(), eObjFlagContent);
    // A false result is stored too, so painting the form again returns false without another
    // parse.
    if (key.form != 0)
        m_formResults[key] = r;
    return r.bResult;
}

// Reports its findings and returns true on every path, so a faulty group does not stop the form.
// Groups with another S value get only the dictionary check.
bool CValidator::OnGroup(CObjectPtr const& pGroup)
{
    if (!Given(pGroup))
        return true;
    CObjectNumberGuard const number(this, pGroup);
    ValidateDictionary(&g_group_attr, pGroup, eIssuePdf);
    if (!pGroup->GetEntry("S")->NameIs("Transparency"))
        return true;
    // OnForm calls this before it sets the page flags aside, so the flag goes directly to the
    // surrounding page or outer form and is set even when the content result is reused.
    m_bPageTransparency = true;
    int const nPart = m_compliance.IsPDFA() ? m_compliance.GetPDFAPart() : 0;
    // Under PDF/A part 1 the group itself is prohibited, so its colour space is not examined.
    if (nPart == 1) {
        RUV::CContextError* const pError =
            CValidatorErrors::Create(c_errValueProhibited, eIssueTransparency, "key", "S");
        pError->GetProperties().Add("val", "Transparency");
        ReportError(pError);
        return true;
    }
    if (m_compliance.GetCompliance() < 0x1400)
        return true;
    // CS is optional, so its absence is no finding.
    CObjectPtr const pCS = pGroup->GetEntry("CS");
    if (!Given(pCS))
        return true;
    CObjectNumberGuard const csNumber(this, pCS);
    // The document owns the space.
    CColorSpace* const pSpace = CColorSpace::Create(m_pDocument, pCS);
    if (!pSpace) {
        ReportError(CValidatorErrors::Create(c_errInvalidColorSpace, eIssuePdf));
        return true;
    }
    // A space unsuited for blending is reported but still goes through the general colour space
    // checks, which can add findings of their own.
    if (!IsBlendingSpace(pSpace))
        ReportError(CValidatorErrors::Create(c_errBlendingSpaceType, eIssuePdf));
    OnColorSpace(pSpace, true, false);
    return true;
}

// Writes the PDF notation of an indirect reference: 12 and 0 give "12 0 R". The longest result
// takes 26 of the 32 bytes, so nothing is cut off.
std::string CValidator::FormatReference(int nObjNumber, int nGenNumber)
{
    // Two 11-character ints, two separators, "R" and the terminator.
    char sz[32];
    std::snprintf(sz, sizeof sz, "%d %d R", nObjNumber, nGenNumber);
    return sz;
}

// Only the Font entry is followed from here. Missing resources, or an object that is not a
// dictionary, are accepted without a finding.
bool CValidator::OnResources(CObjectPtr const& pResources)
{
    if (!Given(pResources) || !pResources->IsDictionary())
        return true;
    // Each font validated once and marked referenced by these resources.
    OnFontResources(pResources->GetEntry("Font"));
    return true;
}

} // namespace PDF
