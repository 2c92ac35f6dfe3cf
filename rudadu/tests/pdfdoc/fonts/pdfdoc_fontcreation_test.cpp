// The fonts the document creates from format-neutral descriptions: descriptors, simple,
// CID-keyed and Type 3 font dictionaries, CIDSystemInfo and CID-to-glyph maps, and the
// embedded programs. The objects are checked as we hold them and as qpdf reads the written
// file (key order in the written bytes); pages using the fonts are read by pdffonts,
// mutool info, pdftotext and drawn by mutool and pdftoppm. Fonts of the wrapper fixture
// are copied into new documents by the document driver through the same factories.
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocencoding.h>
#include <rudadu/pdfdoc/pdfdocfont.h>
#include <rudadu/pdfdoc/pdfdocpage.h>

#include <rudadu/content/pdfresources.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>

#include <libdoc/docdriver.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "document/pdfdoc_testutil.h"
#include <memdoc.h>
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vorlex_test::U16;
using vorlex_test::U8;
using TWidths = DOC::CGlyphMetrics<double>;
using TVertical = DOC::CGlyphMetrics<DOC::CVerticalGlyphMetric>;
using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;

// Code the refused-widths test expects from the RUV::CError thrown when CreateSimpleFont is given
// plain text as a TrueType program.
constexpr TPDFErrorCode c_unexpected = 0x8030FFFF;

// Wraps the bytes in a memory stream with their size given explicitly, so binary font programs
// keep their zero bytes and full length. An empty string still gives a stream object, not a null
// pointer, which is why tests of fonts without a program choose nullptr themselves at the factory
// call.
TStreamPtr Program(std::string const& bytes)
{
    return TStreamPtr(new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(bytes.data()),
                                             static_cast<unsigned long>(bytes.size())));
}

// Shorthand for the registry, ordering and supplement triple, so a test can name a character
// collection in one line, such as Adobe, Japan1, 4.
DOC::CCidSystemInfo Info(char const* szRegistry, char const* szOrdering, int iSupplement)
{
    DOC::CCidSystemInfo info;
    info.m_Registry = szRegistry;
    info.m_Ordering = szOrdering;
    info.m_iSupplement = iSupplement;
    return info;
}

// A compact text of an object as we hold it: names with a slash, reals as %g with an "r",
// strings in parentheses, references as "R", arrays and dictionaries in written order.
std::string Show(PDF::CObjectPtr const& p)
{
    // "(empty)" stands for a pointer without an object and is kept apart from "null", which is a
    // real object of the null type. The test must come first, as all that follows dereferences p.
    if (!RUV::IsObjectAddress(p.get()))
        return "(empty)";
    // References end the descent: they print as "R" and are not followed, so the recursion visits
    // direct values alone and ends even where indirect objects refer to each other. ShowIndirect
    // takes the one step through a reference when a test wants it.
    if (p->IsReference())
        return "R";
    char sz[64];
    switch (p->GetType()) {
    case PDF::CObject::eNull:
        return "null";
    case PDF::CObject::eInteger:
        return std::to_string(p->Tell());
    case PDF::CObject::eReal:
        // %g drops trailing zeros and keeps six significant digits, so 600.0 prints as 600r and
        // 0.001 as 0.001r. The "r" keeps a real 600 apart from an integer 600, which is how the
        // expected texts tell real widths from the integer FirstChar.
        std::snprintf(sz, sizeof sz, "%g", p->GetRealValue());
        return std::string(sz) + "r";
    case PDF::CObject::eName:
        return std::string("/") + p->GetName();
    case PDF::CObject::eString: {
        // The string is built from data and length, not up to a terminator, so zero bytes inside a
        // PDF string survive.
        PDF::CString const& s = p->GetStringValue();
        return "(" + std::string(reinterpret_cast<char const*>(s.GetData()), static_cast<size_t>(s.GetLength())) + ")";
    }
    // A blank goes before each element but the first, so three widths print as [600r 650r 720r]
    // and an array without elements as [].
    case PDF::CObject::eArray: {
        std::string out = "[";
        for (int i = 0; i < p->GetSize(); ++i)
            out += (i ? " " : "") + Show(p->GetAt(i));
        return out + "]";
    }
    case PDF::CObject::eDictionary:
    case PDF::CObject::eStream: {
        // Entries come out in the order the dictionary iterates them, so comparing this text also
        // checks the order of insertion. A stream is shown by its dictionary alone; its data must
        // be checked by other means, such as PeerObject.
        std::string out = "<<";
        for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i))
            out += std::string(" /") + p->GetKey(i) + " " + Show(p->GetValue(i));
        return out + " >>";
    }
    default:
        return "?";
    }
}

// Resolves one level: the object behind p is printed in full, while references inside it remain
// "R". A font dictionary therefore compares without its descriptor's content or any object number.
std::string ShowIndirect(PDF::CObjectPtr const& p)
{
    return Show(p->GetValueObject());
}

// A new document with one page of 300 by 200.
class CNew {
public:
    // The expectations here are non-fatal because GoogleTest's fatal assertions return from the
    // function and cannot stand in a constructor. The check on m_pDocument before adding the page
    // keeps a failed Create from being dereferenced.
    CNew()
    {
        m_pDocument = PDFDOC::CDocument::Create(m_pOutput, &m_handler);
        EXPECT_TRUE(m_pDocument);
        if (m_pDocument)
            m_pPage = m_pDocument->AppendNewPage(RUV::CRect(0, 0, 300, 200));
    }
    // With this operator doc->X() calls the PDF document itself, while doc.X() calls the helpers
    // of this class.
    PDFDOC::CDocument* operator->() { return m_pDocument.get(); }
    // The same document seen through the format-neutral interface. The document driver takes this
    // type as its target, and calls made through it exercise the factories as virtual slots.
    DOC::IResourceContainer* Container() { return m_pDocument.get(); }
    // Gives null when the page is missing or is of another class, since dynamic_cast of a null
    // pointer is null as well.
    PDFDOC::CPage* Page() { return dynamic_cast<PDFDOC::CPage*>(m_pPage.get()); }

    PDF::CObjectPtr NewObject(PDF::CObjectPtr const& pValue)
    {
        PDF::CObjectPtr const p = m_pDocument->GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        p->SetValueObject(pValue);
        return p;
    }
    // Names the font's dictionary in the page's resources.
    void AddFont(char const* szName, DOC::IFont* pFont)
    {
        // The cast reaches GetDictionary, which the neutral interface is not used for here.
        // ASSERT_TRUE leaves this helper alone when the font is of another class; the calling test
        // goes on with the page lacking the font.
        auto* const pOwn = dynamic_cast<PDFDOC::CFont*>(pFont);
        ASSERT_TRUE(pOwn);
        PDF::CResources& resources = Page()->GetResources(true);
        // A page without fonts yields something that is not a dictionary here, so a Font
        // dictionary is made and entered first. Further calls find that dictionary and add their
        // names beside the earlier ones.
        PDF::CObjectPtr pFonts = resources->GetEntry("Font");
        if (!pFonts->IsDictionary()) {
            pFonts = new PDF::CDictionaryObject();
            resources->AddEntry("Font", pFonts);
        }
        pFonts->AddEntry(szName, pOwn->GetDictionary());
    }
    void SetContent(std::string const& content) { EXPECT_TRUE(Page()->SetContent(Program(content).get())); }
    // Size of the cross-reference table. Tests take it before and after a factory call to see how
    // many indirect objects the call left behind, including calls that give no font.
    int Objects() { return m_pDocument->GetFile()->GetXRefTable().GetCount(); }
    std::string Write(std::string const& name)
    {
        // The order matters: the page is finalized first, then the document, then the file is
        // closed, and the output stream is read after that. Fonts, content and entries added by
        // hand must all be in place before this call; object numbers taken earlier still find the
        // objects in the written file.
        m_pPage->Finalize();
        m_pDocument->Finalize();
        // The qualified name selects PDF::CCreator's Close and bypasses virtual dispatch, so a
        // Close declared in a derived class is not the one called.
        EXPECT_TRUE(m_pDocument->PDF::CCreator::Close());
        std::string const path = vorlex_test::ScratchPath(name);
        vorlex_test::WriteFile(path, pdfdoctest::Bytes(m_pOutput.get()));
        return path;
    }

    // Declared ahead of the document because Create receives its address: members are destroyed in
    // reverse order, so the handler is still alive while the page and the document go. Public so
    // that tests can print its Dump when a factory gives nothing.
    vorlex_test::CRecordingHandler m_handler;

private:
    // Initialized before the constructor body runs, so Create already has a stream to write to.
    // The page is declared last and released first, then the document, then this stream.
    TStreamPtr m_pOutput{new RUV::CMemoryStream()};
    RUV::CObjectPtr<PDFDOC::CDocument> m_pDocument;
    RUV::CObjectPtr<DOC::IPage> m_pPage;
};

// Covers the command line tools alone. Whether Python can make the font programs is found out
// separately by ProgramFolder.
bool HavePeers()
{
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdffonts") && vorlex_test::HaveTool("mutool") &&
           vorlex_test::HaveTool("pdftotext") && vorlex_test::HaveTool("pdftoppm");
}

// Runs a command with stderr merged into the returned text, so a tool's complaints appear in
// failure messages. Without pStatus a non-zero exit is itself a test failure, though the output is
// still returned; with pStatus the caller judges the status and nothing is reported here.
std::string Peer(std::string const& command, int* pStatus = nullptr)
{
    int status = 0;
    std::string out = vorlex_test::RunCommand(command + " 2>&1", &status);
    if (pStatus)
        *pStatus = status;
    else
        EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
}

std::string Q(std::string const& path)
{
    return vorlex_test::ShellQuote(path);
}

// Both the exit status and the wording must agree. qpdf exits with a non-zero status for warnings
// too, so a file that it can read but had to repair fails as well. The status is fetched
// explicitly so that a failure is reported here with the full output.
void ExpectClean(std::string const& path)
{
    int status = 0;
    std::string const check = Peer("qpdf --check " + Q(path), &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
}

// Object n as qpdf --json reads it (compact, keys sorted; streams with their decoded data).
std::string PeerObject(std::string const& path, int n)
{
    std::string out = Peer("/usr/bin/python3 " + Q(vorlex_test::SourceDir() + "/pdfdoc_fontcreate_peer.py") +
                          " object " + Q(path) + " " + std::to_string(n));
    // Trailing newlines are dropped so the result compares exactly with one-line string literals.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The text of object n as written in the file, from "n 0 obj" to "endobj".
std::string WrittenObject(std::string const& path, int n)
{
    std::string const bytes = vorlex_test::ReadFile(path);
    // The leading newline anchors the number: without it a search for object 2 would also hit the
    // end of "12 0 obj". This finds objects of generation 0 written directly in the file; one
    // packed into an object stream has no such head and gives an empty text.
    std::string const head = "\n" + std::to_string(n) + " 0 obj";
    size_t const start = bytes.find(head);
    if (start == std::string::npos)
        return "";
    size_t const end = bytes.find("endobj", start);
    // The text starts after the anchoring newline, hence the 1 taken off the length as well. With
    // the head found at 100 and "endobj" at 180, 79 bytes from 101 to 179 are returned. Without an
    // "endobj" the rest of the file is.
    return bytes.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

// Tells whether the parts occur one after another, with anything allowed between them. Each search
// starts behind the previous match: "/A /B" passes for {"/A", "/B"}, but for {"/B", "/A"} the
// second search starts at 5 and finds nothing. Parts match as plain text, so "/Type" is also found
// at the start of "/Type0".
bool InOrder(std::string const& written, std::vector<std::string> const& parts)
{
    size_t at = 0;
    for (auto const& part : parts) {
        size_t const found = written.find(part, at);
        if (found == std::string::npos)
            return false;
        at = found + part.size();
    }
    return true;
}

// pdftotext ends a page with a form feed, so "ABC" arrives followed by a newline and "\f". Blanks
// at the start are left alone.
std::string Trimmed(std::string out)
{
    while (!out.empty() && (out.back() == '\n' || out.back() == '\f' || out.back() == ' '))
        out.pop_back();
    return out;
}

// -raw keeps the text in content stream order, and "-" sends it to stdout. -q matters because Peer
// merges stderr, where messages would otherwise mix with the text being compared.
std::string Pdftotext(std::string const& path)
{
    return Trimmed(Peer("pdftotext -raw -q " + Q(path) + " -"));
}

// The pdffonts line of the font of that name: "name type encoding emb sub uni object id".
std::string PdffontsLine(std::string const& path, std::string const& name)
{
    // The blank after the name is part of the comparison, so "FxTrue" does not pick the line of
    // "FxTrueSymbolic". No match gives an empty line, from which PdffontsColumns makes three empty
    // columns, so the expectations on them fail.
    std::istringstream lines(Peer("pdffonts " + Q(path)));
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, name.size() + 1, name + " ") == 0)
            return line;
    return "";
}

// Type, emb and uni columns of a pdffonts line (the type may be two words).
struct SPdffonts {
    // All three stay empty when the line had too few words to be read.
    std::string type, emb, uni;
};

SPdffonts PdffontsColumns(std::string const& line)
{
    // The columns are counted from the end because the type varies in length, while the name must
    // be a single word. "Helvetica Type 1 WinAnsi no no yes 7 0" has 9 words: uni is word 6, emb
    // is word 4, the encoding is word 3, and the type joins words 1 and 2 to "Type 1". Eight words
    // are the least, for a type of one word.
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;)
        w.push_back(word);
    SPdffonts out;
    // name type... encoding emb sub uni num gen
    if (w.size() < 8)
        return out;
    size_t const n = w.size();
    out.uni = w[n - 3];
    out.emb = w[n - 5];
    // The type runs from the second word to the encoding (the word before emb).
    for (size_t i = 1; i + 6 < n; ++i)
        out.type += (out.type.empty() ? "" : " ") + w[i];
    return out;
}

// The count of dark pixels of page 1 rendered at 50 dpi in grey by pdftoppm and by mutool.
int DarkPixels(std::string const& path, bool bMutool)
{
    // mutool writes to the exact name it is given, whereas pdftoppm takes a root and adds ".pgm"
    // itself. That is why the two names differ here and the suffix is added again when reading.
    std::string const out = vorlex_test::ScratchPath(bMutool ? "mudraw.pgm" : "ppm");
    if (bMutool)
        Peer("mutool draw -q -r 50 -c gray -o " + Q(out) + " " + Q(path) + " 1");
    else
        Peer("pdftoppm -r 50 -gray -singlefile " + Q(path) + " " + Q(out));
    std::string const bytes = vorlex_test::ReadFile(bMutool ? out : out + ".pgm");
    // P5 header: magic, width, height, maxval, one whitespace byte.
    std::istringstream header(bytes);
    std::string magic;
    int w = 0, h = 0, max = 0;
    header >> magic >> w >> h >> max;
    // A missing or unreadable image gives -1, which is below the thresholds the tests use and so
    // fails them.
    if (magic != "P5" || w <= 0 || h <= 0)
        return -1;
    // Extraction stops right behind the maximum value, so the one whitespace byte must be stepped
    // over. For the header "P5\n208 139\n255\n" tellg gives 14 and the pixels start at 15.
    // Starting with >> again would skip pixel bytes that happen to look like whitespace.
    size_t const start = static_cast<size_t>(header.tellg()) + 1;
    int dark = 0;
    for (size_t i = start; i < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) < 128)
            ++dark;
    return dark;
}

// The programs of pdfdoc_fontcreation_programs.py, made once; empty without fontTools or
// fonts-urw-base35.
std::string const& ProgramFolder()
{
    // A static initialized by a lambda, so the script runs once per test process however many
    // tests ask. A failed run is remembered too, as an empty string, and is not tried again.
    static std::string const folder = [] {
        std::string const dir = vorlex_test::NewScratchFolder("fontcreation");
        int status = 0;
        vorlex_test::RunCommand("/usr/bin/python3 " +
                                    Q(vorlex_test::SourceDir() + "/pdfdoc_fontcreation_programs.py") + " " + Q(dir) +
                                    " 2>/dev/null",
                                &status);
        return status == 0 ? dir : std::string();
    }();
    return folder;
}

// Callers must have made sure that ProgramFolder is not empty, by SKIP_WITHOUT_PEERS or a check of
// their own; otherwise the path would start at the root directory.
std::string ProgramBytes(std::string const& file)
{
    return vorlex_test::ReadFile(ProgramFolder() + "/" + file);
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave the helper and the test would run on. The tools are tested first, so the font programs are
// not made when a tool is missing. The do-while makes it a single statement.
#define SKIP_WITHOUT_PEERS()                                                                                   \
    do {                                                                                                       \
        if (!HavePeers() || ProgramFolder().empty())                                                           \
            GTEST_SKIP() << "qpdf, poppler-utils, mutool, fontTools and fonts-urw-base35 are needed here";    \
    } while (0)

// Builds the text of a ToUnicode CMap that maps single codes to single characters. bTwoBytes sets
// the code length in both the codespace range and the pairs, which must agree. The pair {0x41,
// 'A'} gives "<41> <0041>" for simple fonts and "<0041> <0041>" for CID-keyed ones; the target is
// UTF-16 in both cases, so four digits hold one character up to U+FFFF.
std::string ToUnicodeProgram(bool bTwoBytes, std::vector<std::pair<int, int>> const& pairs)
{
    char const* const szFormat = bTwoBytes ? "<%04X> <%04X>\n" : "<%02X> <%04X>\n";
    std::string text = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n";
    text += bTwoBytes ? "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                      : "1 begincodespacerange <00> <FF> endcodespacerange\n";
    // The number before beginbfchar must equal the lines that follow, so it is taken from the
    // vector. One such block may hold at most 100 pairs; the tests pass two or three.
    text += std::to_string(pairs.size()) + " beginbfchar\n";
    char sz[64];
    for (auto const& [code, uni] : pairs) {
        std::snprintf(sz, sizeof sz, szFormat, code, uni);
        text += sz;
    }
    return text + "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
}

// Widths with one run of explicit values and a default for the other codes. Explicit(500, 65,
// {600, 650, 720}) gives 600 for code 65, 720 for code 67 and 500 elsewhere. An empty vector adds
// a run of length zero.
TWidths Explicit(double dDefault, uint64_t nFirst, std::vector<double> const& values)
{
    TWidths widths(dDefault);
    widths.AddExplicitRange(nFirst, values.size(), values.data());
    return widths;
}

// Plausible metrics on a 1000-unit em for fonts that other programs will read; the flags are left
// to the caller since they differ between symbolic and non-symbolic cases.
DOC::CFontMetrics Metrics(DOC::TFontFlags iFlags)
{
    DOC::CFontMetrics metrics;
    metrics.m_iFlags = iFlags;
    metrics.m_FontBBox = RUV::CRect(0, -200, 1000, 800);
    metrics.m_dAscent = 800;
    metrics.m_dDescent = -200;
    metrics.m_dCapHeight = 700;
    return metrics;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Descriptors

TEST(PdfDocFontCreation, DescriptorEntriesUnderTheirConditions)
{
    CNew doc;
    DOC::CFontMetrics full;
    U16 const family = U8("Fx Family"), stretch = U8("Condensed");
    full.m_FontFamily = family.c_str();
    full.m_FontStretch = stretch.c_str();
    full.m_iFontWeight = 700;
    // Sums to 66 and is written as 98: 32 is added when neither 4 nor 32 is set. The other cases
    // cover the rest of the rule: 0 becomes 32, while 4, 34 and 36 stay as they are, even though
    // 36 has both bits.
    full.m_iFlags = 2 | 64;
    full.m_FontBBox = RUV::CRect(-10, -200, 900, 800);
    full.m_dItalicAngle = -12;
    full.m_dAscent = 800;
    full.m_dDescent = -200;
    full.m_dLeading = 1200;
    full.m_dCapHeight = 700;
    full.m_dXHeight = 500;
    full.m_dStemV = 80;
    full.m_dStemH = 40;
    full.m_dAvgWidth = 550;
    full.m_dMaxWidth = 900;
    DOC::CFontMetrics flags4, flags34, flags36, noCap, infCap, nanBox, negative;
    flags4.m_iFlags = 4;
    flags34.m_iFlags = 34;
    flags36.m_iFlags = 36;
    // The two heights have different limits. A cap height of 0 is written, as the empty metrics
    // show, and -1 leaves the entry out; an x height of 0 is already left out.
    noCap.m_dCapHeight = -1;
    noCap.m_dXHeight = 0;
    infCap.m_dCapHeight = std::numeric_limits<double>::infinity();
    // Unlike the cap height, which is dropped when infinite, a box with one NaN in it is still
    // written, with the NaN as it stands.
    nanBox.m_FontBBox = RUV::CRect(0, 0, std::nan(""), 0);
    // For these entries a value that is negative, zero or NaN means not given, so the expected
    // text equals that of the empty metrics.
    negative.m_iFontWeight = -5;
    negative.m_dLeading = -1;
    negative.m_dStemH = -1;
    negative.m_dAvgWidth = 0;
    negative.m_dMaxWidth = std::nan("");

    // These three entries appear even when nothing was set, with the value 0, and so are common to
    // the cases that leave them at their defaults.
    std::string const tail = " /ItalicAngle 0r /Ascent 0r /Descent 0r";
    struct SCase {
        char const* szWhat;
        unsigned short const* szName;
        DOC::CFontMetrics const* pMetrics;
        std::string expected;
    };
    // Held in named variables because the cases store bare pointers from c_str(); a temporary
    // would be gone by the time the loop uses it. The metrics are pointed to in the same way.
    U16 const name = U8("Fx-Bold"), tagged = U8("ABCDEF+Fx");
    DOC::CFontMetrics const empty;
    std::vector<SCase> const cases = {
        {"empty metrics", name.c_str(), &empty,
         "<< /Type /FontDescriptor /FontName /Fx-Bold /Flags 32" + tail + " /CapHeight 0r /StemV 88r >>"},
        {"null name", nullptr, &empty,
         "<< /Type /FontDescriptor /FontName / /Flags 32" + tail + " /CapHeight 0r /StemV 88r >>"},
        {"subset tag kept", tagged.c_str(), &flags4,
         "<< /Type /FontDescriptor /FontName /ABCDEF+Fx /Flags 4" + tail + " /CapHeight 0r /StemV 88r >>"},
        {"flags 34", name.c_str(), &flags34,
         "<< /Type /FontDescriptor /FontName /Fx-Bold /Flags 34" + tail + " /CapHeight 0r /StemV 88r >>"},
        {"flags 36", name.c_str(), &flags36,
         "<< /Type /FontDescriptor /FontName /Fx-Bold /Flags 36" + tail + " /CapHeight 0r /StemV 88r >>"},
        {"cap height -1, x height 0", name.c_str(), &noCap,
         "<< /Type /FontDescriptor /FontName /Fx-Bold /Flags 32" + tail + " /StemV 88r >>"},
        {"infinite cap height", name.c_str(), &infCap,
         "<< /Type /FontDescriptor /FontName /Fx-Bold /Flags 32" + tail + " /StemV 88r >>"},
        {"NaN in the box", name.c_str(), &nanBox,
         "<< /Type /FontDescriptor /FontName /Fx-Bold /Flags 32 /FontBBox [0r 0r nanr 0r]" + tail +
             " /CapHeight 0r /StemV 88r >>"},
        {"values not above 0", name.c_str(), &negative,
         "<< /Type /FontDescriptor /FontName /Fx-Bold /Flags 32" + tail + " /CapHeight 0r /StemV 88r >>"},
        {"every entry", name.c_str(), &full,
         "<< /Type /FontDescriptor /FontName /Fx-Bold /FontFamily (Fx Family) /FontStretch /Condensed "
         "/FontWeight 700 /Flags 98 /FontBBox [-10r -200r 900r 800r] /ItalicAngle -12r /Ascent 800r "
         "/Descent -200r /Leading 1200r /CapHeight 700r /XHeight 500r /StemV 80r /StemH 40r /AvgWidth 550r "
         "/MaxWidth 900r >>"},
    };
    // Object numbers in the order of the cases. The checks on the written file use the first for
    // the empty metrics and the last for the full ones, so a new case belongs between those two.
    std::vector<int> numbers;
    for (auto const& c : cases) {
        PDF::CObjectPtr const p = doc->CreateFontDescriptor(c.szName, *c.pMetrics);
        ASSERT_TRUE(p && p->IsReference()) << c.szWhat;
        // WrittenObject below looks for the "n 0 obj" head, which an object inside an object
        // stream would not have.
        EXPECT_EQ(p->GetObjStmCategory(), PDF::eObjStmCategoryNone) << c.szWhat;
        // NaN prints as "nan" or "-nan" by platform.
        std::string shown = ShowIndirect(p);
        if (size_t const at = shown.find("-nanr"); at != std::string::npos)
            shown.erase(at, 1);
        EXPECT_EQ(shown, c.expected) << c.szWhat;
        numbers.push_back(p->GetObjNumber());
    }
    // The skip comes after the checks on the objects in memory, so those run even without qpdf.
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf is needed for the written file";
    std::string const path = doc.Write("descriptors.pdf");
    // All descriptors are in this one file, so the one with NaN in its box has to pass the check
    // too.
    ExpectClean(path);
    // qpdf's JSON carries numbers without the integer and real distinction, and its keys arrive
    // sorted. It confirms the values; the order of the entries is checked on the raw bytes further
    // down. The "u:" in front of a string is qpdf's mark for text.
    EXPECT_EQ(PeerObject(path, numbers[0]),
              R"({"/Ascent":0,"/CapHeight":0,"/Descent":0,"/Flags":32,"/FontName":"/Fx-Bold","/ItalicAngle":0,)"
              R"("/StemV":88,"/Type":"/FontDescriptor"})");
    EXPECT_EQ(PeerObject(path, numbers.back()),
              R"({"/Ascent":800,"/AvgWidth":550,"/CapHeight":700,"/Descent":-200,"/Flags":98,)"
              R"("/FontBBox":[-10,-200,900,800],"/FontFamily":"u:Fx Family","/FontName":"/Fx-Bold",)"
              R"("/FontStretch":"/Condensed","/FontWeight":700,"/ItalicAngle":-12,"/Leading":1200,)"
              R"("/MaxWidth":900,"/StemH":40,"/StemV":80,"/Type":"/FontDescriptor","/XHeight":500})");
    EXPECT_TRUE(InOrder(WrittenObject(path, numbers.back()),
                        {"/Type", "/FontName", "/FontFamily", "/FontStretch", "/FontWeight", "/Flags", "/FontBBox",
                         "/ItalicAngle", "/Ascent", "/Descent", "/Leading", "/CapHeight", "/XHeight", "/StemV",
                         "/StemH", "/AvgWidth", "/MaxWidth"}))
        << WrittenObject(path, numbers.back());
}

TEST(PdfDocFontCreation, CidSystemInfoAndCidToGidMaps)
{
    CNew doc;
    DOC::CCidSystemInfo info = Info("Adobe", "Japan1", 4);
    PDF::CObjectPtr const pInfo = doc->CreateCidSystemInfo(info);
    ASSERT_TRUE(pInfo && pInfo->IsReference());
    EXPECT_EQ(ShowIndirect(pInfo), "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >>");

    // An empty slice means the identity mapping and gives the bare name, not a reference. The
    // object count is taken after this call, so the increase of one below belongs to the stream
    // map alone.
    PDF::CObjectPtr const pIdentity = doc->CreateCidToGidMap(RUV::CSlice<unsigned short const>());
    ASSERT_TRUE(pIdentity);
    EXPECT_EQ(Show(pIdentity), "/Identity");
    int const nBefore = doc.Objects();
    // Indexed by CID, with the glyph index as value. 258 is 1 * 256 + 2, so its bytes must come
    // out as 01 02; a value below 256 such as 3 has a zero high byte, and the two together pin
    // down the byte order.
    static unsigned short const s_map[] = {0, 3, 258};
    PDF::CObjectPtr const pMap = doc->CreateCidToGidMap(RUV::CSlice<unsigned short const>(s_map, 3));
    ASSERT_TRUE(pMap && pMap->IsReference());
    EXPECT_EQ(doc.Objects(), nBefore + 1);
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf is needed for the written file";
    std::string const path = doc.Write("cidmaps.pdf");
    ExpectClean(path);
    EXPECT_EQ(PeerObject(path, pInfo->GetObjNumber()),
              R"({"/Ordering":"u:Japan1","/Registry":"u:Adobe","/Supplement":4})");
    // Six bytes 00 00 00 03 01 02, as Latin-1 text in JSON.
    EXPECT_EQ(PeerObject(path, pMap->GetObjNumber()),
              R"({"data":"\u0000\u0000\u0000\u0003\u0001\u0002","dict":{}})");
    // Finding the filter also proves that the object was located: the next check expects an
    // absence, which an empty text would satisfy by itself.
    EXPECT_NE(WrittenObject(path, pMap->GetObjNumber()).find("/Filter /FlateDecode"), std::string::npos);
    EXPECT_EQ(WrittenObject(path, pMap->GetObjNumber()).find("/DecodeParms"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Simple fonts

TEST(PdfDocFontCreation, SimpleFontsByFormat)
{
    SKIP_WITHOUT_PEERS();
    using TFormat = DOC::IStreamFont::TFormat;
    struct SCase {
        char const* szName;
        TFormat iFormat;
        char const* szProgram;  // null: not embedded
        DOC::TFontFlags iFlags;
        char const* szSubtype;
        // Null when no font file may be present; otherwise it is the single key of the three that
        // must hold a reference.
        char const* szFileKey;
        // Matched as a part of qpdf's output. The Type 1 and TrueType texts stop after the Length1
        // key because its value depends on the program, while the FontFile3 texts include the
        // closing brace, so Subtype has to be the only entry shown.
        std::string fileEntries;  // the font file's dictionary as qpdf gives it
        char const* szPdffontsType;
        char const* szMutoolKind;
    };
    std::vector<SCase> const cases = {
        {"NimbusSans-Regular", DOC::IStreamFont::eFormatType1, "type1.t1", 32, "Type1", "FontFile",
         R"("dict":{"/Length1":)", "Type 1", "Type1"},
        {"FxTrue", DOC::IStreamFont::eFormatTrueType, "truetype.ttf", 32, "TrueType", "FontFile2",
         R"("dict":{"/Length1":)", "TrueType", "TrueType"},
        {"FxTrueSymbolic", DOC::IStreamFont::eFormatTrueType, "truetype.ttf", 4, "TrueType", "FontFile2",
         R"("dict":{"/Length1":)", "TrueType", "TrueType"},
        {"FxCff", DOC::IStreamFont::eFormatCFF, "bare.cff", 32, "Type1", "FontFile3",
         R"("dict":{"/Subtype":"/Type1C"})", "Type 1C", "Type1"},
        {"FxCffOpenType", DOC::IStreamFont::eFormatOpenTypeCFF, "opentype.otf", 32, "Type1", "FontFile3",
         R"("dict":{"/Subtype":"/OpenType"})", "Type 1C (OT)", "Type1"},
        {"Helvetica", DOC::IStreamFont::eFormatNone, nullptr, 32, "Type1", nullptr, "", "Type 1", "Type1"},
        {"Arial", DOC::IStreamFont::eFormatTrueType, nullptr, 32, "TrueType", nullptr, "", "TrueType", "TrueType"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        CNew doc;
        auto const pWinAnsi = doc->CreatePredefinedSimpleEncoding(DOC::IPredefinedSimpleEncoding::eWinAnsiEncoding);
        auto const pToUnicode =
            doc.Container()->CreateToUnicode(Program(ToUnicodeProgram(false, {{0x41, 'A'}, {0x42, 'B'}, {0x43, 'C'}})).get(),
                                 nullptr);
        ASSERT_TRUE(pWinAnsi && pToUnicode);
        // The run gives Widths for 65 to 67, hence FirstChar and LastChar, and the default of 500
        // must reappear as MissingWidth in the descriptor.
        TWidths const widths = Explicit(500, 65, {600, 650, 720});
        U16 const name = U8(c.szName);
        std::string const bytes = c.szProgram ? ProgramBytes(c.szProgram) : std::string();
        TStreamPtr const pProgram = Program(bytes);
        // Font program and embedding flag are given together or not at all: pProgram always points
        // to a stream, possibly an empty one, so the absence of a program has to be expressed by
        // nullptr.
        RUV::CObjectPtr<DOC::ISimpleStreamFont> const pFont = doc->CreateSimpleFont(
            name.c_str(), Metrics(c.iFlags), pWinAnsi.get(), pToUnicode.get(), c.iFormat,
            c.szProgram ? pProgram.get() : nullptr, widths, c.szProgram != nullptr);
        ASSERT_TRUE(pFont) << doc.m_handler.Dump();
        auto* const pOwn = dynamic_cast<PDFDOC::CSimpleFont*>(pFont.get());
        ASSERT_TRUE(pOwn);
        PDF::CObjectPtr const pDictionary = pOwn->GetDictionary();
        // The predefined encoding is written as a plain name, while the ToUnicode map and the
        // descriptor are indirect objects. The entries common to fonts come first and those of the
        // simple font follow.
        EXPECT_EQ(ShowIndirect(pDictionary), "<< /Type /Font /Encoding /WinAnsiEncoding /ToUnicode R /Subtype /" +
                                                 std::string(c.szSubtype) + " /BaseFont /" + c.szName +
                                                 " /FontDescriptor R /Widths [600r 650r 720r] /FirstChar 65 "
                                                 "/LastChar 67 >>");
        PDF::CObjectPtr const pDescriptor = pDictionary->GetEntry("FontDescriptor");
        // All three keys are tried, so a program entered under a second key as well would be
        // noticed. The test of szFileKey for null comes first because a std::string must not be
        // compared with a null pointer.
        for (char const* szKey : {"FontFile", "FontFile2", "FontFile3"})
            EXPECT_EQ(pDescriptor->GetEntry(szKey)->IsReference(), c.szFileKey && std::string(szKey) == c.szFileKey)
                << szKey;
        EXPECT_EQ(Show(pDescriptor->GetEntry("MissingWidth")), "500r");
        EXPECT_EQ(pFont->IsEmbedded(), c.szProgram != nullptr);
        // The wrapper tells the encoding it was given.
        EXPECT_EQ(pFont->GetEncoding().get(), static_cast<DOC::ISimpleEncoding*>(pWinAnsi.get()));

        doc.AddFont("F1", pFont.get());
        // At 48 points the three widths make (600 + 650 + 720) / 1000 * 48, about 95 points, so
        // text starting at 20 ends well inside the page of 300.
        doc.SetContent("BT /F1 48 Tf 20 80 Td (ABC) Tj ET");
        // The value 0 marks a font without a font file and switches off the checks on it below.
        int const nFile = c.szFileKey ? pDescriptor->GetEntry(c.szFileKey)->GetObjNumber() : 0;
        int const nFont = pDictionary->GetObjNumber();
        std::string const path = doc.Write(std::string(c.szName) + ".pdf");
        ExpectClean(path);
        EXPECT_TRUE(InOrder(WrittenObject(path, nFont), {"/Type", "/Encoding", "/ToUnicode", "/Subtype", "/BaseFont",
                                                         "/FontDescriptor", "/Widths", "/FirstChar", "/LastChar"}))
            << WrittenObject(path, nFont);
        if (nFile) {
            std::string const peer = PeerObject(path, nFile);
            // The decoded font program is part of this output, so a failure prints just the tail
            // from the last "dict" on.
            EXPECT_NE(peer.find(c.fileEntries), std::string::npos) << peer.substr(peer.rfind("\"dict\""));
            EXPECT_NE(WrittenObject(path, nFile).find("/Filter /FlateDecode"), std::string::npos);
            // A Type 1 program has three portions, clear text, encrypted part and trailer, and its
            // stream dictionary gives a length for each.
            if (c.iFormat == DOC::IStreamFont::eFormatType1) {
                EXPECT_NE(peer.find(R"("/Length2":)"), std::string::npos);
                EXPECT_NE(peer.find(R"("/Length3":)"), std::string::npos);
            }
        }
        SPdffonts const fonts = PdffontsColumns(PdffontsLine(path, c.szName));
        EXPECT_EQ(fonts.type, c.szPdffontsType) << Peer("pdffonts " + Q(path));
        EXPECT_EQ(fonts.emb, c.szProgram ? "yes" : "no");
        EXPECT_EQ(fonts.uni, "yes");
        std::string const info = Peer("mutool info -F " + Q(path));
        EXPECT_NE(info.find(std::string(c.szMutoolKind) + " '" + c.szName + "'"), std::string::npos) << info;
        EXPECT_EQ(Pdftotext(path), "ABC");
        // At 50 dpi a 48 point em is about 33 pixels, so three letters give far more than 20 dark
        // pixels. The low limit asks whether glyphs are drawn at all, not how they look.
        EXPECT_GT(DarkPixels(path, true), 20);
        EXPECT_GT(DarkPixels(path, false), 20);
    }
}

// The subtype and font-file key follow the format alone; OpenType with TrueType outlines
// is a TrueType font in FontFile3, and an unknown format embeds in FontFile3 as Type1.
TEST(PdfDocFontCreation, SubtypeAndFontFileKeyByFormat)
{
    if (ProgramFolder().empty())
        GTEST_SKIP() << "fontTools is needed for the programs";
    struct SCase {
        // The middle case below declares an OpenType file as bare CFF, so it shows that the format
        // argument decides, not the bytes of the program.
        DOC::IStreamFont::TFormat iFormat;
        char const* szProgram;
        char const* szSubtype;
        char const* szFileKey;
    };
    std::vector<SCase> const cases = {
        {DOC::IStreamFont::eFormatOpenTypeTrueType, "truetype.ttf", "TrueType", "FontFile3"},
        {DOC::IStreamFont::eFormatCFF, "opentype.otf", "Type1", "FontFile3"},
        {DOC::IStreamFont::eFormatNone, "truetype.ttf", "Type1", "FontFile3"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.iFormat);
        CNew doc;
        TStreamPtr const pProgram = Program(ProgramBytes(c.szProgram));
        auto const pFont = doc->CreateSimpleFont(U8("Fx").c_str(), DOC::CFontMetrics(), nullptr, nullptr, c.iFormat,
                                                 pProgram.get(), Explicit(0, 65, {600}), true);
        ASSERT_TRUE(pFont);
        PDF::CObjectPtr const pDictionary = dynamic_cast<PDFDOC::CFont*>(pFont.get())->GetDictionary();
        EXPECT_EQ(Show(pDictionary->GetEntry("Subtype")), std::string("/") + c.szSubtype);
        PDF::CObjectPtr const pDescriptor = pDictionary->GetEntry("FontDescriptor");
        EXPECT_TRUE(pDescriptor->GetEntry(c.szFileKey)->IsReference()) << ShowIndirect(pDescriptor);
        // Nothing but Type, Encoding-less entries: no Encoding or ToUnicode without them.
        EXPECT_FALSE(pDictionary->GetEntry("Encoding")->IsName());
        // A key that is not there reads as an object of the null type, so the missing entry can be
        // asked for its type without a check of the pointer.
        EXPECT_EQ(pDictionary->GetEntry("ToUnicode")->GetType(), PDF::CObject::eNull);
        // The file is not examined further; Write itself expects that a document with such a font
        // closes without error.
        doc.Write("format.pdf");
    }
}

// Refused widths give an empty result; what was written stays in the file unreferenced.
TEST(PdfDocFontCreation, RefusedWidthsLeaveTheObjectsUnreferenced)
{
    CNew doc;
    // Two runs, code 65 and code 70, with a gap between them that a single Widths array from
    // FirstChar to LastChar is not made to cover here.
    TWidths twoRanges(500);
    double const values[] = {600, 650};
    twoRanges.AddExplicitRange(65, 1, values);
    twoRanges.AddExplicitRange(70, 1, values + 1);
    // Seven widths from code 250 reach code 256, one beyond what a one-byte code can express.
    TWidths tooLong = Explicit(500, 250, {1, 2, 3, 4, 5, 6, 7});
    for (TWidths const* pWidths : {&twoRanges, &tooLong}) {
        int const nBefore = doc.Objects();
        // Created anew for each set of widths, so the expected count of 2 is one message from the
        // simple font and one from the Type 3 font.
        vorlex_test::CLogCapture log({"rudadu"});
        EXPECT_FALSE(doc->CreateSimpleFont(U8("Fx").c_str(), DOC::CFontMetrics(), nullptr, nullptr,
                                           DOC::IStreamFont::eFormatNone, nullptr, *pWidths, false));
        // Each refused call leaves two objects, and the Type 3 call below brings the total to
        // four. The font is refused after these were created, and they are not taken back.
        EXPECT_EQ(doc.Objects(), nBefore + 2);
        EXPECT_FALSE(doc->CreateType3Font(U8("Fx").c_str(), DOC::CFontMetrics(), nullptr, nullptr, *pWidths,
                                          RUV::CRect(0, 0, 1000, 1000), RUV::CTransformMatrix(0.001, 0, 0, 0.001, 0, 0)));
        EXPECT_EQ(doc.Objects(), nBefore + 4);
        // One refusal by each factory.
        EXPECT_EQ(log.Count("simple fonts must have"), 2);
    }
    // A program that is none throws, and a dictionary remains.
    int const nBefore = doc.Objects();
    TStreamPtr const pJunk = Program("not a font program at all");
    try {
        doc->CreateSimpleFont(U8("Fx").c_str(), DOC::CFontMetrics(), nullptr, nullptr,
                              DOC::IStreamFont::eFormatTrueType, pJunk.get(), Explicit(0, 65, {600}), true);
        // Reached if the call returns normally. An exception of a type other than RUV::CError is
        // not caught here and fails the test through GoogleTest.
        ADD_FAILURE() << "no throw";
    } catch (RUV::CError const& e) {
        EXPECT_EQ(e.GetCode(), c_unexpected);
    }
    EXPECT_EQ(doc.Objects(), nBefore + 3);
    // Leftover objects without a reference to them must not make the file invalid.
    if (vorlex_test::HaveTool("qpdf"))
        ExpectClean(doc.Write("refused.pdf"));
}

// ---------------------------------------------------------------------------------------
// CID-keyed fonts

TEST(PdfDocFontCreation, CidFontsWithIdentityAndStreamMaps)
{
    SKIP_WITHOUT_PEERS();
    // Glyphs .notdef space A B C: with the identity map the CIDs are the glyph indexes 2 3 4;
    // with the stream CIDs 1 2 3 name glyphs 2 3 4.
    static unsigned short const s_map[] = {0, 2, 3, 4};
    struct SCase {
        char const* szName;
        DOC::IStreamFont::TFormat iFormat;
        char const* szProgram;  // null: not embedded
        // When set, s_map is handed to the factory even in cases that expect no entry: neither the
        // CFF font nor the TrueType font without embedding gets a CIDToGIDMap.
        bool bStreamMap;
        char const* szSubtype;
        char const* szMapShown;  // the CIDToGIDMap entry, "(empty)" for none
        // Two bytes per character, high byte first. The literals begin with a zero byte, so the
        // length 6 must be given; the constructor taking a pointer alone would stop at once and
        // give an empty string.
        std::string codes;
        char const* szPdffontsType;
    };
    std::vector<SCase> const cases = {
        {"FxTrue-Identity", DOC::IStreamFont::eFormatTrueType, "truetype.ttf", false, "CIDFontType2", "/Identity",
         std::string("\0\2\0\3\0\4", 6), "CID TrueType"},
        {"FxTrue-Mapped", DOC::IStreamFont::eFormatTrueType, "truetype.ttf", true, "CIDFontType2", "R",
         std::string("\0\1\0\2\0\3", 6), "CID TrueType"},
        {"FxCff-Cid", DOC::IStreamFont::eFormatCFF, "bare.cff", true, "CIDFontType0", "(empty)",
         std::string("\0\2\0\3\0\4", 6), "CID Type 0C"},
        {"FxTrue-NotEmbedded", DOC::IStreamFont::eFormatTrueType, nullptr, true, "CIDFontType2", "(empty)",
         std::string("\0\2\0\3\0\4", 6), "CID TrueType"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        CNew doc;
        DOC::CCidSystemInfo identity = Info("Adobe", "Identity", 0);
        auto const pCMap = doc->CreateStandardCmapEncoding("Identity-H", identity);
        // The map from codes back to letters follows the codes of the case. The high bytes are all
        // zero, so the low byte is the code: for 00 02 00 03 00 04 the pairs are 2 to A, 3 to B
        // and 4 to C.
        std::vector<std::pair<int, int>> pairs;
        for (size_t i = 0; i < c.codes.size(); i += 2)
            pairs.push_back({static_cast<unsigned char>(c.codes[i + 1]), 'A' + static_cast<int>(i / 2)});
        auto const pToUnicode = doc.Container()->CreateToUnicode(Program(ToUnicodeProgram(true, pairs)).get(), nullptr);
        ASSERT_TRUE(pCMap && pToUnicode);
        TWidths widths(1000);
        double const values[] = {600, 650, 720};
        // The explicit widths must start at the first CID in use. With Identity-H the code is the
        // CID, so the case with codes 2, 3, 4 expects /W [2 [600r 650r 720r]], and the mapped one
        // starts at 1.
        uint64_t const nFirst = static_cast<unsigned char>(c.codes[1]);
        widths.AddExplicitRange(nFirst, 3, values);
        // These values correspond to the PDF default for vertical metrics, [880 -1000], and the
        // expected dictionary has no DW2. CidFontWithoutEncoding uses other values and does get
        // the entry.
        TVertical vertical(DOC::CVerticalGlyphMetric{-1000, 0, 880});
        DOC::CCidSystemInfo info = Info("Adobe", "Identity", 0);
        U16 const name = U8(c.szName);
        TStreamPtr const pProgram = Program(c.szProgram ? ProgramBytes(c.szProgram) : std::string());
        RUV::CSlice<unsigned short const> const map =
            c.bStreamMap ? RUV::CSlice<unsigned short const>(s_map, 4) : RUV::CSlice<unsigned short const>();
        RUV::CObjectPtr<DOC::ICidKeyedStreamFont> const pFont =
            doc->CreateCidFont(name.c_str(), Metrics(4), pCMap.get(), pToUnicode.get(), c.iFormat,
                               c.szProgram ? pProgram.get() : nullptr, widths, vertical, info, map,
                               c.szProgram != nullptr);
        ASSERT_TRUE(pFont) << doc.m_handler.Dump();
        auto* const pOwn = dynamic_cast<PDFDOC::CCidKeyedFont*>(pFont.get());
        ASSERT_TRUE(pOwn);
        PDF::CObjectPtr const pType0 = pOwn->GetDictionary();
        EXPECT_EQ(ShowIndirect(pType0), std::string("<< /Type /Font /Encoding /Identity-H /ToUnicode R /Subtype "
                                                     "/Type0 /BaseFont /") +
                                            c.szName + " /DescendantFonts [R] >>");
        // The Type 0 font carries the encoding and the text map; the glyph data, widths and
        // collection belong to its single descendant, which is checked on its own.
        PDF::CObjectPtr const pCid = pType0->GetEntry("DescendantFonts")->GetAt(0);
        std::string const map0 = std::string(c.szMapShown) == "(empty)" ? "" : std::string(" /CIDToGIDMap ") + c.szMapShown;
        EXPECT_EQ(ShowIndirect(pCid), std::string("<< /Type /Font /Subtype /") + c.szSubtype + " /BaseFont /" +
                                          c.szName + " /CIDSystemInfo R /FontDescriptor R" + map0 +
                                          " /DW 1000r /W [" + std::to_string(nFirst) + " [600r 650r 720r]] >>");
        EXPECT_EQ(pFont->IsEmbedded(), c.szProgram != nullptr);
        EXPECT_EQ(pFont->GetEncoding().get(), static_cast<DOC::ICmapEncoding*>(pCMap.get()));
        DOC::CCidSystemInfo read;
        // Reads the collection back through the wrapper, so what was stored in the dictionary must
        // equal what was given.
        pFont->GetCidSystemInfo(read);
        EXPECT_TRUE(read == info);

        doc.AddFont("F1", pFont.get());
        // The lambda is called in place and gives the codes as a hex string, <000200030004> for
        // the identity case, because raw zero bytes would be awkward in a literal string.
        doc.SetContent("BT /F1 48 Tf 20 80 Td <" + [&] {
            std::string hex;
            char sz[4];
            for (unsigned char ch : c.codes) {
                std::snprintf(sz, sizeof sz, "%02X", ch);
                hex += sz;
            }
            return hex;
        }() + "> Tj ET");
        int const nType0 = pType0->GetObjNumber(), nCid = pCid->GetObjNumber();
        // Asked for FontFile3 alone: nFile stays 0 for fonts that have no such entry, and the
        // check of the CIDFontType0C subtype is skipped for them.
        PDF::CObjectPtr const pFile = pCid->GetEntry("FontDescriptor")->GetEntry("FontFile3");
        int const nFile = pFile->IsReference() ? pFile->GetObjNumber() : 0;
        std::string const path = doc.Write(std::string(c.szName) + ".pdf");
        ExpectClean(path);
        EXPECT_TRUE(InOrder(WrittenObject(path, nType0),
                            {"/Type", "/Encoding", "/ToUnicode", "/Subtype", "/BaseFont", "/DescendantFonts"}))
            << WrittenObject(path, nType0);
        EXPECT_TRUE(InOrder(WrittenObject(path, nCid),
                            {"/Type", "/Subtype", "/BaseFont", "/CIDSystemInfo", "/FontDescriptor", "/DW", "/W"}))
            << WrittenObject(path, nCid);
        if (nFile) {
            EXPECT_NE(PeerObject(path, nFile).find(R"("/Subtype":"/CIDFontType0C")"), std::string::npos)
                << PeerObject(path, nFile);
        }
        SPdffonts const fonts = PdffontsColumns(PdffontsLine(path, c.szName));
        EXPECT_EQ(fonts.type, c.szPdffontsType) << Peer("pdffonts " + Q(path));
        EXPECT_EQ(fonts.emb, c.szProgram ? "yes" : "no");
        EXPECT_EQ(fonts.uni, "yes");
        std::string const info2 = Peer("mutool info -F " + Q(path));
        EXPECT_NE(info2.find(std::string("Type0 '") + c.szName + "'"), std::string::npos) << info2;
        EXPECT_EQ(Pdftotext(path), "ABC");
        // Without an embedded program the glyphs come from whatever font the viewer substitutes,
        // so nothing is expected of the drawing.
        if (c.szProgram) {
            EXPECT_GT(DarkPixels(path, true), 20);
            EXPECT_GT(DarkPixels(path, false), 20);
        }
    }
}

// A null CMap encoding gives the Type 0 font an Encoding without value (logged nowhere: the
// caller gave none), and a CIDFontType2 without embedding has no CIDToGIDMap.
TEST(PdfDocFontCreation, CidFontWithoutEncoding)
{
    CNew doc;
    DOC::CCidSystemInfo info = Info("Adobe", "Identity", 0);
    static unsigned short const s_map[] = {0, 1};
    auto const pFont = doc->CreateCidFont(U8("Fx").c_str(), DOC::CFontMetrics(), nullptr, nullptr,
                                          DOC::IStreamFont::eFormatTrueType, nullptr, TWidths(1000),
                                          TVertical(DOC::CVerticalGlyphMetric{-900, 0, 800}), info,
                                          RUV::CSlice<unsigned short const>(s_map, 2), false);
    ASSERT_TRUE(pFont);
    PDF::CObjectPtr const pType0 = dynamic_cast<PDFDOC::CFont*>(pFont.get())->GetDictionary();
    PDF::CObjectPtr const pCid = pType0->GetEntry("DescendantFonts")->GetAt(0);
    // With no explicit widths the W array is present but empty. The vertical default -900 with
    // origin 800 is written as DW2 [800r -900r], the origin first and the advance second.
    EXPECT_EQ(ShowIndirect(pCid),
              "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Fx /CIDSystemInfo R /FontDescriptor R /DW 1000r "
              "/W [] /DW2 [800r -900r] >>");
    EXPECT_FALSE(pType0->GetEntry("Encoding")->IsName());
}

// ---------------------------------------------------------------------------------------
// Type 3 fonts

TEST(PdfDocFontCreation, Type3FontsShareTheGlyphResources)
{
    CNew doc;
    auto const pWinAnsi = doc->CreatePredefinedSimpleEncoding(DOC::IPredefinedSimpleEncoding::eWinAnsiEncoding);
    // One entry per code, where null leaves the code to the base encoding. The two names sit on
    // neighbouring codes 0x41 and 0x42, so they share one run, [65 /square /bar].
    std::vector<char const*> names(256, nullptr);
    names[0x41] = "square";
    names[0x42] = "bar";
    auto const pDifferences = doc->CreateDifferenceEncoding(names.data(), pWinAnsi.get());
    auto const pToUnicode =
        doc.Container()->CreateToUnicode(Program(ToUnicodeProgram(false, {{0x41, 'A'}, {0x42, 'B'}})).get(), nullptr);
    ASSERT_TRUE(pDifferences && pToUnicode);
    RUV::CTransformMatrix const matrix(0.001, 0, 0, 0.001, 0, 0);
    RUV::CObjectPtr<DOC::IType3Font> const pFont =
        doc->CreateType3Font(U8("Blocks").c_str(), Metrics(4), pDifferences.get(), pToUnicode.get(),
                             Explicit(0, 65, {1000, 500}), RUV::CRect(0, 0, 1000, 1000), matrix);
    ASSERT_TRUE(pFont) << doc.m_handler.Dump();
    // Made through the neutral interface with as little as possible: the null name becomes an
    // empty PDF name, and the run of length zero becomes a single width of 0 for code 0. Encoding
    // and ToUnicode are left out.
    RUV::CObjectPtr<DOC::IType3Font> const pSecond =
        doc.Container()->CreateType3Font(nullptr, DOC::CFontMetrics(), nullptr, nullptr, Explicit(0, 0, {}),
                                         RUV::CRect(-1, -2, 3, 4), RUV::CTransformMatrix(1, 0, 0, 1, 0, 0));
    ASSERT_TRUE(pSecond);
    auto* const pOwn = dynamic_cast<PDFDOC::CType3Font*>(pFont.get());
    auto* const pOther = dynamic_cast<PDFDOC::CType3Font*>(pSecond.get());
    ASSERT_TRUE(pOwn && pOther);
    PDF::CObjectPtr const pDictionary = pOwn->GetDictionary();
    EXPECT_EQ(ShowIndirect(pDictionary),
              "<< /Type /Font /Subtype /Type3 /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding "
              "/Differences [65 /square /bar] >> /ToUnicode R /Name /Blocks /FontDescriptor R /Widths [1000r 500r] "
              "/FirstChar 65 /LastChar 66 /FontBBox [0r 0r 1000r 1000r] /FontMatrix [0.001r 0r 0r 0.001r 0r 0r] "
              "/Resources R >>");
    EXPECT_EQ(ShowIndirect(pOther->GetDictionary()),
              "<< /Type /Font /Subtype /Type3 /Name / /FontDescriptor R /Widths [0r] /FirstChar 0 /LastChar 0 "
              "/FontBBox [-1r -2r 3r 4r] /FontMatrix [1r 0r 0r 1r 0r 0r] /Resources R >>");
    PDF::CObjectPtr const pResources = pDictionary->GetEntry("Resources");
    // Equal object numbers mean one shared resource dictionary for the glyph procedures of both
    // fonts, which is also the one the document hands out. An entry added for one font's glyphs is
    // therefore visible to the other.
    EXPECT_EQ(pResources->GetObjNumber(), pOther->GetDictionary()->GetEntry("Resources")->GetObjNumber());
    EXPECT_EQ(pResources->GetObjNumber(), doc->GetCharProcResources()->GetObjNumber());
    EXPECT_EQ(pOwn->GetMatrix().a, 0.001);
    RUV::CRect box;
    EXPECT_TRUE(pOwn->GetBoundingBox(box));
    EXPECT_EQ(box.right, 1000);
    EXPECT_FALSE(pOwn->GetParentKnockout());
    EXPECT_EQ(pFont->GetEncoding().get(), static_cast<DOC::ISimpleEncoding*>(pDifferences.get()));
    // A created Type 3 font has no glyph procedures yet; they have to be added before the document
    // is written, as is done below.
    EXPECT_EQ(pDictionary->GetEntry("CharProcs")->GetType(), PDF::CObject::eNull);

    // The font programs are not needed in this test, as the glyphs are drawn by hand, so
    // ProgramFolder is not asked.
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, poppler-utils and mutool are needed for the written file";
    // The glyph procedures by hand: a filled square and a bar.
    using namespace pdfdoctest;
    // Makes a compressed stream object for one glyph. The first number before d1 is the advance
    // and repeats the width given to the factory, 1000 for the square and 500 for the bar; the
    // last four are the glyph's bounding box.
    auto const glyph = [&](std::string const& content) {
        PDF::CObjectPtr const p = doc->GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        EXPECT_TRUE(p->Encode(Program(content).get(), "FlateDecode", PDF::CObjectPtr::Null));
        return p;
    };
    pDictionary->AddEntry("CharProcs",
                          Dict({{"square", glyph("1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f")},
                                {"bar", glyph("500 0 0 0 500 1000 d1 100 0 300 1000 re f")}}));
    doc.AddFont("F1", pFont.get());
    doc.SetContent("BT /F1 60 Tf 20 80 Td (AB) Tj ET");
    int const nFont = pDictionary->GetObjNumber();
    std::string const path = doc.Write("type3.pdf");
    ExpectClean(path);
    EXPECT_TRUE(InOrder(WrittenObject(path, nFont),
                        {"/Type", "/Subtype", "/Encoding", "/ToUnicode", "/Name", "/FontDescriptor", "/Widths",
                         "/FirstChar", "/LastChar", "/FontBBox", "/FontMatrix", "/Resources"}))
        << WrittenObject(path, nFont);
    EXPECT_EQ(PeerObject(path, pResources->GetObjNumber()), "{}");
    // A Type 3 font has no BaseFont, and pdffonts prints "[none]" in the name column. mutool shows
    // the Name entry instead.
    SPdffonts const fonts = PdffontsColumns(PdffontsLine(path, "[none]"));
    EXPECT_EQ(fonts.type, "Type 3") << Peer("pdffonts " + Q(path));
    EXPECT_EQ(fonts.uni, "yes");
    std::string const info = Peer("mutool info -F " + Q(path));
    EXPECT_NE(info.find("Type3 'Blocks'"), std::string::npos) << info;
    EXPECT_EQ(Pdftotext(path), "AB");
    // The square alone covers 60 by 60 points: far more than a few pixels at 50 dpi.
    EXPECT_GT(DarkPixels(path, true), 500);
    EXPECT_GT(DarkPixels(path, false), 500);
}

// ---------------------------------------------------------------------------------------
// Fonts of the wrapper fixture copied by the document driver

namespace {

// Both members stay empty when the fixture script fails, which the test recognizes by the count of
// codes.
struct SFixture {
    std::string path;
    std::vector<std::string> codes;  // per page
};

SFixture const& Fixture()
{
    static SFixture const fixture = [] {
        SFixture f;
        std::string const p = vorlex_test::NewScratchFolder("fontcreationcopy") + "/fixture.pdf";
        int status = 0;
        std::string const out = vorlex_test::RunCommand(
            "/usr/bin/python3 " + Q(vorlex_test::SourceDir() + "/pdfdoc_font_fixtures.py") + " " + Q(p) +
                " 2>/dev/null",
            &status);
        if (status != 0)
            return f;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string page, n, codes;
            // Lines of the form "page n codes" are used and others are passed over. The codes are
            // appended in the order of the lines, not placed by n, so the script must print the
            // pages in ascending order from 1.
            if (!(words >> page >> n >> codes) || page != "page")
                continue;
            std::string bytes;
            // Two hex digits make one byte: "0041" becomes 00 41. The bound i + 1 keeps a single
            // digit at the end from being read as a pair.
            for (size_t i = 0; i + 1 < codes.size(); i += 2)
                bytes += static_cast<char>(std::stoi(codes.substr(i, 2), nullptr, 16));
            f.codes.push_back(bytes);
        }
        f.path = p;
        return f;
    }();
    return fixture;
}

// The loop variable is unsigned on purpose: a byte such as E9 held in a signed char would be
// widened to a negative int and print as FFFFFFE9.
std::string Hex(std::string const& bytes)
{
    std::string hex;
    char sz[4];
    for (unsigned char ch : bytes) {
        std::snprintf(sz, sizeof sz, "%02X", ch);
        hex += sz;
    }
    return hex;
}

std::string ReadAll(RUV::IBasicStream<unsigned char>* pStream)
{
    std::string out;
    if (!RUV::IsObjectAddress(pStream))
        return out;
    // Rewinds first, because the stream may have been read already, for instance by an earlier
    // comparison. Reading leaves it at its end.
    pStream->Reset();
    unsigned char buffer[4096];
    for (;;) {
        uint64_t const n = pStream->Read(buffer, sizeof buffer);
        // Zero ends the loop, and a count larger than the buffer does so too, before append could
        // read beyond the buffer.
        if (n == 0 || n > sizeof buffer)
            break;
        out.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    }
    return out;
}

// Where two fonts' programs first differ (for failure messages).
std::string FirstDifference(DOC::IResource* a, DOC::IResource* b)
{
    auto* const x = dynamic_cast<DOC::IStreamFont*>(a);
    auto* const y = dynamic_cast<DOC::IStreamFont*>(b);
    if (!x || !y)
        return "";
    std::string const p = ReadAll(x->GetFontFile().get()), q = ReadAll(y->GetFontFile().get());
    size_t i = 0;
    // When one program is the beginning of the other, i ends at the shorter length. It never
    // exceeds either size, so the substr calls below cannot throw. The excerpts start up to 40
    // bytes before the difference and run for 120: a difference at 100 shows bytes 60 to 179.
    while (i < p.size() && i < q.size() && p[i] == q[i])
        ++i;
    return std::to_string(p.size()) + " and " + std::to_string(q.size()) + " bytes, first difference at " +
           std::to_string(i) + ": " + p.substr(i > 40 ? i - 40 : 0, 120) + " | " + q.substr(i > 40 ? i - 40 : 0, 120);
}

// pdftotext of one page.
std::string PageText(std::string const& path, int nPage)
{
    // First and last page are the same number, which limits the output to that page.
    return Trimmed(Peer("pdftotext -raw -q -f " + std::to_string(nPage) + " -l " + std::to_string(nPage) + " " +
                       Q(path) + " -"));
}

} // namespace

// Every stream font of the fixture (Type 1, TrueType, CFF, both OpenTypes, standard,
// Type 0 over predefined and embedded CMaps and Identity-V) read by the wrappers and
// re-created in a new PDF through the factory slots: the copy compares equal with the
// source as MemDoc sees fonts, and a page showing the fixture's codes with it gives
// pdftotext's text of the source page, the same pdffonts kind and embedding, and glyphs.
TEST(PdfDocFontCreation, FixtureFontsCopiedThroughTheDriver)
{
    SKIP_WITHOUT_PEERS();
    SFixture const& fixture = Fixture();
    // The script reports codes for eleven pages, and the loop below uses the first ten. A failed
    // script gives no codes and ends here as well.
    if (fixture.codes.size() != 11)
        GTEST_SKIP() << "pikepdf, fontTools and fonts-urw-base35 are needed for the font fixture";
    vorlex_test::CRecordingHandler sourceHandler;
    RUV::CObjectPtr<PDFDOC::CDocument> const pSource = PDFDOC::CDocument::Open(
        pdfdoctest::ReadStream(fixture.path).get(), PDF::CTextString(), &sourceHandler, false);
    ASSERT_TRUE(pSource);
    std::istringstream sourceFonts(Peer("pdffonts " + Q(fixture.path)));
    std::vector<std::string> sourceLines;
    for (std::string line; std::getline(sourceFonts, line);)
        sourceLines.push_back(line);
    for (int nPage = 1; nPage <= 10; ++nPage) {
        SCOPED_TRACE("page " + std::to_string(nPage));
        // The qualified call picks PDF::CDocument's GetPage, which leads to the plain page
        // dictionary. Pages are counted from 1 here as in the poppler tools, while the vector of
        // codes starts at 0.
        PDF::CObjectPtr const pFontObject =
            pSource->PDF::CDocument::GetPage(nPage).GetResources()->GetEntry("Font")->GetEntry("F1");
        RUV::CObjectPtr<PDFDOC::CFont> const pFont =
            pSource->CreateFont(PDF::CFont::Create(pSource.get(), pFontObject), pSource.get(),
                                PDFDOC::CGraphicsState(), false, nullptr);
        ASSERT_TRUE(pFont);
        // A fresh document for each page, so that pdffonts lists a single font for the copy.
        CNew doc;
        vorlex_test::CRecordingHandler handler;
        DOC::CDriver driver(&handler);
        DOC::CDriver::TResourcePtr const pCopy = driver.CopyResource(pFont.get(), pSource.get(), doc.Container());
        ASSERT_TRUE(pCopy) << handler.Dump() << doc.m_handler.Dump();
        auto* const pCopyFont = dynamic_cast<DOC::IFont*>(pCopy.get());
        ASSERT_TRUE(pCopyFont);
        // An embedded program is written back as its PDF use asks (tables a PDF font does
        // not use are left out), so its bytes differ; everything else compares equal.
        if (!pFont->IsEmbedded()) {
            MemDoc::CComparer comparer;
            EXPECT_TRUE(comparer.Resources(pFont.get(), pCopy.get())) << comparer.m_Difference;
        } else {
            auto* const pSourceStream = dynamic_cast<DOC::IStreamFont*>(pFont.get());
            auto* const pCopyStream = dynamic_cast<DOC::IStreamFont*>(pCopy.get());
            ASSERT_TRUE(pSourceStream && pCopyStream);
            EXPECT_EQ(pCopyStream->GetFontFileFormat(), pSourceStream->GetFontFileFormat());
            EXPECT_TRUE(pCopyFont->IsEmbedded());
        }
        // The created font through MemDoc and back into a PDF: equal at each step.
        RUV::CObjectPtr<MemDoc::CMemContainer> const pMem(new MemDoc::CMemContainer());
        DOC::CDriver toMem(&handler);
        // The copy now acts as the source, so its container is the new document and no longer the
        // fixture.
        DOC::CDriver::TResourcePtr const pInMem = toMem.CopyResource(pCopy.get(), doc.Container(), pMem.get());
        ASSERT_TRUE(pInMem) << handler.Dump();
        MemDoc::CComparer inMem;
        EXPECT_TRUE(inMem.Resources(pCopy.get(), pInMem.get())) << inMem.m_Difference;
        CNew again;
        DOC::CDriver back(&handler);
        DOC::CDriver::TResourcePtr const pAgain = back.CopyResource(pInMem.get(), pMem.get(), again.Container());
        ASSERT_TRUE(pAgain) << handler.Dump();
        MemDoc::CComparer fromMem;
        // Kept in a variable because one kind of difference is accepted: a Type 1 program whose
        // header line alone has changed. Any other inequality is reported in the else branch with
        // the place where the programs part.
        bool const bEqual = fromMem.Resources(pInMem.get(), pAgain.get());
        auto* const pAgainStream = dynamic_cast<DOC::IStreamFont*>(pAgain.get());
        if (!bEqual && fromMem.m_Difference.find("font file") != std::string::npos && pAgainStream &&
            pAgainStream->GetFontFileFormat() == DOC::IStreamFont::eFormatType1) {
            // The Type 1 writer formats the version of the header line anew ("1.00" is
            // written back as "001.000"): the rest of the program must be the same.
            auto const body = [](DOC::IResource* p) {
                std::string const bytes = ReadAll(dynamic_cast<DOC::IStreamFont*>(p)->GetFontFile().get());
                // Cuts the first line off. If there is no newline, find gives npos and min turns
                // it into the size, so substr returns an empty text instead of throwing.
                return bytes.substr(std::min(bytes.size(), bytes.find('\n')));
            };
            EXPECT_EQ(body(pInMem.get()), body(pAgain.get()));
        } else {
            EXPECT_TRUE(bEqual) << fromMem.m_Difference << ": " << FirstDifference(pInMem.get(), pAgain.get());
        }
        again.Write("again" + std::to_string(nPage) + ".pdf");
        doc.AddFont("F1", pCopyFont);
        doc.SetContent("BT /F1 24 Tf 10 100 Td <" + Hex(fixture.codes[static_cast<size_t>(nPage - 1)]) + "> Tj ET");
        // Written last, because the steps above still read the copied font from this open document
        // and the page needed its font and content first.
        std::string const path = doc.Write("copy" + std::to_string(nPage) + ".pdf");
        ExpectClean(path);
        // The copy has a single page, which stands against page nPage of the fixture.
        EXPECT_EQ(PageText(path, 1), PageText(fixture.path, nPage));
        // The copy's pdffonts line: same kind, embedding and ToUnicode as the source's font
        // of the page.
        std::string const pdffonts = Peer("pdffonts " + Q(path));
        std::string const sourcePage = Peer("pdffonts -f " + std::to_string(nPage) + " -l " +
                                           std::to_string(nPage) + " " + Q(fixture.path));
        // pdffonts prints a heading before its rows, so the last line that is not empty is the
        // font's row. This relies on the listed page having one font; the row is not looked up by
        // name.
        auto const lastLine = [](std::string const& text) {
            std::istringstream lines(text);
            std::string last;
            for (std::string line; std::getline(lines, line);)
                if (!line.empty())
                    last = line;
            return last;
        };
        SPdffonts const want = PdffontsColumns(lastLine(sourcePage));
        SPdffonts const got = PdffontsColumns(lastLine(pdffonts));
        EXPECT_EQ(got.type, want.type) << pdffonts << sourcePage;
        EXPECT_EQ(got.emb, want.emb) << pdffonts << sourcePage;
        EXPECT_EQ(got.uni, want.uni) << pdffonts << sourcePage;
        // Drawing is compared with a minimum just for embedded programs, since a viewer may
        // substitute any font for the others.
        if (want.emb == "yes") {
            EXPECT_GT(DarkPixels(path, true), 20);
        }
    }
}
