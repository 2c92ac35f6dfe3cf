// Test-only natives of com.vorlex.testing.CActions: the conversion, assembly, extraction
// and obfuscation actions run through the C API alone, from file to file, with the same
// settings the Java suites use, so that the two outputs can be compared.
#include <jni.h>

#include "vorlex_sdk.h"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

// Copies the characters into a std::string before handing the VM's buffer back, so the returned
// path stays valid after the release. The bytes are the VM's modified UTF-8, which matches
// standard UTF-8 except for embedded zeros and characters beyond the Basic Multilingual Plane. If
// the VM cannot supply the characters, the result is an empty path and there is nothing to
// release.
std::string Utf8Path(JNIEnv* pEnv, jstring jPath)
{
    const char* sz = pEnv->GetStringUTFChars(jPath, nullptr);
    std::string s = sz ? sz : "";
    if (sz)
        pEnv->ReleaseStringUTFChars(jPath, sz);
    return s;
}

// Turns the outcome of a C API call into the jint handed to Java. On failure it reads the
// library's last error, so it has to run directly after the call it judges, before any release or
// close that could set that error again.
int Code(bool ok)
{
    if (ok)
        return 0;
    int code = static_cast<int>(Vorlex_GetLastError());
    // A failure that left no error code is reported as -1, so that it cannot be mistaken for the 0
    // of success.
    return code != 0 ? code : -1;
}

// An input document over a read-only file descriptor; closed with the document.
struct CInput {
    // The document is opened on the address of this member, so the struct has to stay in place and
    // outlive the document. The natives use it as a local for that reason.
    TVorlexSys_StreamDescriptor desc{};
    TVorlexPdf_Document* pDoc = nullptr;
    TVorlexImage_Document* pImage = nullptr;
    bool bOpen = false;

    // bImage decides which of the two handles is filled; the other stays null. Nothing is thrown
    // on failure: callers test the handle they need, which is null both when the file could not be
    // opened and when its content was rejected.
    CInput(const std::string& path, bool bImage)
    {
        bOpen = VorlexSys_PathStreamDescriptor_CreateA(&desc, path.c_str(), 1) != 0;
        if (!bOpen)
            return;
        if (bImage)
            pImage = VorlexImage_Document_Open(&desc);
        else
            pDoc = VorlexPdf_Document_OpenA(&desc, nullptr);
    }
    // The document goes first because it reads through the descriptor. A descriptor whose document
    // failed to open is still closed, since bOpen is tracked apart from the handles.
    ~CInput()
    {
        if (pDoc)
            VorlexPdf_Document_Close(pDoc);
        if (pImage)
            VorlexImage_Document_Close(pImage);
        if (bOpen)
            VorlexSys_PathStreamDescriptor_Close(&desc);
    }
};

// An output file; the result handle is released before the descriptor is closed.
struct COutput {
    TVorlexSys_StreamDescriptor desc{};
    bool bOpen = false;
    // Untyped because each action yields a different result type and Vorlex_Release takes any of
    // them. It stays null until an action succeeds, and the destructor then releases it, so the
    // natives must not release it themselves.
    void* pResult = nullptr;

    // The last argument 0 asks for a writable descriptor, where CInput passes 1 for a read-only
    // one.
    explicit COutput(const std::string& path) { bOpen = VorlexSys_PathStreamDescriptor_CreateA(&desc, path.c_str(), 0) != 0; }
    ~COutput()
    {
        if (pResult)
            Vorlex_Release(pResult);
        if (bOpen)
            VorlexSys_PathStreamDescriptor_Close(&desc);
    }
};

// The C API's handle types have no C++ inheritance between them, hence the casts to the common
// profile type. The caller owns the returned handle and releases it. A number outside 1 to 4 gives
// the MRC profile.
TVorlexOptimizationProfiles_Profile* NewOptimizationProfile(int iType)
{
    switch (iType) {
    case 1:
        return reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(VorlexOptimizationProfiles_Web_New());
    case 2:
        return reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(VorlexOptimizationProfiles_Print_New());
    case 3:
        return reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(VorlexOptimizationProfiles_Archive_New());
    case 4:
        return reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(VorlexOptimizationProfiles_MinimalFileSize_New());
    default:
        return reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(VorlexOptimizationProfiles_Mrc_New());
    }
}

// Image options 1 fax (Fax profile), 2 to 4 TIFF (Archive profile), 5 PNG and 6 JPEG
// (Viewing profile); resolution 0 keeps the profile's mapping.
TVorlexPdf2ImageProfiles_Profile* NewRenderProfile(int iOptions, double dDpi)
{
    // Fax returns before any options or mapping are made, so dDpi has no effect on it.
    if (iOptions == 1)
        return reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(VorlexPdf2ImageProfiles_Fax_New());
    TVorlexPdf2Image_ImageOptions* pOptions = nullptr;
    switch (iOptions) {
    case 2:
        pOptions = reinterpret_cast<TVorlexPdf2Image_ImageOptions*>(VorlexPdf2Image_TiffJpegImageOptions_New());
        break;
    case 3:
        pOptions = reinterpret_cast<TVorlexPdf2Image_ImageOptions*>(VorlexPdf2Image_TiffLzwImageOptions_New());
        break;
    case 4:
        pOptions = reinterpret_cast<TVorlexPdf2Image_ImageOptions*>(VorlexPdf2Image_TiffFlateImageOptions_New());
        break;
    case 5:
        pOptions = reinterpret_cast<TVorlexPdf2Image_ImageOptions*>(VorlexPdf2Image_PngImageOptions_New());
        break;
    // 6 and any number without a case of its own end up as JPEG. For example, 7 takes the JPEG
    // options here and, being above 4, the Viewing profile below.
    default:
        pOptions = reinterpret_cast<TVorlexPdf2Image_ImageOptions*>(VorlexPdf2Image_JpegImageOptions_New());
        break;
    }
    TVorlexPdf2ImageProfiles_Profile* pProfile = nullptr;
    if (iOptions <= 4) {
        TVorlexPdf2ImageProfiles_Archive* pArchive = VorlexPdf2ImageProfiles_Archive_New();
        VorlexPdf2ImageProfiles_Archive_SetImageOptions(pArchive, pOptions);
        if (dDpi > 0) {
            // The Archive profile already has a mapping by resolution, so that one is fetched and
            // changed in place. The getter's handle is a reference of its own and is released
            // after use. With dDpi 300 both axes are set to 300.
            TVorlexPdf2Image_RenderPageAtResolution* pMapping = VorlexPdf2ImageProfiles_Archive_GetImageSectionMapping(pArchive);
            const TVorlexGeomUnits_Resolution r{dDpi, dDpi};
            VorlexPdf2Image_RenderPageAtResolution_SetResolution(pMapping, &r);
            Vorlex_Release(pMapping);
        }
        pProfile = reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(pArchive);
    } else {
        TVorlexPdf2ImageProfiles_Viewing* pViewing = VorlexPdf2ImageProfiles_Viewing_New();
        VorlexPdf2ImageProfiles_Viewing_SetImageOptions(pViewing, pOptions);
        if (dDpi > 0) {
            const TVorlexGeomUnits_Resolution r{dDpi, dDpi};
            // The Viewing profile is given a newly made mapping instead of having its own one
            // changed, so here the mapping is created with the resolution, set on the profile and
            // then released.
            TVorlexPdf2Image_RenderPageAtResolution* pMapping = VorlexPdf2Image_RenderPageAtResolution_New(&r);
            VorlexPdf2ImageProfiles_Viewing_SetImageSectionMapping(
                pViewing, reinterpret_cast<TVorlexPdf2Image_ImageSectionMapping*>(pMapping));
            Vorlex_Release(pMapping);
        }
        pProfile = reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(pViewing);
    }
    // Only the profile goes back to the caller, so the local handle to the options is given up
    // once the profile has been told of them.
    Vorlex_Release(pOptions);
    return pProfile;
}

// The conversion events as lines "data part|message|severity|category|code|context|page",
// with "null" for a null text.
void AppendText(std::u16string& s, const TVorlex_Char16* sz)
{
    if (!sz) {
        s += u"null";
        return;
    }
    while (*sz)
        s += static_cast<char16_t>(*sz++);
}

// Called by the converter for each event; pContext is the string registered with the handler,
// which has to live as long as events can arrive. A null data part, message "Font", severity 1,
// category 2, code 3, null context and page 4 give "null|Font|1|2|3|null|4" and a line feed.
void RecordEvent(void* pContext, const TVorlex_Char16* szDataPart, const TVorlex_Char16* szMessage,
                 TVorlexPdfAConversion_EventSeverity iSeverity, TVorlexPdfAConversion_EventCategory iCategory,
                 TVorlexPdfAConversion_EventCode iCode, const TVorlex_Char16* szContext, int iPageNo)
{
    std::u16string& s = *static_cast<std::u16string*>(pContext);
    AppendText(s, szDataPart);
    s += u'|';
    AppendText(s, szMessage);
    // The three enumerations are widened to one type so that a single loop can write them, each
    // preceded by its separator.
    for (long long const n : {static_cast<long long>(iSeverity), static_cast<long long>(iCategory),
                              static_cast<long long>(iCode)}) {
        std::string const number = std::to_string(n);
        s += u'|';
        // std::to_string yields only ASCII digits and a minus sign, so widening each char to a
        // UTF-16 unit gives the right text without a conversion.
        s.append(number.begin(), number.end());
    }
    s += u'|';
    AppendText(s, szContext);
    std::string const page = std::to_string(iPageNo);
    s += u'|';
    s.append(page.begin(), page.end());
    s += u'\n';
}

} // namespace

extern "C" {

// Follows the pattern shared by most of the natives here: open both files, make the processor and
// profile, run, take the code, release. COutput is declared after CInput and so is destroyed
// first, which finishes the output while the input document is still open.
JNIEXPORT jint JNICALL Java_com_vorlex_testing_CActions_optimize(JNIEnv* pEnv, jclass, jstring jIn, jint iProfile,
                                                                 jstring jOut)
{
    CInput in(Utf8Path(pEnv, jIn), false);
    COutput out(Utf8Path(pEnv, jOut));
    if (!in.pDoc || !out.bOpen)
        return Code(false);
    TVorlexOptimization_Optimizer* pOptimizer = VorlexOptimization_Optimizer_New();
    TVorlexOptimizationProfiles_Profile* pProfile = NewOptimizationProfile(iProfile);
    out.pResult = VorlexOptimization_Optimizer_OptimizeDocument(pOptimizer, in.pDoc, &out.desc, pProfile, nullptr);
    // Taken before the releases below, which could replace the last error. The same order is kept
    // in the other natives.
    int code = Code(out.pResult != nullptr);
    Vorlex_Release(pProfile);
    Vorlex_Release(pOptimizer);
    return code;
}

// A positive iPage renders that page alone; 0 or a negative number renders the whole document into
// the one output.
JNIEXPORT jint JNICALL Java_com_vorlex_testing_CActions_render(JNIEnv* pEnv, jclass, jstring jIn, jint iOptions,
                                                               jint iPage, jdouble dDpi, jstring jOut)
{
    CInput in(Utf8Path(pEnv, jIn), false);
    COutput out(Utf8Path(pEnv, jOut));
    if (!in.pDoc || !out.bOpen)
        return Code(false);
    TVorlexPdf2Image_Converter* pConverter = VorlexPdf2Image_Converter_New();
    TVorlexPdf2ImageProfiles_Profile* pProfile = NewRenderProfile(iOptions, dDpi);
    if (iPage > 0)
        out.pResult = VorlexPdf2Image_Converter_ConvertPage(pConverter, in.pDoc, &out.desc, pProfile, iPage);
    else
        out.pResult = VorlexPdf2Image_Converter_ConvertDocument(pConverter, in.pDoc, &out.desc, pProfile);
    int code = Code(out.pResult != nullptr);
    Vorlex_Release(pProfile);
    Vorlex_Release(pConverter);
    return code;
}

// The input is opened as an image, so pImage is the handle to test and pDoc stays null. Profile 2
// is Archive and every other number gives the default profile.
JNIEXPORT jint JNICALL Java_com_vorlex_testing_CActions_imageToPdf(JNIEnv* pEnv, jclass, jstring jIn, jint iProfile,
                                                                   jstring jOut)
{
    CInput in(Utf8Path(pEnv, jIn), true);
    COutput out(Utf8Path(pEnv, jOut));
    if (!in.pImage || !out.bOpen)
        return Code(false);
    TVorlexImage2Pdf_Converter* pConverter = VorlexImage2Pdf_Converter_New();
    TVorlexImage2PdfProfiles_Profile* pProfile =
        iProfile == 2 ? reinterpret_cast<TVorlexImage2PdfProfiles_Profile*>(VorlexImage2PdfProfiles_Archive_New())
                      : reinterpret_cast<TVorlexImage2PdfProfiles_Profile*>(VorlexImage2PdfProfiles_Default_New());
    out.pResult = VorlexImage2Pdf_Converter_Convert(pConverter, in.pImage, &out.desc, pProfile, nullptr);
    int code = Code(out.pResult != nullptr);
    Vorlex_Release(pProfile);
    Vorlex_Release(pConverter);
    return code;
}

// Pages 0 stand for no page given.
JNIEXPORT jint JNICALL Java_com_vorlex_testing_CActions_extractText(JNIEnv* pEnv, jclass, jstring jIn, jint iFirst,
                                                                    jint iLast, jint iFormat, jstring jOut)
{
    CInput in(Utf8Path(pEnv, jIn), false);
    COutput out(Utf8Path(pEnv, jOut));
    if (!in.pDoc || !out.bOpen)
        return Code(false);
    TVorlexExtraction_Extractor* pExtractor = VorlexExtraction_Extractor_New();
    TVorlexExtraction_TextOptions* pOptions = VorlexExtraction_TextOptions_New();
    VorlexExtraction_TextOptions_SetExtractionFormat(pOptions, iFormat);
    // The page limits are optional pointers, and the addresses of the parameters serve for them
    // during the call. With iFirst 3 and iLast 0 the extractor gets a pointer to 3 and a null, so
    // only the start is bounded.
    int ok = VorlexExtraction_Extractor_ExtractText(pExtractor, in.pDoc, &out.desc, pOptions,
                                                    iFirst > 0 ? &iFirst : nullptr, iLast > 0 ? &iLast : nullptr);
    // Extraction returns a success flag and no result handle, so out.pResult stays null and the
    // destructor of out has only the descriptor to close.
    int code = Code(ok != 0);
    Vorlex_Release(pOptions);
    Vorlex_Release(pExtractor);
    return code;
}

// Flags: 1 remove URI links, 2 obfuscate text, 4 remove embedded files, 8 remove signature appearances.
JNIEXPORT jint JNICALL Java_com_vorlex_testing_CActions_obfuscate(JNIEnv* pEnv, jclass, jstring jIn, jint iFlags,
                                                                  jstring jOut)
{
    CInput in(Utf8Path(pEnv, jIn), false);
    COutput out(Utf8Path(pEnv, jOut));
    if (!in.pDoc || !out.bOpen)
        return Code(false);
    TVorlexObfuscation_Processor* pProcessor = VorlexObfuscation_Processor_New();
    TVorlexObfuscationProfiles_EBill* pProfile = VorlexObfuscationProfiles_EBill_New();
    VorlexObfuscationProfiles_EBill_SetRemoveUriLinks(pProfile, iFlags & 1);
    VorlexObfuscationProfiles_EBill_SetObfuscateText(pProfile, (iFlags >> 1) & 1);
    VorlexObfuscationProfiles_EBill_SetRemoveEmbeddedFiles(pProfile, (iFlags >> 2) & 1);
    VorlexObfuscationProfiles_EBill_SetRemoveSignatureAppearances(pProfile, (iFlags >> 3) & 1);
    out.pResult = VorlexObfuscation_Processor_ProcessDocument(
        pProcessor, in.pDoc, &out.desc, reinterpret_cast<TVorlexObfuscationProfiles_Profile*>(pProfile), nullptr);
    int code = Code(out.pResult != nullptr);
    Vorlex_Release(pProfile);
    Vorlex_Release(pProcessor);
    return code;
}

// The whole of the first input, then pages first to last of the second (0: not given),
// rotated by the rotation value, with the first input's metadata.
JNIEXPORT jint JNICALL Java_com_vorlex_testing_CActions_assemble(JNIEnv* pEnv, jclass, jstring jA, jstring jB,
                                                                 jint iFirst, jint iLast, jint iRotation, jstring jOut)
{
    CInput a(Utf8Path(pEnv, jA), false);
    CInput b(Utf8Path(pEnv, jB), false);
    std::string outPath = Utf8Path(pEnv, jOut);
    // A plain descriptor instead of COutput, because the assembler writing to it has to be closed
    // before it; the closing is therefore written out at the end and on the early exit below.
    TVorlexSys_StreamDescriptor out{};
    // The output is created last in this chain, so a failing input leaves the output path
    // untouched. On this return the output descriptor was not opened and needs no closing.
    if (!a.pDoc || !b.pDoc || !VorlexSys_PathStreamDescriptor_CreateA(&out, outPath.c_str(), 0))
        return Code(false);
    TVorlexDocumentAssembly_DocumentAssembler* pAssembler =
        VorlexDocumentAssembly_DocumentAssembler_New(&out, nullptr, nullptr);
    if (!pAssembler) {
        // The code is read before the descriptor is closed, as closing could change the last
        // error.
        int code = Code(false);
        VorlexSys_PathStreamDescriptor_Close(&out);
        return code;
    }
    // The document options go with the first append only, which carries the metadata over; the
    // page options go with the second only, so the pages of the first input are not rotated by
    // them.
    TVorlexDocumentAssembly_DocumentCopyOptions* pDocOptions = VorlexDocumentAssembly_DocumentCopyOptions_New();
    VorlexDocumentAssembly_DocumentCopyOptions_SetCopyMetadata(pDocOptions, 1);
    TVorlexDocumentAssembly_PageCopyOptions* pPageOptions = VorlexDocumentAssembly_PageCopyOptions_New();
    VorlexDocumentAssembly_PageCopyOptions_SetPageRotation(pPageOptions, iRotation);
    bool ok = VorlexDocumentAssembly_DocumentAssembler_Append(pAssembler, a.pDoc, nullptr, nullptr, pDocOptions,
                                                              nullptr) != 0;
    // Skipped when the first append failed, as is the assembling below, so the last error read
    // afterwards is that of the step that failed.
    ok = ok && VorlexDocumentAssembly_DocumentAssembler_Append(pAssembler, b.pDoc, iFirst > 0 ? &iFirst : nullptr,
                                                               iLast > 0 ? &iLast : nullptr, nullptr, pPageOptions) != 0;
    TVorlexPdf_Document* pResult = ok ? VorlexDocumentAssembly_DocumentAssembler_Assemble(pAssembler) : nullptr;
    int code = Code(pResult != nullptr);
    if (pResult)
        VorlexPdf_Document_Close(pResult);
    // The order matters: the assembled document is closed first, then the assembler, then the
    // descriptor they write to. The two inputs follow when their destructors run at the return.
    VorlexDocumentAssembly_DocumentAssembler_Close(pAssembler);
    Vorlex_Release(pDocOptions);
    Vorlex_Release(pPageOptions);
    VorlexSys_PathStreamDescriptor_Close(&out);
    return code;
}

// Analysed for and converted to the conformance, with an invoice (Factur-X, relationship
// Alternative) and an associated file (document, Data, "text/csv", "Figures", modified
// 2024-05-06 07:08:09 +01:30) when their paths are given. The events, or null on failure.
JNIEXPORT jstring JNICALL Java_com_vorlex_testing_CActions_convertPdfA(JNIEnv* pEnv, jclass, jstring jIn,
                                                                     jint iConformance, jstring jInvoice,
                                                                     jstring jAttachment, jstring jOut)
{
    // These three are declared outside the block because they must survive the destructors of in
    // and out, which run at its end and may overwrite the last error. The message starts with one
    // zero unit, so it is a valid empty text from the beginning.
    jstring result = nullptr;
    TVorlex_ErrorCode code = 0;
    std::vector<TVorlex_Char16> message(1);
    {
        CInput in(Utf8Path(pEnv, jIn), false);
        COutput out(Utf8Path(pEnv, jOut));
        if (!in.pDoc || !out.bOpen)
            return nullptr;
        std::u16string events;
        TVorlexPdfAValidation_Validator* pValidator = VorlexPdfAValidation_Validator_New();
        TVorlexPdfAValidation_AnalysisOptions* pAnalysisOptions = VorlexPdfAValidation_AnalysisOptions_New();
        VorlexPdfAValidation_AnalysisOptions_SetConformance(pAnalysisOptions, iConformance);
        TVorlexPdfAConversion_Converter* pConverter = VorlexPdfAConversion_Converter_New();
        // The handler is given the address of events, so the string must outlive the converter;
        // the converter is released further down, inside the same block.
        VorlexPdfAConversion_Converter_AddConversionEventHandlerW(pConverter, &events, &RecordEvent);
        TVorlexPdfAConversion_ConversionOptions* pOptions = VorlexPdfAConversion_ConversionOptions_New();
        // The conversion options take the conformance by pointer, hence the local copy. It is the
        // same value the analysis was given, so both steps aim at the same standard.
        const TVorlexPdf_Conformance conformance = iConformance;
        VorlexPdfAConversion_ConversionOptions_SetConformance(pOptions, &conformance);
        // Descriptors the converter keeps until it is released.
        std::vector<TVorlexSys_StreamDescriptor> files(2);
        bool aOpen[2] = {false, false};
        bool ok = true;
        if (jInvoice) {
            const TVorlexPdfAConversion_AFRelationship relationship = eVorlexPdfAConversion_AFRelationship_Alternative;
            // The assignment inside the condition records that the descriptor is open even if
            // adding the invoice then fails, so it still gets closed. The temporary path lives
            // until the end of the whole expression, which covers the call that uses it.
            ok = (aOpen[0] = VorlexSys_PathStreamDescriptor_CreateA(&files[0], Utf8Path(pEnv, jInvoice).c_str(), 1)) &&
                 VorlexPdfAConversion_Converter_AddInvoiceXml(pConverter, eVorlexPdfAConversion_InvoiceType_FacturX,
                                                              &files[0], &relationship);
        }
        // Not tried after a failed invoice, so that the invoice's error remains the last one.
        if (ok && jAttachment) {
            const TVorlexPdfAConversion_AFRelationship relationship = eVorlexPdfAConversion_AFRelationship_Data;
            const int iAssociate = 0;
            TVorlexSys_Date date{};
            date.iYear = 2024;
            date.iMonth = 5;
            date.iDay = 6;
            date.iHour = 7;
            date.iMinute = 8;
            date.iSecond = 9;
            // Sign 1 with 1 hour and 30 minutes means ahead of UTC, so the local time 07:08:09
            // stands for 05:38:09 UTC.
            date.iTZSign = 1;
            date.iTZHour = 1;
            date.iTZMinute = 30;
            ok = (aOpen[1] = VorlexSys_PathStreamDescriptor_CreateA(&files[1], Utf8Path(pEnv, jAttachment).c_str(), 1)) &&
                 VorlexPdfAConversion_Converter_AddAssociatedFileA(pConverter, &files[1], "data.csv", &iAssociate,
                                                                   &relationship, "text/csv", "Figures", &date);
        }
        // A failed attachment step leaves the analysis null, and a null analysis skips the
        // conversion. Each such failure thus ends with out.pResult null and a null string for
        // Java.
        TVorlexPdfAValidation_AnalysisResult* pAnalysis =
            ok ? VorlexPdfAValidation_Validator_Analyze(pValidator, in.pDoc, pAnalysisOptions) : nullptr;
        if (pAnalysis)
            out.pResult = VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, in.pDoc, &out.desc, pOptions,
                                                                 nullptr);
        // Built from the length, so no terminator is needed. A conversion without events gives an
        // empty string, which the caller can tell from the null of a failure.
        result = out.pResult ? pEnv->NewString(reinterpret_cast<const jchar*>(events.data()),
                                                       static_cast<jsize>(events.size()))
                                     : nullptr;
        // Code and message are saved before the first release. This also happens after a success,
        // but they are used only when there is no result.
        code = Vorlex_GetLastError();
        // The call without a buffer asks for the size; the extra unit leaves room for a terminator
        // whether or not that size counts it.
        message.resize(Vorlex_GetLastErrorMessageW(nullptr, 0) + 1);
        Vorlex_GetLastErrorMessageW(message.data(), message.size());
        if (pAnalysis)
            Vorlex_Release(pAnalysis);
        Vorlex_Release(pOptions);
        // The converter has to go before the loop below closes the files it was given.
        Vorlex_Release(pConverter);
        Vorlex_Release(pAnalysisOptions);
        Vorlex_Release(pValidator);
        for (int i = 0; i < 2; i++)
            if (aOpen[i])
                VorlexSys_PathStreamDescriptor_Close(&files[i]);
    }
    // The caller reads the failure's code after the call (the closing of input and
    // output above set it again).
    if (!result)
        Vorlex_SetLastErrorW(code, message.data());
    return result;
}

// Converts the file with the converter of a Java object (its Java handlers hear the
// events), on this thread or on a thread of its own that the VM does not know. 0 or the
// last error code.
JNIEXPORT jint JNICALL Java_com_vorlex_testing_CActions_convertWith(JNIEnv* pEnv, jclass, jlong hConverter,
                                                                    jstring jIn, jint iConformance, jstring jOut,
                                                                    jboolean bNewThread)
{
    // The paths are converted here, on the calling thread, because pEnv belongs to that thread and
    // must not be used inside the lambda.
    CInput in(Utf8Path(pEnv, jIn), false);
    COutput out(Utf8Path(pEnv, jOut));
    if (!in.pDoc || !out.bOpen)
        return Code(false);
    int code = -1;
    // Everything is captured by reference, which holds because both ways of running it finish
    // before this function returns. The code is read inside the lambda, on the thread that made
    // the calls, so it is right even where the last error is kept per thread.
    auto run = [&] {
        TVorlexPdfAValidation_Validator* pValidator = VorlexPdfAValidation_Validator_New();
        TVorlexPdfAValidation_AnalysisOptions* pAnalysisOptions = VorlexPdfAValidation_AnalysisOptions_New();
        VorlexPdfAValidation_AnalysisOptions_SetConformance(pAnalysisOptions, iConformance);
        TVorlexPdfAValidation_AnalysisResult* pAnalysis =
            VorlexPdfAValidation_Validator_Analyze(pValidator, in.pDoc, pAnalysisOptions);
        // The number from Java is the converter's address, turned back into a pointer. That
        // converter belongs to the Java object, so it is used but not released here. No conversion
        // options are passed, whereas the analysis does get the conformance.
        if (pAnalysis)
            out.pResult = VorlexPdfAConversion_Converter_Convert(
                reinterpret_cast<TVorlexPdfAConversion_Converter*>(static_cast<intptr_t>(hConverter)), pAnalysis,
                in.pDoc, &out.desc, nullptr, nullptr);
        code = Code(out.pResult != nullptr);
        if (pAnalysis)
            Vorlex_Release(pAnalysis);
        Vorlex_Release(pAnalysisOptions);
        Vorlex_Release(pValidator);
    };
    if (bNewThread) {
        // The thread is not attached to the VM, so handlers written in Java are reached from a
        // thread the VM has not seen before. Joining at once keeps in, out and code alive for it
        // and makes code readable here.
        std::thread t(run);
        t.join();
    } else {
        run();
    }
    return code;
}

} // extern "C"
