// The schema engine against synthetic one-key tables for every flag bit (kinds, typed
// arrays element by element, least element counts, fixed values, directness, required,
// inherited, not recommended, minimum versions as signed 16 bits), the number limits by
// compliance and strict mode, the profile's prohibited filters, ValidateInteger's bound
// on reference chains, the generated tables, and AreEqual with shared sub-objects.
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/pdfa/pdfvalidator_schema.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>

#include "document/pdfdoc_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace PDF;
using pdfdoctest::Array;
using pdfdoctest::Dict;
using pdfdoctest::Int;
using pdfdoctest::Name;
using pdfdoctest::Str;

namespace {

CObjectPtr Real(double d)
{
    return CObjectPtr(new CRealObject(d));
}

CObjectPtr Bool(bool b)
{
    return CObjectPtr(new CBooleanObject(b));
}

// Object numbers of the fixture file.
constexpr int c_nStream = 4;       // << /Length 5 >> "Hello"
// The 11 bytes of /Length are the ten hex digits of "Hello" plus the closing ">". AreEqual
// compares decoded data, so this stream must match object 4 although the stored bytes differ.
constexpr int c_nHexStream = 5;    // the same data through ASCIIHexDecode
constexpr int c_nOtherStream = 6;  // "World"
// Fetched through Obj(), this serves as the indirect dictionary in the directness cases and as the
// reference that AreEqual has to look through.
constexpr int c_nDict = 7;         // << /A 1 >>
// The array's sole element is a reference to the array itself, so a walk that follows references
// without a bound would not end. Object 9 has the same shape under another number, which makes the
// compared pair two distinct objects.
constexpr int c_nCycleA = 8;       // [8 0 R]
constexpr int c_nCycleB = 9;       // [9 0 R]
// Objects 10 and 11 name each other as /Parent, and neither has a MediaBox. A search for an
// inherited key therefore finds nothing and must notice that it has come back.
constexpr int c_nParentA = 10;     // << /Parent 11 0 R >>
[[maybe_unused]] constexpr int c_nParentB = 11; // << /Parent 10 0 R >>
// The data is plain "Hello", encoded with neither filter. The stream is there for its filter
// names, not for its content.
constexpr int c_nFilterStream = 12; // /Filter [/FlateDecode /LZWDecode]
constexpr int c_nLevels = 40;
// Chain A takes objects 13 to 53: forty arrays and the closing leaf. The + 1 in the next two
// constants counts that leaf, so chain B starts at 54 and chain C at 95.
constexpr int c_nChainA = 13;                      // c_nLevels arrays of two references, then [1 2]
constexpr int c_nChainB = c_nChainA + c_nLevels + 1; // the same
constexpr int c_nChainC = c_nChainB + c_nLevels + 1; // the same ending in [1 3]
// Must stay above the 128 references that ValidateInteger follows, and above 20, because the
// integer test also starts 20 objects before the end.
constexpr int c_nRefChainLength = 140;

// Builds the file that each CFixture opens. An object's number is its position in the list plus
// one: the first string is object 1 and the "Hello" stream object 4. Inserting or removing a
// string shifts the later numbers, so the constants above and the references inside the strings
// must change with it.
std::string FixturePdf()
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R >>",
        "<< /Length 5 >>\nstream\nHello\nendstream",
        "<< /Length 11 /Filter /ASCIIHexDecode >>\nstream\n48656C6C6F>\nendstream",
        "<< /Length 5 >>\nstream\nWorld\nendstream",
        "<< /A 1 >>",
        "[8 0 R]",
        "[9 0 R]",
        "<< /Parent 11 0 R >>",
        "<< /Parent 10 0 R >>",
        "<< /Length 5 /Filter [/FlateDecode /LZWDecode] >>\nstream\nHello\nendstream",
    };
    // Appends the three chains directly after the twelve fixed objects, which is why c_nChainA is
    // 13.
    for (int chain = 0; chain < 3; ++chain) {
        int const nFirst = c_nChainA + chain * (c_nLevels + 1);
        for (int i = 0; i < c_nLevels; ++i) {
            // Level i is object nFirst + i and points twice at the object after it. For chain A
            // the last level, i = 39, is object 52 and points to the leaf, object 53.
            std::string const next = std::to_string(nFirst + i + 1) + " 0 R";
            objects.push_back("[" + next + " " + next + "]");
        }
        // Chain C differs from the other two in one number at the very bottom, so a comparison has
        // to reach the leaf to see it.
        objects.push_back(chain == 2 ? "[1 3]" : "[1 2]");
    }
    return pdfdoctest::MakePdf(objects, "1.4");
}

// Makes the inherited constructors and m_bNumberLimits public, so that a test can set the flag
// before a call and read it afterwards.
class CTestValidator : public CValidator {
public:
    using CValidator::CValidator;
    using CValidator::m_bNumberLimits;
};

// Gives each test its own open document, validator and list of findings. The order of the members
// matters: the document is built with a pointer to the handler and the validator with a pointer to
// the document, and destruction runs the other way round.
struct CFixture {
    vorlex_test::CRecordingHandler handler;
    CDocument document{&handler};
    CTestValidator validator{&document};

    CFixture()
    {
        std::string const path = vorlex_test::ScratchPath("schema.pdf");
        vorlex_test::WriteFile(path, FixturePdf());
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor. A failed open is reported and the test body still runs.
        EXPECT_TRUE(document.Open(pdfdoctest::ReadStream(path).get(), CTextString(), false));
        // Drops whatever opening the file reported, so that the tests count only findings of their
        // own calls.
        handler.m_records.clear();
    }
    // Closes the document while the handler and the validator still exist, since members are
    // destroyed after this body.
    ~CFixture() { document.Close(); }

    // Generation 0 is fixed here, so this reaches just the objects of the first generation, which
    // all the fixture's references use.
    CObjectPtr Obj(int n) { return document.GetFile()->GetObject(n, 0); }
};

// Reads the category property back as a number. Base 0 lets strtoul take decimal as well as 0x
// text, and the unsigned conversion keeps bit 31, which the filter test needs for 0x80000000. Text
// without a number gives 0.
std::uint32_t Category(vorlex_test::SRecord const& r)
{
    std::string const text = r.Property(CValidatorErrors::g_szIssueCategory);
    return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
}

} // namespace

TEST(SchemaEngine, EveryFlag)
{
    CFixture fx;
    // Both objects are fetched once and shared by many cases. They belong to fx's document, so fx
    // must outlive the case list.
    CObjectPtr const pStream = fx.Obj(c_nStream);
    CObjectPtr const pDictRef = fx.Obj(c_nDict);
    struct SCase {
        char const* szName;
        // Kinds joined by | are alternatives: eValStringArray | eValIntArray accepts an array that
        // mixes a string and an integer. eValArray alone accepts elements of differing kinds,
        // while the typed arrays check each one.
        std::uint32_t flags;
        // Compared as a signed 16-bit number: 0xFFFF is -1 and 0x8000 is -32768, so both lie below
        // every real version and the key is checked as usual. With 0x1500 under PDF/A-1b the value
        // is not checked and just 0x00410602 is reported, but a required key that is missing is
        // still an error.
        std::uint32_t minVersion;
        // Has two meanings. For an array it is the least number of elements: "4" rejects three and
        // accepts five. Otherwise it is the fixed value. "name or array fixed" shows both at once:
        // a one-element array against "2" gives the size finding and then the fixed-value finding.
        char const* szValue;
        // A null pointer means that the key is left out of the dictionary, not that it is present
        // with a null value.
        CObjectPtr pValue;
        // Selects the number limits. 40000 under eValNum is reported for PDF/A-1b and PDF 1.4 but
        // not for PDF/A-2b, where 3e9 is.
        TPDFCompliance compliance;
        // Matters for the eValLNum kinds: the integer 40000 under PDF/A-1b passes silently when
        // not strict and gives 0x0342831F when strict. The real 40000.5 is reported even without
        // strict mode.
        bool bStrict;
        // In this list the result is false exactly where a code starting with 0x8 is expected.
        // Notices such as 0x0041060A leave it true.
        bool bResult;
        // Compared as a whole, so number and order count. A stream given for a name is expected to
        // report 0x8041060D twice.
        std::vector<TPDFErrorCode> codes;
        // What "type" holds depends on the finding. For a key of the wrong kind it is the kind
        // that was given, for an array element the kind that was expected: a real in an integer
        // array reports type=integer, with key=K[1] as the zero-based position.
        char const* szProperty; // "name=value" of the first finding, or null
    };
    // Where the flags ask for an integer, Real(1.0) is accepted as a plain value, while Real(3.5)
    // inside an integer array is not. Integers beyond 32 bits are reported with 0x00418312 whether
    // they are written as integer or real. A real 3e9 under eValNum gets the code of the real
    // limit instead.
    std::vector<SCase> const cases = {
        {"bool", eValBool, 0, nullptr, Bool(true), ePDFA2b, false, true, {}, nullptr},
        {"bool, integer given", eValBool, 0, nullptr, Int(5), ePDFA2b, false, false, {0x8041060D}, "type=integer"},
        {"int", eValInt, 0, nullptr, Int(5), ePDFA2b, false, true, {}, nullptr},
        {"int, real given", eValInt, 0, nullptr, Real(1.0), ePDFA2b, false, true, {}, nullptr},
        {"int, string given", eValInt, 0, nullptr, Str("x"), ePDFA2b, false, false, {0x8041060D}, "type=string"},
        {"num, real", eValNum, 0, nullptr, Real(2.5), ePDFA2b, false, true, {}, nullptr},
        {"bool, real given", eValBool, 0, nullptr, Real(2.5), ePDFA2b, false, false, {0x8041060D}, "type=real"},
        {"string, name given", eValString, 0, nullptr, Name("x"), ePDFA2b, false, false, {0x8041060D}, "type=name"},
        {"name, dict given", eValName, 0, nullptr, Dict({}), ePDFA2b, false, false, {0x8041060D},
         "type=dictionary"},
        {"dict, array given", eValDict, 0, nullptr, Array({}), ePDFA2b, false, false, {0x8041060D}, "type=array"},
        {"array, dict given", eValArray, 0, nullptr, Dict({}), ePDFA2b, false, false, {0x8041060D},
         "type=dictionary"},
        {"stream", eValStream, 0, nullptr, pStream, ePDFA2b, false, true, {}, nullptr},
        {"dict, stream given", eValDict, 0, nullptr, pStream, ePDFA2b, false, false, {0x8041060D}, "type=stream"},
        {"name, stream given", eValName, 0, nullptr, pStream, ePDFA2b, false, false, {0x8041060D, 0x8041060D},
         "type=stream"},
        {"indirect dict", eValDict, 0, nullptr, pDictRef, ePDFA2b, false, true, {}, nullptr},
        {"int[] element", eValIntArray, 0, nullptr, Array({Int(2), Real(3.5)}), ePDFA2b, false, false, {0x80410603},
         "key=K[1]"},
        {"int[] element type", eValIntArray, 0, nullptr, Array({Int(2), Real(3.5)}), ePDFA2b, false, false,
         {0x80410603}, "type=integer"},
        {"name[] element", eValNameArray, 0, nullptr, Array({Name("A"), Str("b")}), ePDFA2b, false, false,
         {0x80410603}, "type=name"},
        {"bool[] element", eValBoolArray, 0, nullptr, Array({Bool(true), Int(1)}), ePDFA2b, false, false,
         {0x80410603}, "type=boolean"},
        {"num[] element", eValNumArray, 0, nullptr, Array({Int(1), Real(2.5), Name("x")}), ePDFA2b, false, false,
         {0x80410603}, "key=K[2]"},
        {"lnum[] element", eValLNumArray, 0, nullptr, Array({Str("x")}), ePDFA2b, false, false, {0x80410603},
         "type=number"},
        {"string[] element", eValStringArray, 0, nullptr, Array({Str("a"), Name("b")}), ePDFA2b, false, false,
         {0x80410603}, "type=string"},
        {"string[] or int[]", eValStringArray | eValIntArray, 0, nullptr, Array({Str("a"), Int(3)}), ePDFA2b, false,
         true, {}, nullptr},
        {"array unchecked", eValArray, 0, nullptr, Array({Str("a"), Int(3)}), ePDFA2b, false, true, {}, nullptr},
        {"array too short", eValNumArray, 0, "4", Array({Int(0), Int(0), Int(1)}), ePDFA2b, false, false,
         {0x8041031A}, "n1=3"},
        {"array too short n2", eValNumArray, 0, "4", Array({Int(0), Int(0), Int(1)}), ePDFA2b, false, false,
         {0x8041031A}, "n2=4"},
        {"array longer", eValNumArray, 0, "4", Array({Int(0), Int(0), Int(1), Int(1), Int(2)}), ePDFA2b, false, true,
         {}, nullptr},
        {"name or array fixed", eValName | eValArray, 0, "2", Array({Int(0)}), ePDFA2b, false, false,
         {0x8041031A, 0x80410607}, "n1=1"},
        {"fixed name", eValName, 0, "Page", Name("Pages"), ePDFA2b, false, false, {0x80410607}, "v1=Pages"},
        {"fixed name v2", eValName, 0, "Page", Name("Pages"), ePDFA2b, false, false, {0x80410607}, "v2=Page"},
        {"fixed name, string given", eValName, 0, "Page", Str("Page"), ePDFA2b, false, false,
         {0x8041060D, 0x80410607}, "type=string"},
        {"fixed name matches", eValName, 0, "Page", Name("Page"), ePDFA2b, false, true, {}, nullptr},
        {"fixed int", eValInt, 0, "1", Int(2), ePDFA2b, false, false, {0x80410607}, "v1=2"},
        {"fixed int matches", eValInt, 0, "1", Int(1), ePDFA2b, false, true, {}, nullptr},
        {"direct required", eValDict | eValDirect, 0, nullptr, pDictRef, ePDFA2b, false, false, {0x80410606},
         "key=K"},
        {"indirect required", eValDict | eValIndirect, 0, nullptr, Dict({}), ePDFA2b, false, false, {0x80410605},
         "key=K"},
        {"indirect given", eValDict | eValIndirect, 0, nullptr, pDictRef, ePDFA2b, false, true, {}, nullptr},
        {"not recommended", eValString | eValNotRecommended, 0, nullptr, Str("x"), ePDFA2b, false, true,
         {0x0041060A}, "key=K"},
        {"required missing", eValString | eValRequired, 0, nullptr, CObjectPtr(), ePDFA2b, false, false,
         {0x80410604}, "key=K"},
        {"optional missing", eValString, 0, nullptr, CObjectPtr(), ePDFA2b, false, true, {}, nullptr},
        {"newer key ignored", eValName | eValRequired, 0x1500, "Page", Int(3), ePDFA1b, false, true, {0x00410602},
         "key=K"},
        {"newer key missing", eValName | eValRequired, 0x1500, nullptr, CObjectPtr(), ePDFA1b, false, false,
         {0x80410604}, nullptr},
        {"key of the version", eValName, 0x1400, nullptr, Int(3), ePDFA1b, false, false, {0x8041060D}, nullptr},
        {"negative version", eValName, 0xFFFF, nullptr, Int(3), ePDFA1b, false, false, {0x8041060D}, nullptr},
        {"version sign bit", eValName, 0x8000, nullptr, Int(3), ePDFA1b, false, false, {0x8041060D}, nullptr},
        {"2.0 key under PDF/A-2", eValDict, 0x2000, nullptr, Int(3), ePDFA2b, false, true, {0x00410602}, nullptr},
        // Number limits.
        {"lnum 40000 strict A-1", eValLNum, 0, nullptr, Int(40000), ePDFA1b, true, true, {0x0342831F}, nullptr},
        {"lnum 40000 A-1", eValLNum, 0, nullptr, Int(40000), ePDFA1b, false, true, {}, nullptr},
        {"num 40000 A-1", eValNum, 0, nullptr, Int(40000), ePDFA1b, false, true, {0x0041831F}, nullptr},
        {"lnum real 40000.5 A-1", eValLNum, 0, nullptr, Real(40000.5), ePDFA1b, false, true, {0x0041831F}, nullptr},
        {"num 40000 A-2", eValNum, 0, nullptr, Int(40000), ePDFA2b, true, true, {}, nullptr},
        {"num 3e9 real A-1", eValNum, 0, nullptr, Real(3.0e9), ePDFA1b, false, true, {0x0041831F}, nullptr},
        {"num 3e9 integer A-1", eValNum, 0, nullptr, Int(3000000000LL), ePDFA1b, false, true, {0x00418312}, nullptr},
        {"num 3e9 A-2", eValNum, 0, nullptr, Real(3.0e9), ePDFA2b, false, true, {0x00418320}, nullptr},
        {"lnum 3e9 A-2", eValLNum, 0, nullptr, Real(3.0e9), ePDFA2b, false, true, {}, nullptr},
        {"lnum 3e9 strict A-2", eValLNum, 0, nullptr, Real(-3.0e9), ePDFA2b, true, true, {0x03428320}, nullptr},
        {"int 3e9", eValInt, 0, nullptr, Int(3000000000LL), ePDFA2b, false, true, {0x00418312}, nullptr},
        {"int real 3e9", eValInt, 0, nullptr, Real(-3.0e9), ePDFA2b, false, true, {0x00418312}, nullptr},
        {"int[] 3e9", eValIntArray, 0, nullptr, Array({Int(3000000000LL)}), ePDFA2b, false, true, {0x00418312},
         nullptr},
        {"num[] 40000 A-1", eValNumArray, 0, nullptr, Array({Int(40000)}), ePDFA1b, false, true, {0x0041831F},
         nullptr},
        {"lnum[] 40000 strict A-1", eValLNumArray, 0, nullptr, Array({Int(40000)}), ePDFA1b, true, true,
         {0x0342831F}, nullptr},
        {"num 32767 A-1", eValNum, 0, nullptr, Int(-32767), ePDFA1b, true, true, {}, nullptr},
        {"num PDF 1.4", eValNum, 0, nullptr, Int(40000), ePDF14, false, true, {0x0041831F}, nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        // A table of one entry is built for every case. The dictionary structure refers to the
        // entries by pointer, so both have to live until the call returns.
        TPDFValidationEntry const entries[] = {{"K", c.flags, c.minVersion, c.szValue}};
        TPDFValidationDictionary const table = {entries, 1};
        CObjectPtr pDict(new CDictionaryObject());
        if (c.pValue)
            pDict->AddEntry("K", c.pValue);
        // One validator serves all cases, so compliance, strict mode and the records are set anew
        // each time. Otherwise a strict case would change the outcome of the next one.
        fx.validator.GetCompliance() = c.compliance;
        fx.validator.m_bStrictMode = c.bStrict;
        fx.handler.m_records.clear();
        EXPECT_EQ(fx.validator.ValidateDictionary(&table, pDict, eIssuePdf), c.bResult);
        EXPECT_EQ(fx.handler.Codes(), c.codes) << fx.handler.Dump();
        // Without a record there is nothing to index, and the comparison of the codes has already
        // failed in that case.
        if (c.szProperty && !fx.handler.m_records.empty()) {
            std::string const property = c.szProperty;
            // Splits at the first "=", so "key=K[1]" asks for the property "key" and expects
            // "K[1]".
            std::size_t const eq = property.find('=');
            EXPECT_EQ(fx.handler.m_records[0].Property(property.substr(0, eq)), property.substr(eq + 1))
                << fx.handler.Dump();
        }
    }
}

TEST(SchemaEngine, CategoryInformationAndNumberLimitFlag)
{
    CFixture fx;
    fx.validator.GetCompliance() = ePDFA2b;
    // One entry per outcome: a wrong fixed value, a key that is not recommended and a key newer
    // than PDF/A-2b allows. Only the first makes the call return false.
    TPDFValidationEntry const entries[] = {
        {"Type", eValName | eValRequired, 0, "StructElem"},
        {"Info", eValString | eValNotRecommended, 0, nullptr},
        {"New", eValString, 0x2000, nullptr},
    };
    // The count is written by hand and must follow the number of entries.
    TPDFValidationDictionary const table = {entries, 3};
    CObjectPtr const pDict = Dict({{"Type", Name("Other")}, {"Info", Str("x")}, {"New", Str("y")}});
    // The flag is set to true here and to false in the second half. The validator must leave the
    // caller's setting as it was in both cases, so a call that always reset it to one value would
    // be caught.
    fx.validator.m_bNumberLimits = true;
    EXPECT_FALSE(fx.validator.ValidateDictionary(&table, pDict, eIssueStructure));
    EXPECT_TRUE(fx.validator.m_bNumberLimits);
    ASSERT_EQ(fx.handler.Codes(), (std::vector<TPDFErrorCode>{0x80410607, 0x0041060A, 0x00410602}))
        << fx.handler.Dump();
    for (auto const& r : fx.handler.m_records)
        EXPECT_EQ(Category(r), 0x20000u) << fx.handler.Dump();

    // Information findings only while the handler reports them.
    fx.handler.SetReportingLevel(RUV::CErrorHandler::eReportErrors);
    fx.handler.m_records.clear();
    fx.validator.m_bNumberLimits = false;
    EXPECT_FALSE(fx.validator.ValidateDictionary(&table, pDict, eIssuePdf));
    EXPECT_FALSE(fx.validator.m_bNumberLimits);
    // The same dictionary gave three findings above. With the level at errors just the fixed-value
    // finding is left, and the result stays false.
    EXPECT_EQ(fx.handler.Codes(), (std::vector<TPDFErrorCode>{0x80410607})) << fx.handler.Dump();

    // Not a dictionary: false and nothing reported.
    fx.handler.m_records.clear();
    EXPECT_FALSE(fx.validator.ValidateDictionary(&table, CObjectPtr(), eIssuePdf));
    EXPECT_FALSE(fx.validator.ValidateDictionary(&table, Array({}), eIssuePdf));
    EXPECT_FALSE(fx.validator.ValidateDictionary(&table, Int(3), eIssuePdf));
    EXPECT_TRUE(fx.handler.m_records.empty());
    // A stream through its dictionary.
    TPDFValidationEntry const length[] = {{"Length", eValInt | eValRequired, 0, nullptr}};
    TPDFValidationDictionary const streamTable = {length, 1};
    // The entry looks for /Length, which is in the stream's dictionary, so the call must accept a
    // stream where a dictionary is expected.
    EXPECT_TRUE(fx.validator.ValidateDictionary(&streamTable, fx.Obj(c_nStream), eIssuePdf));
    EXPECT_TRUE(fx.handler.m_records.empty()) << fx.handler.Dump();
}

TEST(SchemaEngine, InheritedKeys)
{
    CFixture fx;
    fx.validator.GetCompliance() = ePDFA1b;
    // Both flags together mean that the key may be missing from the dictionary itself as long as
    // some parent has it.
    TPDFValidationEntry const entries[] = {{"MediaBox", eValNumArray | eValRequired | eValInheritable, 0, "4"}};
    TPDFValidationDictionary const table = {entries, 1};
    // The page's parent node has the box.
    EXPECT_TRUE(fx.validator.ValidateDictionary(&table, fx.Obj(3), eIssuePdf));
    EXPECT_TRUE(fx.handler.m_records.empty()) << fx.handler.Dump();
    // Up a direct chain of three.
    CObjectPtr const pTop = Dict({{"MediaBox", Array({Int(0), Int(0), Int(1)})}});
    CObjectPtr const pMid = Dict({{"Parent", pTop}});
    CObjectPtr const pLeaf = Dict({{"Parent", pMid}});
    // The box is found two levels up but has three numbers. The size finding, rather than the
    // missing-key one, shows that the inherited value is checked like one of the dictionary's own.
    EXPECT_FALSE(fx.validator.ValidateDictionary(&table, pLeaf, eIssuePdf));
    EXPECT_EQ(fx.handler.Codes(), (std::vector<TPDFErrorCode>{0x8041031A})) << fx.handler.Dump();
    // Nowhere up the chain, and a chain that returns to a dictionary met before: the walk
    // ends with the key missing.
    for (CObjectPtr const& p : {Dict({{"Parent", Dict({})}}), fx.Obj(c_nParentA)}) {
        fx.handler.m_records.clear();
        EXPECT_FALSE(fx.validator.ValidateDictionary(&table, p, eIssuePdf));
        EXPECT_EQ(fx.handler.Codes(), (std::vector<TPDFErrorCode>{0x80410604})) << fx.handler.Dump();
        EXPECT_EQ(fx.handler.m_records[0].Property("key"), "MediaBox");
    }
    // The cycle between objects 10 and 11 must also end when the lookup is called directly, with a
    // null object as the answer.
    EXPECT_EQ(fx.validator.GetInheritedAttribute(fx.Obj(c_nParentA), "MediaBox"), CObjectPtr::Null);
}

TEST(SchemaEngine, ProhibitedFilters)
{
    CFixture fx;
    fx.validator.GetCompliance() = ePDFA2b;
    // NonFilters gives the count, and the names follow under keys numbered from 1.
    std::string const ini = "[File]\nNonFilters=1\nNonFilter1=LZWDecode\n";
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pIni(
        new RUV::CMemoryStream(ini.data(), static_cast<unsigned long>(ini.size())));
    ASSERT_TRUE(fx.validator.SetProfile(pIni));
    TPDFValidationEntry const entries[] = {{"Length", eValInt | eValRequired, 0, nullptr},
                                           {"Filter", eValName | eValArray, 0, nullptr}};
    TPDFValidationDictionary const table = {entries, 2};
    // The call returns true although a finding is reported: a filter the profile forbids does not
    // make the dictionary itself invalid. /FlateDecode in the same array is not listed in the
    // profile, so one finding is expected.
    EXPECT_TRUE(fx.validator.ValidateDictionary(&table, fx.Obj(c_nFilterStream), eIssuePdf));
    ASSERT_EQ(fx.handler.Codes(), (std::vector<TPDFErrorCode>{0x83510005})) << fx.handler.Dump();
    EXPECT_EQ(fx.handler.m_records[0].Property("filter"), "LZWDecode");
    EXPECT_EQ(Category(fx.handler.m_records[0]), 0x80000000u);
    // Not a stream: the filter entry is not read.
    fx.handler.m_records.clear();
    EXPECT_TRUE(fx.validator.ValidateDictionary(
        &table, Dict({{"Length", Int(1)}, {"Filter", Name("LZWDecode")}}), eIssuePdf));
    EXPECT_TRUE(fx.handler.m_records.empty());
}

TEST(SchemaEngine, NumberAndIntegerChecks)
{
    CFixture fx;
    fx.validator.GetCompliance() = ePDFA2b;
    // A chain of references made in memory (the file cuts chains it reads much earlier):
    // 139 references, then the integer; the walk stops after 128.
    std::vector<CObjectPtr> chain;
    for (int i = 0; i < c_nRefChainLength; ++i)
        chain.push_back(fx.document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone));
    // Stops one short of the end, since the last object has no successor and receives the integer
    // below.
    for (int i = 0; i + 1 < c_nRefChainLength; ++i)
        ASSERT_TRUE(chain[i]->SetValueObject(chain[i + 1]));
    // 3000000000 lies above 2147483647, so reaching the end of the chain leaves a visible finding.
    // It would be 0x00418312, and the long walk must report 0x80410113 in its place.
    ASSERT_TRUE(chain.back()->SetValueObject(Int(3000000000LL)));
    fx.handler.m_records.clear();
    fx.validator.ValidateInteger(chain[0]);
    EXPECT_EQ(fx.handler.Codes(), (std::vector<TPDFErrorCode>{0x80410113})) << fx.handler.Dump();
    EXPECT_EQ(Category(fx.handler.m_records[0]), 1u);
    fx.handler.m_records.clear();
    // Starts at index 120, 19 references before the integer. That is well inside the bound, so the
    // value is reached and reported as too large.
    fx.validator.ValidateInteger(chain[c_nRefChainLength - 20]);
    EXPECT_EQ(fx.handler.Codes(), (std::vector<TPDFErrorCode>{0x00418312})) << fx.handler.Dump();
    EXPECT_EQ(Category(fx.handler.m_records[0]), 2u);
    fx.handler.m_records.clear();
    // The two ends of the signed 32-bit range are allowed, and one below the lower end is
    // reported.
    fx.validator.ValidateInteger(2147483647LL);
    fx.validator.ValidateInteger(-2147483648LL);
    EXPECT_TRUE(fx.handler.m_records.empty());
    fx.validator.ValidateInteger(-2147483649LL);
    EXPECT_EQ(fx.handler.Codes(), (std::vector<TPDFErrorCode>{0x00418312}));

    fx.handler.m_records.clear();
    // Three calls, two findings: three of four elements is too few, exactly four is enough, and a
    // null object counts as an array of size 0.
    fx.validator.ValidateArraySize(Array({Int(1), Int(2), Int(3)}), "BBox", 4);
    fx.validator.ValidateArraySize(Array({Int(1), Int(2), Int(3), Int(4)}), "BBox", 4);
    fx.validator.ValidateArraySize(CObjectPtr(), "Matrix", 6);
    ASSERT_EQ(fx.handler.Codes(), (std::vector<TPDFErrorCode>{0x8041031A, 0x8041031A})) << fx.handler.Dump();
    EXPECT_EQ(fx.handler.m_records[0].Property("name"), "BBox");
    EXPECT_EQ(fx.handler.m_records[0].Property("n1"), "3");
    EXPECT_EQ(fx.handler.m_records[1].Property("n1"), "0");
    EXPECT_EQ(fx.handler.m_records[1].Property("n2"), "6");
}

TEST(SchemaEngine, GeneratedTables)
{
    // A few entries of the tables as they are listed.
    ASSERT_EQ(g_page.m_nCount, 30);
    EXPECT_STREQ(g_page.m_pEntries[0].m_szKey, "Type");
    EXPECT_EQ(g_page.m_pEntries[0].m_nFlags, eValName | eValRequired);
    EXPECT_STREQ(g_page.m_pEntries[0].m_szValue, "Page");
    EXPECT_STREQ(g_page.m_pEntries[3].m_szKey, "Resources");
    EXPECT_EQ(g_page.m_pEntries[3].m_nFlags, eValDict | eValRequired | eValInheritable);
    EXPECT_EQ(g_catalog.m_pEntries[2].m_nFlags, eValDict | eValRequired | eValIndirect);
    // Two kinds in one entry are alternatives: the value may be an array of integers or a stream.
    EXPECT_EQ(g_xobject_image.m_pEntries[8].m_nFlags, eValIntArray | eValStream);
    EXPECT_EQ(g_xobject_image.m_pEntries[8].m_nMinVersion, 0x1300u);
    EXPECT_EQ(g_fontdescriptor.m_pEntries[6].m_nFlags, eValLNumArray | eValRequired);
    EXPECT_EQ(g_stream.m_pEntries[3].m_nFlags, eValString | eValDict | eValNotRecommended);
    EXPECT_EQ(g_viewport.m_pEntries[4].m_nMinVersion, 0x2000u);
    EXPECT_EQ(g_structelem.m_nCount, 5);
    EXPECT_EQ(g_structelem_attrs.m_nCount, 9);

    // A page validated as PDF/A-1b: "Tabs" (PDF 1.5) is only ignored, "Type" /Pages is a
    // fixed-value finding, a three-number "CropBox" a size finding.
    CFixture fx;
    fx.validator.GetCompliance() = ePDFA1b;
    // The page has no MediaBox of its own, but its /Parent, object 2, has one, and no missing-key
    // finding is expected. "Tabs" holds an integer to show that the value of a key that is too new
    // is not looked at.
    CObjectPtr const pPage = Dict({{"Type", Name("Pages")},
                                   {"Parent", fx.Obj(2)},
                                   {"Resources", Dict({})},
                                   {"CropBox", Array({Int(0), Int(0), Int(5)})},
                                   {"Tabs", Int(7)}});
    EXPECT_FALSE(fx.validator.ValidateDictionary(&g_page, pPage, eIssuePdf));
    EXPECT_EQ(fx.handler.Codes(), (std::vector<TPDFErrorCode>{0x80410607, 0x8041031A, 0x00410602}))
        << fx.handler.Dump();
}

TEST(AreEqual, Values)
{
    CFixture fx;
    // The number cases show that the permitted difference is not a fixed amount: 1 and 1.00005 are
    // equal, yet 0 and 0.00001 are not. Kinds still count apart from integer and real: true is not
    // 1, and the name A is not the string A.
    struct SCase {
        CObjectPtr a, b;
        // For dictionaries, Length and Filter are left out even when no stream is involved, so a
        // pair that differs in just those keys is equal. An extra key is tried on either side,
        // because a loop over one dictionary's keys alone would miss it in one direction.
        bool bEqual;
    } const cases[] = {
        {CObjectPtr(), CObjectPtr(), true},
        {Int(1), CObjectPtr(), false},
        {CObjectPtr(), Int(1), false},
        {Int(1), Real(1.00005), true},
        {Real(0.0), Int(0), true},
        {Int(0), Real(0.00001), false},
        {Int(3), Int(4), false},
        {Bool(true), Bool(true), true},
        {Bool(true), Int(1), false},
        {Str("ab"), Str("ab"), true},
        {Str("ab"), Str("ac"), false},
        {Name("A"), Name("A"), true},
        {Name("A"), Str("A"), false},
        {Array({Int(1), Name("x")}), Array({Int(1), Name("x")}), true},
        {Array({Int(1)}), Array({Int(1), Int(2)}), false},
        {Dict({{"A", Int(1)}, {"Length", Int(4)}}), Dict({{"A", Int(1)}, {"Filter", Name("F")}}), true},
        {Dict({{"A", Int(1)}}), Dict({{"A", Int(1)}, {"B", Int(2)}}), false},
        {Dict({{"A", Int(1)}, {"B", Int(2)}}), Dict({{"A", Int(1)}}), false},
        {fx.Obj(c_nDict), fx.Obj(c_nDict), true},
        // A reference and a direct object compare by value.
        {fx.Obj(c_nDict), Dict({{"A", Int(1)}}), true},
        {fx.Obj(c_nDict), Dict({{"A", Int(2)}}), false},
        // Streams: the dictionaries without Length, Filter and DecodeParms, and the
        // decoded data.
        {fx.Obj(c_nStream), fx.Obj(c_nHexStream), true},
        {fx.Obj(c_nStream), fx.Obj(c_nOtherStream), false},
        {fx.Obj(c_nStream), fx.Obj(c_nDict), false},
        // A reference cycle ends as unequal.
        {fx.Obj(c_nCycleA), fx.Obj(c_nCycleB), false},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(AreEqual(cases[i].a, cases[i].b), cases[i].bEqual) << "case " << i;
    CString withZero;
    // The length is passed explicitly, because reading up to the terminator would stop after "a"
    // and lose the zero byte under test.
    withZero.Copy(reinterpret_cast<unsigned char const*>("a\0b"), 3);
    EXPECT_TRUE(ContainsNullByte(withZero));
    EXPECT_FALSE(ContainsNullByte(CString("ab")));
    EXPECT_FALSE(ContainsNullByte(CString()));
}

TEST(AreEqual, SharedSubObjectsComparedOnce)
{
    // Two chains of 40 levels, each an array of two references to the next level: every
    // path would be 2^40 comparisons; each pair is compared once.
    CFixture fx;
    EXPECT_TRUE(AreEqual(fx.Obj(c_nChainA), fx.Obj(c_nChainB)));
    // Levels 1 to 40 have the same shape, and the difference is in the last leaf, [1 3], so
    // remembering compared pairs must not hide a late mismatch.
    EXPECT_FALSE(AreEqual(fx.Obj(c_nChainA), fx.Obj(c_nChainC)));
    // The same pair of chains appears twice inside direct arrays, so the second element repeats a
    // comparison that is already done.
    EXPECT_TRUE(AreEqual(Array({fx.Obj(c_nChainA), fx.Obj(c_nChainA)}), Array({fx.Obj(c_nChainB), fx.Obj(c_nChainB)})));

    // Deeper than the bound of direct nesting: unequal, without exhausting the stack.
    CObjectPtr pA = Int(1);
    CObjectPtr pB = Int(1);
    // Both sides are built separately and have the same content. The expected false can therefore
    // come only from the depth bound, which the nesting exceeds by ten levels.
    for (int i = 0; i < c_nMaxEqualDepth + 10; ++i) {
        pA = Array({pA});
        pB = Array({pB});
    }
    EXPECT_FALSE(AreEqual(pA, pB));
    CObjectPtr pC = Int(1);
    CObjectPtr pD = Int(1);
    // The counterpart: 100 levels of direct nesting must still compare as equal, so
    // c_nMaxEqualDepth cannot be lowered below what this needs.
    for (int i = 0; i < 100; ++i) {
        pC = Array({pC});
        pD = Array({pD});
    }
    EXPECT_TRUE(AreEqual(pC, pD));
}
