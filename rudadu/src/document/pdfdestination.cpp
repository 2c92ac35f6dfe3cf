// Destinations: the view of an explicit destination array, and the document's
// resolution of destination references through "Dests" and the "Names" tree.
#include <rudadu/document/pdfdestination.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfnametree.h>
#include <rudadu/document/pdfpagetree.h>

#include <cstring>
#include <string>
#include <string_view>

namespace PDF {

namespace {

// Element indexes of left, bottom, right, top and zoom per fit type; -1 for none.
struct SFitType {
    char const* szName;
    int aIndex[5];
};

constexpr SFitType c_aFitTypes[] = {
    {"XYZ", {2, -1, -1, 3, 4}},   {"Fit", {-1, -1, -1, -1, -1}},  {"FitH", {-1, -1, -1, 2, -1}},
    {"FitV", {2, -1, -1, -1, -1}}, {"FitR", {2, 3, 4, 5, -1}},      {"FitB", {-1, -1, -1, -1, -1}},
    {"FitBH", {-1, -1, -1, 2, -1}}, {"FitBV", {2, -1, -1, -1, -1}},
};

} // namespace

CDestination::~CDestination() = default;

CObjectPtr CDestination::GetPage() const
{
    return (*this)->GetAt(0);
}

int CDestination::GetPage(CDocument* pDocument) const
{
    if (!(*this)->IsArray() || (*this)->GetSize() < 1)
        return 1;
    CObjectPtr const pPage = (*this)->GetAt(0);
    if (pPage->IsReference()) {
        CBTree* pTree = pDocument ? pDocument->GetPageTree() : nullptr;
        return pTree ? pTree->GetPage(pPage) : 0;
    }
    int const nIndex = pPage->GetIntegerValue();
    return nIndex < 2147483647 ? nIndex + 1 : nIndex;
}

char const* CDestination::GetType() const
{
    return (*this)->GetAt(1)->GetName();
}

CObjectPtr CDestination::GetParameter(TParameter parameter) const
{
    char const* szType = GetType();
    if (!szType)
        return CObjectPtr();
    for (SFitType const& type : c_aFitTypes) {
        if (std::strcmp(type.szName, szType) != 0)
            continue;
        int const nIndex = type.aIndex[parameter];
        return nIndex < 0 ? CObjectPtr() : (*this)->GetAt(nIndex);
    }
    return CObjectPtr();
}

CObjectPtr CDestination::GetLeft() const
{
    return GetParameter(eLeft);
}

CObjectPtr CDestination::GetBottom() const
{
    return GetParameter(eBottom);
}

CObjectPtr CDestination::GetRight() const
{
    return GetParameter(eRight);
}

CObjectPtr CDestination::GetTop() const
{
    return GetParameter(eTop);
}

CObjectPtr CDestination::GetZoom() const
{
    return GetParameter(eZoom);
}

// ---------------------------------------------------------------------------------------
// Resolution by the document

namespace {

CObjectPtr FromNamesTree(CObjectPtr const& pCatalog, CString const& key)
{
    CNameTree const tree(pCatalog->GetEntry("Names")->GetEntry("Dests"));
    return tree.Lookup(key);
}

CObjectPtr FromDests(CObjectPtr const& pCatalog, char const* szName)
{
    CObjectPtr const pDests = pCatalog->GetEntry("Dests");
    return pDests->IsDictionary() && szName ? pDests->GetEntry(szName) : CObjectPtr();
}

// A name or string key as the bytes of a name (a zero byte ends a name).
std::string NameText(CString const& key)
{
    std::string_view const bytes = key.ToStringView();
    return std::string(bytes.substr(0, bytes.find('\0')));
}

} // namespace

CDestination CDocument::GetDestination(CObjectPtr const& pDestination) const
{
    CObjectPtr pCandidate = pDestination;
    // A name belongs to "Dests" and a string to the "Names" tree; as viewers do, each is
    // also looked for in the other place. One level only: a value that is itself a name
    // or string is not resolved again.
    if (pDestination->IsString()) {
        CString const& key = pDestination->GetStringValue();
        pCandidate = FromNamesTree(m_catalog, key);
        if (!RUV::IsObjectAddress(pCandidate.get()))
            pCandidate = FromDests(m_catalog, NameText(key).c_str());
    } else if (pDestination->IsName()) {
        char const* szName = pDestination->GetName();
        pCandidate = FromDests(m_catalog, szName);
        if (!RUV::IsObjectAddress(pCandidate.get()))
            pCandidate = FromNamesTree(m_catalog, CString(szName));
    }
    if (pCandidate->IsDictionary())
        pCandidate = pCandidate->GetEntry("D");
    if (pCandidate->IsArray())
        return CDestination(pCandidate);
    return CDestination();
}

CDestination CDocument::GetDestination(char const* szName) const
{
    if (!szName)
        return CDestination();
    // Either form searches both places (a name that only the "Names" tree holds is
    // found too); the catalog's kind of dictionary decides which comes first.
    if (m_catalog->GetIndex("Dests") >= 0)
        return GetDestination(CObjectPtr(new CNameObject(szName)));
    return GetDestination(CObjectPtr(
        new CStringObject(reinterpret_cast<unsigned char const*>(szName), static_cast<int>(std::strlen(szName)))));
}

} // namespace PDF
