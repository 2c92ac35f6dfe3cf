// The encodings and ToUnicode maps the document creates for new fonts: named encodings
// and Differences dictionaries are direct objects (written where a font names them),
// predefined CMaps are only names, embedded CMaps and ToUnicode maps are new streams.
// Each wrapper owns the model made for it.
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocencoding.h>

#include <rudadu/font/pdfencoding.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruverror.h>

#include "pdfdocinterp/pdfdoclog.h"

#include <memory>
#include <string>

namespace PDFDOC {

namespace {

constexpr TPDFErrorCode c_errNotImplemented = 0x80300050;
// The longest feature text an error carries.
constexpr size_t c_nMaxFeature = 255;

PDF::CObjectPtr Name(char const* szName)
{
    return PDF::CObjectPtr(new PDF::CNameObject(szName));
}

PDF::CObjectPtr String(RUV::CBasicString<char> const& text)
{
    return PDF::CObjectPtr(new PDF::CStringObject(reinterpret_cast<unsigned char const*>(text.data()),
                                                  static_cast<int>(text.size())));
}

char const* PredefinedName(DOC::IPredefinedSimpleEncoding::TType iType)
{
    switch (iType) {
    case DOC::IPredefinedSimpleEncoding::eMacRomanEncoding:
        return "MacRomanEncoding";
    case DOC::IPredefinedSimpleEncoding::eMacExpertEncoding:
        return "MacExpertEncoding";
    case DOC::IPredefinedSimpleEncoding::eWinAnsiEncoding:
        return "WinAnsiEncoding";
    }
    return nullptr;
}

// Whether an object can be written into this file: a direct object, or one of the file.
bool BelongsTo(PDF::CObjectPtr const& pObject, PDF::CFile* pFile)
{
    return RUV::IsObjectAddress(pObject.get()) && (!pObject->IsReference() || pObject->GetFile() == pFile);
}

// A new stream object of the file holding the program, to be encoded with FlateDecode;
// empty without a file.
PDF::CObjectPtr NewStream(PDF::CFile* pFile)
{
    return pFile ? pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone) : PDF::CObjectPtr();
}

} // namespace

RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding> CDocument::OnCreatePredefinedSimpleEncoding(
    DOC::IPredefinedSimpleEncoding::TType iType)
{
    // A type of no name would give an empty name that fonts then write as their Encoding.
    char const* const szName = PredefinedName(iType);
    if (!szName) {
        PDFDOC_LOG_ERROR("Unknown predefined simple encoding type {}", static_cast<int>(iType));
        return {};
    }
    PDF::CObjectPtr const pName = Name(szName);
    std::unique_ptr<PDF::CEncoding> pModel(PDF::CEncoding::Create(szName, false));
    RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding> pNew(new CPredefinedSimpleEncoding(pModel.get(), pName, true));
    pModel.release();
    return pNew;
}

RUV::CObjectPtr<DOC::IDifferenceEncoding> CDocument::OnCreateDifferenceEncoding(char const* const* ppNames,
                                                                                DOC::IPredefinedSimpleEncoding* pBase)
{
    if (!RUV::IsObjectAddress(pBase))
        pBase = nullptr;
    // Runs of consecutive names, each opened by the code of its first name; a null or
    // empty name ends a run and is not written.
    PDF::CObjectPtr const pDifferences(new PDF::CArrayObject());
    bool bRun = false;
    for (int c = 0; ppNames && c < 256; ++c) {
        char const* const szName = ppNames[c];
        if (!szName || !*szName) {
            bRun = false;
            continue;
        }
        if (!bRun)
            pDifferences->Add(PDF::CObjectPtr(new PDF::CIntegerObject(c)));
        pDifferences->Add(Name(szName));
        bRun = true;
    }

    // The base's own name object; a base that holds none is named by its type, and one
    // of no known type is no base.
    PDF::CObjectPtr pBaseName;
    if (pBase) {
        if (auto* pOwn = dynamic_cast<CEncodingBase*>(pBase); pOwn && pOwn->GetObject()->IsName())
            pBaseName = pOwn->GetObject();
        else if (char const* szBase = PredefinedName(pBase->GetType()))
            pBaseName = Name(szBase);
        else
            pBase = nullptr;
    }
    PDF::CObjectPtr const pDictionary(new PDF::CDictionaryObject());
    pDictionary->AddEntry("Type", Name("Encoding"));
    if (pBaseName)
        pDictionary->AddEntry("BaseEncoding", pBaseName);
    pDictionary->AddEntry("Differences", pDifferences);

    // The model over the base named in the dictionary, with every given name recorded
    // (an empty one too: its code then has no glyph rather than the base's).
    std::unique_ptr<PDF::CDifferenceEncoding> pModel(
        new PDF::CDifferenceEncoding(pDictionary->GetEntry("BaseEncoding")->GetName()));
    for (int c = 0; ppNames && c < 256; ++c) {
        if (ppNames[c])
            pModel->AddCode(static_cast<unsigned char>(c), ppNames[c]);
    }
    pModel->Finish();
    RUV::CObjectPtr<DOC::IDifferenceEncoding> pNew(new CDifferenceEncoding(pBase, pModel.get(), pDictionary, true));
    pModel.release();
    return pNew;
}

RUV::CObjectPtr<DOC::IStandardCmapEncoding> CDocument::OnCreateStandardCmapEncoding(char const* szName,
                                                                                    DOC::CCidSystemInfo&)
{
    // The collection follows from the name (the wrapper's own table), so the given one
    // is not used.
    std::unique_ptr<PDF::CStandardCMapEncoding> pModel(PDF::CStandardCMapEncoding::Create(szName));
    if (!pModel) {
        std::string feature = "encoding type " + std::string(szName ? szName : "");
        if (feature.size() > c_nMaxFeature)
            feature.resize(c_nMaxFeature);
        throw RUV::CError(c_errNotImplemented, "feature", feature.c_str());
    }
    TPDFCompliance const compliance = PDF::CDocument::GetCompliance().GetCompliance();
    RUV::CObjectPtr<DOC::IStandardCmapEncoding> pNew(
        new CStandardCmapEncoding(pModel.get(), PDF::CObjectPtr(), compliance, true));
    pModel.release();
    return pNew;
}

RUV::CObjectPtr<DOC::ICustomCmapEncoding> CDocument::OnCreateEmbeddedCMapEncoding(char const* szName,
                                                                                  TStream* pCMap,
                                                                                  DOC::ICmapEncoding* pBase,
                                                                                  DOC::TWritingMode iMode,
                                                                                  DOC::CCidSystemInfo& info)
{
    if (!RUV::IsObjectAddress(pCMap)) {
        PDFDOC_LOG_ERROR("An embedded CMap needs a program");
        return {};
    }
    PDF::CObjectPtr const pObject = NewStream(GetFile());
    if (!RUV::IsObjectAddress(pObject.get()))
        return {};
    pObject->AddEntry("Type", Name("CMap"));
    pObject->AddEntry("CMapName", Name(szName));
    pObject->AddEntry("WMode", PDF::CObjectPtr(new PDF::CIntegerObject(iMode != 0 ? 1 : 0)));
    PDF::CObjectPtr const pInfo(new PDF::CDictionaryObject());
    pInfo->AddEntry("Registry", String(info.m_Registry));
    pInfo->AddEntry("Ordering", String(info.m_Ordering));
    pInfo->AddEntry("Supplement", PDF::CObjectPtr(new PDF::CIntegerObject(info.m_iSupplement)));
    pObject->AddEntry("CIDSystemInfo", pInfo);
    // A used CMap that cannot be referred to (logged there) is left out, and so is not
    // kept as the base either: the wrapper then tells what the file holds.
    RUV::CObjectPtr<DOC::ICmapEncoding> pUsed;
    if (RUV::IsObjectAddress(pBase)) {
        PDF::CObjectPtr const pUse = CreateCmapEncoding(pBase);
        if (RUV::IsObjectAddress(pUse.get())) {
            pObject->AddEntry("UseCMap", pUse);
            pUsed = pBase;
        }
    }
    if (!pObject->Encode(pCMap, "FlateDecode", PDF::CObjectPtr::Null))
        return {};
    // The model parses the program (and follows UseCMap) now.
    std::unique_ptr<PDF::CEmbeddedCMapEncoding> pModel(new PDF::CEmbeddedCMapEncoding(pObject));
    RUV::CObjectPtr<DOC::ICustomCmapEncoding> pNew(
        new CCustomCmapEncoding(pUsed.get(), pModel.get(), pObject, true));
    pModel.release();
    return pNew;
}

RUV::CObjectPtr<DOC::IToUnicode> CDocument::OnCreateToUnicode(TStream* pCMap, DOC::IToUnicode* pBase)
{
    if (!RUV::IsObjectAddress(pCMap)) {
        PDFDOC_LOG_ERROR("A ToUnicode map needs a program");
        return {};
    }
    PDF::CObjectPtr const pObject = NewStream(GetFile());
    if (!RUV::IsObjectAddress(pObject.get()))
        return {};
    if (RUV::IsObjectAddress(pBase)) {
        // Only a map of this layer holds an object to refer to, and only one of this
        // file can be referred to.
        auto* const pOwn = dynamic_cast<CToUnicode*>(pBase);
        if (pOwn && BelongsTo(pOwn->GetObject(), GetFile()))
            pObject->AddEntry("UseCMap", pOwn->GetObject());
        else
            PDFDOC_LOG_ERROR("The base ToUnicode map is none of this document's: no UseCMap is written");
    }
    if (!pObject->Encode(pCMap, "FlateDecode", PDF::CObjectPtr::Null))
        return {};
    return RUV::CObjectPtr<DOC::IToUnicode>(new CToUnicode(pObject));
}

PDF::CObjectPtr CDocument::CreateCmapEncoding(DOC::ICmapEncoding* pEncoding)
{
    if (!RUV::IsObjectAddress(pEncoding))
        return {};
    if (auto* pStandard = dynamic_cast<DOC::IStandardCmapEncoding*>(pEncoding)) {
        RUV::CBasicString<char> name;
        pStandard->GetName(name);
        return Name(std::string(name.data() ? name.data() : "", static_cast<size_t>(name.size())).c_str());
    }
    // An embedded CMap is its stream, which must be one of this file: a reference into
    // another file would be written dangling.
    auto* const pCustom = dynamic_cast<CCustomCmapEncoding*>(pEncoding);
    if (pCustom && BelongsTo(pCustom->GetObject(), GetFile()))
        return pCustom->GetObject();
    PDFDOC_LOG_ERROR("Unknown/invalid CMap encoding type");
    return {};
}

} // namespace PDFDOC
