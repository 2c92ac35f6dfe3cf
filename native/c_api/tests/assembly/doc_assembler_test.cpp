// Document assembly as a C caller sees it through libVorlexSdk.so: the option objects, the
// assembler's argument, range and repetition checks, and assembled outputs judged by qpdf
// (--empty --pages, --show-npages, --show-encryption), pdfunite, pdfinfo, pdftoppm and
// pikepdf. The fixtures are made once per program by doc_assembler_fixtures.py.
#include "vorlex_sdk.h"

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

using vorlex_test::ReadFile;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

// The one script both makes the fixtures and, with --fields or --profiles, inspects the outputs
// for FieldNames and Profiles.
std::string Script()
{
    return vorlex_test::SourceDir() + "/doc_assembler_fixtures.py";
}

// The lambda initialises a function-local static, so the script runs at the first call and later
// calls reuse the folder. A failed run is remembered too, as an empty string, which
// REQUIRE_FIXTURES turns into a skip.
std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("assembly-fixtures");
        int status = 0;
        // The script's error output is merged into its normal output, so the failure message below
        // can show why it failed.
        std::string const out = RunCommand(
            vorlex_test::Python() + " " + ShellQuote(Script()) + " " + ShellQuote(folder) + " 2>&1", &status);
        if (status != 0)
            std::fprintf(stderr, "fixtures failed: %s\n", out.c_str());
        return status == 0 ? folder : std::string();
    }();
    return dir;
}

// Needs a non-empty Fixtures(), so tests that open fixtures call REQUIRE_FIXTURES first. Otherwise
// the path would point into the root folder.
std::string Fixture(std::string const& name)
{
    return Fixtures() + "/" + name;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, and a helper function
// would return to a test that then carries on. The tools are checked first, so no fixtures are
// built when the test is skipped anyway. The do/while makes it a single statement.
#define REQUIRE_FIXTURES()                                                                          \
    do {                                                                                            \
        if (!vorlex_test::HaveTool("qpdf") || !vorlex_test::HaveTool("pdfinfo") ||                  \
            !vorlex_test::HaveTool("pdftoppm") || !vorlex_test::HaveTool("pdfunite"))               \
            GTEST_SKIP() << "qpdf and poppler-utils are needed";                                    \
        if (Fixtures().empty())                                                                     \
            GTEST_SKIP() << "fixtures need /usr/bin/python3 with pikepdf and reportlab";            \
    } while (0)

// Reads the error state left by the latest call, so it belongs directly after the call under test.
// The buffer starts zeroed, so the result is an empty string if nothing is written.
std::string LastMessage()
{
    char sz[1024] = {};
    Vorlex_GetLastErrorMessageA(sz, sizeof sz);
    return sz;
}

// A readable, writable and seekable caller's stream in memory whose writes can be made
// to fail, as on a full disk.
struct TMemory {
    // The bytes written so far. The position stays between 0 and data.size(); Seek, Read and Write
    // all keep to that, and the subtraction in Read relies on it.
    std::string data;
    int64_t position = 0;
    // Looked at on each write, so a test can let the appends through and turn it on just before
    // Assemble.
    bool failWrites = false;
    // Counts calls of the release callback, from which tests tell whether the library took the
    // stream over and gave it back once.
    int releases = 0;

    // The handle is the address that Descriptor stored, so the object must stay in place for as
    // long as a descriptor made from it is in use.
    static TMemory& Self(void* h) { return *static_cast<TMemory*>(h); }
    static int64_t GetLength(void* h) { return static_cast<int64_t>(Self(h).data.size()); }
    // Returns 1 on success and 0 on refusal, leaving the position alone in that case. The end
    // itself is a valid target: with 10 bytes, 10 is accepted and 11 is refused.
    static int Seek(void* h, int64_t pos)
    {
        if (pos < 0 || pos > static_cast<int64_t>(Self(h).data.size()))
            return 0;
        Self(h).position = pos;
        return 1;
    }
    static int64_t Tell(void* h) { return Self(h).position; }
    // Gives what is left when less than n remains, and 0 at the end. With 10 bytes and the
    // position at 8, a request for 5 returns 2.
    static ptrdiff_t Read(void* h, void* p, size_t n)
    {
        TMemory& s = Self(h);
        size_t const left = s.data.size() - static_cast<size_t>(s.position);
        size_t const k = n < left ? n : left;
        std::memcpy(p, s.data.data() + s.position, k);
        s.position += static_cast<int64_t>(k);
        return static_cast<ptrdiff_t>(k);
    }
    // Overwrites in place and grows the data where the write runs past the end. With 10 bytes and
    // the position at 8, writing 5 bytes makes the size 13. A failing write returns -1 before it
    // touches the data or the position.
    static ptrdiff_t Write(void* h, void const* p, size_t n)
    {
        TMemory& s = Self(h);
        if (s.failWrites)
            return -1;
        size_t const end = static_cast<size_t>(s.position) + n;
        // The data grow but never shrink, so a write in the middle keeps the bytes behind it.
        if (end > s.data.size())
            s.data.resize(end);
        std::memcpy(s.data.data() + s.position, p, n);
        s.position = static_cast<int64_t>(end);
        return static_cast<ptrdiff_t>(n);
    }
    // Counts and frees nothing, so the bytes can still be read after the assembler has closed.
    static void Release(void* h) { ++Self(h).releases; }

    // Supplies all the callbacks. Tests that need an incomplete stream copy the descriptor and
    // clear some of them.
    TVorlexSys_StreamDescriptor Descriptor()
    {
        TVorlexSys_StreamDescriptor d{};
        d.pfGetLength = GetLength;
        d.pfSeek = Seek;
        d.pfTell = Tell;
        d.pfRead = Read;
        d.pfWrite = Write;
        d.pfRelease = Release;
        d.pHandle = this;
        return d;
    }
};

// An opened input document with its file; closed at the end.
struct TInput {
    TVorlexSys_StreamDescriptor desc{};
    // Tells whether the path stream was made, so that the destructor closes just what exists.
    bool ok = false;
    TVorlexPdf_Document* p = nullptr;
    // Failures are not reported here: p stays null, and a test that depends on the document has to
    // check it.
    explicit TInput(std::string const& name, char const* szPassword = nullptr)
    {
        ok = VorlexSys_PathStreamDescriptor_CreateA(&desc, Fixture(name).c_str(), 1);
        if (ok)
            p = VorlexPdf_Document_OpenA(&desc, szPassword);
    }
    // The document is closed before the stream it was opened on.
    ~TInput()
    {
        if (p)
            VorlexPdf_Document_Close(p);
        if (ok)
            VorlexSys_PathStreamDescriptor_Close(&desc);
    }
    // Closes the document ahead of the destructor. Clearing p keeps the destructor from closing it
    // a second time, and the stream stays open until then.
    void Close()
    {
        if (p)
            VorlexPdf_Document_Close(p);
        p = nullptr;
    }
};

// An assembler over a memory stream; the stream's bytes go to a scratch file on request.
struct TAssembly {
    // Must be declared before desc: members are initialised in order of declaration, and desc
    // takes its handle and callbacks from this object.
    TMemory memory;
    TVorlexSys_StreamDescriptor desc = memory.Descriptor();
    // Null when New refused. Nothing is asserted here, so tests of refusals can read the error
    // afterwards.
    TVorlexDocumentAssembly_DocumentAssembler* p = nullptr;
    TVorlexPdf_Document* result = nullptr;

    explicit TAssembly(TVorlexPdf_OutputOptions* pOptions = nullptr, TVorlexPdf_Conformance const* pConformance = nullptr)
    {
        p = VorlexDocumentAssembly_DocumentAssembler_New(&desc, pOptions, pConformance);
    }
    // The result and the assembler are both closed in the body, while the memory stream they use
    // is still alive.
    ~TAssembly()
    {
        if (result)
            VorlexPdf_Document_Close(result);
        if (p)
            VorlexDocumentAssembly_DocumentAssembler_Close(p);
    }
    // A null pFirst or pLast leaves that end of the range open, meaning the first or the last
    // page. The C function's int result becomes a bool for the assertions.
    bool Append(TInput const& input, int const* pFirst = nullptr, int const* pLast = nullptr,
                TVorlexDocumentAssembly_DocumentCopyOptions* pDocOptions = nullptr,
                TVorlexDocumentAssembly_PageCopyOptions* pPageOptions = nullptr)
    {
        return VorlexDocumentAssembly_DocumentAssembler_Append(p, input.p, pFirst, pLast, pDocOptions, pPageOptions) !=
               0;
    }
    // Keeps the result for the destructor to close. A second call would overwrite that handle, so
    // tests of a repeated Assemble call the C function directly.
    TVorlexPdf_Document* Assemble()
    {
        result = VorlexDocumentAssembly_DocumentAssembler_Assemble(p);
        return result;
    }
    // Writes out the bytes as they are at that moment, so the output is complete only after a
    // successful Assemble.
    std::string Save(std::string const& name)
    {
        std::string const path = vorlex_test::ScratchPath(name);
        vorlex_test::WriteFile(path, memory.data);
        return path;
    }
};

// Returns -1 when qpdf was killed or failed, a value no real page count can equal.
int PageCount(std::string const& path)
{
    // Exit 3 is success with warnings (pdfunite's object count, for one).
    int status = 0;
    std::string const out = RunCommand("qpdf --show-npages " + ShellQuote(path) + " 2>/dev/null", &status);
    // The exit code means something only for a process that ended by itself, hence WIFEXITED
    // first.
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3) ? std::atoi(out.c_str()) : -1;
}

// pdfinfo's rotation of every page.
std::vector<int> Rotations(std::string const& path)
{
    std::vector<int> rotations;
    std::string const out = RunCommand("pdfinfo -f 1 -l 1000 " + ShellQuote(path) + " 2>/dev/null");
    // A line such as "Page    2 rot:  90" yields 90. The lines with page sizes do not match,
    // because "rot:" has to follow the page number.
    std::regex const line("Page +[0-9]+ rot: +([0-9]+)");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        rotations.push_back(std::stoi((*it)[1]));
    return rotations;
}

// The pages rendered at 72 dpi, one PPM image each.
std::vector<std::string> Render(std::string const& path)
{
    // A fresh folder for each call, so that images of an earlier and longer document cannot be
    // counted with these.
    std::string const folder = vorlex_test::NewScratchFolder("render");
    RunCommand("pdftoppm -r 72 " + ShellQuote(path) + " " + ShellQuote(folder + "/p") + " 2>/dev/null");
    std::vector<std::string> images;
    // pdftoppm pads page numbers to equal width, so sorting by name gives page order, which the
    // callers' comparison by index needs.
    std::string const list = RunCommand("ls " + ShellQuote(folder) + " | sort");
    size_t start = 0;
    // Cuts the listing at its newlines. A last name without a newline is still taken, since substr
    // limits the length to what is left, and the loop then ends.
    while (start < list.size()) {
        size_t const end = list.find('\n', start);
        std::string const name = list.substr(start, end - start);
        if (!name.empty())
            images.push_back(ReadFile(folder + "/" + name));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return images;
}

// The names come sorted, one a line, so comparisons do not depend on the order of fields in the
// file. Script errors land in the same text and make a comparison fail instead of looking like a
// file without fields.
std::string FieldNames(std::string const& path)
{
    return RunCommand(vorlex_test::Python() + " " + ShellQuote(Script()) + " --fields " + ShellQuote(path) +
                      " 2>&1 | sort");
}

// ---------------------------------------------------------------------------
// Option objects

TEST(PageCopyOptions, DefaultsSettersAndFailureValues)
{
    // Runs through three states of the object: fresh, changed by setters, and no object at all.
    TVorlexDocumentAssembly_PageCopyOptions* const p = VorlexDocumentAssembly_PageCopyOptions_New();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(VorlexDocumentAssembly_PageCopyOptions_GetCopyOutlineItems(p), 1);
    EXPECT_EQ(VorlexDocumentAssembly_PageCopyOptions_GetCopyAssociatedFiles(p), 1);
    EXPECT_EQ(VorlexDocumentAssembly_PageCopyOptions_GetCopyLogicalStructure(p), 1);
    EXPECT_EQ(VorlexDocumentAssembly_PageCopyOptions_GetOptimizeResources(p), 1);
    EXPECT_EQ(VorlexDocumentAssembly_PageCopyOptions_GetSignedSignatures(p),
              eVorlexDocumentAssembly_SignedSignatureMode_Remove);
    EXPECT_EQ(VorlexDocumentAssembly_PageCopyOptions_GetUnsignedSignatures(p), eVorlexDocumentAssembly_CopyMode_Copy);
    EXPECT_EQ(VorlexDocumentAssembly_PageCopyOptions_GetAnnotations(p), eVorlexDocumentAssembly_CopyMode_Copy);
    EXPECT_EQ(VorlexDocumentAssembly_PageCopyOptions_GetFormFields(p), eVorlexDocumentAssembly_CopyMode_Copy);
    EXPECT_EQ(VorlexDocumentAssembly_PageCopyOptions_GetLinks(p), eVorlexDocumentAssembly_CopyMode_Copy);
    EXPECT_EQ(VorlexDocumentAssembly_PageCopyOptions_GetNamedDestinations(p),
              eVorlexDocumentAssembly_DestinationMode_Copy);
    EXPECT_EQ(VorlexDocumentAssembly_PageCopyOptions_GetFormFieldConflictResolution(p),
              eVorlexDocumentAssembly_FieldNameConflict_Merge);
    EXPECT_EQ(VorlexDocumentAssembly_PageCopyOptions_GetPageRotation(p), eVorlexDocumentAssembly_Rotation_None);

    // Any value is stored; a Boolean setter stores true for any non-zero value.
    EXPECT_EQ(VorlexDocumentAssembly_PageCopyOptions_SetLinks(p, 7), 1);
    EXPECT_EQ(VorlexDocumentAssembly_PageCopyOptions_GetLinks(p), 7);
    EXPECT_EQ(VorlexDocumentAssembly_PageCopyOptions_SetOptimizeResources(p, 0), 1);
    EXPECT_EQ(VorlexDocumentAssembly_PageCopyOptions_GetOptimizeResources(p), 0);
    // 42 reads back as 1, so the number passed in is not kept. The flag was set to 0 before, which
    // shows that this call did the change.
    EXPECT_EQ(VorlexDocumentAssembly_PageCopyOptions_SetOptimizeResources(p, 42), 1);
    EXPECT_EQ(VorlexDocumentAssembly_PageCopyOptions_GetOptimizeResources(p), 1);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);

    // An invalid handle: code 2 and the member's default (false for a Boolean).
    auto* const pBad = reinterpret_cast<TVorlexDocumentAssembly_PageCopyOptions*>(16);
    // For the Booleans the failure value differs from the default: GetCopyOutlineItems gives 1 on
    // a fresh object and 0 on failure. For the modes both are the same, so a caller can tell a
    // failure from a real value just by the last error.
    struct TCase {
        int (*get)(TVorlexDocumentAssembly_PageCopyOptions*);
        int failure;
    } const cases[] = {
        {VorlexDocumentAssembly_PageCopyOptions_GetLinks, 1},
        {VorlexDocumentAssembly_PageCopyOptions_GetFormFields, 1},
        {VorlexDocumentAssembly_PageCopyOptions_GetSignedSignatures, 2},
        {VorlexDocumentAssembly_PageCopyOptions_GetUnsignedSignatures, 1},
        {VorlexDocumentAssembly_PageCopyOptions_GetAnnotations, 1},
        {VorlexDocumentAssembly_PageCopyOptions_GetFormFieldConflictResolution, 1},
        {VorlexDocumentAssembly_PageCopyOptions_GetNamedDestinations, 1},
        {VorlexDocumentAssembly_PageCopyOptions_GetPageRotation, 0},
        {VorlexDocumentAssembly_PageCopyOptions_GetCopyOutlineItems, 0},
        {VorlexDocumentAssembly_PageCopyOptions_GetCopyAssociatedFiles, 0},
        {VorlexDocumentAssembly_PageCopyOptions_GetCopyLogicalStructure, 0},
        {VorlexDocumentAssembly_PageCopyOptions_GetOptimizeResources, 0},
    };
    // Address 16 is not null but belongs to no object, so the library has to recognise a bad
    // handle without relying on a null test. Null must give the same value.
    for (TCase const& c : cases) {
        EXPECT_EQ(c.get(pBad), c.failure);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
        EXPECT_EQ(LastMessage(), "The page copy options object must be valid.");
        EXPECT_EQ(c.get(nullptr), c.failure);
    }
    // Setters report failure by returning 0, for a null and for a non-null bad handle alike.
    EXPECT_EQ(VorlexDocumentAssembly_PageCopyOptions_SetPageRotation(nullptr, 1), 0);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    EXPECT_EQ(VorlexDocumentAssembly_PageCopyOptions_SetCopyOutlineItems(pBad, 1), 0);
    EXPECT_EQ(LastMessage(), "The page copy options object must be valid.");
    Vorlex_Release(p);
}

// Equal objects must have equal hash codes. Unequal hashes for unequal objects are no general rule
// of hashing, but a changed rotation is expected to alter this one.
TEST(PageCopyOptions, EqualByValue)
{
    TVorlexDocumentAssembly_PageCopyOptions* const a = VorlexDocumentAssembly_PageCopyOptions_New();
    TVorlexDocumentAssembly_PageCopyOptions* const b = VorlexDocumentAssembly_PageCopyOptions_New();
    EXPECT_EQ(Vorlex_Equals(a, b), 1);
    EXPECT_EQ(Vorlex_GetHashCode(a), Vorlex_GetHashCode(b));
    VorlexDocumentAssembly_PageCopyOptions_SetPageRotation(b, 2);
    EXPECT_EQ(Vorlex_Equals(a, b), 0);
    EXPECT_NE(Vorlex_GetHashCode(a), Vorlex_GetHashCode(b));
    VorlexDocumentAssembly_PageCopyOptions_SetPageRotation(a, 2);
    EXPECT_EQ(Vorlex_Equals(a, b), 1);
    TVorlexDocumentAssembly_DocumentCopyOptions* const d = VorlexDocumentAssembly_DocumentCopyOptions_New();
    // Option objects of different types are unequal, even when both are fresh.
    EXPECT_EQ(Vorlex_Equals(a, d), 0);
    Vorlex_Release(a);
    Vorlex_Release(b);
    Vorlex_Release(d);
}

TEST(DocumentCopyOptions, DefaultsSettersAndEquality)
{
    TVorlexDocumentAssembly_DocumentCopyOptions* const a = VorlexDocumentAssembly_DocumentCopyOptions_New();
    TVorlexDocumentAssembly_DocumentCopyOptions* const b = VorlexDocumentAssembly_DocumentCopyOptions_New();
    using TGet = int (*)(TVorlexDocumentAssembly_DocumentCopyOptions*);
    using TSet = int (*)(TVorlexDocumentAssembly_DocumentCopyOptions*, int);
    // Pairs each getter with its setter, so that one loop covers the four flags.
    struct TCase {
        TGet get;
        TSet set;
    } const cases[] = {
        {VorlexDocumentAssembly_DocumentCopyOptions_GetCopyMetadata, VorlexDocumentAssembly_DocumentCopyOptions_SetCopyMetadata},
        {VorlexDocumentAssembly_DocumentCopyOptions_GetCopyOutputIntent,
         VorlexDocumentAssembly_DocumentCopyOptions_SetCopyOutputIntent},
        {VorlexDocumentAssembly_DocumentCopyOptions_GetCopyViewerSettings,
         VorlexDocumentAssembly_DocumentCopyOptions_SetCopyViewerSettings},
        {VorlexDocumentAssembly_DocumentCopyOptions_GetCopyEmbeddedFiles,
         VorlexDocumentAssembly_DocumentCopyOptions_SetCopyEmbeddedFiles},
    };
    // The changes pile up from row to row: a and b both keep the flags set earlier and are equal
    // again at the end of each row. The next row therefore starts from equal objects.
    for (TCase const& c : cases) {
        EXPECT_EQ(c.get(a), 0);
        // 5 is stored as true. That is why the getter gives 1, and why setting 1 on b makes the
        // two objects equal again.
        EXPECT_EQ(c.set(a, 5), 1);
        EXPECT_EQ(c.get(a), 1);
        EXPECT_EQ(Vorlex_Equals(a, b), 0);
        EXPECT_EQ(c.set(b, 1), 1);
        EXPECT_EQ(Vorlex_Equals(a, b), 1);
        EXPECT_EQ(Vorlex_GetHashCode(a), Vorlex_GetHashCode(b));
        // 0 is also the default of these flags, so here the error code is what tells the failure
        // from a real value.
        EXPECT_EQ(c.get(nullptr), 0);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
        EXPECT_EQ(LastMessage(), "The document copy options object must be valid.");
        EXPECT_EQ(c.set(nullptr, 1), 0);
    }
    Vorlex_Release(a);
    Vorlex_Release(b);
}

// ---------------------------------------------------------------------------
// New

TEST(New, ChecksTheStreamInOrder)
{
    TMemory memory;
    TVorlexSys_StreamDescriptor const full = memory.Descriptor();
    EXPECT_EQ(VorlexDocumentAssembly_DocumentAssembler_New(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    EXPECT_EQ(LastMessage(), "Argument output stream must not be null.");
    struct TCase {
        TVorlexSys_StreamDescriptor desc;
        char const* szMessage;
    };
    // The first two rows lack two callbacks each, and the message has to name the one checked
    // first. The first row, without read and write, must complain about reading; that fixes the
    // order as read, write, seek.
    TCase cases[] = {
        {full, "Argument output stream must be a readable stream."},
        {full, "Argument output stream must be a writeable stream."},
        {full, "Argument output stream must be a seekable stream."},
    };
    cases[0].desc.pfRead = nullptr;
    cases[0].desc.pfWrite = nullptr;
    cases[1].desc.pfWrite = nullptr;
    cases[1].desc.pfSeek = nullptr;
    cases[2].desc.pfSeek = nullptr;
    for (TCase const& c : cases) {
        EXPECT_EQ(VorlexDocumentAssembly_DocumentAssembler_New(&c.desc, nullptr, nullptr), nullptr);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
        EXPECT_EQ(LastMessage(), c.szMessage);
    }
    // None of these refusals releases the stream: New had not taken it over yet, so it still
    // belongs to the caller.
    EXPECT_EQ(memory.releases, 0);
}


TEST(New, EncryptionAndConformance)
{
    // These options are fine by themselves. They are refused because of the PDF/A target passed
    // along with them.
    TVorlexPdf_OutputOptions* const pOptions = VorlexPdf_OutputOptions_New();
    TVorlexPdf_Encryption* const pEncryption = VorlexPdf_Encryption_NewA("user", "owner", eVorlexPdf_Permission_Print);
    ASSERT_EQ(VorlexPdf_OutputOptions_SetEncryption(pOptions, pEncryption), 1);
    TVorlexPdf_Conformance const pdfa2b = eVorlexPdf_Conformance_PdfA2B;
    {
        // Each case has a block of its own, so its assembler and stream are gone before the next
        // one begins. With p null the destructor has nothing to close.
        TAssembly assembly(pOptions, &pdfa2b);
        EXPECT_EQ(assembly.p, nullptr);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
        EXPECT_EQ(LastMessage(), "PDF/A files must not be encrypted.");
        // What New made is released: the adapter's release calls the descriptor's.
        EXPECT_EQ(assembly.memory.releases, 1);
    }
    // Refused settings fail with the error the encryption gave.
    TVorlexPdf_OutputOptions* const pBad = VorlexPdf_OutputOptions_New();
    // The user and owner passwords are the same here, and the test expects the complaint about it
    // from the New below.
    TVorlexPdf_Encryption* const pSame = VorlexPdf_Encryption_NewA("same", "same", eVorlexPdf_Permission_Print);
    VorlexPdf_OutputOptions_SetEncryption(pBad, pSame);
    {
        TAssembly assembly(pBad);
        EXPECT_EQ(assembly.p, nullptr);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
        EXPECT_EQ(LastMessage(), "The owner password must not be the same as the user password.");
    }
    // Invalid output options.
    {
        // A bad options handle gives IllegalState here, while bad copy options passed to Append
        // give IllegalArgument.
        TAssembly assembly(reinterpret_cast<TVorlexPdf_OutputOptions*>(16));
        EXPECT_EQ(assembly.p, nullptr);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
        EXPECT_EQ(LastMessage(), "The output options object must be valid.");
    }
    // The setters did not take over the caller's references, so each object is released here once
    // for its own New.
    Vorlex_Release(pSame);
    Vorlex_Release(pBad);
    Vorlex_Release(pEncryption);
    Vorlex_Release(pOptions);
}

// ---------------------------------------------------------------------------
// Append

TEST(Append, AsQpdfAndPdfuniteAssembleThem)
{
    REQUIRE_FIXTURES();
    // a.pdf has three pages and b.pdf has two, which the expected counts and rotations below rest
    // on.
    TInput a("a.pdf"), b("b.pdf");
    ASSERT_NE(a.p, nullptr);
    ASSERT_NE(b.p, nullptr);
    TAssembly assembly;
    ASSERT_NE(assembly.p, nullptr) << LastMessage();
    ASSERT_TRUE(assembly.Append(a)) << LastMessage();
    ASSERT_TRUE(assembly.Append(b)) << LastMessage();
    TVorlexPdf_Document* const pResult = assembly.Assemble();
    ASSERT_NE(pResult, nullptr) << LastMessage();
    EXPECT_EQ(VorlexPdf_Document_GetPageCount(pResult), 5);
    std::string const ours = assembly.Save("ours.pdf");

    // qpdf builds the same document on its own and serves as the reference for counts, rotations
    // and looks; pdfunite is a second reference for the count.
    std::string const qpdf = vorlex_test::ScratchPath("qpdf.pdf");
    RunCommand("qpdf --empty --pages " + ShellQuote(Fixture("a.pdf")) + " " + ShellQuote(Fixture("b.pdf")) + " -- " +
               ShellQuote(qpdf));
    std::string const unite = vorlex_test::ScratchPath("unite.pdf");
    RunCommand("pdfunite " + ShellQuote(Fixture("a.pdf")) + " " + ShellQuote(Fixture("b.pdf")) + " " +
               ShellQuote(unite));
    EXPECT_EQ(PageCount(ours), PageCount(qpdf));
    EXPECT_EQ(PageCount(ours), PageCount(unite));
    EXPECT_EQ(Rotations(ours), Rotations(qpdf));
    // The fixed list backs up the comparison above, which two empty lists would also pass. The
    // first three values come from a.pdf, the last two from b.pdf.
    EXPECT_EQ(Rotations(ours), (std::vector<int>{0, 90, 0, 180, 0}));
    std::vector<std::string> const mine = Render(ours), theirs = Render(qpdf);
    // The sizes are settled before the loop, which indexes both lists by the same number.
    ASSERT_EQ(mine.size(), 5u);
    ASSERT_EQ(mine.size(), theirs.size());
    // The images are compared inside EXPECT_TRUE, so that a failure prints the page number and not
    // the binary image data.
    for (size_t i = 0; i < mine.size(); ++i)
        EXPECT_TRUE(mine[i] == theirs[i]) << "page " << i + 1 << " renders differently";
}

TEST(Append, RangesAsQpdfPagesSelectsThem)
{
    REQUIRE_FIXTURES();
    TInput a("a.pdf"), b("b.pdf");
    TAssembly assembly;
    // The appends take pages 2-3 of a.pdf, page 1 of b.pdf and pages 2-3 of a.pdf again: 2 + 1 + 2
    // = 5 pages. The same input may be appended more than once.
    int const two = 2, three = 3, one = 1;
    ASSERT_TRUE(assembly.Append(a, &two, &three)) << LastMessage();
    ASSERT_TRUE(assembly.Append(b, nullptr, &one)) << LastMessage(); // from page 1
    ASSERT_TRUE(assembly.Append(a, &two, nullptr)) << LastMessage(); // to the last page
    ASSERT_NE(assembly.Assemble(), nullptr) << LastMessage();
    std::string const ours = assembly.Save("ranges.pdf");
    std::string const qpdf = vorlex_test::ScratchPath("ranges-qpdf.pdf");
    // In qpdf's ranges z stands for the last page, so "2-z" matches an append without a last page.
    RunCommand("qpdf --empty --pages " + ShellQuote(Fixture("a.pdf")) + " 2-3 " + ShellQuote(Fixture("b.pdf")) +
               " 1 " + ShellQuote(Fixture("a.pdf")) + " 2-z -- " + ShellQuote(qpdf));
    EXPECT_EQ(PageCount(ours), 5);
    EXPECT_EQ(PageCount(qpdf), 5);
    std::vector<std::string> const mine = Render(ours), theirs = Render(qpdf);
    ASSERT_EQ(mine.size(), theirs.size());
    for (size_t i = 0; i < mine.size(); ++i)
        EXPECT_TRUE(mine[i] == theirs[i]) << "page " << i + 1 << " renders differently";
}

TEST(Append, ArgumentAndRangeChecks)
{
    REQUIRE_FIXTURES();
    TInput a("a.pdf");
    TAssembly assembly;
    // With three pages in a.pdf, four is the first number past the end and zero the last one
    // before the start.
    int const zero = 0, one = 1, two = 2, three = 3, four = 4;
    // In the last row both pages exist and only their order is wrong, so it reaches the check of
    // the range as a whole.
    struct TCase {
        int const* pFirst;
        int const* pLast;
        char const* szMessage;
    } const cases[] = {
        {&zero, nullptr, "First page must be in the valid range."},
        {&four, nullptr, "First page must be in the valid range."},
        {nullptr, &zero, "Last page must be in the valid range"},
        {&one, &four, "Last page must be in the valid range"},
        {&three, &two, "The given page range is invalid."},
    };
    // Messages are compared in full, punctuation included: the one about the last page has no full
    // stop.
    for (TCase const& c : cases) {
        EXPECT_FALSE(assembly.Append(a, c.pFirst, c.pLast));
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
        EXPECT_EQ(LastMessage(), c.szMessage);
    }
    // Calls the C function directly, because the helper takes its document from a TInput.
    EXPECT_EQ(VorlexDocumentAssembly_DocumentAssembler_Append(assembly.p, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    EXPECT_EQ(LastMessage(), "The input document object must be valid.");
    auto* const pBadDocOptions = reinterpret_cast<TVorlexDocumentAssembly_DocumentCopyOptions*>(16);
    auto* const pBadPageOptions = reinterpret_cast<TVorlexDocumentAssembly_PageCopyOptions*>(16);
    // The bad handle is an argument here and not the object called on, so the code is
    // IllegalArgument, while the options' own getters report IllegalState for the same pointer.
    EXPECT_FALSE(assembly.Append(a, nullptr, nullptr, pBadDocOptions));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    EXPECT_EQ(LastMessage(), "The document copy options object must be valid.");
    EXPECT_FALSE(assembly.Append(a, nullptr, nullptr, nullptr, pBadPageOptions));
    EXPECT_EQ(LastMessage(), "The page copy options object must be valid.");
    // Append and Assemble report a null assembler as IllegalState, but Close, further down,
    // reports it as IllegalArgument.
    EXPECT_EQ(VorlexDocumentAssembly_DocumentAssembler_Append(nullptr, a.p, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    EXPECT_EQ(LastMessage(), "The document assembler object must be valid.");
    EXPECT_EQ(VorlexDocumentAssembly_DocumentAssembler_Assemble(nullptr), nullptr);
    EXPECT_EQ(LastMessage(), "The document assembler object must be valid.");
    EXPECT_EQ(VorlexDocumentAssembly_DocumentAssembler_Close(nullptr), 0);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);

    // A closed document is not valid.
    TInput closed("a.pdf");
    closed.Close();
    TVorlexSys_StreamDescriptor d{};
    ASSERT_TRUE(VorlexSys_PathStreamDescriptor_CreateA(&d, Fixture("b.pdf").c_str(), 1));
    TVorlexPdf_Document* const pDoc = VorlexPdf_Document_OpenA(&d, nullptr);
    ASSERT_NE(pDoc, nullptr);
    // The extra reference keeps the object alive past Close, so that Append gets a handle to a
    // closed document and not to a freed one. It is given back below.
    Vorlex_AddRef(pDoc);
    VorlexPdf_Document_Close(pDoc);
    EXPECT_EQ(VorlexDocumentAssembly_DocumentAssembler_Append(assembly.p, pDoc, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(LastMessage(), "The input document object must be valid.");
    Vorlex_Release(pDoc);
    VorlexSys_PathStreamDescriptor_Close(&d);
}

TEST(Append, RotationByOption)
{
    REQUIRE_FIXTURES();
    TInput b("b.pdf"); // page 1 rotated 180, page 2 not
    TAssembly assembly;
    // One options object serves all three appends and is changed in between. The expected
    // rotations show that each append used the value set at the time of its call.
    TVorlexDocumentAssembly_PageCopyOptions* const pOptions = VorlexDocumentAssembly_PageCopyOptions_New();
    VorlexDocumentAssembly_PageCopyOptions_SetPageRotation(pOptions, eVorlexDocumentAssembly_Rotation_Clockwise270);
    ASSERT_TRUE(assembly.Append(b, nullptr, nullptr, nullptr, pOptions)) << LastMessage();
    VorlexDocumentAssembly_PageCopyOptions_SetPageRotation(pOptions, 7); // adds nothing
    ASSERT_TRUE(assembly.Append(b, nullptr, nullptr, nullptr, pOptions)) << LastMessage();
    VorlexDocumentAssembly_PageCopyOptions_SetPageRotation(pOptions, eVorlexDocumentAssembly_Rotation_Clockwise90);
    ASSERT_TRUE(assembly.Append(b, nullptr, nullptr, nullptr, pOptions)) << LastMessage();
    ASSERT_NE(assembly.Assemble(), nullptr) << LastMessage();
    std::string const ours = assembly.Save("rotated.pdf");
    // The option adds to a page's own rotation, modulo 360. With 270, page 1 gets 180 + 270 = 450,
    // so 90, and page 2 gets 270. The value 7 leaves 180 and 0, and 90 gives 270 and 90.
    EXPECT_EQ(Rotations(ours), (std::vector<int>{90, 270, 180, 0, 270, 90}));
    Vorlex_Release(pOptions);
}

TEST(Append, DefaultOptionsEqualNoOptions)
{
    REQUIRE_FIXTURES();
    TInput form("form1.pdf"), a("a.pdf");
    // Passing a fresh options object must amount to passing null. Both outputs are built from the
    // same inputs in the same order, so the options are their one difference.
    TVorlexDocumentAssembly_PageCopyOptions* const pOptions = VorlexDocumentAssembly_PageCopyOptions_New();
    TAssembly with, without;
    ASSERT_TRUE(with.Append(form, nullptr, nullptr, nullptr, pOptions));
    ASSERT_TRUE(with.Append(a, nullptr, nullptr, nullptr, pOptions));
    ASSERT_TRUE(without.Append(form));
    ASSERT_TRUE(without.Append(a));
    ASSERT_NE(with.Assemble(), nullptr);
    ASSERT_NE(without.Assemble(), nullptr);
    std::string const one = with.Save("with.pdf"), other = without.Save("without.pdf");
    EXPECT_EQ(FieldNames(one), FieldNames(other));
    std::vector<std::string> const x = Render(one), y = Render(other);
    // One page of the form and three of a.pdf. The fixed count keeps two failed renderings from
    // passing as equal.
    EXPECT_EQ(x.size(), 4u);
    EXPECT_TRUE(x == y);
    Vorlex_Release(pOptions);
}

TEST(Append, FieldsMergedOrRenamed)
{
    REQUIRE_FIXTURES();
    // Both forms have a field called "name", and between them they have one "city" and one "zip":
    // four fields, of which two clash.
    TInput first("form1.pdf"), second("form2.pdf");
    TVorlexDocumentAssembly_PageCopyOptions* const pRename = VorlexDocumentAssembly_PageCopyOptions_New();
    VorlexDocumentAssembly_PageCopyOptions_SetFormFieldConflictResolution(pRename,
                                                                          eVorlexDocumentAssembly_FieldNameConflict_Rename);
    TAssembly merged, renamed;
    ASSERT_TRUE(merged.Append(first));
    ASSERT_TRUE(merged.Append(second));
    // The rename option goes with both appends, though a clash can first arise when the second
    // form comes in.
    ASSERT_TRUE(renamed.Append(first, nullptr, nullptr, nullptr, pRename));
    ASSERT_TRUE(renamed.Append(second, nullptr, nullptr, nullptr, pRename));
    ASSERT_NE(merged.Assemble(), nullptr) << LastMessage();
    ASSERT_NE(renamed.Assemble(), nullptr) << LastMessage();

    // Merged: one "name" field (with two widgets); renamed: four distinct fields.
    std::string const mergedNames = FieldNames(merged.Save("merged.pdf"));
    EXPECT_EQ(mergedNames, "city\nname\nzip\n");
    std::string const renamedNames = FieldNames(renamed.Save("renamed.pdf"));
    std::vector<std::string> names;
    // Takes the names up to each newline. What follows the last newline is empty, and the loop
    // leaves it out.
    for (size_t start = 0, end; (end = renamedNames.find('\n', start)) != std::string::npos; start = end + 1)
        names.push_back(renamedNames.substr(start, end - start));
    EXPECT_EQ(names.size(), 4u) << renamedNames;
    // The names are sorted, so equal ones would be neighbours, and comparing each with the one
    // before it is enough to show that all differ.
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_NE(names[i - 1], names[i]);

    // Removed fields: neither copied nor flattened.
    TVorlexDocumentAssembly_PageCopyOptions* const pRemove = VorlexDocumentAssembly_PageCopyOptions_New();
    VorlexDocumentAssembly_PageCopyOptions_SetFormFields(pRemove, eVorlexDocumentAssembly_CopyMode_Remove);
    VorlexDocumentAssembly_PageCopyOptions_SetLinks(pRemove, eVorlexDocumentAssembly_CopyMode_Remove);
    TAssembly removed;
    // The first form has already gone into two other assemblers; appending a document does not use
    // it up.
    ASSERT_TRUE(removed.Append(first, nullptr, nullptr, nullptr, pRemove));
    ASSERT_NE(removed.Assemble(), nullptr);
    EXPECT_EQ(FieldNames(removed.Save("removed.pdf")), "");
    Vorlex_Release(pRemove);
    Vorlex_Release(pRename);
}

// pdftoppm's pages at 50 dpi, as the md5 sums of the images.
std::vector<std::string> PageSums(std::string const& path)
{
    // Like Render, but reduced to digests, so that a failed comparison prints short strings in
    // place of images.
    std::string const folder = vorlex_test::NewScratchFolder("sums");
    RunCommand("pdftoppm -r 50 " + ShellQuote(path) + " " + ShellQuote(folder + "/p") + " 2>/dev/null");
    // The names are sorted before md5sum gets them, which puts the sums in page order. The cut
    // drops the file names, since these say nothing about the content.
    std::string const out = RunCommand("cd " + ShellQuote(folder) + " && md5sum $(ls | sort) | cut -d' ' -f1");
    std::vector<std::string> sums;
    for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        sums.push_back(out.substr(start, end - start));
    return sums;
}

// The digests of a file's output-intent profile ("intent D", or "intent -") and of the
// profile of each page's DefaultRGB space ("-" without one), one a line.
std::vector<std::string> Profiles(std::string const& path)
{
    // The result has one line for the output intent and then one for each page, so a file of two
    // pages gives three lines.
    std::string const out =
        RunCommand(vorlex_test::Python() + " " + ShellQuote(Script()) + " --profiles " + ShellQuote(path) + " 2>&1");
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(out.substr(start, end - start));
    return lines;
}

// A PDF/A output takes the output intent of its first input that has one, whether asked
// to or not, so that no page needs default colour spaces and every page looks as it did.
TEST(Append, PagesUnderAnOutputIntentRenderAsTheirSources)
{
    REQUIRE_FIXTURES();
    TInput one("intent1.pdf"), two("intent2.pdf");
    ASSERT_NE(one.p, nullptr);
    ASSERT_NE(two.p, nullptr);
    // Both inputs carry the one profile byte for byte (the fixture fixes its date), which
    // is what makes the second's intent the output's own.
    std::vector<std::string> const intent = Profiles(Fixture("intent1.pdf"));
    ASSERT_EQ(intent.size(), 3u);
    ASSERT_NE(intent[0], "intent -");
    ASSERT_EQ(Profiles(Fixture("intent2.pdf")), intent) << "the fixture's two profiles differ";
    // The intent of the first input, then four pages without a DefaultRGB space of their own.
    std::vector<std::string> const expected = {intent[0], "-", "-", "-", "-"};
    TVorlexPdf_Conformance const target = eVorlexPdf_Conformance_PdfA2B;
    TVorlexDocumentAssembly_DocumentCopyOptions* const pAsk = VorlexDocumentAssembly_DocumentCopyOptions_New();
    VorlexDocumentAssembly_DocumentCopyOptions_SetCopyOutputIntent(pAsk, 1);
    // What the output has to look like: the page sums of the two inputs, one after the other, 2 +
    // 2 = 4.
    std::vector<std::string> sources = PageSums(Fixture("intent1.pdf"));
    std::vector<std::string> const second = PageSums(Fixture("intent2.pdf"));
    sources.insert(sources.end(), second.begin(), second.end());
    ASSERT_EQ(sources.size(), 4u);
    // Not asked, asked for the second input after the first gave its own, asked first.
    struct {
        // A null here means that the append is given no document copy options, so the output
        // intent is not asked for.
        TVorlexDocumentAssembly_DocumentCopyOptions* pFirst;
        TVorlexDocumentAssembly_DocumentCopyOptions* pSecond;
    } const cases[] = {{nullptr, nullptr}, {nullptr, pAsk}, {pAsk, nullptr}};
    for (auto const& c : cases) {
        TAssembly assembly(nullptr, &target);
        ASSERT_NE(assembly.p, nullptr) << LastMessage();
        ASSERT_TRUE(assembly.Append(one, nullptr, nullptr, c.pFirst)) << LastMessage();
        // In the second case the intent is asked for after the output already took one from the
        // first input. The append must still succeed and not be refused as a repeated copy.
        ASSERT_TRUE(assembly.Append(two, nullptr, nullptr, c.pSecond)) << LastMessage();
        ASSERT_NE(assembly.Assemble(), nullptr) << LastMessage();
        std::string const ours = assembly.Save("intent.pdf");
        EXPECT_EQ(PageSums(ours), sources);
        // The QDF form leaves streams uncompressed, and without object streams the dictionaries
        // stand in the file as plain text. That is what makes a plain search for the names
        // reliable.
        std::string const qdf = RunCommand("qpdf --qdf --object-streams=disable " + ShellQuote(ours) + " - 2>/dev/null");
        EXPECT_EQ(qdf.find("/DefaultGray"), std::string::npos);
        EXPECT_EQ(qdf.find("/DefaultRGB"), std::string::npos);
        EXPECT_NE(qdf.find("/OutputIntents"), std::string::npos);
        EXPECT_EQ(Profiles(ours), expected);
    }
    Vorlex_Release(pAsk);
}

// An input whose profile differs from the output intent's in any byte (here only in the
// date in its header) keeps its own through DefaultRGB spaces on its pages, which then
// still render as their sources; the output intent stays the first input's.
TEST(Append, PagesUnderAnotherProfileKeepItAsTheirDefaultSpace)
{
    REQUIRE_FIXTURES();
    TInput one("intent1.pdf"), other("intent3.pdf");
    ASSERT_NE(one.p, nullptr);
    ASSERT_NE(other.p, nullptr);
    std::vector<std::string> const first = Profiles(Fixture("intent1.pdf")), third = Profiles(Fixture("intent3.pdf"));
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(third.size(), 3u);
    // If the two profiles were the same, the second input would need no space of its own and the
    // test would show nothing.
    ASSERT_NE(first[0], third[0]);
    // The intent line reads "intent D" while a page line holds just D, so the part after the space
    // is what the page lines have to match.
    std::string const thirdProfile = third[0].substr(third[0].find(' ') + 1);
    // The first input's intent, its two pages without a space, then the two pages of the other
    // input, each with that input's profile.
    std::vector<std::string> const expected = {first[0], "-", "-", thirdProfile, thirdProfile};
    std::vector<std::string> sources = PageSums(Fixture("intent1.pdf"));
    std::vector<std::string> const second = PageSums(Fixture("intent3.pdf"));
    sources.insert(sources.end(), second.begin(), second.end());
    ASSERT_EQ(sources.size(), 4u);
    TVorlexPdf_Conformance const target = eVorlexPdf_Conformance_PdfA2B;
    TVorlexDocumentAssembly_DocumentCopyOptions* const pAsk = VorlexDocumentAssembly_DocumentCopyOptions_New();
    VorlexDocumentAssembly_DocumentCopyOptions_SetCopyOutputIntent(pAsk, 1);
    // Runs once without asking for the intent and once asking with the first input. The cast gives
    // both list elements one type, without which the list's type could not be deduced.
    for (auto* pFirst : {static_cast<TVorlexDocumentAssembly_DocumentCopyOptions*>(nullptr), pAsk}) {
        TAssembly assembly(nullptr, &target);
        ASSERT_NE(assembly.p, nullptr) << LastMessage();
        ASSERT_TRUE(assembly.Append(one, nullptr, nullptr, pFirst)) << LastMessage();
        ASSERT_TRUE(assembly.Append(other)) << LastMessage();
        ASSERT_NE(assembly.Assemble(), nullptr) << LastMessage();
        std::string const ours = assembly.Save("redated.pdf");
        EXPECT_EQ(Profiles(ours), expected);
        // The profile digests show how colour is declared; the page sums show that the pages still
        // look the same.
        EXPECT_EQ(PageSums(ours), sources);
    }
    Vorlex_Release(pAsk);
}

TEST(Append, ConformanceRefusals)
{
    REQUIRE_FIXTURES();
    TInput pdfa2b("pdfa2b.pdf"), a("a.pdf"), pdf20("pdf20.pdf"), pdfa2a("pdfa2a.pdf");
    ASSERT_NE(pdfa2b.p, nullptr);
    TVorlexPdf_Conformance const target = eVorlexPdf_Conformance_PdfA2B;
    {
        // A refusal must not spoil the assembler: a.pdf is turned down between two inputs that are
        // accepted, and the assembly goes on.
        TAssembly assembly(nullptr, &target);
        ASSERT_NE(assembly.p, nullptr) << LastMessage();
        EXPECT_TRUE(assembly.Append(pdfa2b)) << LastMessage();
        EXPECT_FALSE(assembly.Append(a));
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Conformance);
        EXPECT_EQ(LastMessage(), "The input document cannot be appended: it claims no PDF/A conformance (it is "
                                 "PDF 1.3), and the output must conform to PDF/A-2b.");
        EXPECT_TRUE(assembly.Append(pdfa2a)) << LastMessage();
        TVorlexPdf_Document* const pResult = assembly.Assemble();
        ASSERT_NE(pResult, nullptr) << LastMessage();
        // The pages of the two PDF/A inputs together. a.pdf has three pages of its own, so any of
        // them slipping in would raise the count.
        EXPECT_EQ(VorlexPdf_Document_GetPageCount(pResult), 3);
    }
    {
        // No target: only a major-version clash is refused.
        TAssembly assembly;
        EXPECT_TRUE(assembly.Append(a));
        EXPECT_FALSE(assembly.Append(pdf20));
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Conformance);
        EXPECT_EQ(LastMessage(), "The input document cannot be appended: it is PDF 2.0, and the pages appended "
                                 "before it are PDF 1.4, of another major PDF version.");
    }
    {
        // The message names the claim that stands in the way.
        struct {
            // One row for each kind of refusal: a conformance level that is too low, another PDF/A
            // part than the output takes, and a PDF version that is too new.
            TVorlexPdf_Conformance target;
            TInput const* pInput;
            char const* szWhy;
        } const cases[] = {
            {eVorlexPdf_Conformance_PdfA3U, &pdfa2b, "it claims PDF/A-2b, a conformance level below the output's "
                                                     "PDF/A-3u"},
            {eVorlexPdf_Conformance_PdfA1B, &pdfa2b, "it claims PDF/A-2b, and a PDF/A-1b output takes only PDF/A-1 "
                                                     "inputs"},
            {eVorlexPdf_Conformance_Pdf17, &pdf20, "it is PDF 2.0, a PDF version that a PDF 1.7 output cannot hold"},
        };
        for (auto const& c : cases) {
            TAssembly assembly(nullptr, &c.target);
            ASSERT_NE(assembly.p, nullptr) << LastMessage();
            EXPECT_FALSE(assembly.Append(*c.pInput));
            EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Conformance);
            // The reason is wrapped in the same sentence each time, so a row holds just the part
            // that differs.
            EXPECT_EQ(LastMessage(), std::string("The input document cannot be appended: ") + c.szWhy + ".");
        }
    }
    {
        // Level A needs the logical structure, whatever the input.
        TVorlexPdf_Conformance const levelA = eVorlexPdf_Conformance_PdfA2A;
        TVorlexDocumentAssembly_PageCopyOptions* const pOptions = VorlexDocumentAssembly_PageCopyOptions_New();
        VorlexDocumentAssembly_PageCopyOptions_SetCopyLogicalStructure(pOptions, 0);
        TAssembly assembly(nullptr, &levelA);
        // a.pdf claims no PDF/A conformance and would be refused for that as well. Getting this
        // message for it shows that the check of the options comes before the look at the input.
        for (TInput const* pInput : {&pdfa2a, &a}) {
            EXPECT_FALSE(assembly.Append(*pInput, nullptr, nullptr, nullptr, pOptions));
            EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Conformance);
            EXPECT_EQ(LastMessage(),
                      "Logical structure and tagging information must be copied for PDF/A level A compliance.");
        }
        Vorlex_Release(pOptions);
    }
}

TEST(Append, DocumentPartsOnceEmbeddedFilesAlways)
{
    REQUIRE_FIXTURES();
    TInput info("info.pdf"), a("a.pdf");
    // Three sets of options tell the parts apart: pAll asks for metadata, viewer settings and
    // files, the other two for a single part each.
    TVorlexDocumentAssembly_DocumentCopyOptions* const pAll = VorlexDocumentAssembly_DocumentCopyOptions_New();
    VorlexDocumentAssembly_DocumentCopyOptions_SetCopyMetadata(pAll, 1);
    VorlexDocumentAssembly_DocumentCopyOptions_SetCopyViewerSettings(pAll, 1);
    VorlexDocumentAssembly_DocumentCopyOptions_SetCopyEmbeddedFiles(pAll, 1);
    TVorlexDocumentAssembly_DocumentCopyOptions* const pFiles = VorlexDocumentAssembly_DocumentCopyOptions_New();
    VorlexDocumentAssembly_DocumentCopyOptions_SetCopyEmbeddedFiles(pFiles, 1);
    TVorlexDocumentAssembly_DocumentCopyOptions* const pViewer = VorlexDocumentAssembly_DocumentCopyOptions_New();
    VorlexDocumentAssembly_DocumentCopyOptions_SetCopyViewerSettings(pViewer, 1);

    TAssembly assembly;
    ASSERT_TRUE(assembly.Append(info, nullptr, nullptr, pAll)) << LastMessage();
    // This asks again for both metadata and viewer settings, and the message names the metadata,
    // which are checked first. To reach the check of the viewer settings, the next append asks for
    // those alone.
    EXPECT_FALSE(assembly.Append(a, nullptr, nullptr, pAll));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    EXPECT_EQ(LastMessage(), "The metadata have already been copied.");
    EXPECT_FALSE(assembly.Append(a, nullptr, nullptr, pViewer));
    EXPECT_EQ(LastMessage(), "The viewer settings have already been copied.");
    // Embedded files may be copied again from the same document, unlike the metadata and the
    // viewer settings.
    EXPECT_TRUE(assembly.Append(info, nullptr, nullptr, pFiles)) << LastMessage();
    TVorlexPdf_Document* const pResult = assembly.Assemble();
    ASSERT_NE(pResult, nullptr) << LastMessage();
    // info.pdf has two pages and was accepted twice, so 2 + 2 = 4.
    EXPECT_EQ(VorlexPdf_Document_GetPageCount(pResult), 4); // the refused appends added nothing
    TVorlexPdf_Metadata* const pMetadata = VorlexPdf_Document_GetMetadata(pResult);
    char sz[64] = {};
    // A result of 0 would mean that there is no title to compare, so the test stops before reading
    // the buffer.
    ASSERT_GT(VorlexPdf_Metadata_GetTitleA(pMetadata, sz, sizeof sz), 0u);
    EXPECT_STREQ(sz, "Info title");
    Vorlex_Release(pMetadata);
    std::string const ours = assembly.Save("parts.pdf");
    // The result is judged a second time from the saved file by other programs, so the API's own
    // reading is not the sole evidence.
    std::string const attachments = RunCommand("qpdf --list-attachments " + ShellQuote(ours) + " 2>&1");
    EXPECT_NE(attachments.find("note.txt"), std::string::npos) << attachments;
    std::string const info2 = RunCommand("pdfinfo " + ShellQuote(ours));
    EXPECT_NE(info2.find("Info title"), std::string::npos);
    Vorlex_Release(pAll);
    Vorlex_Release(pFiles);
    Vorlex_Release(pViewer);
}

// ---------------------------------------------------------------------------
// Assemble and Close


TEST(Assemble, EncryptedOutputOpensWithTheUserPassword)
{
    REQUIRE_FIXTURES();
    TInput a("a.pdf");
    TVorlexPdf_OutputOptions* const pOptions = VorlexPdf_OutputOptions_New();
    TVorlexPdf_Encryption* const pEncryption = VorlexPdf_Encryption_NewA("user", "owner", eVorlexPdf_Permission_Print);
    VorlexPdf_OutputOptions_SetEncryption(pOptions, pEncryption);
    // The title is given with the output options, not copied from an input, and has to end up in
    // the encrypted file.
    TVorlexPdf_MetadataSettings* const pSettings = VorlexPdf_MetadataSettings_New();
    VorlexPdf_MetadataSettings_SetTitleA(pSettings, "Assembled title");
    VorlexPdf_OutputOptions_SetMetadataSettings(pOptions, pSettings);
    TAssembly assembly(pOptions);
    ASSERT_NE(assembly.p, nullptr) << LastMessage();
    ASSERT_TRUE(assembly.Append(a));
    TVorlexPdf_Document* const pResult = assembly.Assemble();
    ASSERT_NE(pResult, nullptr) << LastMessage();
    // The document that Assemble returns is already open: no password is asked of the caller,
    // although the file is encrypted.
    EXPECT_EQ(VorlexPdf_Document_GetPageCount(pResult), 3);
    TVorlexPdf_Permission permissions = 0;
    ASSERT_EQ(VorlexPdf_Document_GetPermissions(pResult, &permissions), 1);
    // The mask leaves just the defined permissions, and of those printing must be the sole one
    // granted.
    EXPECT_EQ(permissions & eVorlexPdf_Permission_All, eVorlexPdf_Permission_Print);

    std::string const ours = assembly.Save("encrypted.pdf");
    std::string const shown = RunCommand("qpdf --show-encryption --password=user " + ShellQuote(ours) + " 2>&1");
    EXPECT_NE(shown.find("R = "), std::string::npos) << shown;
    // One right that was granted and one that was not, so neither an output that allows everything
    // nor one that forbids everything would pass.
    EXPECT_NE(shown.find("print low resolution: allowed"), std::string::npos) << shown;
    EXPECT_NE(shown.find("extract for any purpose: not allowed"), std::string::npos) << shown;
    std::string const title = RunCommand("pdfinfo -upw user " + ShellQuote(ours) + " 2>&1");
    EXPECT_NE(title.find("Assembled title"), std::string::npos) << title;
    int status = 0;
    // The counterpart of the call above: without the password the same file must not open.
    RunCommand("pdfinfo " + ShellQuote(ours) + " >/dev/null 2>&1", &status);
    EXPECT_NE(status, 0);

    // Opened again through the API: with the password only.
    TVorlexSys_StreamDescriptor d{};
    ASSERT_TRUE(VorlexSys_PathStreamDescriptor_CreateA(&d, ours.c_str(), 1));
    // The failed open leaves the descriptor usable, and the next call opens the document from it
    // with the password.
    EXPECT_EQ(VorlexPdf_Document_OpenA(&d, nullptr), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Password);
    TVorlexPdf_Document* const pAgain = VorlexPdf_Document_OpenA(&d, "user");
    ASSERT_NE(pAgain, nullptr) << LastMessage();
    VorlexPdf_Document_Close(pAgain);
    VorlexSys_PathStreamDescriptor_Close(&d);
    Vorlex_Release(pSettings);
    Vorlex_Release(pEncryption);
    Vorlex_Release(pOptions);
}

TEST(Assemble, OnceOnly)
{
    REQUIRE_FIXTURES();
    TInput a("a.pdf");
    TAssembly assembly;
    ASSERT_TRUE(assembly.Append(a));
    ASSERT_NE(assembly.Assemble(), nullptr);
    // Assemble ends the life of the assembler as a builder: later appends are refused by its
    // state, before any look at the input.
    EXPECT_FALSE(assembly.Append(a));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    EXPECT_EQ(LastMessage(), "The document has already been assembled.");
    // Not through the helper, which would replace the first result with null, and its destructor
    // could then no longer close that document.
    EXPECT_EQ(VorlexDocumentAssembly_DocumentAssembler_Assemble(assembly.p), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    EXPECT_EQ(LastMessage(), "The document has already been assembled.");
}

TEST(Assemble, NoPagesIsRefusedByTheOpen)
{
    // Needs no fixtures, since nothing is appended. Assemble writes the output and opens it again,
    // and it is this opening that finds no pages; hence the Corrupt code and not an argument
    // error.
    TAssembly assembly;
    ASSERT_NE(assembly.p, nullptr);
    EXPECT_EQ(assembly.Assemble(), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Corrupt);
    EXPECT_EQ(LastMessage(), "The document is corrupt and has no pages.");
}

TEST(Assemble, InputsMayCloseAfterAppend)
{
    REQUIRE_FIXTURES();
    // Declared outside the block, so that the assembler outlives both inputs. Their documents and
    // streams are closed before Assemble, so what it needs must have been taken over during
    // Append.
    TAssembly assembly;
    {
        TInput a("a.pdf"), b("b.pdf");
        ASSERT_TRUE(assembly.Append(a));
        ASSERT_TRUE(assembly.Append(b));
    }
    TVorlexPdf_Document* const pResult = assembly.Assemble();
    ASSERT_NE(pResult, nullptr) << LastMessage();
    EXPECT_EQ(VorlexPdf_Document_GetPageCount(pResult), 5);
    // Rendering goes further than counting: each page has to be readable without its source, not
    // just listed.
    EXPECT_EQ(Render(assembly.Save("closed-inputs.pdf")).size(), 5u);
}

// The output's close must be judged: a write that fails must not come back as success.
TEST(Assemble, FailedWriteFailsWithIoCode)
{
    REQUIRE_FIXTURES();
    TInput a("a.pdf"), b("b.pdf");
    TAssembly assembly;
    ASSERT_TRUE(assembly.Append(a));
    ASSERT_TRUE(assembly.Append(b));
    // Set after the appends, so that these succeed and the failure falls into Assemble.
    assembly.memory.failWrites = true;
    EXPECT_EQ(assembly.Assemble(), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IO);
    EXPECT_FALSE(LastMessage().empty());
    // Assembled all the same.
    EXPECT_FALSE(assembly.Append(a));
    // A failed Assemble is final as well: the assembler does not go back to taking pages, so a
    // retry needs a new one.
    EXPECT_EQ(LastMessage(), "The document has already been assembled.");
}

// A stream that takes nothing from the start: the output cannot be made or written.
TEST(Assemble, StreamThatTakesNothing)
{
    REQUIRE_FIXTURES();
    TInput a("a.pdf");
    TMemory memory;
    // Writing has to fail before New is called. TAssembly creates its assembler in the
    // constructor, so the stream and the assembler are set up by hand here.
    memory.failWrites = true;
    TVorlexSys_StreamDescriptor const desc = memory.Descriptor();
    TVorlexDocumentAssembly_DocumentAssembler* const p = VorlexDocumentAssembly_DocumentAssembler_New(&desc, nullptr, nullptr);
    // Both ways are accepted: New may fail at once, or the failure may show when the output is
    // written. Either way the code must be IO.
    if (!p) {
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IO);
        return;
    }
    EXPECT_EQ(VorlexDocumentAssembly_DocumentAssembler_Append(p, a.p, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(VorlexDocumentAssembly_DocumentAssembler_Assemble(p), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IO);
    // Close succeeds although the assembly failed; the write error has already been reported by
    // Assemble.
    EXPECT_EQ(VorlexDocumentAssembly_DocumentAssembler_Close(p), 1);
    // A refused write returns before the data grow, so nothing may be found here.
    EXPECT_TRUE(memory.data.empty());
}

TEST(Close, UnassembledWritesThePagesAppended)
{
    REQUIRE_FIXTURES();
    TInput a("a.pdf");
    // Set up without TAssembly, so that the test can call Close itself, check its result, and look
    // at the stream afterwards.
    TMemory memory;
    TVorlexSys_StreamDescriptor const desc = memory.Descriptor();
    TVorlexDocumentAssembly_DocumentAssembler* const p = VorlexDocumentAssembly_DocumentAssembler_New(&desc, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    // From page 2 to the end of a.pdf's three pages, which makes the 2 pages counted at the end.
    int const two = 2;
    ASSERT_EQ(VorlexDocumentAssembly_DocumentAssembler_Append(p, a.p, &two, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(VorlexDocumentAssembly_DocumentAssembler_Close(p), 1);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    // Closing gives the stream back exactly once.
    EXPECT_EQ(memory.releases, 1);
    std::string const path = vorlex_test::ScratchPath("unassembled.pdf");
    vorlex_test::WriteFile(path, memory.data);
    // The bytes are counted by qpdf from a saved copy, which shows that Close wrote a complete
    // file and not just some data.
    EXPECT_EQ(PageCount(path), 2);
}

TEST(Close, EqualityAndHash)
{
    // Two assemblers made in the same way are still different, since they are compared by
    // identity, unlike the option objects, which are equal when their values are.
    TAssembly one, other;
    ASSERT_NE(one.p, nullptr);
    EXPECT_EQ(Vorlex_Equals(one.p, one.p), 1);
    EXPECT_EQ(Vorlex_Equals(one.p, other.p), 0);
    EXPECT_NE(Vorlex_GetHashCode(one.p), Vorlex_GetHashCode(other.p));
}

} // namespace
