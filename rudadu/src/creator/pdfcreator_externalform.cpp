// Form XObjects whose appearance comes from outside the document: reference XObjects
// (a page of another file), PostScript XObjects and forms whose data lies in an outside
// file. Each is a new stream object, written with the document.
#include <rudadu/creator/pdfcreator.h>

#include <duzuru/core/ruvstream.h>

namespace PDF {

namespace {

// The form's head: Type and Subtype. The stream data is set first, since
// setting it drops the entries that described earlier data (F among them).
CObjectPtr NewForm(CFile* pFile, char const* szSubtype, TByteStream* pData, char const* szFilter)
{
    if (!pFile)
        return CObjectPtr();
    CObjectPtr const pForm = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pForm.get()))
        return CObjectPtr();
    pForm->Encode(pData, szFilter, CObjectPtr());
    pForm->AddEntry("Type", CObjectPtr(new CNameObject("XObject")));
    pForm->AddEntry("Subtype", CObjectPtr(new CNameObject(szSubtype)));
    return pForm;
}

void AddBox(CObjectPtr const& pForm, CRect const& box)
{
    pForm->AddEntry("FormType", CObjectPtr(new CIntegerObject(1)));
    pForm->AddEntry("BBox", static_cast<CObjectPtr>(box));
}

// One space: a reader that cannot reach the outside content paints nothing.
RUV::CObjectPtr<RUV::CMemoryStream> OneSpace()
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pSpace(new RUV::CMemoryStream(0UL, 8192UL));
    unsigned char const space = 0x20;
    pSpace->WriteAll(&space, 1);
    pSpace->Seek(0);
    return pSpace;
}

} // namespace

CObjectPtr CCreator::CreateReferenceForm(CRect const& box, CObjectPtr const& pFileSpec, int nPage)
{
    auto const pSpace = OneSpace();
    CObjectPtr const pForm = NewForm(GetFile(), "Form", pSpace.get(), nullptr);
    if (!RUV::IsObjectAddress(pForm.get()))
        return CObjectPtr();
    AddBox(pForm, box);
    CObjectPtr const pRef(new CDictionaryObject());
    pRef->AddEntry("F", pFileSpec);
    pRef->AddEntry("Page", CObjectPtr(new CIntegerObject(nPage)));
    pForm->AddEntry("Ref", pRef);
    return pForm;
}

CObjectPtr CCreator::CreatePostScriptForm(CRect const& box, RUV::IBasicStream<unsigned char>* pPostScript,
                                          CObjectPtr const& pLevel1, bool bForm)
{
    CByteStreamPtr pData(pPostScript);
    if (!RUV::IsObjectAddress(pPostScript))
        pData = new RUV::CMemoryStream(0UL, 8192UL);
    CObjectPtr const pForm = NewForm(GetFile(), bForm ? "Form" : "PS", pData.get(), "FlateDecode");
    if (!RUV::IsObjectAddress(pForm.get()))
        return CObjectPtr();
    if (bForm)
        pForm->AddEntry("Subtype2", CObjectPtr(new CNameObject("PS")));
    AddBox(pForm, box);
    if (RUV::IsObjectAddress(pLevel1.get()))
        pForm->AddEntry("Level1", pLevel1);
    return pForm;
}

CObjectPtr CCreator::CreateFormFromFile(CRect const& box, CObjectPtr const& pFileSpec, char const* szFilter,
                                        CObjectPtr const& pDecodeParms)
{
    auto const pSpace = OneSpace();
    CObjectPtr const pForm = NewForm(GetFile(), "Form", pSpace.get(), nullptr);
    if (!RUV::IsObjectAddress(pForm.get()))
        return CObjectPtr();
    AddBox(pForm, box);
    pForm->AddEntry("F", pFileSpec);
    if (szFilter)
        pForm->AddEntry("FFilter", CObjectPtr(new CNameObject(szFilter)));
    if (RUV::IsObjectAddress(pDecodeParms.get()))
        pForm->AddEntry("FDecodeParms", pDecodeParms);
    return pForm;
}

} // namespace PDF
