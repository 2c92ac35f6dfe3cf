// Developer extensions: the ISO extensions under "ISO_" and the raising of a developer
// prefix's version and level.
#include <rudadu/document/pdfextensions.h>

#include <rudadu/document/pdfdoc.h>

#include <cstdio>

namespace PDF {

namespace {

// One row holds what the private AddIsoExtension needs to write an extension; supporting another
// one takes a new row, not new code.
struct SIsoExtension {
    TPdfStandardExtensions eExtension;
    unsigned nMajor;
    unsigned nMinor;
    int nLevel;
    char const* szRevision;
};

// The revision of level 32001 has no leading colon, that of level 32002 has one.
SIsoExtension const c_aIsoExtensions[] = {
    {eIsoExtension32001, 2, 0, 32001, "2021"},
    {eIsoExtension32002, 2, 0, 32002, ":2021"},
};

CObjectPtr Name(char const* szName)
{
    return CObjectPtr(new CNameObject(szName));
}

CObjectPtr VersionName(RUV::CMajorMinorVersion const& version)
{
    // Two int values with a dot and the terminator need at most 24 characters, so 32 cannot be
    // exceeded. Version 2 and 0 gives the name "2.0".
    char szVersion[32];
    std::snprintf(szVersion, sizeof szVersion, "%d.%d", static_cast<int>(version.GetMajor()),
                  static_cast<int>(version.GetMinor()));
    return Name(szVersion);
}

// The base version of a developer-extensions dictionary; false when it does not parse.
bool ReadBaseVersion(CObjectPtr const& pExtension, unsigned& nMajor, unsigned& nMinor)
{
    char const* szVersion = pExtension->GetEntry("BaseVersion")->GetName();
    // Both numbers are required: "1.7" gives 1 and 7, while "2" gives false although nMajor is
    // already set. The numbers count only when the result is true.
    return szVersion && std::sscanf(szVersion, "%u.%u", &nMajor, &nMinor) == 2;
}

// A missing level and one that is no integer both give -1, below any level from 0 up.
int ReadLevel(CObjectPtr const& pExtension)
{
    CObjectPtr const pLevel = pExtension->GetEntry("ExtensionLevel");
    return pLevel->IsInteger() ? pLevel->GetIntegerValue() : -1;
}

// Whether the element orders after a dictionary of the version and level; an element
// whose version does not parse orders after nothing.
bool OrdersAfter(CObjectPtr const& pElement, unsigned nMajor, unsigned nMinor, int nLevel)
{
    unsigned nElementMajor = 0;
    unsigned nElementMinor = 0;
    if (!ReadBaseVersion(pElement, nElementMajor, nElementMinor))
        return false;
    // Major, minor and level are compared in that order, and the first difference decides. Against
    // 2.0 with level 32001, an element 1.7 orders before whatever its level, and 2.0 with level
    // 32002 orders after. Equal ones do not order after.
    if (nElementMajor != nMajor)
        return nElementMajor > nMajor;
    if (nElementMinor != nMinor)
        return nElementMinor > nMinor;
    return ReadLevel(pElement) > nLevel;
}

// A direct dictionary changed inside the catalog: the catalog must be written again.
void MarkChanged(CObjectPtr const& pExtensions, CObjectPtr const& pCatalog)
{
    // An indirect "Extensions" is an object of its own and can be written without the catalog; a
    // direct one exists only as part of the catalog.
    if (pExtensions->IsReference())
        pExtensions->SetDirty(true);
    else
        pCatalog->SetDirty(true);
}

// The catalog's "Extensions", a new direct dictionary when there is none.
CObjectPtr ExtensionsOf(CObjectPtr const& pCatalog)
{
    CObjectPtr pExtensions = pCatalog->GetEntry("Extensions");
    // Anything that is no dictionary, also a wrong type, is replaced. The new one is direct, so
    // the caller has to call MarkChanged for it to be written.
    if (!pExtensions->IsDictionary()) {
        pExtensions = new CDictionaryObject();
        pExtensions->AddEntry("Type", Name("Extensions"));
        pCatalog->AddEntry("Extensions", pExtensions);
    }
    return pExtensions;
}

} // namespace

CObjectPtr CStandardExtensions::GetExtensions()
{
    if (!m_pDocument)
        return CObjectPtr();
    return m_pDocument->GetCatalog()->GetEntry("Extensions");
}

// An extension without a row in the table is ignored.
void CStandardExtensions::AddIsoExtension(TPdfStandardExtensions eExtension)
{
    for (SIsoExtension const& extension : c_aIsoExtensions) {
        if (extension.eExtension == eExtension) {
            // The enumerator itself is passed as the number, which the other overload puts into
            // the URL, so its value has to be the number of the standard.
            AddIsoExtension(extension.eExtension, RUV::CMajorMinorVersion(extension.nMajor, extension.nMinor),
                            extension.nLevel, extension.szRevision);
            return;
        }
    }
}

bool CStandardExtensions::IsEqual(CObjectPtr const& pExtension, RUV::CMajorMinorVersion const& version, int nLevel)
{
    unsigned nMajor = 0;
    unsigned nMinor = 0;
    if (!ReadBaseVersion(pExtension, nMajor, nMinor) || nMajor != version.GetMajor() || nMinor != version.GetMinor())
        return false;
    CObjectPtr const pLevel = pExtension->GetEntry("ExtensionLevel");
    // Stricter than ReadLevel: -1 matches only a dictionary without any level, and a level of a
    // wrong type matches nothing.
    if (pLevel->IsInteger())
        return pLevel->GetIntegerValue() == nLevel;
    return !RUV::IsObjectAddress(pLevel.get()) && nLevel == -1;
}

bool CStandardExtensions::ExistsIsoExtension(RUV::CMajorMinorVersion const& version, int nLevel)
{
    CObjectPtr const pIso = GetExtensions()->GetEntry("ISO_");
    if (!RUV::IsObjectAddress(pIso.get()))
        return false;
    // "ISO_" holds either one dictionary or an array of them, and both forms are searched.
    if (!pIso->IsArray())
        return IsEqual(pIso, version, nLevel);
    for (int i = 0; i < pIso->GetSize(); ++i)
        if (IsEqual(pIso->GetAt(i), version, nLevel))
            return true;
    return false;
}

void CStandardExtensions::AddIsoExtension(int nNumber, RUV::CMajorMinorVersion const& version, int nLevel,
                                          char const* szRevision)
{
    if (!m_pDocument || !m_pDocument->IsOpen())
        return;
    // An extension of a version needs that version at least.
    m_pDocument->SetMinimalVersion(static_cast<int>(version.GetMajor()), static_cast<int>(version.GetMinor()));
    // Tested after the version was raised, so the document gets its minimal version even if the
    // extension is already listed. Adding the same one twice changes nothing more.
    if (ExistsIsoExtension(version, nLevel))
        return;
    CObjectPtr const pCatalog = m_pDocument->GetCatalog();

    CObjectPtr const pNew(new CDictionaryObject());
    pNew->AddEntry("BaseVersion", VersionName(version));
    pNew->AddEntry("ExtensionLevel", CObjectPtr(new CIntegerObject(nLevel)));
    pNew->AddEntry("ExtensionRevision", CObjectPtr(new CStringObject(CTextString(szRevision))));
    pNew->AddEntry("Type", Name("DeveloperExtensions"));
    char szUrl[128];
    std::snprintf(szUrl, sizeof szUrl, "https://www.iso.org/standard/%d.html", nNumber);
    pNew->AddEntry("URL", CObjectPtr(new CStringObject(CTextString(szUrl))));

    CObjectPtr const pExtensions = ExtensionsOf(pCatalog);
    CObjectPtr const pIso = pExtensions->GetEntry("ISO_");
    unsigned const nMajor = version.GetMajor();
    unsigned const nMinor = version.GetMinor();
    if (!RUV::IsObjectAddress(pIso.get())) {
        pExtensions->AddEntry("ISO_", pNew);
    } else if (pIso->IsArray()) {
        // Keeps an ordered array ordered by inserting before the first element that orders after
        // the new one. With levels 32001 and 32003 of version 2.0, level 32002 goes to index 1.
        // Equal elements and those without a readable version are passed over; if none orders
        // after, the new one goes to the end.
        int nAt = 0;
        int const nSize = pIso->GetSize();
        while (nAt < nSize && !OrdersAfter(pIso->GetAt(nAt), nMajor, nMinor, nLevel))
            ++nAt;
        // Insert opens the slot and SetAt fills it, so the following elements move up instead of
        // being overwritten.
        pIso->Insert(nAt);
        pIso->SetAt(nAt, pNew);
        // An indirect array is stored by itself. Neither "Extensions" nor the catalog changed, so
        // marking them is skipped.
        if (pIso->IsReference()) {
            pIso->Store(true);
            return;
        }
    } else {
        // The single dictionary becomes an array of two in the same order as above, and the
        // existing one is kept as an element. With 32002 present and 32001 added, the new one
        // comes first.
        CObjectPtr const pPair(new CArrayObject());
        bool const bNewFirst = OrdersAfter(pIso, nMajor, nMinor, nLevel);
        pPair->Add(bNewFirst ? pNew : pIso);
        pPair->Add(bNewFirst ? pIso : pNew);
        pExtensions->AddEntry("ISO_", pPair);
    }
    MarkChanged(pExtensions, pCatalog);
}

bool CStandardExtensions::Store()
{
    CObjectPtr const pExtensions = m_pDocument ? m_pDocument->GetCatalog()->GetEntry("Extensions") : CObjectPtr();
    // Only an indirect dictionary is stored here. A direct one goes out with the catalog, which
    // MarkChanged has marked.
    if (pExtensions->IsReference())
        pExtensions->Store(true);
    return true;
}

// ---------------------------------------------------------------------------------------

void CDocument::SetMinimalExtensionLevel(char const* szPrefix, RUV::CMajorMinorVersion const& version, int nLevel)
{
    SetMinimalVersion(static_cast<int>(version.GetMajor()), static_cast<int>(version.GetMinor()));
    if (!IsOpen() || !szPrefix)
        return;
    CObjectPtr const pExtensions = ExtensionsOf(m_catalog);
    CObjectPtr pEntry = pExtensions->GetEntry(szPrefix);
    if (!RUV::IsObjectAddress(pEntry.get())) {
        pEntry = new CDictionaryObject();
        pExtensions->AddEntry(szPrefix, pEntry);
    }

    bool bWritten = false;
    unsigned nMajor = 0;
    unsigned nMinor = 0;
    // Versions are only ever raised, and one that does not parse counts as too low. 1.7 becomes
    // 2.0 when 2.0 is asked for, but 2.0 stays when 1.7 is.
    if (!ReadBaseVersion(pEntry, nMajor, nMinor) || nMajor < version.GetMajor() ||
        (nMajor == version.GetMajor() && nMinor < version.GetMinor())) {
        pEntry->AddEntry("BaseVersion", VersionName(version));
        bWritten = true;
    }
    // Compared independently of the version: an entry 2.0 with level 5, asked for 1.7 and level 8,
    // ends as 2.0 with level 8.
    if (ReadLevel(pEntry) < nLevel) {
        pEntry->AddEntry("ExtensionLevel", CObjectPtr(new CIntegerObject(nLevel)));
        bWritten = true;
    }
    // A newly added entry has no version yet, so it always counts as written and its holder is
    // marked. An indirect entry is an object of its own, and its holder need not be written for
    // it.
    if (bWritten && !pEntry->IsReference())
        MarkChanged(pExtensions, m_catalog);
}

} // namespace PDF
