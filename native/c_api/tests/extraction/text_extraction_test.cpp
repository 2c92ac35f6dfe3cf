// Text extraction as a C caller sees it through libVorlexSdk.so: the text options with
// their defaults and checks, the extractor's checks in their order, page ranges in
// document order against pdftotext -raw and in monospace against pdftotext -layout, the
// locale's encoding, and failing writes of the caller's stream. The PDFs are those of the
// text traverser's tests, made once per program by text_extraction_peers.py.
#include "vorlex_sdk.h"

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

// The start of each command line for the peer script: Fixtures appends the word "fixtures" and a
// folder, Compare a mode and its arguments. The path is quoted for the shell because the source
// folder may contain spaces.
std::string Script()
{
    return vorlex_test::Python() + " " + ShellQuote(vorlex_test::SourceDir() + "/text_extraction_peers.py");
}

// Makes the PDFs on the first call and remembers the outcome for the rest of the process, a
// failure as an empty string. The script's stderr is joined to its output, so the text printed on
// failure contains the Python error.
std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("extraction-fixtures");
        int status = 0;
        std::string const out = RunCommand(Script() + " fixtures " + ShellQuote(folder) + " 2>&1", &status);
        if (status != 0)
            std::fprintf(stderr, "fixtures failed: %s\n", out.c_str());
        return status == 0 ? folder : std::string();
    }();
    return dir;
}

std::string Fixture(std::string const& name)
{
    return Fixtures() + "/" + name;
}

// Expanded in the test body, since GTEST_SKIP has to return from the test itself. It stands before
// any Fixture() call, which would otherwise build paths on an empty folder.
#define REQUIRE_FIXTURES()                                                              \
    do {                                                                                \
        if (!vorlex_test::HaveTool("pdftotext"))                                        \
            GTEST_SKIP() << "pdftotext (poppler-utils) is needed";                      \
        if (Fixtures().empty())                                                         \
            GTEST_SKIP() << "fixtures need /usr/bin/python3 with reportlab";            \
    } while (0)

std::string LastMessage()
{
    char sz[1024] = {};
    Vorlex_GetLastErrorMessageA(sz, sizeof sz);
    return sz;
}

// The text is written as the process locale encodes it.
struct TLocale {
    // setlocale acts on the whole process, so the object must live across the extraction whose
    // encoding it decides. The destructor goes back to "C", the locale a C program starts in, and
    // not to the one set before; a nested object would therefore end the outer one's setting
    // early.
    explicit TLocale(char const* szName) { std::setlocale(LC_ALL, szName); }
    ~TLocale() { std::setlocale(LC_ALL, "C"); }
};

// The stream under a document, kept apart from TDoc so that the order of destruction closes it at
// the right time.
struct TFile {
    TVorlexSys_StreamDescriptor desc{};
    bool ok = false;
    explicit TFile(std::string const& path) { ok = VorlexSys_PathStreamDescriptor_CreateA(&desc, path.c_str(), 1); }
    ~TFile()
    {
        if (ok)
            VorlexSys_PathStreamDescriptor_Close(&desc);
    }
};

// The destructor body closes the document, and only then is the member file destroyed, which
// closes the descriptor. Since the descriptor is a member, the address given to the library stays
// the same for as long as the document is open.
struct TDoc {
    TFile file;
    TVorlexPdf_Document* p = nullptr;
    explicit TDoc(std::string const& path) : file(path)
    {
        if (file.ok)
            p = VorlexPdf_Document_OpenA(&file.desc, nullptr);
    }
    ~TDoc()
    {
        if (p)
            VorlexPdf_Document_Close(p);
    }
};

// Owned handles of the extraction, released at the end of a test.
struct TExtraction {
    // Each object starts with fresh options, so what one test sets can't reach another. Both
    // handles are released even when an ASSERT leaves the test early.
    TVorlexExtraction_Extractor* pExtractor = VorlexExtraction_Extractor_New();
    TVorlexExtraction_TextOptions* pOptions = VorlexExtraction_TextOptions_New();
    ~TExtraction()
    {
        Vorlex_Release(pExtractor);
        Vorlex_Release(pOptions);
    }
};

// The memory stream descriptor of the library, its bytes read back after the call.
struct TMemory {
    TVorlexSys_StreamDescriptor desc{};
    TMemory() { VorlexSys_MemoryStreamDescriptor_Create(&desc); }
    ~TMemory() { VorlexSys_MemoryStreamDescriptor_Close(&desc); }
    // Rewinds and reads the whole stream, because a write leaves the position at its end. A length
    // of 0 or less gives an empty string without a read.
    std::string Bytes()
    {
        int64_t const n = desc.pfGetLength(desc.pHandle);
        std::string bytes(static_cast<size_t>(n > 0 ? n : 0), '\0');
        desc.pfSeek(desc.pHandle, 0);
        if (n > 0)
            desc.pfRead(desc.pHandle, bytes.data(), bytes.size());
        return bytes;
    }
};

// A caller's stream whose functions can be left out and whose writes can fail.
struct TCallerStream {
    // The two failing modes differ in what the caller reports: eWriteFails returns -1, an error,
    // while eWriteNothing returns 0, no error but also no byte taken. The library has to treat
    // both as a failed write.
    enum TWrite { eWriteOk, eWriteFails, eWriteNothing };
    std::string data;
    int64_t pos = 0;
    TWrite write = eWriteOk;
    int nWrites = 0;
    // The descriptor's handle is the address of the stream object, as Desc sets it. The object
    // must therefore outlive its descriptors and must not be moved while they are in use.
    static TCallerStream& S(void* h) { return *static_cast<TCallerStream*>(h); }
    static int64_t Length(void* h) { return static_cast<int64_t>(S(h).data.size()); }
    // The end itself is a valid position, since appending starts there; a position beyond it or a
    // negative one returns 0 and leaves pos unchanged. Read and Write rely on pos never exceeding
    // the size, or their subtraction would wrap.
    static int Seek(void* h, int64_t p)
    {
        if (p < 0 || p > Length(h))
            return 0;
        S(h).pos = p;
        return 1;
    }
    static int64_t Tell(void* h) { return S(h).pos; }
    static ptrdiff_t Read(void* h, void* p, size_t n)
    {
        TCallerStream& s = S(h);
        // Gives no more than what is left: with 10 bytes, position 8 and n = 5 it copies 2, and at
        // the end it returns 0.
        size_t const k = std::min(n, s.data.size() - static_cast<size_t>(s.pos));
        std::memcpy(p, s.data.data() + s.pos, k);
        s.pos += static_cast<int64_t>(k);
        return static_cast<ptrdiff_t>(k);
    }
    static ptrdiff_t Write(void* h, void const* p, size_t n)
    {
        TCallerStream& s = S(h);
        // Counted before the mode is looked at, so refused writes show up too. Tests use the
        // counter to see whether the library reached the stream at all.
        ++s.nWrites;
        if (s.write == eWriteFails)
            return -1;
        if (s.write == eWriteNothing)
            return 0;
        // Overwrites what lies under the position and appends the rest. With 10 bytes, position 8
        // and n = 5, the last 2 bytes are replaced by 5, which leaves 13 bytes and position 13. At
        // the end the replaced part is empty and the call simply appends.
        s.data.replace(static_cast<size_t>(s.pos), std::min(n, s.data.size() - static_cast<size_t>(s.pos)),
                       static_cast<char const*>(p), n);
        s.pos += static_cast<int64_t>(n);
        return static_cast<ptrdiff_t>(n);
    }
    // A function that is left out is a null pointer in the descriptor, which is how the library
    // learns that a stream can't be read, written or sought. All descriptors made from one object
    // share its data, position and write counter.
    TVorlexSys_StreamDescriptor Desc(bool bRead = true, bool bWrite = true, bool bSeek = true)
    {
        TVorlexSys_StreamDescriptor d{};
        d.pfGetLength = Length;
        d.pfSeek = bSeek ? Seek : nullptr;
        d.pfTell = Tell;
        d.pfRead = bRead ? Read : nullptr;
        d.pfWrite = bWrite ? Write : nullptr;
        d.pHandle = this;
        return d;
    }
};

// Our text of the pages (null: the whole document), or nothing with the failure noted.
using TExtractFunction = int (*)(TVorlexExtraction_Extractor*, TVorlexPdf_Document*,
                                 TVorlexSys_StreamDescriptor const*, TVorlexExtraction_TextOptions*, int const*,
                                 int const*);

// Runs one extraction with an extractor and a memory stream of its own, so no state passes from
// one call to the next except through the document and the options. pfExtract chooses between the
// two entries, which have the same signature. A null page pointer leaves that end of the range
// open.
std::optional<std::string> Extract(TVorlexPdf_Document* pDocument, TVorlexExtraction_TextOptions* pOptions,
                                   int const* piFirst, int const* piLast,
                                   TExtractFunction pfExtract = VorlexExtraction_Extractor_ExtractText)
{
    TVorlexExtraction_Extractor* const pExtractor = VorlexExtraction_Extractor_New();
    TMemory memory;
    int const bOk = pfExtract(pExtractor, pDocument, &memory.desc, pOptions, piFirst, piLast);
    Vorlex_Release(pExtractor);
    if (!bOk) {
        // ADD_FAILURE records the failure and goes on. The ASSERT macros return without a value
        // and can't be used in a function that returns one, so callers check the optional
        // themselves.
        ADD_FAILURE() << "extraction failed: " << LastMessage();
        return std::nullopt;
    }
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    return memory.Bytes();
}

// The peer script's verdict on our text of the pages.
std::string Compare(std::string const& pdf, std::string const& ours, std::string const& mode, int nFirst, int nLast)
{
    std::string const path = vorlex_test::ScratchPath("extraction-ours.txt");
    vorlex_test::WriteFile(path, ours);
    // Only the layout mode takes a character width. The 7.2 is the default advance width of the
    // text options, so both sides lay out their columns on the same grid; changing one without the
    // other would make the comparison fail.
    std::string const command = Script() + " " + mode + " " + ShellQuote(pdf) + " " + ShellQuote(path) +
                                (mode == "layout" ? " 7.2 " : " ") + std::to_string(nFirst) + " " +
                                std::to_string(nLast) + " 2>&1";
    std::string out = RunCommand(command);
    // The script ends its verdict with a newline, which is cut so that the callers can compare
    // with "OK". Anything else, including a Python error from stderr, appears in the message of
    // the failed expectation.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// first and last go to our extractor, where an empty value becomes a null pointer. nPeerFirst and
// nPeerLast are the same range with its ends filled in for the peer: 3 to 1000 is 3 to 4 there,
// and an open start is page 1.
struct TRange {
    std::optional<int> first;
    std::optional<int> last;
    int nPeerFirst;
    int nPeerLast;
};

// text.pdf has four pages: a last page beyond them is cut to the last.
TRange const c_aRanges[] = {
    {std::nullopt, std::nullopt, 1, 4}, {1, 1, 1, 1}, {2, 3, 2, 3}, {3, 1000, 3, 4}, {std::nullopt, 2, 1, 2},
    {4, std::nullopt, 4, 4},
};

// ---------------------------------------------------------------------------
// Text options

TEST(TextOptions, Defaults)
{
    TExtraction x;
    ASSERT_NE(x.pOptions, nullptr);
    EXPECT_EQ(VorlexExtraction_TextOptions_GetExtractionFormat(x.pOptions),
              eVorlexExtraction_TextExtractionFormat_DocumentOrder);
    // The -1 is a value the options never hold, so a getter that reports success without writing
    // would be noticed.
    double d = -1;
    EXPECT_TRUE(VorlexExtraction_TextOptions_GetAdvanceWidth(x.pOptions, &d));
    EXPECT_EQ(d, 7.2);
    d = -1;
    // An error is planted first, so the check below proves that the getter clears it. Returning
    // false with the code Success is how an unset value is told from a failed call.
    Vorlex_SetLastErrorA(eVorlex_Error_Generic, "left over");
    EXPECT_FALSE(VorlexExtraction_TextOptions_GetLineHeight(x.pOptions, &d));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    // The caller's variable is left untouched when there is no value to give.
    EXPECT_EQ(d, -1);
    // Compared exactly: the option must hold the very double that the literal 0.3 gives, not one a
    // little off it.
    EXPECT_EQ(VorlexExtraction_TextOptions_GetWordSeparationFactor(x.pOptions), 0.3);
}

TEST(TextOptions, SettersAndTheirChecks)
{
    TExtraction x;
    double const dNegative = -0.5;
    double const dZero = 0;
    double const dTwelve = 12;
    double d = -1;
    // Line height: negative refused, the old value kept; 0 taken.
    EXPECT_TRUE(VorlexExtraction_TextOptions_SetLineHeight(x.pOptions, &dTwelve));
    // The value passed by pointer is checked before it is stored, so the 12 set above must still
    // be there after the refusal.
    EXPECT_FALSE(VorlexExtraction_TextOptions_SetLineHeight(x.pOptions, &dNegative));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    EXPECT_EQ(LastMessage(), "The line height parameter must be non-negative.");
    EXPECT_TRUE(VorlexExtraction_TextOptions_GetLineHeight(x.pOptions, &d));
    EXPECT_EQ(d, 12);
    // Zero is a value and not the same as unset: the getter returns true for it. Only a null
    // pointer unsets the height, after which the getter returns false.
    EXPECT_TRUE(VorlexExtraction_TextOptions_SetLineHeight(x.pOptions, &dZero));
    EXPECT_TRUE(VorlexExtraction_TextOptions_GetLineHeight(x.pOptions, &d));
    EXPECT_EQ(d, 0);
    EXPECT_TRUE(VorlexExtraction_TextOptions_SetLineHeight(x.pOptions, nullptr));
    EXPECT_FALSE(VorlexExtraction_TextOptions_GetLineHeight(x.pOptions, &d));
    EXPECT_FALSE(VorlexExtraction_TextOptions_GetLineHeight(x.pOptions, nullptr));
    // The two false results before this line have different causes. The first says that no height
    // is set; the second is a real error, as there is no variable to write to, and it is reported
    // although the height is unset.
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    EXPECT_EQ(LastMessage(), "The line height parameter must not be null.");
    // Advance width: the same rules; null unsets it.
    EXPECT_FALSE(VorlexExtraction_TextOptions_SetAdvanceWidth(x.pOptions, &dNegative));
    EXPECT_EQ(LastMessage(), "The advance width parameter must be non-negative.");
    // The refused negative width has left the default in place.
    EXPECT_TRUE(VorlexExtraction_TextOptions_GetAdvanceWidth(x.pOptions, &d));
    EXPECT_EQ(d, 7.2);
    EXPECT_FALSE(VorlexExtraction_TextOptions_GetAdvanceWidth(x.pOptions, nullptr));
    EXPECT_EQ(LastMessage(), "The advance width parameter must not be null.");
    EXPECT_TRUE(VorlexExtraction_TextOptions_SetAdvanceWidth(x.pOptions, nullptr));
    EXPECT_FALSE(VorlexExtraction_TextOptions_GetAdvanceWidth(x.pOptions, &d));
    // The null argument above left an error behind; the code is Success again because asking for
    // an unset width is no failure.
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    // Factor.
    EXPECT_FALSE(VorlexExtraction_TextOptions_SetWordSeparationFactor(x.pOptions, -0.1));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    EXPECT_EQ(LastMessage(), "The word separation factor has to be non-negative.");
    // Unlike the widths, the factor is passed and returned by value, so there is no unset state.
    // After the refusal it is still the default, and 0 is accepted as the lower limit.
    EXPECT_EQ(VorlexExtraction_TextOptions_GetWordSeparationFactor(x.pOptions), 0.3);
    EXPECT_TRUE(VorlexExtraction_TextOptions_SetWordSeparationFactor(x.pOptions, 0));
    EXPECT_EQ(VorlexExtraction_TextOptions_GetWordSeparationFactor(x.pOptions), 0);
    // Any format is stored.
    EXPECT_TRUE(VorlexExtraction_TextOptions_SetExtractionFormat(x.pOptions, 7));
    EXPECT_EQ(VorlexExtraction_TextOptions_GetExtractionFormat(x.pOptions), 7);
}

TEST(TextOptions, InvalidHandles)
{
    double d = 0;
    // The calls run while the table is being filled, in the order of the rows, and the loop
    // afterwards only reports them by name. The factor's getter signals failure with -1.0, since 0
    // is a factor that can be set. The 4095 is no address of an object: the call must refuse it
    // without reading from it.
    struct {
        char const* szCall;
        bool bFailed;
    } const rows[] = {
        {"GetExtractionFormat", VorlexExtraction_TextOptions_GetExtractionFormat(nullptr) == 0},
        {"SetExtractionFormat", !VorlexExtraction_TextOptions_SetExtractionFormat(nullptr, 1)},
        {"GetAdvanceWidth", !VorlexExtraction_TextOptions_GetAdvanceWidth(nullptr, &d)},
        {"SetAdvanceWidth", !VorlexExtraction_TextOptions_SetAdvanceWidth(nullptr, &d)},
        {"GetLineHeight", !VorlexExtraction_TextOptions_GetLineHeight(nullptr, &d)},
        {"SetLineHeight", !VorlexExtraction_TextOptions_SetLineHeight(nullptr, &d)},
        {"GetWordSeparationFactor", VorlexExtraction_TextOptions_GetWordSeparationFactor(nullptr) == -1.0},
        {"SetWordSeparationFactor",
         !VorlexExtraction_TextOptions_SetWordSeparationFactor(
             reinterpret_cast<TVorlexExtraction_TextOptions*>(4095), 1)},
    };
    for (auto const& row : rows) {
        EXPECT_TRUE(row.bFailed) << row.szCall;
    }
    // Code and message are those of the last row, the setter with the made-up address; the other
    // rows are judged by their return values alone.
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    EXPECT_EQ(LastMessage(), "The text options object must be valid.");
    // An extractor is no text options object.
    TExtraction x;
    // This handle is a live object of another kind, so the refusal has to come from a check of its
    // type and not of the pointer.
    EXPECT_EQ(VorlexExtraction_TextOptions_GetWordSeparationFactor(
                  reinterpret_cast<TVorlexExtraction_TextOptions*>(x.pExtractor)),
              -1.0);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
}

TEST(TextOptions, EqualityAndHash)
{
    TExtraction a;
    TExtraction b;
    // Options are compared by their values: two separate objects with the same settings are equal
    // and must then have the same hash code.
    EXPECT_TRUE(Vorlex_Equals(a.pOptions, b.pOptions));
    EXPECT_EQ(Vorlex_GetHashCode(a.pOptions), Vorlex_GetHashCode(b.pOptions));
    // Unset compares as 0.
    double const dZero = 0;
    VorlexExtraction_TextOptions_SetAdvanceWidth(a.pOptions, nullptr);
    VorlexExtraction_TextOptions_SetAdvanceWidth(b.pOptions, &dZero);
    EXPECT_TRUE(Vorlex_Equals(a.pOptions, b.pOptions));
    EXPECT_EQ(Vorlex_GetHashCode(a.pOptions), Vorlex_GetHashCode(b.pOptions));
    // The line height of a was never set and that of b is now 0, so the rule for unset values is
    // tried on the second optional setting too.
    VorlexExtraction_TextOptions_SetLineHeight(b.pOptions, &dZero);
    EXPECT_TRUE(Vorlex_Equals(a.pOptions, b.pOptions));
    VorlexExtraction_TextOptions_SetExtractionFormat(b.pOptions, 2);
    EXPECT_FALSE(Vorlex_Equals(a.pOptions, b.pOptions));
    EXPECT_NE(Vorlex_GetHashCode(a.pOptions), Vorlex_GetHashCode(b.pOptions));
    VorlexExtraction_TextOptions_SetExtractionFormat(b.pOptions, 1);
    VorlexExtraction_TextOptions_SetWordSeparationFactor(b.pOptions, 0.5);
    EXPECT_FALSE(Vorlex_Equals(a.pOptions, b.pOptions));
    // Extractors by identity; kinds never equal each other.
    EXPECT_FALSE(Vorlex_Equals(a.pExtractor, b.pExtractor));
    // An extractor has no settings to compare, so it equals only itself.
    EXPECT_TRUE(Vorlex_Equals(a.pExtractor, a.pExtractor));
    EXPECT_FALSE(Vorlex_Equals(a.pExtractor, a.pOptions));
}

// ---------------------------------------------------------------------------
// Extraction against the peers

TEST(ExtractText, DocumentOrderMatchesPdftotextRaw)
{
    REQUIRE_FIXTURES();
    // Set before the first extraction: the text is written in the locale's encoding, and page 3
    // has Greek and Cyrillic letters that "C" can't express.
    TLocale const locale("C.UTF-8");
    TDoc doc(Fixture("text.pdf"));
    ASSERT_NE(doc.p, nullptr) << LastMessage();
    for (TRange const& range : c_aRanges) {
        SCOPED_TRACE(std::to_string(range.nPeerFirst) + "-" + std::to_string(range.nPeerLast));
        // The pointers lead into the optionals of the static table, so they stay valid during the
        // call. Passing null options has the extractor use its defaults, which means document
        // order.
        std::optional<std::string> const text =
            Extract(doc.p, nullptr, range.first ? &*range.first : nullptr, range.last ? &*range.last : nullptr);
        ASSERT_TRUE(text);
        EXPECT_EQ(Compare(Fixture("text.pdf"), *text, "raw", range.nPeerFirst, range.nPeerLast), "OK");
        // Lines end in a plain newline. A carriage return would be part of the extracted text, so
        // it is looked for here and not left to the peer's comparison.
        EXPECT_EQ(text->find('\r'), std::string::npos);
    }
    // The second document is opened while the first is still open, and extracted as a whole; its
    // peer range is page 1 alone.
    TDoc form(Fixture("form.pdf"));
    ASSERT_NE(form.p, nullptr);
    std::optional<std::string> const text = Extract(form.p, nullptr, nullptr, nullptr);
    ASSERT_TRUE(text);
    EXPECT_EQ(Compare(Fixture("form.pdf"), *text, "raw", 1, 1), "OK");
}

TEST(ExtractText, MonospaceMatchesPdftotextLayout)
{
    REQUIRE_FIXTURES();
    TLocale const locale("C.UTF-8");
    TDoc doc(Fixture("text.pdf"));
    ASSERT_NE(doc.p, nullptr) << LastMessage();
    // One options object serves all ranges, so the extraction must not change the settings it is
    // given.
    TExtraction x;
    ASSERT_TRUE(VorlexExtraction_TextOptions_SetExtractionFormat(x.pOptions,
                                                                 eVorlexExtraction_TextExtractionFormat_Monospace));
    for (TRange const& range : c_aRanges) {
        SCOPED_TRACE(std::to_string(range.nPeerFirst) + "-" + std::to_string(range.nPeerLast));
        std::optional<std::string> const text =
            Extract(doc.p, x.pOptions, range.first ? &*range.first : nullptr, range.last ? &*range.last : nullptr);
        ASSERT_TRUE(text);
        EXPECT_EQ(Compare(Fixture("text.pdf"), *text, "layout", range.nPeerFirst, range.nPeerLast), "OK");
    }
    // An unset advance width extracts with 7.2, as the default does.
    std::optional<std::string> const withDefault = Extract(doc.p, x.pOptions, nullptr, nullptr);
    ASSERT_TRUE(VorlexExtraction_TextOptions_SetAdvanceWidth(x.pOptions, nullptr));
    std::optional<std::string> const withUnset = Extract(doc.p, x.pOptions, nullptr, nullptr);
    // Both are checked before either is dereferenced, as Extract returns an empty optional after a
    // failure.
    ASSERT_TRUE(withDefault && withUnset);
    EXPECT_EQ(*withDefault, *withUnset);
}

TEST(ExtractText, UnknownFormatsAndNoOptionsExtractInDocumentOrder)
{
    REQUIRE_FIXTURES();
    TLocale const locale("C.UTF-8");
    TDoc doc(Fixture("text.pdf"));
    ASSERT_NE(doc.p, nullptr);
    TExtraction x;
    std::optional<std::string> const byDefault = Extract(doc.p, x.pOptions, nullptr, nullptr);
    std::optional<std::string> const none = Extract(doc.p, nullptr, nullptr, nullptr);
    // The setter stores 7 although no format has that number; it is the extractor that falls back
    // to document order.
    VorlexExtraction_TextOptions_SetExtractionFormat(x.pOptions, 7);
    std::optional<std::string> const seven = Extract(doc.p, x.pOptions, nullptr, nullptr);
    VorlexExtraction_TextOptions_SetExtractionFormat(x.pOptions, 2);
    // The counterpart to the equalities: a different result here proves that the format is read at
    // all, so that the match for 7 is not just a sign of ignored options.
    std::optional<std::string> const monospace = Extract(doc.p, x.pOptions, nullptr, nullptr);
    ASSERT_TRUE(byDefault && none && seven && monospace);
    // Without this, extractions that all produced nothing would pass the comparisons below.
    EXPECT_FALSE(byDefault->empty());
    EXPECT_EQ(*none, *byDefault);
    EXPECT_EQ(*seven, *byDefault);
    EXPECT_NE(*monospace, *byDefault);
}

// Characters the locale cannot encode are substituted, never left out: in the C locale
// each Greek and Cyrillic letter of page 3 (none has an ASCII compatibility form) comes
// out as '?', its Latin as it is.
TEST(ExtractText, ConvertsThroughTheProcessLocale)
{
    REQUIRE_FIXTURES();
    TDoc doc(Fixture("text.pdf"));
    ASSERT_NE(doc.p, nullptr);
    // The same variable is passed as first and last page, which limits the extraction to this one
    // page.
    int const nPage = 3;
    std::string utf8;
    {
        // The block ends the UTF-8 locale before the extraction under "C" begins; the text is
        // copied out because the optional ends with the block.
        TLocale const locale("C.UTF-8");
        std::optional<std::string> const text = Extract(doc.p, nullptr, &nPage, &nPage);
        ASSERT_TRUE(text);
        utf8 = *text;
    }
    EXPECT_NE(utf8.find("\xce\x95\xce\xbb\xce\xbb"), std::string::npos) << utf8; // "Ελλ"
    TLocale const locale("C");
    std::optional<std::string> const ascii = Extract(doc.p, nullptr, &nPage, &nPage);
    ASSERT_TRUE(ascii);
    EXPECT_NE(ascii->find("Latin"), std::string::npos) << *ascii;
    for (char c : *ascii)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80) << *ascii;
    std::string substituted;
    for (size_t i = 0; i < utf8.size(); ++i) {
        auto const c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80)
            substituted += static_cast<char>(c);
        else if (c >= 0xC0)
            substituted += '?'; // the lead byte of a character; continuation bytes add nothing
    }
    EXPECT_EQ(*ascii, substituted);
}

// The UTF-8 entry (the Java binding's) gives every character in any locale: under "C"
// the text the locale-encoding entry gives under C.UTF-8, in both formats.
TEST(ExtractText, Utf8WhateverTheProcessLocale)
{
    REQUIRE_FIXTURES();
    TDoc doc(Fixture("text.pdf"));
    ASSERT_NE(doc.p, nullptr);
    TExtraction x;
    for (int const iFormat : {eVorlexExtraction_TextExtractionFormat_DocumentOrder,
                              eVorlexExtraction_TextExtractionFormat_Monospace}) {
        SCOPED_TRACE(iFormat);
        ASSERT_TRUE(VorlexExtraction_TextOptions_SetExtractionFormat(x.pOptions, iFormat));
        // The reference is made by the locale-encoding entry under C.UTF-8, where its output is
        // UTF-8 as well. It is declared outside the block so that it outlives the locale.
        std::optional<std::string> utf8;
        {
            TLocale const locale("C.UTF-8");
            utf8 = Extract(doc.p, x.pOptions, nullptr, nullptr);
        }
        ASSERT_TRUE(utf8);
        EXPECT_NE(utf8->find("\xce\x95\xce\xbb\xce\xbb"), std::string::npos) << *utf8; // "Ελλ"
        // "C" shows that the entry doesn't depend on the locale, and "C.UTF-8" that it doesn't
        // convert the text a second time when the locale is already UTF-8.
        for (char const* szLocale : {"C", "C.UTF-8"}) {
            TLocale const locale(szLocale);
            std::optional<std::string> const text =
                Extract(doc.p, x.pOptions, nullptr, nullptr, VorlexExtraction_Extractor_ExtractTextUtf8);
            ASSERT_TRUE(text);
            EXPECT_EQ(*text, *utf8) << szLocale;
        }
    }
    // Its checks are those of the other entry.
    TMemory memory;
    int const n0 = 0;
    EXPECT_FALSE(VorlexExtraction_Extractor_ExtractTextUtf8(nullptr, doc.p, &memory.desc, nullptr, nullptr, nullptr));
    EXPECT_EQ(LastMessage(), "The extractor object must be valid.");
    EXPECT_FALSE(VorlexExtraction_Extractor_ExtractTextUtf8(x.pExtractor, doc.p, &memory.desc, nullptr, &n0, nullptr));
    EXPECT_EQ(LastMessage(), "First page must be bigger than 0.");
    // Both calls were refused before they wrote anything to the stream.
    EXPECT_EQ(memory.Bytes(), "");
}

// ---------------------------------------------------------------------------
// Checks and failures

TEST(ExtractText, ChecksInTheirOrder)
{
    REQUIRE_FIXTURES();
    TDoc doc(Fixture("text.pdf"));
    ASSERT_NE(doc.p, nullptr);
    TExtraction x;
    TCallerStream stream;
    // The four descriptors share one stream object, so a single write counter covers all rows of
    // the table.
    TVorlexSys_StreamDescriptor const good = stream.Desc();
    TVorlexSys_StreamDescriptor const writeOnly = stream.Desc(false, true, true);
    TVorlexSys_StreamDescriptor const readOnly = stream.Desc(true, false, true);
    TVorlexSys_StreamDescriptor const noSeek = stream.Desc(true, true, false);
    int const n0 = 0;
    int const n1 = 1;
    int const n3 = 3;
    int const n5 = 5;
    int const nMinus = -2;
    // A live handle of another kind: not null, so only a check of the object's type can refuse it.
    auto* const pBadDocument = reinterpret_cast<TVorlexPdf_Document*>(x.pOptions);
    // Many rows carry a second mistake that belongs to a later check, often first page 0, and the
    // expected message shows which check comes first. The order is extractor, document,
    // descriptor, readable, writeable, seekable, first page, page range. Open ends are filled in
    // before the range is compared: first page 5 meets the last page 4 of the document, and last
    // page 0 meets first page 1.
    struct {
        char const* szCase;
        TVorlexExtraction_Extractor* pExtractor;
        TVorlexPdf_Document* pDocument;
        TVorlexSys_StreamDescriptor const* pDesc;
        int const* piFirst;
        int const* piLast;
        TVorlex_ErrorCode code;
        char const* szMessage;
    } const rows[] = {
        // A null extractor fails first, however bad the rest is.
        {"extractor", nullptr, nullptr, nullptr, &n0, &n0, eVorlex_Error_IllegalState,
         "The extractor object must be valid."},
        {"extractor below 4096", reinterpret_cast<TVorlexExtraction_Extractor*>(4095), doc.p, &good, nullptr,
         nullptr, eVorlex_Error_IllegalState, "The extractor object must be valid."},
        {"document", x.pExtractor, nullptr, nullptr, &n0, nullptr, eVorlex_Error_IllegalArgument,
         "The input document object must be valid."},
        {"document of the wrong type", x.pExtractor, pBadDocument, &good, nullptr, nullptr,
         eVorlex_Error_IllegalArgument, "The input document object must be valid."},
        {"descriptor", x.pExtractor, doc.p, nullptr, &n0, nullptr, eVorlex_Error_IllegalArgument,
         "Argument output stream must not be null."},
        {"not readable", x.pExtractor, doc.p, &writeOnly, &n0, nullptr, eVorlex_Error_IllegalArgument,
         "Argument output stream must be a readable stream."},
        {"not writable", x.pExtractor, doc.p, &readOnly, &n0, nullptr, eVorlex_Error_IllegalArgument,
         "Argument output stream must be a writeable stream."},
        {"not seekable", x.pExtractor, doc.p, &noSeek, &n0, nullptr, eVorlex_Error_IllegalArgument,
         "Argument output stream must be a seekable stream."},
        {"first page 0", x.pExtractor, doc.p, &good, &n0, nullptr, eVorlex_Error_IllegalArgument,
         "First page must be bigger than 0."},
        {"first page negative", x.pExtractor, doc.p, &good, &nMinus, &n3, eVorlex_Error_IllegalArgument,
         "First page must be bigger than 0."},
        {"first page beyond the document", x.pExtractor, doc.p, &good, &n5, nullptr, eVorlex_Error_IllegalArgument,
         "First page shall not be bigger than last page."},
        {"first after last", x.pExtractor, doc.p, &good, &n3, &n1, eVorlex_Error_IllegalArgument,
         "First page shall not be bigger than last page."},
        {"last page 0", x.pExtractor, doc.p, &good, nullptr, &n0, eVorlex_Error_IllegalArgument,
         "First page shall not be bigger than last page."},
    };
    // The options handle is valid in each row, so none of these failures can come from it.
    for (auto const& row : rows) {
        SCOPED_TRACE(row.szCase);
        EXPECT_FALSE(VorlexExtraction_Extractor_ExtractText(row.pExtractor, row.pDocument, row.pDesc, x.pOptions,
                                                            row.piFirst, row.piLast));
        EXPECT_EQ(Vorlex_GetLastError(), row.code);
        EXPECT_EQ(LastMessage(), row.szMessage);
    }
    // Nothing was written by any of them.
    EXPECT_EQ(stream.nWrites, 0);
    EXPECT_TRUE(stream.data.empty());
    // A text options handle of the wrong type is refused before anything is written.
    EXPECT_FALSE(VorlexExtraction_Extractor_ExtractText(
        x.pExtractor, doc.p, &good, reinterpret_cast<TVorlexExtraction_TextOptions*>(x.pExtractor), nullptr,
        nullptr));
    // The code is IllegalState, as for a bad extractor, whereas a bad document is reported as
    // IllegalArgument. Callers can tell them apart by it, so the difference is to be kept.
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    EXPECT_EQ(LastMessage(), "The text options object must be valid.");
    // The caller's own stream, when usable, receives the text.
    ASSERT_TRUE(VorlexExtraction_Extractor_ExtractText(x.pExtractor, doc.p, &good, nullptr, &n1, &n1))
        << LastMessage();
    // The phrase is plain ASCII, so it can be searched for without setting a locale first.
    EXPECT_NE(stream.data.find("quick brown fox"), std::string::npos);
    // A closed document is no longer valid.
    TDoc closed(Fixture("text.pdf"));
    ASSERT_NE(closed.p, nullptr);
    // The additional reference keeps the object held by the test across the close, so that the
    // next call meets a closed document and not a released one.
    Vorlex_AddRef(closed.p);
    VorlexPdf_Document_Close(closed.p);
    EXPECT_FALSE(VorlexExtraction_Extractor_ExtractText(x.pExtractor, closed.p, &good, nullptr, nullptr, nullptr));
    EXPECT_EQ(LastMessage(), "The input document object must be valid.");
    Vorlex_Release(closed.p);
    // The document has been closed by hand, so the destructor of TDoc must find no handle; it
    // still closes the file.
    closed.p = nullptr;
}

// A stream that cannot take the text (a full disk) fails the extraction with an I/O
// error and the stream's message instead of reporting success.
TEST(ExtractText, FailedWritesOfTheStreamFail)
{
    REQUIRE_FIXTURES();
    TDoc doc(Fixture("text.pdf"));
    ASSERT_NE(doc.p, nullptr);
    TExtraction x;
    // A null message means that the exact wording is left open and only some text is required.
    struct {
        TCallerStream::TWrite write;
        char const* szMessage;
    } const rows[] = {
        {TCallerStream::eWriteFails, "Failed to write to stream."},
        // Nothing taken but no failure said: the code's own text.
        {TCallerStream::eWriteNothing, nullptr},
    };
    for (auto const& row : rows) {
        // A new stream for each row, so that the write counter starts at 0 and no data is left
        // from the row before.
        TCallerStream stream;
        stream.write = row.write;
        TVorlexSys_StreamDescriptor const desc = stream.Desc();
        EXPECT_FALSE(VorlexExtraction_Extractor_ExtractText(x.pExtractor, doc.p, &desc, x.pOptions, nullptr, nullptr));
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IO);
        if (row.szMessage)
            EXPECT_EQ(LastMessage(), row.szMessage);
        else
            EXPECT_FALSE(LastMessage().empty());
        // At least one write was tried, so the error comes from the stream itself and not from an
        // argument check that stopped the call earlier.
        EXPECT_GT(stream.nWrites, 0);
    }
    // The document is still usable afterwards.
    TMemory memory;
    // The same document and extractor are used again with a working stream: a failed write must
    // leave no state behind in them that breaks the next extraction.
    EXPECT_TRUE(VorlexExtraction_Extractor_ExtractText(x.pExtractor, doc.p, &memory.desc, nullptr, nullptr, nullptr));
}

} // namespace
