// The built-in schema sets: counts, the data table they are built from, layering, and
// the particulars that validation and repair depend on.
#include <libxmp/xmpschemasets.h>
#include <libxmp/xmptree.h>

#include "xmpschema_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace schematest;
using XMP::CSchemaDescriptionPool;
using TFactory = XMP::CSchemaDescriptionPool* (*)(XML::CUriPool*, XMP::CSchemaDescriptionPool*, bool);

// One expected result per creation function. The factory text is matched against the set rows of
// the data table, so it has to be spelled exactly as there. nProperties is the sum over the
// schemas the set itself adds, and prefixes is compared element by element, so the order of the
// schemas counts.
struct SSetCase {
    char const* factory;
    TFactory create;
    int nProperties;
    std::vector<std::string> prefixes;
};

// The table is built on the first call and then shared by the tests. A set row in the data table
// that has no entry here stops BuiltPoolsMatchTheDataTable at its ASSERT_NE, so a new set needs an
// entry here and a higher set count at the end of that test.
std::vector<SSetCase> const& Sets()
{
    // The totals count a set's own properties and none of a parent's. The 5 of PDF/A-1 include a
    // single property for xmpMM, as PdfA1JoinsMediaManagement shows, which leaves 4 for pdfaid and
    // pdfaExtension together.
    static std::vector<SSetCase> const s_sets = {
        {"CreateSchemas_XMP_2004_01", XMP::CreateSchemas_XMP_2004_01, 182,
         {"dc", "xmp", "xmpRights", "xmpMM", "xmpBJ", "xmpTPg", "pdf", "photoshop", "exif", "tiff"}},
        {"CreateSchemas_XMP_2005_06", XMP::CreateSchemas_XMP_2005_06, 287,
         {"dc", "xmp", "xmpRights", "xmpMM", "xmpBJ", "xmpTPg", "xmpDM", "pdf", "photoshop", "crs", "exif", "tiff",
          "aux"}},
        {"CreateSchemas_PDFA_1", XMP::CreateSchemas_PDFA_1, 5, {"pdfaid", "pdfaExtension", "xmpMM"}},
        {"CreateSchemas_PDFA_2", XMP::CreateSchemas_PDFA_2, 5, {"pdfaid", "pdfaExtension"}},
        {"CreateSchemas_PDFA_3", XMP::CreateSchemas_PDFA_3, 5, {"pdfaid", "pdfaExtension"}},
        {"CreateSchemas_ZUGFeRD_RC", XMP::CreateSchemas_ZUGFeRD_RC, 4, {"zf"}},
        {"CreateSchemas_ZUGFeRD_1p0", XMP::CreateSchemas_ZUGFeRD_1p0, 4, {"zf"}},
        {"CreateSchemas_ZUGFeRD_2p0", XMP::CreateSchemas_ZUGFeRD_2p0, 4, {"zf"}},
        {"CreateSchemas_FacturX_1p0", XMP::CreateSchemas_FacturX_1p0, 4, {"fx"}},
        {"CreateSchemas_OCR_1", XMP::CreateSchemas_OCR_1, 1, {"ocr"}},
        {"CreateSchemas_PDFUA_1", XMP::CreateSchemas_PDFUA_1, 3, {"pdfuaid"}},
        {"CreateSchemas_PRN_1", XMP::CreateSchemas_PRN_1, 1, {"prn"}},
    };
    return s_sets;
}

// Calls a creation function and puts the result under a counting pointer at once, so that callers
// need not release it. The defaults give a pool without a parent; the layered fixture passes a
// parent and the override flag.
RUV::CObjectPtr<CSchemaDescriptionPool> Make(TFactory create, XML::CUriPool* pUris,
                                             CSchemaDescriptionPool* pParent = nullptr, bool bOverride = false)
{
    CSchemaDescriptionPool* pPool = create(pUris, pParent, bOverride);
    // The count has to be read before the pointer below takes its reference. A new pool is
    // expected with count zero, so that this pointer becomes the first holder. A fatal ASSERT is
    // not possible here because the function returns a value.
    EXPECT_EQ(pPool->GetRefCount(), 0);
    return RUV::CObjectPtr<CSchemaDescriptionPool>(pPool);
}

// Builds the sets without a parent, so that the counts and prefixes come from the factory alone,
// and compares both with the table above.
TEST(CSchemaSets, CountsAndOrder)
{
    for (SSetCase const& set : Sets()) {
        // A new URI pool per set makes the factory register its namespaces from scratch, whatever
        // the sets before it have registered.
        RUV::CObjectPtr<XML::CUriPool> pUris(new XML::CUriPool());
        auto pPool = Make(set.create, pUris);
        XMP::CSchemaMap const& map = pPool->GetCurrentSchemaMap();
        std::vector<std::string> prefixes;
        int nProperties = 0;
        // Positions come from GetBegin and GetNext and end at GetEnd. They are handed back to the
        // map as they are and not computed with, and the order of this walk is the order the
        // prefixes are compared in.
        for (int i = map.GetBegin(); i != map.GetEnd(); i = map.GetNext(i)) {
            XMP::CSchemaDescription* pSchema = map.GetValue(i);
            prefixes.push_back(A(pSchema->GetPreferredPrefix()));
            nProperties += pSchema->GetPropertyCount();
            // This compares URI objects and not their text: the key of the map has to be the very
            // object that the schema holds, because lookups go by that object.
            EXPECT_EQ(map.GetKey(i), pSchema->GetNamespaceUri());
            // Every property of every set has required level eFalse.
            for (int p = pSchema->GetPropertyBegin(); p != pSchema->GetPropertyEnd(); p = pSchema->GetPropertyNext(p))
                EXPECT_EQ(pSchema->GetPropertyValue(p)->IsRequired(), XMP::eFalse);
        }
        // The factory name goes into the message because the same line runs for all the sets and
        // would not tell by itself which one failed.
        EXPECT_EQ(prefixes, set.prefixes) << set.factory;
        EXPECT_EQ(nProperties, set.nProperties) << set.factory;
        // With a null parent and the override flag off, neither kind of parent may be set.
        // Otherwise lookups could leave the set under test.
        EXPECT_FALSE(pPool->GetParent());
        EXPECT_FALSE(pPool->GetOverrideParent());
    }
}

// ---------------------------------------------------------------------------
// The built pools against the data table they come from.

std::vector<std::string> SplitTabs(std::string const& line)
{
    // Empty columns are kept, since the callers address columns by number: a text of a, two tabs
    // and b gives three columns, the middle one empty. Even an empty line gives one column, so the
    // first one exists in any result.
    std::vector<std::string> cols;
    std::string::size_type start = 0;
    for (;;) {
        auto const tab = line.find('\t', start);
        // Without a further tab the rest of the line is the last column. For prop, a tab and x,
        // the first round finds the tab at 4, stores prop and goes on at 5; the second finds none,
        // stores x and returns.
        cols.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return cols;
        start = tab + 1;
    }
}

// Turns a text column of the data table into the text that the built description should have. A
// backslash before n or t gives a newline or a tab, and before another character that character
// itself.
std::string Unescape(std::string const& text)
{
    // A lone dash marks an empty text, as an empty column would be hard to see in the table. The
    // comparison is with the whole column, so a text that merely begins with a dash passes through
    // unchanged.
    if (text == "-")
        return "";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The second condition keeps the step to the next character inside the text. A backslash
        // at the very end has nothing to escape and is copied as it is.
        if (text[i] == '\\' && i + 1 < text.size()) {
            // Moving the index here consumes the escaped character. Two backslashes followed by n
            // therefore give one backslash and an n, and not a backslash and a newline.
            char const e = text[++i];
            out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Walks the data table and the built pools side by side. A set row builds a pool, and each later
// schema, property, type or field row moves the matching position on by one and compares the entry
// found there. The rows must thus stand in the order in which the factories create the entries.
TEST(CSchemaSets, BuiltPoolsMatchTheDataTable)
{
    std::string const path = vorlex_test::SourceRoot() + "/tools/data/xmpschemas.tsv";
    std::istringstream data(ReadFile(path));
    // Without this check an unreadable table would give a loop without rows, and the failure would
    // show up only as wrong totals at the end. Reading the text through str() does not move the
    // stream's read position.
    ASSERT_FALSE(data.str().empty()) << path;

    // Prefix to namespace, filled from the ns rows. Those rows have to come before the rows that
    // use a prefix, because the lookup with brackets adds an empty text for a prefix it does not
    // know.
    std::map<std::string, std::string> namespaces;
    RUV::CObjectPtr<XML::CUriPool> pUris;
    RUV::CObjectPtr<CSchemaDescriptionPool> pPool;
    // Plain pointers into the pool of the current set. They are set by the schema and struct rows
    // and used by the rows below them, so a set row must be followed by a new schema row before
    // any property or type.
    XMP::CSchemaDescription* pSchema = nullptr;
    XMP::CStructTypeDescription* pStruct = nullptr;
    std::string category;
    // For all four positions -1 means that no entry has been visited yet: the first row takes the
    // begin position and later rows take the next one. Two property rows after a schema row thus
    // visit the first and then the second property.
    int nSchemaPos = -1;
    int nPropertyPos = -1;
    int nTypePos = -1;
    int nFieldPos = -1;
    int nSets = 0;
    int nRows = 0;
    // The capture is by reference because each set row replaces pUris. The URI returned then
    // belongs to the pool that the current set was built with, and the comparisons below can test
    // for the same object.
    auto uri = [&](std::string const& prefix) { return pUris->UriFromString(U8(namespaces[prefix]).c_str()); };

    std::string line;
    while (std::getline(data, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> const c = SplitTabs(line);
        // The row is added to each failure message in this round. The checks below run for
        // hundreds of rows, and their source position alone would not lead to the row at fault.
        SCOPED_TRACE(line);
        ++nRows;
        if (c[0] == "ns") {
            namespaces[c[1]] = c[2];
        } else if (c[0] == "set") {
            ++nSets;
            TFactory create = nullptr;
            for (SSetCase const& set : Sets())
                if (c[1] == set.factory)
                    create = set.create;
            // Fatal, since the pointer is called two lines further down. It triggers when the
            // table names a set that Sets() does not list.
            ASSERT_NE(create, nullptr);
            pUris = new XML::CUriPool();
            pPool = create(pUris, nullptr, false);
            // Each level restarts the one below it: a set row resets the schema position, a schema
            // row the property and type positions, and a struct row the field position. Without
            // the reset the walk would go on with a position from another container.
            nSchemaPos = -1;
        } else if (c[0] == "schema") {
            XMP::CSchemaMap const& map = pPool->GetCurrentSchemaMap();
            nSchemaPos = nSchemaPos < 0 ? map.GetBegin() : map.GetNext(nSchemaPos);
            // The end position has no entry to read, so a row more in the table than in the pool
            // has to stop the test here. The same guard stands before the property, type and field
            // lookups.
            ASSERT_NE(nSchemaPos, map.GetEnd());
            pSchema = map.GetValue(nSchemaPos);
            EXPECT_EQ(map.GetKey(nSchemaPos), uri(c[1]));
            EXPECT_EQ(pSchema->GetNamespaceUri(), uri(c[1]));
            EXPECT_EQ(A(pSchema->GetPreferredPrefix()), c[1]);
            EXPECT_EQ(A(pSchema->GetName()), c[2]);
            EXPECT_EQ(pSchema->GetPrefixIsRequired(), c[3] == "yes");
            // Default for the property rows of this schema that have a dash in their category
            // column.
            category = c[4];
            nPropertyPos = nTypePos = -1;
        } else if (c[0] == "prop") {
            nPropertyPos = nPropertyPos < 0 ? pSchema->GetPropertyBegin() : pSchema->GetPropertyNext(nPropertyPos);
            ASSERT_NE(nPropertyPos, pSchema->GetPropertyEnd());
            XMP::CPropertyDescription* pProperty = pSchema->GetPropertyValue(nPropertyPos);
            EXPECT_EQ(A(pProperty->GetName()), c[1]);
            EXPECT_EQ(FullName(pProperty->GetValueType()), c[2]);
            // A category of the property's own wins over that of its schema. Under an internal
            // schema a dash gives internal and the word external gives external; whatever is not
            // internal counts as external.
            std::string const cat = c[3] == "-" ? category : c[3];
            EXPECT_EQ(pProperty->GetCategory(), cat == "internal" ? XMP::IPropertyDescription::eInternal
                                                                  : XMP::IPropertyDescription::eExternal);
            if (c[4] == "-") {
                EXPECT_EQ(pProperty->GetUseInsteadSchema(), nullptr);
                EXPECT_EQ(A(pProperty->GetUseInsteadName()), "");
            } else {
                // Splits the replacement into prefix and name. For dc:creator the colon is at 2,
                // which gives dc, looked up as a namespace, and creator.
                auto const colon = c[4].find(':');
                EXPECT_EQ(pProperty->GetUseInsteadSchema(), uri(c[4].substr(0, colon)));
                EXPECT_EQ(A(pProperty->GetUseInsteadName()), c[4].substr(colon + 1));
            }
            // The flag is on unless the column says no. Rows with a dash expect true as well,
            // including those of properties without a replacement.
            EXPECT_EQ(pProperty->GetUseInsteadRequired(), c[5] != "no");
            EXPECT_EQ(Utf8(pProperty->GetDescription()), Unescape(c[6]));
        } else if (c[0] == "builtin" || c[0] == "simple" || c[0] == "struct") {
            // The three kinds of type share one position because the schema keeps them in one
            // sequence. Their order in the table therefore counts across the kinds and not just
            // within each.
            nTypePos = nTypePos < 0 ? pSchema->GetValueTypeBegin() : pSchema->GetValueTypeNext(nTypePos);
            ASSERT_NE(nTypePos, pSchema->GetValueTypeEnd());
            XMP::CTypeDescription* pType = pSchema->GetValueTypeValue(nTypePos);
            EXPECT_EQ(A(pType->GetName()), c[1]);
            EXPECT_EQ(A(pSchema->GetValueTypeKey(nTypePos)), c[1]);
            if (c[0] == "builtin") {
                EXPECT_NE(dynamic_cast<XMP::CBuiltinTypeDescription*>(pType), nullptr);
            } else if (c[0] == "simple") {
                ASSERT_NE(dynamic_cast<XMP::CSimpleTypeDescription*>(pType), nullptr);
                EXPECT_EQ(Utf8(pType->GetDescription()), Unescape(c[2]));
            } else {
                // Kept beyond this row, because the field rows that follow describe the fields of
                // this structure. The cast gives null for another kind of type, and the lines
                // below would then read through it.
                pStruct = dynamic_cast<XMP::CStructTypeDescription*>(pType);
                ASSERT_NE(pStruct, nullptr);
                EXPECT_EQ(pStruct->GetNamespaceUri(), uri(c[2]));
                // The third column serves twice: as the preferred prefix itself and, through the
                // ns rows, as the key to the structure's namespace.
                EXPECT_EQ(A(pStruct->GetPreferredPrefix()), c[2]);
                EXPECT_EQ(pStruct->GetPrefixIsRequired(), c[3] == "yes");
                EXPECT_EQ(Utf8(pStruct->GetDescription()), Unescape(c[4]));
                nFieldPos = -1;
            }
        } else if (c[0] == "field") {
            nFieldPos = nFieldPos < 0 ? pStruct->GetFieldBegin() : pStruct->GetFieldNext(nFieldPos);
            ASSERT_NE(nFieldPos, pStruct->GetFieldEnd());
            XMP::CFieldDescription* pField = pStruct->GetFieldValue(nFieldPos);
            EXPECT_EQ(A(pField->GetName()), c[1]);
            EXPECT_EQ(FullName(pField->GetValueType()), c[2]);
            // Three levels and not two: trueifstrict marks a field that is demanded when strict
            // checking is on. Words other than the two tested here, a misspelt one included,
            // expect eFalse.
            XMP::TBool const required =
                c[3] == "true" ? XMP::eTrue : c[3] == "trueifstrict" ? XMP::eTrueIfStrict : XMP::eFalse;
            EXPECT_EQ(pField->IsRequired(), required);
            EXPECT_EQ(Utf8(pField->GetDescription()), Unescape(c[4]));
        } else {
            // Not fatal, so that the rest of the table is still compared and several unknown rows
            // are listed in one run.
            ADD_FAILURE() << "unknown row";
        }
    }
    // An exact count, so that a set dropped from the table is noticed; it has to agree with the
    // entries of Sets(). The row count below is just a lower bound against a cut-off table and
    // leaves room for new rows.
    EXPECT_EQ(nSets, 12);
    EXPECT_GT(nRows, 800);
}

// The committed row tables must be exactly what the generator makes of the data file.
TEST(CSchemaSets, GeneratedSourceMatchesItsData)
{
    std::string const top = vorlex_test::SourceRoot();
    std::string const committed = ReadFile(top + "/libxmp/src/xmpschemasets.inc");
    ASSERT_FALSE(committed.empty());
    // The generator writes to a scratch file, so the committed table stays as it is whether the
    // test passes or fails.
    std::string const out = ScratchPath("xmpschemasets-regenerated.inc");
    std::string const cmd = "python3 '" + top + "/tools/gen_xmpschemas.py' --output '" + out + "'";
    // Needs python3 on the search path of the machine that runs the tests. A status other than
    // zero ends the test here, before an output file that may not exist is read.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::string const regenerated = ReadFile(out);
    // The text is already in memory, so the scratch file can go before the comparison and is gone
    // in the failing case too.
    std::remove(out.c_str());
    // Compared as a plain condition. An equality macro would print both files in full on a
    // mismatch, while this prints just the hint on how to regenerate.
    EXPECT_TRUE(regenerated == committed)
        << "libxmp/src/xmpschemasets.inc is stale: rerun python3 tools/gen_xmpschemas.py";
}

// ---------------------------------------------------------------------------
// Layering as the XMP environment does it.

struct CLayered : ::testing::Test {
    // Members are initialised in the order of their declaration, so the URI pool has to come first
    // and the two XMP pools before the PDF/A pools that take them as parents. PDF/A-1 lies over
    // the 2004 edition, PDF/A-2 and PDF/A-3 lie over 2005.
    RUV::CObjectPtr<XML::CUriPool> pUris = new XML::CUriPool();
    RUV::CObjectPtr<CSchemaDescriptionPool> p2004 = Make(XMP::CreateSchemas_XMP_2004_01, pUris);
    RUV::CObjectPtr<CSchemaDescriptionPool> p2005 = Make(XMP::CreateSchemas_XMP_2005_06, pUris);
    RUV::CObjectPtr<CSchemaDescriptionPool> pPdfa1 = Make(XMP::CreateSchemas_PDFA_1, pUris, p2004, true);
    RUV::CObjectPtr<CSchemaDescriptionPool> pPdfa2 = Make(XMP::CreateSchemas_PDFA_2, pUris, p2005, true);
    RUV::CObjectPtr<CSchemaDescriptionPool> pPdfa3 = Make(XMP::CreateSchemas_PDFA_3, pUris, p2005, true);

    // Looks the namespace up in the URI pool that the layers share. The result is the object they
    // use as key and can be compared by pointer.
    XML::CUri* Ns(char const* sz) { return pUris->UriFromString(U8(sz).c_str()); }
    // True when the namespace is described and that description has the property. The lookup goes
    // through the pool's parents as well: DocumentID is found through PDF/A-1 although that set's
    // own media management schema has one property, InstanceID.
    bool Defined(CSchemaDescriptionPool* pPool, char const* szNs, char16_t const* szName)
    {
        auto pView = pPool->GetSchemaDescription(Ns(szNs));
        return pView && pView->GetProperty(SU(szName));
    }
    // Gives an empty pointer when either the namespace or the property is unknown. The result is a
    // counting pointer, so it can outlive the local view it was taken from.
    RUV::CObjectPtr<XMP::IPropertyDescription> Property(CSchemaDescriptionPool* pPool, char const* szNs,
                                                        char16_t const* szName)
    {
        auto pView = pPool->GetSchemaDescription(Ns(szNs));
        return pView ? pView->GetProperty(SU(szName)) : RUV::CObjectPtr<XMP::IPropertyDescription>();
    }
    // Null covers two cases: no type of that name in the chain, or a type that is not a structure.
    XMP::CStructTypeDescription* Struct(CSchemaDescriptionPool* pPool, char16_t const* szName)
    {
        return dynamic_cast<XMP::CStructTypeDescription*>(pPool->GetValueType(SU(szName)));
    }
};

TEST_F(CLayered, EditionDifferences)
{
    // Neither edition contains the other: Label, Rating and InstanceID belong to 2005 alone and
    // MakerNote to 2004 alone. The two pools have no parent here, so a property missing from one
    // is not found by way of the other.
    EXPECT_FALSE(Defined(p2004, XMP::szSchemaXMPBasic, u"Label"));
    EXPECT_FALSE(Defined(p2004, XMP::szSchemaXMPBasic, u"Rating"));
    EXPECT_FALSE(Defined(p2004, XMP::szSchemaXMPMediaManagement, u"InstanceID"));
    EXPECT_TRUE(Defined(p2004, XMP::szSchemaEXIF, u"MakerNote"));
    EXPECT_TRUE(Defined(p2005, XMP::szSchemaXMPBasic, u"Label"));
    EXPECT_TRUE(Defined(p2005, XMP::szSchemaXMPBasic, u"Rating"));
    EXPECT_TRUE(Defined(p2005, XMP::szSchemaXMPMediaManagement, u"InstanceID"));
    EXPECT_FALSE(Defined(p2005, XMP::szSchemaEXIF, u"MakerNote"));
    // The change from plain text to a bag decides whether the same metadata is valid:
    // EditionsDifferInArrayForm in the validator tests passes a bag under PDF/A-2 and fails it
    // under PDF/A-1.
    EXPECT_EQ(FullName(Property(p2004, XMP::szSchemaPhotoshop, u"SupplementalCategories")->GetValueType()), "Text");
    EXPECT_EQ(FullName(Property(p2005, XMP::szSchemaPhotoshop, u"SupplementalCategories")->GetValueType()),
              "bag Text");
    // A rating is a real (-1 for rejected, 0 to 5): an integer is one of them.
    EXPECT_EQ(FullName(Property(p2005, XMP::szSchemaXMPBasic, u"Rating")->GetValueType()), "closed choice of Real");
    EXPECT_TRUE(p2005->GetValueType(SU(u"Colorant")));
    EXPECT_FALSE(p2004->GetValueType(SU(u"Colorant")));
    EXPECT_TRUE(p2005->GetValueType(SU(u"Point")));
    EXPECT_FALSE(p2004->GetValueType(SU(u"Point")));
}

TEST_F(CLayered, PdfA1JoinsMediaManagement)
{
    static char16_t const* const s_mm2004[] = {
        u"DerivedFrom", u"DocumentID",   u"History",   u"ManagedFrom", u"Manager",
        u"ManageTo",    u"ManageUI",     u"ManagerVariant", u"RenditionClass", u"RenditionParams",
        u"VersionID",   u"Versions",     u"LastURL",   u"RenditionOf", u"SaveID"};
    for (char16_t const* szName : s_mm2004) {
        // The parent is checked first, so that a failure shows whether the 2004 set lacks the name
        // or the join with it went wrong.
        EXPECT_TRUE(Defined(p2004, XMP::szSchemaXMPMediaManagement, szName));
        EXPECT_TRUE(Defined(pPdfa1, XMP::szSchemaXMPMediaManagement, szName));
    }
    EXPECT_TRUE(Defined(pPdfa1, XMP::szSchemaXMPMediaManagement, u"InstanceID"));
    // A name in neither layer has to stay unknown; a view that accepted any name would pass the
    // checks above.
    EXPECT_FALSE(Defined(pPdfa1, XMP::szSchemaXMPMediaManagement, u"Nonsense"));
    // The references of the PDF/A sets resolve in the XMP set below.
    EXPECT_NE(pPdfa1->GetValueType(SU(u"Integer")), nullptr);
    EXPECT_NE(pPdfa1->GetValueType(SU(u"URI")), nullptr);
    EXPECT_NE(pPdfa1->GetValueType(SU(u"Schema")), nullptr);
    // Iteration through PDF/A-1 lists media management once, from the nearer level.
    int nMM = 0;
    for (int i = pPdfa1->GetBegin(); i != pPdfa1->GetEnd(); i = pPdfa1->GetNext(i))
        if (pPdfa1->GetKey(i) == Ns(XMP::szSchemaXMPMediaManagement)) {
            // The parent describes at least the 15 names listed above, so a property count of 1
            // shows that this is PDF/A-1's own entry. Iteration hands out the description of one
            // level, while GetSchemaDescription gives the joined view.
            ++nMM;
            EXPECT_EQ(pPdfa1->GetValue(i)->GetPropertyCount(), 1);
        }
    EXPECT_EQ(nMM, 1);
}

TEST_F(CLayered, OneUriObjectPerNamespaceAcrossLayers)
{
    // One URI object has to find the entry in both layers. Had the layers registered the namespace
    // in separate pools, the same text would be two objects and one of the lookups would miss.
    XML::CUri* pMM = Ns(XMP::szSchemaXMPMediaManagement);
    EXPECT_TRUE(p2004->GetCurrentSchemaMap().GetEntry(pMM));
    EXPECT_TRUE(pPdfa1->GetCurrentSchemaMap().GetEntry(pMM));
    EXPECT_EQ(pPdfa1->GetCurrentSchemaMap().GetEntry(pMM)->GetNamespaceUri(), pMM);
    // A parent given with a URI pool of its own: namespaces still go to the pool given.
    RUV::CObjectPtr<XML::CUriPool> pOther(new XML::CUriPool());
    auto pPool = Make(XMP::CreateSchemas_PDFA_2, pOther, p2005, true);
    XML::CUri* pPdfaid = pOther->UriFromString(U8(XMP::szSchemaPDFAid).c_str());
    EXPECT_TRUE(pPool->GetCurrentSchemaMap().GetEntry(pPdfaid));
    // The new pool reports its parent's URI pool and not the one passed to the factory. Its own
    // entries are keyed by objects of pOther, so the lookup above has to take the URI from there.
    EXPECT_EQ(pPool->GetUriPool(), pUris.get());
}

TEST_F(CLayered, DeprecationsAndPrefixes)
{
    auto pAuthor = Property(p2005, XMP::szSchemaPDF, u"Author");
    EXPECT_EQ(pAuthor->GetUseInsteadSchema(), Ns(XMP::szSchemaDublinCore));
    EXPECT_EQ(A(pAuthor->GetUseInsteadName()), "creator");
    // This flag separates the two strengths of deprecation. The Deprecation test of the validator
    // reports pdf:Author as forbidden under strict definitions, but tiff:Artist, where the flag is
    // off, with a mere warning.
    EXPECT_TRUE(pAuthor->GetUseInsteadRequired());
    for (char16_t const* szName : {u"DateTime", u"ImageDescription", u"Software", u"Artist", u"Copyright"}) {
        auto pTiff = Property(p2005, XMP::szSchemaTIFF, szName);
        ASSERT_TRUE(pTiff);
        EXPECT_FALSE(A(pTiff->GetUseInsteadName()).empty());
        EXPECT_FALSE(pTiff->GetUseInsteadRequired());
    }
    EXPECT_EQ(Property(p2005, XMP::szSchemaTIFF, u"Artist")->GetUseInsteadSchema(), Ns(XMP::szSchemaDublinCore));
    // Make stands for the TIFF properties outside the five above and has the flag at its usual
    // value, which is true.
    EXPECT_TRUE(Property(p2005, XMP::szSchemaTIFF, u"Make")->GetUseInsteadRequired());

    auto pPdfaid = pPdfa1->GetSchemaDescription(Ns(XMP::szSchemaPDFAid));
    EXPECT_TRUE(pPdfaid->GetPrefixIsRequired());
    EXPECT_EQ(A(pPdfaid->GetPreferredPrefix()), "pdfaid");
    RUV::CObjectPtr<CSchemaDescriptionPool> pUa = Make(XMP::CreateSchemas_PDFUA_1, pUris, p2005, false);
    auto pPdfuaid = pUa->GetSchemaDescription(Ns(XMP::szSchemaPDFUAid));
    ASSERT_TRUE(pPdfuaid);
    // The PDF/UA prefix is preferred but not demanded, unlike pdfaid. The validator therefore
    // gives a warning for another PDF/UA prefix and an error for another PDF/A one.
    EXPECT_FALSE(pPdfuaid->GetPrefixIsRequired());
    EXPECT_EQ(A(pPdfuaid->GetPreferredPrefix()), "pdfuaid");
    EXPECT_FALSE(p2005->GetSchemaDescription(Ns(XMP::szSchemaDublinCore))->GetPrefixIsRequired());
}

TEST_F(CLayered, PdfaIdentificationAndExtensionFields)
{
    EXPECT_EQ(FullName(Property(pPdfa1, XMP::szSchemaPDFAid, u"part")->GetValueType()), "open choice of Integer");
    EXPECT_EQ(FullName(Property(pPdfa1, XMP::szSchemaPDFAid, u"conformance")->GetValueType()),
              "closed choice of Text");
    // The lookup in PDF/A-1 also passes through the 2004 set, so this shows that neither of the
    // two layers defines corr.
    EXPECT_FALSE(Property(pPdfa1, XMP::szSchemaPDFAid, u"corr"));
    EXPECT_TRUE(Property(pPdfa2, XMP::szSchemaPDFAid, u"corr"));
    EXPECT_TRUE(Property(pPdfa3, XMP::szSchemaPDFAid, u"corr"));

    // Expected requirement levels, with one column for PDF/A-1 and one for parts 2 and 3 together.
    // The columns differ in three rows: Schema.schema, Schema.property and ValueType.field. The
    // CRequiredFields cases of the validator tests rest on these levels.
    struct {
        char16_t const* type;
        char16_t const* field;
        XMP::TBool pdfa1;
        XMP::TBool pdfa23;
    } const cases[] = {
        {u"Schema", u"schema", XMP::eFalse, XMP::eTrue},
        {u"Schema", u"namespaceURI", XMP::eTrue, XMP::eTrue},
        {u"Schema", u"prefix", XMP::eTrue, XMP::eTrue},
        {u"Schema", u"property", XMP::eTrueIfStrict, XMP::eTrue},
        {u"Schema", u"valueType", XMP::eTrueIfStrict, XMP::eTrueIfStrict},
        {u"Property", u"name", XMP::eTrue, XMP::eTrue},
        {u"Property", u"valueType", XMP::eTrue, XMP::eTrue},
        {u"Property", u"category", XMP::eTrue, XMP::eTrue},
        {u"Property", u"description", XMP::eTrue, XMP::eTrue},
        {u"ValueType", u"description", XMP::eTrue, XMP::eTrue},
        {u"ValueType", u"field", XMP::eFalse, XMP::eTrueIfStrict},
        {u"ValueType", u"namespaceURI", XMP::eTrue, XMP::eTrue},
        {u"ValueType", u"prefix", XMP::eTrue, XMP::eTrue},
        {u"ValueType", u"type", XMP::eTrue, XMP::eTrue},
        {u"Field", u"description", XMP::eTrue, XMP::eTrue},
        {u"Field", u"name", XMP::eTrue, XMP::eTrue},
        {u"Field", u"valueType", XMP::eTrue, XMP::eTrue},
    };
    for (auto const& c : cases) {
        for (CSchemaDescriptionPool* pPool : {pPdfa1.get(), pPdfa2.get(), pPdfa3.get()}) {
            XMP::CStructTypeDescription* pStruct = Struct(pPool, c.type);
            ASSERT_NE(pStruct, nullptr);
            EXPECT_TRUE(pStruct->GetPrefixIsRequired());
            XMP::CFieldDescription* pField = pStruct->GetField(SU(c.field));
            ASSERT_NE(pField, nullptr);
            // The pool's address selects the column. The message names the entry, as in
            // Schema.property, because the loops share this one line.
            EXPECT_EQ(pField->IsRequired(), pPool == pPdfa1.get() ? c.pdfa1 : c.pdfa23)
                << A(SU(c.type)) << "." << A(SU(c.field));
        }
    }
    EXPECT_EQ(A(Struct(pPdfa2, u"Property")->GetPreferredPrefix()), "pdfaProperty");
    EXPECT_EQ(A(Struct(pPdfa2, u"ValueType")->GetPreferredPrefix()), "pdfaType");
    EXPECT_EQ(Struct(pPdfa2, u"Field")->GetNamespaceUri(), Ns("http://www.aiim.org/pdfa/ns/field#"));
}

// Returns the keys in iteration order and unsorted, so that a comparison of the result also checks
// the order.
std::vector<std::string> PropertyNames(XMP::CSchemaDescription* pSchema)
{
    std::vector<std::string> names;
    for (int i = pSchema->GetPropertyBegin(); i != pSchema->GetPropertyEnd(); i = pSchema->GetPropertyNext(i))
        names.push_back(A(pSchema->GetPropertyKey(i)));
    return names;
}

// Returns the first schema of the set's own map and leaves parents aside. The map must not be
// empty, and the result stands for the whole set just where the set has a single schema, as the
// invoice, OCR and PRN sets do.
XMP::CSchemaDescription* OnlySchema(CSchemaDescriptionPool* pPool)
{
    XMP::CSchemaMap const& map = pPool->GetCurrentSchemaMap();
    return map.GetValue(map.GetBegin());
}

TEST_F(CLayered, InvoiceSets)
{
    auto pRc = Make(XMP::CreateSchemas_ZUGFeRD_RC, pUris);
    auto p1 = Make(XMP::CreateSchemas_ZUGFeRD_1p0, pUris);
    auto p2 = Make(XMP::CreateSchemas_ZUGFeRD_2p0, pUris);
    auto pFx = Make(XMP::CreateSchemas_FacturX_1p0, pUris);
    // The same four names with the first two exchanged. Comparing the vectors keeps the two orders
    // apart, which a comparison of sets would not.
    std::vector<std::string> const first = {"DocumentFileName", "DocumentType", "Version", "ConformanceLevel"};
    std::vector<std::string> const second = {"DocumentType", "DocumentFileName", "Version", "ConformanceLevel"};
    EXPECT_EQ(PropertyNames(OnlySchema(pRc)), first);
    EXPECT_EQ(PropertyNames(OnlySchema(p1)), first);
    EXPECT_EQ(PropertyNames(OnlySchema(p2)), second);
    EXPECT_EQ(PropertyNames(OnlySchema(pFx)), second);
    EXPECT_EQ(A(OnlySchema(pFx)->GetName()), "FACTUR-X PDFA Extension Schema");
    EXPECT_EQ(A(OnlySchema(p2)->GetName()), "ZUGFeRD PDFA Extension Schema");
    EXPECT_EQ(OnlySchema(p2)->GetNamespaceUri(), Ns("urn:zugferd:pdfa:CrossIndustryDocument:invoice:2p0#"));
    EXPECT_EQ(FullName(OnlySchema(p2)->GetProperty(SU(u"ConformanceLevel"))->GetValueType()), "closed choice of Text");
    EXPECT_EQ(FullName(OnlySchema(p1)->GetProperty(SU(u"ConformanceLevel"))->GetValueType()), "Text");

    // A local copy, so that begin and end below belong to the same string. Two newlines mean that
    // the description has three lines.
    U16 const fileName = OnlySchema(p2)->GetProperty(SU(u"DocumentFileName"))->GetDescription();
    EXPECT_EQ(std::count(fileName.begin(), fileName.end(), u'\n'), 2);
    U16 const docType = OnlySchema(p2)->GetProperty(SU(u"DocumentType"))->GetDescription();
    // The code unit is the letter a with diaeresis. It shows that the UTF-8 data was decoded:
    // bytes taken over one by one would give 0x00C3 and 0x00A4 in its place.
    EXPECT_NE(docType.find(0x00E4), U16::npos);
    for (auto* pPool : {pRc.get(), p1.get(), p2.get(), pFx.get()}) {
        EXPECT_FALSE(OnlySchema(pPool)->GetPrefixIsRequired());
        // The invoice schemas bring no value types of their own, so their references have to
        // resolve in a parent pool.
        EXPECT_EQ(OnlySchema(pPool)->GetValueTypeCount(), 0);
        for (int i = OnlySchema(pPool)->GetPropertyBegin(); i != OnlySchema(pPool)->GetPropertyEnd();
             i = OnlySchema(pPool)->GetPropertyNext(i)) {
            EXPECT_EQ(OnlySchema(pPool)->GetPropertyValue(i)->GetCategory(), XMP::IPropertyDescription::eExternal);
            EXPECT_FALSE(A(OnlySchema(pPool)->GetPropertyValue(i)->GetDescription()).empty());
        }
    }
}

TEST_F(CLayered, OwnSetsUseOwnNamespaces)
{
    auto pOcr = Make(XMP::CreateSchemas_OCR_1, pUris);
    auto pPrn = Make(XMP::CreateSchemas_PRN_1, pUris);
    EXPECT_EQ(OnlySchema(pOcr)->GetNamespaceUri(), Ns(XMP::szSchemaOCR));
    EXPECT_EQ(OnlySchema(pPrn)->GetNamespaceUri(), Ns(XMP::szSchemaProducer));
    EXPECT_EQ(Struct(pOcr, u"Barcode")->GetNamespaceUri(), Ns(XMP::szFSchemaBarcode));
    EXPECT_EQ(Struct(pOcr, u"Position")->GetNamespaceUri(), Ns(XMP::szFSchemaPosition));
    EXPECT_EQ(Struct(pPrn, u"Control")->GetNamespaceUri(), Ns(XMP::szFSchemaControlData));
    EXPECT_EQ(A(Struct(pOcr, u"Barcode")->GetDescription()), "A structure describing a barcode on a page.");
    // Taken into a local for the same reason as the invoice descriptions. Four newlines make a
    // text of five lines, which checks the unescaping of a longer entry.
    U16 const type = Struct(pOcr, u"Barcode")->GetField(SU(u"type"))->GetDescription();
    EXPECT_EQ(std::count(type.begin(), type.end(), u'\n'), 4);
    std::vector<char const*> const own = {XMP::szSchemaOCR, XMP::szFSchemaBarcode, XMP::szFSchemaPosition,
                                          XMP::szSchemaProducer, XMP::szFSchemaControlData};
    // Compares each pair once, 10 pairs for the 5 namespaces, and by text, since two pointers
    // could differ and still point to equal strings.
    for (size_t i = 0; i < own.size(); ++i)
        for (size_t j = i + 1; j < own.size(); ++j)
            EXPECT_STRNE(own[i], own[j]);
}

// Every reference of every set resolves in the chain the environment layers it in.
class CReferenceCollector : public XMP::CSchemaConstTraverser {
public:
    // Names in the order of the visit. A type that is used several times appears several times,
    // which does no harm as each name is just looked up.
    std::vector<std::string> m_names;
    using XMP::CSchemaConstTraverser::Visit;
    // Declaring one Visit hides the base class's other overloads of that name; the using
    // declaration above makes them visible again. The references are recorded here and looked up
    // after the traversal.
    void Visit(XMP::CTypeReference const* p) override { m_names.push_back(A(p->GetName())); }
};

TEST_F(CLayered, EveryReferenceResolves)
{
    // These five and the seven added below make up the twelve sets. The seven are layered over the
    // 2005 edition without the override flag.
    std::vector<RUV::CObjectPtr<CSchemaDescriptionPool>> pools = {p2004, p2005, pPdfa1, pPdfa2, pPdfa3};
    for (TFactory create : {XMP::CreateSchemas_ZUGFeRD_RC, XMP::CreateSchemas_ZUGFeRD_1p0,
                            XMP::CreateSchemas_ZUGFeRD_2p0, XMP::CreateSchemas_FacturX_1p0, XMP::CreateSchemas_OCR_1,
                            XMP::CreateSchemas_PDFUA_1, XMP::CreateSchemas_PRN_1})
        pools.push_back(Make(create, pUris, p2005, false));
    for (auto const& pPool : pools) {
        // The walk covers the set's own schemas, whereas the type lookup below goes through the
        // whole chain. A reference may thus be met by a parent, but a parent's schemas are not
        // visited again here.
        XMP::CSchemaMap const& map = pPool->GetCurrentSchemaMap();
        for (int i = map.GetBegin(); i != map.GetEnd(); i = map.GetNext(i)) {
            CReferenceCollector collector;
            // The cast selects the const form of Accept, which is the one that fits a const
            // traverser.
            static_cast<XMP::CSchemaDescription const*>(map.GetValue(i))->Accept(&collector);
            for (std::string const& name : collector.m_names)
                EXPECT_NE(pPool->GetValueType(U8(name).c_str()), nullptr)
                    << A(map.GetValue(i)->GetPreferredPrefix()) << " uses " << name;
        }
    }
    // The XMP sets resolve everything by themselves; the others do not.
    auto pAlone = Make(XMP::CreateSchemas_PDFUA_1, pUris);
    // Integer was found above when the same set lay over the 2005 edition. Without a parent it is
    // unknown, which shows that the lookup really went up the chain.
    EXPECT_EQ(pAlone->GetValueType(SU(u"Integer")), nullptr);
}

TEST(CSchemaSets, TwoCallsShareNothing)
{
    RUV::CObjectPtr<XML::CUriPool> pUris(new XML::CUriPool());
    for (SSetCase const& set : Sets()) {
        // Both pools share one URI pool on purpose: a key taken from the first has to find the
        // entry of the second, which would fail with two URI objects for one namespace.
        auto pOne = Make(set.create, pUris);
        auto pTwo = Make(set.create, pUris);
        ASSERT_NE(pOne.get(), pTwo.get());
        XMP::CSchemaMap const& one = pOne->GetCurrentSchemaMap();
        XMP::CSchemaMap const& two = pTwo->GetCurrentSchemaMap();
        for (int i = one.GetBegin(); i != one.GetEnd(); i = one.GetNext(i)) {
            // A missing entry would be unequal too and let this check pass, so the next line makes
            // sure that the second pool has the schema.
            EXPECT_NE(one.GetValue(i), two.GetEntry(one.GetKey(i)));
            EXPECT_TRUE(two.GetEntry(one.GetKey(i)));
        }
    }
}

} // namespace

namespace {

// The namespaces the value tree knows by number are the ones the XMP sets describe.
TEST(CSchemaSets, PredefinedNamespacesAreDescribed)
{
    // Shared by the three pools below, so that one URI object per namespace can be used for the
    // lookups in all of them.
    RUV::CObjectPtr<XML::CUriPool> pUris(new XML::CUriPool());
    auto p2005 = Make(XMP::CreateSchemas_XMP_2005_06, pUris);
    auto pPdfa = Make(XMP::CreateSchemas_PDFA_2, pUris, p2005, true);
    auto pUa = Make(XMP::CreateSchemas_PDFUA_1, pUris);
    // Some of the predefined namespaces belong to structures and not to schemas, and SchemaExists
    // would not find those. They are gathered from the structure types; duplicates are harmless
    // because the list is just searched.
    std::vector<XML::CUri*> fieldNamespaces;
    for (auto* pPool : {p2005.get(), pPdfa.get()})
        for (int i = pPool->GetBegin(); i != pPool->GetEnd(); i = pPool->GetNext(i)) {
            XMP::CSchemaDescription* pSchema = pPool->GetValue(i);
            for (int t = pSchema->GetValueTypeBegin(); t != pSchema->GetValueTypeEnd(); t = pSchema->GetValueTypeNext(t))
                if (auto* pStruct = dynamic_cast<XMP::CStructTypeDescription*>(pSchema->GetValueTypeValue(t)))
                    fieldNamespaces.push_back(pStruct->GetNamespaceUri());
        }
    // Counts through the enumeration and so relies on its values being contiguous between these
    // two ends. A namespace placed after eFSchemaJob is not covered until the upper end is moved.
    for (int n = XMP::eSchemaDublinCore; n <= XMP::eFSchemaJob; ++n) {
        char const* szUri = XMP::GetPredefinedSchemaUri(static_cast<XMP::TPredefinedSchema>(n));
        ASSERT_NE(szUri, nullptr);
        XML::CUri* pUri = pUris->UriFromString(U8(szUri).c_str());
        // PDF/UA needs a lookup of its own, as its set is built apart and is not in the PDF/A
        // chain.
        bool const bFound = pPdfa->SchemaExists(pUri) || pUa->SchemaExists(pUri) ||
                            std::find(fieldNamespaces.begin(), fieldNamespaces.end(), pUri) != fieldNamespaces.end();
        EXPECT_TRUE(bFound) << szUri;
        // Values up to eSchemaPhotoshop have a schema description, so their prefix can be compared
        // too. For the later ones it is enough that the namespace was found.
        if (n <= XMP::eSchemaPhotoshop) {
            auto pView = (n == XMP::eSchemaPDFUAid ? pUa : pPdfa)->GetSchemaDescription(pUri);
            ASSERT_TRUE(pView) << szUri;
            EXPECT_STREQ(A(pView->GetPreferredPrefix()).c_str(),
                         XMP::GetPredefinedSchemaPrefix(static_cast<XMP::TPredefinedSchema>(n)));
        }
    }
}

} // namespace
