// The obfuscating copier and the exported functions of the obfuscation operation and its
// EBill profile.
#include "vorlex_obfuscation_c.h"

#include "frame/capi_export_helpers.h"
#include "frame/capi_guard.h"
#include "document/vorlex_c_impl.h"

#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/document/pdfaction.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/syntax/pdfstring.h>
#include <rudadu/schema/pdfcontext.h>
#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobjecthasher.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvrestore.h>
#include <duzuru/system/ruverrorhandlers.h>

#include <cstring>
#include <memory>
#include <string>

namespace PDF {

namespace {

using RUV::CRestore;

template <class TNode>
bool Is(CTX::IContext const* pNode) noexcept
{
    return pNode && dynamic_cast<TNode const*>(pNode) != nullptr;
}

bool KeyIs(char const* szKey, char const* szName) noexcept
{
    return szKey && std::strcmp(szKey, szName) == 0;
}

} // namespace

// --- The copier -------------------------------------------------------------------------

CObfuscator::CObfuscator(RUV::IErrorContext* pErrorContext) : CDocumentCopier(pErrorContext)
{
    SetSignatureRemoval(eRemoveSignedFields);
    // The file given is copied, a portfolio as its cover.
    if (CDocument* pInput = GetInputDocument())
        pInput->SetOpenCollectionDocument(false);
}

CObfuscator::~CObfuscator()
{
    ReleaseFonts();
}

void CObfuscator::ThrowFontError(char const* szStart, char const* szBaseFont)
{
    // The copier's SaveAs reports a copy of it and deletes the thrown one.
    throw new RUV::CError(c_nUnsupported, "error", {szStart, szBaseFont, "' is not supported."});
}

void CObfuscator::ReleaseFonts()
{
    for (size_t i = m_nFontsDone; i < m_fontObjects.size(); ++i)
        m_fontObjects[i]->Unlock();
    m_fontObjects.clear();
    m_nFontsDone = 0;
    m_fontMap.clear();
}

bool CObfuscator::Close()
{
    ReleaseFonts();
    return CDocumentCopier::Close();
}

bool CObfuscator::IsUriLink(CTX::IContext const* pNode, CObjectPtr const& pValue)
{
    if (Is<CTX::CURIAction>(pNode))
        return true;
    if (!Is<CTX::CJavaScriptAction>(pNode) || !RUV::IsObjectAddress(pValue.get()))
        return false;
    return CAction(pValue).GetURI().GetLength() > 0;
}

bool CObfuscator::RemoveDescriptiveText(CTX::IContext const* pTop, CTX::IContext const* pChild, char const* szKey,
                                        CObjectPtr& pKept)
{
    pKept = CObjectPtr();
    // Scripts, wherever an action holds one, and the document's named scripts.
    if (Is<CTX::CJavaScriptAction>(pChild) || (Is<CTX::CNames>(pTop) && KeyIs(szKey, "JavaScript")))
        return true;
    if (Is<CTX::CFormField>(pTop)) {
        // A field keeps its appearance, which shows the value in the obfuscated fonts;
        // the value as text goes. A button's state names stay, as its appearances are
        // chosen by them.
        if ((KeyIs(szKey, "V") || KeyIs(szKey, "DV")) && !Is<CTX::CName>(pChild))
            return true;
        if (KeyIs(szKey, "RV") || KeyIs(szKey, "Opt") || KeyIs(szKey, "TU") || KeyIs(szKey, "TM"))
            return true;
        // A partial name is what the field is known by: a neutral one, unique in the file.
        if (KeyIs(szKey, "T")) {
            // Appended: GCC 12 at -O3 warns of overlaps that cannot happen in "f" + text.
            std::string name = "f";
            name += std::to_string(++m_nFieldNames);
            pKept = CObjectPtr(new CStringObject(CString(name.c_str())));
            return true;
        }
        return false;
    }
    // A button's captions; the widget's appearance shows them.
    if (Is<CTX::CAppearanceCharacteristics>(pTop))
        return KeyIs(szKey, "CA") || KeyIs(szKey, "RC") || KeyIs(szKey, "AC");
    // Without the values a viewer must not build the appearances anew; an XFA form's
    // data holds the values again.
    if (Is<CTX::CAcroForm>(pTop))
        return KeyIs(szKey, "NeedAppearances") || KeyIs(szKey, "XFA");
    if (Is<CTX::CPageLabel>(pTop))
        return KeyIs(szKey, "P");
    // A layer needs a name: an empty one. A configuration's name and creator go.
    if (Is<CTX::COCGroup>(pTop) && KeyIs(szKey, "Name")) {
        pKept = CObjectPtr(new CStringObject());
        return true;
    }
    if (Is<CTX::COCConf>(pTop))
        return KeyIs(szKey, "Name") || KeyIs(szKey, "Creator");
    // An article thread's information (title, author, subject, keywords).
    if (Is<CTX::CThread>(pTop))
        return KeyIs(szKey, "I");
    return false;
}

CObjectPtr CObfuscator::OnDictionaryElement(char const* szKey, CObjectPtr const& pValue)
{
    CTX::IContext const* const pTop = GetContext();
    if (auto const* pDict = CTX::AsDict(pTop)) {
        CTX::IContext const* const pChild = pDict->Get(szKey, pValue.get());
        if (m_bRemoveUriLinks && IsUriLink(pChild, pValue))
            return CObjectPtr();
        if (m_bObfuscateText) {
            // Texts that stand for content would give the words away. "Alt" stays: it
            // describes a figure for readers that cannot see it, and PDF/A keeps it.
            if ((Is<CTX::CProperties>(pTop) || Is<CTX::CStructElem>(pTop)) &&
                (KeyIs(szKey, "ActualText") || KeyIs(szKey, "E")))
                return CObjectPtr();
            if (Is<CTX::CStructElem>(pTop) && KeyIs(szKey, "T"))
                return CObjectPtr();
            if (Is<CTX::CAnnot>(pTop) && KeyIs(szKey, "Contents"))
                return CObjectPtr();
            if (Is<CTX::CMarkupAnnot>(pTop) && (KeyIs(szKey, "RC") || KeyIs(szKey, "T") || KeyIs(szKey, "Subj")))
                return CObjectPtr();
            // An outline item needs a title: an empty one.
            if (Is<CTX::COutlineItem>(pTop) && KeyIs(szKey, "Title"))
                return CObjectPtr(new CStringObject());
            // The ToUnicode pass gives every font a new map of its own.
            if (Is<CTX::CFont>(pTop) && KeyIs(szKey, "ToUnicode"))
                return CObjectPtr();
            if (CObjectPtr pKept; RemoveDescriptiveText(pTop, pChild, szKey, pKept))
                return pKept;
        }
        if (m_bRemoveEmbeddedFiles && (Is<CTX::CNameTree<CTX::CEmbeddedFileSpec>>(pChild) ||
                                       Is<CTX::CEmbeddedFileSpec>(pChild) || Is<CTX::CGoToEAction>(pChild)))
            return CObjectPtr();
    }
    return CDocumentCopier::OnDictionaryElement(szKey, pValue);
}

CObjectPtr CObfuscator::OnArrayElement(int nIndex, CObjectPtr const& pElement)
{
    if (auto const* pArray = CTX::AsArray(GetContext())) {
        CTX::IContext const* const pChild = pArray->Get(nIndex, pElement.get());
        if (m_bRemoveUriLinks && IsUriLink(pChild, pElement))
            return CObjectPtr();
        if (m_bObfuscateText) {
            // A script speaks of what the bill holds.
            if (Is<CTX::CJavaScriptAction>(pChild))
                return CObjectPtr();
            // The label of a group of layers in the viewer's list: an empty one.
            if (Is<CTX::COCGOrder>(pArray) && Is<CTX::CTextString>(pChild))
                return CObjectPtr(new CStringObject());
        }
        if (m_bRemoveEmbeddedFiles && (Is<CTX::CFileAttachmentAnnot>(pChild) || Is<CTX::CEmbeddedFileSpec>(pChild) ||
                                       Is<CTX::CGoToEAction>(pChild)))
            return CObjectPtr();
    }
    return CDocumentCopier::OnArrayElement(nIndex, pElement);
}

void CObfuscator::KeepFont(CObjectPtr const& pFontObject)
{
    // Kept loaded: the content writer marks the codes it shows only in a locked font,
    // and the pass adds the map before the font is written.
    pFontObject->Lock();
    m_fontObjects.push_back(pFontObject);
}

CObjectPtr CObfuscator::OnNewIndirectObject(CObjectPtr const& pInput, CObjectPtr const& pOutput)
{
    if (!m_bObfuscateText || !Is<CTX::CFont>(GetContext()))
        return CDocumentCopier::OnNewIndirectObject(pInput, pOutput);
    CRestore<bool> const inFont(m_bInFontCopy, true);
    KeepFont(pOutput);
    return CDocumentCopier::OnNewIndirectObject(pInput, pOutput);
}

CObjectPtr CObfuscator::OnDictionaryObject(CObjectPtr const& pObject)
{
    if (m_bObfuscateText && !m_bInFontCopy && Is<CTX::CFont>(GetContext())) {
        // A direct font dictionary: made indirect so that it can be marked and mapped,
        // one output object for all equal dictionaries.
        std::string const key = CObjectHasher().Hash(pObject);
        auto const found = m_fontMap.find(key);
        if (found != m_fontMap.end())
            return found->second;
        CObjectPtr const pFont = GetOutputFile()->CreateObject(0, 0, eObjStmCategoryNone);
        if (!RUV::IsObjectAddress(pFont.get()))
            return CObjectPtr();
        m_fontMap.emplace(key, pFont);
        KeepFont(pFont);
        pFont->SetValueObject(CDocumentCopier::OnDictionaryObject(pObject));
        return pFont;
    }
    CRestore<bool> const inFont(m_bInFontCopy, false);
    return CDocumentCopier::OnDictionaryObject(pObject);
}

bool CObfuscator::OnCopyCatalog()
{
    if (!CDocumentCopier::OnCopyCatalog())
        return false;
    if (!m_bObfuscateText)
        return true;
    while (m_nFontsDone < m_fontObjects.size()) {
        CObjectPtr const pFontObject = m_fontObjects[m_nFontsDone];
        ObfuscateFont(pFontObject);
        ++m_nFontsDone;
        pFontObject->Unlock();
        pFontObject->Store(true);
    }
    return true;
}

void CObfuscator::ObfuscateFont(CObjectPtr const& pFontObject)
{
    CFont* const pFont = CFont::Create(GetOutputDocument(), pFontObject);
    if (!pFont)
        return;
    CToUnicode map(pFont->GetEncoding());
    int const nCount = pFont->GetCIDCount();
    unsigned char const* const pSet = nCount > 0 ? pFont->GetCIDSet() : nullptr;
    if (!pSet)
        return;
    std::unique_ptr<bool[]> const used(new bool[static_cast<size_t>(nCount)]());
    bool bMapped = false;
    // Code 0 is left unmapped: it stands for no character in most encodings.
    for (int nCode = 1; nCode < nCount; ++nCode) {
        if (!pSet[nCode])
            continue;
        used[static_cast<size_t>(nCode)] = true;
        map.AddUnicode(nCode, PrivateUseOf(nCode));
        bMapped = true;
    }
    if (!bMapped)
        return;
    char const* const szBaseFont = pFont->_GetBaseFont();
    if (pFont->GetType() != CFont::eType3) {
        // Without its program a viewer draws the codes with a font of its own choice,
        // which would show the private-use characters.
        CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor();
        if (!pDescriptor || !pDescriptor->GetFontProgram(pFont))
            ThrowFontError("Obfuscating text of non-embedded font '", szBaseFont);
    }
    map.Invert();
    CObjectPtr const pStream = GetOutputFile()->CreateObject(0, 0, eObjStmCategoryNone);
    bool bWritten = false;
    if (RUV::IsObjectAddress(pStream.get())) {
        CByteStreamPtr pFilter = pStream->GetEncodeFilter("FlateDecode", CObjectPtr());
        if (RUV::IsObjectAddress(pFilter.get()))
            bWritten = map.WriteToUnicode(pFilter.get(), pFont->GetBaseFont(), used.get(), nCount, false);
        // Ends the stream's data.
        pFilter = nullptr;
    }
    if (!bWritten)
        ThrowFontError("Obfuscating text of font '", szBaseFont);
    pFontObject->AddEntry("ToUnicode", pStream);
}

bool CObfuscator::OnCopyDocumentMetadata()
{
    if (!CDocumentCopier::OnCopyDocumentMetadata())
        return false;
    if (m_bObfuscateText) {
        if (CMetadata* const pMetadata = GetOutputDocument()->GetMetadata())
            pMetadata->RemoveDescriptiveTexts();
    }
    return true;
}

bool CObfuscator::OnSetConformance()
{
    CCompliance compliance = GetInputDocument()->GetCompliance();
    // Accessible text needs real characters, which obfuscated text no longer has.
    if (m_bObfuscateText && compliance.IsPDFA() && compliance.GetConformanceLevel() == CCompliance::eLevelA)
        compliance.SetCompliance(compliance.GetPDFAPart(), CCompliance::eLevelB);
    GetOutputDocument()->SetCompliance(compliance);
    return true;
}

CContextContentCopier* CObfuscator::CreateContentCopier(CTX::IContext const* /*pContext*/,
                                                        CObjectPtr const& /*pObject*/,
                                                        RUV::IBasicStream<unsigned char>* pContent, CRect const& rcBox,
                                                        int nRotation)
{
    return new CObfuscatorContentCopier(GetInputDocument(), pContent, rcBox, nRotation, GetOutputDocument(), this);
}

bool CObfuscator::SaveAs(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream,
                         RUV::CObjectPtr<TVorlexPdf_Encryption> const& pEncryption, CTextString& userPassword)
{
    CDocument* const pInput = GetInputDocument();
    if (m_bRemoveEmbeddedFiles && pInput->IsDummyCollectionCover()) {
        RUV::IErrorContext::ReportError(
            GetErrorContext(),
            new RUV::CError(c_nUnsupported, "error",
                            {"Removing embedded files from a PDF collection (portfolio) results in invalid file."}));
        return false;
    }
    if (m_bObfuscateText && !pInput->GetCompliance().IsPDFA()) {
        RUV::IErrorContext::ReportError(
            GetErrorContext(),
            new RUV::CError(c_nConformance, "error",
                            {"Text obfuscation is only supported for PDF/A conforming files."}));
        return false;
    }
    return CDocumentCopier::SaveAs(pStream, pEncryption, userPassword);
}

// --- The content copier -----------------------------------------------------------------------

CObfuscatorContentCopier::CObfuscatorContentCopier(CDocument* pInputDocument,
                                                   RUV::IBasicStream<unsigned char>* pContent, CRect const& rcPage,
                                                   int nRotation, CDocument* pOutputDocument, CObfuscator* pObfuscator)
    : CContextContentCopier(pInputDocument, pContent, rcPage, nRotation, pOutputDocument, pObfuscator),
      m_bObfuscateText(pObfuscator->GetObfuscateText())
{
}

CObfuscatorContentCopier::~CObfuscatorContentCopier() = default;

void CObfuscatorContentCopier::WriteTextMatrix()
{
    if (m_pGenerator)
        m_pGenerator->TextMatrix(GetGraphicsState().m_textMatrix);
}

void CObfuscatorContentCopier::OnMoveToNextLine(double tx, double ty)
{
    CContextContentCopier::OnMoveToNextLine(tx, ty);
    // A text matrix also resets the line start, which a left-out text has not moved in
    // the output.
    WriteTextMatrix();
}

void CObfuscatorContentCopier::OnShowText(CString const& s)
{
    if (!IsInvisibleText()) {
        CContextContentCopier::OnShowText(s);
        return;
    }
    // Recognised text over a scan: not written, but the position moves over it.
    CContentParser::OnShowText(s);
    WriteTextMatrix();
}

void CObfuscatorContentCopier::OnShowTextWithAdjustment(CContentOperand* pElements, int nCount)
{
    if (!IsInvisibleText()) {
        CContextContentCopier::OnShowTextWithAdjustment(pElements, nCount);
        return;
    }
    CContentParser::OnShowTextWithAdjustment(pElements, nCount);
    WriteTextMatrix();
}

namespace {

// The index after the value that starts at i: a whole array or dictionary, else one token.
int SkipValue(CContentOperand const* p, int nCount, int i)
{
    if (i >= nCount)
        return nCount;
    int const nKind = p[i].m_iKind;
    if (nKind != CScanner::eTokenDictBegin && nKind != CScanner::eTokenArrayBegin)
        return i + 1;
    int nDepth = 0;
    for (; i < nCount; ++i) {
        int const k = p[i].m_iKind;
        if (k == CScanner::eTokenDictBegin || k == CScanner::eTokenArrayBegin)
            ++nDepth;
        else if ((k == CScanner::eTokenDictEnd || k == CScanner::eTokenArrayEnd) && --nDepth == 0)
            return i + 1;
    }
    return nCount;
}

} // namespace

bool CObfuscatorContentCopier::CleanInlineProperties(CContentOperand const* pProperties, int nCount,
                                                     std::vector<CContentOperand>& cleaned) const
{
    if (!m_bObfuscateText || !pProperties || nCount < 2 || pProperties[0].m_iKind != CScanner::eTokenDictBegin)
        return false;
    // The top dictionary's entries, key and value; the same keys as of a named list go.
    cleaned.clear();
    cleaned.push_back(pProperties[0]);
    bool bDropped = false;
    int i = 1;
    while (i < nCount && pProperties[i].m_iKind != CScanner::eTokenDictEnd) {
        int const nValueEnd = SkipValue(pProperties, nCount, i + 1);
        bool const bKey = pProperties[i].m_iKind == CScanner::eTokenName;
        char const* const szKey = bKey ? pProperties[i].m_Name.c_str() : "";
        if (bKey && (std::strcmp(szKey, "ActualText") == 0 || std::strcmp(szKey, "E") == 0)) {
            bDropped = true;
        } else {
            for (int k = i; k < nValueEnd; ++k)
                cleaned.push_back(pProperties[k]);
        }
        i = nValueEnd;
    }
    for (; i < nCount; ++i)
        cleaned.push_back(pProperties[i]);
    return bDropped;
}

void CObfuscatorContentCopier::OnBeginMarkedContent(char const* szTag, CContentOperand* pProperties, int nCount)
{
    std::vector<CContentOperand> cleaned;
    if (CleanInlineProperties(pProperties, nCount, cleaned)) {
        CContextContentCopier::OnBeginMarkedContent(szTag, cleaned.data(), static_cast<int>(cleaned.size()));
        return;
    }
    CContextContentCopier::OnBeginMarkedContent(szTag, pProperties, nCount);
}

void CObfuscatorContentCopier::OnDesignateMarkedContentPoint(char const* szTag, CContentOperand* pProperties,
                                                             int nCount)
{
    std::vector<CContentOperand> cleaned;
    if (CleanInlineProperties(pProperties, nCount, cleaned)) {
        CContextContentCopier::OnDesignateMarkedContentPoint(szTag, cleaned.data(), static_cast<int>(cleaned.size()));
        return;
    }
    CContextContentCopier::OnDesignateMarkedContentPoint(szTag, pProperties, nCount);
}

} // namespace PDF

// ---------------------------------------------------------------------------
// Handles

TVorlexObfuscation_Processor::~TVorlexObfuscation_Processor() = default;

TVorlexObfuscationProfiles_Profile::~TVorlexObfuscationProfiles_Profile() = default;

TVorlexObfuscationProfiles_EBill::~TVorlexObfuscationProfiles_EBill() = default;

int32_t TVorlexObfuscationProfiles_EBill::GetHashCode()
{
    int32_t const values[4] = {m_bRemoveUriLinks, m_bObfuscateText, m_bRemoveEmbeddedFiles,
                               m_bRemoveSignatureAppearances};
    RUV::CHashCRC32 crc;
    crc.BeginHash();
    crc.ContinueHash(values, sizeof(values));
    return static_cast<int32_t>(crc.GetValue());
}

bool TVorlexObfuscationProfiles_EBill::OnEquals(TVorlexObfuscationProfiles_EBill* pOther)
{
    return pOther->m_bRemoveUriLinks == m_bRemoveUriLinks && pOther->m_bObfuscateText == m_bObfuscateText &&
           pOther->m_bRemoveEmbeddedFiles == m_bRemoveEmbeddedFiles &&
           pOther->m_bRemoveSignatureAppearances == m_bRemoveSignatureAppearances;
}

void TVorlexObfuscationProfiles_EBill::Apply(PDF::CObfuscator& obfuscator)
{
    obfuscator.SetRemoveUriLinks(m_bRemoveUriLinks);
    obfuscator.SetObfuscateText(m_bObfuscateText);
    obfuscator.SetRemoveEmbeddedFiles(m_bRemoveEmbeddedFiles);
    obfuscator.SetRemoveSignatureAppearances(m_bRemoveSignatureAppearances);
}

namespace {

// A valid handle of the class its argument is declared as: a live handle of another class
// (a profile passed as a document) is refused instead of being used as one.
template <class T>
bool IsHandleOf(T* pHandle)
{
    return TypedHandle<T>(pHandle) != nullptr;
}

char const g_szInvalidProcessor[] = "The processor object must be valid.";
char const g_szInvalidDocument[] = "The document object must be valid.";
char const g_szInvalidProfile[] = "The profile object must be valid.";
char const g_szInvalidOptions[] = "The output options object must be valid.";
char const g_szStreamNull[] = "Argument output stream must not be null.";
char const g_szStreamNotReadable[] = "Argument output stream must be a readable stream.";
char const g_szStreamNotWritable[] = "Argument output stream must be a writeable stream.";
char const g_szStreamNotSeekable[] = "Argument output stream must be a seekable stream.";
char const g_szInvalidStream[] = "The output stream object must be valid.";
char const g_szUnrenderedXfa[] = "The input PDF contains unrendered XFA form fields.";

constexpr TPDFErrorCode c_nCreateFailed = 0x80410102u;
constexpr TPDFErrorCode c_nUnrenderedXfa = 0x80410117u;

// The profile as an EBill profile, or null (the error set) when it is not a valid one.
TVorlexObfuscationProfiles_EBill* CheckEBill(RUV::CLastErrorSetter& setter, TVorlexObfuscationProfiles_EBill* pProfile)
{
    if (IsHandleOf(pProfile))
        return pProfile;
    SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidProfile);
    return nullptr;
}

int GetSwitch(TVorlexObfuscationProfiles_EBill* pProfile, bool TVorlexObfuscationProfiles_EBill::* pMember)
{
    RUV::CLastErrorSetter setter;
    if (!CheckEBill(setter, pProfile))
        return 0;
    return pProfile->*pMember ? 1 : 0;
}

int SetSwitch(TVorlexObfuscationProfiles_EBill* pProfile, bool TVorlexObfuscationProfiles_EBill::* pMember, int bValue)
{
    RUV::CLastErrorSetter setter;
    if (!CheckEBill(setter, pProfile))
        return 0;
    pProfile->*pMember = bValue != 0;
    return 1;
}

// The API error of a failed step from the handler's last report.
void SetHandlerError(RUV::CLastErrorSetter& setter, RUV::CAPIErrorHandler& handler, TVorlex_ErrorCode code)
{
    setter.Set(new CAPIError(code, handler.GetLastErrorMessage()));
}

TVorlexPdf_Document* ProcessDocument(RUV::CLastErrorSetter& setter, TVorlexPdf_Document* pDocument,
                                     TVorlexSys_StreamDescriptor const* pStreamDesc,
                                     TVorlexObfuscationProfiles_Profile* pProfile,
                                     TVorlexPdf_OutputOptions* pOutputOptions)
{
    RUV::CObjectPtr<CCAPIStreamAdapter> const pOutput(new CCAPIStreamAdapter(pStreamDesc));
    if (!pOutput->IsValid()) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szInvalidStream);
        return nullptr;
    }
    if (!IsHandleOf(pProfile)) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidProfile);
        return nullptr;
    }
    if (pOutputOptions && !IsHandleOf(pOutputOptions)) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidOptions);
        return nullptr;
    }
    PDF::CDocument& input = *pDocument->m_pInputDocument;
    if (input.GetXFANeedsRendering()) {
        SetApiError(setter, eVorlex_Error_UnsupportedFeature, g_szUnrenderedXfa);
        return nullptr;
    }
    if (char const* const szDenied = DeniedUse(*pDocument, TDocumentUse::eModify)) {
        SetApiError(setter, eVorlex_Error_Permission, szDenied);
        return nullptr;
    }
    PDF::CTextString password = pDocument->GetPassword();
    RUV::CObjectPtr<TVorlexPdf_Encryption> const pEncryption(pOutputOptions ? pOutputOptions->GetEncryption()
                                                                            : nullptr);
    {
        RUV::CAPIErrorHandler handler;
        PDF::CObfuscator copier(&handler);
        RUV::CErrorContextPlugGuard const plug(pOutput->GetErrorContext(), &handler);
        pProfile->Apply(copier);
        copier.SetKeepInputEncryption(KeepsEncryption(*pDocument, static_cast<bool>(pEncryption), false));

        TCApiByteStreamPtr const pInput = pDocument->GetInputStreamDuplicate();
        if (!pInput || !copier.Open(pInput.get(), password)) {
            SetHandlerError(setter, handler, eVorlex_Error_Generic);
            return nullptr;
        }
        if (!copier.SaveAs(TCApiByteStreamPtr(pOutput.get()), pEncryption, password)) {
            TPDFErrorCode const code = handler.GetLastCode();
            TVorlex_ErrorCode apiCode = MapGenericCode(code, eVorlex_Error_Processing);
            if (code == c_nCreateFailed)
                apiCode = eVorlex_Error_IO;
            else if (code == c_nUnrenderedXfa)
                apiCode = eVorlex_Error_UnsupportedFeature;
            SetHandlerError(setter, handler, apiCode);
            copier.Close();
            return nullptr;
        }
        if (!copier.Close()) {
            SetHandlerError(setter, handler, eVorlex_Error_Generic);
            return nullptr;
        }
    }
    TVorlexPdf_Document* const pResult =
        __VorlexPdf_Document_Open<TVorlexPdf_Document>(TCApiByteStreamPtr(pOutput.get()), password);
    setter.Propagate();
    return pResult;
}

} // namespace

extern "C" {

VORLEX_API TVorlexObfuscation_Processor* VorlexObfuscation_Processor_New(void)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, static_cast<TVorlexObfuscation_Processor*>(nullptr), [&] {
        TVorlexObfuscation_Processor* const pProcessor = new TVorlexObfuscation_Processor();
        pProcessor->AddRef();
        return pProcessor;
    });
}

VORLEX_API TVorlexPdf_Document* VorlexObfuscation_Processor_ProcessDocument(
    TVorlexObfuscation_Processor* pProcessor, TVorlexPdf_Document* pDocument,
    const TVorlexSys_StreamDescriptor* pStreamDesc, TVorlexObfuscationProfiles_Profile* pProfile,
    TVorlexPdf_OutputOptions* pOutputOptions)
{
    CDocumentLock const lock(pDocument);
    RUV::CLastErrorSetter setter;
    if (!IsHandleOf(pProcessor)) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidProcessor);
        return nullptr;
    }
    if (!IsHandleOf(pDocument)) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidDocument);
        return nullptr;
    }
    char const* szStreamError = !RUV::IsObjectAddress(pStreamDesc)            ? g_szStreamNull
                                : !CCAPIStreamAdapter::HasRead(pStreamDesc)  ? g_szStreamNotReadable
                                : !CCAPIStreamAdapter::HasWrite(pStreamDesc) ? g_szStreamNotWritable
                                : !CCAPIStreamAdapter::HasSeek(pStreamDesc)  ? g_szStreamNotSeekable
                                                                              : nullptr;
    if (szStreamError) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, szStreamError);
        return nullptr;
    }
    CCAPIOutputGuard output(pStreamDesc);
    return output.Keep(setter, GuardedCall(setter, static_cast<TVorlexPdf_Document*>(nullptr), [&] {
        return ProcessDocument(setter, pDocument, pStreamDesc, pProfile, pOutputOptions);
    }));
}

VORLEX_API TVorlexObfuscationProfiles_ProfileType VorlexObfuscationProfiles_Profile_GetType(
    TVorlexObfuscationProfiles_Profile* pProfile)
{
    RUV::CLastErrorSetter setter;
    if (!IsHandleOf(pProfile)) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidProfile);
        return 0;
    }
    return pProfile->GetType();
}

VORLEX_API TVorlexObfuscationProfiles_EBill* VorlexObfuscationProfiles_EBill_New(void)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, static_cast<TVorlexObfuscationProfiles_EBill*>(nullptr), [&] {
        TVorlexObfuscationProfiles_EBill* const pProfile = new TVorlexObfuscationProfiles_EBill();
        pProfile->AddRef();
        return pProfile;
    });
}

VORLEX_API int VorlexObfuscationProfiles_EBill_GetRemoveUriLinks(TVorlexObfuscationProfiles_EBill* pProfile)
{
    return GetSwitch(pProfile, &TVorlexObfuscationProfiles_EBill::m_bRemoveUriLinks);
}

VORLEX_API int VorlexObfuscationProfiles_EBill_SetRemoveUriLinks(TVorlexObfuscationProfiles_EBill* pProfile,
                                                                 int bRemoveUriLinks)
{
    return SetSwitch(pProfile, &TVorlexObfuscationProfiles_EBill::m_bRemoveUriLinks, bRemoveUriLinks);
}

VORLEX_API int VorlexObfuscationProfiles_EBill_GetObfuscateText(TVorlexObfuscationProfiles_EBill* pProfile)
{
    return GetSwitch(pProfile, &TVorlexObfuscationProfiles_EBill::m_bObfuscateText);
}

VORLEX_API int VorlexObfuscationProfiles_EBill_SetObfuscateText(TVorlexObfuscationProfiles_EBill* pProfile,
                                                                int bObfuscateText)
{
    return SetSwitch(pProfile, &TVorlexObfuscationProfiles_EBill::m_bObfuscateText, bObfuscateText);
}

VORLEX_API int VorlexObfuscationProfiles_EBill_GetRemoveEmbeddedFiles(TVorlexObfuscationProfiles_EBill* pProfile)
{
    return GetSwitch(pProfile, &TVorlexObfuscationProfiles_EBill::m_bRemoveEmbeddedFiles);
}

VORLEX_API int VorlexObfuscationProfiles_EBill_SetRemoveEmbeddedFiles(TVorlexObfuscationProfiles_EBill* pProfile,
                                                                      int bRemoveEmbeddedFiles)
{
    return SetSwitch(pProfile, &TVorlexObfuscationProfiles_EBill::m_bRemoveEmbeddedFiles, bRemoveEmbeddedFiles);
}

VORLEX_API int VorlexObfuscationProfiles_EBill_GetRemoveSignatureAppearances(
    TVorlexObfuscationProfiles_EBill* pProfile)
{
    return GetSwitch(pProfile, &TVorlexObfuscationProfiles_EBill::m_bRemoveSignatureAppearances);
}

VORLEX_API int VorlexObfuscationProfiles_EBill_SetRemoveSignatureAppearances(
    TVorlexObfuscationProfiles_EBill* pProfile, int bRemoveSignatureAppearances)
{
    return SetSwitch(pProfile, &TVorlexObfuscationProfiles_EBill::m_bRemoveSignatureAppearances,
                     bRemoveSignatureAppearances);
}

} // extern "C"
