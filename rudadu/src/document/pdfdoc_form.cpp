// New form XObjects: the empty canvas on which appearance and stamp generators draw.
#include <rudadu/document/pdfdoc.h>

#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvstream.h>

namespace PDF {

CObjectPtr CDocument::CreateForm(CRect const& box)
{
    if (!m_pFile)
        return CObjectPtr();
    CObjectPtr const pForm = m_pFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pForm.get()))
        return CObjectPtr();
    pForm->AddEntry("Type", CObjectPtr(new CNameObject("XObject")));
    pForm->AddEntry("Subtype", CObjectPtr(new CNameObject("Form")));
    pForm->AddEntry("FormType", CObjectPtr(new CIntegerObject(1)));
    pForm->AddEntry("BBox", static_cast<CObjectPtr>(box));
    // One space keeps the form valid while nothing is drawn on it; drawing replaces the
    // data through an encode filter.
    RUV::CObjectPtr<RUV::CMemoryStream> const pData(new RUV::CMemoryStream(0UL, 8192UL));
    unsigned char const space = 0x20;
    pData->WriteAll(&space, 1);
    pData->Seek(0);
    pForm->Encode(pData.get(), nullptr, CObjectPtr());
    return pForm;
}

} // namespace PDF
