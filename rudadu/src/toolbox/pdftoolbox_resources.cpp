// Toolbox output documents: the resources new content refers to (fonts, images, image
// masks, ICC colour spaces, the output intent) and the document-level entries (named
// destinations, viewer settings, the shared group dictionary).
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/image/pdfcodec.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdflibrary.h>
#include <rudadu/tables/pdftables.h>

#include <libdoc/doccms.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/system/ruvfilestream.h>

#include <cstring>
#include <memory>
#include <string>

namespace PDF {
namespace TBX {

namespace {

// What the toolbox makes stays out of object streams.
constexpr TObjStmCategory c_nCategory = eObjStmCategoryNone;
constexpr TPDFErrorCode c_errFontNotFound = 0x8A1A0002u;

bool IsSet(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

char const* EncodingOf(bool bUnicode)
{
    return bUnicode ? "Identity-H" : "WinAnsiEncoding";
}

bool Equals(unsigned short const* sz, char const* szAscii)
{
    size_t i = 0;
    for (; szAscii[i]; ++i)
        if (sz[i] != static_cast<unsigned char>(szAscii[i]))
            return false;
    return sz[i] == 0;
}

void AppendWithoutSpaces(std::u16string& key, unsigned short const* sz)
{
    for (; *sz; ++sz)
        if (*sz != 0x20)
            key.push_back(static_cast<char16_t>(*sz));
}

// The name an installed font is looked up by: "TimesNewRoman,BoldItalic" for the family
// Times New Roman in the style Bold Italic; the styles "Regular" and "Normal" (exactly
// so) add nothing.
std::u16string InstalledFontKey(unsigned short const* szFamily, unsigned short const* szStyle)
{
    std::u16string key;
    AppendWithoutSpaces(key, szFamily);
    if (szStyle && *szStyle && !Equals(szStyle, "Regular") && !Equals(szStyle, "Normal")) {
        key.push_back(u',');
        AppendWithoutSpaces(key, szStyle);
    }
    return key;
}

unsigned short const* Units(std::u16string const& text)
{
    return reinterpret_cast<unsigned short const*>(text.c_str());
}

int CompareUnits(unsigned short const* a, unsigned short const* b)
{
    for (;; ++a, ++b) {
        if (*a != *b)
            return *a < *b ? -1 : 1;
        if (!*a)
            return 0;
    }
}

// The row of the standard font whose synonym the key is (exact comparison), or -1.
int FindSynonym(unsigned short const* szKey)
{
    int lo = 0;
    int hi = g_nStandardFontSynonyms - 1;
    while (lo <= hi) {
        int const mid = lo + (hi - lo) / 2;
        int const c = CompareUnits(szKey, g_StandardFontSynonym[mid].m_szName);
        if (c == 0)
            return g_StandardFontSynonym[mid].m_nFont;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

CInstalledFont* LookUpInstalledFont(CInstalledFontCollection& fonts, std::u16string const& key)
{
    if (CInstalledFont* const pFont = fonts.GetFont(Units(key)))
        return pFont;
    // Another name of the same standard font may be installed: the first one of the
    // table's order that is.
    int const nRow = FindSynonym(Units(key));
    if (nRow < 0)
        return nullptr;
    for (int i = 0; i < g_nStandardFontSynonyms; ++i)
        if (g_StandardFontSynonym[i].m_nFont == nRow)
            if (CInstalledFont* const pFont = fonts.GetFont(g_StandardFontSynonym[i].m_szName))
                return pFont;
    return nullptr;
}

} // namespace

// --- Fonts -------------------------------------------------------------------------------

PDF::CFont* COutputDocument::CreateFont(RUV::IBasicStream<unsigned char>* pStream, unsigned short const* szName,
                                        bool bUnicode)
{
    return CreateEmbeddedFont(pStream, szName, EncodingOf(bUnicode), true, bUnicode);
}

PDF::CFont* COutputDocument::CreateFont(unsigned short const* szFamily, unsigned short const* szStyle, bool bUnicode)
{
    CInstalledFontCollection* const pFonts =
        szFamily ? CLibrary::GetInstance()->GetInstalledFontCollection() : nullptr;
    CInstalledFont* const pInstalled = pFonts ? LookUpInstalledFont(*pFonts, InstalledFontKey(szFamily, szStyle)) : nullptr;
    if (pInstalled) {
        CByteStreamPtr pStream;
        if (!pInstalled->Path.empty())
            pStream = new RUV::CFileStream(pInstalled->Path.c_str(), RUV::CFileStream::eRead);
        else if (!pInstalled->Data.empty())
            pStream = new RUV::CMemoryStream(pInstalled->Data.data(), pInstalled->Data.size());
        if (pStream.IsValid()) {
            std::u16string const& face = pInstalled->FontName;
            return CreateEmbeddedFont(pStream.get(), face.empty() ? nullptr : Units(face), EncodingOf(bUnicode), true,
                                      bUnicode);
        }
    }
    RUV::IErrorContext::ReportError(GetErrorContext(), new PDF::CError(c_errFontNotFound, 0));
    return nullptr;
}

// --- Images ------------------------------------------------------------------------------

namespace {

// JPEG and JPEG 2000 files as image XObjects of their own data, not decoded and encoded
// again (which would lose quality each time); empty for other files, for data PDF cannot
// carry as it is, and in PDF/A documents, whose colour spaces the creator makes apt.
PDF::CImage ReadCompressed(PDF::CCreator& creator, RUV::IBasicStream<unsigned char>* pStream)
{
    PDF::CFile* const pFile = creator.GetFile();
    if (!pFile || !RUV::IsObjectAddress(pStream) || creator.GetCompliance().IsPDFA())
        return PDF::CImage();
    RUV::CObjectPtr<RUV::CBufferedInputStream> const pInput(new RUV::CBufferedInputStream(pStream, false, 8192));
    std::unique_ptr<CCodec> const pCodec(CCodec::CreateCodec(pFile, pInput.get()));
    if (!pCodec)
        return PDF::CImage();
    char const* const szCodec = pCodec->GetName();
    bool const bJpeg = szCodec && (std::strcmp(szCodec, "JPEG") == 0 || std::strcmp(szCodec, "JPEG2000") == 0);
    PDF::CImage image;
    if (bJpeg && pCodec->Open(pInput.get()) && pCodec->SetPage(1)) {
        pCodec->SetDecompress(false);
        image = PDF::CImage(pFile->CreateObject(0, 0, c_nCategory));
        if (!IsSet(image) || !image.Read(pCodec.get()) || !IsSet(image->GetEntry("Filter")))
            image = PDF::CImage();
    }
    pCodec->Close();
    pStream->Seek(0);
    return image;
}

} // namespace

PDF::CImage COutputDocument::CreateImage(RUV::IBasicStream<unsigned char>* pStream)
{
    PDF::CImage image = ReadCompressed(*this, pStream);
    if (!IsSet(image))
        image = PDF::CCreator::CreateImage(pStream);
    if (!IsSet(image))
        return image;
    // JPEG and JPEG 2000 data are kept as they come, at their own resolution: viewers
    // smooth them when scaling up. PDF/A forbids Interpolate true, so a PDF/A document
    // never gets it.
    char const* const szFilter = image.GetFilterName();
    if (szFilter && (std::strcmp(szFilter, "DCTDecode") == 0 || std::strcmp(szFilter, "JPXDecode") == 0) &&
        !PDF::CDocument::GetCompliance().IsPDFA())
        image.SetInterpolate(true);
    image.Compress();
    image->Store(true);
    return image;
}

PDF::CImage COutputDocument::CreateImageMask(RUV::IBasicStream<unsigned char>* pStream)
{
    PDF::CImage image = PDF::CCreator::CreateImageMask(pStream);
    if (!IsSet(image))
        return image;
    image.Compress();
    image->Store(true);
    return image;
}

// --- Colour spaces and the output intent -------------------------------------------------

PDF::CICCBasedColorSpace* COutputDocument::CreateICCColorSpace(RUV::IBasicStream<unsigned char>* pProfile)
{
    return PDF::CCreator::CreateICCColorSpace(pProfile, nullptr);
}

bool COutputDocument::SetOutputIntent(PDF::CICCBasedColorSpace* pColorSpace, PDF::CTextString const* pIdentifier,
                                      PDF::CTextString const* pInfo, PDF::CTextString const* pCondition)
{
    if (!pColorSpace || !GetFile())
        return false;
    // [/ICCBased stream]
    CObjectPtr const pProfileStream = pColorSpace->GetObject()->GetAt(1);
    CByteStreamPtr const pData = IsSet(pProfileStream) ? pProfileStream->GetDecodedStream() : CByteStreamPtr();
    if (!pData.IsValid())
        return false;
    DOC::ClcmsProfile profile(pData.get());
    if (!profile.IsValid())
        return false;

    bool const bIdentifier = pIdentifier && !pIdentifier->IsEmpty();
    bool const bInfo = pInfo && !pInfo->IsEmpty();
    CTextString identifier;
    CTextString info;
    CTextString condition;
    bool bCondition = false;
    if (bIdentifier && bInfo) {
        identifier = *pIdentifier;
        info = *pInfo;
        // Without a condition the entry is left out: nothing else would be truer.
        if (pCondition) {
            condition = *pCondition;
            bCondition = true;
        }
    } else {
        if (bIdentifier)
            RUV_LOG_ERROR("Ignoring given output condition identifier because of missing info");
        char const* const szDescription = profile.TakeProductDesc();
        if (!szDescription || !*szDescription)
            return false;
        identifier = CTextString(szDescription);
        info = identifier;
        condition = identifier;
        bCondition = true;
    }

    CObjectPtr const pIntent = GetFile()->CreateObject(0, 0, c_nCategory);
    if (!IsSet(pIntent))
        return false;
    pIntent->AddEntry("Type", CObjectPtr(new CNameObject("OutputIntent")));
    pIntent->AddEntry("S", CObjectPtr(new CNameObject("GTS_PDFA1")));
    if (bCondition)
        pIntent->AddEntry("OutputCondition", CObjectPtr(new CStringObject(condition)));
    pIntent->AddEntry("OutputConditionIdentifier", CObjectPtr(new CStringObject(identifier)));
    pIntent->AddEntry("Info", CObjectPtr(new CStringObject(info)));
    pIntent->AddEntry("DestOutputProfile", pProfileStream);
    pIntent->Store(true);
    return PDF::CSplMrgOutputDocument::SetOutputIntent(pIntent, profile.GetProfileICCversion(),
                                                       profile.GetColorSpace());
}

// --- Named destinations and viewer settings ----------------------------------------------

PDF::CObjectPtr COutputDocument::CreateNamedDestination(unsigned short const* szName,
                                                        PDF::CDestination const& destination)
{
    if (!szName)
        return CObjectPtr();
    CTextString const key(szName);
    COutputDestsTree& tree = GetNamedDestinations();
    if (tree.Lookup(key))
        return CObjectPtr();
    CObjectPtr const& pDestination = destination;
    if (IsSet(pDestination) && pDestination->GetObjNumber() > 0)
        pDestination->Store(true);
    tree.Add(key, pDestination);
    return CObjectPtr(new CStringObject(key));
}

void COutputDocument::SetViewerSettings(PDF::CObject* pSettings)
{
    CObjectPtr const& pCatalog = GetCatalog();
    if (!IsSet(pCatalog))
        return;
    CObjectPtr const pFrom(pSettings);
    for (char const* szKey : {"PageLayout", "PageMode", "ViewerPreferences"}) {
        CObjectPtr const pValue = IsSet(pFrom) ? pFrom->GetEntry(szKey) : CObjectPtr();
        if (IsSet(pValue))
            pCatalog->AddEntry(szKey, pValue);
        else
            pCatalog->DeleteEntry(szKey);
    }
    pCatalog->SetDirty(true);
}

void COutputDocument::UpgradeDelayedTransparencyGroups()
{
    if (!IsSet(m_delayedGroup))
        return;
    m_delayedGroup->AddEntry("S", CObjectPtr(new CNameObject("Transparency")));
    if (m_delayedGroup->IsLocked())
        m_delayedGroup->Unlock();
    m_delayedGroup->Store(true);
    m_delayedGroup = nullptr;
}

} // namespace TBX
} // namespace PDF
