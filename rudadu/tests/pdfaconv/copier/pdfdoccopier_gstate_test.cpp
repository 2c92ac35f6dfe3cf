// The graphics-state, group, pattern, shading, function and colorant rules of the
// converter.
//
// The entry rules are checked as tables on dictionaries made here, copied under their
// kind for each target, with the events they raise. A document made by
// pdfdoccopier_gstate_fixtures.py (pikepdf) with such dictionaries in use on its page is
// converted to PDF/A-1b and PDF/A-2b: the output must pass qpdf --check, qpdf --json
// must show the repaired objects, and our validator must find nothing in the graphics
// states, patterns, shadings and functions.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfaconv/pdfa_converter_testutil.h"
#include "pdfaconv/pdfa_peer_testutil.h"
#include "pdfaconv/content/pdfconvcontent_testutil.h"
#include "pdfaconv/content/pdfconvcontentcopier_paths_testutil.h"
#include "pdfa/pdfvalidator_walk_testutil.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// These texts are compared whole with recorded messages, so a change of wording in the converter
// has to be made here as well. The document test also uses them to pick its own events out of a
// longer list.
std::string const c_blendEvent =
    "Converted content to opaque because transparency blend mode had to be removed from graphics state.";
std::string const c_alphaEvent =
    "Converted content to opaque because transparency constant alpha value had to be removed from graphics state.";
std::string const c_maskEvent = "Removed transparency soft mask from graphics state.";
std::string const c_transferEvent = "Removed transfer function (device-dependent color effects).";
std::string const c_clippedEvent = "Clipped number value that exceeded the allowed maximum.";

// Records its events; a CalRGB array stands for every device family's substitute.
class CRuleConverter : public CConverter {
public:
    explicit CRuleConverter(RUV::CAPIErrorHandler* pHandler) : CConverter(pHandler) {}
    // No check here reads the history, so the string is left as it came.
    void GetXmpMmHistoryDetails(RUV::CBasicString<unsigned short>&) override {}
    using CConverter::OnConversionEvent;
    // The using-declaration above keeps the base's other overloads visible; without it this
    // override would hide them by name. Only the message text is kept, in the order of arrival,
    // because the tests compare texts.
    void OnConversionEvent(CConversionEvents::CEvent const& event) override
    {
        events.push_back(vorlex_test::Utf8(event.GetMessage()));
    }
    // The type only chooses the slot in m_aDeviceSubstitutes and not the result, so DeviceRGB,
    // DeviceCMYK and DeviceGray show up alike as "[name:CalRGB]". The array holds the family name
    // alone, which is enough for Show but does not describe a usable CalRGB space.
    CObjectPtr CreateSubstituteForDevCS(int iType) override
    {
        CObjectPtr const pSubstitute(new CArrayObject());
        pSubstitute->Add(CObjectPtr(new CNameObject("CalRGB")));
        m_aDeviceSubstitutes.SetAt(iType, pSubstitute.get());
        return pSubstitute;
    }
    // The copy of the object under the kind, with the events it raised (the event list
    // is emptied first: events are recorded once per run otherwise).
    CObjectPtr CopyAs(TKind kind, CObjectPtr const& pObject, TPDFCompliance compliance)
    {
        // The target is set on each call, so one converter can run a whole table that mixes
        // targets.
        m_compliance = compliance;
        m_events.Clear();
        // This is the test's own list, apart from m_events of the converter. Left filled, it would
        // make a case fail on the messages of the case before it.
        events.clear();
        // A bare dictionary does not tell what it is, and here no parent leads to it. The kind set
        // as the current node is what makes OnTraverse apply, say, the graphics-state rules and
        // not the default copy.
        RUV::CValueGuard<TKind> const node(m_pCurrentNode, kind);
        return OnTraverse(pObject);
    }
    std::vector<std::string> events;
};

using pdfdoctest::Array;
using pdfdoctest::Dict;
using pdfdoctest::Int;
using pdfdoctest::Name;

CObjectPtr Real(double d)
{
    // A real even for a whole number: Real(0) shows as "real:0", not "int:0". The tables rely on
    // this to tell a value that was copied or clipped as a real from one that a rule replaced by
    // an integer.
    return CObjectPtr(new CRealObject(d));
}

// A null array element.
CObjectPtr Null()
{
    // An empty pointer, not an object of a null type. Show gives "none" for it, the same text as
    // for an entry that is missing.
    return CObjectPtr();
}

// "none", "int:n", "real:x", "name:N", "[a,b]" or "dict".
std::string Show(CObjectPtr const& p)
{
    // Tested before any call through the pointer. Missing entries and null elements both end here,
    // so a table can expect "none" for an entry that was dropped.
    if (!RUV::IsObjectAddress(p.get()))
        return "none";
    // The stream keeps its default of six significant digits for reals. 32767.000000005 would
    // therefore print as "real:32767", and only the prefix tells it from the integer 32767.
    // Integers print in full, such as 2147483647.
    std::ostringstream s;
    if (p->IsInteger())
        s << "int:" << p->Tell();
    else if (p->IsReal())
        s << "real:" << p->GetRealValue();
    else if (p->IsName())
        s << "name:" << p->GetName();
    else if (p->IsArray()) {
        s << "[";
        // Elements are shown by recursion, so nested arrays come out in full. A dictionary gives
        // only "dict" and is not entered, which keeps the expected texts short and ends the
        // recursion there.
        for (int i = 0; i < p->GetSize(); ++i)
            s << (i ? "," : "") << Show(p->GetAt(i));
        s << "]";
    } else if (p->IsDictionary())
        s << "dict";
    else
        s << "type:" << p->GetType();
    return s.str();
}

// A type 2 function of one input.
CObjectPtr Exponential()
{
    // With C0 = 0, C1 = 1 and N = 1 the result is 0 + x * (1 - 0) = x. It maps like the name
    // Identity but is still a function object, so as a transfer function it counts as one that is
    // removed with an event.
    return Dict({{"FunctionType", Int(2)},
                 {"Domain", Array({Int(0), Int(1)})},
                 {"C0", Array({Int(0)})},
                 {"C1", Array({Int(1)})},
                 {"N", Int(1)}});
}

} // namespace

// ---------------------------------------------------------------------------------------
// ExtGState

TEST(PdfaGStateRules, ExtGStateEntriesByTarget)
{
    // Alphas are judged as 8-bit steps: 0.999 * 255 = 254.7 counts as opaque, 0.998 * 255 = 254.49
    // does not. The exact limit 254.5/255 is treated differently by target: PDF/A-1 still reports
    // it, PDF/A-2 already writes 1. In a PDF/A-1 blend-mode array one neutral name is enough to
    // stay silent. For PDF/A-2 unknown names and other objects are taken out of the array; a
    // single survivor becomes a plain name, and no survivor becomes Normal.
    struct SCase {
        TPDFCompliance target;
        char const* key;
        CObjectPtr value;
        char const* expected; // the output entry
        std::string event;    // "" for none
    } const cases[] = {
        // PDF/A-1: every transparency parameter goes, reported unless neutral.
        {ePDFA1b, "BM", Name("Multiply"), "none", c_blendEvent},
        {ePDFA1b, "BM", Name("Normal"), "none", ""},
        {ePDFA1b, "BM", Name("Compatible"), "none", ""},
        {ePDFA1b, "BM", Array({Name("Multiply"), Name("Normal")}), "none", ""},
        {ePDFA1b, "BM", Array({Name("Multiply"), Name("Screen")}), "none", c_blendEvent},
        {ePDFA1b, "BM", Int(5), "none", c_blendEvent},
        {ePDFA1b, "CA", Real(0.999), "none", ""},
        {ePDFA1b, "ca", Real(0.001), "none", ""},
        {ePDFA1b, "CA", Int(1), "none", ""},
        {ePDFA1b, "ca", Int(0), "none", ""},
        {ePDFA1b, "CA", Real(0.5), "none", c_alphaEvent},
        // Just inside the thresholds 254.5/255 and 0.5/255: reported.
        {ePDFA1b, "ca", Real(0.998), "none", c_alphaEvent},
        {ePDFA1b, "CA", Real(0.9980392156862745), "none", c_alphaEvent},
        {ePDFA1b, "ca", Real(0.00196078431372549), "none", c_alphaEvent},
        {ePDFA1b, "ca", Real(0.002), "none", c_alphaEvent},
        {ePDFA1b, "SMask", Name("None"), "none", ""},
        {ePDFA1b, "SMask", Dict({{"S", Name("Alpha")}}), "none", c_maskEvent},
        {ePDFA1b, "SMask", Name("Foo"), "none", c_maskEvent},
        {ePDFA1b, "OPM", Int(1), "int:1", ""},
        {ePDFA1b, "FL", Int(2), "int:2", ""},
        // PDF/A-2: blend modes and alphas normalised, FL and OPM gone.
        {ePDFA2b, "BM", Name("Compatible"), "name:Normal", ""},
        {ePDFA2b, "BM", Name("Multiply"), "name:Multiply", ""},
        {ePDFA2b, "BM", Name("Foo"), "name:Normal", ""},
        {ePDFA2b, "BM", Array({Name("Foo"), Name("Multiply")}), "name:Multiply", ""},
        {ePDFA2b, "BM", Array({Name("Foo"), Name("Bar")}), "name:Normal", ""},
        {ePDFA2b, "BM", Array({Name("Screen"), Name("Compatible")}), "[name:Screen,name:Normal]", ""},
        {ePDFA2b, "BM", Array({Name("Screen"), Null(), Name("Luminosity"), Int(3)}), "[name:Screen,name:Luminosity]",
         ""},
        {ePDFA2b, "BM", Array({}), "name:Normal", ""},
        {ePDFA2b, "BM", Int(5), "int:5", ""},
        {ePDFA2b, "CA", Real(0.999), "int:1", ""},
        {ePDFA2b, "CA", Real(0.9980392156862745), "int:1", ""},
        {ePDFA2b, "ca", Real(0.0001), "int:0", ""},
        {ePDFA2b, "ca", Real(0.00196078431372549), "int:0", ""},
        {ePDFA2b, "CA", Real(0.5), "real:0.5", ""},
        {ePDFA2b, "ca", Real(0.998), "real:0.998", ""},
        {ePDFA2b, "OPM", Int(1), "none", ""},
        {ePDFA2b, "FL", Int(2), "none", ""},
        {ePDFA2b, "SMask", Name("None"), "name:None", ""},
        {ePDFA3b, "FL", Int(2), "none", ""},
        // Not PDF/A: the rules for every target only.
        {ePDF17, "BM", Name("Compatible"), "name:Compatible", ""},
        {ePDF17, "OPM", Int(1), "int:1", ""},
        {ePDF17, "CA", Real(0.999), "real:0.999", ""},
    };
    RUV::CAPIErrorHandler handler;
    CRuleConverter converter(&handler);
    for (auto const& c : cases) {
        // LW stands beside the entry under test as a control that no rule touches. A copy that
        // lost the whole dictionary, or more than the one entry, would otherwise look right in the
        // cases that expect "none".
        CObjectPtr const pOut = converter.CopyAs(g_aExtGState, Dict({{c.key, c.value}, {"LW", Int(2)}}), c.target);
        // The checks below call through pOut, so the test stops here when there is no dictionary.
        ASSERT_TRUE(pOut->IsDictionary());
        EXPECT_EQ(Show(pOut->GetEntry(c.key)), c.expected) << c.key << " " << Show(c.value) << " 0x" << std::hex
                                                           << c.target;
        EXPECT_EQ(Show(pOut->GetEntry("LW")), "int:2");
        // The whole list is compared, so a second event or an unrelated one fails the case just as
        // a missing one does.
        std::vector<std::string> const expected = c.event.empty() ? std::vector<std::string>{}
                                                                   : std::vector<std::string>{c.event};
        EXPECT_EQ(converter.events, expected) << c.key << " " << Show(c.value) << " 0x" << std::hex << c.target;
    }
}

// These rules do not depend on the target, which is shown by running the same table for PDF/A-1b,
// 2b, 3u and plain PDF 1.7.
TEST(PdfaGStateRules, ExtGStateEntriesForEveryTarget)
{
    // One object is the value of several cases and is copied again for each target, so the table
    // relies on a copy leaving its source unchanged.
    CObjectPtr const pFunction = Exponential();
    // A transfer function goes silently only when it is Identity or Default, or an array made up
    // of these names. One null, one function or an empty array is enough for the event. BG and UCR
    // go without an event even when they hold a function. RI stays only with one of the four
    // standard intents. A boolean has no branch of its own in Show, hence "type:1" for SA.
    struct SCase {
        char const* key;
        CObjectPtr value;
        char const* expected;
        std::string event;
    } const cases[] = {
        {"HT", Name("Default"), "none", ""},
        {"HTP", Array({Int(1)}), "none", ""},
        {"BG", pFunction, "none", ""},
        {"BG2", Name("Default"), "none", ""},
        {"UCR", pFunction, "none", ""},
        {"UCR2", Name("Default"), "none", ""},
        {"Font", Array({Null(), Int(12)}), "none", ""},
        {"TR", Name("Identity"), "none", ""},
        {"TR", Name("Default"), "none", ""},
        {"TR", Array({Name("Identity"), Name("Identity"), Name("Identity"), Name("Default")}), "none", ""},
        {"TR", pFunction, "none", c_transferEvent},
        {"TR", Name("Foo"), "none", c_transferEvent},
        {"TR", Array({Name("Identity"), Null(), Name("Identity"), Name("Identity")}), "none", c_transferEvent},
        {"TR", Array({Name("Identity"), pFunction, Name("Identity"), Name("Identity")}), "none", c_transferEvent},
        {"TR", Array({}), "none", c_transferEvent},
        {"TR2", Name("Default"), "none", ""},
        {"TR2", pFunction, "none", c_transferEvent},
        {"RI", Name("Perceptual"), "name:Perceptual", ""},
        {"RI", Name("RelativeColorimetric"), "name:RelativeColorimetric", ""},
        {"RI", Name("AbsoluteColorimetric"), "name:AbsoluteColorimetric", ""},
        {"RI", Name("Saturation"), "name:Saturation", ""},
        {"RI", Name("Foo"), "none", ""},
        {"RI", Int(1), "none", ""},
        {"LC", Int(1), "int:1", ""},
        {"SA", CObjectPtr(new CBooleanObject(true)), "type:1", ""},
    };
    RUV::CAPIErrorHandler handler;
    CRuleConverter converter(&handler);
    for (TPDFCompliance target : {ePDFA1b, ePDFA2b, ePDFA3u, ePDF17}) {
        for (auto const& c : cases) {
            // The dictionary holds this entry alone, so the copy is often empty. It still has to
            // be a dictionary and not an empty pointer, because GetEntry is called on it.
            CObjectPtr const pOut = converter.CopyAs(g_aExtGState, Dict({{c.key, c.value}}), target);
            EXPECT_EQ(Show(pOut->GetEntry(c.key)), c.expected) << c.key << " " << Show(c.value) << " 0x" << std::hex
                                                               << target;
            std::vector<std::string> const expected = c.event.empty() ? std::vector<std::string>{}
                                                                       : std::vector<std::string>{c.event};
            EXPECT_EQ(converter.events, expected) << c.key << " " << Show(c.value) << " 0x" << std::hex << target;
        }
    }
}

// The flag silences the reports of transparency that is removed, but not the removal itself.
TEST(PdfaGStateRules, QuietTransparencyDropsWithoutEvents)
{
    RUV::CAPIErrorHandler handler;
    CRuleConverter converter(&handler);
    // Set on the converter and not per copy, so it holds for later calls until it is reset below.
    converter.m_bQuietTransparency = true;
    CObjectPtr const pOut = converter.CopyAs(
        g_aExtGState,
        Dict({{"CA", Real(0.5)}, {"BM", Name("Multiply")}, {"SMask", Dict({{"S", Name("Alpha")}})}, {"TR", Exponential()}}),
        ePDFA1b);
    // Nothing is left of the four entries. Without this check a flag that wrongly kept the
    // transparency would also give no transparency events and pass.
    EXPECT_EQ(pOut->GetSize(), 0);
    // The transfer function is no transparency: its event stays.
    EXPECT_EQ(converter.events, std::vector<std::string>{c_transferEvent});
    converter.m_bQuietTransparency = false;
    // The same alpha with the flag off raises its event again on the same converter, so the
    // silence above came from the flag and not from the event having been recorded already.
    converter.CopyAs(g_aExtGState, Dict({{"CA", Real(0.5)}}), ePDFA1b);
    EXPECT_EQ(converter.events, std::vector<std::string>{c_alphaEvent});
}

// ---------------------------------------------------------------------------------------
// Groups

TEST(PdfaGStateRules, TransparencyGroupColourSpaceIsAColourSpace)
{
    RUV::CAPIErrorHandler handler;
    CRuleConverter converter(&handler);
    // The S entry of the group decides how CS is copied. For a transparency group DeviceRGB is
    // treated as a colour space and replaced by the substitute; for another subtype it is just a
    // name that happens to spell one.
    struct {
        char const* subtype;
        char const* expected;
    } const cases[] = {
        {"Transparency", "[name:CalRGB]"},
        // Other groups have no colour-space entry of their own: the name is copied as it is.
        {"Foo", "name:DeviceRGB"},
    };
    for (auto const& c : cases) {
        // The group is not copied by itself but reached through the Group entry of a form, so the
        // test also covers the step from the form to the group rules.
        CObjectPtr const pForm = Dict({{"Subtype", Name("Form")},
                                       {"BBox", Array({Int(0), Int(0), Int(1), Int(1)})},
                                       {"Group", Dict({{"S", Name(c.subtype)}, {"CS", Name("DeviceRGB")}})}});
        CObjectPtr const pOut = converter.CopyAs(g_aFormXObject, pForm, ePDFA2b);
        EXPECT_EQ(Show(pOut->GetEntry("Group")->GetEntry("CS")), c.expected) << c.subtype;
    }
}

// ---------------------------------------------------------------------------------------
// Tiling patterns

TEST(PdfaGStateRules, TilingPatternBoundingBox)
{
    // The prefix in the expected text tells which rule wrote a number. The bounding-box rule
    // writes reals, the general number rule integers: -40000 becomes real:-32767 while 40000 in
    // the same box becomes int:32767. For PDF/A-1 the limit is the same on both sides, so -32768
    // is clipped too. An excess as small as 0.000000005 is brought to the limit without an event.
    // For PDF/A-2 the limits are those of a 32-bit integer.
    struct SCase {
        TPDFCompliance target;
        std::vector<double> box;
        char const* expected;
        bool bEvent;
    } const cases[] = {
        {ePDFA1b, {0, 0, 40000, 100}, "[real:0,real:0,real:32767,real:100]", true},
        // One coordinate is clipped by this rule, the number rule limits the other.
        {ePDFA1b, {-40000, 0, 40000, 10}, "[real:-32767,real:0,int:32767,real:10]", true},
        {ePDFA1b, {0, 0, 32767, 100}, "[real:0,real:0,real:32767,real:100]", false},
        {ePDFA1b, {0, 0, 32767.000000005, 100}, "[real:0,real:0,int:32767,real:100]", false},
        {ePDFA1b, {0, -32768, 10, 10}, "[real:0,real:-32767,real:10,real:10]", true},
        {ePDFA2b, {0, 0, 40000, 100}, "[real:0,real:0,real:40000,real:100]", false},
        // Too wide to be clipped: written back as read, the number rule limits it.
        {ePDFA2b, {0, 0, 3000000000.0, 10}, "[real:0,real:0,int:2147483647,real:10]", true},
        {ePDFA2b, {0, 0, 10, 2500000000.0}, "[real:0,real:0,real:10,int:2147483647]", true},
        {ePDFA2b, {-2200000000.0, 0, 10, 10}, "[int:-2147483648,real:0,real:10,real:10]", true},
        {ePDF17, {0, 0, 40000, 100}, "[real:0,real:0,real:40000,real:100]", false},
    };
    RUV::CAPIErrorHandler handler;
    CRuleConverter converter(&handler);
    for (auto const& c : cases) {
        std::vector<CObjectPtr> box;
        // The coordinates go in as reals, so an "int:" in the result can only come from the
        // converter.
        for (double d : c.box)
            box.push_back(Real(d));
        CObjectPtr const pPattern = Dict({{"PatternType", Int(1)},
                                          {"PaintType", Int(1)},
                                          {"BBox", Array(box)},
                                          {"XStep", Int(10)},
                                          {"Resources", Dict({})}});
        CObjectPtr const pOut = converter.CopyAs(g_aTilingPattern, pPattern, c.target);
        EXPECT_EQ(Show(pOut->GetEntry("BBox")), c.expected) << c.box[0] << " " << c.box[2] << " 0x" << std::hex
                                                            << c.target;
        // One event is expected at most, also for the box from -40000 to 40000 where two
        // coordinates are limited, because a repeated event is recorded only once.
        EXPECT_EQ(converter.events, c.bEvent ? std::vector<std::string>{c_clippedEvent} : std::vector<std::string>{})
            << c.box[0] << " " << c.box[2];
        // The rewritten content gets resources of its own.
        EXPECT_FALSE(RUV::IsObjectAddress(pOut->GetEntry("Resources").get()));
        // A number within the limits keeps its integer type, which shows that the rewriting is
        // confined to the box.
        EXPECT_EQ(Show(pOut->GetEntry("XStep")), "int:10");
    }
    // A box that is no four-number array goes to the default copy.
    CObjectPtr const pOut = converter.CopyAs(
        g_aTilingPattern, Dict({{"BBox", Array({Int(0), Name("x"), Int(40000), Int(1)})}}), ePDFA1b);
    // With a name among the elements the bounding-box rule does not apply, and the numbers keep
    // their types. The general number rule still limits 40000 to 32767, here without an event.
    EXPECT_EQ(Show(pOut->GetEntry("BBox")), "[int:0,name:x,int:32767,int:1]");
    EXPECT_TRUE(converter.events.empty());
}

// ---------------------------------------------------------------------------------------
// Stitching functions

TEST(PdfaGStateRules, StitchingFunctionBounds)
{
    // k functions need k - 1 bounds. Of 0.3, 0.6, 0.9 for three functions the last is cut off; a
    // lone 0.4 is repeated to 0.4, 0.4, so the bounds never decrease; an empty array is filled
    // with zeros. One function leaves an empty array, not a missing entry. Bounds that are absent
    // are not made up. Elements that stay keep their type: 1, 2, 3, 4 for two functions gives
    // int:1.
    struct SCase {
        int nFunctions; // -1: no Functions entry
        CObjectPtr bounds;
        char const* expected;
        // The last case has type 2, to show that the rule looks at FunctionType and not just at an
        // entry called Bounds.
        int nType;
    } const cases[] = {
        {3, Array({Real(0.3), Real(0.6), Real(0.9)}), "[real:0.3,real:0.6]", 3},
        {3, Array({Real(0.4)}), "[real:0.4,real:0.4]", 3},
        {3, Array({}), "[real:0,real:0]", 3},
        {3, Array({Real(0.2), Real(0.7)}), "[real:0.2,real:0.7]", 3},
        {1, Array({Real(0.5)}), "[]", 3},
        {2, Array({Int(1), Int(2), Int(3), Int(4)}), "[int:1]", 3},
        {3, CObjectPtr(), "none", 3},
        // Nothing to stitch: Bounds goes.
        {-1, Array({Real(0.5)}), "none", 3},
        {0, Array({Real(0.5)}), "none", 3},
        // A number instead of the array: the array of the length needed.
        {3, Real(0.5), "[real:0,real:0]", 3},
        // Other function types are left alone.
        {-1, Array({Real(0.5), Real(0.6)}), "[real:0.5,real:0.6]", 2},
    };
    RUV::CAPIErrorHandler handler;
    CRuleConverter converter(&handler);
    for (auto const& c : cases) {
        // The entries are gathered in a list first because two of them are optional and have to be
        // truly absent, not present with an empty value.
        std::vector<std::pair<char const*, CObjectPtr>> entries = {{"FunctionType", Int(c.nType)},
                                                                   {"Domain", Array({Int(0), Int(1)})}};
        // -1 leaves the entry out and 0 writes an empty array. Both mean that there is nothing to
        // stitch, and both must lead to Bounds being dropped.
        if (c.nFunctions >= 0) {
            std::vector<CObjectPtr> functions;
            for (int i = 0; i < c.nFunctions; ++i)
                functions.push_back(Exponential());
            entries.push_back({"Functions", Array(functions)});
        }
        if (RUV::IsObjectAddress(c.bounds.get()))
            entries.push_back({"Bounds", c.bounds});
        CObjectPtr const pOut = converter.CopyAs(g_aFunction, Dict(entries), ePDFA2b);
        EXPECT_EQ(Show(pOut->GetEntry("Bounds")), c.expected) << c.nFunctions << " " << Show(c.bounds);
        // Bounds is fitted to the functions and never the other way round, so the number of
        // functions has to come out unchanged.
        if (c.nFunctions > 0) {
            EXPECT_EQ(pOut->GetEntry("Functions")->GetSize(), c.nFunctions);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Colorants

TEST(PdfaGStateRules, ColorantsKeyedByTheCopiedSeparation)
{
    RUV::CAPIErrorHandler handler;
    CRuleConverter converter(&handler);
    CObjectPtr const pTint = Exponential();
    // The key Spot1 differs from the colorant name Gold on purpose: the key in the output then
    // shows which of the two the converter used.
    CObjectPtr const pGold = Array({Name("Separation"), Name("Gold"), Name("DeviceCMYK"), pTint});
    CObjectPtr const pColorants = Dict({{"Spot1", pGold},
                                        {"Silver", Array({Name("Separation"), Name("Silver"), Name("DeviceGray"), pTint})},
                                        // No separation: left out, truncated ones too
                                        // (the array rules still give them a name).
                                        {"Other", Name("DeviceRGB")},
                                        {"Bad", Array({Name("Separation")})},
                                        {"Short", Array({Name("Separation"), Name("Short"), Name("DeviceGray")})}});
    // The colorants are first reached through the DeviceN attributes, as in a document. The two
    // checks further down copy a colorants dictionary directly under its own kind.
    CObjectPtr const pAttrs = Dict({{"Subtype", Name("DeviceN")}, {"Colorants", pColorants}});
    CObjectPtr const pOut = converter.CopyAs(g_aDeviceNAttrs, pAttrs, ePDFA2b);
    CObjectPtr const pCopied = pOut->GetEntry("Colorants");
    ASSERT_TRUE(pCopied->IsDictionary());
    std::vector<std::string> keys;
    // The index is a position for GetNext, not a running number, so the loop runs from GetBegin
    // until it meets GetEnd instead of counting up to the size.
    for (int i = pCopied->GetBegin(); i != pCopied->GetEnd(); i = pCopied->GetNext(i))
        keys.push_back(pCopied->GetKey(i));
    EXPECT_EQ(keys, (std::vector<std::string>{"Gold", "Silver"}));
    // The separation's alternate is a colour space: the device family's substitute.
    EXPECT_EQ(Show(pCopied->GetEntry("Gold")->GetAt(2)), "[name:CalRGB]");
    EXPECT_EQ(Show(pCopied->GetEntry("Gold")->GetAt(1)), "name:Gold");

    // A separation whose colorant is no name and that gives no key to name it by (its
    // tint transform is a direct object): left out.
    CObjectPtr const pUnnamed = Array({Name("Separation"), Int(7), Name("DeviceGray"), pTint});
    // The dictionary itself stays, with no entries; only the separation that cannot be named is
    // left out.
    EXPECT_EQ(converter.CopyAs(g_aColorants, Dict({{"Spot", pUnnamed}}), ePDFA2b)->GetSize(), 0);

    // A colorant name that is no UTF-8: the key is the name the copy carries.
    CObjectPtr const pCafe = Array({Name("Separation"), Name("Caf\xe9"), Name("DeviceCMYK"), pTint});
    for (TPDFCompliance target : {ePDFA1b, ePDFA2b}) {
        CObjectPtr const pOutCafe = converter.CopyAs(g_aColorants, Dict({{"Spot", pCafe}}), target);
        // GetBegin below needs an entry to point to, so an empty dictionary ends the test here.
        ASSERT_EQ(pOutCafe->GetSize(), 1);
        std::string const key = pOutCafe->GetKey(pOutCafe->GetBegin());
        // PDF/A-1 keeps the byte E9 as it is. For PDF/A-2 the name is converted to UTF-8, where
        // the same character U+00E9 takes the two bytes C3 A9.
        EXPECT_EQ(key, target == ePDFA1b ? "Caf\xe9" : "Caf\xc3\xa9");
        // The entry is looked up by its own key and compared with the name inside the separation.
        // If only one of the two were converted, the key would no longer name its colorant.
        EXPECT_EQ(key, pOutCafe->GetEntry(key.c_str())->GetAt(1)->GetName());
    }
}

// ---------------------------------------------------------------------------------------
// A whole document against peers

namespace {

bool HavePeers()
{
    // The script prints 1 only after the import succeeded. A missing interpreter or module gives
    // no such output, and the shell's complaint is dropped, so the result is false without noise
    // in the test log.
    return RunCommand("/usr/bin/python3 -c 'import pikepdf; print(1)' 2>/dev/null") == "1\n" &&
           vorlex_test::HaveTool("qpdf");
}

std::string const& Fixtures()
{
    // The static runs the fixture script once, at the first call, and both document tests share
    // the directory. The script needs pikepdf, so callers ask HavePeers first.
    static std::string const dir =
        pdfapeer::RunFixtureScript("pdfdoccopier_gstate_fixtures.py", "pdfa-gstate-fixtures");
    return dir;
}

// The facts the peer script reads from an output with qpdf --json.
std::map<std::string, std::string> PeerFacts(std::string const& path)
{
    // The same script makes the fixtures and reads the facts back, so the object names used in the
    // expectations below have to match those in the script.
    return pdfapeer::PeerFacts("pdfdoccopier_gstate_fixtures.py", "--facts", path);
}

} // namespace

TEST(PdfaGStateRules, ConvertedDocumentAgainstPeers)
{
    // Skipping comes before the first call of Fixtures, which would otherwise try to run the
    // script without its tools.
    if (!HavePeers())
        GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf (python3-pikepdf) and qpdf";
    std::string const input = vorlex_test::ReadFile(Fixtures() + "/gstate.pdf");
    ASSERT_FALSE(input.empty());
    for (TPDFCompliance target : {ePDFA1b, ePDFA2b}) {
        bool const b1 = target == ePDFA1b;
        SCOPED_TRACE(b1 ? "PDF/A-1b" : "PDF/A-2b");
        pdfconvtest::CCodeHandler handler;
        pdfconvtest::CContentConverter converter(&handler);
        std::string const output = converter.Convert(input, target);
        converter.Close();
        ASSERT_FALSE(output.empty());
        // Each target has its own file name, so the second pass does not overwrite the output of
        // the first and both can be looked at after a failure.
        std::string const path = vorlex_test::ScratchPath(b1 ? "gstate-1b.pdf" : "gstate-2b.pdf");
        vorlex_test::WriteFile(path, output);
        int status = 0;
        // The error output is joined to the normal one so that a failure shows what qpdf found.
        // qpdf also ends with a nonzero status for mere warnings, so a file it had to repair does
        // not pass.
        std::string const check = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << check;

        // Not const, because the lookups below use operator[]. A fact the script did not report
        // then reads as an empty string and fails its comparison, instead of ending the test.
        std::map<std::string, std::string> f = PeerFacts(path);
        // A key that starts with an exclamation mark fails the test, with the key itself as the
        // message.
        for (auto const& [key, value] : f)
            EXPECT_NE(key[0], '!') << key;
        // GS1: transparency, transfer, halftone, overprint mode.
        EXPECT_EQ(f["GS1"], b1 ? "/LW=2,/OPM=1,/Type=/ExtGState" : "/BM=/Multiply,/CA=0.5,/LW=2,/Type=/ExtGState,/ca=1")
            << f["GS1"];
        // GS2: a blend-mode array and a soft mask.
        EXPECT_EQ(f["GS2"], b1 ? "/Type=/ExtGState" : "/BM=[/Screen,/Normal],/SMask=dict,/Type=/ExtGState") << f["GS2"];
        // 40000 lies over the PDF/A-1 limit of 32767 but well within that of PDF/A-2, so only the
        // first target clips the box.
        EXPECT_EQ(f["P1.BBox"], b1 ? "0,0,32767,100" : "0,0,40000,100");
        // The dictionary rule alone leaves Resources out, as the bounding-box test shows. Here the
        // content of the pattern is converted as well, and that has to put a resource dictionary
        // back.
        EXPECT_EQ(f["P1.Resources"], "dict");
        // Two bounds for the three functions counted below.
        EXPECT_EQ(f["Sh.Function.Bounds"], "0.4,0.4");
        // The reference to a name is the name's copy: the device substitute, no
        // reference to a name object.
        EXPECT_TRUE(f["Sh.ColorSpace"] == "/DeviceRGB" || f["Sh.ColorSpace"] == "ref:/CalRGB" ||
                    f["Sh.ColorSpace"] == "ref:/ICCBased")
            << f["Sh.ColorSpace"];
        EXPECT_EQ(f["Sh.Function.Functions"], "3");

        // PDF/A-2 allows blend modes, alpha and soft masks, and the box fits, so only the transfer
        // function is reported. For PDF/A-1 all five events are due.
        std::vector<std::string> expectedEvents = {c_transferEvent};
        if (b1)
            expectedEvents = {c_blendEvent, c_alphaEvent, c_transferEvent, c_maskEvent, c_clippedEvent};
        // The events of these rules (the colour preparation adds its own).
        std::vector<std::string> events;
        // The five texts differ from one another, so a message is taken over once at most. Repeats
        // in the converter's list would be kept and make the comparison fail.
        for (std::string const& e : converter.events)
            for (std::string const& mine : {c_blendEvent, c_alphaEvent, c_maskEvent, c_transferEvent, c_clippedEvent})
                if (e == mine)
                    events.push_back(e);
        // The order of events depends on the order in which the objects are visited, which is not
        // under test. Sorting both lists compares content and number only.
        std::sort(events.begin(), events.end());
        std::sort(expectedEvents.begin(), expectedEvents.end());
        EXPECT_EQ(events, expectedEvents);

        // Our validator: nothing left in the graphics states, patterns, shadings and
        // functions.
        pdfaconv::CWholeSetup validation(output);
        validation.Run(target);
        // The codes of these rules are asked for first, so a failure points at this group. The
        // check after it is wider and takes in any other finding.
        std::vector<std::string> const findings = validation.m_validator.Findings(
            {0x00418608u, 0x00410602u, 0x00418607u, 0x80410607u, 0x80410604u, 0x8041031Bu, 0x0041831Fu, 0x00418320u});
        EXPECT_EQ(findings, std::vector<std::string>{}) << validation.m_validator.Dump();
        // Nor anything else but the document metadata this page copy does not write.
        EXPECT_EQ(validation.m_validator.FindingsBut({pdfaconv::c_noDocumentMetadata}), std::vector<std::string>{})
            << validation.m_validator.Dump();
    }
}

// ---------------------------------------------------------------------------------------
// Shadings and patterns no reader can paint

namespace {

// A one-page document without content, for rules that need an input document.
std::string BlankDocument()
{
    // The position in the list gives the object number, starting at 1. The references 1 0 R, 2 0 R
    // and 3 0 R are written into the strings and the trailer, so a change of order has to be
    // carried over to them.
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
    };
    std::string pdf = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the place where "1 0 obj" begins. The
        // first offset is 9, the length of the header line with its line feed.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t const xref = pdf.size();
    // The table has one entry more than there are objects: number 0 heads the list of free objects
    // and has generation 65535.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        // A cross-reference entry must be exactly 20 bytes long, since readers find it by
        // multiplication: 10 digits, a space, 5 digits, a space, n, a space and the line feed. The
        // buffer of 32 also holds the closing zero.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    // Size is the highest object number plus one, so 4 for these three objects.
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// The lengths of C0 and C1 set the number of outputs, the pairs in Domain the number of inputs. A
// type 2 function takes one input by definition, so nInputs = 2 builds one that must be refused.
CObjectPtr ExponentialOf(int nOutputs, int nInputs = 1)
{
    std::vector<CObjectPtr> domain, c0, c1;
    for (int i = 0; i < nInputs; ++i) {
        domain.push_back(Int(0));
        domain.push_back(Int(1));
    }
    for (int i = 0; i < nOutputs; ++i) {
        c0.push_back(Int(0));
        c1.push_back(Int(1));
    }
    return Dict({{"FunctionType", Int(2)}, {"Domain", Array(domain)}, {"C0", Array(c0)}, {"C1", Array(c1)},
                 {"N", Int(1)}});
}

// An empty pSpace or a missing ShadingType cannot be expressed here, so the cases that lack one of
// them build their dictionary by hand.
CObjectPtr Shading(int nType, CObjectPtr const& pSpace, CObjectPtr const& pFunction)
{
    std::vector<std::pair<char const*, CObjectPtr>> entries = {{"ShadingType", Int(nType)}, {"ColorSpace", pSpace}};
    // An empty pointer leaves the entry out, which is allowed for the mesh types but not for an
    // axial shading.
    if (RUV::IsObjectAddress(pFunction.get()))
        entries.push_back({"Function", pFunction});
    // Only the axial type gets its geometry. The kept cases of types 4 and 6 have no mesh data,
    // which shows that the check looks at type, colour space and function only.
    if (nType == 2)
        entries.push_back({"Coords", Array({Int(0), Int(0), Int(1), Int(1)})});
    return Dict(entries);
}

// These texts share the opening "Repaired corrupt document.", by which the content test below
// picks its events. A new text without it would be missed there.
std::string const c_badFunction =
    "Repaired corrupt document. The function of the shading is invalid; the shading was removed.";
std::string const c_badSpace =
    "Repaired corrupt document. The color space of the shading is invalid; the shading was removed.";
std::string const c_badShadingType = "Repaired corrupt document. The shading type is unknown; the shading was removed.";
std::string const c_badPatternType = "Repaired corrupt document. The pattern type is unknown; the pattern was removed.";
std::string const c_noShading =
    "Repaired corrupt document. The shading pattern has no shading; the pattern was removed.";

} // namespace

TEST(PdfaGStateRules, UnpaintableShadingsAndPatternsAreLeftOut)
{
    RUV::CAPIErrorHandler handler;
    CRuleConverter converter(&handler);
    // Declared before the stream that is made from its bytes, and alive until after Close at the
    // end of the test.
    std::string const blank = BlankDocument();
    RUV::CObjectPtr<TByteStream> const pIn(new RUV::CMemoryStream(blank.data(), blank.size()));
    ASSERT_TRUE(converter.Open(pIn.get(), CTextString()));

    CObjectPtr const pRGB = Name("DeviceRGB");
    // The outer function is in order: two parts, one bound, two Encode pairs, and each part has
    // three outputs. Only the second part is wrong, with two inputs, so the check has to go down
    // into Functions to find it.
    CObjectPtr const pStitchBad =
        Dict({{"FunctionType", Int(3)},
              {"Domain", Array({Int(0), Int(1)})},
              {"Functions", Array({ExponentialOf(3), ExponentialOf(3, 2)})},
              {"Bounds", Array({Real(0.5)})},
              {"Encode", Array({Int(0), Int(1), Int(0), Int(1)})}});
    // The same function with a proper second part. Together the two show that the refusal comes
    // from that part and not from stitching as such.
    CObjectPtr const pStitchGood =
        Dict({{"FunctionType", Int(3)},
              {"Domain", Array({Int(0), Int(1)})},
              {"Functions", Array({ExponentialOf(3), ExponentialOf(3)})},
              {"Bounds", Array({Real(0.5)})},
              {"Encode", Array({Int(0), Int(1), Int(0), Int(1)})}});
    // A colour map of 64 pieces (more than the 32 inputs or outputs a function may have).
    std::vector<CObjectPtr> pieces, bounds, encode;
    // Makes 64 parts, the 63 bounds 1/64 to 63/64 and 64 Encode pairs. The first pass adds no
    // bound, because a bound lies between two parts.
    for (int i = 0; i < 64; ++i) {
        pieces.push_back(ExponentialOf(3));
        if (i > 0)
            bounds.push_back(Real(i / 64.0));
        encode.push_back(Int(0));
        encode.push_back(Int(1));
    }
    CObjectPtr const pStitch64 = Dict({{"FunctionType", Int(3)},
                                       {"Domain", Array({Int(0), Int(1)})},
                                       {"Functions", Array(pieces)},
                                       {"Bounds", Array(bounds)},
                                       {"Encode", Array(encode)}});
    // The outputs must match the colour components: for RGB one function of three outputs, or
    // three functions of one. Type 1 shadings need two inputs, so a function of one input fails
    // there, while the other types need exactly one. A function is optional for meshes but not for
    // an axial shading. A bad shading takes its pattern along, and only the event of the shading
    // is raised, not one more for the pattern.
    struct SCase {
        char const* szName;
        TKind kind;
        CObjectPtr object;
        std::string event; // "" when the object is kept
    } const cases[] = {
        {"axial", g_aShading, Shading(2, pRGB, ExponentialOf(3)), ""},
        {"stitched of 64 pieces", g_aShading, Shading(2, pRGB, pStitch64), ""},
        {"mesh stitched of 64 pieces", g_aShading, Shading(6, pRGB, pStitch64), ""},
        {"three one-output functions", g_aShading,
         Shading(2, pRGB, Array({ExponentialOf(1), ExponentialOf(1), ExponentialOf(1)})), ""},
        {"stitched", g_aShading, Shading(2, pRGB, pStitchGood), ""},
        {"mesh without function", g_aShading, Shading(4, pRGB, CObjectPtr()), ""},
        {"mesh with function", g_aShading, Shading(6, pRGB, ExponentialOf(3)), ""},
        {"function-based of one input", g_aShading, Shading(1, Name("DeviceGray"), ExponentialOf(1)), c_badFunction},
        {"axial without function", g_aShading, Shading(2, pRGB, CObjectPtr()), c_badFunction},
        {"one output for RGB", g_aShading, Shading(2, pRGB, ExponentialOf(1)), c_badFunction},
        {"two outputs in an array", g_aShading,
         Shading(3, pRGB, Array({ExponentialOf(1), ExponentialOf(2), ExponentialOf(1)})), c_badFunction},
        {"stitched part of two inputs", g_aShading, Shading(2, pRGB, pStitchBad), c_badFunction},
        {"mesh function of two inputs", g_aShading, Shading(5, pRGB, ExponentialOf(3, 2)), c_badFunction},
        {"function of unknown type", g_aShading,
         Shading(2, pRGB, Dict({{"FunctionType", Int(7)}, {"Domain", Array({Int(0), Int(1)})}})), c_badFunction},
        {"unknown space", g_aShading, Shading(2, Name("Foo"), ExponentialOf(3)), c_badSpace},
        {"no space", g_aShading, Dict({{"ShadingType", Int(2)}, {"Function", ExponentialOf(3)}}), c_badSpace},
        {"type 8", g_aShading, Shading(8, pRGB, ExponentialOf(3)), c_badShadingType},
        {"no type", g_aShading, Dict({{"ColorSpace", pRGB}, {"Function", ExponentialOf(3)}}), c_badShadingType},
        {"shading pattern", g_aPattern,
         Dict({{"PatternType", Int(2)}, {"Shading", Shading(2, pRGB, ExponentialOf(3))}}), ""},
        {"tiling pattern", g_aPattern, Dict({{"PatternType", Int(1)}, {"PaintType", Int(1)}}), ""},
        {"pattern type 3", g_aPattern, Dict({{"PatternType", Int(3)}}), c_badPatternType},
        {"pattern without type", g_aPattern, Dict({{"Shading", Shading(2, pRGB, ExponentialOf(3))}}), c_badPatternType},
        {"shading pattern over a bad shading", g_aPattern,
         Dict({{"PatternType", Int(2)}, {"Shading", Shading(2, pRGB, ExponentialOf(1))}}), c_badFunction},
        {"shading pattern without shading", g_aShadingPattern, Dict({{"PatternType", Int(2)}}), c_noShading},
    };
    for (TPDFCompliance target : {ePDFA1b, ePDFA2b}) {
        for (auto const& c : cases) {
            CObjectPtr const pOut = converter.CopyAs(c.kind, c.object, target);
            // An object that is left out comes back as an empty pointer. A case therefore passes
            // only if it is kept without an event or removed with one.
            EXPECT_EQ(RUV::IsObjectAddress(pOut.get()), c.event.empty()) << c.szName;
            std::vector<std::string> const expected =
                c.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.event};
            EXPECT_EQ(converter.events, expected) << c.szName;
        }
    }
    converter.Close();
}

TEST(PdfaGStateRules, UnpaintableShadingsAndPatternsLeaveTheContent)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf (python3-pikepdf) and qpdf";
    // This fixture has shadings and patterns that cannot be painted, in use in its page content.
    // The test above checks the objects; this one checks that the operators naming them go too.
    std::string const input = vorlex_test::ReadFile(Fixtures() + "/unpaintable.pdf");
    ASSERT_FALSE(input.empty());
    for (TPDFCompliance target : {ePDFA1b, ePDFA2b}) {
        bool const b1 = target == ePDFA1b;
        SCOPED_TRACE(b1 ? "PDF/A-1b" : "PDF/A-2b");
        pdfconvtest::CCodeHandler handler;
        pdfconvtest::CContentConverter converter(&handler);
        std::string const output = converter.Convert(input, target);
        converter.Close();
        ASSERT_FALSE(output.empty());
        std::string const path = vorlex_test::ScratchPath(b1 ? "unpaintable-1b.pdf" : "unpaintable-2b.pdf");
        vorlex_test::WriteFile(path, output);
        int status = 0;
        std::string const check = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << check;

        // pikepdf (qpdf) reads what is left: the good shading and pattern, every other
        // operator of the content, and no operator naming what went.
        std::string const painted =
            RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfdoccopier_gstate_fixtures.py") +
                       " --painted " + ShellQuote(path) + " 2>&1");
        // The line feed belongs to the search: with it Good has to be the end of its line, so a
        // longer name or a further one behind it does not match.
        EXPECT_NE(painted.find("Shading=Good\n"), std::string::npos) << painted;
        EXPECT_NE(painted.find("Pattern=PGood\n"), std::string::npos) << painted;
        // One unbroken run of operators, so anything left over in between would fail the match.
        // The second clip "100 0 100 100 re W n" is followed directly by Q, with no sh. The last
        // two rectangles are still filled although no scn stands before them. The q and Q around a
        // removed operator have to stay, or the graphics state would go out of balance.
        EXPECT_NE(painted.find("q 0 0 100 100 re W n /Good sh Q q 100 0 100 100 re W n Q /Pattern cs /PGood scn 0 100 "
                               "100 100 re f 100 100 50 100 re f 150 100 50 100 re f"),
                  std::string::npos)
            << painted;
        EXPECT_NE(painted.find(" 90 90 20 20 re f"), std::string::npos) << painted;

        std::vector<std::string> events;
        // rfind with position 0 can only match at the very start, so this is a test for the prefix
        // and does not search the rest of the text.
        for (std::string const& e : converter.events)
            if (e.rfind("Repaired corrupt document.", 0) == 0)
                events.push_back(e);
        std::sort(events.begin(), events.end());
        // Nine messages for what went: six for functions and one each for colour space, shading
        // type and pattern type.
        std::vector<std::string> expected = {c_badFunction, c_badFunction, c_badFunction, c_badFunction,
                                             c_badFunction, c_badFunction, c_badSpace,    c_badShadingType,
                                             c_badPatternType};
        // unique removes only equal neighbours, so the list has to be sorted first. Nine messages
        // shrink to four.
        std::sort(expected.begin(), expected.end());
        // Events are counted per page: one of each text.
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(events, expected);

        // Our validator finds nothing but the metadata this converter does not write
        // (and the summary of that finding).
        pdfaconv::CWholeSetup validation(output);
        validation.Run(target);
        EXPECT_EQ(validation.m_validator.FindingsBut({pdfaconv::c_noDocumentMetadata}), std::vector<std::string>{})
            << validation.m_validator.Dump();

        // What poppler paints of the input is what it paints of the output: nothing of
        // what went.
        paintstest::SGray const before = paintstest::Render(input, b1 ? "unpaintable-in-1b" : "unpaintable-in-2b");
        // The names differ by target and by side, so the four renderings of this test do not share
        // a name.
        paintstest::SGray const after = paintstest::Render(output, b1 ? "unpaintable-out-1b" : "unpaintable-out-2b");
        // Without pixels from the input there is nothing to compare, and the check is left out
        // instead of failing.
        if (!before.pixels.empty()) {
            // With a peak value of 255, 40 dB stands for a mean square error of about 6.5, or some
            // 2.5 grey levels. Small differences in edge smoothing pass, while a shape that
            // vanished or appeared would not.
            EXPECT_GE(paintstest::Psnr(before, after), 40.0);
        }
    }
}
