// The appearance frame shared by lines, polygons, polylines and ink, and the icon and
// quadrilateral helpers of the annotation area.
#include "annotation/pdfannotation_frame.h"

#include <rudadu/annotation/pdfannotappearance.h>
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdffilter.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/filters/ruvfilterflate.h>

#include <libdoc/doccolorspace.h>

#include <cmath>
#include <cstdio>

namespace PDF {

namespace {

// The significant digits of the numbers of generated appearances.
constexpr int c_nAppearancePrecision = 6;
// The length an appearance's compressor is told: generated appearances are a few hundred
// bytes, and one that is longer still compresses, a little less tightly.
constexpr int64_t c_nShortAppearance = RUV::CFlateEncodeFilter::kShortData;
// Rich text beyond this is not read.
constexpr size_t c_nMaxRichText = size_t(1) << 24;

// The one place where creator and plain document part ways; CAnnotation::CreateColorSpace and
// AnnotDeviceColorSpace both come here, so an annotation and its appearance get their device
// spaces by the same route.
CColorSpace* DeviceSpace(CDocument* pDocument, int iType)
{
    if (!pDocument)
        return nullptr;
    if (auto* pCreator = dynamic_cast<CCreator*>(pDocument))
        return pCreator->CreateAptDeviceColorSpace(iType);
    return pDocument->CreateColorSpace(iType);
}

} // namespace

// The document area cannot know the creator: the annotation's colour spaces are made here.
CColorSpace* CAnnotation::CreateColorSpace(int iType) const
{
    // Types outside the range from eDeviceGray to eDeviceCMYK go straight to the document. The
    // test relies on the device types having neighbouring values.
    if (iType < DOC::CColorSpace::eDeviceGray || iType > DOC::CColorSpace::eDeviceCMYK)
        return m_pDocument ? m_pDocument->CreateColorSpace(iType) : nullptr;
    return DeviceSpace(m_pDocument, iType);
}

// The space follows from the number of components alone. Null means that the colour has no usable
// count, such as 0, or that the space could not be made.
CColorSpace* CAnnotation::GetColorSpace() const
{
    switch (m_color.m_nCount) {
    case 1:
        return CreateColorSpace(DOC::CColorSpace::eDeviceGray);
    case 3:
        return CreateColorSpace(DOC::CColorSpace::eDeviceRGB);
    case 4:
        return CreateColorSpace(DOC::CColorSpace::eDeviceCMYK);
    default:
        return nullptr;
    }
}

// On false, out is left untouched. A stream that cannot be decoded still gives true, with an empty
// text.
bool ReadRichText(CObjectPtr const& pValue, CString& out)
{
    if (pValue->IsString()) {
        out = pValue->GetStringValue();
        return true;
    }
    if (!pValue->IsStream())
        return false;
    CByteStreamPtr const pData = pValue->GetDecodedStream();
    CString text;
    if (pData.IsValid()) {
        unsigned char buffer[4096];
        size_t nTotal = 0;
        for (;;) {
            uint64_t const n = pData->Read(buffer, sizeof buffer);
            if (n == 0)
                break;
            // Tested before the block is added, so the text never exceeds the limit. The block
            // that would cross it is dropped whole.
            if (nTotal + n > c_nMaxRichText) {
                RUV_LOG_ERROR("Rich text beyond {:d} bytes cut off.", c_nMaxRichText);
                break;
            }
            text.Add(buffer, static_cast<unsigned long>(n));
            nTotal += n;
        }
    }
    out = text;
    return true;
}

// The counterpart of CAnnotation::GetColorSpace for callers that have a document and a component
// count but no annotation.
CColorSpace* AnnotDeviceColorSpace(CDocument* pDocument, int nCount)
{
    switch (nCount) {
    case 1:
        return DeviceSpace(pDocument, DOC::CColorSpace::eDeviceGray);
    case 3:
        return DeviceSpace(pDocument, DOC::CColorSpace::eDeviceRGB);
    case 4:
        return DeviceSpace(pDocument, DOC::CColorSpace::eDeviceCMYK);
    default:
        return nullptr;
    }
}

CColorSpace* AnnotInteriorColorSpace(CDocument* pDocument, int nCount)
{
    return AnnotDeviceColorSpace(pDocument, nCount);
}

// Only builds the path: the caller sets colours and width before it and paints after it. One call
// may hold several subpaths, each begun by its own "m".
void TraceIcon(CContentGeneratorEx& g, SIconStep const* pSteps, size_t nSteps)
{
    for (size_t i = 0; i < nSteps; ++i) {
        double const* a = pSteps[i].a;
        switch (pSteps[i].cOp) {
        case 'm':
            g.Move(a[0], a[1]);
            break;
        case 'l':
            g.Line(a[0], a[1]);
            break;
        case 'c':
            g.Curve(a[0], a[1], a[2], a[3], a[4], a[5]);
            break;
        case 'h':
            g.CloseSubpath();
            break;
        default:
            break;
        }
    }
}

CByteStreamPtr AppearanceWriter(CObjectPtr const& pForm)
{
    if (!RUV::IsObjectAddress(pForm.get()))
        return CByteStreamPtr();
    // The form's new data, unfiltered; the compressor in front of it is told the content
    // is short.
    CByteStreamPtr const pData = pForm->GetEncodeFilter(nullptr, CObjectPtr());
    if (!pData.IsValid())
        return CByteStreamPtr();
    CObjectPtr pParms;
    // The compressor sits in front of the raw data stream: what is written to it comes out
    // compressed in pData, and from there goes into the form.
    CByteStreamPtr pFilter =
        CFilter::CreateEncodeFilter(pData.get(), "FlateDecode", pForm, pParms, -1, c_nShortAppearance);
    if (!pFilter.IsValid())
        return CByteStreamPtr();
    // Named only once the compressor exists, so a failure above adds no Filter entry. Readers need
    // the entry to decompress the content.
    pForm->AddEntry("Filter", CObjectPtr(new CNameObject("FlateDecode")));
    return pFilter;
}

CObjectPtr DrawIconForm(CDocument* pDocument, double dWidth, double dHeight,
                        std::function<void(CContentGeneratorEx&)> const& draw)
{
    CObjectPtr const pForm = pDocument->CreateForm(CRect(0, 0, dWidth, dHeight));
    if (!RUV::IsObjectAddress(pForm.get()))
        return CObjectPtr();
    CObjectPtr const pResources(new CDictionaryObject());
    // Declared outside the block because it is looked at only after the writer has been released.
    bool bEnded = false;
    {
        CByteStreamPtr const pWriter = AppearanceWriter(pForm);
        if (!pWriter.IsValid())
            return CObjectPtr();
        // Declared after pWriter, so it is destroyed first; it works on a bare pointer to the
        // writer.
        CContentGeneratorEx g(pDocument, pResources, pWriter.get());
        g.m_iPrecision = c_nAppearancePrecision;
        g.SetGSInherited(false);
        draw(g);
        bEnded = g.EndStream();
        // Releasing the encoder completes the compressed data.
    }
    // A form whose content did not end properly is dropped here, so it cannot get into the
    // appearance cache.
    if (!bEnded)
        return CObjectPtr();
    // The generator was given this dictionary to work with, and it joins the form once the content
    // is complete.
    pForm->AddEntry("Resources", pResources);
    return pForm;
}

std::string IconCacheKey(char const* szPrefix, CColor const& color, CName const& icon)
{
    std::string key = szPrefix;
    // The count is brought into the range from 0 to c_nMaxComponents, so that the loop stays
    // inside m_aComponents whatever the colour holds.
    int const nCount = color.m_nCount < 0 ? 0 : color.m_nCount > CColor::c_nMaxComponents ? CColor::c_nMaxComponents
                                                                                            : color.m_nCount;
    for (int i = 0; i < nCount; ++i) {
        // C's fixed-point form, not the content writer's number form.
        int const nLength = std::snprintf(nullptr, 0, "%f_", color.m_aComponents[i]);
        if (nLength <= 0)
            continue;
        // One character more than the length, for the terminating null that snprintf writes; the
        // resize below takes it off again, or it would end up inside the key.
        std::string number(static_cast<size_t>(nLength) + 1, '\0');
        std::snprintf(number.data(), number.size(), "%f_", color.m_aComponents[i]);
        number.resize(static_cast<size_t>(nLength));
        key += number;
    }
    key += icon.ToStringView();
    return key;
}

void SetSharedIconAppearance(CMarkupAnnotation& annotation, CRect& rect, std::string const& key, char const* szState,
                             char const* szWhat, std::function<CObjectPtr()> const& makeForm)
{
    CDocument* const pDocument = annotation.GetDocument();
    if (!pDocument || !pDocument->GetFile())
        return;
    RUV::CIObjectMap<char*>& cache = pDocument->GetAppearanceCache();
    // The cache hands out a more general type, so the entry is cast back. A missing entry and one
    // of another type both come out as null and count as a miss.
    CObjectPtr pForm(dynamic_cast<PDF::CObject*>(cache.GetEntry(key.c_str())));
    if (!RUV::IsObjectAddress(pForm.get())) {
        // Runs only on a miss, so later attachments with the same key reuse the form without
        // drawing anything.
        pForm = makeForm();
        if (!RUV::IsObjectAddress(pForm.get())) {
            RUV_LOG_ERROR("The appearance of a {} could not be written.", szWhat);
            return;
        }
        // Only a finished form is entered; after a failure the next call with this key tries
        // again.
        cache.AddEntry(key.c_str(), pForm.get());
    }
    CObjectPtr pAppearance = pForm;
    double const dOpacity = annotation.GetOpacity();
    // The wrapper is made per annotation and stays out of the cache, because the key says nothing
    // about opacity.
    if (dOpacity != 1.0) {
        CObjectPtr pShared = pForm;
        pAppearance = MakeAS(pDocument->GetFile(), pShared, dOpacity);
        if (!RUV::IsObjectAddress(pAppearance.get())) {
            RUV_LOG_ERROR("The appearance of a {} could not be wrapped for its opacity.", szWhat);
            return;
        }
    }
    annotation.SetAppearance(eAnnotAPNormal, szState, pAppearance);
    CRect const box(pAppearance->GetEntry("BBox"));
    double const w = box.right - box.left;
    double const h = box.top - box.bottom;
    // Left and top stay, right and bottom move. With a box of 20 by 20, a rectangle of left 100,
    // bottom 680, right 110 and top 700 gets right 120, and its bottom remains 680.
    if (rect.right - rect.left != w)
        rect.right = rect.left + w;
    if (rect.top - rect.bottom != h)
        rect.bottom = rect.top - h;
}

RUV::CRect MapPointPairs(RUV::CBasicArray<double>& a, RUV::CTransformMatrix const& matrix)
{
    // Starts inside out, so that the first mapped point sets all four sides.
    RUV::CRect box(1e101, 1e101, -1e101, -1e101);
    int const n = a.size();
    // Of five numbers, the pairs at 0 and 2 are mapped and the fifth is left alone.
    for (int i = 0; i + 1 < n; i += 2) {
        // Both coordinates are copied first, because the new y also needs the old x, which the
        // next assignment overwrites. A matrix that only moves by 10 and 20 takes (1, 2) to (11,
        // 22).
        double const x = a[i];
        double const y = a[i + 1];
        a[i] = matrix.a * x + matrix.c * y + matrix.e;
        a[i + 1] = matrix.b * x + matrix.d * y + matrix.f;
        // fmin and fmax pass over a NaN coordinate.
        box.left = std::fmin(box.left, a[i]);
        box.right = std::fmax(box.right, a[i]);
        box.bottom = std::fmin(box.bottom, a[i + 1]);
        box.top = std::fmax(box.top, a[i + 1]);
    }
    return box;
}

CAnnotAppearanceFrame::CAnnotAppearanceFrame(CMarkupAnnotation& annotation)
    : m_annotation(annotation), m_pDocument(annotation.GetDocument())
{
    // Every early return in this constructor leaves m_generator empty, which is what IsOpen
    // reports; the other methods then do nothing and return false where they have a result.
    if (!m_pDocument || !m_pDocument->GetFile())
        return;
    CRect const& rect = annotation.GetRect();
    // For a rectangle (100, 200, 300, 250) the offsets are -100 and -200 and the form is 200 by
    // 50, so the page point (150, 220) is drawn at (50, 20).
    m_dOffsetX = -rect.left;
    m_dOffsetY = -rect.bottom;
    m_pForm = m_pDocument->CreateForm(CRect(0, 0, rect.right - rect.left, rect.top - rect.bottom));
    if (!RUV::IsObjectAddress(m_pForm.get()))
        return;
    m_pResources = new CDictionaryObject();
    m_pWriter = AppearanceWriter(m_pForm);
    if (!m_pWriter.IsValid())
        return;
    // Made last, because it needs the resources and the writer and because its existence marks the
    // frame as open.
    m_generator.emplace(m_pDocument, m_pResources, m_pWriter.get());
    m_generator->m_iPrecision = c_nAppearancePrecision;
}

// Members are destroyed in reverse order of declaration, so the generator goes before the writer
// it points to. Keep that order in the class.
CAnnotAppearanceFrame::~CAnnotAppearanceFrame() = default;

bool CAnnotAppearanceFrame::SetStrokeColor(CColor const& color)
{
    if (!IsOpen())
        return false;
    CColorSpace* const pSpace = AnnotDeviceColorSpace(m_pDocument, color.m_nCount);
    // Nothing has been written at this point, so on false the generator keeps its former stroke
    // colour.
    if (!pSpace)
        return false;
    // The space goes first, since setting it resets the current colour in PDF.
    m_generator->SetStrokeColorSpace(pSpace);
    m_generator->SetStrokeColor(color);
    return true;
}

bool CAnnotAppearanceFrame::SetInteriorColorSpace(CColor const& interior)
{
    if (!IsOpen())
        return false;
    CColorSpace* const pSpace = AnnotInteriorColorSpace(m_pDocument, interior.m_nCount);
    if (!pSpace)
        return false;
    m_generator->SetFillColorSpace(pSpace);
    return true;
}

bool CAnnotAppearanceFrame::SetFillColor(CColor const& interior)
{
    // Also covers a frame that is not open, so the generator can be used below without another
    // test.
    if (!SetInteriorColorSpace(interior))
        return false;
    m_generator->SetFillColor(interior);
    return true;
}

void CAnnotAppearanceFrame::SetLineStyle(CBaseAnnotBorder const& border)
{
    if (!IsOpen())
        return;
    m_generator->LineWidth(border.m_dWidth);
    // A border that is not dashed writes no pattern and leaves the generator's present one in
    // force.
    if (border.IsDashed())
        m_generator->DashPattern(border.m_aDashes, border.m_nDashCount, 0);
}

// Can succeed only once: it closes the frame even when it fails later on, and a second call
// returns false.
bool CAnnotAppearanceFrame::Finish(int nKey, char const* szState)
{
    if (!IsOpen())
        return false;
    // The order matters: the content is ended while the writer still exists, then the generator
    // goes, then the writer it points to. Only after that is the form's data complete and fit to
    // be wrapped or set.
    bool const bEnded = m_generator->EndStream();
    m_generator.reset();
    // Releasing the encoder completes the compressed data.
    m_pWriter = CByteStreamPtr();
    if (!bEnded) {
        RUV_LOG_ERROR("The appearance of a {} annotation could not be written.", m_annotation.GetSubtype());
        return false;
    }
    m_pForm->AddEntry("Resources", m_pResources);
    CObjectPtr pAppearance = m_pForm;
    double const dOpacity = m_annotation.GetOpacity();
    // At an opacity of exactly 1 the form itself is the appearance, without a wrapper around it.
    if (dOpacity != 1.0) {
        pAppearance = MakeAS(m_pDocument->GetFile(), m_pForm, dOpacity);
        if (!RUV::IsObjectAddress(pAppearance.get())) {
            RUV_LOG_ERROR("The appearance of a {} annotation could not be wrapped for its opacity.",
                          m_annotation.GetSubtype());
            return false;
        }
    }
    m_annotation.SetAppearance(nKey, szState, pAppearance);
    return true;
}

} // namespace PDF
