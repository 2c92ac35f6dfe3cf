// Optional content and output intents of split and merge: appending an input's
// optional-content properties to the output's, and the output's first output intent.
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/document/pdfmetadata.h>
#include <rudadu/syntax/pdffile.h>

#include <libdoc/doccms.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/system/ruvfile.h>

#include <vector>

namespace PDF {

namespace {

// The kind of optional-content properties among the copier's objects.
constexpr int c_nOptionalContentKind = 3;

bool IsObject(CObjectPtr const& p) noexcept
{
    return RUV::IsObjectAddress(p.get());
}

// Turns the object copier's immediate store off for a scope and back to what it was.
class CStoreOff {
public:
    explicit CStoreOff(CObjectCopier& copier) noexcept : m_copier(copier), m_bSaved(copier.GetStore())
    {
        copier.SetStore(false);
    }
    ~CStoreOff() { m_copier.SetStore(m_bSaved); }
    CStoreOff(CStoreOff const&) = delete;
    CStoreOff& operator=(CStoreOff const&) = delete;

private:
    CObjectCopier& m_copier;
    bool m_bSaved;
};

// The array under the key of the dictionary, entered as a new empty array when the key
// holds none.
CObjectPtr EnsureArray(CObjectPtr const& pDictionary, char const* szKey)
{
    CObjectPtr pArray = pDictionary->GetEntry(szKey);
    if (!IsObject(pArray) || !pArray->IsArray()) {
        pArray = new CArrayObject();
        pDictionary->AddEntry(szKey, pArray);
    }
    return pArray;
}

// The label that heads an input's order: the text given, else the input's title, else
// the name of its file (the path's last part, extension included), else empty.
CTextString OptionalContentLabel(CSplMrgInputDocument* pInput, unsigned short const* szLabel)
{
    if (szLabel)
        return CTextString(szLabel);
    if (CMetadata* const pMetadata = pInput->GetMetadata()) {
        int const nLength = pMetadata->GetTitle(nullptr, 0);
        if (nLength > 1) {
            std::vector<unsigned short> title(static_cast<size_t>(nLength), 0);
            if (pMetadata->GetTitle(title.data(), nLength) > 1 && title[0] != 0)
                return CTextString(title.data());
        }
    }
    CFile* const pFile = pInput->GetFile();
    char const* const szPath = pFile ? pFile->GetFileName() : nullptr;
    if (szPath && *szPath) {
        RUV::CFile const path(szPath);
        char const* const szName = path.GetName();
        if (szName && *szName)
            return CTextString(szName);
    }
    return CTextString();
}

} // namespace

bool CSplMrgCopier::CopyOC(unsigned short const* szLabel, bool bLabel)
{
    if (!m_pSplMrgInput || !m_pSplMrgOutput || !m_pSplMrgInput->IsOpen() || !m_pSplMrgOutput->IsOpen())
        return false;
    if (!OnCopyFileversion(0))
        return false;
    CObjectPtr const pInputCatalog = m_pSplMrgInput->GetCatalog();
    CObjectPtr const pInput = pInputCatalog->GetEntry("OCProperties");
    if (!IsObject(pInput) || !pInput->IsDictionary())
        return true;
    CObjectPtr const pOutputCatalog = m_pSplMrgOutput->GetCatalog();
    CFile* const pOutputFile = m_pSplMrgOutput->GetFile();
    if (!IsObject(pOutputCatalog) || !pOutputFile)
        return false;

    // Copies stay in memory until the output's lists are complete.
    CStoreOff const storeOff(*this);
    CContext const* const pContext = m_pContext;
    auto const append = [&](CObjectPtr const& pFrom, CObjectPtr const& pTo) {
        int const nCount = pFrom->GetSize();
        for (int i = 0; i < nCount; ++i)
            pTo->Add(Traverse(pFrom->GetAt(i), pContext, false));
    };

    CObjectPtr pOutput = pOutputCatalog->GetEntry("OCProperties");
    if (!IsObject(pOutput) || !pOutput->IsDictionary()) {
        pOutput = pOutputFile->CreateObject(0, 0, m_pSplMrgOutput->GetObjStmCategory(c_nOptionalContentKind));
        if (!IsObject(pOutput))
            return false;
        pOutput->SetValueObject(CObjectPtr(new CDictionaryObject()));
        pOutput->AddEntry("OCGs", CObjectPtr(new CArrayObject()));
        CObjectPtr const pDefault(new CDictionaryObject());
        pDefault->AddEntry("OFF", CObjectPtr(new CArrayObject()));
        pDefault->AddEntry("Order", CObjectPtr(new CArrayObject()));
        pDefault->AddEntry("Name", CObjectPtr(new CStringObject(CTextString("Initial View"))));
        pOutput->AddEntry("D", pDefault);
        pOutputCatalog->AddEntry("OCProperties", pOutput);
    }

    for (char const* szKey : {"OCGs", "Configs"}) {
        CObjectPtr const pFrom = pInput->GetEntry(szKey);
        if (IsObject(pFrom) && pFrom->IsArray())
            append(pFrom, EnsureArray(pOutput, szKey));
    }

    CObjectPtr const pIn = pInput->GetEntry("D");
    CObjectPtr pOut = pOutput->GetEntry("D");
    if (!IsObject(pOut) || !pOut->IsDictionary()) {
        // An output whose properties came without a default configuration gets one.
        pOut = new CDictionaryObject();
        pOutput->AddEntry("D", pOut);
    }
    bool const bInDefault = IsObject(pIn) && pIn->IsDictionary();

    for (char const* szKey : {"AS", "RBGroups", "Locked"}) {
        CObjectPtr const pFrom = bInDefault ? pIn->GetEntry(szKey) : CObjectPtr();
        if (IsObject(pFrom) && pFrom->IsArray())
            append(pFrom, EnsureArray(pOut, szKey));
    }

    // "ON" and "BaseState" stay out: the output's base state is ON, and an input's OFF
    // base state became an OFF list when it was opened.
    {
        CObjectPtr const pOff = EnsureArray(pOut, "OFF");
        CObjectPtr const pFrom = bInDefault ? pIn->GetEntry("OFF") : CObjectPtr();
        if (IsObject(pFrom) && pFrom->IsArray())
            append(pFrom, pOff);
    }

    CObjectPtr const pOrderIn = bInDefault ? pIn->GetEntry("Order") : CObjectPtr();
    if (IsObject(pOrderIn) && pOrderIn->IsArray()) {
        CObjectPtr pOrderOut = pOut->GetEntry("Order");
        bool const bKept = IsObject(pOrderOut) && pOrderOut->IsArray();
        if (!bKept)
            pOrderOut = new CArrayObject();
        if (szLabel || bLabel) {
            // The input's groups under a label of their own (not selectable in a viewer).
            CObjectPtr const pLabelled(new CArrayObject());
            pLabelled->Add(CObjectPtr(new CStringObject(OptionalContentLabel(m_pSplMrgInput, szLabel))));
            pOrderOut->Add(pLabelled);
            pOrderOut = pLabelled;
        }
        append(pOrderIn, pOrderOut);
    }
    // The copies are complete: they are written now, while the input whose stream data
    // they may share is still open (it may be closed before the output). The properties
    // themselves stay in memory for the next input's lists.
    pOutputFile->StoreObject(pOutput->GetType() == CObject::eIndirect ? pOutput->GetValueObject() : pOutput, true);
    return true;
}

bool CSplMrgCopier::OnCopyOutputIntent()
{
    Init();
    if (!m_pSplMrgInput || !m_pSplMrgOutput)
        return false;
    // The first output intent set on an output is the one it keeps.
    if (IsObject(m_pSplMrgOutput->GetOutputIntent()))
        return false;
    CObjectPtr const pIntent = m_pSplMrgInput->GetOutputIntent();
    if (!IsObject(pIntent))
        return true;
    CObjectPtr const pCopy = Traverse(pIntent, g_aOutputIntent, true);
    if (!IsObject(pCopy))
        return false;
    CObjectPtr const pProfile = pCopy->GetEntry("DestOutputProfile");
    CByteStreamPtr const pData = IsObject(pProfile) ? pProfile->GetDecodedStream() : CByteStreamPtr();
    if (!pData.IsValid())
        return false;
    DOC::ClcmsProfile const profile(pData.get());
    if (!profile.IsValid())
        return false;
    return m_pSplMrgOutput->SetOutputIntent(pCopy, profile.GetProfileICCversion(), profile.GetColorSpace());
}

bool CSplMrgOutputDocument::SetOutputIntent(CObjectPtr const& pIntent, unsigned nICCVersion, int iColorSpace)
{
    bool const bSet = DoSetOutputIntent(pIntent, nICCVersion, iColorSpace);
    if (bSet)
        m_pOutputIntent = pIntent;
    return bSet;
}

} // namespace PDF
