// Usage events, their builder and the JSON body of the event service.
#include "capi_usage.h"

#include <duzuru/system/ruvjson.h>
#include <duzuru/system/ruvlibrary.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/system/ruvuuid.h>


namespace Analytics {

namespace {

using RUV::JSON::CValue;

struct TName {
    int32_t iValue;
    char const* szName;
};

// The name of a value in a table, or the fallback.
template <size_t N>
char const* NameOf(TName const (&table)[N], int32_t iValue, char const* szFallback = "Unknown")
{
    for (TName const& row : table) {
        if (row.iValue == iValue)
            return row.szName;
    }
    return szFallback;
}

void Add(CValue& object, char const* szKey, char const* szText)
{
    object.AddEntry(szKey, CValue(szText));
}

void AddFlag(CValue& object, char const* szKey, bool bValue)
{
    object.AddEntry(szKey, CValue(bValue));
}

// 8-bit text of the process locale as a JSON string.
CValue LocaleText(std::string const& text)
{
    RUV::CStringAdapter<char, unsigned short> wide(text.c_str());
    return CValue(wide.data());
}

TName const g_aEventTypes[] = {
    {eEventOptimization, "Optimization"}, {eEventPdfToImage, "PdfToImage"}, {eEventImageToPdf, "ImageToPdf"},
    {eEventPdfA, "PdfA"},                 {eEventSignature, "Signature"},   {eEventDocumentAssembly, "DocumentAssembly"},
};

TName const g_aErrorNames[] = {
    {eVorlex_Error_UnsupportedOperation, "eVorlex_Error_UnsupportedOperation"},
    {eVorlex_Error_IllegalState, "eVorlex_Error_IllegalState"},
    {eVorlex_Error_IllegalArgument, "eVorlex_Error_IllegalArgument"},
    {eVorlex_Error_IO, "eVorlex_Error_IO"},
    {eVorlex_Error_NotFound, "eVorlex_Error_NotFound"},
    {eVorlex_Error_Unknown, "eVorlex_Error_Unknown"},
    {eVorlex_Error_Generic, "eVorlex_Error_Generic"},
    {eVorlex_Error_UnknownFormat, "eVorlex_Error_UnknownFormat"},
    {eVorlex_Error_Corrupt, "eVorlex_Error_Corrupt"},
    {eVorlex_Error_Password, "eVorlex_Error_Password"},
    {eVorlex_Error_Conformance, "eVorlex_Error_Conformance"},
    {eVorlex_Error_UnsupportedFeature, "eVorlex_Error_UnsupportedFeature"},
    {eVorlex_Error_Processing, "eVorlex_Error_Processing"},
    {eVorlex_Error_Exists, "eVorlex_Error_Exists"},
    {eVorlex_Error_Permission, "eVorlex_Error_Permission"},
    {eVorlex_Error_Http, "eVorlex_Error_Http"},
    {eVorlex_Error_Retry, "eVorlex_Error_Retry"},
};

TName const g_aNoneSignedAll[] = {{1, "None"}, {2, "Signed"}, {3, "All"}};
TName const g_aNoneLatestAll[] = {{1, "None"}, {2, "Latest"}, {3, "All"}};
TName const g_aMdpPermissions[] = {{1, "NoChanges"}, {2, "FormFilling"}, {3, "Annotate"}};
TName const g_aOptimizationProfiles[] = {{0, "Default"}, {1, "Web"}, {2, "Print"}, {3, "Archive"}, {4, "MinfileSize"}};
TName const g_aAlgorithms[] = {{1, "PreserveQuality"}, {2, "Balanced"}, {3, "Speed"}};
TName const g_aCopyFlatten[] = {{1, "Copy"}, {2, "Flatten"}};
TName const g_aFlattenRemove2[] = {{2, "Flatten"}, {3, "Remove"}};
TName const g_aImage2PdfProfiles[] = {{0, "Profile"}, {1, "Default"}, {2, "Archive"}};
TName const g_aImageMappings[] = {
    {0, "ImageMapping"}, {1, "Auto"}, {2, "ShrinkToPage"}, {3, "ShrinkToFit"}, {4, "ShrinkToPortrait"}};
TName const g_aPdf2ImageProfiles[] = {{0, "Profile"}, {1, "Fax"}, {2, "Archive"}, {3, "Viewing"}};
TName const g_aImageOptions[] = {{0, "Base"},      {1, "Fax"}, {2, "TiffJpeg"}, {3, "TiffLzw"},
                                 {4, "TiffFlate"}, {5, "Png"}, {6, "Jpeg"}};
TName const g_aAnnotationDisplay[] = {{1, "ShowAnnotations"}, {2, "ShowAnnotationsAndPopups"}};
TName const g_aCopyFlattenRemove[] = {{1, "Copy"}, {2, "Flatten"}, {3, "Remove"}};
TName const g_aFlattenRemove1[] = {{1, "Flatten"}, {2, "Remove"}};
TName const g_aConflictResolution[] = {{1, "Merge"}, {2, "Rename"}};
TName const g_aNamedDestinations[] = {{1, "Copy"}, {2, "Resolve"}};

char const* ConformanceName(int32_t iConformance)
{
    for (TConformanceName const& row : g_aConformances) {
        if (row.iValue == iConformance)
            return row.szName;
    }
    return "Unknown";
}

CValue Encryption(TEncryptionValues const& values)
{
    CValue object(RUV::JSON::eObject);
    if (values.bUserPassword)
        AddFlag(object, "userPassword", true);
    if (values.bOwnerPassword) {
        AddFlag(object, "ownerPassword", true);
        static TName const s_aPermissions[] = {{0x4, "Print"},     {0x8, "Modify"},     {0x10, "Copy"},
                                               {0x20, "Annotate"}, {0x400, "Assemble"}, {0x100, "FillForms"},
                                               {0x800, "DigitalPrint"}, {0x200, "SupportDisabilities"}};
        CValue permissions(RUV::JSON::eArray);
        bool bAny = false;
        for (TName const& row : s_aPermissions) {
            if (values.iPermissions & row.iValue) {
                permissions.Append(CValue(row.szName));
                bAny = true;
            }
        }
        if (bAny)
            permissions.Append(CValue("All"));
        object.AddEntry("permissions", std::move(permissions));
    }
    return object;
}

CValue MetadataSettings(TMetadataSettingsValues const& values)
{
    CValue object(RUV::JSON::eObject);
    std::pair<char const*, bool> const entries[] = {
        {"author", values.bAuthor},   {"creator", values.bCreator},           {"producer", values.bProducer},
        {"subject", values.bSubject}, {"title", values.bTitle},               {"keywords", values.bKeywords},
        {"creationDate", values.bCreationDate}, {"modificationDate", values.bModificationDate},
    };
    for (auto const& entry : entries) {
        if (entry.second)
            AddFlag(object, entry.first, true);
    }
    return object;
}

void AddOutputOptionParts(CValue& object, TOutputOptionsValues const& values)
{
    if (values.encryption)
        object.AddEntry("encryption", Encryption(*values.encryption));
    if (values.metadataSettings)
        object.AddEntry("metadataSettings", MetadataSettings(*values.metadataSettings));
}

CValue OptimizationProfile(TOptimizationProfileValues const& values)
{
    CValue object(RUV::JSON::eObject);
    Add(object, "type", NameOf(g_aOptimizationProfiles, values.iProfileType));
    if (values.fontOptions) {
        CValue fonts(RUV::JSON::eObject);
        AddFlag(fonts, "merge", values.fontOptions->bMerge);
        AddFlag(fonts, "compactFont", values.fontOptions->bCompactFonts);
        AddFlag(fonts, "removeStandardFonts", values.fontOptions->bRemoveStandardFonts);
        AddFlag(fonts, "subsetEmbeddedFontPrograms", values.fontOptions->bSubsetFonts);
        object.AddEntry("fontOptions", std::move(fonts));
    }
    if (values.imageRecompressionOptions) {
        CValue images(RUV::JSON::eObject);
        AddFlag(images, "forceRecompression", values.imageRecompressionOptions->bForceRecompression);
        images.AddEntry("compressionQuality", CValue(values.imageRecompressionOptions->dCompressionQuality));
        Add(images, "algorithmSelection", NameOf(g_aAlgorithms, values.imageRecompressionOptions->iAlgorithmSelection));
        object.AddEntry("imageRecompressionOptions", std::move(images));
    }
    if (values.removalOptions) {
        TRemovalOptionsValues const& r = *values.removalOptions;
        CValue removal(RUV::JSON::eObject);
        AddFlag(removal, "collapseRedundantObjects", r.bCollapseRedundantObjects);
        AddFlag(removal, "removeAlternateImages", r.bRemoveAlternateImages);
        AddFlag(removal, "removeArticleThreads", r.bRemoveArticleThreads);
        AddFlag(removal, "removeMetadata", r.bRemoveMetadata);
        AddFlag(removal, "removeOutputIntents", r.bRemoveOutputIntents);
        AddFlag(removal, "removePieceInfo", r.bRemovePieceInfo);
        AddFlag(removal, "removeStructureTree", r.bRemoveStructureTree);
        AddFlag(removal, "removeThumbnails", r.bRemoveThumbnails);
        AddFlag(removal, "removeWebCaptures", r.bRemoveWebCaptures);
        Add(removal, "annotations", NameOf(g_aCopyFlatten, r.iAnnotations));
        Add(removal, "links", NameOf(g_aCopyFlatten, r.iLinks));
        Add(removal, "formFields", NameOf(g_aCopyFlatten, r.iFormFields));
        Add(removal, "signatureAppearances", NameOf(g_aFlattenRemove2, r.iSignatureAppearances));
        object.AddEntry("removalOptions", std::move(removal));
    }
    return object;
}

CValue Image2PdfProfile(TImage2PdfProfileValues const& values)
{
    CValue object(RUV::JSON::eObject);
    Add(object, "type", NameOf(g_aImage2PdfProfiles, values.iType));
    CValue imageOptions(RUV::JSON::eObject);
    if (values.imageMappingType) {
        CValue mapping(RUV::JSON::eObject);
        Add(mapping, "type", NameOf(g_aImageMappings, *values.imageMappingType));
        imageOptions.AddEntry("imageMappings", std::move(mapping));
    }
    object.AddEntry("imageOptions", std::move(imageOptions));
    return object;
}

CValue Pdf2ImageProfile(TPdf2ImageProfileValues const& values)
{
    CValue object(RUV::JSON::eObject);
    Add(object, "type", NameOf(g_aPdf2ImageProfiles, values.iType));
    Add(object, "imageOptions", NameOf(g_aImageOptions, values.iImageOptionsType));
    if (values.contentOptionsAnnotations) {
        CValue content(RUV::JSON::eObject);
        Add(content, "annotations", NameOf(g_aAnnotationDisplay, *values.contentOptionsAnnotations));
        object.AddEntry("contentOptions", std::move(content));
    }
    return object;
}

CValue PageCopyOptions(TPageCopyOptionsValues const& v)
{
    CValue object(RUV::JSON::eObject);
    AddFlag(object, "associatedFiles", v.bAssociatedFiles);
    AddFlag(object, "logicalStructure", v.bLogicalStructure);
    AddFlag(object, "outlineItems", v.bOutlineItems);
    AddFlag(object, "optimizeResources", v.bOptimizeResources);
    Add(object, "annotations", NameOf(g_aCopyFlattenRemove, v.iAnnotations));
    Add(object, "formFields", NameOf(g_aCopyFlattenRemove, v.iFormFields));
    Add(object, "links", NameOf(g_aCopyFlattenRemove, v.iLinks));
    Add(object, "signedSignatures", NameOf(g_aFlattenRemove1, v.iSignedSignatures));
    Add(object, "unsignedSignatures", NameOf(g_aCopyFlattenRemove, v.iUnsignedSignatures));
    Add(object, "formFieldConflictResolution", NameOf(g_aConflictResolution, v.iFormFieldConflictResolution));
    Add(object, "namedDestinations", NameOf(g_aNamedDestinations, v.iNamedDestinations));
    return object;
}

CValue Payload(CUsageEvent const& event)
{
    CValue payload(RUV::JSON::eObject);
    if (!event.subfeature.empty())
        Add(payload, "subfeature", event.subfeature.c_str());
    Add(payload, "product", "VorlexSdk");
    char const* szVersion = RUV::CLibrary::GetInstance()->GetVersionA();
    Add(payload, "version", szVersion ? szVersion : "");
    Add(payload, "os", "Linux");
    Add(payload, "arch", "64-bit");
    payload.AddEntry("pages", CValue(event.nPages));
    payload.AddEntry("fileSizeInBytes", CValue(event.nFileSize));
    if (event.iErrorCode != 0)
        Add(payload, "error", ErrorCodeName(event.iErrorCode));
    if (!event.errorMessageA.empty()) {
        payload.AddEntry("errorMessage", LocaleText(event.errorMessageA));
    } else if (!event.errorMessageW.empty()) {
        payload.AddEntry("errorMessage", CValue(reinterpret_cast<unsigned short const*>(event.errorMessageW.c_str())));
    }
    payload.AddEntry("durationInMillis", CValue(event.dDurationMillis));

    if (event.outputOptions) {
        CValue object(RUV::JSON::eObject);
        AddOutputOptionParts(object, *event.outputOptions);
        payload.AddEntry("outputOptions", std::move(object));
    }
    if (event.signOutputOptions) {
        CValue object(RUV::JSON::eObject);
        Add(object, "removeSignatures", NameOf(g_aNoneSignedAll, event.signOutputOptions->iRemoveSignatures));
        Add(object, "addValidationInfo", NameOf(g_aNoneLatestAll, event.signOutputOptions->iAddValidationInformation));
        AddOutputOptionParts(object, *event.signOutputOptions);
        payload.AddEntry("outputOptions", std::move(object));
    }
    if (event.mdpPermissionOptions) {
        CValue object(RUV::JSON::eObject);
        Add(object, "permissions", NameOf(g_aMdpPermissions, event.mdpPermissionOptions->iPermissions));
        payload.AddEntry("mdpPermissionOptions", std::move(object));
    }
    if (event.optimizationProfile)
        payload.AddEntry("profile", OptimizationProfile(*event.optimizationProfile));
    if (event.image2PdfProfile)
        payload.AddEntry("profile", Image2PdfProfile(*event.image2PdfProfile));
    if (event.pdf2ImageProfile)
        payload.AddEntry("profile", Pdf2ImageProfile(*event.pdf2ImageProfile));
    if (event.validationOptions) {
        CValue object(RUV::JSON::eObject);
        Add(object, "conformance", ConformanceName(event.validationOptions->iConformance));
        payload.AddEntry("validationOptions", std::move(object));
    }
    if (event.analysisOptions) {
        CValue object(RUV::JSON::eObject);
        Add(object, "conformance", ConformanceName(event.analysisOptions->iConformance));
        AddFlag(object, "strictMode", event.analysisOptions->bStrictMode);
        payload.AddEntry("analysisOptions", std::move(object));
    }
    if (event.conversionOptions) {
        CValue object(RUV::JSON::eObject);
        Add(object, "conformance", ConformanceName(event.conversionOptions->iConformance));
        AddFlag(object, "copyMetadata", event.conversionOptions->bCopyMetadata);
        payload.AddEntry("conversionOptions", std::move(object));
    }
    if (event.documentCopyOptions) {
        CValue object(RUV::JSON::eObject);
        AddFlag(object, "metadata", event.documentCopyOptions->bMetadata);
        AddFlag(object, "viewerSettings", event.documentCopyOptions->bViewerSettings);
        AddFlag(object, "outputIntent", event.documentCopyOptions->bOutputIntent);
        AddFlag(object, "embeddedFiles", event.documentCopyOptions->bEmbeddedFiles);
        payload.AddEntry("documentCopyOptions", std::move(object));
    }
    if (event.pageCopyOptions)
        payload.AddEntry("pageCopyOptions", PageCopyOptions(*event.pageCopyOptions));
    return payload;
}

// Removes the user information of every "scheme://userinfo@host" in the text.
template <class C>
std::basic_string<C> StripUserInfo(std::basic_string<C> text)
{
    size_t nPos = 0;
    for (;;) {
        size_t const nMark = text.find(std::basic_string<C>{C(':'), C('/'), C('/')}, nPos);
        if (nMark == std::basic_string<C>::npos)
            return text;
        size_t const nStart = nMark + 3;
        // The authority ends where the path, query or fragment begins, or where the
        // quoted URI ends.
        size_t nEnd = nStart;
        while (nEnd < text.size()) {
            C const c = text[nEnd];
            if (c == C('/') || c == C('?') || c == C('#') || c == C(' ') || c == C('\'') || c == C('"') ||
                c == C('<') || c == C('>') || c == C('\t') || c == C('\n') || c == C('\r'))
                break;
            ++nEnd;
        }
        size_t const nAt = text.rfind(C('@'), nEnd == nStart ? nStart : nEnd - 1);
        if (nAt != std::basic_string<C>::npos && nAt >= nStart && nAt < nEnd)
            text.erase(nStart, nAt + 1 - nStart);
        nPos = nStart;
    }
}

} // namespace

char const* ErrorCodeName(TVorlex_ErrorCode iCode)
{
    return NameOf(g_aErrorNames, iCode);
}

std::string StripUriUserInfo(std::string text)
{
    return StripUserInfo(std::move(text));
}

std::u16string StripUriUserInfo(std::u16string text)
{
    return StripUserInfo(std::move(text));
}

// ---------------------------------------------------------------------------
// CUsageEventBuilder

CUsageEventBuilder::CUsageEventBuilder() : m_pEvent(std::make_shared<CUsageEvent>())
{
    WithCurrentTime();
}

CUsageEventBuilder& CUsageEventBuilder::WithEventType(TEventType eType)
{
    m_pEvent->eType = eType;
    return *this;
}

CUsageEventBuilder& CUsageEventBuilder::WithCurrentTime()
{
    m_pEvent->timestamp = Utils::GetCurrentTimestamp();
    m_start = std::chrono::steady_clock::now();
    return *this;
}

CUsageEventBuilder& CUsageEventBuilder::WithSubfeature(char const* szSubfeature)
{
    m_pEvent->subfeature = szSubfeature ? szSubfeature : "";
    return *this;
}

CUsageEventBuilder& CUsageEventBuilder::WithNumOfPages(int32_t nPages)
{
    m_pEvent->nPages = nPages;
    return *this;
}

CUsageEventBuilder& CUsageEventBuilder::WithFileSize(int64_t nBytes)
{
    m_pEvent->nFileSize = nBytes;
    return *this;
}

CUsageEventBuilder& CUsageEventBuilder::WithErrorCode(TVorlex_ErrorCode iCode)
{
    m_pEvent->iErrorCode = iCode;
    return *this;
}

CUsageEventBuilder& CUsageEventBuilder::WithErrorMessage(char const* szMessage)
{
    m_pEvent->errorMessageA = StripUriUserInfo(std::string(szMessage ? szMessage : ""));
    return *this;
}

CUsageEventBuilder& CUsageEventBuilder::WithErrorMessage(unsigned short const* szMessage)
{
    std::u16string message;
    if (szMessage)
        message = reinterpret_cast<char16_t const*>(szMessage);
    m_pEvent->errorMessageW = StripUriUserInfo(std::move(message));
    return *this;
}

CUsageEventBuilder& CUsageEventBuilder::WithOutputOptions(TOutputOptionsValues const& values)
{
    m_pEvent->outputOptions = values;
    return *this;
}

CUsageEventBuilder& CUsageEventBuilder::WithSignOutputOptions(TSignOutputOptionsValues const& values)
{
    m_pEvent->signOutputOptions = values;
    return *this;
}

CUsageEventBuilder& CUsageEventBuilder::WithMdpPermissionOptions(TMdpPermissionOptionsValues const& values)
{
    m_pEvent->mdpPermissionOptions = values;
    return *this;
}

CUsageEventBuilder& CUsageEventBuilder::WithOptimizationProfile(TOptimizationProfileValues const& values)
{
    m_pEvent->optimizationProfile = values;
    return *this;
}

CUsageEventBuilder& CUsageEventBuilder::WithImage2PdfProfile(TImage2PdfProfileValues const& values)
{
    m_pEvent->image2PdfProfile = values;
    return *this;
}

CUsageEventBuilder& CUsageEventBuilder::WithPdf2ImageProfile(TPdf2ImageProfileValues const& values)
{
    m_pEvent->pdf2ImageProfile = values;
    return *this;
}

CUsageEventBuilder& CUsageEventBuilder::WithValidationOptions(TValidationOptionsValues const& values)
{
    m_pEvent->validationOptions = values;
    return *this;
}

CUsageEventBuilder& CUsageEventBuilder::WithAnalysisOptions(TAnalysisOptionsValues const& values)
{
    m_pEvent->analysisOptions = values;
    return *this;
}

CUsageEventBuilder& CUsageEventBuilder::WithConverisionOptions(TConversionOptionsValues const& values)
{
    m_pEvent->conversionOptions = values;
    return *this;
}

CUsageEventBuilder& CUsageEventBuilder::WithDocumentCopyOptions(TDocumentCopyOptionsValues const& values)
{
    m_pEvent->documentCopyOptions = values;
    return *this;
}

CUsageEventBuilder& CUsageEventBuilder::WithPageCopyOptions(TPageCopyOptionsValues const& values)
{
    m_pEvent->pageCopyOptions = values;
    return *this;
}

TUsageEventPtr CUsageEventBuilder::Build()
{
    auto const nNanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_start).count();
    m_pEvent->dDurationMillis = static_cast<double>(nNanos / 1000000);
    TUsageEventPtr pEvent = std::move(m_pEvent);
    Reset();
    return pEvent;
}

void CUsageEventBuilder::Reset()
{
    m_pEvent = std::make_shared<CUsageEvent>();
}

// ---------------------------------------------------------------------------
// CUsagePostDataCreator

RUV::JSON::CValue CUsagePostDataCreator::CreatePostData() const
{
    if (m_events.size() == 1)
        return SingleEvent(*m_events.front());
    CValue array(RUV::JSON::eArray);
    for (TUsageEventPtr const& pEvent : m_events)
        WithEvent(array, *pEvent);
    return array;
}

RUV::JSON::CValue CUsagePostDataCreator::SingleEvent(CUsageEvent const& event)
{
    CValue object(RUV::JSON::eObject);
    std::string const type = std::string("VorlexSdk.") + NameOf(g_aEventTypes, event.eType, "Unspecified");
    Add(object, "type", type.c_str());
    RUV::CUuid uuid;
    Add(object, "uuid", uuid.data());
    Add(object, "timestamp", Utils::ToString(event.timestamp).c_str());
    Add(object, "version", "1.0");
    object.AddEntry("payload", Payload(event));
    return object;
}

void CUsagePostDataCreator::WithEvent(RUV::JSON::CValue& array, CUsageEvent const& event)
{
    array.Append(SingleEvent(event));
}

} // namespace Analytics
