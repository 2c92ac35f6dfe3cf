// The XFDF import: every element kind with every attribute, written by a script and
// checked by xmllint, imported into a copy of a PDF and listed by PyMuPDF against the
// attributes as xmllint reads them; the single-attribute edge cases with their messages;
// and a Flate bomb in attached data, bounded by the document's embedded-size limit.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/fdf/fdffile.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>

#include "document/pdfdoc_testutil.h"

#include <vorlex_test_env.h>
#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using vorlex_test::CLogCapture;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// The shell echoes the exit code of the import, and only an output that begins with 0 counts: a
// missing module gives 1 and a missing interpreter 127, both false.
bool HaveFitz()
{
    return RunCommand("/usr/bin/python3 -c 'import fitz, pikepdf' >/dev/null 2>&1; echo $?").find('0') == 0;
}

// The fixtures of this folder's script, made once per test program run.
std::string const& Fixtures()
{
    // The static is filled by its initialiser on the first call only. A script failure is
    // therefore reported in whichever test comes first, while later calls still return the folder
    // with whatever the script left in it.
    static std::string const dir = [] {
        std::string const d = vorlex_test::NewScratchFolder("xfdfimport");
        int status = 0;
        std::string const out = RunCommand("/usr/bin/python3 " +
                                               ShellQuote(vorlex_test::SourceDir() + "/fdffile_xfdfimport_fixtures.py") +
                                               " " + ShellQuote(d) + " 2>&1",
                                           &status);
        EXPECT_EQ(status, 0) << out;
        return d;
    }();
    return dir;
}

// A document over a copy of the two-page target.
struct CTarget {
    // Declared before the document because the document is constructed with its address. Members
    // are destroyed in reverse order, so the document also goes away while the handler still
    // exists.
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    std::string path;

    explicit CTarget(std::string const& name)
    {
        path = vorlex_test::NewScratchFolder("xfdfimport-out") + "/" + name;
        // Each target works on its own copy, so imports never alter the fixture. copy_file throws
        // when the destination exists, and the case table asks for some names several times, so
        // this relies on a new folder for each target.
        std::filesystem::copy_file(Fixtures() + "/target.pdf", path);
        // EXPECT rather than ASSERT, since ASSERT returns from the function and cannot be used in
        // a constructor. A failed open is recorded and the test goes on with the unopened
        // document.
        EXPECT_TRUE(document.Open(pdfdoctest::ReadWriteStream(path).get(), PDF::CTextString(), true));
    }
};

RUV::CObjectPtr<FDF::CFile> OpenXfdf(std::string const& path)
{
    return FDF::CFile::OpenFdf(pdfdoctest::ReadStream(path), nullptr, false);
}

// The annotations the file makes for the page.
std::vector<PDF::CObjectPtr> Import(FDF::CFile* pFile, PDF::CDocument& document, int nPage)
{
    // The import appends to this array, which ends with the function; callers get the results as
    // smart pointers instead. Page numbers count from 1 here, although the page attribute in XFDF
    // counts from 0.
    RUV::CObjectArray<PDF::CObject*> out;
    pFile->CopyAnnotsForPage(nPage, &document, out);
    std::vector<PDF::CObjectPtr> result;
    for (int i = 0; i < out.size(); ++i)
        result.emplace_back(out[i]);
    return result;
}

// Puts the imported annotations on their page, as the merger will.
void AddToPage(PDF::CDocument& document, int nPage, std::vector<PDF::CObjectPtr> const& annots)
{
    PDF::CPage page = document.GetPage(nPage);
    PDF::CObjectPtr pAnnots = page->GetEntry("Annots");
    // A page without annotations has no array yet. The new one is entered on the page before the
    // loop, so that the annotations added through pAnnots become part of the page.
    if (!pAnnots->IsArray()) {
        pAnnots = PDF::CObjectPtr(new PDF::CArrayObject());
        page->AddEntry("Annots", pAnnots);
    }
    for (PDF::CObjectPtr const& pAnnot : annots) {
        pAnnot->AddEntry("P", page);
        pAnnots->Add(pAnnot);
    }
}

// Uses %g, so 10.0 becomes "10" and 0.5 stays "0.5", with at most six significant digits. Negative
// zero is replaced first, because it would print as "-0" and fail a text comparison with "0".
std::string Number(double d)
{
    char sz[64];
    std::snprintf(sz, sizeof sz, "%g", d == 0 ? 0.0 : d);
    return sz;
}

// Takes off only the line end that a command prints after its result. Trailing blanks stay, since
// they can belong to an attribute's value.
std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// One attribute or child text of the i-th element under annots, as xmllint reads it.
std::string XPath(std::string const& file, std::string const& expression)
{
    return Trim(RunCommand("xmllint --xpath " + ShellQuote(expression) + " " + ShellQuote(file) + " 2>/dev/null"));
}

// What the import itself logged: a new free text parses its default appearance against
// the form resources, which the target has none of, and says so on its own.
std::vector<std::string> OwnMessages(std::vector<std::string> const& messages)
{
    std::vector<std::string> own;
    for (auto const& m : messages) {
        if (m != "Font resource not found Helv")
            own.push_back(m);
    }
    return own;
}

// No line end follows the last message, so a single message equals its own text and an empty list
// equals "". Two messages join as "a\nb" and can't match a one-message expectation, which makes
// one comparison check the count as well.
std::string Joined(std::vector<std::string> const& messages)
{
    std::string out;
    for (auto const& m : messages)
        out += (out.empty() ? "" : "\n") + m;
    return out;
}

// An empty line means that nothing is expected in the listing for this element; the kind is filled
// in even then.
struct SExpected {
    std::string kind;
    std::string line;
};

// The line PyMuPDF should print for the i-th annotation element, from its attributes.
SExpected ExpectedFromXmllint(std::string const& file, int i)
{
    // XFDF elements live in a namespace, and a plain name in XPath 1.0 matches only elements
    // without one, hence local-name(). The index counts from 1, as XPath positions do.
    std::string const e = "/*/*[local-name()='annots']/*[" + std::to_string(i) + "]";
    SExpected expected;
    expected.kind = XPath(file, "local-name(" + e + ")");
    // Doubles as the list of elements expected to be imported: a kind that is not in it gets no
    // line, so the listing must not show it either.
    static std::map<std::string, std::string> const subtypes = {
        {"text", "Text"},         {"highlight", "Highlight"}, {"underline", "Underline"},
        {"strikeout", "StrikeOut"}, {"squiggly", "Squiggly"},   {"line", "Line"},
        {"circle", "Circle"},     {"square", "Square"},       {"polygon", "Polygon"},
        {"polyline", "PolyLine"}, {"stamp", "Stamp"},         {"ink", "Ink"},
        {"freetext", "FreeText"}, {"fileattachment", "FileAttachment"},
    };
    auto const it = subtypes.find(expected.kind);
    if (it == subtypes.end())
        return expected;
    // The attribute counts pages from 0 and the listing from 1, so page="1" becomes 2. A missing
    // attribute reads as an empty string, which atoi turns into 0 and so into page 1.
    int const nPage = std::atoi(XPath(file, "string(" + e + "/@page)").c_str()) + 1;
    double r[4] = {};
    std::sscanf(XPath(file, "string(" + e + "/@rect)").c_str(), "%lf,%lf,%lf,%lf", &r[0], &r[1], &r[2], &r[3]);
    // The corners may be written in either order, while the expected line has the lower left one
    // first: "110,70,10,20" becomes "10 20 110 70".
    std::string const rect = Number(std::fmin(r[0], r[2])) + " " + Number(std::fmin(r[1], r[3])) + " " +
                             Number(std::fmax(r[0], r[2])) + " " + Number(std::fmax(r[1], r[3]));
    unsigned v = 0;
    // Reads the six hex digits as one number, which is then split by bytes: "#FF0000" gives
    // 0xFF0000 and so "1.000 0.000 0.000". Without the attribute v stays 0, and black is expected.
    std::sscanf(XPath(file, "string(" + e + "/@color)").c_str(), "#%x", &v);
    char colour[64];
    std::snprintf(colour, sizeof colour, "%.3f %.3f %.3f", ((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0,
                  (v & 255) / 255.0);
    // The bit values of the annotation's F entry. The lookup below uses at(), which throws for an
    // unlisted name, so a new flag in the fixture must be added here too.
    static std::map<std::string, int> const bits = {
        {"invisible", 1}, {"hidden", 2},    {"print", 4},    {"nozoom", 8},          {"norotate", 16},
        {"noview", 32},   {"readonly", 64}, {"locked", 128}, {"togglenoview", 256},
    };
    int nFlags = 0;
    std::stringstream flags(XPath(file, "string(" + e + "/@flags)"));
    for (std::string item; std::getline(flags, item, ',');) {
        // Drops the blanks after a comma, since the lookup needs the bare name: "print, nozoom"
        // splits into "print" and " nozoom" and yields 4 | 8 = 12.
        item.erase(0, item.find_first_not_of(' '));
        nFlags |= bits.at(item);
    }
    // Notes neither zoom nor turn with the page, whatever was asked.
    if (expected.kind == "text")
        nFlags |= 8 | 16;
    // Line breaks and runs of blanks inside the contents become single blanks, so the text can't
    // break up the one-line record it goes into.
    std::string const contents = XPath(file, "normalize-space(" + e + "/*[local-name()='contents'])");
    std::string const nm = XPath(file, "string(" + e + "/@name)");
    std::string const popup = XPath(file, "count(" + e + "/*[local-name()='popup'])") == "0" ? "0" : "1";
    // The order of the fields, the separators and the number formats must match what the Python
    // listing script prints, because both sides are compared as plain text. The page comes first,
    // and the test below relies on that.
    expected.line = std::to_string(nPage) + "|" + it->second + "|" + rect + "|" + colour + "|" +
                    std::to_string(nFlags) + "|" + contents + "|" + nm + "|" + popup;
    return expected;
}

TEST(FdfXfdfImport, EveryElementListedByPyMuPDFAsXmllintReadsIt)
{
    // This must come before the first call of Fixtures(), which runs a Python script and would
    // report a failure where a skip is wanted.
    if (!HaveFitz() || !vorlex_test::HaveTool("xmllint"))
        GTEST_SKIP() << "needs /usr/bin/python3 with fitz and pikepdf, and xmllint";
    std::string const file = Fixtures() + "/every.xfdf";
    std::string out;
    // Checked up front because XPath() hides errors: a malformed file would otherwise only show as
    // empty attributes.
    ASSERT_EQ(pdfdoctest::Status("xmllint --noout " + ShellQuote(file), &out), 0) << out;

    std::string expected;
    std::string expectedFile;
    int const nElements = std::atoi(XPath(file, "count(/*/*[local-name()='annots']/*)").c_str());
    // Pins the count, since a failing query reads as 0 and the loop would then expect nothing at
    // all. It has to change together with the fixture.
    ASSERT_EQ(nElements, 19);
    // Lines are gathered by page and joined afterwards, because the listing runs page by page
    // while the file may mix pages. The index comes from the first character of the line, '1' or
    // '2', so the fixture must stay within two pages.
    std::vector<std::string> pages(2);
    for (int i = 1; i <= nElements; ++i) {
        SExpected const e = ExpectedFromXmllint(file, i);
        if (e.line.empty())
            continue;
        pages[e.line[0] - '1'] += e.line + "\n";
        // An attachment takes a second line with its file name and data. The data text is used
        // exactly as it stands in the XFDF, so the listing has to show the embedded content in
        // that same form.
        if (e.kind == "fileattachment") {
            std::string const base = "/*/*[local-name()='annots']/*[" + std::to_string(i) + "]";
            pages[e.line[0] - '1'] += "file|" + XPath(file, "string(" + base + "/@file)") + "|" +
                                      XPath(file, "string(" + base + "/*[local-name()='data'])") + "\n";
        }
    }
    expected = pages[0] + pages[1];

    // Kept outside the block because the external tools read the file only after the document is
    // closed and gone.
    std::string path;
    {
        // Started before the target is built, so errors from opening the document and from Close()
        // count as well as those of the import.
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        CTarget target("every.pdf");
        path = target.path;
        RUV::CObjectPtr<FDF::CFile> const pFile = OpenXfdf(file);
        ASSERT_TRUE(pFile);
        for (int nPage = 1; nPage <= 2; ++nPage)
            AddToPage(target.document, nPage, Import(pFile.get(), target.document, nPage));
        // The document's own third page asks for nothing.
        EXPECT_TRUE(Import(pFile.get(), target.document, 3).empty());
        // The tools below look at the file on disk, so the changes have to be written first: the
        // document is marked as modified and then closed, and a failing Close() ends the test.
        target.document.SetModified();
        ASSERT_TRUE(target.document.Close()) << target.handler.Dump();
        // Every attribute of the file is readable: nothing is logged.
        EXPECT_EQ(Joined(OwnMessages(log.Messages())), "");
    }
    EXPECT_EQ(pdfdoctest::Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
    std::string listed =
        RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/fdffile_xfdfimport_fitz.py") + " " +
                   ShellQuote(path) + " 2>&1");
    // A line's rectangle is worked out from its geometry by the line class: it must hold
    // both end points, and then stands for the one written.
    std::string const linePrefix = "1|Line|";
    size_t const nLine = listed.find(linePrefix);
    ASSERT_NE(nLine, std::string::npos) << listed;
    size_t const nRectEnd = listed.find('|', nLine + linePrefix.size());
    double box[4] = {};
    ASSERT_EQ(std::sscanf(listed.c_str() + nLine + linePrefix.size(), "%lf %lf %lf %lf", &box[0], &box[1], &box[2],
                          &box[3]),
              4);
    // These are the start and end points of the fixture's line element, repeated by hand, so they
    // must follow any change made there.
    for (auto const& point : {std::pair{50.0, 400.0}, std::pair{250.0, 440.0}}) {
        EXPECT_TRUE(point.first >= box[0] && point.first <= box[2] && point.second >= box[1] &&
                    point.second <= box[3]);
    }
    // Overwrites the measured rectangle with the one in the XFDF, so the comparison below still
    // covers the other fields of that line. It has to come after the box check, which needs the
    // measured numbers.
    listed.replace(nLine + linePrefix.size(), nRectEnd - nLine - linePrefix.size(), "40 380 260 460");
    // One comparison of the whole text also catches a missing, extra or misplaced annotation, not
    // just a wrong field.
    EXPECT_EQ(listed, expected);
}

// The dictionary the single element of a case file makes on page 1, or empty.
struct SCase {
    // The document stays open while the dictionary is looked at.
    std::unique_ptr<CTarget> pTarget;
    // Declared after the target and so released before it, which means the dictionary never
    // outlives the document it was made for.
    PDF::CObjectPtr pAnnot;
    std::vector<std::string> messages;
    // Counts everything that was made, though only the first annotation is kept, so a case that
    // wrongly makes two is still noticed.
    int nMade = 0;
};

// Every call opens a new target and imports the case again, so cases can't influence each other.
// If the XFDF can't be opened, the result has no annotation, a count of 0 and no messages.
SCase RunCase(std::string const& name)
{
    SCase result;
    std::string const file = Fixtures() + "/cases/" + name + ".xfdf";
    std::string out;
    EXPECT_EQ(pdfdoctest::Status("xmllint --noout " + ShellQuote(file), &out), 0) << out;
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    result.pTarget = std::make_unique<CTarget>(name + ".pdf");
    RUV::CObjectPtr<FDF::CFile> const pFile = OpenXfdf(file);
    EXPECT_TRUE(pFile) << name;
    if (!pFile)
        return result;
    // Only page 1 is asked for, so the element of a case file has to be on that page or it counts
    // as not made.
    std::vector<PDF::CObjectPtr> const annots = Import(pFile.get(), result.pTarget->document, 1);
    result.nMade = static_cast<int>(annots.size());
    if (!annots.empty())
        result.pAnnot = annots.front();
    // Copied out here because the capture ends with this function, while the caller compares the
    // messages later.
    result.messages = OwnMessages(log.Messages());
    return result;
}

// Tells a missing array, "none", from an empty one, "". The case of a highlight with empty
// coordinates depends on that difference.
std::string Numbers(PDF::CObjectPtr const& pArray)
{
    if (!pArray->IsArray())
        return "none";
    std::string out;
    for (int i = 0; i < pArray->GetSize(); ++i)
        out += (i ? " " : "") + Number(pArray->GetAt(i)->GetRealValue());
    return out;
}

// Reads until a call returns 0 or less, so an error halfway leaves shortened text that fails the
// comparison. Without a decoded stream the result is empty.
std::string Decoded(PDF::CObjectPtr const& pStream)
{
    PDF::CByteStreamPtr const pData = pStream->GetDecodedStream();
    std::string out;
    unsigned char buffer[4096];
    for (int64_t n; RUV::IsObjectAddress(pData.get()) && (n = pData->Read2(buffer, sizeof buffer)) > 0;)
        out.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    return out;
}


TEST(FdfXfdfImport, SingleAttributeCasesAndTheirMessages)
{
    if (!vorlex_test::HaveTool("xmllint") || !HaveFitz())
        GTEST_SKIP() << "needs xmllint and /usr/bin/python3 with pikepdf";
    struct SRow {
        char const* szCase;
        bool bMade;
        char const* szKey;      // an entry of the made dictionary, or null
        char const* szValue;    // its numbers (or name, or string), "absent" for none
        char const* szMessage;  // the one message logged, or "" for none
    };
    // A case appears in several rows when more than one of its entries matters; each row runs the
    // import again. Flag values are sums of bits, so "12" stands for print, 4, together with
    // nozoom, 8.
    SRow const rows[] = {
        {"color_red_hex", true, "C", "1 0 0", ""},
        {"color_word", true, "C", "absent", "Attribute 'color' has wrong format."},
        {"rect_plain", true, "Rect", "10 20 110 70", ""},
        {"rect_comma_blank", true, "Rect", "10 20 110 70", ""},
        {"rect_blanks", false, nullptr, nullptr, "Attribute 'rect' has wrong format."},
        {"rect_three", false, nullptr, nullptr, "Attribute 'rect' has wrong format."},
        {"rect_missing", false, nullptr, nullptr, "Required attribute 'rect' is missing."},
        {"rect_nan", false, nullptr, nullptr, "Attribute 'rect' has wrong format."},
        {"flags_two", true, "F", "12", ""},
        {"flags_unknown", true, "F", "absent", "Attribute 'flags' has non-existing value: \"sparkly\"."},
        {"highlight_no_coords", false, nullptr, nullptr, ""},
        {"highlight_empty_coords", true, "QuadPoints", "", ""},
        {"stamp_sbapproved", true, "Name", "SBApproved", ""},
        // The predefined stamp is written by its table name.
        {"stamp_approved", true, "Name", "SBApproved", ""},
        {"stamp_own", false, nullptr, nullptr,
         "Dependances are not supportd yet. Only the standard and Adobe stamp annotation are supported so far."},
        {"stamp_none", false, nullptr, nullptr,
         "Dependances are not supportd yet. Only the standard and Adobe stamp annotation are supported so far."},
        {"text_review", true, "State", "None", ""},
        {"text_marked", true, "State", "Unmarked", ""},
        {"text_state_only", true, "State", "absent",
         "Attribute 'statemodel' has an empty value although required when 'state' is present."},
        {"text_bad_model", true, "StateModel", "absent", "Attribute 'statemodel' has non-existing value: Voting."},
        // A group reply without its primary keeps what it would share with it.
        {"text_group_reply", true, "T", "Ada", ""},
        {"text_group_reply", true, "Popup", "dictionary", ""},
        {"text_group_reply", true, "RT", "absent", ""},
        {"text_bad_state", true, "State", "absent", "Attribute 'state' has a not allowed value: Maybe."},
        {"line_no_width", true, "width", "1", ""},
        {"line_bad_width", true, "width", "1", "Attribute '\"width\"' has wrong format."},
        {"line_no_start", false, nullptr, nullptr, "Required attribute 'start' is missing."},
        {"line_bad_end", false, nullptr, nullptr, "Attribute 'end' has wrong format."},
        {"line_caption_no", true, "Cap", "absent", ""},
        {"line_caption_no", true, "CP", "absent", ""},
        {"line_bad_intent", true, "IT", "absent", "Attribute 'intent' has wrong format."},
        {"opacity_bad", true, "CA", "absent", "Attribute '\"opacity\"' has wrong format."},
        {"fringe_bad", true, "RD", "absent", "Attribute 'fringe' has wrong format."},
        {"attach_hex10", true, "FS", "Hello", ""},
        {"attach_hex5", false, nullptr, nullptr, "The hex encoded string contains an odd number of characters."},
        {"attach_ascii5", true, "FS", "Hello", ""},
        {"attach_ascii_empty", false, nullptr, nullptr, "The ascii encoded string is empty."},
        {"attach_no_encoding", false, nullptr, nullptr, "Attribute 'encoding' has wrong format."},
        {"attach_base64", false, nullptr, nullptr, "Attribute 'encoding' has unsupported value base64"},
        {"attach_no_data", false, nullptr, nullptr, ""},
        {"attach_flate", true, "FS", "Hello, Flate!", ""},
        {"caret", false, nullptr, nullptr, ""},
        {"link", false, nullptr, nullptr, ""},
        {"prefixed", false, nullptr, nullptr, ""},
        {"popup_no_rect", true, "Popup", "absent", "Required attribute 'rect' is missing."},
        {"popup_bad_open", true, "Popup/Open", "absent", "Attribute 'open' has not allowed value."},
        {"vertices_bad", true, "Vertices", "10 20 110 70 60 90", "At least one 'vertices' element has a wrong format."},
        {"gesture_bad", true, "InkList", "10 20 | 40 50 60 70", "At least one 'gesture' element has a wrong format."},
        {"justify_other", true, "Q", "0", ""},
        {"rotation_bad", true, "Rotate", "absent", "Attribute '\"rotation\"' has wrong format."},
    };
    for (SRow const& row : rows) {
        SCase const c = RunCase(row.szCase);
        EXPECT_EQ(c.nMade, row.bMade ? 1 : 0) << row.szCase << "\n" << Joined(c.messages);
        if (*row.szMessage) {
            EXPECT_EQ(Joined(c.messages), row.szMessage) << row.szCase;
        } else {
            EXPECT_TRUE(c.messages.empty()) << row.szCase << ": " << Joined(c.messages);
        }
        // The checks above don't stop the loop, so all rows are run in one go. A row whose
        // annotation is unexpectedly missing has already been reported and must not be looked into
        // here.
        if (!row.szKey || !c.pAnnot)
            continue;
        // The entry, through one dictionary level when the key has a "/".
        std::string const key = row.szKey;
        PDF::CObjectPtr pValue;
        // "Popup/Open" reads the entry Popup and then Open inside it; a key without a slash is
        // read from the annotation itself.
        size_t const slash = key.find('/');
        if (slash == std::string::npos)
            pValue = c.pAnnot->GetEntry(key.c_str());
        else
            pValue = c.pAnnot->GetEntry(key.substr(0, slash).c_str())->GetEntry(key.substr(slash + 1).c_str());
        std::string value;
        // Not a real key of the dictionary, so this has to be tested before the check for absent
        // entries, which would otherwise catch it.
        if (key == "width") {
            // The border as the line class reads it back (width 1 solid is not written).
            PDF::InstallAnnotationClasses();
            // The annotation is loaded from the imported dictionary, so the row tests the width a
            // reader of the file ends up with, including the default of 1 when no border was
            // written.
            RUV::CObjectPtr<PDF::CAnnotation> const pLoaded(
                PDF::CAnnotation::Create(c.pAnnot.get(), &c.pTarget->document));
            value = pLoaded ? Number(pLoaded->GetBorder()->m_dWidth) : "none";
        } else if (!RUV::IsObjectAddress(pValue.get()) || pValue->GetType() == PDF::CObject::eNull)
            value = "absent";
        else if (key == "FS")
            value = Decoded(pValue->GetEntry("EF")->GetEntry("F"));
        else if (key == "InkList") {
            for (int i = 0; i < pValue->GetSize(); ++i)
                value += (i ? " | " : "") + Numbers(pValue->GetAt(i));
        } else if (pValue->IsArray())
            value = Numbers(pValue);
        else if (pValue->IsName())
            value = pValue->GetName();
        else if (pValue->IsBoolean())
            value = pValue->GetBooleanValue() ? "true" : "false";
        else if (pValue->IsNumber())
            value = Number(pValue->GetRealValue());
        else if (pValue->IsString())
            value = std::string(pValue->GetStringValue().ToStringView());
        else if (pValue->IsDictionary())
            value = "dictionary";
        EXPECT_EQ(value, row.szValue) << row.szCase << " " << row.szKey;
    }
}

// Both outcomes are allowed for each of the 14 case files, as broken data may still decode in
// part. What counts is that the import returns and never drops an attachment without a message.
TEST(FdfXfdfImport, AnyDecodeFilterOverBrokenDataEndsWithAMadeOrDroppedAttachment)
{
    if (!vorlex_test::HaveTool("xmllint") || !HaveFitz())
        GTEST_SKIP() << "needs xmllint and /usr/bin/python3 with pikepdf";
    for (int i = 0; i < 14; ++i) {
        SCase const c = RunCase("filter_" + std::to_string(i));
        EXPECT_LE(c.nMade, 1) << i;
        // A dropped attachment always says why.
        if (c.nMade == 0) {
            EXPECT_FALSE(c.messages.empty()) << i;
        }
    }
}

TEST(FdfXfdfImport, StandardStampGetsItsAppearanceAndPopupLinksBothWays)
{
    if (!vorlex_test::HaveTool("xmllint") || !HaveFitz())
        GTEST_SKIP() << "needs xmllint and /usr/bin/python3 with pikepdf";
    SCase const stamp = RunCase("stamp_sbapproved");
    ASSERT_TRUE(stamp.pAnnot);
    EXPECT_TRUE(stamp.pAnnot->GetEntry("AP")->GetEntry("N")->IsStream());
    // This case has a bad open attribute, which costs the popup only its Open entry; the rectangle
    // and the link to the parent must still be there.
    SCase const popup = RunCase("popup_bad_open");
    ASSERT_TRUE(popup.pAnnot);
    PDF::CObjectPtr const pPopup = popup.pAnnot->GetEntry("Popup");
    ASSERT_TRUE(pPopup->IsDictionary());
    EXPECT_EQ(Numbers(pPopup->GetEntry("Rect")), "1 2 3 4");
    // Compares object numbers, not pointers, because Parent may be held as a reference to the
    // annotation.
    EXPECT_EQ(pPopup->GetEntry("Parent")->GetObjNumber(), popup.pAnnot->GetObjNumber());
}

TEST(FdfXfdfImport, FlateBombInAttachedDataIsBoundedByTheEmbeddedSizeLimit)
{
    if (!vorlex_test::HaveTool("xmllint") || !HaveFitz())
        GTEST_SKIP() << "needs xmllint and /usr/bin/python3 with pikepdf";
    std::string const file = Fixtures() + "/bomb.xfdf";
    std::string out;
    ASSERT_EQ(pdfdoctest::Status("xmllint --noout " + ShellQuote(file), &out), 0) << out;
    // 64 MiB of zeros behind 130 KB of text: with a limit of 1 MiB it is dropped.
    {
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        CTarget target("bomb.pdf");
        // Set before the import, which decodes the data. 1 << 20 is 1048576, the number that the
        // message below must name.
        target.document.SetMaxEmbeddedDocumentSize(1 << 20);
        RUV::CObjectPtr<FDF::CFile> const pFile = OpenXfdf(file);
        ASSERT_TRUE(pFile);
        EXPECT_TRUE(Import(pFile.get(), target.document, 1).empty());
        // The messages are compared unfiltered, so the dropped attachment must be the only error
        // from opening the target to the end of the import.
        EXPECT_EQ(Joined(log.Messages()),
                  "The attached data decodes to more than 1048576 bytes; the attachment is dropped.");
    }
    // Under a limit above its size it is embedded whole.
    {
        CTarget target("bomb-allowed.pdf");
        // 64 << 20 is 67108864, exactly the byte count expected below. This covers the boundary as
        // well: data is dropped only when it decodes to more than the limit.
        target.document.SetMaxEmbeddedDocumentSize(64 << 20);
        RUV::CObjectPtr<FDF::CFile> const pFile = OpenXfdf(file);
        ASSERT_TRUE(pFile);
        std::vector<PDF::CObjectPtr> const annots = Import(pFile.get(), target.document, 1);
        // Has to stop the test on failure, since the next statement takes the first element.
        ASSERT_EQ(annots.size(), 1u);
        PDF::CByteStreamPtr const pData =
            annots[0]->GetEntry("FS")->GetEntry("EF")->GetEntry("F")->GetDecodedStream();
        long long nTotal = 0;
        // The content is checked piece by piece, so the test never holds the 64 MiB in one buffer
        // of its own.
        unsigned char buffer[65536];
        bool bZeros = true;
        for (int64_t n; (n = pData->Read2(buffer, sizeof buffer)) > 0;) {
            nTotal += n;
            for (int64_t i = 0; i < n; ++i)
                bZeros = bZeros && buffer[i] == 0;
        }
        EXPECT_EQ(nTotal, 64LL << 20);
        EXPECT_TRUE(bZeros);
    }
}

} // namespace
