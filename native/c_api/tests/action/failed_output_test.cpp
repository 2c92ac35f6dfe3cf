// Every action family through libVorlexSdk.so, made to fail after it began writing: the
// input's reads fail from the middle of the file on, once the input is open. A memory or
// path output stream is then as it was given (empty); a stream of the caller's own
// functions shows that the action had written before it failed.
#include "vorlex_sdk.h"

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

// A caller's stream over bytes whose reads fail inside [failFrom, failTo) once armed.
struct SCallerStream {
    // The stream's content, for input and output alike. Open documents reach it through the
    // descriptor's handle, so this object must stay at its address for as long as they are open.
    std::string data;
    int64_t position = 0;
    // Both ends at -1 mean no window: a position is never negative, so the test against failTo in
    // Read cannot hold, even when armed.
    int64_t failFrom = -1;
    int64_t failTo = -1;
    // False while the input is being opened, so that the document's structure can be read;
    // SInputs::Arm sets it.
    bool armed = false;
    // Counts the bytes passed to Write, overwritten ones included, and so shows that an action
    // wrote whatever the data holds at the end.
    size_t written = 0;
    // Counts refused reads, which lets a test tell a failure caused by the window from one with
    // another cause.
    int failed = 0;

    static SCallerStream& Self(void* h) { return *static_cast<SCallerStream*>(h); }
    static int64_t GetLength(void* h) { return static_cast<int64_t>(Self(h).data.size()); }
    static int Seek(void* h, int64_t pos)
    {
        // The end itself is a valid position, where a write appends. Anything beyond is refused
        // and leaves the position alone, so a write never starts behind a gap.
        if (pos < 0 || pos > static_cast<int64_t>(Self(h).data.size()))
            return 0;
        Self(h).position = pos;
        return 1;
    }
    static int64_t Tell(void* h) { return Self(h).position; }
    static ptrdiff_t Read(void* h, void* p, size_t n)
    {
        SCallerStream& s = Self(h);
        // Clips the read to the data. At the end of the data this makes end equal to the position,
        // and the read returns 0 bytes.
        int64_t end = std::min<int64_t>(static_cast<int64_t>(s.data.size()), s.position + static_cast<int64_t>(n));
        // Overlap test of two half-open ranges, the bytes asked for and the window.
        if (s.armed && s.position < s.failTo && end > s.failFrom) {
            // A read that starts inside the window fails without moving the position, so repeating
            // it fails again.
            if (s.position >= s.failFrom) {
                ++s.failed;
                return -1;
            }
            // A read that starts before the window is cut short at its edge. With failFrom 1000, a
            // read of 200 bytes at 900 returns 100, and the next one, at 1000, returns -1.
            end = s.failFrom;
        }
        size_t const k = static_cast<size_t>(end - s.position);
        std::memcpy(p, s.data.data() + s.position, k);
        s.position = end;
        return static_cast<ptrdiff_t>(k);
    }
    static ptrdiff_t Write(void* h, void const* p, size_t n)
    {
        SCallerStream& s = Self(h);
        size_t const at = static_cast<size_t>(s.position);
        // Grows the data when the write passes its end and otherwise overwrites in place: with 10
        // bytes, a write of 5 at position 8 gives 13.
        if (s.data.size() < at + n)
            s.data.resize(at + n);
        std::memcpy(s.data.data() + at, p, n);
        s.position += static_cast<int64_t>(n);
        s.written += n;
        return static_cast<ptrdiff_t>(n);
    }
    TVorlexSys_StreamDescriptor Descriptor()
    {
        TVorlexSys_StreamDescriptor d{};
        d.pfGetLength = GetLength;
        d.pfSeek = Seek;
        d.pfTell = Tell;
        d.pfRead = Read;
        d.pfWrite = Write;
        // The descriptor carries this object's address, so a copy or move of the stream would not
        // be what the descriptor reads from.
        d.pHandle = this;
        return d;
    }
};

// A PDF of small pages, each with its own uncompressed content stream of text and lines;
// the shared objects come first, so the content of the later pages lies in the window.
struct SPdf {
    std::string bytes;
    int64_t windowFrom = 0;
    int64_t windowTo = 0;
};

// Objects are numbered in the order they are written: 1 catalog, 2 page tree, 3 font, then for
// page i its page object 4 + 2i and its content 5 + 2i. The references are computed from these
// formulas before the objects exist, so the order of the object() calls must not change.
SPdf MakePdf(int nPages)
{
    SPdf pdf;
    std::string& s = pdf.bytes;
    std::vector<size_t> offsets;
    auto object = [&](std::string const& body) {
        // The offset is taken before the object is appended, because the cross-reference table
        // must point at the object's number. The size of the list after the push is that number.
        offsets.push_back(s.size());
        s += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    // The header has to be in place before the first object, since offsets count from the start of
    // the file. The four bytes above 127 mark the file as binary.
    s = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    std::string kids;
    for (int i = 0; i < nPages; ++i)
        kids += std::to_string(4 + 2 * i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Count " + std::to_string(nPages) + " /Kids [" + kids + "] >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < nPages; ++i) {
        // With 8 pages the window starts at i = 4, which is object 12, the fifth page; the first
        // four pages stay readable.
        if (i == nPages / 2)
            pdf.windowFrom = static_cast<int64_t>(s.size());
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 60 60] /Resources << /Font << /F1 3 0 R >> >> "
               "/Contents " +
               std::to_string(5 + 2 * i) + " 0 R >>");
        std::string content = "BT /F1 8 Tf 4 40 Td (Page " + std::to_string(i + 1) + " text) Tj ET\n";
        // Each line runs from (k, 0) to (59 - k, 59) with k taken modulo 60, which keeps it inside
        // the 60 by 60 page; k = 10 gives "10 0 m 49 59 l S".
        for (int k = 0; k < 120; ++k)
            content += std::to_string(k % 60) + " 0 m " + std::to_string(59 - k % 60) + " 59 l S\n";
        // The length covers the content with its own final newline but not the newline added
        // before endstream, which is a separator.
        object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    // The window ends before the cross-reference table, so the table and the trailer stay readable
    // after arming.
    pdf.windowTo = static_cast<int64_t>(s.size());
    size_t const xref = s.size();
    // One entry more than there are objects, because entry 0 is the head of the free list: 8 pages
    // make 19 objects and 20 entries.
    s += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t at : offsets) {
        char sz[32];
        // An entry must be exactly 20 bytes, as readers compute its place: 10 digits, a space, 5
        // digits, a space, the n, a space and the newline.
        std::snprintf(sz, sizeof sz, "%010zu 00000 n \n", at);
        s += sz;
    }
    s += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// Low byte first, as the "II" at the start of the TIFF announces: 0x1234 is stored as 0x34, 0x12.
void Put16(std::string& s, unsigned v)
{
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& s, uint32_t v)
{
    Put16(s, v & 0xffff);
    Put16(s, v >> 16);
}

// An uncompressed 8-bit grey TIFF of one strip per row; the window is the second half of
// the pixels.
SPdf MakeTiff(unsigned nWidth, unsigned nHeight)
{
    SPdf tiff;
    std::string& s = tiff.bytes;
    s = "II";
    Put16(s, 42);
    Put32(s, 8);
    struct SEntry {
        unsigned tag, type;
        uint32_t count, value;
    };
    // Header 8, directory 2 + 10 * 12 + 4, then the offsets and counts arrays.
    uint32_t const nDirectory = 8, nEntries = 10;
    // This is 8 + 2 + 120 + 4 = 134. For 64 by 64 pixels the counts then start at 134 + 256 = 390
    // and the pixels at 390 + 256 = 646. The writes below must follow this layout exactly.
    uint32_t const nOffsets = nDirectory + 2 + nEntries * 12 + 4;
    uint32_t const nCounts = nOffsets + 4 * nHeight;
    uint32_t const nPixels = nCounts + 4 * nHeight;
    // Tags have to be in ascending order. Type 3 is a 16-bit and type 4 a 32-bit value; a 16-bit
    // one may be written with Put32 because its low bytes come first. The strip offsets (273) and
    // byte counts (279) do not fit into the value field from two rows on, so it holds the position
    // of their arrays.
    SEntry const entries[nEntries] = {
        {256, 4, 1, nWidth}, {257, 4, 1, nHeight}, {258, 3, 1, 8},         {259, 3, 1, 1},       {262, 3, 1, 1},
        {273, 4, nHeight, nOffsets}, {277, 3, 1, 1}, {278, 4, 1, 1}, {279, 4, nHeight, nCounts}, {284, 3, 1, 1}};
    Put16(s, nEntries);
    for (SEntry const& e : entries) {
        Put16(s, e.tag);
        Put16(s, e.type);
        Put32(s, e.count);
        Put32(s, e.value);
    }
    // A next-directory offset of 0 ends the list: the file has one image.
    Put32(s, 0);
    for (unsigned y = 0; y < nHeight; ++y)
        Put32(s, nPixels + y * nWidth);
    for (unsigned y = 0; y < nHeight; ++y)
        Put32(s, nWidth);
    for (unsigned y = 0; y < nHeight; ++y)
        for (unsigned x = 0; x < nWidth; ++x)
            s.push_back(static_cast<char>((x * 7 + y * 13) & 0xff));
    // For 64 by 64 pixels the window runs from 646 + 32 * 64 = 2694 to 4742, so the directory,
    // both arrays and the first 32 rows stay readable.
    tiff.windowFrom = nPixels + (nHeight / 2) * nWidth;
    tiff.windowTo = static_cast<int64_t>(s.size());
    return tiff;
}

// What an action is given; Arm makes the input's reads fail from then on.
struct SInputs {
    SCallerStream pdfStream;
    TVorlexPdf_Document* pDocument = nullptr;
    SCallerStream goodImageStream, badImageStream;
    TVorlexImage_Document* pGoodImage = nullptr;
    TVorlexImage_Document* pBadImage = nullptr;

    // The windows are set but not yet armed, so the three documents open from fully readable
    // streams. A failed open leaves a null pointer for the test to check.
    SInputs()
    {
        SPdf const pdf = MakePdf(8);
        pdfStream.data = pdf.bytes;
        pdfStream.failFrom = pdf.windowFrom;
        pdfStream.failTo = pdf.windowTo;
        TVorlexSys_StreamDescriptor const d = pdfStream.Descriptor();
        pDocument = VorlexPdf_Document_OpenA(&d, nullptr);
        SPdf const tiff = MakeTiff(64, 64);
        goodImageStream.data = tiff.bytes;
        badImageStream.data = tiff.bytes;
        badImageStream.failFrom = tiff.windowFrom;
        badImageStream.failTo = tiff.windowTo;
        TVorlexSys_StreamDescriptor const good = goodImageStream.Descriptor();
        TVorlexSys_StreamDescriptor const bad = badImageStream.Descriptor();
        pGoodImage = VorlexImage_Document_Open(&good);
        pBadImage = VorlexImage_Document_Open(&bad);
    }
    // The documents are closed in this body, before the stream members they read from are
    // destroyed.
    ~SInputs()
    {
        if (pDocument)
            VorlexPdf_Document_Close(pDocument);
        if (pGoodImage)
            VorlexImage_Document_Close(pGoodImage);
        if (pBadImage)
            VorlexImage_Document_Close(pBadImage);
    }
    SInputs(SInputs const&) = delete;
    SInputs& operator=(SInputs const&) = delete;

    // The good image is left out: it has no window and stays readable, so an action given both
    // images can convert the first before the second fails. Arming is not undone, which is why
    // each run takes a new SInputs.
    void Arm()
    {
        pdfStream.armed = true;
        badImageStream.armed = true;
    }
};

// One action: prepares what it needs, arms the inputs and runs; true when it succeeded.
struct SAction {
    char const* szName;
    // The output descriptor belongs to the caller, who creates and closes it; an action just
    // writes to it.
    std::function<bool(SInputs&, TVorlexSys_StreamDescriptor const*)> run;
};

// Releases a handle if the action gave one.
bool Outcome(void* pHandle)
{
    if (!pHandle)
        return false;
    Vorlex_Release(pHandle);
    return true;
}

std::vector<SAction> const& Actions()
{
    // Built once and then constant. The parameterised tests address the entries by index, for
    // running as well as for naming.
    static std::vector<SAction> const actions = {
        {"optimization",
         [](SInputs& in, TVorlexSys_StreamDescriptor const* pOut) {
             TVorlexOptimization_Optimizer* const pOptimizer = VorlexOptimization_Optimizer_New();
             TVorlexOptimizationProfiles_Web* const pProfile = VorlexOptimizationProfiles_Web_New();
             in.Arm();
             bool const bDone = Outcome(VorlexOptimization_Optimizer_OptimizeDocument(
                 pOptimizer, in.pDocument, pOut, reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(pProfile),
                 nullptr));
             Vorlex_Release(pProfile);
             Vorlex_Release(pOptimizer);
             return bDone;
         }},
        {"pdfa_conversion",
         [](SInputs& in, TVorlexSys_StreamDescriptor const* pOut) {
             TVorlexPdfAValidation_Validator* const pValidator = VorlexPdfAValidation_Validator_New();
             // The analysis reads the document before the inputs are armed; otherwise it could
             // fail itself and the conversion under test would never start.
             TVorlexPdfAValidation_AnalysisResult* const pAnalysis =
                 VorlexPdfAValidation_Validator_Analyze(pValidator, in.pDocument, nullptr);
             TVorlexPdfAConversion_Converter* const pConverter = VorlexPdfAConversion_Converter_New();
             in.Arm();
             bool const bDone = pAnalysis && Outcome(VorlexPdfAConversion_Converter_Convert(
                                                 pConverter, pAnalysis, in.pDocument, pOut, nullptr, nullptr));
             if (pAnalysis)
                 Vorlex_Release(pAnalysis);
             Vorlex_Release(pConverter);
             Vorlex_Release(pValidator);
             return bDone;
         }},
        {"signing",
         [](SInputs& in, TVorlexSys_StreamDescriptor const* pOut) {
             TVorlexSign_Signer* const pSigner = VorlexSign_Signer_New();
             TVorlexCryptoProvidersBuiltIn_Provider* const pProvider = VorlexCryptoProvidersBuiltIn_Provider_New();
             TVorlexSign_SignatureConfiguration* const pConfig =
                 VorlexCryptoProvidersBuiltIn_Provider_CreatePreparedSignatureA(pProvider, 4096,
                                                                                "adbe.pkcs7.detached", "Signer");
             in.Arm();
             bool const bDone =
                 Outcome(VorlexSign_Signer_AddPreparedSignature(pSigner, in.pDocument, pConfig, pOut, nullptr));
             Vorlex_Release(pConfig);
             Vorlex_Release(pProvider);
             Vorlex_Release(pSigner);
             return bDone;
         }},
        {"image_to_pdf",
         [](SInputs& in, TVorlexSys_StreamDescriptor const* pOut) {
             TVorlexImage2Pdf_Converter* const pConverter = VorlexImage2Pdf_Converter_New();
             TVorlexImage2PdfProfiles_Default* const pProfile = VorlexImage2PdfProfiles_Default_New();
             TVorlexImage_DocumentList* const pList = VorlexImage_DocumentList_New();
             // The order matters: the readable image goes first, so that output can be written
             // before the reads of the second image fail.
             VorlexImage_DocumentList_Add(pList, in.pGoodImage);
             VorlexImage_DocumentList_Add(pList, in.pBadImage);
             in.Arm();
             bool const bDone = Outcome(VorlexImage2Pdf_Converter_ConvertMultiple(
                 pConverter, pList, pOut, reinterpret_cast<TVorlexImage2PdfProfiles_Profile*>(pProfile), nullptr));
             Vorlex_Release(pList);
             Vorlex_Release(pProfile);
             Vorlex_Release(pConverter);
             return bDone;
         }},
        {"rendering",
         [](SInputs& in, TVorlexSys_StreamDescriptor const* pOut) {
             TVorlexPdf2Image_Converter* const pConverter = VorlexPdf2Image_Converter_New();
             TVorlexPdf2ImageProfiles_Archive* const pProfile = VorlexPdf2ImageProfiles_Archive_New();
             in.Arm();
             bool const bDone = Outcome(VorlexPdf2Image_Converter_ConvertDocument(
                 pConverter, in.pDocument, pOut, reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(pProfile)));
             Vorlex_Release(pProfile);
             Vorlex_Release(pConverter);
             return bDone;
         }},
        {"assembly",
         // An append that fails leaves an assembly without pages, which its close does not
         // write.
         [](SInputs& in, TVorlexSys_StreamDescriptor const* pOut) {
             TVorlexDocumentAssembly_DocumentAssembler* const pAssembler =
                 VorlexDocumentAssembly_DocumentAssembler_New(pOut, nullptr, nullptr);
             // Nothing has been created or armed at this point, so there is nothing to release.
             if (!pAssembler)
                 return false;
             in.Arm();
             bool const bDone = VorlexDocumentAssembly_DocumentAssembler_Append(pAssembler, in.pDocument, nullptr,
                                                                                nullptr, nullptr, nullptr) &&
                                Outcome(VorlexDocumentAssembly_DocumentAssembler_Assemble(pAssembler));
             Vorlex_Release(pAssembler);
             return bDone;
         }},
        {"obfuscation",
         [](SInputs& in, TVorlexSys_StreamDescriptor const* pOut) {
             TVorlexObfuscation_Processor* const pProcessor = VorlexObfuscation_Processor_New();
             TVorlexObfuscationProfiles_EBill* const pProfile = VorlexObfuscationProfiles_EBill_New();
             in.Arm();
             bool const bDone = Outcome(VorlexObfuscation_Processor_ProcessDocument(
                 pProcessor, in.pDocument, pOut, reinterpret_cast<TVorlexObfuscationProfiles_Profile*>(pProfile),
                 nullptr));
             Vorlex_Release(pProfile);
             Vorlex_Release(pProcessor);
             return bDone;
         }},
        {"text_extraction",
         [](SInputs& in, TVorlexSys_StreamDescriptor const* pOut) {
             TVorlexExtraction_Extractor* const pExtractor = VorlexExtraction_Extractor_New();
             in.Arm();
             // The extractor returns a success flag and no handle, hence the comparison in place
             // of Outcome.
             bool const bDone =
                 VorlexExtraction_Extractor_ExtractText(pExtractor, in.pDocument, pOut, nullptr, nullptr, nullptr) != 0;
             Vorlex_Release(pExtractor);
             return bDone;
         }},
    };
    return actions;
}

class FailedOutput : public testing::TestWithParam<size_t> {};

TEST_P(FailedOutput, StreamsAreAsGiven)
{
    SAction const& action = Actions()[GetParam()];

    // A stream of the caller's own cannot be cut: it shows what the action wrote first.
    {
        SInputs in;
        ASSERT_NE(in.pDocument, nullptr);
        ASSERT_NE(in.pGoodImage, nullptr);
        SCallerStream own;
        TVorlexSys_StreamDescriptor const d = own.Descriptor();
        EXPECT_FALSE(action.run(in, &d)) << action.szName << " succeeded on an unreadable input";
        // The action has already released its objects by now, so this also requires that the
        // releases leave the error code in place.
        EXPECT_NE(Vorlex_GetLastError(), eVorlex_Error_Success);
        // Guards the purpose of the test: an action that fails before its first write would pass
        // the checks for empty output below without proving anything.
        EXPECT_GT(own.written, 0u) << action.szName << " failed before it wrote";
        // An action reads either the PDF or the images, so the sum shows that its failure came
        // from a refused read.
        EXPECT_GT(in.pdfStream.failed + in.badImageStream.failed, 0) << action.szName;
    }
    // Memory: empty again, and usable afterwards.
    {
        SInputs in;
        TVorlexSys_StreamDescriptor out{};
        ASSERT_EQ(VorlexSys_MemoryStreamDescriptor_Create(&out), 1);
        EXPECT_FALSE(action.run(in, &out));
        EXPECT_EQ(out.pfGetLength(out.pHandle), 0) << action.szName;
        // The position must be back at 0 along with the length; the single byte written next then
        // gives a length of exactly 1.
        EXPECT_EQ(out.pfTell(out.pHandle), 0) << action.szName;
        EXPECT_EQ(out.pfWrite(out.pHandle, "x", 1), 1);
        EXPECT_EQ(out.pfGetLength(out.pHandle), 1);
        VorlexSys_MemoryStreamDescriptor_Close(&out);
    }
    // A file: empty on disk.
    {
        SInputs in;
        // The action's name in the path keeps the parameterised cases from using each other's
        // files.
        std::string const path = vorlex_test::ScratchPath(std::string("failed-") + action.szName + ".out");
        TVorlexSys_StreamDescriptor out{};
        ASSERT_EQ(VorlexSys_PathStreamDescriptor_CreateA(&out, path.c_str(), 0), 1);
        EXPECT_FALSE(action.run(in, &out));
        // Closed before the file is read, so that anything written out by the close is seen too.
        VorlexSys_PathStreamDescriptor_Close(&out);
        EXPECT_EQ(vorlex_test::ReadFile(path).size(), 0u) << action.szName;
    }
}

// The range is half-open, 0 to 7, and matches the eight entries of Actions(). A new entry is not
// run here until the upper bound is raised.
INSTANTIATE_TEST_SUITE_P(Actions, FailedOutput, testing::Range<size_t>(0, 8),
                         [](testing::TestParamInfo<size_t> const& info) {
                             // These names become part of the test names, so they may contain just
                             // letters, digits and underscores.
                             return std::string(Actions()[info.param].szName);
                         });

// The same actions on a readable input succeed and keep what they wrote.
TEST(FailedOutput, SucceedingActionsKeepTheirOutput)
{
    for (SAction const& action : Actions()) {
        SInputs in;
        // The actions still arm the inputs themselves, but with both ends at -1 no read is
        // refused.
        in.pdfStream.failFrom = in.pdfStream.failTo = -1;
        in.badImageStream.failFrom = in.badImageStream.failTo = -1;
        TVorlexSys_StreamDescriptor out{};
        ASSERT_EQ(VorlexSys_MemoryStreamDescriptor_Create(&out), 1);
        EXPECT_TRUE(action.run(in, &out)) << action.szName;
        EXPECT_GT(out.pfGetLength(out.pHandle), 0) << action.szName;
        VorlexSys_MemoryStreamDescriptor_Close(&out);
    }
}

// A stream given with bytes that the failing action did not reach keeps them.
TEST(FailedOutput, NothingWrittenLeavesTheStreamAlone)
{
    SInputs in;
    TVorlexSys_StreamDescriptor out{};
    ASSERT_EQ(VorlexSys_MemoryStreamDescriptor_Create(&out), 1);
    out.pfWrite(out.pHandle, "keep", 4);
    // Position 2 lies inside the 4 bytes, so the checks below can tell an untouched stream from
    // one that was rewound to 0 or left at its end.
    out.pfSeek(out.pHandle, 2);
    // An invalid profile fails before anything is written.
    TVorlexOptimization_Optimizer* const pOptimizer = VorlexOptimization_Optimizer_New();
    EXPECT_EQ(VorlexOptimization_Optimizer_OptimizeDocument(pOptimizer, in.pDocument, &out, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(out.pfGetLength(out.pHandle), 4);
    EXPECT_EQ(out.pfTell(out.pHandle), 2);
    Vorlex_Release(pOptimizer);
    VorlexSys_MemoryStreamDescriptor_Close(&out);
}

// ---------------------------------------------------------------------------
// A disk that is full, or a few KiB short of the output: the file size limit of the
// process stands for it (it needs no mount and works everywhere), writes beyond it fail
// with EFBIG as they would with ENOSPC. Every action writing into a path stream fails
// with the I/O error and leaves the file empty, also when its last block was still
// buffered when it ended.

// The process's file size limit lowered while it lives; SIGXFSZ ignored, so that a write
// past the limit fails instead of ending the process.
class SFileSizeLimit {
public:
    explicit SFileSizeLimit(rlim_t nBytes)
    {
        m_bSet = getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        // Ignored before the limit is lowered, since from then on a write past it would raise the
        // signal, whose default action ends the process.
        m_pfOld = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Lowers the soft limit and keeps the hard one, so that the destructor may raise it again
        // without privileges.
        limit.rlim_cur = nBytes;
        // Skipped if the old limit could not be read, as there would be nothing valid to restore.
        m_bSet = m_bSet && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~SFileSizeLimit()
    {
        // The reverse of the constructor's order: the limit goes back up before the signal gets
        // its old handling again.
        if (m_bSet)
            setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_pfOld);
    }
    SFileSizeLimit(SFileSizeLimit const&) = delete;
    SFileSizeLimit& operator=(SFileSizeLimit const&) = delete;
    // The constructor does not report a failure, so a test has to ask here before it relies on the
    // limit.
    bool IsSet() const { return m_bSet; }

private:
    rlimit m_old{};
    void (*m_pfOld)(int) = SIG_DFL;
    bool m_bSet = false;
};

// Every writing action of the table, and page renders of each image format (the file
// formats whose last block a close used to lose).
std::vector<SAction> WritingActions()
{
    // A copy, so that the entries added below do not change the shared table that the
    // parameterised tests index.
    std::vector<SAction> actions = Actions();
    auto page = [](char const* szName, int iFormat) {
        // The format is captured by value because the action is run long after page() has
        // returned.
        return SAction{szName, [iFormat](SInputs& in, TVorlexSys_StreamDescriptor const* pOut) {
                           TVorlexPdf2Image_Converter* const pConverter = VorlexPdf2Image_Converter_New();
                           TVorlexPdf2ImageProfiles_Viewing* const pProfile = VorlexPdf2ImageProfiles_Viewing_New();
                           // 0 selects PNG and any other value JPEG. Both are cast to the common
                           // options type that the profile takes.
                           TVorlexPdf2Image_ImageOptions* const pOptions =
                               iFormat == 0 ? reinterpret_cast<TVorlexPdf2Image_ImageOptions*>(
                                                  VorlexPdf2Image_PngImageOptions_New())
                                            : reinterpret_cast<TVorlexPdf2Image_ImageOptions*>(
                                                  VorlexPdf2Image_JpegImageOptions_New());
                           // The options must be in the profile before the conversion starts, and
                           // they are released after it has ended.
                           VorlexPdf2ImageProfiles_Viewing_SetImageOptions(pProfile, pOptions);
                           in.Arm();
                           bool const bDone = Outcome(VorlexPdf2Image_Converter_ConvertPage(
                               pConverter, in.pDocument, pOut,
                               reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(pProfile), 1));
                           Vorlex_Release(pOptions);
                           Vorlex_Release(pProfile);
                           Vorlex_Release(pConverter);
                           return bDone;
                       }};
    };
    actions.push_back(page("rendering_png_page", 0));
    actions.push_back(page("rendering_jpeg_page", 1));
    return actions;
}

TEST(FailedOutput, ShortAndFullDisksLeaveNoFile)
{
    for (SAction const& action : WritingActions()) {
        SCOPED_TRACE(action.szName);
        // The whole output's size, on a disk with room.
        int64_t nWhole = 0;
        {
            SInputs in;
            in.pdfStream.failFrom = in.pdfStream.failTo = -1;
            in.badImageStream.failFrom = in.badImageStream.failTo = -1;
            TVorlexSys_StreamDescriptor out{};
            ASSERT_EQ(VorlexSys_MemoryStreamDescriptor_Create(&out), 1);
            ASSERT_TRUE(action.run(in, &out));
            nWhole = out.pfGetLength(out.pHandle);
            VorlexSys_MemoryStreamDescriptor_Close(&out);
        }
        // A size of 0 would make both rooms 0 and leave the short case untested.
        ASSERT_GT(nWhole, 0);
        // A few KiB short (half the output for small ones), and full.
        int64_t const nShort = nWhole > 8192 ? nWhole - 3000 : nWhole / 2;
        // An output of 20000 bytes gets room for 17000, one of 5000 gets 2500; the second round
        // has no room, so the first byte that reaches the file already fails.
        for (int64_t const nRoom : {nShort, int64_t{0}}) {
            SCOPED_TRACE("room for " + std::to_string(nRoom) + " of " + std::to_string(nWhole) + " bytes");
            std::string const path = vorlex_test::ScratchPath(std::string("short-") + action.szName + ".out");
            SInputs in;
            in.pdfStream.failFrom = in.pdfStream.failTo = -1;
            in.badImageStream.failFrom = in.badImageStream.failTo = -1;
            TVorlexSys_StreamDescriptor out{};
            // The path stream is created before the limit is lowered, so the failure under test
            // falls into writing and not into creating the stream.
            ASSERT_EQ(VorlexSys_PathStreamDescriptor_CreateA(&out, path.c_str(), 0), 1);
            // These live outside the inner block because the expectations run after the limit is
            // lifted; it holds for the whole process and would affect files written by the test
            // framework as well.
            bool bDone = true;
            TVorlex_ErrorCode iCode = eVorlex_Error_Success;
            char szMessage[512] = {};
            {
                SFileSizeLimit const limit(static_cast<rlim_t>(nRoom));
                ASSERT_TRUE(limit.IsSet());
                bDone = action.run(in, &out);
                // Code and message are fetched before the close, which is a library call of its
                // own and could replace them.
                iCode = Vorlex_GetLastError();
                Vorlex_GetLastErrorMessageA(szMessage, sizeof szMessage);
                // Closed while the limit still holds, so data written out by the close meets the
                // full disk too.
                VorlexSys_PathStreamDescriptor_Close(&out);
            }
            EXPECT_FALSE(bDone) << "succeeded with " << vorlex_test::ReadFile(path).size() << " bytes written";
            EXPECT_EQ(iCode, eVorlex_Error_IO) << szMessage;
            // Compares the 15 characters of the prefix; the rest of the message is left open.
            EXPECT_EQ(std::strncmp(szMessage, "Failed to write", 15), 0) << szMessage;
            // Checked for both rooms: the part that did fit on the disk must be gone as well.
            EXPECT_EQ(vorlex_test::ReadFile(path).size(), 0u);
        }
    }
}

} // namespace
