// The appearance of a signature's widget. A visible appearance is four form XObjects: a
// blank layer, the drawing layer with the appearance's blocks, a frame painting both, and
// the top object that turns the frame upright on a rotated page; the widget's AP names
// only the top. An invisible signature gets the blank layer alone in PDF/A-1 and no
// appearance otherwise.
#include <libsign/signer/pdfsign_signer.h>

#include "pdfsign_groups.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/toolbox/pdftoolbox.h>
#include <rudadu/toolbox/pdftoolbox_generator.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvmath.h>
#include <duzuru/core/ruvstream.h>

#include <cstring>

namespace PDFSIGN {

namespace {

// The content bytes of the frame and the top object.
constexpr char c_szBlank[] = "% DSBlank\n";
constexpr char c_szFrame[] = "q 1 0 0 1 0 0 cm /n0 Do Q\nq 1 0 0 1 0 0 cm /n2 Do Q\n";
constexpr char c_szTop[] = "q 1 0 0 1 0 0 cm /FRM Do Q\n";
// The drawing layer's content starts with room for this many bytes.
constexpr int c_nDrawingCapacity = 8192;

PDF::CObjectPtr Name(char const* sz)
{
    return PDF::CObjectPtr(new PDF::CNameObject(sz));
}

PDF::CObjectPtr Int(long long n)
{
    return PDF::CObjectPtr(new PDF::CIntegerObject(n));
}

// An indirect form XObject with the bytes as its content (unfiltered) and the box.
PDF::CObjectPtr NewForm(PDF::CFile* pFile, char const* szContent, PDF::CObjectPtr const& pBox)
{
    PDF::CObjectPtr const pForm = pFile->CreateObject(0, 0, 0);
    RUV::CObjectPtr<RUV::CMemoryStream> const pData(
        new RUV::CMemoryStream(szContent, static_cast<unsigned long>(std::strlen(szContent))));
    pForm->Encode(pData.get(), nullptr, PDF::CObjectPtr());
    pForm->AddEntry("Type", Name("XObject"));
    pForm->AddEntry("Subtype", Name("Form"));
    pForm->AddEntry("FormType", Int(1));
    pForm->AddEntry("BBox", pBox);
    return pForm;
}

// [0 0 w h].
PDF::CObjectPtr Box(double dWidth, double dHeight)
{
    return static_cast<PDF::CObjectPtr>(PDF::CRect(0.0, 0.0, dWidth, dHeight));
}

// Resources << /XObject << name form ... >> >>.
PDF::CObjectPtr XObjectResources(std::initializer_list<std::pair<char const*, PDF::CObjectPtr>> entries)
{
    PDF::CObjectPtr const pXObjects(new PDF::CDictionaryObject());
    for (auto const& entry : entries)
        pXObjects->AddEntry(entry.first, entry.second);
    PDF::CObjectPtr const pResources(new PDF::CDictionaryObject());
    pResources->AddEntry("XObject", pXObjects);
    return pResources;
}

PDF::CObjectPtr NormalAppearance(PDF::CObjectPtr const& pForm)
{
    PDF::CObjectPtr const pAP(new PDF::CDictionaryObject());
    pAP->AddEntry("N", pForm);
    return pAP;
}

bool Given(PDF::CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get()) && p->GetType() != PDF::CObject::eNull;
}

// How deep the transparency search follows forms inside forms; the appearance's own
// drawing is shallow, a copied page may nest, a cycle must end.
constexpr int c_nMaxFormDepth = 16;

// Whether what the resources paint needs transparency: graphics states with alpha below 1,
// a blend mode other than Normal or Compatible or a soft mask; images with a soft mask (or
// their own alpha); forms that are transparency groups or paint such things. Content
// streams are not read: a resource listed counts as used.
bool PaintsTransparency(PDF::CObjectPtr const& pResources, int nDepth)
{
    if (!Given(pResources) || !pResources->IsDictionary() || nDepth > c_nMaxFormDepth)
        return false;
    PDF::CObjectPtr const pStates = pResources->GetEntry("ExtGState");
    if (Given(pStates) && pStates->IsDictionary()) {
        for (int i = pStates->GetBegin(); i != pStates->GetEnd(); i = pStates->GetNext(i)) {
            PDF::CObjectPtr const pState = pStates->GetValue(i);
            if (!Given(pState) || !pState->IsDictionary())
                continue;
            for (char const* szAlpha : {"CA", "ca"}) {
                PDF::CObjectPtr const pAlpha = pState->GetEntry(szAlpha);
                if (Given(pAlpha) && pAlpha->IsNumber() && pAlpha->GetRealValue() < 1.0)
                    return true;
            }
            PDF::CObjectPtr const pBlend = pState->GetEntry("BM");
            if (Given(pBlend) && !pBlend->NameIs("Normal") && !pBlend->NameIs("Compatible"))
                return true;
            PDF::CObjectPtr const pMask = pState->GetEntry("SMask");
            if (Given(pMask) && !pMask->NameIs("None"))
                return true;
        }
    }
    PDF::CObjectPtr const pXObjects = pResources->GetEntry("XObject");
    if (Given(pXObjects) && pXObjects->IsDictionary()) {
        for (int i = pXObjects->GetBegin(); i != pXObjects->GetEnd(); i = pXObjects->GetNext(i)) {
            PDF::CObjectPtr const pXObject = pXObjects->GetValue(i);
            if (!Given(pXObject))
                continue;
            PDF::CObjectPtr const pSubtype = pXObject->GetEntry("Subtype");
            if (pSubtype->NameIs("Image")) {
                PDF::CObjectPtr const pMask = pXObject->GetEntry("SMask");
                PDF::CObjectPtr const pInData = pXObject->GetEntry("SMaskInData");
                if ((Given(pMask) && !pMask->NameIs("None")) ||
                    (Given(pInData) && pInData->IsNumber() && pInData->GetRealValue() > 0))
                    return true;
            } else if (pSubtype->NameIs("Form")) {
                if (IsTransparencyGroup(pXObject->GetEntry("Group")) ||
                    PaintsTransparency(pXObject->GetEntry("Resources"), nDepth + 1))
                    return true;
            }
        }
    }
    return false;
}

} // namespace

PDF::CObjectPtr CSigner::CreateBlankLayer()
{
    PDF::CDocument* const pDocument = GetOutputDocument();
    PDF::CObjectPtr const pBox(new PDF::CArrayObject());
    for (int n : {0, 0, 100, 100})
        pBox->Add(Int(n));
    PDF::CObjectPtr const pBlank = NewForm(pDocument->GetFile(), c_szBlank, pBox);
    // PDF/A-2 and -3 ask every form for its resources, even none.
    PDF::CCompliance const& compliance = pDocument->GetCompliance();
    if (compliance.IsPDFA() && (compliance.GetPDFAPart() == 2 || compliance.GetPDFAPart() == 3))
        pBlank->AddEntry("Resources", PDF::CObjectPtr(new PDF::CDictionaryObject()));
    return pBlank;
}

bool CSigner::CreateWidgetAppearance(PDF::CObjectPtr const& pWidget, PDF::CObjectPtr const& pPage, bool bNewField,
                                     RUV::CDate const& signingDate)
{
    // Only an appearance from a description draws; an empty field is only placed.
    bool const bVisible = m_pAppearance && m_pAppearance->IsFromDescription() && m_nMode != eModeField;
    if (bVisible) {
        if (!CreateVisibleAppearance(pWidget, pPage, signingDate))
            return false;
        pWidget->SetDirty(true);
        return true;
    }

    PDF::CDocument* const pDocument = GetOutputDocument();
    PDF::CCompliance const& compliance = pDocument->GetCompliance();
    if (compliance.IsPDFA() && compliance.GetPDFAPart() == 1)
        pWidget->AddEntry("AP", NormalAppearance(CreateBlankLayer()));
    else if (RUV::IsObjectAddress(pWidget->GetEntry("AP").get()))
        pWidget->DeleteEntry("AP");
    // A new field lies where the appearance places it; an existing field keeps its place.
    if (bNewField) {
        PDF::CRect rect(0.0, 0.0, 0.0, 0.0);
        // An appearance without a size (a configuration that names none) leaves the
        // field at [0 0 0 0], as an invisible signature's field always was.
        if (m_pAppearance && m_pAppearance->HasRect() && !m_pAppearance->GetBoundingBox(pPage, rect)) {
            ReportLastError();
            return false;
        }
        pWidget->AddEntry("Rect", static_cast<PDF::CObjectPtr>(rect));
    }
    pWidget->SetDirty(true);
    return true;
}

bool CSigner::CreateVisibleAppearance(PDF::CObjectPtr const& pWidget, PDF::CObjectPtr const& pPage,
                                      RUV::CDate const& signingDate)
{
    PDF::TBX::COutputDocument* const pOutput = GetOutputDocument();
    PDF::CFile* const pFile = pOutput->GetFile();
    PDF::CObjectPtr const pBlank = CreateBlankLayer();
    int const nRotation = GetPageRotation(pPage);

    // An existing field of some size keeps its rectangle and the appearance is fitted into
    // it; otherwise the appearance places the widget.
    PDF::CObjectPtr const pRect = pWidget->GetEntry("Rect");
    PDF::CRect field(0.0, 0.0, 0.0, 0.0);
    if (RUV::IsObjectAddress(pRect.get()) && pRect->IsArray())
        field = PDF::CRect(pRect);
    if (field.left != field.right && field.bottom != field.top) {
        m_pAppearance->FitIntoPredefinedField(field, nRotation);
    } else {
        PDF::CRect placed;
        if (!m_pAppearance->GetBoundingBox(pPage, placed)) {
            ReportLastError();
            return false;
        }
        pWidget->AddEntry("Rect", static_cast<PDF::CObjectPtr>(placed));
    }

    PDF::CRect rect;
    if (!m_pAppearance->GetRect(rect)) {
        ReportLastError();
        return false;
    }
    double const w = rect.right - rect.left;
    double const h = rect.top - rect.bottom;
    PDF::CRect const box(0.0, 0.0, w, h);

    // The drawing layer: every block in the appearance's order.
    RUV::CObjectPtr<PDF::TBX::CGroup> const pGroup(pOutput->CreateGroup(box, true, true));
    if (!pGroup || !RUV::IsObjectAddress(pGroup->GetGroupObject().get())) {
        ReportLastError();
        return false;
    }
    PDF::CColorSpace* pColorSpace = nullptr;
    {
        RUV::CObjectPtr<RUV::CMemoryStream> const pContent(new RUV::CMemoryStream(c_nDrawingCapacity, 0));
        RUV::CObjectPtr<PDF::TBX::CContentGenerator> const pGenerator(new PDF::TBX::CContentGenerator(
            RUV::CObjectPtr<PDF::TBX::CContent>(pGroup.get()), pContent.get(), false));
        pGenerator->Save();
        pColorSpace = pOutput->CreateAptDeviceColorSpace(1);
        PDF::CDate const date(signingDate);
        m_pAppearance->SetSignerPointers(m_pSignatureConfig.get(), &date, pOutput);
        RUV::CSize const size(w, h);
        PDF::CPage const page(pPage);
        for (RUV::CObjectPtr<CAppearanceBlock> const& pBlock : m_pAppearance->GetBlocks()) {
            if (!pBlock)
                continue;
            pBlock->Accommodate(size);
            // A block reports to the output's error context; one that left its reason in the
            // thread's last error instead has it reported here.
            delete RUV::IError::s_lastError.Take();
            if (!pBlock->OnCreateAppBlock(pGenerator.get(), pColorSpace, page, this)) {
                RUV::IError* const pError = RUV::IError::s_lastError.Take();
                if (pError && pError->GetCode() != 0) {
                    RUV::IError::s_lastError.Replace(pError);
                    ReportLastError();
                } else {
                    delete pError;
                }
                m_pAppearance->SetSignerPointers(m_pSignatureConfig.get(), nullptr, pOutput);
                return false;
            }
        }
        // The date lives only while the blocks draw.
        m_pAppearance->SetSignerPointers(m_pSignatureConfig.get(), nullptr, pOutput);
        pGenerator->Restore();
        if (!pGenerator->EndStream()) {
            ReportLastError();
            return false;
        }
    }

    KeepConformance(pGroup->GetGroupObject(), pPage, pColorSpace);

    PDF::CObjectPtr const pFrame = NewForm(pFile, c_szFrame, Box(w, h));
    pFrame->AddEntry("Resources", XObjectResources({{"n0", pBlank}, {"n2", pGroup->GetGroupObject()}}));
    PDF::CObjectPtr const pTop = NewForm(pFile, c_szTop, Box(w, h));
    pTop->AddEntry("Resources", XObjectResources({{"FRM", pFrame}}));
    // Turned by the page's rotation the other way, so that it stands upright as displayed.
    PDF::CTransformMatrix const matrix((360 - nRotation) % 360, box);
    pTop->AddEntry("Matrix", static_cast<PDF::CObjectPtr>(matrix));
    pWidget->AddEntry("AP", NormalAppearance(pTop));
    return true;
}

// A PDF/A output stays conforming: the drawing layer is a transparency group only when what
// it paints needs one (PDF/A-1 allows none at all), and a page that then shows transparency
// without an output intent gets the blending colour space it must have.
void CSigner::KeepConformance(PDF::CObjectPtr const& pDrawing, PDF::CObjectPtr const& pPage,
                              PDF::CColorSpace* pColorSpace)
{
    PDF::CDocument& document = *GetOutputDocument();
    PDF::CCompliance const& compliance = document.GetCompliance();
    if (!compliance.IsPDFA() || !Given(pDrawing))
        return;
    if (compliance.GetPDFAPart() == 1 || !PaintsTransparency(pDrawing->GetEntry("Resources"), 0)) {
        if (Given(pDrawing->GetEntry("Group")))
            pDrawing->DeleteEntry("Group");
        return;
    }
    if (!document.IsOutputIntentDetermined())
        document.DetermineOutputIntent();
    if (document.GetOutputIntentKind() != PDF::CDocument::eOutputIntentNone || !Given(pPage) ||
        !pPage->IsDictionary())
        return;
    PDF::CObjectPtr const pPageGroup = pPage->GetEntry("Group");
    if (!pColorSpace || (IsTransparencyGroup(pPageGroup) && Given(pPageGroup->GetEntry("CS"))))
        return;
    if (IsTransparencyGroup(pPageGroup)) {
        pPageGroup->AddEntry("CS", static_cast<PDF::CObjectPtr const&>(*pColorSpace));
        pPageGroup->SetDirty(true);
        pPage->SetDirty(true);
        return;
    }
    PDF::CObjectPtr const pGroup(new PDF::CDictionaryObject());
    pGroup->AddEntry("S", Name("Transparency"));
    pGroup->AddEntry("CS", static_cast<PDF::CObjectPtr const&>(*pColorSpace));
    pPage->AddEntry("Group", pGroup);
    pPage->SetDirty(true);
}

} // namespace PDFSIGN
