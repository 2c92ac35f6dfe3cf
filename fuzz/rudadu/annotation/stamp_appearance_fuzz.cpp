// Links, redactions, stamps and file attachments from arbitrary dictionaries: the input's
// object texts become the objects of a one-page file whose first ones are the page's
// annotations, parsed by our own file reader. Each annotation is loaded and then worked
// through its own operations with values from the input: a stamp takes the input's stamp
// name, rotation, row and scheme (out of range ones included) and draws its predefined and
// custom appearances (a text, or an image or form of an object number from the input); a
// link resolves and moves its destination and quadrilaterals; a redaction gives its areas;
// an attachment takes an icon name and a position. Every one draws its appearances, is
// transformed by an arbitrary matrix (NaN and infinities included) and a quarter turn,
// drawn again and stored; the document (a plain one or a creator, under PDF/A-1 or not) is
// written back when the selector asks.
//
// Input: a selector byte (bit 0: states; bit 1: stored; bit 2: written back; bit 3: a new
// link, redaction, stamp and attachment added; bit 4: opened by a creator; bit 5: PDF/A-1b;
// bit 6: validated as PDF/A-1a; bit 7: the custom stamp draws the object), a signed row
// byte, a signed scheme byte, two little-endian int32 (the rotation and the object number),
// six raw little-endian doubles (the matrix a b c d e f), a line of stamp name text, then
// object texts separated by zero bytes.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvstream.h>

#include "annotfuzz_file.h"
#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t c_nMaxInput = 1u << 16;
constexpr int c_nMaxObjects = 16;
constexpr int c_nMaxAnnots = 16;
constexpr size_t c_nMaxName = 256;

struct SInput {
    unsigned nSelector = 0;
    int nRow = 0;
    int nScheme = 0;
    int32_t nRotate = 0;
    int32_t nObject = 0;
    RUV::CTransformMatrix m;
    std::string name;
    std::vector<unsigned short> text;
};

void Draw(PDF::CAnnotation* p, SInput const& in)
{
    for (int nKey = PDF::eAnnotAPNormal; nKey <= PDF::eAnnotAPDown; ++nKey) {
        p->CreateAppearance(nKey, nullptr, false);
        if (in.nSelector & 1)
            p->CreateAppearance(nKey, "On", true);
    }
    p->GetAppearance(PDF::eAnnotAPNormal, nullptr);
}

void Stamp(PDF::CStampAnnotation* p, PDF::CDocument& document, SInput const& in)
{
    p->SetStampName(in.name.c_str());
    p->SetRotate(in.nRotate);
    Draw(p, in);
    auto const row = static_cast<PDF::CStampAnnotation::TPredefinedName>(in.nRow);
    auto const scheme = static_cast<PDF::CStampAnnotation::TStampColor>(in.nScheme);
    p->SetPredefinedStampName(row);
    p->SetCustomColor(scheme);
    char const* const szState = (in.nSelector & 1) ? "On" : nullptr;
    p->CreateStampAppearancePredefined(PDF::eAnnotAPNormal, row, szState);
    // Wrapped as unsigned: any int is a rotation to try.
    p->SetRotate(static_cast<int>(static_cast<uint32_t>(in.nRotate) * 90u));
    p->CreateStampAppearanceCustom(PDF::eAnnotAPRollover, in.text.data(), scheme, szState,
                                   (in.nSelector & 128) ? in.nObject : 0);
    PDF::CStampAnnotation::GetAspectRatio(&document, in.text.data());
    p->GetStampName();
    p->GetPredefinedStampTextEn();
}

void Link(PDF::CLinkAnnotation* p, PDF::CDocument& document)
{
    PDF::CDestination const destination = p->GetDestination(&document);
    if (RUV::IsObjectAddress(destination.get()))
        destination.GetPage(&document);
    p->SetDestination(p->GetDestination());
    p->SetAction(p->GetAction());
    p->SetURIAction(p->GetURIAction());
    RUV::CBuffer<RUV::CQuadPoints, false, 0> quads;
    p->GetQuadPoints(quads);
    p->SetQuadPoints(quads);
}

void Redaction(PDF::CRedactionAnnotation* p, SInput const& in)
{
    p->GetAreasToRedact();
    p->SetOverlayText(PDF::CString(in.name.c_str()));
    p->SetRepeatOverlayText((in.nSelector & 1) != 0);
    p->SetInteriorColor(p->GetColor());
}

void Exercise(PDF::CAnnotation* p, PDF::CDocument& document, SInput const& in)
{
    Draw(p, in);
    if (auto* pStamp = dynamic_cast<PDF::CStampAnnotation*>(p))
        Stamp(pStamp, document, in);
    if (auto* pLink = dynamic_cast<PDF::CLinkAnnotation*>(p))
        Link(pLink, document);
    if (auto* pRedaction = dynamic_cast<PDF::CRedactionAnnotation*>(p))
        Redaction(pRedaction, in);
    if (auto* pAttachment = dynamic_cast<PDF::CFileAttachmentAnnotation*>(p)) {
        pAttachment->SetIconName(in.name.empty() ? nullptr : in.name.c_str());
        pAttachment->SetPosition(RUV::CPoint(in.m.e, in.m.f));
        pAttachment->GetAttachedFile();
    }
    p->Transform(in.m);
    p->Transform(RUV::CTransformMatrix(0, 1, -1, 0, 0, 0));
    p->Resize(PDF::CRect(in.m.e, in.m.f, in.m.e + in.m.a, in.m.f + in.m.d));
    Draw(p, in);
    if (auto* pRedaction = dynamic_cast<PDF::CRedactionAnnotation*>(p))
        pRedaction->GetAreasToRedact();
    if (in.nSelector & 2)
        p->Store(&document);
}

// New annotations of the four kinds placed by the input's matrix, worked and stored.
void AddNew(PDF::CDocument& document, SInput const& in)
{
    PDF::CPage page = document.GetPage(1);
    for (char const* szSubtype : {"Link", "Redact", "Stamp", "FileAttachment"}) {
        RUV::CObjectPtr<PDF::CAnnotation> const p(PDF::CAnnotation::Create(szSubtype));
        if (!p)
            continue;
        p->SetRect(PDF::CRect(in.m.e, in.m.f, in.m.e + in.m.a * 50, in.m.f + in.m.d * 50));
        p->SetColor(PDF::CColor::CreateRgbColor(in.m.b, in.m.c, 0.5));
        p->GetBorder()->SetWidth(in.m.a);
        if (!page.AddAnnot(p.get()))
            continue;
        Exercise(p.get(), document, in);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > c_nMaxInput)
        return 0;
    PDF::InstallAnnotationClasses();
    SInput in;
    in.nSelector = data[0];
    size_t at = 1;
    if (at < size)
        in.nRow = static_cast<int8_t>(data[at++]);
    if (at < size)
        in.nScheme = static_cast<int8_t>(data[at++]);
    for (int32_t* pValue : {&in.nRotate, &in.nObject}) {
        if (at + sizeof(int32_t) > size)
            break;
        std::memcpy(pValue, data + at, sizeof(int32_t));
        at += sizeof(int32_t);
    }
    in.m = annotfuzz::Matrix(data, size, at);
    while (at < size && data[at] != '\n' && data[at] != 0 && in.name.size() < c_nMaxName) {
        in.name.push_back(static_cast<char>(data[at]));
        in.text.push_back(data[at]);
        ++at;
    }
    in.text.push_back(0);
    while (at < size && data[at] != '\n')
        ++at;
    if (at < size)
        ++at;
    std::vector<std::string> const objects = annotfuzz::Objects(data, size, at, c_nMaxObjects);
    int const nAnnots = annotfuzz::LeadingAnnots(objects, c_nMaxAnnots);

    pdffuzz::CQuietHandler handler;
    std::string const file = annotfuzz::OnePageFile(objects, nAnnots);
    std::unique_ptr<PDF::CDocument> const pDocument((in.nSelector & 16) ? new PDF::CCreator(&handler)
                                                                        : new PDF::CDocument(&handler));
    PDF::CDocument& document = *pDocument;
    PDF::CByteStreamPtr const pInput(new RUV::CMemoryStream(file.data(), static_cast<unsigned long>(file.size())));
    bool const bUpdate = (in.nSelector & 4) != 0;
    if (!document.Open(pInput.get(), PDF::CTextString(), bUpdate))
        return 0;
    if (in.nSelector & 32)
        document.SetCompliance(ePDFA1b);
    if ((in.nSelector & 64) && document.GetFile())
        document.GetFile()->SetValidateCompliance(ePDFA1a, false);
    if (document.GetPageCount() >= 1) {
        PDF::CPage page = document.GetPage(1);
        int const nCount = page.GetAnnotCount();
        for (int i = 0; i < nCount && i < c_nMaxAnnots; ++i)
            if (PDF::CAnnotation* const p = page.GetAnnot(i))
                Exercise(p, document, in);
        if (in.nSelector & 8)
            AddNew(document, in);
    }
    if (bUpdate && (in.nSelector & 2)) {
        document.SetModified();
        document.Flush();
    }
    document.Close();
    return 0;
}
