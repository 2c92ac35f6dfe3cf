// The maker's private data in a document: the catalog's page-piece entry "Vorlex AG" with
// its "Private" dictionary, which holds the stamp registry "Stamps" and the font registry
// "Fonts". Reading it changes nothing; creating it adds only what is missing.
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/system/ruvdate.h>

namespace PDF {

namespace {

// The page-piece key of the maker; a PDF name with a space.
constexpr char c_szMaker[] = "Vorlex AG";

bool IsSet(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

bool IsDictionary(CObjectPtr const& p)
{
    return IsSet(p) && p->IsDictionary();
}

// The dictionary under the key, or empty when it is missing or of another kind.
CObjectPtr Dictionary(CObjectPtr const& pHolder, char const* szKey)
{
    if (!IsDictionary(pHolder))
        return CObjectPtr();
    CObjectPtr const pValue = pHolder->GetEntry(szKey);
    return IsDictionary(pValue) ? pValue : CObjectPtr();
}

// A changed indirect object is written again; a direct one goes with its holder.
void MarkChanged(CObjectPtr const& pObject)
{
    if (IsSet(pObject) && pObject->IsReference())
        pObject->SetDirty(true);
}

// A new empty dictionary as an indirect object of the file, or empty.
CObjectPtr NewIndirectDictionary(CFile* pFile)
{
    CObjectPtr const pObject = pFile->CreateObject(0, 0, 9);
    if (!IsSet(pObject))
        return CObjectPtr();
    pObject->SetValueObject(CObjectPtr(new CDictionaryObject()));
    return pObject;
}

} // namespace

void GetPrivate(CDocument* pDocument, CObjectPtr& pPrivate, CObjectPtr& pStamps, CObjectPtr& pFonts)
{
    pPrivate = CObjectPtr();
    pStamps = CObjectPtr();
    pFonts = CObjectPtr();
    if (!pDocument)
        return;
    CObjectPtr const pData = Dictionary(Dictionary(pDocument->GetCatalog(), "PieceInfo"), c_szMaker);
    pPrivate = Dictionary(pData, "Private");
    if (!IsSet(pPrivate))
        return;
    pStamps = Dictionary(pPrivate, "Stamps");
    pFonts = Dictionary(pPrivate, "Fonts");
}

void CreatePrivate(CFile* pFile, CObjectPtr& pPrivate, CObjectPtr& pStamps, CObjectPtr& pFonts)
{
    pPrivate = CObjectPtr();
    pStamps = CObjectPtr();
    pFonts = CObjectPtr();
    if (!pFile)
        return;
    CObjectPtr const pCatalog = pFile->GetRootObject();
    if (!IsDictionary(pCatalog))
        return;

    // A value of the wrong kind at any step counts as missing: the path must end in
    // dictionaries for the registries to be usable.
    CObjectPtr pPieceInfo = Dictionary(pCatalog, "PieceInfo");
    if (!IsSet(pPieceInfo)) {
        pPieceInfo = CObjectPtr(new CDictionaryObject());
        pCatalog->AddEntry("PieceInfo", pPieceInfo);
        MarkChanged(pCatalog);
    }
    CObjectPtr pData = Dictionary(pPieceInfo, c_szMaker);
    if (!IsSet(pData)) {
        pData = NewIndirectDictionary(pFile);
        if (!IsSet(pData))
            return;
        pPieceInfo->AddEntry(c_szMaker, pData);
        MarkChanged(pPieceInfo);
    }
    CObjectPtr pPrivateDict = Dictionary(pData, "Private");
    if (!IsSet(pPrivateDict)) {
        pPrivateDict = CObjectPtr(new CDictionaryObject());
        pData->AddEntry("Private", pPrivateDict);
        MarkChanged(pData);
    }
    pPrivate = pPrivateDict;

    pStamps = Dictionary(pPrivateDict, "Stamps");
    if (!IsSet(pStamps)) {
        pStamps = NewIndirectDictionary(pFile);
        if (IsSet(pStamps)) {
            // Kept in memory until the owner has filled it.
            pStamps->Lock();
            pPrivateDict->AddEntry("Stamps", pStamps);
            RUV::CDate now;
            now.SetLocalTime(nullptr, 0x3FF);
            pData->AddEntry("LastModified", CObjectPtr(CDate(now)));
            MarkChanged(pData);
        }
    }
    pFonts = Dictionary(pPrivateDict, "Fonts");
    if (!IsSet(pFonts)) {
        pFonts = NewIndirectDictionary(pFile);
        if (IsSet(pFonts)) {
            pFonts->Lock();
            pPrivateDict->AddEntry("Fonts", pFonts);
            MarkChanged(pData);
        }
    }
}

} // namespace PDF
