// Copies of a document with the annotations of FDF and XFDF files imported page by page,
// and copies that keep a selection of each page's own annotations.
//
// Both copiers build each output page the same way: the inherited boxes and resources
// looked up through the page's parents, the rotation, then every other entry. The
// page's annotation array is never copied as it stands: its copy could already be
// written (the copier stores each finished object at once), so the output page gets a
// new direct array of the copied annotations, which the merger then changes freely.
#include <rudadu/fdf/fdffile.h>

#include <rudadu/copy/pdfcopy.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>

#include <cstring>
#include <string>
#include <vector>

namespace FDF {

namespace {

using TDocumentCopier = PDF::CDocumentCopierT<PDF::CObjectCopier>;

int NormalisedRotation(long long nDegrees)
{
    long long n = nDegrees % 360;
    if (n < 0)
        n += 360;
    return static_cast<int>(n);
}

// The value of an indirect object, the object itself otherwise.
PDF::CObjectPtr Resolved(PDF::CObjectPtr const& pObject)
{
    if (RUV::IsObjectAddress(pObject.get()) && pObject->IsReference())
        return pObject->GetValueObject();
    return pObject;
}

// The decoded text of the annotation's NM; empty without one.
PDF::CTextString NameOf(PDF::CObjectPtr const& pAnnot)
{
    PDF::CObjectPtr const pName = pAnnot->GetEntry("NM");
    if (!RUV::IsObjectAddress(pName.get()) || !pName->IsString())
        return PDF::CTextString();
    return PDF::CTextString(pName->GetStringValue());
}

bool SameObject(PDF::CObjectPtr const& pFirst, PDF::CObjectPtr const& pSecond)
{
    if (!RUV::IsObjectAddress(pFirst.get()) || !RUV::IsObjectAddress(pSecond.get()))
        return false;
    if (pFirst.get() == pSecond.get())
        return true;
    int const nFirst = pFirst->GetObjNumber();
    return nFirst > 0 && nFirst == pSecond->GetObjNumber() && pFirst->GetFile() == pSecond->GetFile();
}

// One output page under construction.
struct SPage {
    PDF::CPage input;
    PDF::CPage output;
    // The input page's annotation array (resolved), empty without one.
    PDF::CObjectPtr pSourceAnnots;
};

// Steps shared by both copiers: the new page for input page n with the inherited
// entries, the rotation and every other entry but Annots. copyValue copies one entry
// value through the copier's hooks; B goes through the bead copier so that the rings
// match the ones the catalog's threads get.
template <class TCopyValue>
bool BeginPage(TDocumentCopier& copier, int nPage, SPage& page, TCopyValue const& copyValue)
{
    PDF::CDocument* const pInput = copier.GetInputDocument();
    PDF::CDocument* const pOutput = copier.GetOutputDocument();
    page.input = pInput->GetPage(nPage);
    PDF::CObjectPtr const& pInputPage = page.input;
    if (!RUV::IsObjectAddress(pInputPage.get()) || !pInputPage->IsDictionary())
        return false;
    page.output = pOutput->CreatePage(page.input);
    PDF::CObjectPtr const& pOutputPage = page.output;
    if (!RUV::IsObjectAddress(pOutputPage.get()))
        return false;

    for (char const* szKey : {"CropBox", "MediaBox", "Resources"}) {
        PDF::CObjectPtr const pValue = page.input.GetAttribute(szKey);
        if (RUV::IsObjectAddress(pValue.get()))
            pOutputPage->AddEntry(szKey, copyValue(szKey, pValue));
    }
    PDF::CObjectPtr const pRotate = page.input.GetAttribute("Rotate");
    if (RUV::IsObjectAddress(pRotate.get()) && pRotate->IsNumber()) {
        int const nRotation = NormalisedRotation(pRotate->GetIntegerValue());
        if (nRotation != 0)
            pOutputPage->AddEntry("Rotate", PDF::CObjectPtr(new PDF::CIntegerObject(nRotation)));
    }

    PDF::CObject* const p = pInputPage.operator->();
    std::string key;
    for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i)) {
        char const* const szKey = p->GetKey(i);
        if (!szKey)
            continue;
        key.assign(szKey);
        if (key == "CropBox" || key == "MediaBox" || key == "Parent" || key == "Resources" || key == "Rotate" ||
            key == "Type")
            continue;
        PDF::CObjectPtr const pValue = p->GetValue(i);
        if (key == "Annots") {
            PDF::CObjectPtr const pAnnots = Resolved(pValue);
            if (RUV::IsObjectAddress(pAnnots.get()) && pAnnots->IsArray())
                page.pSourceAnnots = pAnnots;
            continue;
        }
        if (key == "B") {
            PDF::CObjectPtr const pBeads(new PDF::CArrayObject());
            PDF::CListCopier beads(pInput->GetFile(), pOutput->GetFile(), PDF::eObjStmCategoryNone);
            PDF::CObjectPtr const pArray = Resolved(pValue);
            if (RUV::IsObjectAddress(pArray.get()) && pArray->IsArray()) {
                int const nBeads = pArray->GetSize();
                for (int j = 0; j < nBeads; ++j)
                    pBeads->Add(beads.CopyBeads(pArray->GetAt(j)));
            }
            pOutputPage->AddEntry("B", pBeads);
            continue;
        }
        pOutputPage->AddEntry(key.c_str(), copyValue(key.c_str(), pValue));
    }
    return true;
}

// Step 12: the page goes to the end of the output page tree and both page objects may
// drop their values.
bool EndPage(TDocumentCopier& copier, SPage& page)
{
    bool const bAdded = copier.GetOutputDocument()->AddPage(page.output);
    PDF::CObjectPtr const pInputPage = page.input;
    PDF::CObjectPtr const pOutputPage = page.output;
    pInputPage->Unload();
    pOutputPage->Unload();
    return bAdded;
}

// What the merger knows of one of the first N entries of a page's annotation array: the
// annotation's name and its pop-up, both of the version that stands there now.
struct SEntry {
    PDF::CTextString name;
    PDF::CObjectPtr pPopup;
};

} // namespace

// ---------------------------------------------------------------------------------------
// The merger

CMerger::CMerger(RUV::IErrorContext* pErrorContext, RUV::CObjectArray<CFile*> const& files)
    : CDocumentCopierT(pErrorContext), m_files(files)
{
}

CMerger::CMerger(PDF::CDocument* pInput, PDF::CDocument* pOutput, RUV::CObjectArray<CFile*> const& files)
    : CDocumentCopierT(pInput, pOutput), m_files(files)
{
}

CMerger::~CMerger()
{
    for (int i = 0; i < m_files.size(); ++i) {
        if (CFile* const pFile = m_files[i])
            pFile->Close();
    }
}

bool CMerger::SaveAs(PDF::CByteStreamPtr const& pStream, TOriginMap* pOrigins)
{
    m_pOrigins = pOrigins;
    return CDocumentCopierT::SaveAs(pStream, PDF::CTextString(), PDF::CTextString(), -1, 128, PDF::CString(),
                                    PDF::CString());
}

bool CMerger::OnCopyPage(int nPage)
{
    if (!Bind())
        return false;
    SPage page;
    auto const copyValue = [this](char const* szKey, PDF::CObjectPtr const& pValue) {
        return OnDictionaryElement(szKey, pValue);
    };
    if (!BeginPage(*this, nPage, page, copyValue))
        return false;
    PDF::CObjectPtr const& pPage = page.output;
    PDF::CDocument* const pOutput = GetOutputDocument();

    // The page's own annotations, copied in order into a new array.
    PDF::CObjectPtr pAnnots;
    std::vector<SEntry> entries;
    if (RUV::IsObjectAddress(page.pSourceAnnots.get())) {
        pAnnots = new PDF::CArrayObject();
        int const nSource = page.pSourceAnnots->GetSize();
        for (int i = 0; i < nSource; ++i) {
            PDF::CObjectPtr const pSource = page.pSourceAnnots->GetAt(i);
            // Name and pop-up are read from the source: the copy may be written already.
            // The source's value is held across its copy, which unloads it, so that it is
            // read from the file once.
            SEntry entry;
            PDF::CObjectPtr pSourcePopup;
            PDF::CObjectPtr const pValue = Resolved(pSource);
            if (RUV::IsObjectAddress(pValue.get()) && pValue->IsDictionary()) {
                entry.name = NameOf(pValue);
                pSourcePopup = pValue->GetEntry("Popup");
            }
            PDF::CObjectPtr const pCopy = OnArrayElement(i, pSource);
            pAnnots->Add(pCopy);
            if (RUV::IsObjectAddress(pSourcePopup.get()) && pSourcePopup->IsReference())
                entry.pPopup = Traverse(pSourcePopup);
            if (m_pOrigins) {
                if (RUV::IsObjectAddress(pCopy.get()) && pCopy->GetObjNumber() > 0)
                    m_pOrigins->AddEntry(pCopy->GetObjNumber(), 0L);
                if (RUV::IsObjectAddress(entry.pPopup.get()) && entry.pPopup->GetObjNumber() > 0)
                    m_pOrigins->AddEntry(entry.pPopup->GetObjNumber(), 0L);
            }
            entries.push_back(std::move(entry));
        }
        pPage->AddEntry("Annots", pAnnots);
    }
    // Only the page's own entries are searched for names: an import appended here is
    // never replaced, while one that took an input annotation's place can be.
    int nSearched = static_cast<int>(entries.size());

    auto const enter = [this](PDF::CObjectPtr const& pObject, long nOrigin) {
        if (m_pOrigins && RUV::IsObjectAddress(pObject.get()) && pObject->GetObjNumber() > 0)
            m_pOrigins->AddEntry(pObject->GetObjNumber(), nOrigin);
    };
    auto const leave = [this](PDF::CObjectPtr const& pObject) {
        if (m_pOrigins && RUV::IsObjectAddress(pObject.get()) && pObject->GetObjNumber() > 0)
            m_pOrigins->Delete(pObject->GetObjNumber());
    };
    auto const append = [&](PDF::CObjectPtr const& pObject) {
        if (!RUV::IsObjectAddress(pAnnots.get())) {
            pAnnots = new PDF::CArrayObject();
            pPage->AddEntry("Annots", pAnnots);
        }
        pAnnots->Add(pObject);
    };

    long nOrigin = 2;
    for (int f = 0; f < m_files.size(); ++f, ++nOrigin) {
        CFile* const pFile = m_files[f];
        if (!RUV::IsObjectAddress(pFile))
            continue;
        RUV::CObjectArray<PDF::CObject*> imports;
        // The annotations an XFDF file made stay registered with the output while the
        // page is merged: the appearance below is made on them, not on a fresh read of
        // each dictionary.
        TMadeAnnotations made;
        pFile->CopyAnnotsForPage(nPage, pOutput, imports, &made);
        for (int k = 0; k < imports.size(); ++k) {
            PDF::CObjectPtr const pImport(imports[k]);
            if (!RUV::IsObjectAddress(pImport.get()) || !pImport->IsDictionary())
                continue;

            // Markup imports without an appearance get one.
            if (pImport->GetIndex("AP") < 0) {
                RUV::CObjectPtr<PDF::CAnnotation> const pAnnotation(
                    PDF::CAnnotation::Create(pImport.get(), pOutput));
                if (!RUV::IsObjectAddress(pAnnotation.get())) {
                    RUV_LOG_ERROR("Failed to create annotation for annotation object {:d} on page {:d}",
                                  pImport->GetObjNumber(), nPage);
                } else if (pAnnotation->IsMarkup()) {
                    if (pAnnotation->CreateAppearance(PDF::eAnnotAPNormal, nullptr, true)) {
                        pAnnotation->Store(pOutput);
                    } else {
                        PDF::CObject* const pObject = pAnnotation->GetObject();
                        RUV_LOG_ERROR("Failed to create annotation appearance for annotation object {:d} on page {:d}",
                                      RUV::IsObjectAddress(pObject) ? pObject->GetObjNumber() : 0, nPage);
                    }
                }
            }

            // The page link: P to the new page, no FDF Page number, on the pop-up too.
            PDF::CObjectPtr const pPopupEntry = pImport->GetEntry("Popup");
            PDF::CObjectPtr pPopup;
            if (RUV::IsObjectAddress(pPopupEntry.get()) && pPopupEntry->IsReference() &&
                Resolved(pPopupEntry)->IsDictionary())
                pPopup = pPopupEntry;
            pImport->DeleteEntry("Page");
            pImport->AddEntry("P", pPage);
            enter(pImport, nOrigin);
            if (RUV::IsObjectAddress(pPopup.get())) {
                pPopup->DeleteEntry("Page");
                pPopup->AddEntry("P", pPage);
                enter(pPopup, nOrigin);
            }

            PDF::CTextString const name = NameOf(pImport);
            int nMatch = -1;
            if (!name.IsEmpty()) {
                for (int j = 0; j < nSearched; ++j) {
                    if (entries[static_cast<size_t>(j)].name == name) {
                        nMatch = j;
                        break;
                    }
                }
            }
            if (nMatch >= 0) {
                SEntry& entry = entries[static_cast<size_t>(nMatch)];
                leave(pAnnots->GetAt(nMatch));
                PDF::CObjectPtr const pOldPopup = entry.pPopup;
                pAnnots->SetAt(nMatch, pImport);
                entry.pPopup = pPopup;
                int nOldPopup = -1;
                if (RUV::IsObjectAddress(pOldPopup.get())) {
                    for (int i = 0; i < nSearched; ++i) {
                        if (i != nMatch && SameObject(pAnnots->GetAt(i), pOldPopup)) {
                            nOldPopup = i;
                            break;
                        }
                    }
                }
                if (nOldPopup >= 0) {
                    leave(pOldPopup);
                    if (RUV::IsObjectAddress(pPopup.get())) {
                        pAnnots->SetAt(nOldPopup, pPopup);
                        entries[static_cast<size_t>(nOldPopup)] = SEntry();
                    } else {
                        // The removed pop-up's place leaves the searched range with it,
                        // so an appended import never moves into that range.
                        pAnnots->Delete(nOldPopup);
                        entries.erase(entries.begin() + nOldPopup);
                        --nSearched;
                    }
                } else if (RUV::IsObjectAddress(pPopup.get())) {
                    append(pPopup);
                }
            } else {
                append(pImport);
                if (RUV::IsObjectAddress(pPopup.get()))
                    append(pPopup);
            }

            // Written once complete; the page itself is locked until it is added, so
            // the reference to it waits.
            pImport->Store(true);
            if (RUV::IsObjectAddress(pPopup.get()))
                pPopup->Store(true);
        }
    }
    return EndPage(*this, page);
}

// ---------------------------------------------------------------------------------------
// The copier with a selection

CDocumentCopier::CDocumentCopier(PDF::CDocument* pInput, PDF::CDocument* pOutput)
    : CDocumentCopierT(pInput, pOutput)
{
}

CDocumentCopier::~CDocumentCopier() = default;

bool CDocumentCopier::OnCopyPage(int nPage)
{
    if (!Bind())
        return false;
    SPage page;
    auto const copyValue = [this](char const* szKey, PDF::CObjectPtr const& pValue) {
        return OnDictionaryElement(szKey, pValue);
    };
    if (!BeginPage(*this, nPage, page, copyValue))
        return false;

    RUV::CBasicArray<int> const* pKeep = nullptr;
    bool bCopy = true;
    if (m_pSelection) {
        pKeep = m_pSelection->GetEntry(nPage);
        bCopy = pKeep != nullptr;
    }
    if (bCopy && RUV::IsObjectAddress(page.pSourceAnnots.get())) {
        PDF::CObjectPtr const pAnnots(new PDF::CArrayObject());
        int const nSource = page.pSourceAnnots->GetSize();
        for (int i = 0; i < nSource; ++i) {
            if (pKeep) {
                bool bListed = false;
                for (int j = 0; j < pKeep->size() && !bListed; ++j)
                    bListed = (*pKeep)[j] == i;
                if (!bListed)
                    continue;
            }
            pAnnots->Add(OnArrayElement(i, page.pSourceAnnots->GetAt(i)));
        }
        if (pAnnots->GetSize() > 0) {
            PDF::CObjectPtr const& pPage = page.output;
            pPage->AddEntry("Annots", pAnnots);
        }
    }
    return EndPage(*this, page);
}

} // namespace FDF
