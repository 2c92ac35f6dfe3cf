// The converter's rules for stream data: content streams rewritten through the content
// rewriter (pages, forms, tiling patterns), forbidden or faulty filters re-encoded, image
// dimensions recovered, transfer functions applied and matted colours undone.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfacopy/pdfdoccopier_internal.h"

#include "pdfa/pdfa_objecttests.h"

#include <rudadu/content/pdfcontent.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/pdfacontent/pdfconvcontentcopier.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/colour/pdffunction.h>
#include <rudadu/content/pdfcontentstate.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/image/pdfimagefilter.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdffilter.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/filters/ruvfilterdct.h>
#include <duzuru/filters/ruvfilterjbig2.h>
#include <duzuru/filters/ruvfilterjpx.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace PDF {

namespace {

// The structure elements of a StructParents number, always as an array.
CObjectPtr StructElemsOf(CDocument* pDocument, CObjectPtr const& pStructParents)
{
    // A missing entry, a StructParents value that is no integer, or a parent-tree entry that is
    // neither dictionary nor array all give a null object, which UnloadStructElems accepts. A
    // single dictionary is wrapped in a new array, so the content copier and the unloading deal
    // with one shape.
    if (!pDocument || !Present(pStructParents) || !pStructParents->IsInteger())
        return CObjectPtr();
    CObjectPtr pEntry = pDocument->GetStructParent(static_cast<int>(pStructParents->GetIntegerValue()));
    if (!Present(pEntry))
        return CObjectPtr();
    if (pEntry->IsDictionary()) {
        CObjectPtr const pArray(new CArrayObject());
        pArray->Add(pEntry);
        return pArray;
    }
    return pEntry->IsArray() ? pEntry : CObjectPtr();
}

// The structure elements a content's marked content read (for ActualText and the MCID
// rule), and the parent-tree entry holding them, are let go once the content is written:
// the structure copier reads the tree again by itself, and otherwise a long tagged
// document would keep every page's elements loaded.
void UnloadStructElems(CObjectPtr const& pElems)
{
    if (!Present(pElems) || !pElems->IsArray())
        return;
    for (int i = 0; i < pElems->GetSize(); ++i) {
        CObjectPtr const pElem = pElems->GetAt(i);
        // Direct objects (number 0) are part of their container and could not be read again by
        // number, so they stay. A locked object is left alone as well.
        if (Present(pElem) && pElem->GetObjNumber() > 0 && !pElem->IsLocked())
            pElem->Unload();
    }
    if (pElems->GetObjNumber() > 0 && !pElems->IsLocked())
        pElems->Unload();
}

} // namespace

// Gathers the page's content into one stream, runs it through a content copier into memory, and
// stores the result Flate-encoded as a single Contents stream. The page's new Resources dictionary
// starts empty and is handed to the copier as the target of the copy. False means that no Contents
// was added; depending on where it stopped, Resources may already be on the page.
bool CConverter::CopyPageContent(CObjectPtr const& pInputPage, CObjectPtr const& pOutputPage, CRect const& mediaBox,
                                 int nRotation)
{
    CDocument* const pInput = GetInputDocument();
    CDocument* const pOutput = GetOutputDocument();
    CFile* const pOutputFile = pOutput ? pOutput->GetFile() : nullptr;
    if (!pInput || !pOutputFile || !Present(pInputPage) || !Present(pOutputPage))
        return false;

    // Resources may be inherited from an ancestor in the page tree, so the attribute is looked up
    // through CPage and not read from the page dictionary alone.
    CObjectPtr const pInputResources = CPage::GetAttribute(pInputPage, "Resources");
    CObjectPtr const pResources(new CDictionaryObject());
    pOutputPage->AddEntry("Resources", pResources);

    CContentContextDescription const context(m_pContext);
    CByteStreamPtr pContent = CPage::GetContent(pInputPage->GetEntry("Contents"));
    // A page without readable content still goes the whole way with an empty stream, so it too
    // ends up with a valid Contents entry.
    if (!pContent.IsValid())
        pContent = CByteStreamPtr(new RUV::CMemoryStream(0, 0));

    CObjectPtr const pStream = pOutputFile->CreateObject(0, 0, 0);
    if (!Present(pStream))
        return false;
    // The new object needs a dictionary as its value before Encode can give it stream data and a
    // filter.
    pStream->SetValueObject(CObjectPtr(new CDictionaryObject()));

    RUV::CObjectPtr<RUV::CMemoryStream> const pData(new RUV::CMemoryStream(0, 1 << 16));
    CObjectPtr const pStructElems = StructElemsOf(pInput, pInputPage->GetEntry("StructParents"));
    {
        // The inner block sets the lifetimes. The copier is declared first and so destroyed last:
        // the three guards put the old member values back before source, target and the copier's
        // graphics state go away, and no member is left pointing at a dead object.
        std::unique_ptr<CConverterContentCopier> const pCopier = CreateContentCopier(pContent.get(), mediaBox, nRotation);
        CConverterContentCopier& copier = *pCopier;
        CParserContext source(pInput, pInputResources);
        CGeneratorContext target(pResources);
        copier.SetStructElems(pStructElems);
        // While the copier runs, these members describe the content in force. CopyContentStream
        // reads them when a form has no Resources of its own or needs the state it is drawn in,
        // and ApplyImageRules takes the transfer functions from the same state.
        RUV::CValueGuard<CParserContext*> const resources(m_pCurrentResources, &source);
        RUV::CValueGuard<CGeneratorContext*> const owner(m_pCurrentResourceOwner, &target);
        RUV::CValueGuard<CGraphicsState*> const state(m_pGraphicsState, copier.GetCurrentState());
        copier.CopyContent(&source, &target, pData.get(), false);
    }
    // This has to wait until the copier is gone, because the copier was given these same elements.
    UnloadStructElems(pStructElems);
    // The stream stands at its end after writing; it is set back so that Encode reads from the
    // first byte.
    pData->Reset();
    if (!pStream->Encode(pData.get(), "FlateDecode", CObjectPtr()))
        return false;
    pOutputPage->AddEntry("Contents", pStream);
    return true;
}

// Both CopyPageContent and CopyContentStream get their copier here, so page, form and pattern
// content are rewritten by the same class with the same documents and the same converter behind
// it.
std::unique_ptr<CConverterContentCopier> CConverter::CreateContentCopier(RUV::IBasicStream<unsigned char>* pContent,
                                                                        CRect const& rect, int nRotation)
{
    return std::make_unique<CConverterContentCopier>(GetInputDocument(), pContent, rect, nRotation,
                                                     GetOutputDocument(), this);
}

// The counterpart of CopyPageContent for a form or tiling pattern. It can run in the middle of
// another content's copy, so every converter member it changes is held by a guard and returns to
// the outer content's value at the end. The differences from a page are the borrowed resources,
// the inherited graphics state and the decision on simulated transparency.
void CConverter::CopyContentStream(CObjectPtr const& pSource, CObjectPtr const& pOutput, TKind kind)
{
    CDocument* const pInput = GetInputDocument();
    if (!pInput)
        return;
    CContentContextDescription const context(m_pContext);

    // Resources: the stream's own, else those of the content using it, else the form's.
    CObjectPtr pInputResources = pSource->GetEntry("Resources");
    if (!pInputResources->IsDictionary()) {
        if (m_pCurrentResources && Present(m_pCurrentResources->m_Resources))
            pInputResources = m_pCurrentResources->m_Resources;
        else
            pInputResources = GetInputFile()->GetRootObject()->GetEntry("AcroForm")->GetEntry("DR");
    }
    // The output gets a Resources dictionary of its own even where the input borrowed one, so the
    // copy no longer depends on the content that uses it.
    CObjectPtr const pResources(new CDictionaryObject());
    pOutput->AddEntry("Resources", pResources);
    CObjectPtr const pBox = pSource->GetEntry("BBox");
    // A BBox that is not an array of exactly four entries counts as an empty rectangle at the
    // origin.
    CRect const box = pBox->IsArray() && pBox->GetSize() == 4 ? CRect(pBox) : CRect(0, 0, 0, 0);

    CParserContext source(pInput, pInputResources);
    CGeneratorContext target(pResources);
    if (m_pGraphicsState && kind == g_aFormXObject) {
        // The state is copied, so the matrix worked in below changes the form's start only and
        // leaves the outer content's CTM as it was. Tiling patterns are left out: their matrix
        // relates to the coordinate system of the content they belong to, not to the CTM at the
        // moment of painting.
        source.m_InitialState = *m_pGraphicsState;
        CObjectPtr const pMatrix = pSource->GetEntry("Matrix");
        if (pMatrix->IsArray() && pMatrix->GetSize() == 6) {
            // The form's matrix acts first, then the CTM in force.
            RUV::CTransformMatrix const m = CTransformMatrix(pMatrix);
            RUV::CTransformMatrix const& c = source.m_InitialState.m_ctm;
            // Example: a form matrix [2 0 0 2 10 0] under a CTM [1 0 0 1 5 5] gives e = 10 * 1 + 0
            // * 0 + 5 = 15 and f = 10 * 0 + 0 * 1 + 5 = 5, so [2 0 0 2 15 5]. The reference c
            // names the matrix being assigned, which works because the new matrix is complete
            // before the assignment.
            source.m_InitialState.m_ctm = CTransformMatrix(m.a * c.a + m.b * c.c, m.a * c.b + m.b * c.d,
                                                           m.c * c.a + m.d * c.c, m.c * c.b + m.d * c.d,
                                                           m.e * c.a + m.f * c.c + c.e, m.e * c.b + m.f * c.d + c.f);
        }
    }
    // PaintType 2 is an uncoloured pattern: its colour comes from the content that paints with it,
    // and colour operators inside it have no effect.
    if (kind == g_aTilingPattern && pSource->GetEntry("PaintType")->GetIntegerValue() == 2)
        source.m_InitialState.m_bUncolored = true;

    RUV::CValueGuard<CParserContext*> const resources(m_pCurrentResources, &source);
    RUV::CValueGuard<CGeneratorContext*> const owner(m_pCurrentResourceOwner, &target);
    // Guarding the flag with its own value changes nothing now; it only makes sure that the
    // decision taken below for this stream ends with it.
    RUV::CValueGuard<bool> const simulate(m_bSimulateTransparency, m_bSimulateTransparency);
    // This is the state the stream is drawn in, or null when no content is being copied. It is
    // kept apart because m_pGraphicsState is pointed at the new copier's state further down.
    CGraphicsState* const pState = m_pGraphicsState;
    RUV::CValueGuard<CGraphicsState*> const state(m_pGraphicsState, m_pGraphicsState);

    CByteStreamPtr pContent = pSource->GetDecodedStream();
    if (!pContent.IsValid())
        pContent = CByteStreamPtr(new RUV::CMemoryStream(0, 0));
    std::unique_ptr<CConverterContentCopier> const pCopier = CreateContentCopier(pContent.get(), box, m_iPageRotation);

    CObjectPtr const pGroup = pSource->GetEntry("Group");
    if (pState && pGroup->IsDictionary() && pGroup->GetEntry("S")->NameIs("Transparency")) {
        // PDF/A-1 allows no transparency groups, so the look is imitated when it matters: under a
        // blend mode other than 0, inside content already simulated, or at a fill alpha below
        // 0.75. With blend mode 0 and no outer simulation, an alpha of 0.5 turns it on and one of
        // 0.8 does not.
        if (m_compliance.GetPDFAPart() == 1) {
            if (pState->m_iBlendMode != 0 || m_bSimulateTransparency)
                m_bSimulateTransparency = true;
            else
                m_bSimulateTransparency = pState->m_dFillAlpha < 0.75;
        } else {
            // Later parts allow transparency groups, so a flag taken over from the outer content
            // is dropped for this group. A stream without a transparency group does not come here
            // and keeps the flag as it was.
            m_bSimulateTransparency = false;
        }
    }
    if (m_bSimulateTransparency)
        pCopier->SetSimulateGroup(true);
    pCopier->SetGSInherited();
    // From here on, objects reached through this content see its own running state and not that of
    // the outer content. The guard above gives the outer state back on return.
    m_pGraphicsState = pCopier->GetCurrentState();
    CObjectPtr const pStructElems = StructElemsOf(pInput, pSource->GetEntry("StructParents"));
    pCopier->SetStructElems(pStructElems);

    RUV::CObjectPtr<RUV::CMemoryStream> const pData(new RUV::CMemoryStream(0, 1 << 14));
    pCopier->CopyContent(&source, &target, pData.get(), false);
    UnloadStructElems(pStructElems);
    pData->Reset();
    pOutput->Encode(pData.get(), "FlateDecode", CObjectPtr());
    // BBox is required in a form. Since nothing is painted, a made-up box of [0 0 100 100] cannot
    // cut anything off; where something is painted, no box is invented.
    if (pCopier->IsNothingPainted() && !pOutput->GetEntry("BBox")->IsArray()) {
        CObjectPtr const pDefault(new CArrayObject());
        for (int n : {0, 0, 100, 100})
            pDefault->Add(CObjectPtr(new CIntegerObject(n)));
        pOutput->AddEntry("BBox", pDefault);
    }
}

namespace {

bool IsImageKind(TKind kind) noexcept
{
    return kind == g_aImageXObject || kind == g_aThumbnail || kind == g_aImageMask || kind == g_aSMaskImage;
}

// 0 gray, 1 RGB, 2 CMYK, -1 other; Indexed spaces by their base.
int FamilyOf(CColorSpace* pSpace)
{
    // Reduces a space to the family that decides how many transfer tables are needed and which way
    // they run. An Indexed space over a three-component ICC base gives 1, for example. Spaces
    // outside the three families give -1, and TransferTables then returns nothing.
    if (!pSpace)
        return -1;
    if (pSpace->GetType() == DOC::CColorSpace::eIndexed)
        pSpace = static_cast<CColorSpace*>(pSpace->GetBase());
    if (!pSpace)
        return -1;
    switch (pSpace->GetType()) {
    case DOC::CColorSpace::eDeviceGray:
    case DOC::CColorSpace::eCalGray:
        return 0;
    case DOC::CColorSpace::eDeviceRGB:
    case DOC::CColorSpace::eCalRGB:
        return 1;
    case DOC::CColorSpace::eDeviceCMYK:
        return 2;
    case DOC::CColorSpace::eICCBased: {
        // An ICC profile is judged by its component count alone: 1 is gray, 3 RGB and 4 CMYK.
        int const n = pSpace->GetComponentsPerPixel();
        return n == 1 ? 0 : n == 3 ? 1 : n == 4 ? 2 : -1;
    }
    default:
        return -1;
    }
}

std::string NameOf(CObjectPtr const& p)
{
    // Anything that is not a name gives an empty string, and a null pointer never reaches the
    // std::string constructor.
    char const* sz = p->IsName() ? p->GetName() : nullptr;
    return sz ? std::string(sz) : std::string();
}

bool IsNoTransfer(CObjectPtr const& p)
{
    // A missing entry, Identity and Default all count as nothing to apply. An array counts so only
    // if each of its entries does, which makes an empty array count too, while one real function
    // among Identity names is enough to make the answer false.
    if (!Present(p))
        return true;
    if (p->IsName())
        return p->NameIs("Identity") || p->NameIs("Default");
    if (p->IsArray()) {
        for (int i = 0; i < p->GetSize(); ++i)
            if (!(p->GetAt(i)->NameIs("Identity") || p->GetAt(i)->NameIs("Default")))
                return false;
        return true;
    }
    return false;
}

// Per component a table of the 256 byte values mapped through the transfer functions
// (CMYK on the reversed range); empty when nothing is to be applied.
std::vector<std::array<unsigned char, 256>> TransferTables(CObjectPtr const& pTransfer, int nFamily)
{
    // The vector stays empty until every function has been made, so each early return means that
    // nothing is applied. Callers test for empty before they use the tables.
    std::vector<std::array<unsigned char, 256>> tables;
    int const nComponents = nFamily == 0 ? 1 : nFamily == 1 ? 3 : nFamily == 2 ? 4 : 0;
    if (nComponents == 0 || IsNoTransfer(pTransfer))
        return tables;
    std::vector<std::unique_ptr<CFunction>> functions;
    if (pTransfer->IsArray() && !pTransfer->GetAt(0)->IsNumber()) {
        // An array must bring at least one function per component; a shorter one is not applied in
        // part.
        if (pTransfer->GetSize() < nComponents)
            return tables;
        for (int i = 0; i < std::min(nComponents, 4); ++i) {
            std::unique_ptr<CFunction> pFunction(CFunction::Create(pTransfer->GetAt(i)));
            if (!pFunction)
                return tables;
            functions.push_back(std::move(pFunction));
        }
    } else {
        std::unique_ptr<CFunction> pFunction(CFunction::Create(pTransfer));
        if (!pFunction || pFunction->GetInputCount() != 1 || nComponents != 1)
            return tables;
        functions.push_back(std::move(pFunction));
    }
    tables.resize(nComponents);
    for (int c = 0; c < nComponents; ++c) {
        CFunction const& f = *functions[std::min<size_t>(c, functions.size() - 1)];
        // The function writes all its outputs, so the buffer has room for the greatest number,
        // though only the first value is used.
        double out[CFunction::c_nMaxPairs] = {};
        for (int v = 0; v < 256; ++v) {
            // CMYK values are amounts of ink while transfer functions work on additive values, so
            // input and result are both reversed. With f(x) = x * x and v = 204, gray gives 0.8 *
            // 0.8 = 0.64, so 163; CMYK gives x = 0.2, f = 0.04, y = 0.96, so 245.
            double const x = nFamily == 2 ? 1.0 - v / 255.0 : v / 255.0;
            f.DoFunction(&x, out);
            // A function may return values outside 0 to 1 or no number at all. Forcing the result
            // into the range keeps the rounding below within a byte.
            double y = std::isnan(out[0]) ? 0 : std::clamp(out[0], 0.0, 1.0);
            if (nFamily == 2)
                y = 1.0 - y;
            tables[c][v] = static_cast<unsigned char>(std::lround(y * 255.0));
        }
    }
    return tables;
}

// Reads the source through the tables (one per component, interleaved) into pSink.
void MapSamples(TByteStream* pSource, TByteStream* pSink, std::vector<std::array<unsigned char, 256>> const& tables)
{
    // The tables must not be empty, since the component is found by a division by their number.
    // The data must hold one byte per component, with no other sample depth and no row padding.
    size_t const n = tables.size();
    std::vector<unsigned char> buffer(1 << 16);
    uint64_t nPosition = 0;
    for (;;) {
        uint64_t const nRead = pSource->Read(buffer.data(), buffer.size());
        if (nRead == 0)
            break;
        for (uint64_t i = 0; i < nRead; ++i)
            buffer[i] = tables[(nPosition + i) % n][buffer[i]];
        nPosition += nRead;
        pSink->WriteAll(buffer.data(), nRead);
    }
}

// The filter name and parameters data of an image is written with again.
void LastFilter(CObjectPtr const& pStream, std::string& name, CObjectPtr& pParms)
{
    // In an array the filters are listed in decoding order, so the last one is nearest to the
    // samples: [ASCII85Decode DCTDecode] gives DCTDecode. Without a filter the name comes back
    // empty, which the callers turn into a null filter name for Encode.
    CObjectPtr const pFilter = pStream->GetEntry("Filter");
    CObjectPtr const pDecodeParms = pStream->GetEntry("DecodeParms");
    name.clear();
    pParms = CObjectPtr();
    if (pFilter->IsName()) {
        name = NameOf(pFilter);
        pParms = pDecodeParms;
    } else if (pFilter->IsArray() && pFilter->GetSize() > 0) {
        name = NameOf(pFilter->GetAt(pFilter->GetSize() - 1));
        // Parameters belong to an array of filters only as an array too; a lone dictionary beside
        // a filter array is not taken over.
        if (pDecodeParms->IsArray() && pDecodeParms->GetSize() > 0)
            pParms = pDecodeParms->GetAt(pDecodeParms->GetSize() - 1);
    }
}

// Samples of a depth PDF/A does not allow, rewritten with another depth through a table
// of every input value (rows start at byte boundaries on both sides). One sample at a
// time: any read size, no row held.
class CSampleDepthFilter : public RUV::CBufferedDecodeFilter {
public:
    CSampleDepthFilter(TByteStream* pSource, int nInBits, int nOutBits, uint64_t nRowSamples,
                       std::vector<std::uint16_t> table)
        : CBufferedDecodeFilter(pSource, nullptr), m_nInBits(nInBits), m_nOutBits(nOutBits),
          m_nRowSamples(nRowSamples), m_table(std::move(table))
    {
    }

protected:
    bool OnIsValid() const override
    {
        // The table must have exactly one entry for each input value. That is what makes the
        // masked index in OnRead stay inside it without a check for each sample.
        return m_nInBits >= 1 && m_nInBits <= 16 && (m_nOutBits == 8 || m_nOutBits == 16) && m_nRowSamples > 0 &&
               m_table.size() == (std::size_t(1) << m_nInBits) && CBufferedDecodeFilter::OnIsValid();
    }
    bool OnReset() override
    {
        // Reading starts over at the first sample of a row, with no bits held and no second byte
        // waiting.
        m_nSample = 0;
        m_nBuffer = 0;
        m_nHeld = 0;
        m_nPending = -1;
        return CBufferedDecodeFilter::OnReset();
    }
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override
    {
        if (!pBuffer || !OnIsValid())
            return 0;
        RUV::CBufferedInputStream* const pInput = GetInput();
        std::uint32_t const nMask = (std::uint32_t(1) << m_nInBits) - 1;
        uint64_t nDone = 0;
        while (nDone < nCount) {
            // A 16-bit sample gives two bytes, and a read may end between them. The low byte then
            // waits here and goes out first on the next call, before the end of the input is
            // considered.
            if (m_nPending >= 0) {
                pBuffer[nDone++] = static_cast<unsigned char>(m_nPending);
                m_nPending = -1;
                continue;
            }
            if (m_bEnd)
                break;
            if (m_nSample == m_nRowSamples) {
                // The rest of the row's last byte is padding.
                m_nSample = 0;
                // Fewer than 8 bits are held after a sample, so dropping them skips just the
                // padding. A row of three 10-bit samples uses 30 bits of 4 bytes; the last 2 bits
                // go, and the next row starts with a fresh byte.
                m_nHeld = 0;
            }
            bool bEnd = false;
            while (m_nHeld < m_nInBits) {
                int const b = pInput->GetByte();
                if (b < 0) {
                    bEnd = true;
                    break;
                }
                // At most 15 bits are held when another byte is added, for 16-bit samples, so 24
                // bits are enough and older bits can be cut off.
                m_nBuffer = ((m_nBuffer << 8) | static_cast<std::uint32_t>(b)) & 0xFFFFFFu;
                m_nHeld += 8;
            }
            // A last sample that the input holds only in part is dropped and not filled up with
            // zero bits.
            if (bEnd) {
                m_bEnd = true;
                break;
            }
            m_nHeld -= m_nInBits;
            // Bits are taken from the top. For 12-bit samples and the bytes 0xAB 0xCD, 16 bits are
            // held, 4 remain after the subtraction, and 0xABCD >> 4 gives the index 0xABC; the
            // remaining 0xD begins the next sample.
            std::uint16_t const v = m_table[(m_nBuffer >> m_nHeld) & nMask];
            ++m_nSample;
            if (m_nOutBits == 16) {
                // PDF stores 16-bit samples with the high byte first, so the low byte is the one
                // that waits.
                pBuffer[nDone++] = static_cast<unsigned char>(v >> 8);
                m_nPending = v & 0xFF;
            } else {
                pBuffer[nDone++] = static_cast<unsigned char>(v);
            }
        }
        m_nPosition += static_cast<int64_t>(nDone);
        return nDone;
    }

private:
    int m_nInBits;
    int m_nOutBits;
    uint64_t m_nRowSamples;
    std::vector<std::uint16_t> m_table;
    uint64_t m_nSample = 0;
    std::uint32_t m_nBuffer = 0;
    int m_nHeld = 0;
    int m_nPending = -1;
};

// Whether PDF/A allows the sample depth (PDF/A-1: 1, 2, 4 and 8; later parts 16 too).
bool IsAllowedDepth(int nBits, int nPart) noexcept
{
    return nBits == 1 || nBits == 2 || nBits == 4 || nBits == 8 || (nBits == 16 && nPart >= 2);
}

// Whether a filter (a name or an array of names) is or holds one of the names.
bool HasFilter(CObjectPtr const& pFilter, std::initializer_list<char const*> names)
{
    // A filter that is no array is treated as a list of one.
    int const nCount = pFilter->IsArray() ? pFilter->GetSize() : 1;
    for (int i = 0; i < nCount; ++i) {
        CObjectPtr const pName = pFilter->IsArray() ? pFilter->GetAt(i) : pFilter;
        for (char const* sz : names)
            if (pName->NameIs(sz))
                return true;
    }
    return false;
}

} // namespace

// Chooses an action from the copy's filters and the object's flags, corrects the image entries,
// then decodes the source and encodes it into the copy. The image rules come last and work on that
// result. False means that the stream cannot be used; true means that the copy is ready, whether
// or not its data was touched.
bool CConverter::OnStreamRules(CObjectPtr const& pSource, CObjectPtr const& pOutput)
{
    TKind const kind = m_pCurrentNode;
    if (kind == g_aFormXObject || kind == g_aTilingPattern) {
        // Form and pattern data are content, not samples, so they are rewritten operator by
        // operator and none of the filter decisions below apply to them.
        CopyContentStream(pSource, pOutput, kind);
        return true;
    }
    int const nFlags = GetObjFlags(pSource->GetObjNumber());
    int const nPart = m_compliance.GetPDFAPart();
    bool const bImage = IsImageKind(kind);
    // PDF/A-1: a mesh in a DeviceN of more than 8 colorants gets the colours of its
    // vertices through the tint transform (its entry rules set the layout).
    if (kind == g_aShading && nPart == 1 &&
        WideDeviceNShading(GetInputDocument(), pSource, 8) == eWideShadingVertices)
        return WideDeviceNMeshData(GetInputDocument(), pSource, pOutput, 8);

    // eKeep leaves the copy's data alone, eFlate stores it with FlateDecode, eImage picks DCT or
    // Flate by the kind of samples, and eRecode decodes the data and encodes it again, mostly with
    // the filter it had.
    enum TAction { eKeep, eFlate, eImage, eRecode } action = eKeep;
    CObjectPtr const pFilter = pOutput->GetEntry("Filter");
    CObjectPtr const pDecodeParms = pOutput->GetEntry("DecodeParms");
    std::string name;
    CObjectPtr pParms;
    bool bLZW = false;
    bool bFromJPX = false;
    if (pFilter->IsName()) {
        name = NameOf(pFilter);
        pParms = pDecodeParms;
        bLZW = name == "LZWDecode";
        bFromJPX = name == "JPXDecode";
        // PDF/A-1 rests on PDF 1.4, which has no JPXDecode, so such images must change their
        // encoding. LZWDecode is forbidden in PDF/A, for streams of every kind.
        if (nPart == 1 && name == "JPXDecode")
            action = eImage;
        else if (bLZW)
            action = eFlate;
    } else if (pFilter->IsArray()) {
        bool bJPX = false;
        // The whole chain is searched, as a forbidden filter may stand anywhere in it: [LZWDecode
        // DCTDecode] has a permitted last filter and must still be rewritten.
        for (int i = 0; i < pFilter->GetSize(); ++i) {
            CObjectPtr const p = pFilter->GetAt(i);
            bJPX = bJPX || p->NameIs("JPXDecode");
            bLZW = bLZW || p->NameIs("LZWDecode");
        }
        LastFilter(pOutput, name, pParms);
        bFromJPX = bJPX;
        if (bJPX && nPart == 1)
            action = eImage;
        else if (bLZW)
            action = eFlate;
    }
    // The flags count only if the filters have not already forced a rewrite, because eImage and
    // eFlate encode the data anew anyway.
    if (action == eKeep && (nFlags & (0x80 | 0x100)) != 0)
        action = eRecode;

    // An image that is no mask and has no JPEG 2000 data cannot be read without
    // BitsPerComponent and ColorSpace. The depth DCT data (8), CCITT and JBIG2 data (1)
    // decode to is the only one they can have, and soft masks are gray; any other image
    // without them is removed, as the readers that refuse it show nothing.
    CObjectPtr const pAllFilters = pOutput->GetEntry("Filter");
    int const nFilterBits = !bImage                                                          ? 0
                            : HasFilter(pAllFilters, {"DCTDecode", "DCT"})                   ? 8
                            : HasFilter(pAllFilters, {"CCITTFaxDecode", "CCF", "JBIG2Decode"}) ? 1
                                                                                             : 0;
    if ((kind == g_aImageXObject || kind == g_aSMaskImage) && !bFromJPX) {
        bool bRemove = false;
        if (!pOutput->GetEntry("BitsPerComponent")->IsNumber()) {
            if (nFilterBits > 0)
                pOutput->AddEntry("BitsPerComponent", CObjectPtr(new CIntegerObject(nFilterBits)));
            else
                bRemove = true;
        }
        CObjectPtr const pCS = pOutput->GetEntry("ColorSpace");
        if (!Present(pCS) || pCS->GetType() == CObject::eNull) {
            if (kind == g_aSMaskImage || (nFlags & 0x4000) != 0)
                pOutput->AddEntry("ColorSpace", CObjectPtr(new CNameObject("DeviceGray")));
            else
                bRemove = true;
        }
        if (bRemove) {
            OnConversionEvent(CConversionEvents::eCorrupt, CConversionEvents::eUnspecified, TPDFErrorCode(0x06430306));
            return false;
        }
    }

    // This image describes the source, since the samples are decoded from there; the entries
    // corrected above exist in the copy only.
    CImage image(pSource);
    image.SetDocument(GetInputDocument());
    // Depths PDF/A does not allow (JPEG 2000 data has its own) are rewritten: 9 to 16
    // bits as 16 (as 8 for PDF/A-1), fewer bits as 8, Indexed samples always as 8.
    // DCT, CCITT and JBIG2 data decode to their own depth whatever the dictionary says:
    // a depth not allowed is that one.
    int const nInputBits = image.GetBitsPerComponent();
    bool bDepth = (kind == g_aImageXObject || kind == g_aSMaskImage || kind == g_aThumbnail) && !bFromJPX &&
                  nPart >= 1 && !IsAllowedDepth(nInputBits, nPart);
    if (bDepth && nFilterBits > 0) {
        // Here the data is in order and only the dictionary entry is not, so correcting the entry
        // is enough and the samples need no rewriting.
        pOutput->AddEntry("BitsPerComponent", CObjectPtr(new CIntegerObject(nFilterBits)));
        bDepth = false;
    }
    // PDF/A-1: an image in a DeviceN of more than 8 colorants is written in its
    // alternate, its samples (of any depth) through the tint transform as 8 bits.
    bool const bWide = nPart == 1 && kind == g_aImageXObject &&
                       RUV::IsObjectAddress(WideDeviceNImageAlternate(GetInputDocument(), pSource, 8).get());
    // The tint transform reads samples of any depth and writes 8 bits, so a separate change of
    // depth would be done twice.
    if (bWide)
        bDepth = false;
    // Changed samples have to be encoded again, so data that could otherwise have stayed is moved
    // to eFlate.
    if ((bDepth || bWide) && action == eKeep)
        action = eFlate;
    // The colour space is looked at only where the data changes (making it reports a
    // faulty space, which the colour-space rules repair quietly).
    CColorSpace* const pSpace = bImage && action != eKeep ? image.GetColorSpace() : nullptr;
    // These are the spaces whose samples DCT can hold. Indexed is excluded because lossy coding
    // would change entry numbers, and a neighbouring entry can be a quite different colour.
    bool const bPlainSpace = pSpace && pSpace->GetType() != DOC::CColorSpace::eIndexed &&
                             (pSpace->GetComponentsPerPixel() == 1 || pSpace->GetComponentsPerPixel() == 3 ||
                              pSpace->GetComponentsPerPixel() == 4);

    // The filter the data is encoded with again.
    std::string encodeName;
    CObjectPtr encodeParms;
    bool bSMaskInData = false;
    auto imageChoice = [&]() {
        // DCT takes 8-bit samples only, so any other depth is stored losslessly. Data with LZW in
        // its chain also goes to Flate and loses nothing.
        if (bPlainSpace && image.GetBitsPerComponent() == 8 && !bLZW) {
            encodeName = "DCTDecode";
            encodeParms = CObjectPtr(new CDictionaryObject());
            encodeParms->AddEntry("Quality", CObjectPtr(new CIntegerObject(m_iImageQuality)));
            // JPEG 2000 data may carry an alpha channel among its components; it has to be
            // separated before the colours go into DCT.
            bSMaskInData = name == "JPXDecode";
        } else {
            encodeName = "FlateDecode";
        }
    };
    switch (action) {
    case eKeep:
        break;
    case eFlate:
        encodeName = "FlateDecode";
        break;
    case eImage:
        imageChoice();
        break;
    case eRecode:
        if (name == "JBIG2Decode") {
            encodeName = name;
            if (pParms->IsDictionary()) {
                encodeParms = CObjectPtr(new CDictionaryObject());
                // The globals belong to the old data, which is decoded completely. The newly
                // encoded data must not refer to them, so every parameter except that one is
                // carried over.
                for (int i = pParms->GetBegin(); i != pParms->GetEnd(); i = pParms->GetNext(i))
                    if (char const* szKey = pParms->GetKey(i); szKey && std::strcmp(szKey, "JBIG2Globals") != 0)
                        encodeParms->AddEntry(szKey, pParms->GetValue(i));
            }
        } else if (name == "DCTDecode" || name == "JPXDecode") {
            encodeParms = pParms->IsDictionary() ? pParms : CObjectPtr(new CDictionaryObject());
            if (!encodeParms->GetEntry("Quality")->IsInteger())
                encodeParms->AddEntry("Quality", CObjectPtr(new CIntegerObject(m_iImageQuality)));
            encodeName = name;
            // JPEG 2000 is written again only for an image in a plain space; everything else falls
            // back to Flate without parameters.
            if (name == "JPXDecode" && !(bImage && bPlainSpace)) {
                encodeName = "FlateDecode";
                encodeParms = CObjectPtr();
            }
        } else if (name == "DCT") {
            imageChoice();
        } else if (char const* szFull = CFilter::IsAbbreviation(name.c_str()) ? CFilter::GetFullName(name.c_str())
                                                                                : nullptr) {
            // Short filter names are meant for inline images, so the full name is written. Only
            // CCF keeps its parameters, which describe how the fax data is laid out: Fl becomes
            // FlateDecode with none, CCF becomes CCITTFaxDecode with those it had.
            encodeName = szFull;
            encodeParms = name == "CCF" ? pParms : CObjectPtr();
        } else {
            encodeName = name;
            encodeParms = pParms;
        }
        break;
    }

    // Rewritten samples are stored Flate-encoded (CCITT and DCT data cannot hold them).
    if (bDepth || bWide) {
        // This overrides whatever the action chose, so it must stand after the switch.
        encodeName = "FlateDecode";
        encodeParms = CObjectPtr();
    }

    if (action != eKeep) {
        CByteStreamPtr pData = pSource->GetDecodedStream();
        CByteStreamPtr pAlpha;
        if (bSMaskInData) {
            CByteStreamPtr pColor;
            // If the alpha cannot be split off, the data decoded above is used as it is.
            if (image.GetSMaskInData(pColor, pAlpha)) {
                pColor->Reset();
                pData = pColor;
            }
        }
        // Data that cannot be decoded is treated as empty. For an image the size checks below then
        // decide whether anything usable remains.
        if (!pData.IsValid())
            pData = CByteStreamPtr(new RUV::CMemoryStream(0, 0));
        // An empty name stands for no filter, and Encode is told so by a null pointer.
        char const* szEncode = encodeName.empty() ? nullptr : encodeName.c_str();
        if (!bImage) {
            pOutput->Encode(pData.get(), szEncode, encodeParms);
        } else {
            // The number of bytes the samples should take up by the dictionary. A negative size
            // counts as 0.
            uint64_t nExpected = static_cast<uint64_t>(std::max<int64_t>(image.GetImageSize(), 0));
            bool const bStencil = kind == g_aImageMask || image.IsImageMask();
            if (bStencil) {
                // An image mask has one bit per sample whatever its dictionary claims.
                int64_t const w = image.GetWidth();
                int64_t const h = image.GetHeight();
                // Rows are filled up to whole bytes: a mask 10 wide and 4 high takes (10 + 7) / 8
                // = 2 bytes a row, so 8 bytes.
                nExpected = w > 0 && h > 0 ? static_cast<uint64_t>(h) * ((static_cast<uint64_t>(w) + 7) / 8) : 0;
            }
            if ((nFlags & 0x100) != 0) {
                uint64_t w = 0, h = 0;
                // The size found in the compressed data is used only if the dictionary asks for
                // more. A claimed 1000 x 1000 in 8-bit RGB expects 3000000 bytes; data of 100 x
                // 100 holds 30000, so Width and Height are set to 100. A dictionary that asks for
                // less stays as it is.
                if (GuessImageSizeFromFilter(w, h, pSource)) {
                    int const nComponents = pSpace ? std::max(pSpace->GetComponentsPerPixel(), 1) : 1;
                    int const nBits = bStencil ? 1 : std::max(image.GetBitsPerComponent(), 1);
                    uint64_t const nComputed = h * ((w * nComponents * nBits + 7) / 8);
                    if (nExpected > nComputed) {
                        pOutput->AddEntry("Width", CObjectPtr(new CIntegerObject(static_cast<long long>(w))));
                        pOutput->AddEntry("Height", CObjectPtr(new CIntegerObject(static_cast<long long>(h))));
                        nExpected = nComputed;
                        if (kind != g_aThumbnail)
                            OnConversionEvent(CConversionEvents::eCorrupt, CConversionEvents::eImageDimensionsRecovered,
                                              TPDFErrorCode(0x06430302));
                    }
                } else if (nExpected == 0) {
                    if (kind != g_aThumbnail)
                        OnConversionEvent(CConversionEvents::eCorrupt, CConversionEvents::eUnspecified,
                                          TPDFErrorCode(0x06430306));
                    return false;
                }
            }
            // Padding a dictionary's absurd size would write terabytes; a large image whose
            // data holds but a small part of its samples is padding, not an image.
            if (nExpected > c_nMaxImageBytes || !image.HoldsPartOfSamples(nExpected)) {
                if (kind != g_aThumbnail)
                    OnConversionEvent(CConversionEvents::eCorrupt, CConversionEvents::eUnspecified,
                                      TPDFErrorCode(0x06430306));
                return false;
            }
            // PDF/A-1 allows no 16-bit samples, which JPEG 2000 data may decode to.
            int nWrittenBits = encodeName == "DCTDecode" ? 8 : 0;
            if (bFromJPX && nPart == 1 && encodeName == "FlateDecode" && !bStencil && pSpace &&
                image.GetBitsPerComponent() == 16) {
                CColorConversionParameters parameters;
                parameters.m_pColorSpace = pSpace;
                parameters.m_nBitsPerComponent = 16;
                parameters.m_nWidth = image.GetWidth();
                parameters.m_nHeight = image.GetHeight();
                pData = CByteStreamPtr(new CConvertTo8BPCFilter(pData.get(), &parameters));
                uint64_t const nRow = static_cast<uint64_t>(std::max(image.GetWidth(), 0)) *
                                      static_cast<uint64_t>(std::max(pSpace->GetComponentsPerPixel(), 1));
                // After the conversion each sample is one byte, so the expected size must be
                // counted anew: 100 x 50 in RGB takes 15000 bytes and no longer 30000.
                nExpected = static_cast<uint64_t>(std::max(image.GetHeight(), 0)) * nRow;
                nWrittenBits = 8;
                pOutput->AddEntry("BitsPerComponent", CObjectPtr(new CIntegerObject(8)));
            }
            // nExpected is counted in the layout of the samples at this point, so the size filter
            // must come before the depth and tint steps, which change the number of bytes.
            CByteStreamPtr pSized(new CImageSizeFilter(pData.get(), GetErrorContext(), nExpected, pSpace));
            // A stencil mask has one bit per sample and no colour space of its own, so neither
            // rewriting applies to it.
            if (bWide && !bStencil) {
                pSized = WideDeviceNSamples(GetInputDocument(), pSource, pOutput, pSized, 8);
                if (!pSized.IsValid()) {
                    OnConversionEvent(CConversionEvents::eCorrupt, CConversionEvents::eUnspecified,
                                      TPDFErrorCode(0x06430306));
                    return false;
                }
            } else if (bDepth && !bStencil) {
                pSized = RewriteSampleDepth(pSource, pOutput, pSized, kind);
                if (!pSized.IsValid()) {
                    if (kind != g_aThumbnail)
                        OnConversionEvent(CConversionEvents::eCorrupt, CConversionEvents::eUnspecified,
                                          TPDFErrorCode(0x06430306));
                    return false;
                }
            }
            pOutput->Encode(pSized.get(), szEncode, encodeParms);
            // This comes after Encode because reading the data is what makes the decoder fill in
            // the source dictionary, from which the missing entries are taken.
            if (bFromJPX && encodeName != "JPXDecode")
                DescribeDecodedJPX(pSource, pOutput, kind, nWrittenBits);
        }
    }
    // The rules run for kept data too, since a transfer function or a Matte can apply to an image
    // whose filter is fine.
    if (bImage)
        ApplyImageRules(pSource, pOutput, kind);
    return true;
}

// Builds a table from every old sample value to its new one, brings the Decode, Mask and
// BitsPerComponent entries of the copy into line with it, and returns a filter that maps the
// samples as they are read. An invalid stream means that the layout is not known; OnStreamRules
// then gives the image up.
CByteStreamPtr CConverter::RewriteSampleDepth(CObjectPtr const& pSource, CObjectPtr const& pOutput,
                                              CByteStreamPtr const& pSamples, TKind kind)
{
    CImage image(pSource);
    image.SetDocument(GetInputDocument());
    // Soft masks are gray by definition, so their colour space is not asked for and one component
    // is assumed.
    CColorSpace* const pSpace = kind == g_aSMaskImage ? nullptr : image.GetColorSpace();
    int const nBits = image.GetBitsPerComponent();
    int const nComponents = kind == g_aSMaskImage ? 1 : pSpace ? pSpace->GetComponentsPerPixel() : 0;
    int64_t const nWidth = image.GetWidth();
    // The shifts and the division by nInMax below rely on a depth of 1 to 16, and a row must have
    // at least one sample.
    if (nBits < 1 || nBits > 16 || nComponents < 1 || nWidth < 1)
        return CByteStreamPtr();
    bool const bIndexed = pSpace && pSpace->GetType() == DOC::CColorSpace::eIndexed;
    // An Indexed space has at most 256 entries, so 8 bits hold every index whatever the input
    // depth.
    int const nOutBits = bIndexed || nBits < 8 || m_compliance.GetPDFAPart() == 1 ? 8 : 16;
    uint32_t const nInMax = (uint32_t(1) << nBits) - 1;
    uint32_t const nOutMax = (uint32_t(1) << nOutBits) - 1;

    // Colour values keep their place in the range (0 and the maximum stay). Indexed
    // samples are entries: they keep their value through Decode, which then goes.
    std::vector<std::uint16_t> table(std::size_t(nInMax) + 1);
    CObjectPtr const pDecode = pOutput->GetEntry("Decode");
    double dLow = 0.0;
    double dHigh = nInMax;
    if (bIndexed && pDecode->IsArray() && pDecode->GetSize() == 2) {
        dLow = pDecode->GetAt(0)->GetRealValue();
        dHigh = pDecode->GetAt(1)->GetRealValue();
    }
    // From 3 to 8 bits the colour value 5 becomes 5 * 255 / 7 = 182.14, so 182, and 7 becomes 255.
    // An Indexed 5 stays 5 without Decode; with Decode [7 0] it becomes 7 - 5 = 2. Results that
    // are not finite become 0, and an index beyond the output range is held at its maximum.
    for (uint32_t v = 0; v <= nInMax; ++v) {
        double const d = bIndexed ? dLow + (dHigh - dLow) * v / nInMax : double(v) * nOutMax / nInMax;
        double const r = std::isfinite(d) ? std::clamp(std::floor(d + 0.5), 0.0, double(nOutMax)) : 0.0;
        table[v] = static_cast<std::uint16_t>(r);
    }
    // For other spaces Decode stays: it maps the whole sample range onto the colour range, and the
    // ends of that range still correspond after the scaling.
    if (bIndexed)
        pOutput->DeleteEntry("Decode");
    // A colour-key Mask names samples: its ranges go through the same table (an Indexed
    // Decode that turns the entries round turns each range round too).
    CObjectPtr const pMask = pOutput->GetEntry("Mask");
    if (pMask->IsArray()) {
        auto mapped = [&](int i) {
            // Mask values outside the input range are brought to its ends, which also keeps the
            // table index valid.
            long long const n = std::clamp<long long>(pMask->GetAt(i)->GetIntegerValue(), 0, nInMax);
            return static_cast<long long>(table[static_cast<std::size_t>(n)]);
        };
        CObjectPtr const pNew(new CArrayObject());
        // The entries are pairs of lowest and highest value. A 3-bit gray range [5 5] becomes [182
        // 182]; an Indexed [1 3] under Decode [7 0] maps to 6 and 4 and is put in order as [4 6].
        // A last value without a partner is left out.
        for (int i = 0; i + 1 < pMask->GetSize(); i += 2) {
            long long const a = mapped(i);
            long long const b = mapped(i + 1);
            pNew->Add(CObjectPtr(new CIntegerObject(std::min(a, b))));
            pNew->Add(CObjectPtr(new CIntegerObject(std::max(a, b))));
        }
        pOutput->AddEntry("Mask", pNew);
    }
    pOutput->AddEntry("BitsPerComponent", CObjectPtr(new CIntegerObject(nOutBits)));
    // The table is moved away here, so the Mask had to be mapped before. A row counts samples and
    // not pixels: a width of 10 in RGB makes 30.
    CByteStreamPtr const pFilter(new CSampleDepthFilter(pSamples.get(), nBits, nOutBits,
                                                        uint64_t(nWidth) * uint64_t(nComponents), std::move(table)));
    return pFilter->IsValid() ? pFilter : CByteStreamPtr();
}

// JPEG 2000 data may leave ColorSpace and BitsPerComponent to itself; the decoder wrote
// what it found into the input dictionary. Any other encoding needs both in the copy.
void CConverter::DescribeDecodedJPX(CObjectPtr const& pSource, CObjectPtr const& pOutput, TKind kind, int nBits)
{
    if (kind != g_aImageMask && !Present(pOutput->GetEntry("ColorSpace"))) {
        CObjectPtr pSpace;
        // Soft masks, and images whose object has this flag, are described as gray without asking
        // the input dictionary.
        if (kind == g_aSMaskImage || (GetObjFlags(pSource->GetObjNumber()) & 0x4000) != 0) {
            pSpace = CObjectPtr(new CNameObject("DeviceGray"));
        } else {
            CObjectPtr pInput = pSource->GetEntry("ColorSpace");
            if (!Present(pInput))
                pInput = pSource->GetEntry("CS");
            if (Present(pInput)) {
                // The space must be converted by the rules for colour spaces and not by those of
                // the image being copied, so the current node is switched for this one call and
                // then restored.
                RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aColorSpace);
                pSpace = OnTraverse(pInput);
            }
        }
        if (Present(pSpace))
            pOutput->AddEntry("ColorSpace", pSpace);
    }
    if (!pOutput->GetEntry("BitsPerComponent")->IsInteger()) {
        CObjectPtr const pBits = pSource->GetEntry("BitsPerComponent");
        // The first known depth wins: 1 for a stencil mask, then the depth the samples were
        // written with, then the integer in the source dictionary, and 8 if there is none. An
        // entry already in the copy is not replaced.
        long long const nWritten = kind == g_aImageMask ? 1
                                   : nBits > 0          ? nBits
                                   : pBits->IsInteger() ? pBits->GetIntegerValue()
                                                        : 8;
        pOutput->AddEntry("BitsPerComponent", CObjectPtr(new CIntegerObject(nWritten)));
    }
}

// Applies what depends on the place of use: first the transfer functions of the current graphics
// state, then the undoing of a Matte. Both decode the copy's data, change it in memory and encode
// it with its last filter again. With neither to do, the method returns before it makes the colour
// space.
void CConverter::ApplyImageRules(CObjectPtr const& pSource, CObjectPtr const& pOutput, TKind kind)
{
    CDocument* const pInput = GetInputDocument();
    CImage image(pOutput);
    image.SetDocument(GetOutputDocument());
    CImage input(pSource);
    input.SetDocument(pInput);
    std::string name;
    CObjectPtr pParms;
    // TR2 takes precedence over TR when both are set. Without a graphics state the image is not
    // being drawn by any content, and there is no transfer function to apply.
    CObjectPtr const pTransfer = !m_pGraphicsState                        ? CObjectPtr()
                                 : Present(m_pGraphicsState->m_transfer2) ? m_pGraphicsState->m_transfer2
                                                                          : m_pGraphicsState->m_transfer;
    CObjectPtr const pSMask = pSource->GetEntry("SMask");
    bool const bMatte = m_compliance.GetPDFAPart() == 1 && pSMask->IsStream() && pSMask->GetEntry("Matte")->IsArray();
    if (IsNoTransfer(pTransfer) && !bMatte)
        return;
    CColorSpace* const pSpace = input.GetColorSpace();

    // Transfer functions of the state the image is drawn in.
    if (!IsNoTransfer(pTransfer) && pSpace && kind != g_aImageMask && kind != g_aSMaskImage && kind != g_aThumbnail) {
        int const nFamily = FamilyOf(pSpace);
        std::vector<std::array<unsigned char, 256>> const tables = TransferTables(pTransfer, nFamily);
        if (!tables.empty()) {
            CObjectPtr const pCS = pOutput->GetEntry("ColorSpace");
            // (The copy's depth: the samples may have been rewritten with another.)
            int const nBits = pOutput->GetEntry("BitsPerComponent")->IsInteger() ? image.GetBitsPerComponent()
                                                                                  : input.GetBitsPerComponent();
            if (pSpace->GetType() == DOC::CColorSpace::eIndexed) {
                // In an Indexed space the colours are in the lookup table, the fourth element, so
                // the table is mapped and the samples keep their entry numbers.
                CObjectPtr const pLookup = pCS->IsArray() && pCS->GetSize() == 4 ? pCS->GetAt(3) : CObjectPtr();
                if (pLookup->IsStream()) {
                    CByteStreamPtr const pTable = pLookup->GetDecodedStream();
                    // The mapped table goes into a new object. The old one may serve other images
                    // that are drawn without this transfer function.
                    CObjectPtr const pNew = GetOutputFile()->CreateObject(0, 0, eObjStmCategoryNone);
                    RUV::CObjectPtr<RUV::CMemoryStream> const pMapped(new RUV::CMemoryStream());
                    if (pTable.IsValid() && Present(pNew)) {
                        MapSamples(pTable.get(), pMapped.get(), tables);
                        pMapped->Reset();
                        pNew->SetValueObject(CObjectPtr(new CDictionaryObject()));
                        pNew->Encode(pMapped.get(), "FlateDecode", CObjectPtr());
                        CObjectPtr const pNewCS(new CArrayObject());
                        for (int i = 0; i < 3; ++i)
                            pNewCS->Add(pCS->GetAt(i));
                        pNewCS->Add(pNew);
                        pOutput->AddEntry("ColorSpace", pNewCS);
                        pOutput->DeleteEntry("Decode");
                    }
                }
            } else if (nBits == 1 && nFamily == 0) {
                // Two entries, black and white, mapped.
                CObjectPtr const pNew = GetOutputFile()->CreateObject(0, 0, eObjStmCategoryNone);
                if (Present(pNew)) {
                    // One bit per sample can stay: a two-entry Indexed space over the old one
                    // carries the mapped colours. With f(x) = 1 - x the entries are 255 and 0, so
                    // sample 0 shows white and sample 1 black.
                    unsigned char const entries[2] = {tables[0][0], tables[0][255]};
                    RUV::CObjectPtr<RUV::CMemoryStream> const pMapped(new RUV::CMemoryStream(entries, 2));
                    pNew->SetValueObject(CObjectPtr(new CDictionaryObject()));
                    pNew->Encode(pMapped.get(), "FlateDecode", CObjectPtr());
                    CObjectPtr const pNewCS(new CArrayObject());
                    pNewCS->Add(CObjectPtr(new CNameObject("Indexed")));
                    pNewCS->Add(pCS);
                    pNewCS->Add(CObjectPtr(new CIntegerObject(1)));
                    pNewCS->Add(pNew);
                    pOutput->AddEntry("ColorSpace", pNewCS);
                    // Decode [1 0] swapped the two entries; the table carries the order now.
                    CObjectPtr const pDecode = pOutput->GetEntry("Decode");
                    // With Decode [1 0] sample 0 meant white, so it must now pick what white is
                    // mapped to: entries 255 and 0 are written as 0 and 255. The table object is
                    // already part of the new space and is simply encoded again.
                    if (pDecode->IsArray() && pDecode->GetSize() == 2 && pDecode->GetAt(0)->GetRealValue() > 0.5) {
                        unsigned char const swapped[2] = {entries[1], entries[0]};
                        RUV::CObjectPtr<RUV::CMemoryStream> const pSwapped(new RUV::CMemoryStream(swapped, 2));
                        pNew->Encode(pSwapped.get(), "FlateDecode", CObjectPtr());
                    }
                    pOutput->DeleteEntry("Decode");
                }
            } else {
                CByteStreamPtr const pDecoded = pOutput->GetDecodedStream();
                if (pDecoded.IsValid()) {
                    CByteStreamPtr pSamples = pDecoded;
                    CColorConversionParameters parameters;
                    parameters.m_pColorSpace = pSpace;
                    parameters.m_nBitsPerComponent = nBits;
                    parameters.m_nWidth = image.GetWidth();
                    parameters.m_nHeight = image.GetHeight();
                    // MapSamples works on whole bytes, so any other depth is brought to 8 bits
                    // first and the copy's entry follows.
                    if (nBits != 8) {
                        pSamples = CByteStreamPtr(new CConvertTo8BPCFilter(pDecoded.get(), &parameters));
                        pOutput->AddEntry("BitsPerComponent", CObjectPtr(new CIntegerObject(8)));
                    }
                    // The mapped samples are collected in full before Encode, because they are
                    // read from the very stream that Encode replaces.
                    RUV::CObjectPtr<RUV::CMemoryStream> const pMapped(new RUV::CMemoryStream());
                    MapSamples(pSamples.get(), pMapped.get(), tables);
                    pMapped->Reset();
                    LastFilter(pOutput, name, pParms);
                    pOutput->Encode(pMapped.get(), name.empty() ? nullptr : name.c_str(), pParms);
                    pOutput->DeleteEntry("Decode");
                }
            }
        }
    }

    // Pre-multiplied colours are undone for PDF/A-1, which has no Matte.
    if (bMatte) {
        CObjectPtr const pMatte = pSMask->GetEntry("Matte");
        CImage mask(pSMask);
        mask.SetDocument(pInput);
        // A Matte that does not give one value per colour component, or a mask the filter
        // cannot read, cannot be undone: the samples stay as they are and Matte goes.
        bool const bUsable = pSpace && pMatte->GetSize() == pSpace->GetComponentsPerPixel() &&
                             mask.GetBitsPerComponent() == 8;
        if (!bUsable) {
            CObjectPtr const pOutputMask = pOutput->GetEntry("SMask");
            if (pOutputMask->IsStream())
                pOutputMask->DeleteEntry("Matte");
        } else if (mask.GetWidth() == input.GetWidth() && mask.GetHeight() == input.GetHeight() &&
                   input.GetBitsPerComponent() == 8) {
            // The samples come from the copy and thus include whatever was done to it so far; the
            // mask is read from the source.
            CByteStreamPtr const pDecoded = pOutput->GetDecodedStream();
            CByteStreamPtr const pMaskData = pSMask->GetDecodedStream();
            if (pDecoded.IsValid() && pMaskData.IsValid()) {
                CUnmatteParameters parameters;
                parameters.m_pColorSpace = pSpace;
                parameters.m_nBitsPerComponent = 8;
                parameters.m_nWidth = input.GetWidth();
                parameters.m_nHeight = input.GetHeight();
                parameters.m_pSMask = new RUV::CBufferedInputStream(pMaskData.get(), false, 8192);
                parameters.m_nSMaskBitsPerComponent = mask.GetBitsPerComponent();
                parameters.m_matte = CColor(pMatte);
                CByteStreamPtr const pUnmatted(new CUnmatteFilter(pDecoded.get(), &parameters));
                // If the filter does not accept the layout, the copy keeps the data it has.
                if (!pUnmatted->IsValid())
                    return;
                // As with the transfer functions, the result is held in memory until the stream it
                // comes from has been read to its end.
                RUV::CObjectPtr<RUV::CMemoryStream> const pData(new RUV::CMemoryStream());
                uint64_t n;
                std::vector<unsigned char> buffer(1 << 16);
                while ((n = pUnmatted->Read(buffer.data(), buffer.size())) > 0)
                    pData->WriteAll(buffer.data(), n);
                pData->Reset();
                LastFilter(pOutput, name, pParms);
                pOutput->Encode(pData.get(), name.empty() ? nullptr : name.c_str(), pParms);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Image dimensions from the compressed data

bool GuessImageSizeFromFilter(std::uint64_t& nWidth, std::uint64_t& nHeight, CByteStreamPtr& pStream,
                              CByteStreamPtr const& pSource, char const* szFilter, CObjectPtr const& pParms)
{
    // Handles one filter of a chain. True gives the size its data states. False leaves the size at
    // 0 but still hands back a decoding stream in pStream, where one could be made, so that the
    // caller can go on with the next filter.
    nWidth = nHeight = 0;
    if (!szFilter || !pSource.IsValid())
        return false;
    std::string const name = szFilter;
    if (name == "DCTDecode" || name == "DCT") {
        RUV::CDCTParameters parameters;
        RUV::CObjectPtr<RUV::CDCTDecodeFilter> const pDecoder(new RUV::CDCTDecodeFilter(pSource.get(), &parameters, nullptr));
        pStream = CByteStreamPtr(pDecoder.get());
        // A negative size is treated as unknown and becomes 0.
        nWidth = static_cast<uint64_t>(std::max(parameters.m_nWidth, 0));
        nHeight = static_cast<uint64_t>(std::max(parameters.m_nHeight, 0));
    } else if (name == "JPXDecode") {
        RUV::CJPXParameters parameters;
        RUV::CObjectPtr<RUV::CJPXDecodeFilter> const pDecoder(new RUV::CJPXDecodeFilter(pSource.get(), &parameters, nullptr));
        pStream = CByteStreamPtr(pDecoder.get());
        nWidth = static_cast<uint64_t>(std::max(pDecoder->GetParameters().m_nWidth, 0));
        nHeight = static_cast<uint64_t>(std::max(pDecoder->GetParameters().m_nHeight, 0));
    } else if (name == "JBIG2Decode") {
        RUV::CJBIG2Parameters parameters;
        CObjectPtr const pGlobals = pParms->GetEntry("JBIG2Globals");
        // The globals hold segments that the page data refers to, so the decoder gets them before
        // it starts.
        if (pGlobals->IsStream())
            parameters.m_pGlobals = pGlobals->GetDecodedStream();
        RUV::CObjectPtr<RUV::CJBIG2DecodeFilter> const pDecoder(new RUV::CJBIG2DecodeFilter(pSource.get(), &parameters, nullptr));
        pStream = CByteStreamPtr(pDecoder.get());
        nWidth = static_cast<uint64_t>(std::max(parameters.m_nWidth, 0));
        nHeight = static_cast<uint64_t>(std::max(parameters.m_nHeight, 0));
    } else {
        // Flate, LZW and the like say nothing about dimensions. Their decoder is only a step on
        // the way to an image filter further along.
        pStream = CFilter::CreateDecodeFilter(pSource.get(), szFilter, CObjectPtr(), pParms);
        return false;
    }
    if (nWidth == 0 || nHeight == 0) {
        // A size with one side missing is of no use, so both are cleared and callers see either
        // two positive numbers or two zeros.
        nWidth = nHeight = 0;
        return false;
    }
    return true;
}

// Starts from the raw data and adds one decoder after the other until a filter reveals the size.
// For [FlateDecode DCTDecode] the first step gives only the inflated stream, and the second reads
// width and height from the JPEG data.
bool GuessImageSizeFromFilter(std::uint64_t& nWidth, std::uint64_t& nHeight, CObjectPtr const& pImage)
{
    nWidth = nHeight = 0;
    if (!Present(pImage) || !pImage->IsStream())
        return false;
    // The full key is preferred; the short keys of inline images are tried only when it is
    // missing.
    CObjectPtr pFilter = pImage->GetEntry("Filter");
    if (!Present(pFilter))
        pFilter = pImage->GetEntry("F");
    CObjectPtr pParms = pImage->GetEntry("DecodeParms");
    if (!Present(pParms))
        pParms = pImage->GetEntry("DP");
    if (!Present(pFilter))
        return false;
    CByteStreamPtr pStream(pImage->GetStream());
    if (!pStream.IsValid())
        return false;
    int const nCount = pFilter->IsArray() ? pFilter->GetSize() : 1;
    for (int i = 0; i < nCount && pStream.IsValid(); ++i) {
        CObjectPtr const pName = pFilter->IsArray() ? pFilter->GetAt(i) : pFilter;
        // With several filters the parameters are matched by position, and a filter array without
        // a parameter array runs without any.
        CObjectPtr const pEntryParms = pFilter->IsArray() ? (pParms->IsArray() ? pParms->GetAt(i) : CObjectPtr()) : pParms;
        if (!pName->IsName())
            return false;
        CByteStreamPtr const pSource = pStream;
        CByteStreamPtr pNext;
        if (GuessImageSizeFromFilter(nWidth, nHeight, pNext, pSource, pName->GetName(), pEntryParms))
            return true;
        // A filter for which no decoder could be made leaves an invalid stream, which ends the
        // loop with the size unknown.
        pStream = pNext;
    }
    return false;
}

} // namespace PDF
