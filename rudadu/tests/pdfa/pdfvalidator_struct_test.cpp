// The logical-structure checks: the breadth-first walk of the structure tree with its
// parent links, pages, children and depth, role mapping to the standard types, the
// parent-tree lookups of pages, forms, images and annotations, MCIDs and the
// marked-content operators, ActualText spans and the Unicode checks of the font pass,
// and pikepdf-made tagged documents against poppler's structure listing.
#include "pdfvalidator_walk_testutil.h"

#include <rudadu/pdfa/pdfstdstructtypes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace PDF;
using namespace pdfawalk;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// These codes serve twice: as the filter that picks findings out of a run, and through Hex as the
// prefix of the expected texts below. Several checks share their wording and differ in the code
// alone, so a changed constant here shows up as a mismatch even where the message stays the same.
constexpr TPDFErrorCode c_errKeyType = 0x80410603u;
constexpr TPDFErrorCode c_errKeyMissing = 0x80410604u;
constexpr TPDFErrorCode c_errKeyValue = 0x80410607u;
constexpr TPDFErrorCode c_errLevelA = 0x00418607u;
constexpr TPDFErrorCode c_errProhibitedValue = 0x00418609u;
// The depth test counts this code and reads its message straight from the record, since the text
// carries the depth reached.
constexpr TPDFErrorCode c_errDepth = 0x0342862Bu;
constexpr TPDFErrorCode c_errParentTreeKey = 0x03428627u;
constexpr TPDFErrorCode c_errParentTreeType = 0x83420603u;
constexpr TPDFErrorCode c_errNotElement = 0x03428626u;
constexpr TPDFErrorCode c_errNoObjRef = 0x0342862Au;
constexpr TPDFErrorCode c_errMCID = 0x03428628u;
constexpr TPDFErrorCode c_errNoMCIDChild = 0x03428629u;
constexpr TPDFErrorCode c_errUnmatched = 0x03428607u;
constexpr TPDFErrorCode c_errNoMarkedContent = 0x03428625u;
constexpr TPDFErrorCode c_errOverflow = 0x80410519u;
constexpr TPDFErrorCode c_errUnderflow = 0x83420519u;

// The small test documents may draw findings from checks that have nothing to do with structure;
// those are dropped because their codes are not listed here. The reverse holds too: a new
// structure check whose code is missing from this list goes unnoticed by the tests that compare
// CStructSetup::Findings(). A code that is wanted once, such as 0x80410405 in the page-tree test,
// is asked for directly instead.
std::vector<TPDFErrorCode> const c_structCodes = {
    c_errKeyType,   c_errKeyMissing, c_errKeyValue,     c_errLevelA,    c_errProhibitedValue,
    c_errDepth,     c_errParentTreeKey, c_errParentTreeType, c_errNotElement, c_errNoObjRef,
    c_errMCID,      c_errNoMCIDChild, c_errUnmatched,   c_errNoMarkedContent, c_errOverflow,
    c_errUnderflow};

// The real structure checks; the elements walked are recorded in order, the optional
// content, metadata and associated-file hooks counted.
class CStructValidator : public CWalkValidator {
public:
    using CWalkValidator::CWalkValidator;
    using CValidator::m_bTagged;
    // Object numbers in the order in which the walk reached them. An element without a positive
    // object number is added on each call, because there is no number under which a flag could be
    // looked up, so the size of the vector counts such elements as well.
    std::vector<int> m_elements;
    int m_nOC = 0;
    int m_nMetadata = 0;
    int m_nAF = 0;
    // Records the call so that a test can ask Called("OnStructTreeRoot"), then goes to CValidator
    // by name, which bypasses whatever the walk class in between would do for this hook.
    bool OnStructTreeRoot(CObjectPtr const& p) override
    {
        Call("OnStructTreeRoot");
        return CValidator::OnStructTreeRoot(p);
    }
    bool OnStructElem(CObjectPtr const& pElem, CObjectPtr const& pParent, int nDepth) override
    {
        int const n = pElem->GetObjNumber();
        // The flag must be read before the base call below: an element's first check leaves it
        // flagged, and reading afterwards would take a first visit for a repeated one. With the
        // test placed here, an element reached again through a second parent or a cycle is passed
        // on to the base but not recorded twice.
        if (n <= 0 || (ObjFlagOf(n) & eObjFlagStructElem) == 0)
            m_elements.push_back(n);
        return CValidator::OnStructElem(pElem, pParent, nDepth);
    }
    // Counts calls without looking at the value, unlike OnAssociatedFiles, so a call with an
    // absent value would count too and break the expected totals.
    bool OnOC(CObjectPtr const& p) override
    {
        ++m_nOC;
        return CValidator::OnOC(p);
    }
    bool OnMetadata(CObjectPtr const& p) override
    {
        ++m_nMetadata;
        return CValidator::OnMetadata(p);
    }
    bool OnAssociatedFiles(CObjectPtr const& p) override
    {
        // The hook may be called for a dictionary that has no AF, so the count is limited to
        // values that are present. That lets a plain element expect 0 and one with an AF array
        // expect 1.
        if (Present(p))
            ++m_nAF;
        // Unlike the other hooks here, this one goes on to CWalkValidator and not straight to
        // CValidator.
        return CWalkValidator::OnAssociatedFiles(p);
    }
    bool OnAcroForm(CObjectPtr const& p) override { return CValidator::OnAcroForm(p); }
};

// Holds everything one validation needs, built from the bytes of a PDF. A test constructs it,
// calls Run once and then reads the findings, flags and counters from m_validator, which stay
// available as long as the setup lives.
struct CStructSetup {
    explicit CStructSetup(std::string const& bytes)
        : m_bytes(bytes), m_pStream(MemoryOf(m_bytes)), m_document(&m_handler)
    {
    }
    // The modes are set before Open so that both opening and validating see them. The ASSERT_TRUE
    // leaves Run alone, not the calling test: when Open fails, Validate is skipped, the failure is
    // recorded, and the test goes on to its own expectations. The assertion also requires this
    // function to return void.
    void Run(TPDFCompliance compliance, bool bStrict = false, bool bPrepare = false)
    {
        m_validator.m_bStrictMode = bStrict;
        m_validator.SetPrepareToConvert(bPrepare);
        ASSERT_TRUE(m_validator.Open(m_pStream.get(), CTextString(""), compliance));
        m_validator.Validate();
    }
    // Tests compare this with Sorted(...) lists, so a case may name its findings in any order. The
    // comparison is of whole vectors, though: a finding that is reported twice, or an extra one
    // under a listed code, fails the case.
    std::vector<std::string> Findings() const { return m_validator.Findings(c_structCodes); }
    // The order of these members matters, as they are initialised in the order of declaration: the
    // stream is made from m_bytes, the document takes the address of m_handler, and the validator
    // that of m_document. Destruction runs the other way, so the validator goes first, while all
    // it refers to still exists. The bytes are a copy because the constructor's argument is often
    // a temporary.
    std::string m_bytes;
    CByteStreamPtr m_pStream;
    vorlex_test::CRecordingHandler m_handler;
    CDocument m_document;
    CStructValidator m_validator{&m_document};
};

// Replaces the first occurrence and leaves later ones alone, which the callers count on: in "/S /P
// /P 4 0 R" an edit of "/S /P" changes the type and keeps the parent entry. When the text is not
// found, the string comes back unchanged and without an error, so a misspelt edit silently tests
// the sound document.
std::string Edit(std::string s, std::string const& from, std::string const& to)
{
    std::size_t const n = s.find(from);
    if (n != std::string::npos)
        s.replace(n, from.size(), to);
    return s;
}

// KeyValue("P", "3 0 R", "4 0 R") ends in "The value of the key P is 3 0 R but must be 4 0 R.";
// the value found comes first, the one required second.
std::string KeyValue(char const* szKey, std::string const& v1, std::string const& v2)
{
    return Hex(c_errKeyValue) + " The value of the key " + szKey + " is " + v1 + " but must be " + v2 + ".";
}
// Same sentence as KeyValue under the level A code. One fault can raise both: a Type of Elem in a
// PDF/A-1a element is expected once from each function.
std::string LevelA(char const* szKey, std::string const& v1, std::string const& v2)
{
    return Hex(c_errLevelA) + " The value of the key " + szKey + " is " + v1 + " but must be " + v2 + ".";
}
std::string Missing(char const* szKey)
{
    return Hex(c_errKeyMissing) + " The key " + std::string(szKey) + " is required but missing.";
}
std::string WrongType(std::string const& key, char const* szType)
{
    return Hex(c_errKeyType) + " The value of the key " + key + " must be of type " + szType + ".";
}
// The key is put into the sentence as it is, so callers pass phrases as well as names: "0 in
// ParentTree" for the entry under key 0, or "in ParentTree" together with the type "array for
// MCID".
std::string ParentTreeType(std::string const& key, char const* szType)
{
    return Hex(c_errParentTreeType) + " The value of the key " + key + " must be of type " + szType + ".";
}
std::string InvalidMCID(int n)
{
    return Hex(c_errMCID) + " The MCID value " + std::to_string(n) + " is invalid.";
}
std::string NoMCIDChild(int n)
{
    return Hex(c_errNoMCIDChild) + " The structure element is missing the child for MCID " + std::to_string(n) + ".";
}
// Expected when the marked content of a page or form leads to no element at all, so it often
// stands beside the finding that says why. One match is enough to avoid it: the missing_mcid
// document reports MCID 1 without this text.
std::string const c_unmatched = Hex(c_errUnmatched) +
                                " The value of the key StructParents is present but must be omitted because there "
                                "are no marked-content references.";
std::string const c_notElement = Hex(c_errNotElement) + " The structural parent entry is not a structure element.";
std::string const c_noMarkedContent = Hex(c_errNoMarkedContent) + " The file does not contain marked content.";
// Overflow and underflow have the same wording, and just the code in front tells which of the two
// happened.
std::string const c_overflow = Hex(c_errOverflow) + " A marked-content stack over- or underflow occurred.";
std::string const c_underflow = Hex(c_errUnderflow) + " A marked-content stack over- or underflow occurred.";

// A tagged one-page document: 4 the structure tree root, 5 its one element (a P on the
// page with MCID 0), 6 the parent tree, 7 the page content (MCID 0; the text of its data,
// made a stream by TaggedDoc). The page is 3.
std::vector<std::string> Tagged()
{
    // Entry i of this vector becomes object 4 + i, and the extra objects of TaggedDoc continue
    // from 8. The four refer to each other by these fixed numbers, so inserting an entry would
    // shift every reference in the tests.
    return {"<< /Type /StructTreeRoot /K [5 0 R] /ParentTree 6 0 R >>",
            "<< /Type /StructElem /S /P /P 4 0 R /Pg 3 0 R /K 0 >>", "<< /Nums [0 [5 0 R]] >>",
            "/P <</MCID 0>> BDC EMC"};
}

// The sound chain starts here: StructParents 0 selects key 0 in the Nums of object 6, whose value
// is the array [5 0 R]; MCID 0 in the content picks index 0 of that array, element 5; and the K of
// element 5 lists the integer 0, with Pg naming this page. Most cases break one link of this
// chain.
std::string const c_taggedPage = "/StructParents 0 /Contents 7 0 R /Resources << >>";

// One text replacement in one object, made by Edit. Valid numbers are 3 and those from 4 up to the
// last extra object; TaggedDoc uses nObject - 4 as an index without checking it.
struct SEdit {
    int nObject; // 3 the page, 4 and up the objects of Tagged()
    std::string from;
    std::string to;
};

// Builds the document from Tagged() with the edits applied in the given order, so a later edit of
// the same object works on the result of an earlier one. The catalog text can be replaced, in
// which case the caller has to repeat the StructTreeRoot and MarkInfo entries to keep the file
// tagged.
std::string TaggedDoc(std::vector<SEdit> const& edits, std::vector<std::string> const& extra = {},
                      std::string const& catalog = "/StructTreeRoot 4 0 R /MarkInfo << /Marked true >>")
{
    std::vector<std::string> objects = Tagged();
    // The extra objects are appended before the edits run, which makes them editable under their
    // numbers from 8 on.
    objects.insert(objects.end(), extra.begin(), extra.end());
    std::string page = c_taggedPage;
    for (SEdit const& e : edits) {
        if (e.nObject == 3)
            page = Edit(page, e.from, e.to);
        else
            objects[e.nObject - 4] = Edit(objects[e.nObject - 4], e.from, e.to);
    }
    // The content is edited as text and made a stream afterwards.
    objects[3] = Stream("", objects[3]);
    return Doc(catalog, objects, page);
}

} // namespace

TEST(PdfValidatorStruct, TreeCases)
{
    // The cases run outside strict mode, where the sound document gets neither flag, so flag 4 is
    // expected nowhere in this table. Flag 2 goes with the faults in Pg and with a root that lacks
    // its Type; a wrong or missing P, or a child of the wrong kind, gives a finding without it.
    struct SCase {
        char const* szName;
        std::vector<SEdit> edits;
        std::vector<std::string> extra; // from 8
        std::vector<std::string> findings;
        int nFlags; // tagging flags 2 and 4
    } const cases[] = {
        {"sound", {}, {}, {}, 0},
        {"K a single dictionary", {{4, "/K [5 0 R]", "/K << /Type /StructElem /S /P /P 4 0 R /Pg 3 0 R /K 0 >>"}},
         {}, {}, 0},
        {"P missing", {{5, "/P 4 0 R ", ""}}, {}, {Missing("P")}, 0},
        {"P another object", {{5, "/P 4 0 R", "/P 3 0 R"}}, {}, {KeyValue("P", "3 0 R", "4 0 R")}, 0},
        {"Pg not a page", {{5, "/Pg 3 0 R", "/Pg 6 0 R"}}, {}, {WrongType("Pg", "page")}, 2},
        {"Pg outside the page tree", {{5, "/Pg 3 0 R", "/Pg 8 0 R"}}, {"<< /Type /Page /MediaBox [0 0 9 9] >>"},
         {WrongType("Pg", "page")}, 2},
        {"MCR without any Pg", {{5, "/Pg 3 0 R /K 0", "/K << /Type /MCR /MCID 0 >>"}}, {}, {Missing("Pg")}, 2},
        {"MCR takes the element's Pg", {{5, "/K 0", "/K << /Type /MCR /MCID 0 >>"}}, {}, {}, 0},
        {"MCR with a bad Pg", {{5, "/K 0", "/K << /Type /MCR /MCID 0 /Pg 8 0 R >>"}},
         {"<< /Type /Page /MediaBox [0 0 9 9] >>"}, {WrongType("Pg", "page")}, 2},
        {"OBJR without any Pg", {{5, "/Pg 3 0 R /K 0", "/K [<< /Type /OBJR /Obj 6 0 R >>]"}}, {}, {Missing("Pg")}, 2},
        {"child of another Type", {{5, "/K 0", "/K [0 << /Type /Foo >>]"}}, {},
         {KeyValue("Type", "Foo", "StructElem, MCR or OBJR")}, 0},
        {"child a string", {{5, "/K 0", "/K [(x) 0]"}}, {}, {WrongType("K", "dictionary of integer")}, 0},
        {"nested element", {{5, "/K 0", "/K [8 0 R]"}}, {"<< /S /Span /P 5 0 R /Pg 3 0 R /K 0 >>"}, {}, 0},
        {"nested element with the root as P", {{5, "/K 0", "/K [8 0 R]"}}, {"<< /S /Span /P 4 0 R /K 0 >>"},
         {KeyValue("P", "4 0 R", "5 0 R")}, 0},
        {"element its own kid", {{5, "/K 0", "/K [5 0 R 0]"}}, {}, {}, 0},
        {"root without Type", {{4, "/Type /StructTreeRoot ", ""}}, {}, {Missing("Type")}, 2},
    };
    for (SCase const& c : cases) {
        CStructSetup setup(TaggedDoc(c.edits, c.extra));
        setup.Run(ePDFA2b);
        CStructValidator const& v = setup.m_validator;
        EXPECT_EQ(setup.Findings(), Sorted(c.findings)) << c.szName << "\n" << v.Dump();
        // The mask 6 keeps the two bits 2 and 4; other tagging flags may be set without failing
        // the case.
        EXPECT_EQ(v.GetTaggingFlags() & 6, c.nFlags) << c.szName;
        // Faulty elements still leave the document tagged. It takes a tree without any element to
        // undo that, as EmptyTreeLeavesTheDocumentUntagged shows.
        EXPECT_TRUE(v.m_bTagged) << c.szName;
        EXPECT_TRUE(v.Called("OnStructTreeRoot"));
    }
}

// Checked elements are flagged 0x20000, with 0x40000 when their ActualText is a string;
// their AF goes to the associated-file check.
TEST(PdfValidatorStruct, ElementFlagsAndAssociatedFiles)
{
    // The extra entry is put behind the K of element 5. The flags add up: a string as ActualText
    // gives 0x20000 + 0x40000 = 0x60000, while a name as ActualText leaves 0x20000, as if the
    // entry were absent.
    struct SCase {
        char const* szExtra;
        int nFlags;
        int nAF;
    } const cases[] = {
        {"", 0x20000, 0},
        {"/ActualText (x)", 0x60000, 0},
        {"/ActualText /x", 0x20000, 0},
        {"/AF [<< /Type /Filespec /F (a.txt) >>]", 0x20000, 1},
    };
    for (SCase const& c : cases) {
        CStructSetup setup(TaggedDoc({{5, "/K 0", std::string("/K 0 ") + c.szExtra}}));
        setup.Run(ePDFA3b);
        CStructValidator const& v = setup.m_validator;
        EXPECT_EQ(v.ObjFlagOf(5) & 0x60000, c.nFlags) << c.szExtra;
        EXPECT_EQ(v.m_nAF, c.nAF) << c.szExtra;
        // The root is object 4 and is no element itself, so neither bit may appear on it.
        EXPECT_EQ(v.ObjFlagOf(4) & 0x60000, 0) << c.szExtra;
    }
}

// Each element is checked once: a kid listed under two parents keeps the P of its first
// (breadth-first) visit, and a cycle ends after every element was seen once.
TEST(PdfValidatorStruct, SharedKidsAndCyclesAreWalkedOnce)
{
    // 5 (P) and 8 (Sect) under the root; 9 under both, its P names 8: the first visit
    // comes from 5, one level before 8's children.
    CStructSetup shared(TaggedDoc({{4, "/K [5 0 R]", "/K [5 0 R 8 0 R]"}, {5, "/K 0", "/K [0 9 0 R]"}},
                                  {"<< /S /Sect /P 4 0 R /K [9 0 R] >>", "<< /S /Span /P 8 0 R /Pg 3 0 R >>"}));
    shared.Run(ePDFA2b);
    // The order shows the walk is breadth-first: the kids of the root, 5 and 8, come before 9,
    // whereas a depth-first walk would give 5, 9, 8. Because 5 stands ahead of 8, object 9 is
    // first reached from 5, and its P of 8 0 R is then reported as wrong.
    EXPECT_EQ(shared.m_validator.m_elements, (std::vector<int>{5, 8, 9}));
    EXPECT_EQ(shared.Findings(), std::vector<std::string>{KeyValue("P", "8 0 R", "5 0 R")})
        << shared.m_validator.Dump();

    // 5 -> 8 -> 9 -> 5.
    CStructSetup cycle(TaggedDoc({{5, "/K 0", "/K [0 8 0 R]"}},
                                 {"<< /S /Div /P 5 0 R /K [9 0 R] >>", "<< /S /Div /P 8 0 R /K [5 0 R] >>"}));
    cycle.Run(ePDFA2b);
    EXPECT_EQ(cycle.m_validator.m_elements, (std::vector<int>{5, 8, 9}));
    // Reaching 5 a second time, from 9, must not check it again: its P names the root 4 and would
    // then be reported as differing from 9.
    EXPECT_EQ(cycle.Findings(), std::vector<std::string>{}) << cycle.m_validator.Dump();
}

TEST(PdfValidatorStruct, EmptyTreeLeavesTheDocumentUntagged)
{
    // An empty array, no K at all, and a K that is neither a dictionary nor an array. Element 5
    // stays in the file and the parent tree still names it, but nothing leads to it from the root.
    for (char const* szK : {"/K []", "", "/K 5"}) {
        CStructSetup setup(TaggedDoc({{4, "/K [5 0 R]", szK}}));
        // Strict mode is used because the parent-tree findings are left out without it; the empty
        // list of findings would otherwise prove nothing about the page's StructParents.
        setup.Run(ePDFA2b, true);
        CStructValidator const& v = setup.m_validator;
        EXPECT_FALSE(v.m_bTagged) << szK;
        EXPECT_TRUE(v.m_elements.empty()) << szK;
        EXPECT_EQ(v.ObjFlagOf(5) & CValidator::eObjFlagStructElem, 0) << szK;
        // Untagged: the page's StructParents is not looked up.
        EXPECT_EQ(setup.Findings(), std::vector<std::string>{}) << szK << "\n" << v.Dump();
    }
}

// A chain below the root: children of the root have depth 0, so n elements reach n - 1.
TEST(PdfValidatorStruct, DepthAbove400IsReportedInStrictModeOnly)
{
    // The limit lies between the first two rows: 401 elements reach depth 400 and pass, 402 reach
    // depth 401 and are reported. The row with 5000 expects a single finding too, so the depth is
    // reported once for the tree and not per element beyond the limit.
    struct SCase {
        int nElements;
        bool bStrict;
        int nFindings;
    } const cases[] = {{401, true, 0}, {402, true, 1}, {402, false, 0}, {5000, true, 1}};
    for (SCase const& c : cases) {
        std::vector<std::string> extra;
        for (int i = 0; i < c.nElements; ++i) {
            int const n = 8 + i;
            // Element i is object 8 + i. The first has the root as its parent, the others the
            // object before them, and the last gets no K, which ends the chain. With 402 elements
            // the objects run from 8 to 409. The P entries have to be right, or a correct walk
            // would report each of them.
            std::string const parent = i == 0 ? "4" : std::to_string(n - 1);
            std::string const kid = i + 1 < c.nElements ? " /K [" + std::to_string(n + 1) + " 0 R]" : "";
            extra.push_back("<< /S /Div /P " + parent + " 0 R" + kid + " >>");
        }
        CStructSetup setup(TaggedDoc({{4, "/K [5 0 R]", "/K [5 0 R 8 0 R]"}}, extra));
        setup.Run(ePDFA2b, c.bStrict);
        CStructValidator const& v = setup.m_validator;
        EXPECT_EQ(v.Count(c_errDepth), c.nFindings) << c.nElements << (c.bStrict ? " strict" : "");
        if (c.nFindings) {
            auto const* p = v.Record(c_errDepth);
            ASSERT_NE(p, nullptr);
            // The message names the deepest level reached, not the first one beyond the limit:
            // 5000 elements give 4999.
            EXPECT_EQ(vorlex_test::A(p->m_szMessage),
                      "Unsupported structure tree nesting depth " + std::to_string(c.nElements - 1) + ".");
            EXPECT_NE(v.GetTaggingFlags() & 2, 0);
        }
        // The chain plus element 5, which remains a kid of the root. Equality shows that the walk
        // goes on to the end of the chain even after the limit is passed.
        EXPECT_EQ(static_cast<int>(v.m_elements.size()), c.nElements + 1);
    }
}

TEST(PdfValidatorStruct, LevelATypesAndRoleMap)
{
    // Findings name the type the element itself states, not the name at which its RoleMap chain
    // ended: A mapped to B mapped back to A is reported as A. Head mapped to THead passes under
    // part 2 and fails under part 1, because THead came with PDF 1.5 while part 1 is based on PDF
    // 1.4.
    struct SCase {
        char const* szName;
        TPDFCompliance compliance;
        std::string element; // replaces "/Type /StructElem /S /P"
        std::string roleMap;
        std::vector<std::string> findings;
    } const cases[] = {
        {"standard", ePDFA2a, "/Type /StructElem /S /P", "", {}},
        {"custom", ePDFA2a, "/S /Custom", "", {LevelA("S", "Custom", "a standard type")}},
        {"custom mapped", ePDFA2a, "/S /Custom", "/RoleMap << /Custom /P >>", {}},
        {"chain to P", ePDFA2a, "/S /A", "/RoleMap << /A /B /B /P >>", {}},
        {"chain cycle", ePDFA2a, "/S /A", "/RoleMap << /A /B /B /A >>", {LevelA("S", "A", "a standard type")}},
        {"chain to a non-name", ePDFA2a, "/S /A", "/RoleMap << /A /B /B 3 >>", {LevelA("S", "A", "a standard type")}},
        {"THead under part 2", ePDFA2a, "/S /Head", "/RoleMap << /Head /THead >>", {}},
        {"THead under part 1", ePDFA1a, "/Type /StructElem /S /Head", "/RoleMap << /Head /THead >>",
         {LevelA("S", "Head", "a standard type")}},
        // Type is optional in an element; only a Type naming another kind is a finding.
        {"part 1 without Type", ePDFA1a, "/S /P", "", {}},
        {"part 1 other Type", ePDFA1a, "/Type /Elem /S /P", "",
         {LevelA("Type", "Elem", "StructElem"), KeyValue("Type", "Elem", "StructElem")}},
        {"part 2 without Type", ePDFA2a, "/S /P", "", {}},
        {"level b", ePDFA2b, "/S /Custom", "", {}},
        {"S missing", ePDFA2a, "", "", {LevelA("S", "missing", "a standard type"), Missing("S")}},
        // The message's non-ASCII units show as "?" here; the text itself is checked below.
        {"UTF-8 name", ePDFA2a, "/S /Stra#C3#9Fe", "", {LevelA("S", "Stra?e", "a standard type")}},
    };
    for (SCase const& c : cases) {
        // An empty replacement removes Type and S together, which is how the case "S missing" is
        // made. The P entry that follows is kept, so no finding about the parent is mixed in.
        std::vector<SEdit> edits = {{5, "/Type /StructElem /S /P", c.element}};
        if (!c.roleMap.empty())
            edits.push_back({4, "/ParentTree", c.roleMap + " /ParentTree"});
        CStructSetup setup(TaggedDoc(edits));
        setup.Run(c.compliance);
        CStructValidator const& v = setup.m_validator;
        std::vector<std::string> got;
        // Keeps the findings about S and Type. The space after the key is part of the search text;
        // without it "key S" would also match StructParents.
        for (std::string const& f : setup.Findings())
            if (f.find("key S ") != std::string::npos || f.find("key Type ") != std::string::npos)
                got.push_back(f);
        EXPECT_EQ(got, Sorted(c.findings)) << c.szName << "\n" << v.Dump();
        if (std::string(c.szName) == "UTF-8 name") {
            auto const* p = v.Record(c_errLevelA);
            ASSERT_NE(p, nullptr);
            // The name escapes #C3#9F are the two UTF-8 bytes of one character, which has to
            // arrive as that character in the message. The literal is split before the "e" because
            // a hexadecimal escape takes in as many hex digits as follow, and "\x9Fe" would be
            // read as one escape.
            EXPECT_EQ(vorlex_test::Utf8(p->m_szMessage),
                      "The value of the key S is Stra\xC3\x9F" "e but must be a standard type.");
        }
    }
}

// A language the file states at level a: empty, or a primary tag of letters with subtags
// of letters and digits (1 to 8 each), hyphen-separated.
TEST(PdfValidatorStruct, LanguagesAtLevelA)
{
    // A row is run in four places, and the verdict must be the same in all of them. The limits are
    // met from both sides: "english-language" has parts of 7 and 8 letters and passes, "languages"
    // has 9 and fails. "e1" fails because the primary tag takes letters alone, and "de-419" passes
    // under part 2 but not under part 1.
    struct SCase {
        char const* szLang;
        TPDFCompliance compliance;
        char const* szReported; // the value in the finding, or null for none
    } const cases[] = {
        {"(en)", ePDFA1a, nullptr},
        {"(en-US)", ePDFA2a, nullptr},
        {"(de-CH-1996)", ePDFA2a, nullptr},
        {"(i-klingon)", ePDFA1a, nullptr},
        {"()", ePDFA1a, nullptr},
        {"<FEFF0065006E002D00470042>", ePDFA2a, nullptr}, // UTF-16 "en-GB"
        {"(en_US)", ePDFA1a, "en_US"},
        {"(en-)", ePDFA2a, "en-"},
        {"(-en)", ePDFA2a, "-en"},
        {"(english-language)", ePDFA2a, nullptr},
        {"(languages)", ePDFA2a, "languages"},
        {"(en-abcdefghi)", ePDFA2a, "en-abcdefghi"},
        {"(e1)", ePDFA2a, "e1"},
        {"(en US)", ePDFA3a, "en US"},
        {"(15-HR)", ePDFA2a, "15-HR"},
        {"(-BG)", ePDFA1a, "-BG"},
        {"(en/GB)", ePDFA2a, "en/GB"},
        // Tags of letters and digits that parse under neither RFC 3066 nor BCP 47.
        {"(en-12)", ePDFA1a, "en-12"},
        {"(en-12)", ePDFA2a, "en-12"},
        {"(en-1)", ePDFA2a, "en-1"},
        {"(en-x)", ePDFA1a, "en-x"},
        {"(e)", ePDFA2a, "e"},
        {"(en-GB-x)", ePDFA1a, "en-GB-x"},
        {"(en-GB-x)", ePDFA3a, "en-GB-x"},
        {"(de-419-419)", ePDFA2a, "de-419-419"},
        // Each part by its own rules: a region of digits is BCP 47's, "i-" any tag of RFC 3066.
        {"(de-419)", ePDFA2a, nullptr},
        {"(de-419)", ePDFA1a, "de-419"},
        {"(i-cherokee)", ePDFA1a, nullptr},
        {"(zh-Hant-TW)", ePDFA2a, nullptr},
        {"(en-a-bbb-x-a)", ePDFA3a, nullptr},
        // Only level a asks for the logical structure.
        {"(en_US)", ePDFA2b, nullptr},
        {"(en_US)", ePDFA1b, nullptr},
    };
    // Every place a Lang is stated: a structure element, the catalog, a marked-content
    // property list in the content (with and without an MCID).
    enum TPlace { eElement, eCatalog, eMarkedContent, eSpan };
    for (SCase const& c : cases) {
        // A failed expectation prints the place as a number: 0 the element, 1 the catalog, 2 the
        // property list with the MCID, 3 the Span without one.
        for (TPlace const place : {eElement, eCatalog, eMarkedContent, eSpan}) {
            std::string const lang = std::string("/Lang ") + c.szLang;
            std::string catalog = "/StructTreeRoot 4 0 R /MarkInfo << /Marked true >>";
            std::vector<SEdit> edits;
            // The edit of each place keeps the document soundly tagged. In the last branch the
            // Span is nested inside the sequence with MCID 0, so the content still refers to its
            // element and the two EMC operators balance.
            if (place == eElement)
                edits.push_back({5, "/Type /StructElem /S /P", "/Type /StructElem /S /P " + lang});
            else if (place == eCatalog)
                catalog += " " + lang;
            else if (place == eMarkedContent)
                edits.push_back({7, "/P <</MCID 0>> BDC EMC", "/P <</MCID 0 " + lang + ">> BDC EMC"});
            else
                edits.push_back({7, "/P <</MCID 0>> BDC EMC", "/P <</MCID 0>> BDC /Span <<" + lang + ">> BDC EMC EMC"});
            CStructSetup setup(TaggedDoc(edits, {}, catalog));
            setup.Run(c.compliance);
            std::vector<std::string> got;
            for (std::string const& f : setup.Findings())
                if (f.find("key Lang ") != std::string::npos)
                    got.push_back(f);
            // A list of exactly one text, so a language that is reported twice, say by two checks
            // reading the same entry, fails as well as one that is missed.
            std::vector<std::string> const expected =
                c.szReported ? std::vector<std::string>{LevelA("Lang", c.szReported, "a language identifier")}
                             : std::vector<std::string>{};
            EXPECT_EQ(got, expected) << c.szLang << " in place " << place << "\n" << setup.m_validator.Dump();
        }
    }
}

TEST(PdfValidatorStruct, LangOfAnotherTypeIsNamedAtEveryLevel)
{
    // A Lang that is no string: the catalog's and the element's by their dictionary's
    // schema, the marked-content list's by the language check; at every level.
    struct SCase {
        // The values are a name, an integer and a dictionary. Their type name appears in the
        // findings for the catalog and the element, while the finding for marked content names the
        // type it requires and is the same for all three.
        char const* szValue;
        char const* szType;
    } const cases[] = {{"/en", "name"}, {"12", "integer"}, {"<< >>", "dictionary"}};
    enum TPlace { eElement, eCatalog, eMarkedContent };
    for (auto const& c : cases) {
        for (TPlace const place : {eElement, eCatalog, eMarkedContent}) {
            // Level b is included on purpose of the comparison with LanguagesAtLevelA: a malformed
            // string passes there, but a value of the wrong type is reported at both levels.
            for (TPDFCompliance const compliance : {ePDFA1a, ePDFA1b, ePDFA2a, ePDFA2b, ePDFA3b}) {
                std::string const lang = std::string("/Lang ") + c.szValue;
                std::string catalog = "/StructTreeRoot 4 0 R /MarkInfo << /Marked true >>";
                std::vector<SEdit> edits;
                if (place == eElement)
                    edits.push_back({5, "/Type /StructElem /S /P", "/Type /StructElem /S /P " + lang});
                else if (place == eCatalog)
                    catalog += " " + lang;
                else
                    edits.push_back({7, "/P <</MCID 0>> BDC EMC", "/P <</MCID 0 " + lang + ">> BDC EMC"});
                CStructSetup setup(TaggedDoc(edits, {}, catalog));
                setup.Run(compliance);
                std::vector<std::string> got;
                // The validator is asked directly because 0x8041060D is not among c_structCodes;
                // Findings() of the setup would miss two of the three places.
                for (std::string const& f : setup.m_validator.Findings({0x80410603u, 0x8041060Du}))
                    if (f.find("key Lang ") != std::string::npos)
                        got.push_back(f);
                std::string const expected =
                    place == eMarkedContent
                        ? "0x80410603 The value of the key Lang must be of type text string."
                        : std::string("0x8041060D The value of the key Lang must not be of type ") + c.szType + ".";
                EXPECT_EQ(got, std::vector<std::string>{expected})
                    << c.szValue << " in place " << place << " at " << std::hex << compliance << "\n"
                    << setup.m_validator.Dump();
            }
        }
    }
}

// The verdicts by name through MapsToStandardStructType: every name of a RoleMap chain
// gets its chain's verdict, later lookups read the map, and GetStructTypes moves it out.
TEST(PdfValidatorStruct, StructureTypeMap)
{
    // Custom reaches P and is standard; Loop and Loop2 map to each other and end nowhere; Bad maps
    // to something that is no name. Head depends on the part, since its target THead is newer than
    // PDF 1.4.
    std::string const roleMap = "/RoleMap << /Custom /P /Loop /Loop2 /Loop2 /Loop /Head /THead /Bad 5 >>";
    struct SCase {
        TPDFCompliance compliance;
        std::vector<std::pair<std::string, long>> expected;
    } const cases[] = {
        {ePDFA2b,
         {{"Custom", 1}, {"P", 1}, {"Loop", 2}, {"Loop2", 2}, {"Head", 1}, {"THead", 1}, {"Bad", 2}, {"Figure", 1},
          {"Foo", 2}, {"span", 2}}},
        {ePDFA1b,
         {{"Custom", 1}, {"P", 1}, {"Loop", 2}, {"Loop2", 2}, {"Head", 2}, {"THead", 2}, {"Bad", 2}, {"Figure", 1},
          {"Foo", 2}, {"span", 2}}},
    };
    for (SCase const& c : cases) {
        CStructSetup setup(TaggedDoc({{4, "/ParentTree", roleMap + " /ParentTree"}}));
        // Opened but not validated: the lookups below need just the open document, and the map
        // then holds nothing but what they put there.
        ASSERT_TRUE(setup.m_validator.Open(setup.m_pStream.get(), CTextString(""), c.compliance));
        CStructValidator& v = setup.m_validator;
        // In the expected lists 1 means the name leads to a standard type and 2 that it does not.
        // The lookup of Custom settles P along with it, so the next one already finds its answer
        // in the map. Names are compared with their case, so span is not Span.
        for (auto const& e : c.expected)
            EXPECT_EQ(v.MapsToStandardStructType(e.first.c_str()), e.second == 1) << e.first;
        // A null name is answered with false and must leave no entry, or the count of 10 checked
        // below would be off.
        EXPECT_FALSE(v.MapsToStandardStructType(nullptr));
        RUV::CPtrMap<char*, long> types;
        v.GetStructTypes(types);
        EXPECT_EQ(types.GetCount(), static_cast<int>(c.expected.size()));
        for (auto const& e : c.expected)
            EXPECT_EQ(types.GetEntry(e.first.c_str()), e.second) << e.first;
        // The first GetStructTypes emptied the validator's map, so a second one has nothing left
        // to hand out.
        RUV::CPtrMap<char*, long> again;
        v.GetStructTypes(again);
        EXPECT_EQ(again.GetCount(), 0);
    }
}

// A RoleMap of 20,000 names in one chain is followed once, not once per name.
TEST(PdfValidatorStruct, LongRoleMapChainEnds)
{
    std::string roleMap = "/RoleMap <<";
    int const nNames = 20000;
    // R0 maps to R1, R1 to R2 and so on, and the last name, R19999, maps to P. The chain is long
    // enough that following it anew for each of its names would take about 200 million steps.
    for (int i = 0; i < nNames; ++i)
        roleMap += " /R" + std::to_string(i) + " /" + (i + 1 < nNames ? "R" + std::to_string(i + 1) : std::string("P"));
    roleMap += " >>";
    CStructSetup setup(TaggedDoc({{4, "/ParentTree", roleMap + " /ParentTree"}, {5, "/S /P", "/S /R0"}}));
    setup.Run(ePDFA2a, false, true);
    RUV::CPtrMap<char*, long> types;
    setup.m_validator.GetStructTypes(types);
    // Element 5 uses R0 and no other name of the chain, so the map gets all its entries from that
    // one lookup: the 20,000 names and the P at the end, 20,001 together.
    EXPECT_EQ(types.GetCount(), nNames + 1);
    EXPECT_EQ(types.GetEntry("R0"), 1);
    EXPECT_EQ(types.GetEntry("R19999"), 1);
    EXPECT_EQ(setup.Findings(), std::vector<std::string>{}) << setup.m_validator.Dump();
}

// Prepare to convert fills the map outside level A too; the validation's own types stay
// until they are moved out.
TEST(PdfValidatorStruct, PrepareToConvertFillsTheTypeMap)
{
    CStructSetup setup(TaggedDoc({{5, "/S /P", "/S /Custom"}}));
    // Level b does not report a nonstandard type, yet with prepare to convert the type is still
    // looked up and kept with the verdict 2.
    setup.Run(ePDFA2b, false, true);
    RUV::CPtrMap<char*, long> types;
    setup.m_validator.GetStructTypes(types);
    EXPECT_EQ(types.GetCount(), 1);
    EXPECT_EQ(types.GetEntry("Custom"), 2);

    CStructSetup plain(TaggedDoc({{5, "/S /P", "/S /Custom"}}));
    plain.Run(ePDFA2b);
    // The map still holds Custom from the first half when it is passed in again. The count of 0
    // therefore shows two things: no type was looked up in a plain level b run, and GetStructTypes
    // replaces the contents of its argument instead of adding to them.
    plain.m_validator.GetStructTypes(types);
    EXPECT_EQ(types.GetCount(), 0);
}

TEST(PdfValidatorStruct, ParentTreeAndMCIDs)
{
    // The rows take the chain from the page to its element apart link by link. MCID 3 has no slot
    // in an array of one entry, and a null at index 0 is as invalid as an index outside it. An
    // MCID on an Artifact is not looked up, which leaves StructParents without a reference. An
    // entry that is the element itself instead of an array is reported, yet still matches and sets
    // flag 4.
    struct SCase {
        char const* szName;
        std::vector<SEdit> edits;
        std::vector<std::string> extra; // from 8
        bool bStrict;
        std::vector<std::string> findings;
        int nFlags;
    } const cases[] = {
        {"matched", {}, {}, true, {}, 4},
        {"matched outside strict mode", {}, {}, false, {}, 0},
        {"MCID not among the kids", {{5, "/K 0", "/K 1"}}, {}, true, {NoMCIDChild(0), c_unmatched}, 2},
        {"MCID not among the kids, not strict", {{5, "/K 0", "/K 1"}}, {}, false, {}, 0},
        {"MCR child", {{5, "/K 0", "/K << /Type /MCR /MCID 0 >>"}}, {}, true, {}, 4},
        {"MCR of a form stream", {{5, "/K 0", "/K << /Type /MCR /MCID 0 /Stm 7 0 R >>"}}, {}, true,
         {NoMCIDChild(0), c_unmatched}, 2},
        {"MCR on another page", {{5, "/K 0", "/K << /Type /MCR /MCID 0 /Pg 8 0 R >>"}},
         {"<< /Type /Page /MediaBox [0 0 9 9] >>"}, true,
         {NoMCIDChild(0), c_unmatched, WrongType("Pg", "page")}, 2},
        {"MCID beyond the array", {{7, "/MCID 0", "/MCID 3"}}, {}, true, {InvalidMCID(3), c_unmatched}, 2},
        {"negative MCID", {{7, "/MCID 0", "/MCID -1"}}, {}, true, {InvalidMCID(-1), c_unmatched}, 2},
        {"hole in the array", {{6, "[5 0 R]", "[null]"}}, {}, true, {InvalidMCID(0), c_unmatched}, 0},
        {"entry not an element", {{6, "[5 0 R]", "[8 0 R]"}}, {"<< /S /P /Pg 3 0 R /K 0 >>"}, true,
         {c_notElement, c_unmatched}, 2},
        {"no StructParents", {{3, "/StructParents 0 ", ""}}, {}, true, {}, 0},
        {"key not in the tree", {{3, "/StructParents 0", "/StructParents 5"}}, {}, true,
         {Hex(c_errParentTreeKey) + " The key 5 for the ParentTree is invalid."}, 0},
        {"key not in the tree, not strict", {{3, "/StructParents 0", "/StructParents 5"}}, {}, false, {}, 0},
        {"entry a dictionary", {{6, "[5 0 R]", "5 0 R"}}, {}, true, {ParentTreeType("0 in ParentTree", "array")}, 4},
        {"entry an integer", {{6, "[5 0 R]", "7"}}, {}, true, {ParentTreeType("0 in ParentTree", "array")}, 2},
        {"entry an integer, not strict", {{6, "[5 0 R]", "7"}}, {}, false, {}, 2},
        {"artifact MCID", {{7, "/P <</MCID 0>>", "/Artifact <</MCID 0>>"}}, {}, true, {c_unmatched}, 0},
        {"no MCID in the content", {{7, "/P <</MCID 0>> BDC", "/P BMC"}}, {}, true, {c_unmatched}, 0},
        {"named property list", {{7, "/P <</MCID 0>>", "/P /mc0"}, {3, "/Resources << >>",
                                                                      "/Resources << /Properties << /mc0 << /MCID 0 >> >> >>"}},
         {}, true, {}, 4},
    };
    for (SCase const& c : cases) {
        CStructSetup setup(TaggedDoc(c.edits, c.extra));
        // The same fault can be silent outside strict mode: a key missing from the tree gives no
        // finding there. The flags need not follow the findings, as the integer entry sets flag 2
        // in both modes.
        setup.Run(ePDFA2b, c.bStrict);
        CStructValidator const& v = setup.m_validator;
        EXPECT_EQ(setup.Findings(), Sorted(c.findings)) << c.szName << "\n" << v.Dump();
        EXPECT_EQ(v.GetTaggingFlags() & 6, c.nFlags) << c.szName;
    }
}

// Level A in strict mode needs marked content that the structure tree references.
TEST(PdfValidatorStruct, LevelAWithoutReferencedContent)
{
    CStructSetup matched(TaggedDoc({}));
    matched.Run(ePDFA2a, true);
    EXPECT_EQ(matched.m_validator.Count(c_errNoMarkedContent), 0) << matched.m_validator.Dump();
    // Without StructParents the page has no way to its elements, though the tree itself is sound.
    // ParentTreeAndMCIDs runs the same document at level b and expects no finding, so this one
    // belongs to level A.
    CStructSetup unreferenced(TaggedDoc({{3, "/StructParents 0 ", ""}}));
    unreferenced.Run(ePDFA2a, true);
    EXPECT_EQ(unreferenced.m_validator.Count(c_errNoMarkedContent), 1) << unreferenced.m_validator.Dump();
}

// Content whose parents array finds no MCID gets the content flag for the converter.
TEST(PdfValidatorStruct, UnmatchedContentIsFlaggedForTheConverter)
{
    for (bool bMatched : {true, false}) {
        // Renaming MCID to X keeps the marked sequence and its property list but takes away the
        // number, so the page still has its entry in the parent tree while its content refers to
        // nothing.
        CStructSetup setup(TaggedDoc(bMatched ? std::vector<SEdit>{} : std::vector<SEdit>{{7, "/MCID 0", "/X 0"}}));
        // The third argument turns prepare to convert on. The flag is then expected on the page,
        // object 3, and not on the content stream.
        setup.Run(ePDFA2b, true, true);
        EXPECT_EQ((setup.m_validator.ObjFlagOf(3) & CValidator::eObjFlagContent) != 0, !bMatched);
    }
}

// Annotations and images name their element through StructParent; its OBJR must name
// them on the page being checked.
TEST(PdfValidatorStruct, ObjectReferences)
{
    // 8 a Link element with an OBJR to the annotation 9 (StructParent 1); 10 an image with
    // StructParent 2, 11 its Figure element.
    std::string const annot = "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /F 4 /StructParent 1 >>";
    // One pixel with one component of 8 bits needs exactly one byte of data. The count and
    // character constructor supplies it; a string made from the literal "\0" would be empty.
    std::string const image = Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                     "/BitsPerComponent 8 /StructParent 2",
                                     std::string(1, '\0'));
    // Three keys of the parent tree are in use: 0 for the page content, 1 for the annotation and 2
    // for the image. The finding about a missing child names the element that should have listed
    // the object, here the Link element 8, not the annotation 9. Flag 6 means that this fault set
    // 2 while other references on the page still matched and set 4.
    struct SCase {
        char const* szName;
        std::string link;
        std::string figure;
        std::string nums;
        std::vector<std::string> findings;
        int nFlags;
    } const cases[] = {
        {"sound", "<< /S /Link /P 4 0 R /Pg 3 0 R /K << /Type /OBJR /Obj 9 0 R >> >>",
         "<< /S /Figure /P 4 0 R /Pg 3 0 R /K [<< /Type /OBJR /Obj 10 0 R >>] >>", "1 8 0 R 2 11 0 R", {}, 4},
        {"OBJR names another object", "<< /S /Link /P 4 0 R /Pg 3 0 R /K << /Type /OBJR /Obj 10 0 R >> >>",
         "<< /S /Figure /P 4 0 R /Pg 3 0 R /K [<< /Type /OBJR /Obj 10 0 R >>] >>", "1 8 0 R 2 11 0 R",
         {Hex(c_errNoObjRef) + " The structure element is missing the child for object 8."}, 6},
        {"OBJR on another page", "<< /S /Link /P 4 0 R /Pg 3 0 R /K << /Type /OBJR /Obj 9 0 R /Pg 12 0 R >> >>",
         "<< /S /Figure /P 4 0 R /Pg 3 0 R /K [<< /Type /OBJR /Obj 10 0 R >>] >>", "1 8 0 R 2 11 0 R",
         {Hex(c_errNoObjRef) + " The structure element is missing the child for object 8.", WrongType("Pg", "page")},
         6},
        {"entry an array", "<< /S /Link /P 4 0 R /Pg 3 0 R /K << /Type /OBJR /Obj 9 0 R >> >>",
         "<< /S /Figure /P 4 0 R /Pg 3 0 R /K [<< /Type /OBJR /Obj 10 0 R >>] >>", "1 [8 0 R] 2 11 0 R",
         {ParentTreeType("1 in ParentTree", "dictionary")}, 6},
        {"entry not an element", "<< /S /Link /P 4 0 R /Pg 3 0 R /K << /Type /OBJR /Obj 9 0 R >> >>",
         "<< /S /Figure /P 4 0 R /Pg 3 0 R /K [<< /Type /OBJR /Obj 10 0 R >>] >>", "1 8 0 R 2 6 0 R",
         {c_notElement}, 6},
        {"image key missing", "<< /S /Link /P 4 0 R /Pg 3 0 R /K << /Type /OBJR /Obj 9 0 R >> >>",
         "<< /S /Figure /P 4 0 R /Pg 3 0 R /K [<< /Type /OBJR /Obj 10 0 R >>] >>", "1 8 0 R",
         {Hex(c_errParentTreeKey) + " The key 2 for the ParentTree is invalid."}, 4},
    };
    for (SCase const& c : cases) {
        // The extra objects get the numbers 8 to 12: the Link element, the annotation, the image,
        // the Figure element and a page that is not in the page tree. This last one is why Pg 12 0
        // R brings a finding about Pg as well. The case's entries go behind key 0, in ascending
        // order of the keys, and the image is drawn after EMC, outside any marked content, so it
        // depends on its own StructParent.
        CStructSetup setup(TaggedDoc({{4, "/K [5 0 R]", "/K [5 0 R 8 0 R 11 0 R]"},
                                      {6, "[5 0 R]", "[5 0 R] " + c.nums},
                                      {7, "EMC", "EMC q 1 0 0 1 0 0 cm /Im Do Q"},
                                      {3, "/Resources << >>", "/Resources << /XObject << /Im 10 0 R >> >> /Annots [9 0 R]"}},
                                     {c.link, annot, image, c.figure, "<< /Type /Page >>"}));
        setup.Run(ePDFA2b, true);
        CStructValidator const& v = setup.m_validator;
        EXPECT_EQ(setup.Findings(), Sorted(c.findings)) << c.szName << "\n" << v.Dump();
        EXPECT_EQ(v.GetTaggingFlags() & 6, c.nFlags) << c.szName;
    }
}

// A form XObject with StructParents has MCIDs of its own (MCRs naming the form as Stm);
// one with StructParent belongs to one element and may not mark MCIDs.
TEST(PdfValidatorStruct, FormXObjects)
{
    // The form uses MCID 0 just as the page does. The two do not collide, since the form has key 1
    // of the parent tree and the page key 0, and so each number is looked up in the array of its
    // own stream.
    std::string const form = Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /StructParents 1",
                                    "/P <</MCID 0>> BDC EMC");
    std::string const single = Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /StructParent 1",
                                      "/P <</MCID 0>> BDC EMC");
    // An integer in K stands for content of the page itself, so it does not match MCID 0 of the
    // form even though the number is equal. The flags of that case are 6 because the page's own
    // MCID still matches element 5.
    struct SCase {
        char const* szName;
        std::string form;
        std::string element;
        std::string entry;
        std::vector<std::string> findings;
        int nFlags;
    } const cases[] = {
        {"MCR naming the form", form, "<< /S /P /P 4 0 R /Pg 3 0 R /K << /Type /MCR /MCID 0 /Stm 8 0 R >> >>",
         "[9 0 R]", {}, 4},
        {"integer kid for form content", form, "<< /S /P /P 4 0 R /Pg 3 0 R /K 0 >>", "[9 0 R]",
         {NoMCIDChild(0), c_unmatched}, 6},
        {"StructParent with an MCID", single, "<< /S /P /P 4 0 R /Pg 3 0 R /K << /Type /OBJR /Obj 8 0 R >> >>",
         "9 0 R", {ParentTreeType("in ParentTree", "array for MCID")}, 6},
    };
    for (SCase const& c : cases) {
        // The form becomes object 8 and its element object 9, also a kid of the root so that the
        // walk reaches it. The Do operator added to the page content is needed for the form's
        // content to be examined at all.
        CStructSetup setup(TaggedDoc({{4, "/K [5 0 R]", "/K [5 0 R 9 0 R]"},
                                      {6, "[5 0 R]", "[5 0 R] 1 " + c.entry},
                                      {7, "EMC", "EMC /Fm Do"},
                                      {3, "/Resources << >>", "/Resources << /XObject << /Fm 8 0 R >> >>"}},
                                     {c.form, c.element}));
        setup.Run(ePDFA2b, true);
        CStructValidator const& v = setup.m_validator;
        EXPECT_EQ(setup.Findings(), Sorted(c.findings)) << c.szName << "\n" << v.Dump();
        EXPECT_EQ(v.GetTaggingFlags() & 6, c.nFlags) << c.szName;
    }
}

// An annotation's appearance form with StructParents: its MCRs name the form as Stm and
// the annotation as StmOwn.
TEST(PdfValidatorStruct, AppearanceContentOwner)
{
    // The form is reached through the annotation's AP entry here, as nothing in the page content
    // draws it.
    std::string const form = Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /StructParents 1",
                                    "/P <</MCID 0>> BDC EMC");
    for (bool bOwner : {true, false}) {
        // The right owner is the annotation, object 10. Naming the page instead makes the MCR
        // describe other content, and MCID 0 of the form is left without its child.
        std::string const owner = bOwner ? "10 0 R" : "3 0 R";
        CStructSetup setup(TaggedDoc(
            {{4, "/K [5 0 R]", "/K [5 0 R 9 0 R]"},
             {6, "[5 0 R]", "[5 0 R] 1 [9 0 R]"},
             {3, "/Resources << >>", "/Resources << >> /Annots [10 0 R]"}},
            {form, "<< /S /P /P 4 0 R /Pg 3 0 R /K << /Type /MCR /MCID 0 /Stm 8 0 R /StmOwn " + owner + " >> >>",
             "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 4 /AP << /N 8 0 R >> >>"}));
        setup.Run(ePDFA2b, true);
        CStructValidator const& v = setup.m_validator;
        std::vector<std::string> const expected =
            bOwner ? std::vector<std::string>{} : Sorted({NoMCIDChild(0), c_unmatched});
        EXPECT_EQ(setup.Findings(), expected) << v.Dump();
    }
}

// The Pg checks read the page tree as the file has it: the page checks still find its
// defects afterwards.
TEST(PdfValidatorStruct, PageChecksSeeTheTreeTheFileHas)
{
    // Built by hand since the page must have an unusual Parent. The catalog's page tree, object 2,
    // lists page 3, but the page names object 8 as its parent, a second Pages node that also lists
    // it. For the structure checks the page must still count as one of the document, so the Pg of
    // element 5 is accepted.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 8 0 R /MediaBox [0 0 200 200] /Resources << >> /StructParents 0 /Contents 7 0 R >>"};
    std::vector<std::string> tagged = Tagged();
    // TaggedDoc is not used here, so the content text has to be made a stream by hand before it
    // becomes object 7.
    tagged[3] = Stream("", tagged[3]);
    objects.insert(objects.end(), tagged.begin(), tagged.end());
    objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    CStructSetup setup(pdfdoctest::MakePdf(objects, "1.7", c_id));
    setup.Run(ePDFA2b, true);
    CStructValidator const& v = setup.m_validator;
    EXPECT_EQ(setup.Findings(), std::vector<std::string>{}) << v.Dump();
    EXPECT_EQ(v.GetTaggingFlags() & 6, 4);
    // The defect of the parent link must be reported exactly once: the earlier lookup of pages for
    // Pg may neither repair nor hide it, nor report it a second time. The code is outside
    // c_structCodes, which is why the findings above are empty.
    EXPECT_EQ(v.Count(0x80410405u), 1) << v.Dump();
}

TEST(PdfValidatorStruct, MarkedContentOperators)
{
    std::string nested49, nested50;
    for (int i = 0; i < 49; ++i)
        nested49 += "/A BMC ";
    // The copy has to be taken at this point, while nested49 holds just its 49 opening operators;
    // the loops that follow add as many EMC to each string as it has openings.
    nested50 = nested49 + "/A BMC ";
    for (int i = 0; i < 49; ++i)
        nested49 += "EMC ";
    for (int i = 0; i < 50; ++i)
        nested50 += "EMC ";
    // The stack holds 49 levels, and the fiftieth BMC overflows it in both modes, while an EMC
    // without an opening is reported in strict mode alone. The case with 50 levels expects no
    // underflow, so the last of its EMC operators must not count as unmatched.
    struct SCase {
        char const* szName;
        std::string content;
        TPDFCompliance compliance;
        bool bStrict;
        std::vector<std::string> findings;
        int nOC;
        int nMetadata;
        int nAF;
    } const cases[] = {
        {"49 nested", nested49, ePDFA2b, true, {}, 0, 0, 0},
        {"50 nested", nested50, ePDFA2b, true, {c_overflow}, 0, 0, 0},
        {"50 nested, not strict", nested50, ePDFA2b, false, {c_overflow}, 0, 0, 0},
        {"EMC alone", "EMC", ePDFA2b, true, {c_underflow}, 0, 0, 0},
        {"EMC alone, not strict", "EMC", ePDFA2b, false, {}, 0, 0, 0},
        {"OC by name", "/OC /oc1 BDC EMC", ePDFA2b, false, {}, 1, 0, 0},
        {"metadata in a property list", "/X /md BDC EMC", ePDFA2b, false, {}, 0, 1, 0},
        {"metadata at a point", "/X /md DP", ePDFA2b, false, {}, 0, 1, 0},
        {"AF sequence", "/AF /af BDC EMC", ePDFA3b, false, {}, 0, 0, 1},
        {"AF sequence of other things", "/AF /af2 BDC EMC", ePDFA3b, false, {}, 0, 0, 0},
        {"AF point under part 3", "/AF /af DP", ePDFA3b, false,
         {Hex(c_errProhibitedValue) + " The key AF has a value of a file specification dictionary which is "
                                      "prohibited."},
         0, 0, 0},
        {"AF point under part 2", "/AF /af DP", ePDFA2b, false, {}, 0, 0, 0},
    };
    for (SCase const& c : cases) {
        // Property lists with references are resources (inline ones hold direct objects only).
        std::string const page = "/Contents 4 0 R /Resources << /Properties << /oc1 5 0 R /md << /Metadata 7 0 R >> "
                                 "/af [<< /Type /Filespec /F (a.txt) >>] /af2 [5] >> >>";
        // The catalog text is empty, so the document has no structure tree and the operators are
        // checked on their own. The objects are 4 the content, 5 the optional content group, 6 a
        // dictionary no property list names, and 7 the metadata stream behind /md.
        CStructSetup setup(Doc("", {Stream("", c.content), "<< /Type /OCG /Name (g) >>",
                                    "<< /Type /OCProperties >>", Stream("/Type /Metadata /Subtype /XML", "<x/>")},
                               page));
        setup.Run(c.compliance, c.bStrict);
        CStructValidator const& v = setup.m_validator;
        EXPECT_EQ(setup.Findings(), Sorted(c.findings)) << c.szName << "\n" << v.Dump();
        EXPECT_EQ(v.m_nOC, c.nOC) << c.szName;
        EXPECT_EQ(v.m_nMetadata, c.nMetadata) << c.szName;
        // The hook is reached for an AF sequence whose list holds a file specification. It stays
        // at 0 for a list of other things and for the DP operator, which under part 3 brings a
        // finding instead.
        EXPECT_EQ(v.m_nAF, c.nAF) << c.szName;
    }
}

// Codes shown inside an ActualText span (a Span with ActualText, or an MCID whose element
// has one) do not count as shown for the private-use check of level A.
TEST(PdfValidatorStruct, ActualTextSpansExemptTheUnicodeCheck)
{
    // The CMap sends code 41 to U+0041 and code 43, the letter C, to U+E001, which lies in the
    // private use area from U+E000 to U+F8FF. The test content shows (C), and hexadecimal 43 is
    // the 67 in the message below.
    std::string const toUnicode = Stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                             "/CMapName /T def /CMapType 2 def\n"
                                             "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                             "2 beginbfchar <41> <0041> <43> <E001> endbfchar\n"
                                             "endcmap CMapName currentdict /CMap defineresource pop end end");
    std::string const c_pua = "The Unicode for cid 67 is mapped to the Unicode PUA with no ActualText entry.";
    // One showing outside a span is enough for the finding, even when the same code is also shown
    // inside one. The exemption reaches through nested sequences, ends with the EMC of the span,
    // and needs a string: a number or a name as ActualText exempts nothing.
    struct SCase {
        char const* szName;
        std::string content;
        std::string element; // the element's extra entries
        int nPUA;
    } const cases[] = {
        {"shown", "BT /F1 10 Tf (C) Tj ET", "", 1},
        {"inside a Span", "/Span <</ActualText (c)>> BDC BT /F1 10 Tf (C) Tj ET EMC", "", 0},
        {"nested in a Span", "/Span <</ActualText (c)>> BDC /X BMC BT /F1 10 Tf (C) Tj ET EMC EMC", "", 0},
        {"after the Span", "/Span <</ActualText (c)>> BDC EMC BT /F1 10 Tf (C) Tj ET", "", 1},
        {"Span ActualText no string", "/Span <</ActualText 5>> BDC BT /F1 10 Tf (C) Tj ET EMC", "", 1},
        {"Span without ActualText", "/Span <</Lang (en)>> BDC BT /F1 10 Tf (C) Tj ET EMC", "", 1},
        {"inside and outside", "/Span <</ActualText (c)>> BDC BT /F1 10 Tf (C) Tj ET EMC BT /F1 10 Tf (C) Tj ET",
         "", 1},
        {"element with ActualText", "/P <</MCID 0>> BDC BT /F1 10 Tf (C) Tj ET EMC", "/ActualText (c)", 0},
        {"element without ActualText", "/P <</MCID 0>> BDC BT /F1 10 Tf (C) Tj ET EMC", "", 1},
        {"element ActualText no string", "/P <</MCID 0>> BDC BT /F1 10 Tf (C) Tj ET EMC", "/ActualText /c", 1},
    };
    for (SCase const& c : cases) {
        // Findings about MCIDs depend on strict mode, but the ActualText of an element has to
        // exempt its content in both modes, so each case must give the same answer twice.
        for (bool bStrict : {false, true}) {
            // The font is object 8 and its ToUnicode stream object 9. The case's content replaces
            // that of object 7 entirely, and where it has no MCID other findings may follow; the
            // test looks for the one message and ignores them.
            CStructSetup setup(TaggedDoc(
                {{5, "/K 0", "/K 0 " + c.element},
                 {7, "/P <</MCID 0>> BDC EMC", c.content},
                 {3, "/Resources << >>", "/Resources << /Font << /F1 8 0 R >> >>"}},
                {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode 9 0 R >>",
                 toUnicode}));
            setup.Run(ePDFA2a, bStrict);
            CStructValidator const& v = setup.m_validator;
            EXPECT_EQ(v.RecordOf(c_pua) != nullptr, c.nPUA == 1)
                << c.szName << (bStrict ? " strict" : "") << "\n" << v.Dump();
        }
    }
}

TEST(PdfValidatorStruct, StandardTypeList)
{
    std::set<std::string> const v14 = {
        "Document", "Part",  "Art",   "Sect",  "Div",   "BlockQuote", "Caption", "TOC",       "TOCI",     "Index",
        "NonStruct", "Private", "P",   "H",     "H1",    "H2",         "H3",      "H4",        "H5",       "H6",
        "L",        "LI",    "Lbl",   "LBody", "Table", "TR",         "TH",      "TD",        "Span",     "Quote",
        "Note",     "Reference", "BibEntry", "Code", "Link", "Figure", "Formula", "Form"};
    std::set<std::string> const tr = {"THead", "TBody", "TFoot"};
    std::set<std::string> const span = {"Annot", "Ruby", "Warichu", "RB", "RT", "RP", "WT", "WP"};
    // 38 + 3 + 8 = 49 rows. Together with the lookups of all these names and the strict order
    // checked at the end, equal counts mean that the table holds these types and no others.
    EXPECT_EQ(g_nStdStructTypes, v14.size() + tr.size() + span.size());
    for (auto const* pSet : {&v14, &tr, &span}) {
        // The address of the set tells which group a name belongs to: 0x1400 and no fallback for
        // the first, 0x1500 with TR as fallback for the table sections and Span for the rest. A
        // new type has to go into the set that has its version and fallback.
        for (std::string const& name : *pSet) {
            TStdStructType const* const pRow = CStdStructTypeList::m_instance.GetStdType(name.c_str());
            ASSERT_NE(pRow, nullptr) << name;
            EXPECT_STREQ(pRow->szName, name.c_str());
            EXPECT_EQ(pRow->nMinVersion, pSet == &v14 ? 0x1400u : 0x1500u) << name;
            if (pSet == &v14)
                EXPECT_EQ(pRow->szFallback, nullptr) << name;
            else
                EXPECT_STREQ(pRow->szFallback, pSet == &tr ? "TR" : "Span") << name;
        }
    }
    // Near misses: another case, a name cut short and one with a letter more. A comparison by
    // prefix in the search would let Spa or Spans through.
    for (char const* szName : {"p", "Artifact", "", "Spa", "Spans", "StructElem"})
        EXPECT_EQ(CStdStructTypeList::m_instance.GetStdType(szName), nullptr) << szName;
    EXPECT_EQ(CStdStructTypeList::m_instance.GetStdType(nullptr), nullptr);
    // Runs after the lookups because the list is sorted on lookup and not before. Requiring less
    // than 0 between neighbours, and not 0, also rules out duplicate names.
    for (std::size_t i = 1; i < g_nStdStructTypes; ++i)
        EXPECT_LT(comp_std_struct_type(&g_StdStructTypes[i - 1], &g_StdStructTypes[i]), 0);
}

// The first lookups of several threads at once: one sorts, all find every type.
TEST(PdfValidatorStruct, StandardTypeListIsSortedOnceAcrossThreads)
{
    std::atomic<int> nReady{0};
    std::atomic<int> nWrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&]() {
            ++nReady;
            // Holds the threads back until all eight are running, so that their first lookups fall
            // together. The 8 must equal the number of threads started: with fewer of them this
            // loop would not end.
            while (nReady.load() < 8) {
            }
            for (int round = 0; round < 50; ++round)
                for (char const* szName : {"WP", "Document", "TFoot", "H3", "Form", "Annot"}) {
                    TStdStructType const* const pRow = CStdStructTypeList::m_instance.GetStdType(szName);
                    // Threads just count their misses in an atomic, and the expectation is checked
                    // in the test's own thread once they are done. The null test comes first
                    // because the name of the row is read after it.
                    if (!pRow || std::strcmp(pRow->szName, szName) != 0)
                        ++nWrong;
                }
        });
    }
    // The threads use nReady and nWrong by reference, so they must be finished before the counters
    // are read and go out of scope. Destroying a std::thread that was not joined would also end
    // the program.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(nWrong.load(), 0);
}

// pikepdf-made tagged documents (pdfvalidator_struct_fixtures.py), qpdf --check clean:
// the walk visits the elements poppler's structure listing shows, the sound file has no
// finding of these checks and its content is referenced (flag 4); each broken one has
// the findings of its fault.
TEST(PdfValidatorStructPeers, PikepdfTaggedDocuments)
{
    // The test is skipped, not failed, where a tool is missing. The expected "1\n" includes the
    // newline that print adds.
    if (RunCommand("/usr/bin/python3 -c 'import pikepdf; print(1)' 2>/dev/null") != "1\n" ||
        !vorlex_test::HaveTool("qpdf") || !vorlex_test::HaveTool("pdfinfo"))
        GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf (python3-pikepdf), qpdf and pdfinfo (poppler-utils)";
    std::string const folder = vorlex_test::NewScratchFolder("pdfa-struct-fixtures");
    int nStatus = 0;
    RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfvalidator_struct_fixtures.py") +
                   " " + ShellQuote(folder),
               &nStatus);
    // Stops here if the script failed; otherwise every case below would fail on a file that does
    // not exist.
    ASSERT_EQ(nStatus, 0);
    // Object numbers are pikepdf's: findings are compared with them masked.
    std::string const c_wrongP = KeyValue("P", "# 0 R", "# 0 R");
    struct SCase {
        char const* szFile;
        std::vector<std::string> findings;
        int nFlags;
        bool bListed; // poppler lists every element (it leaves out types it cannot map)
    } const cases[] = {
        {"tagged", {}, 4, true},
        {"wrong_parent", {c_wrongP}, 4, true},
        {"parent_tree_hole", {InvalidMCID(1)}, 4, true},
        {"missing_mcid", {NoMCIDChild(1)}, 6, true},
        {"missing_objr", {Hex(c_errNoObjRef) + " The structure element is missing the child for object #."}, 6, true},
        {"custom_type", {LevelA("S", "Custom", "a standard type")}, 4, false},
        {"rolemap_cycle", {LevelA("S", "Chapter", "a standard type")}, 4, false},
        {"no_parent_tree_key", {Hex(c_errParentTreeKey) + " The key 7 for the ParentTree is invalid."}, 4, true},
        {"shared_child", {c_wrongP}, 4, false},
        {"cycle", {}, 4, false},
    };
    // Turns "12 0 R" and "object 12" into "# 0 R" and "object #". MCIDs and parent-tree keys are
    // left as they are and are still compared. The masking comes after the sorting, which does not
    // matter while a case has at most one finding; with two, the masked texts might no longer be
    // in sorted order.
    auto const masked = [](std::vector<std::string> findings) {
        for (std::string& f : findings) {
            f = std::regex_replace(f, std::regex("[0-9]+ 0 R"), "# 0 R");
            f = std::regex_replace(f, std::regex("object [0-9]+"), "object #");
        }
        return findings;
    };
    for (SCase const& c : cases) {
        std::string const path = folder + "/" + c.szFile + ".pdf";
        // Confirms that the file is sound as a PDF, so that a finding comes from the structure
        // fault put into it and not from a damaged file.
        RunCommand("qpdf --check " + ShellQuote(path) + " >/dev/null 2>&1", &nStatus);
        EXPECT_EQ(nStatus, 0) << "qpdf --check " << c.szFile;
        CStructSetup setup(vorlex_test::ReadFile(path));
        setup.Run(ePDFA2a, true);
        CStructValidator const& v = setup.m_validator;
        EXPECT_EQ(masked(setup.Findings()), Sorted(c.findings)) << c.szFile << "\n" << v.Dump();
        EXPECT_EQ(v.GetTaggingFlags() & 6, c.nFlags) << c.szFile;
        // poppler lists each element once per place in the tree (its "Object n g" lines
        // are OBJR kids); shared kids and cycles it lists per path.
        if (!c.bListed)
            continue;
        // Element lines are counted by leaving out empty lines and those that begin, after their
        // indent, with "Object ". The loop advances past each newline and also takes a last line
        // that has none.
        std::string const listed = RunCommand("pdfinfo -struct " + ShellQuote(path) + " 2>/dev/null");
        int nListed = 0;
        for (std::size_t n = 0; n < listed.size();) {
            std::size_t const end = listed.find('\n', n);
            std::string const line = listed.substr(n, end == std::string::npos ? std::string::npos : end - n);
            std::size_t const first = line.find_first_not_of(' ');
            if (first != std::string::npos && line.compare(first, 7, "Object ") != 0)
                ++nListed;
            n = end == std::string::npos ? listed.size() : end + 1;
        }
        // Holds because m_elements counts an element once, which agrees with poppler's listing as
        // long as no element has two places in the tree. That is why the documents with a shared
        // child or a cycle are not compared.
        EXPECT_EQ(static_cast<int>(v.m_elements.size()), nListed) << c.szFile << "\n" << listed;
    }
}
