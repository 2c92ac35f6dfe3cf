// The shading wrappers and their factory: kinds by ShadingType and dynamic type, one
// wrapper per object, the getters' defaults (coordinates of 4 or 6, domains, extends,
// decode pairs, the background filled to the colour space's components), setters that
// write in place, the reports for shadings of no known type and without function; the
// getters against qpdf --json and mutool info -S, and copies into the in-memory peer.
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocshading.h>

#include <libdoc/docdriver.h>

#include "memdoc.h"
#include "pdfdoc/resources/pdfdoc_readall.h"
#include "pdfdoc/resources/pdfdoc_resource_testutil.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace pdfdoctest_resources;

// The tests first count records with this code and then compare the record's "feature" property,
// which tells an unknown shading type from an unknown function type.
constexpr TPDFErrorCode c_errNotImplemented = 0x80300050;

// /Length is computed from the data, so the entries passed in must not hold one. The line break
// before endstream is not counted: "abc" gives /Length 3, and empty data gives /Length 0.
std::string Stream(std::string const& entries, std::string const& data)
{
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One input and three outputs, enough for DeviceRGB. With /N 1 the result runs linearly from C0 to
// C1, so an input of 0.5 gives (0.5, 0.5, 0.5).
char const* const c_f = "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>";

// Objects from 4: the shadings of the tests.
std::vector<std::string> const c_shadings = {
    /* 4 */ std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] ") + c_f + " >>",
    /* 5 */ std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [10 20 5 30 40 50] ") + c_f + " >>",
    /* 6 */ std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Domain [0.2] /Extend [1 true] ") + c_f + " >>",
    /* 7 */ std::string("<< /ShadingType 1 /ColorSpace /DeviceRGB ") + c_f + " >>",
    /* 8 */ Stream("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
                   "/BitsPerFlag 8 /Decode [0 100 0 100 0 1]",
                   "abc"),
    /* 9 */ std::string("<< /ColorSpace /DeviceRGB /Coords [0 0 1 0] ") + c_f + " >>",
    /* 10 */ std::string("<< /ShadingType 2 /Coords [0 0 1 0] ") + c_f + " >>",
    /* 11 */ "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] >>",
    /* 12 */ std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Background [1] /Coords [/a 1 2] ") + c_f + " >>",
    /* 13 */ Stream("/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8", ""),
    /* 14 */ Stream("/ShadingType 6 /ColorSpace /DeviceCMYK", ""),
    /* 15 */ Stream("/ShadingType 7 /ColorSpace /DeviceGray", ""),
    /* 16 */ "<< /ShadingType 9 /ColorSpace /DeviceRGB >>",
    /* 17 */ "<< /ShadingType 3 /ColorSpace /DeviceRGB /Function 17 0 R >>",
    /* 18 */ std::string("<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 2 -1 3] "
                         "/Matrix [2 0 0 2 5 6] /BBox [10 20 0 0] /AntiAlias true ") +
        c_f + " >>",
};

// Each test builds its own fixture, so entries written by one test don't reach another. The
// handler is declared before the document because the document is opened with its address: members
// are destroyed in reverse order, so the handler goes last.
struct CShadingFixture {
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<PDFDOC::CDocument> pDocument;

    // The first element of the list becomes object 4, also for a list given by a test. Opening may
    // leave pDocument null, so the tests assert it before they call Object or Make, which
    // dereference it.
    explicit CShadingFixture(std::vector<std::string> const& objects = c_shadings, std::string const& name = "sh.pdf")
    {
        std::string const path = Scratch(name);
        vorlex_test::WriteFile(path, pdfdoctest::OnePagePdf("", objects));
        pDocument = PDFDOC::CDocument::Open(pdfdoctest::ReadStream(path).get(), PDF::CTextString(), &handler, false);
    }

    PDF::CObjectPtr Object(int n) { return pDocument->GetFile()->GetObject(n, 0); }
    // Creation reports go to the fixture's own handler, the one the tests clear and count. The
    // result is null when the factory refuses the object.
    RUV::CObjectPtr<PDFDOC::CShading> Make(int n)
    {
        return pDocument->CreateShading(Object(n), pDocument.get(), &handler);
    }
};

// Turns the dynamic type into a word that a table can hold. The number comes from the wrapper's
// own getter, so "mesh5" checks both the interface implemented and the type it states. "other"
// matches no expected word, so a wrapper with none of the three interfaces fails the test.
std::string KindOf(DOC::IShading* p)
{
    if (!p)
        return "none";
    if (auto* m = dynamic_cast<DOC::IMeshShading*>(p))
        return "mesh" + std::to_string(int(m->GetMeshType()));
    if (dynamic_cast<DOC::IFunctionBasedShading*>(p))
        return "function";
    if (auto* g = dynamic_cast<DOC::IGradientShading*>(p))
        return "gradient" + std::to_string(int(g->GetType()));
    return "other";
}

TEST(PdfdocShading, KindsAndReports)
{
    CShadingFixture fx;
    ASSERT_TRUE(fx.pDocument);
    struct SCase {
        int n;
        char const* kind;
        char const* feature; // the one report, or null
    };
    // The cases cover the seven known types, then the refusals. Refusals differ in what they
    // report: an unknown type or function gives one record, a missing colour space gives none.
    for (SCase const& c : {SCase{4, "gradient2", nullptr}, SCase{5, "gradient3", nullptr},
                           SCase{7, "function", nullptr}, SCase{8, "mesh4", nullptr}, SCase{13, "mesh5", nullptr},
                           SCase{14, "mesh6", nullptr}, SCase{15, "mesh7", nullptr},
                           // No ShadingType, and 9: an unknown type.
                           SCase{9, "none", "unknown shading type"}, SCase{16, "none", "unknown shading type"},
                           // No colour space: nothing reported here.
                           SCase{10, "none", nullptr},
                           // No function, and a function that refers to the shading.
                           SCase{11, "none", "unknown function type"},
                           SCase{17, "none", "unknown function type"}}) {
        // Cleared for each case, since the count below is of one creation alone: without this, the
        // report for object 9 would still be there when 16 is counted.
        fx.handler.m_records.clear();
        RUV::CObjectPtr<PDFDOC::CShading> const p = fx.Make(c.n);
        EXPECT_EQ(KindOf(p.get()), c.kind) << c.n;
        if (c.feature) {
            // An ASSERT and not an EXPECT, because the next line dereferences what Find returns
            // and needs the record to exist.
            ASSERT_EQ(fx.handler.Count(c_errNotImplemented), 1) << c.n << fx.handler.Dump();
            EXPECT_EQ(fx.handler.Find(c_errNotImplemented)->Property("feature"), c.feature) << c.n;
        } else {
            // Counts records of all codes, not just the one above, so an unexpected report of
            // another kind fails the case too.
            EXPECT_EQ(fx.handler.m_records.size(), 0u) << c.n << fx.handler.Dump();
        }
    }
    // One wrapper per object; failures are not cached and report again.
    EXPECT_EQ(fx.Make(4).get(), fx.Make(4).get());
    EXPECT_EQ(fx.Make(8).get(), fx.Make(8).get());
    // Object 11 was refused once in the table already. Clearing the records and finding one again
    // shows that the second attempt went through the whole check.
    fx.handler.m_records.clear();
    EXPECT_FALSE(fx.Make(11));
    EXPECT_EQ(fx.handler.Count(c_errNotImplemented), 1);
    // The gradient's function is a wrapper of the function cache.
    auto* g = dynamic_cast<DOC::IGradientShading*>(fx.Make(4).get());
    ASSERT_TRUE(g);
    RUV::CObjectPtr<DOC::IFunction> const pFunction = g->GetFunction();
    // Both sides are brought to DOC::IFunction pointers, so this compares identity and not
    // content: the gradient hands out the same wrapper that the document gives for the /Function
    // entry.
    EXPECT_EQ(pFunction.get(),
              static_cast<DOC::IFunction*>(fx.pDocument->CreateFunction(fx.Object(4)->GetEntry("Function"), nullptr).get()));
    EXPECT_EQ(g->GetColorSpace()->GetComponentsPerPixel(), 3);
}

TEST(PdfdocShading, GradientDefaults)
{
    CShadingFixture fx;
    ASSERT_TRUE(fx.pDocument);
    // The smart pointer returned by Make is gone at the end of the statement. The raw pointers
    // kept here rely on the document still holding its wrappers, so they must not be used after
    // fx.
    auto* axial = dynamic_cast<DOC::IGradientShading*>(fx.Make(4).get());
    auto* radial = dynamic_cast<DOC::IGradientShading*>(fx.Make(5).get());
    auto* shortDomain = dynamic_cast<DOC::IGradientShading*>(fx.Make(6).get());
    auto* odd = dynamic_cast<DOC::IGradientShading*>(fx.Make(12).get());
    ASSERT_TRUE(axial && radial && shortDomain && odd);
    RUV::CPoint start, end;
    // -1 is a marker: no radius in these shadings has that value, so it shows whether GetRadii
    // wrote its arguments.
    double r0 = -1, r1 = -1;
    axial->GetCoordinates(start, end);
    EXPECT_EQ(start, RUV::CPoint(0, 0));
    EXPECT_EQ(end, RUV::CPoint(100, 0));
    // An axial shading has no radii, and the getter then leaves both arguments as they were
    // instead of writing 0. The Line function below depends on this to tell axial from radial.
    axial->GetRadii(r0, r1);
    EXPECT_EQ(r0, -1);
    EXPECT_EQ(r1, -1);
    // Six coordinates are read as x0 y0 r0 x1 y1 r1. From [10 20 5 30 40 50] the points are (10,
    // 20) and (30, 40), and the radii are the third and sixth numbers, 5 and 50.
    radial->GetCoordinates(start, end);
    EXPECT_EQ(start, RUV::CPoint(10, 20));
    EXPECT_EQ(end, RUV::CPoint(30, 40));
    radial->GetRadii(r0, r1);
    EXPECT_EQ(r0, 5);
    EXPECT_EQ(r1, 50);
    double d0 = -1, d1 = -1;
    // /Domain [0.2] has its first element only. The second takes the default for its own place, 1,
    // and not the 0 that a missing number gives elsewhere.
    shortDomain->GetDomain(d0, d1);
    EXPECT_EQ(d0, 0.2);
    EXPECT_EQ(d1, 1);
    axial->GetDomain(d0, d1);
    EXPECT_EQ(d0, 0);
    EXPECT_EQ(d1, 1);
    // An element of the wrong kind reads as false (0 for numbers), a missing one as false.
    bool e0 = true, e1 = false;
    // Both flags start as the opposite of what /Extend [1 true] must give, so a getter that left
    // either one alone would fail. The number 1 doesn't count as true.
    shortDomain->GetExtend(e0, e1);
    EXPECT_FALSE(e0);
    EXPECT_TRUE(e1);
    axial->GetExtend(e0, e1);
    EXPECT_FALSE(e0);
    EXPECT_FALSE(e1);
    // Three coordinates: start (0, 1), end (elements 3 and 4, both missing).
    odd->GetCoordinates(start, end);
    // The array is [/a 1 2]. The name reads as 0 and the 1 is the start's y. The 2 is at index 2,
    // the place of the first radius in the six-number layout, so it reaches neither point.
    EXPECT_EQ(start, RUV::CPoint(0, 1));
    EXPECT_EQ(end, RUV::CPoint(0, 0));
    EXPECT_EQ(axial->GetType(), DOC::IGradientShading::eAxial);
    EXPECT_EQ(radial->GetType(), DOC::IGradientShading::eRadial);
}

TEST(PdfdocShading, CommonAndKindGettersWithDefaults)
{
    CShadingFixture fx;
    ASSERT_TRUE(fx.pDocument);
    // Background [1] in RGB: three components 1, 0, 0; no Background leaves the colour.
    DOC::CColor color;
    // /Background [1] is shorter than the colour space needs. The count comes from DeviceRGB, not
    // from the array, and the two components without an element become 0.
    ASSERT_TRUE(fx.Make(12)->GetBackground(color));
    EXPECT_EQ(color.m_nCount, 3);
    EXPECT_EQ((std::vector<double>{color.m_aComponents[0], color.m_aComponents[1], color.m_aComponents[2]}),
              (std::vector<double>{1, 0, 0}));
    // 7 is a marker that no background here could give. It must survive the call, which shows that
    // a false result leaves the caller's colour untouched; the box below is tested in the same
    // way.
    color.m_nCount = 7;
    EXPECT_FALSE(fx.Make(4)->GetBackground(color));
    EXPECT_EQ(color.m_nCount, 7);
    RUV::CRect box(1, 2, 3, 4);
    EXPECT_FALSE(fx.Make(4)->GetBoundingBox(box));
    EXPECT_EQ(box, RUV::CRect(1, 2, 3, 4));
    EXPECT_FALSE(fx.Make(4)->GetAntiAlias());

    // Function-based: defaults without Domain and Matrix; the values where given, the box
    // normalised.
    auto* plain = dynamic_cast<DOC::IFunctionBasedShading*>(fx.Make(7).get());
    // Cast to the wrapper class and not to the interface, because the common getters for the box
    // and anti-aliasing are called on it as well. The calls that name DOC::IFunctionBasedShading
    // pick that base's getters explicitly.
    auto* full = dynamic_cast<PDFDOC::CFunctionBasedShading*>(fx.Make(18).get());
    ASSERT_TRUE(plain && full);
    RUV::CRect domain;
    plain->GetDomain(domain);
    EXPECT_EQ(domain, RUV::CRect(0, 0, 1, 1));
    EXPECT_TRUE(plain->GetMatrix().IsIdentity());
    full->DOC::IFunctionBasedShading::GetDomain(domain);
    // /Domain lists x min, x max, y min, y max, while the rectangle takes left, bottom, right,
    // top. [0 2 -1 3] therefore becomes (0, -1, 2, 3), with the middle two numbers swapped.
    EXPECT_EQ(domain, RUV::CRect(0, -1, 2, 3));
    EXPECT_EQ(full->DOC::IFunctionBasedShading::GetMatrix(), RUV::CTransformMatrix(2, 0, 0, 2, 5, 6));
    EXPECT_TRUE(full->GetBoundingBox(box));
    // /BBox [10 20 0 0] names the upper right corner first. Normalising sorts each axis: x from 10
    // and 0 to 0 and 10, y from 20 and 0 to 0 and 20.
    EXPECT_EQ(box, RUV::CRect(0, 0, 10, 20));
    EXPECT_TRUE(full->GetAntiAlias());
    EXPECT_TRUE(full->DOC::IFunctionBasedShading::GetFunction());

    // Mesh: Decode [0 100 0 100 0 1] in RGB gives three components, (0, 0, 0) to (1, 0, 0).
    auto* mesh = dynamic_cast<DOC::IMeshShading*>(fx.Make(8).get());
    ASSERT_TRUE(mesh);
    RUV::CPoint lower, upper;
    DOC::CColor lo, hi;
    // The six numbers are the x pair, the y pair and one colour pair. DeviceRGB needs three colour
    // pairs, and the two that are missing read as 0 to 0, which is why only the first upper
    // component is 1.
    ASSERT_TRUE(mesh->GetDecode(lower, upper, lo, hi));
    EXPECT_EQ(lower, RUV::CPoint(0, 0));
    EXPECT_EQ(upper, RUV::CPoint(100, 100));
    EXPECT_EQ(lo.m_nCount, 3);
    EXPECT_EQ(hi.m_nCount, 3);
    EXPECT_EQ((std::vector<double>{lo.m_aComponents[0], lo.m_aComponents[1], lo.m_aComponents[2]}),
              (std::vector<double>{0, 0, 0}));
    EXPECT_EQ((std::vector<double>{hi.m_aComponents[0], hi.m_aComponents[1], hi.m_aComponents[2]}),
              (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(mesh->GetBitsPerCoordinate(), 8);
    EXPECT_EQ(mesh->GetBitsPerComponent(), 8);
    EXPECT_EQ(mesh->GetBitsPerFlag(), 8);
    EXPECT_EQ(Bytes(mesh->GetStream()), "abc");
    // Absent entries read as 0; no Decode writes nothing.
    auto* bare = dynamic_cast<DOC::IMeshShading*>(fx.Make(15).get());
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->GetBitsPerCoordinate(), 0);
    EXPECT_EQ(bare->GetBitsPerFlag(), 0);
    // Set anew, since lower still holds (0, 0) from the mesh before. Without this a getter that
    // wrote zeros before it returned false would go unnoticed.
    lower = RUV::CPoint(-1, -1);
    EXPECT_FALSE(bare->GetDecode(lower, upper, lo, hi));
    EXPECT_EQ(lower, RUV::CPoint(-1, -1));
}

TEST(PdfdocShading, SettersWriteInPlace)
{
    CShadingFixture fx;
    ASSERT_TRUE(fx.pDocument);
    RUV::CObjectPtr<PDFDOC::CShading> const p = fx.Make(4);
    ASSERT_TRUE(p);
    // The same object the wrapper was made from, so each setter's effect can be seen here at once,
    // without saving and reopening the file.
    PDF::CObjectPtr const pObject = fx.Object(4);
    // AntiAlias false on a shading without it leaves it without; true writes it; false
    // removes it.
    p->SetAntiAlias(false);
    EXPECT_FALSE(pObject->GetEntry("AntiAlias"));
    EXPECT_FALSE(p->GetAntiAlias());
    p->SetAntiAlias(true);
    EXPECT_TRUE(pObject->GetEntry("AntiAlias")->IsBoolean());
    EXPECT_TRUE(p->GetAntiAlias());
    p->SetAntiAlias(false);
    EXPECT_FALSE(pObject->GetEntry("AntiAlias"));
    // The box as given (not normalised); the getter normalises.
    p->SetBoundingBox(RUV::CRect(50, 60, 10, 20));
    // Fetched after the setter ran. The four numbers are stored in the order given, 50 60 10 20;
    // sorting is left to the getter, so reading the entry directly and reading through the wrapper
    // give different boxes.
    PDF::CObjectPtr const pBox = pObject->GetEntry("BBox");
    ASSERT_EQ(pBox->GetSize(), 4);
    EXPECT_EQ(pBox->GetAt(0)->GetRealValue(), 50);
    EXPECT_EQ(pBox->GetAt(3)->GetRealValue(), 20);
    RUV::CRect box;
    EXPECT_TRUE(p->GetBoundingBox(box));
    EXPECT_EQ(box, RUV::CRect(10, 20, 50, 60));
    // As many background components as the colour's count.
    DOC::CColor color;
    // Two components for a space that has three. The setter goes by the colour's count and writes
    // [0.25 0.5]; the getter goes by the colour space and adds a third component of 0.
    color.m_nCount = 2;
    color.m_aComponents[0] = 0.25;
    color.m_aComponents[1] = 0.5;
    p->SetBackground(color);
    EXPECT_EQ(pObject->GetEntry("Background")->GetSize(), 2);
    DOC::CColor back;
    EXPECT_TRUE(p->GetBackground(back));
    EXPECT_EQ(back.m_nCount, 3);
    EXPECT_EQ((std::vector<double>{back.m_aComponents[0], back.m_aComponents[1], back.m_aComponents[2]}),
              (std::vector<double>{0.25, 0.5, 0}));
    // A count beyond a colour's room is cut to it.
    color.m_nCount = 1000;
    // The count is larger than the array m_aComponents, so following it would read past the
    // array's end. The entry written has c_nMaxComponents elements instead.
    p->SetBackground(color);
    EXPECT_EQ(pObject->GetEntry("Background")->GetSize(), DOC::CColor::c_nMaxComponents);

    auto* mesh = dynamic_cast<DOC::IMeshShading*>(fx.Make(8).get());
    ASSERT_TRUE(mesh);
    DOC::CColor lo, hi;
    // The counts decide how many colour pairs are written, so both are set to DeviceRGB's three.
    // The lower values become 0, 0.1, 0.2 and the upper ones 1, 0.9, 0.8.
    lo.m_nCount = hi.m_nCount = 3;
    for (int i = 0; i < 3; ++i) {
        lo.m_aComponents[i] = 0.1 * i;
        hi.m_aComponents[i] = 1 - 0.1 * i;
    }
    mesh->SetDecode(RUV::CPoint(1, 2), RUV::CPoint(3, 4), lo, hi);
    PDF::CObjectPtr const pDecode = fx.Object(8)->GetEntry("Decode");
    std::vector<double> values;
    for (int i = 0; i < pDecode->GetSize(); ++i)
        values.push_back(pDecode->GetAt(i)->GetRealValue());
    // Lower and upper values alternate: the points (1, 2) and (3, 4) give the pairs 1,3 and 2,4,
    // then one pair follows for each component. That makes 4 + 2 * 3 = 10 numbers.
    EXPECT_EQ(Nums(values), "1,3,2,4,0,1,0.1,0.9,0.2,0.8");
    RUV::CPoint lower, upper;
    DOC::CColor lo2, hi2;
    ASSERT_TRUE(mesh->GetDecode(lower, upper, lo2, hi2));
    EXPECT_EQ(lower, RUV::CPoint(1, 2));
    EXPECT_EQ(upper, RUV::CPoint(3, 4));
    EXPECT_EQ(hi2.m_aComponents[2], 0.8);
    // Finalize on a file opened for reading writes nothing and changes nothing.
    p->Finalize();
    EXPECT_TRUE(p->GetBoundingBox(box));
}

TEST(PdfdocShading, MalformedEntriesReadAsDefaults)
{
    std::string const f = c_f;
    // Object 4 has a wrong kind of value in nearly every optional entry. The type 2.7 is cut to 2,
    // and the /Coords dictionary has four entries on purpose: its size must not make it pass for
    // an array of four numbers.
    CShadingFixture fx({"<< /ShadingType 2.7 /ColorSpace /DeviceRGB /Coords << /a 1 /b 2 /c 3 /d 4 >> /Extend true "
                        "/Domain /x /Background << /a 1 >> /BBox [5 7] " + f + " >>",
                        Stream("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate /x /BitsPerComponent (8) "
                               "/Decode [/a /b (c) true 1]",
                               ""),
                        "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [1 2 3 4 5 (six)] /Extend [/a] " + f + " >>"},
                       "malformed.pdf");
    ASSERT_TRUE(fx.pDocument);
    auto* g = dynamic_cast<PDFDOC::CGradientShading*>(fx.Make(4).get());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->DOC::IGradientShading::GetType(), DOC::IGradientShading::eAxial);
    RUV::CPoint start(-1, -1), end(-1, -1);
    // Unlike GetRadii below, this writes both points even when /Coords is unusable, so the -1
    // markers must be replaced by zeros.
    g->DOC::IGradientShading::GetCoordinates(start, end);
    EXPECT_EQ(start, RUV::CPoint(0, 0));
    EXPECT_EQ(end, RUV::CPoint(0, 0));
    double r0 = -1, r1 = -1, d0 = -1, d1 = -1;
    g->DOC::IGradientShading::GetRadii(r0, r1);
    EXPECT_EQ(r0, -1);
    g->DOC::IGradientShading::GetDomain(d0, d1);
    EXPECT_EQ(d0, 0);
    EXPECT_EQ(d1, 1);
    bool e0 = true, e1 = true;
    g->DOC::IGradientShading::GetExtend(e0, e1);
    // /Extend is a single true here and not an array. It isn't taken as the value for either end,
    // so both flags read as false.
    EXPECT_FALSE(e0 || e1);
    DOC::CColor color;
    // A /Background that isn't an array counts as absent: the getter returns false rather than a
    // colour filled with zeros.
    EXPECT_FALSE(g->GetBackground(color));
    // A short box: the missing coordinates read as 0, then normalised.
    RUV::CRect box;
    EXPECT_TRUE(g->GetBoundingBox(box));
    // /BBox [5 7] reads as 5, 7, 0, 0, and sorting the axes gives (0, 0, 5, 7). A box that is
    // short is still reported as present.
    EXPECT_EQ(box, RUV::CRect(0, 0, 5, 7));

    auto* m = dynamic_cast<DOC::IMeshShading*>(fx.Make(5).get());
    ASSERT_TRUE(m);
    // Neither the name /x nor the string (8) is a number, and the digit inside the string isn't
    // converted: both read as 0, as if the entries were absent.
    EXPECT_EQ(m->GetBitsPerCoordinate(), 0);
    EXPECT_EQ(m->GetBitsPerComponent(), 0);
    RUV::CPoint lower(-1, -1), upper(-1, -1);
    DOC::CColor lo, hi;
    // An array of odd elements still counts as a Decode, so the result is true. The first four
    // elements aren't numbers and give zero points. The fifth, 1, is the lower value of
    // DeviceGray's one component, and its missing partner reads as 0, so lower ends up above
    // upper.
    ASSERT_TRUE(m->GetDecode(lower, upper, lo, hi));
    EXPECT_EQ(lower, RUV::CPoint(0, 0));
    EXPECT_EQ(upper, RUV::CPoint(0, 0));
    EXPECT_EQ(lo.m_nCount, 1);
    EXPECT_EQ(lo.m_aComponents[0], 1);
    EXPECT_EQ(hi.m_aComponents[0], 0);
    EXPECT_EQ(Bytes(m->GetStream()), "");

    // Six coordinates with a string among them: that element reads as 0.
    auto* r = dynamic_cast<DOC::IGradientShading*>(fx.Make(6).get());
    ASSERT_TRUE(r);
    // The radii are at indexes 2 and 5 of [1 2 3 4 5 (six)], so the first is 3 and the string in
    // the last place gives 0.
    r->GetRadii(r0, r1);
    EXPECT_EQ(r0, 3);
    EXPECT_EQ(r1, 0);
    r->GetExtend(e0, e1);
    EXPECT_FALSE(e0 || e1);
    // Malformed entries are replaced silently. Only the factory's refusals in the first test
    // produce reports.
    EXPECT_EQ(fx.handler.m_records.size(), 0u) << fx.handler.Dump();
}

// Finalize writes a new shading's object, and its function's, to the output at once.
TEST(PdfdocShading, FinalizeWritesTheObjectsNow)
{
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pOutput(new RUV::CMemoryStream());
    RUV::CObjectPtr<PDFDOC::CDocument> const pDocument = PDFDOC::CDocument::Create(pOutput, &handler);
    ASSERT_TRUE(pDocument);
    PDF::CFile* pFile = pDocument->GetFile();
    PDF::CObjectPtr const pFunction = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pFunction->SetValueObject(pdfdoctest::Dict({{"FunctionType", pdfdoctest::Int(2)},
                                                {"Domain", pdfdoctest::Array({pdfdoctest::Int(0), pdfdoctest::Int(1)})},
                                                {"C1", pdfdoctest::Array({pdfdoctest::Int(1), pdfdoctest::Int(1),
                                                                          pdfdoctest::Int(1)})},
                                                {"N", pdfdoctest::Int(1)}}));
    PDF::CObjectPtr const pShading = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pShading->SetValueObject(pdfdoctest::Dict({{"ShadingType", pdfdoctest::Int(2)},
                                               {"ColorSpace", pdfdoctest::Name("DeviceRGB")},
                                               {"Coords", pdfdoctest::Array({pdfdoctest::Int(0), pdfdoctest::Int(0),
                                                                             pdfdoctest::Int(9), pdfdoctest::Int(0)})},
                                               {"Function", pFunction}}));
    // The wrapper is made while both objects exist in memory only. The negative positions checked
    // next confirm that creating it has written neither of them.
    RUV::CObjectPtr<PDFDOC::CShading> const p = pDocument->CreateShading(pShading, pDocument.get(), &handler);
    ASSERT_TRUE(p) << handler.Dump();
    // An object written has its position in the file; a new one none yet.
    EXPECT_LT(pFunction->Tell(), 0);
    EXPECT_LT(pShading->Tell(), 0);
    auto* g = dynamic_cast<DOC::IGradientShading*>(p.get());
    ASSERT_TRUE(g);
    // The function is finalized by itself first. It then has a position while the shading still
    // has none, so the two steps can be seen separately.
    g->GetFunction()->Finalize();
    EXPECT_GE(pFunction->Tell(), 0);
    EXPECT_LT(pShading->Tell(), 0);
    p->Finalize();
    // Kept to compare after the second Finalize: an equal position shows that the object wasn't
    // written again at another place.
    long long const nAt = pShading->Tell();
    EXPECT_GE(nAt, 0);
    // Again: nothing changes; the getters read the object back.
    p->Finalize();
    EXPECT_EQ(pShading->Tell(), nAt);
    RUV::CPoint start, end;
    g->GetCoordinates(start, end);
    EXPECT_EQ(end, RUV::CPoint(9, 0));
    // The file must be completed before its bytes are copied out below, since qpdf opens the copy
    // as a finished document.
    ASSERT_TRUE(pDocument->PDF::CCreator::Close());
    std::string const path = Scratch("finalized.pdf");
    vorlex_test::WriteFile(path, pdfdoctest::Bytes(pOutput.get()));
    // This check from outside runs only where qpdf is installed. Without it the test still stands
    // on the positions and getters above.
    if (vorlex_test::HaveTool("qpdf")) {
        int status = 0;
        std::string const out = vorlex_test::RunCommand(
            "qpdf --show-object=" + std::to_string(pShading->GetObjNumber()) + " " + vorlex_test::ShellQuote(path) +
                " 2>&1",
            &status);
        EXPECT_NE(out.find("/ShadingType 2"), std::string::npos) << out;
    }
    EXPECT_EQ(handler.m_records.size(), 0u) << handler.Dump();
}

// The wrapper's values in the peer script's line form.
std::string Line(std::string const& name, PDFDOC::CShading* p, std::map<int, std::string> const& mutoolNames)
{
    PDF::CObjectPtr const& pObject = p->GetObject();
    int const nObj = pObject->GetObjNumber();
    // The space is dereferenced below without a null test. That relies on the factory refusing a
    // shading without a colour space, as object 10 shows in the first test.
    RUV::CObjectPtr<DOC::IColorSpace> const pSpace = p->DOC::IShading::GetColorSpace();
    auto* pPdfSpace = dynamic_cast<PDF::CColorSpace*>(pSpace.get());
    int type = 0;
    // The number comes from the wrapper's dynamic type and its getter, not from the dictionary, so
    // a wrapper of the wrong class shows up as a difference from the peer's line. A function-based
    // shading has no subtypes and is 1.
    if (auto* m = dynamic_cast<DOC::IMeshShading*>(p))
        type = m->GetMeshType();
    else if (auto* g = dynamic_cast<DOC::IGradientShading*>(p))
        type = g->GetType();
    else if (dynamic_cast<DOC::IFunctionBasedShading*>(p))
        type = 1;
    auto found = mutoolNames.find(type);
    std::string line = "sh " + name + " " + std::to_string(nObj) + " type=" + std::to_string(type) +
                       " mutool=" + (found == mutoolNames.end() ? "?" : found->second) + " cs=" +
                       (pPdfSpace ? pPdfSpace->DOC::CColorSpace::GetName() : "?") + "/" +
                       std::to_string(pSpace->GetComponentsPerPixel());
    RUV::CRect box;
    // Box and background are left out of the line when the getter returns false, so their presence
    // is compared as well as their values.
    if (p->GetBoundingBox(box))
        line += " bbox=" + Nums({box.left, box.bottom, box.right, box.top});
    DOC::CColor color;
    if (p->GetBackground(color))
        line += " bg=" + Nums(std::vector<double>(color.m_aComponents, color.m_aComponents + color.m_nCount));
    line += std::string(" aa=") + (p->GetAntiAlias() ? "1" : "0");
    DOC::IFunction* pFunction = nullptr;
    // Holds the reference to the function until its object number has been read at the end;
    // pFunction is only a plain pointer into it.
    RUV::CObjectPtr<DOC::IFunction> pHeld;
    if (auto* g = dynamic_cast<DOC::IGradientShading*>(p)) {
        RUV::CPoint start, end;
        g->GetCoordinates(start, end);
        // These can go without starting values because GetDomain and GetExtend fill both arguments
        // even when the entry is absent. GetRadii doesn't, hence the marker further down.
        double d0, d1;
        g->GetDomain(d0, d1);
        bool e0, e1;
        g->GetExtend(e0, e1);
        line += " coords=" + Nums({start.x, start.y, end.x, end.y}) + " domain=" + Nums({d0, d1}) +
                " extend=" + (e0 ? "1" : "0") + (e1 ? "1" : "0");
        // A marker unlikely to be a real radius. If it is still there after the call, the shading
        // is axial and the line gets no radii part.
        double r0 = -12345, r1 = -12345;
        g->GetRadii(r0, r1);
        if (r0 != -12345)
            line += " radii=" + Nums({r0, r1});
        pHeld = g->GetFunction();
    } else if (auto* f = dynamic_cast<DOC::IFunctionBasedShading*>(p)) {
        RUV::CRect domain;
        f->GetDomain(domain);
        RUV::CTransformMatrix const m = f->GetMatrix();
        line += " fdomain=" + Nums({domain.left, domain.bottom, domain.right, domain.top}) +
                " matrix=" + Nums({m.a, m.b, m.c, m.d, m.e, m.f});
        pHeld = f->GetFunction();
    } else if (auto* m = dynamic_cast<DOC::IMeshShading*>(p)) {
        RUV::CPoint lower, upper;
        DOC::CColor lo, hi;
        m->GetDecode(lower, upper, lo, hi);
        // The points are printed in the order of /Decode, x pair and then y pair, but the colours
        // as all lower values followed by all upper ones. [0 100 0 100 0 1] in DeviceRGB gives
        // 0,100,0,100;0,0,0;1,0,0.
        line += " bpc=" + std::to_string(m->GetBitsPerCoordinate()) +
                " bpcomp=" + std::to_string(m->GetBitsPerComponent()) +
                " bpf=" + std::to_string(m->GetBitsPerFlag()) + " decode=" +
                Nums({lower.x, upper.x, lower.y, upper.y}) + ";" +
                Nums(std::vector<double>(lo.m_aComponents, lo.m_aComponents + lo.m_nCount)) + ";" +
                Nums(std::vector<double>(hi.m_aComponents, hi.m_aComponents + hi.m_nCount)) +
                " data=" + Hex(Bytes(m->GetStream()));
    }
    pFunction = pHeld.get();
    if (pFunction) {
        // An object written directly inside the shading has number 0 and is printed as "direct";
        // an indirect one shows its number, which also proves that the reference was followed to
        // the right object.
        int const nFn = dynamic_cast<PDFDOC::CFunction*>(pFunction)->GetObject()->GetObjNumber();
        line += " fn=" + (nFn ? std::to_string(nFn) : std::string("direct"));
    }
    return line;
}

// The map sorts the shadings by name. The comparison with the peer goes by index, so this order
// has to agree with the order of the peer's lines.
std::map<std::string, PDF::CObjectPtr> FixtureShadings(PDFDOC::CDocument& document)
{
    std::map<std::string, PDF::CObjectPtr> out;
    PDF::CObjectPtr const pShadings = document.PDF::CDocument::GetPage(1).GetResources()->GetEntry("Shading");
    for (int i = pShadings->GetBegin(); i != pShadings->GetEnd(); i = pShadings->GetNext(i))
        out[pShadings->GetKey(i)] = pShadings->GetValue(i);
    return out;
}

// A damaged file can end here in a null pointer or in a thrown RUV::CError. The damage test
// handles both; the others assert the pointer.
RUV::CObjectPtr<PDFDOC::CDocument> OpenFixture(std::string const& path, RUV::IErrorContext* pContext)
{
    return PDFDOC::CDocument::Open(pdfdoctest::ReadStream(path).get(), PDF::CTextString(), pContext, false);
}

TEST(PdfdocShading, GettersMatchQpdfJsonAndMutool)
{
    std::string why;
    std::string const& path = Fixture(&why);
    if (path.empty())
        GTEST_SKIP() << "the pikepdf fixture cannot be made: " << why;
    // Skipped rather than passed, since without both tools there is nothing to compare the getters
    // with.
    if (!vorlex_test::HaveTool("qpdf") || !vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "qpdf or mutool is not installed";
    std::vector<std::string> peer;
    for (std::string const& line : PeerLines(path, &why))
        if (line.rfind("sh ", 0) == 0)
            peer.push_back(line);
    // The count is fixed, so a peer script that printed nothing fails here instead of leaving two
    // empty lists that would agree.
    ASSERT_EQ(peer.size(), 9u) << why;

    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<PDFDOC::CDocument> const pDocument = OpenFixture(path, &handler);
    ASSERT_TRUE(pDocument);
    // mutool's words for the types.
    std::map<int, std::string> const names = {{1, "Function"},      {2, "Axial"},         {3, "Radial"},
                                              {4, "Triangle_mesh"}, {5, "Lattice"},       {6, "Coons_patch"},
                                              {7, "Tensor_patch"}};
    std::vector<std::string> ours;
    for (auto const& [name, pObject] : FixtureShadings(*pDocument)) {
        RUV::CObjectPtr<PDFDOC::CShading> const p = pDocument->CreateShading(pObject, pDocument.get(), &handler);
        ASSERT_TRUE(p) << name << handler.Dump();
        ours.push_back(Line(name, p.get(), names));
    }
    // Asserted before the loop because the index runs over our lines and is used on the peer's as
    // well.
    ASSERT_EQ(ours.size(), peer.size());
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(ours[i], peer[i]);
    EXPECT_EQ(handler.m_records.size(), 0u) << handler.Dump();

    // The broken ones beside them: two unknown types, one without colour space (no
    // report), two without a usable function.
    handler.m_records.clear();
    PDF::CObjectPtr const pBad =
        pDocument->PDF::CDocument::GetPage(1).GetResources()->GetEntry("Properties")->GetEntry("Bad");
    // All five entries must be refused, yet only four reports follow: two for the type and two for
    // the function, with the missing colour space staying silent.
    int nMade = 0;
    for (int i = pBad->GetBegin(); i != pBad->GetEnd(); i = pBad->GetNext(i))
        nMade += pDocument->CreateShading(pBad->GetValue(i), pDocument.get(), &handler) ? 1 : 0;
    EXPECT_EQ(nMade, 0);
    std::vector<std::string> features;
    for (auto const& r : handler.m_records)
        features.push_back(r.Property("feature"));
    // Sorted so that the expectation doesn't depend on the order in which the dictionary lists its
    // entries.
    std::sort(features.begin(), features.end());
    EXPECT_EQ(features, (std::vector<std::string>{"unknown function type", "unknown function type",
                                                  "unknown shading type", "unknown shading type"}));
}

TEST(PdfdocShading, CopiedIntoTheInMemoryPeerCompareEqual)
{
    std::string why;
    std::string const& path = Fixture(&why);
    if (path.empty())
        GTEST_SKIP() << "the pikepdf fixture cannot be made: " << why;
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<PDFDOC::CDocument> const pDocument = OpenFixture(path, &handler);
    ASSERT_TRUE(pDocument);
    RUV::CObjectPtr<MemDoc::CMemContainer> const pTarget(new MemDoc::CMemContainer());
    // Separate from the handler used for reading, so a report can be traced to the copying or to
    // the source document.
    vorlex_test::CRecordingHandler driverHandler;
    DOC::CDriver driver(&driverHandler);
    driver.CheckCache(pDocument.get(), pTarget.get());
    int nCopied = 0;
    for (auto const& [name, pObject] : FixtureShadings(*pDocument)) {
        RUV::CObjectPtr<PDFDOC::CShading> const p = pDocument->CreateShading(pObject, pDocument.get(), &handler);
        ASSERT_TRUE(p) << name;
        // One driver copies all nine shadings, so a function used by several of them is mapped the
        // first time and found again later. The call counts at the end depend on this.
        DOC::CDriver::TResourcePtr const pCopy =
            driver.GetOrCopyMappedResource(p.get(), pDocument.get(), pTarget.get());
        ASSERT_TRUE(pCopy) << name << driverHandler.Dump();
        // A new comparer for each shading, so that m_Difference describes this pair and not an
        // earlier one.
        MemDoc::CComparer comparer;
        // Sh1's function is an array of functions, whose copy has no Domain or Range of its
        // own (the members compare, see the function tests): everything before it compares.
        bool const bEqual = comparer.Resources(p.get(), pCopy.get());
        if (name == "Sh1") {
            EXPECT_FALSE(bEqual);
            EXPECT_EQ(comparer.m_Difference, "domain or range");
        } else {
            EXPECT_TRUE(bEqual) << name << ": " << comparer.m_Difference;
        }
        ++nCopied;
    }
    // Guards the loop above, which would pass without checking anything if the fixture's
    // dictionary were empty. The three shading counts below add up to the same number: 5 + 2 + 2.
    EXPECT_EQ(nCopied, 9);
    EXPECT_EQ(driverHandler.m_records.size(), 0u) << driverHandler.Dump();
    EXPECT_EQ(pTarget->GetCallCount(MemDoc::eOpMeshShading), 5);
    EXPECT_EQ(pTarget->GetCallCount(MemDoc::eOpFunctionBasedShading), 2);
    EXPECT_EQ(pTarget->GetCallCount(MemDoc::eOpGradientShading), 2);
    // F2 serves Sh3 and, through F3, Sh2: copied once.
    EXPECT_EQ(pTarget->GetCallCount(MemDoc::eOpExponentialFunction), 2 + 3);
}

using pdfdoc_readall::ReadAll;

// Every function and shading of a resource dictionary's /Shading and /Properties.
void ReadResources(PDFDOC::CDocument& document, PDF::CObjectPtr const& pResources, RUV::IErrorContext* pContext)
{
    // ReadAll gets the factory's result as it is, so it must accept null: refused shadings are
    // expected here, even more so in damaged files.
    PDF::CObjectPtr const pShadings = pResources->GetEntry("Shading");
    for (int i = pShadings->GetBegin(); i != pShadings->GetEnd(); i = pShadings->GetNext(i))
        ReadAll(document.CreateShading(pShadings->GetValue(i), &document, pContext).get());
    PDF::CObjectPtr const pProperties = pResources->GetEntry("Properties");
    // /Properties is one level deeper: its values are groups, such as Bad, whose members are the
    // objects. Each member is tried both as a shading and as a function, whichever it is.
    for (int i = pProperties->GetBegin(); i != pProperties->GetEnd(); i = pProperties->GetNext(i)) {
        PDF::CObjectPtr const pGroup = pProperties->GetValue(i);
        for (int j = pGroup->GetBegin(); j != pGroup->GetEnd(); j = pGroup->GetNext(j)) {
            ReadAll(document.CreateShading(pGroup->GetValue(j), &document, pContext).get());
            ReadAll(document.CreateFunction(pGroup->GetValue(j), pContext).get());
        }
    }
}

// Seeded mutations of the fixture's bytes: whatever a damaged file holds, the factories
// and every getter end without a fault (the sanitizers watch).
TEST(PdfdocShading, DamagedFixturesAreReadSafely)
{
    std::string why;
    std::string const& path = Fixture(&why);
    if (path.empty())
        GTEST_SKIP() << "the pikepdf fixture cannot be made: " << why;
    std::string const original = vorlex_test::ReadFile(path);
    ASSERT_FALSE(original.empty());
    // The seed is fixed, so the same bytes come out on each run and a failure can be repeated.
    std::vector<unsigned char> const noise = vorlex_test::RandomBytes(1 << 16, 59);
    // The index goes on from round to round, so each round gets other edits. It wraps around at
    // the end of the 65536 bytes.
    size_t k = 0;
    auto next = [&]() { return noise[k++ % noise.size()]; };
    int nOpened = 0;
    for (int round = 0; round < 120; ++round) {
        // Each round starts from the undamaged bytes. Edits add up within a round, from 1 to 8 of
        // them, but not from one round to the next.
        std::string bytes = original;
        int const nEdits = 1 + next() % 8;
        for (int e = 0; e < nEdits; ++e) {
            // Three random bytes make a number below 16777216, and the remainder brings it into
            // the file. The size is taken anew for each edit because insertions and removals
            // change it.
            size_t const at = (size_t(next()) << 16 | size_t(next()) << 8 | next()) % bytes.size();
            // Whole PDF tokens, which can change the structure where a random byte would mostly
            // spoil a single value. Their number, 13, is repeated in the insert below and must
            // change with the list.
            static char const* const c_words[] = {"0", "-1", "99999999", "/Foo", "[", "]", "<<", ">>", "R", "(x)",
                                                  "true", "1 0 R", "3.5"};
            switch (next() % 3) {
            case 0:
                bytes[at] = static_cast<char>(next());
                break;
            case 1:
                bytes.insert(at, c_words[next() % 13]);
                break;
            default:
                // Removes 1 to 4 bytes. Near the end erase stops at the last byte, and the
                // position is always inside the string, so it doesn't throw.
                bytes.erase(at, 1 + next() % 4);
                break;
            }
        }
        std::string const damaged = Scratch("damaged.pdf");
        vorlex_test::WriteFile(damaged, bytes);
        // Declared before the document for the same reason as in the fixture: it must still exist
        // while the document is destroyed.
        vorlex_test::CRecordingHandler handler;
        RUV::CObjectPtr<PDFDOC::CDocument> pDocument;
        try {
            // Only a RUV::CError from opening is an accepted outcome. Other exceptions leave the
            // test and fail it, and so does one thrown while the resources are read, since that
            // happens outside the try.
            pDocument = OpenFixture(damaged, &handler);
        } catch (RUV::CError const&) {
            continue;
        }
        if (!pDocument)
            continue;
        ++nOpened;
        ReadResources(*pDocument, pDocument->PDF::CDocument::GetPage(1).GetResources(), &handler);
    }
    // If no damaged file opened, the factories and getters would not have run at all and the test
    // would have shown nothing.
    EXPECT_GT(nOpened, 0);
}

} // namespace
