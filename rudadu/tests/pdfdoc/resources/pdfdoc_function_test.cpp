// The function wrappers and their factory: kinds by dynamic type, one wrapper per object
// (shared sub-functions too), the slice contract of the array getters, the interpolation
// order, the report for functions of no known kind; the getters against qpdf --json (the
// sample and program bytes against mutool show -b too) and a copy into the in-memory
// peer compared through the interfaces.
#include <rudadu/pdfdoc/pdfdocfunction.h>
#include <rudadu/pdfdoc/pdfdocresources.h>

#include <libdoc/docdriver.h>

#include "memdoc.h"
#include "pdfdoc/resources/pdfdoc_resource_testutil.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace pdfdoctest_resources;

// The tests count records with this code in the recording handler to tell a reported failure from
// a silent null.
constexpr TPDFErrorCode c_errNotImplemented = 0x80300050;

// Builds the body of a stream object from its dictionary entries and raw data. Length counts the
// data alone, without the line break before endstream, so "abcd" gives /Length 4.
std::string Stream(std::string const& entries, std::string const& data)
{
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Objects from 4: the functions of the tests.
std::vector<std::string> const c_functions = {
    /* 4 */ Stream("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8", "abcd"),
    /* 5 */ "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 0.5] /N 2 >>",
    /* 6 */ "<< /FunctionType 3 /Domain [0 1] /Functions [5 0 R 7 0 R] /Bounds [0.5] /Encode [0 1 1 0] >>",
    /* 7 */ "<< /FunctionType 2 /Domain [0 1] /C0 [1 1] /C1 [0 0] /N 1 >>",
    /* 8 */ Stream("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 1 exch sub }"),
    /* 9 */ "[10 0 R 11 0 R 12 0 R]",
    /* 10 */ "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>",
    /* 11 */ "<< /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [1] /N 1 >>",
    /* 12 */ "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>",
    /* 13 */ "<< /FunctionType 1 /Domain [0 1] >>",
    /* 14 */ "<< /FunctionType 3 /Domain [0 2] /Functions [5 0 R] /Bounds [] /Encode [0 1] >>",
    /* 15 */ Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Order 2", "ab"),
    /* 16 */ Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Order 3", "ab"),
    /* 17 */ "<< /FunctionType 3 /Domain [0 1] /Functions [17 0 R] /Encode [0 1] >>",
    /* 18 */ "<< /FunctionType 3 /Domain [0 1] /Functions [5 0 R 13 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>",
};

// Puts c_functions into a document in which the element at index i becomes object i + 4. The
// references inside the strings rest on that numbering, so a new function belongs at the end of
// the list, or the references have to be renumbered.
struct CFunctionFixture : CObjectsFixture {
    // Each fixture starts with its own empty wrapper cache, which the wrapper count in the first
    // test relies on. As a member it is destroyed before the base class part.
    PDFDOC::CResources resources;

    CFunctionFixture() : CObjectsFixture(c_functions, "functions.pdf") {}

    // Failures are recorded in the fixture's handler. Several tests keep a raw pointer taken from
    // the temporary returned here, so they depend on resources holding on to the wrapper after
    // that temporary is gone.
    RUV::CObjectPtr<PDFDOC::CFunction> Make(int n) { return resources.CreateFunction(Object(n), &handler); }
};

// Names the kind by trying the interfaces one after the other, the first match winning. The names
// also go into the kind= field of Line, so they have to agree with the peer script.
std::string KindOf(DOC::IFunction* p)
{
    // Without this check a null pointer would fail each cast and come out as "other", hiding the
    // difference between no function and one of an unexpected type.
    if (!p)
        return "none";
    if (dynamic_cast<DOC::ISampledFunction*>(p))
        return "sampled";
    if (dynamic_cast<DOC::IExponentialFunction*>(p))
        return "exponential";
    if (dynamic_cast<DOC::IStitchingFunction*>(p))
        return "stitching";
    if (dynamic_cast<DOC::IPostScriptFunction*>(p))
        return "postscript";
    if (dynamic_cast<DOC::IArrayFunction*>(p))
        return "array";
    return "other";
}

TEST(PdfdocFunction, KindsByDynamicTypeAndUnknownKinds)
{
    CFunctionFixture fx;
    ASSERT_TRUE(fx.bOpen);
    struct SCase {
        int n;
        char const* kind;
    };
    // Covers the five known kinds and two objects that yield no wrapper.
    for (SCase const& c : {SCase{4, "sampled"}, SCase{5, "exponential"}, SCase{6, "stitching"}, SCase{8, "postscript"},
                           SCase{9, "array"}, SCase{13, "none"}, SCase{17, "none"}}) {
        // Records are dropped before each case, so the counts below belong to this object alone.
        fx.handler.m_records.clear();
        RUV::CObjectPtr<PDFDOC::CFunction> const p = fx.Make(c.n);
        EXPECT_EQ(KindOf(p.get()), c.kind) << c.n;
        if (std::string(c.kind) == "none") {
            // FunctionType 1, and a stitching function that contains itself.
            ASSERT_EQ(fx.handler.Count(c_errNotImplemented), 1) << c.n << fx.handler.Dump();
            // The assertion above has ended the test unless there is exactly one such record, so
            // the result can be dereferenced.
            auto const* r = fx.handler.Find(c_errNotImplemented);
            EXPECT_EQ(r->Property("feature"), "unknown function type");
            EXPECT_EQ(r->message, "Feature 'unknown function type' is not implemented.");
        } else {
            EXPECT_EQ(fx.handler.Count(c_errNotImplemented), 0) << c.n;
            // The wrapper has to hand back the very object it was made from, not an equal one.
            EXPECT_EQ(p->GetObject().get(), fx.Object(c.n).get());
        }
    }
    // An empty object (a missing Function entry) is no function either; nothing is cached
    // for a failure, so it is reported again.
    fx.handler.m_records.clear();
    EXPECT_FALSE(fx.resources.CreateFunction(PDF::CObjectPtr(), &fx.handler));
    EXPECT_FALSE(fx.Make(13));
    // One report comes from the empty object and one from the second attempt at object 13; those
    // from the loop were cleared.
    EXPECT_EQ(fx.handler.Count(c_errNotImplemented), 2);
    // Five wrappers come from the loop (4, 5, 6, 8 and 9), one from the stitching function's
    // second piece (7) and three from the array's members (10, 11 and 12), nine in all. Objects 13
    // and 17 add none, and neither does object 5, which is used both directly and as a piece of 6.
    EXPECT_EQ(fx.resources.GetWrapperCount(), 9);
    // Without a context the report is logged, not lost.
    vorlex_test::CLogCapture log({"duzuru", "rudadu"});
    EXPECT_FALSE(fx.resources.CreateFunction(fx.Object(13), nullptr));
}

// Identity is checked in both directions: object 5 is wrapped before the stitching function that
// uses it, while object 7 is reached through the stitching function first and asked for directly
// afterwards.
TEST(PdfdocFunction, OneWrapperPerObjectSharedBySubFunctions)
{
    CFunctionFixture fx;
    ASSERT_TRUE(fx.bOpen);
    RUV::CObjectPtr<PDFDOC::CFunction> const pSub = fx.Make(5);
    RUV::CObjectPtr<PDFDOC::CFunction> const pStitching = fx.Make(6);
    EXPECT_EQ(fx.Make(6).get(), pStitching.get());
    EXPECT_EQ(fx.Make(5).get(), pSub.get());
    auto* pKind = dynamic_cast<DOC::IStitchingFunction*>(pStitching.get());
    ASSERT_TRUE(pKind);
    RUV::CObjectArray<DOC::IFunction*> functions;
    pKind->GetFunctions(functions);
    ASSERT_EQ(functions.size(), 2);
    // The cast brings both sides to the same interface pointer type, so the comparison is one of
    // object identity.
    EXPECT_EQ(functions[0], static_cast<DOC::IFunction*>(pSub.get()));
    EXPECT_EQ(functions[1], static_cast<DOC::IFunction*>(fx.Make(7).get()));
    // The outer wrapper and the sub-function's wrapper own separate parsed functions.
    EXPECT_NE(static_cast<PDF::CType3Function*>(pStitching->GetPdfFunction())->GetFunction(0), pSub->GetPdfFunction());
    // A stitching function with a piece of no known kind is refused whole by the parse,
    // and reported once.
    fx.handler.m_records.clear();
    EXPECT_FALSE(fx.Make(18));
    // The count is one although the stitching function and its piece 13 are both unusable: the
    // failure of the piece adds no second record.
    EXPECT_EQ(fx.handler.Count(c_errNotImplemented), 1) << fx.handler.Dump();
}

// The rule under test is that a getter returns the full number of values or pairs whatever the
// slice lengths, and writes to each slice no more than fits and no more than there is. The arrays
// are filled with values the functions don't contain, so an element that was not written can be
// recognised.
TEST(PdfdocFunction, SliceContract)
{
    CFunctionFixture fx;
    ASSERT_TRUE(fx.bOpen);
    RUV::CObjectPtr<PDFDOC::CFunction> const p = fx.Make(4);
    ASSERT_TRUE(p);
    // Empty slices: the count alone.
    EXPECT_EQ(p->GetDomain({}, {}), 2);
    EXPECT_EQ(p->GetRange({}, {}), 1);
    // Slices of one for two inputs: the first pair only, the count still 2.
    double lo[2] = {-7, -7}, hi[2] = {-7, -7};
    EXPECT_EQ(p->GetDomain(RUV::CSlice<double>(lo, 1), RUV::CSlice<double>(hi, 1)), 2);
    EXPECT_EQ(lo[0], 0);
    EXPECT_EQ(hi[0], 1);
    EXPECT_EQ(lo[1], -7);
    EXPECT_EQ(hi[1], -7);
    // One slice empty, the other filled.
    EXPECT_EQ(p->GetDomain(RUV::CSlice<double>(), RUV::CSlice<double>(hi, 2)), 2);
    auto* pSampled = dynamic_cast<PDFDOC::CSampledFunction*>(p.get());
    ASSERT_TRUE(pSampled);
    int sizes[3] = {-1, -1, -1};
    // The slice is longer than the two sizes, so the third element has to keep its -1.
    EXPECT_EQ(pSampled->GetSize(RUV::CSlice<int>(sizes, 3)), 2);
    EXPECT_EQ(sizes[0], 2);
    EXPECT_EQ(sizes[1], 2);
    EXPECT_EQ(sizes[2], -1);
    double e[4] = {-1, -1, -1, -1};
    // Object 4 has no Encode entry, so the default of 0 to Size - 1 applies, here 0 to 1 for both
    // inputs. The lower slice takes both zeros; the upper one starts at e + 2 and has room for one
    // value, so e[3] stays -1.
    EXPECT_EQ(pSampled->GetEncode(RUV::CSlice<double>(e, 2), RUV::CSlice<double>(e + 2, 1)), 2);
    EXPECT_EQ((std::vector<double>{e[0], e[1], e[2], e[3]}), (std::vector<double>{0, 0, 1, -1}));
    // Decode has one pair for each output, and Range declares a single output, while Encode above
    // has one for each of the two inputs.
    EXPECT_EQ(pSampled->GetDecode({}, {}), 1);
    EXPECT_EQ(pSampled->GetBitsPerSample(), 8);
    // The qualified call names the interface's GetSamples directly instead of looking it up in the
    // class first. Two by two samples of 8 bits with one output make the four bytes.
    EXPECT_EQ(Bytes(pSampled->DOC::ISampledFunction::GetSamples()), "abcd");

    auto* pExp = dynamic_cast<PDFDOC::CExponentialFunction*>(fx.Make(5).get());
    ASSERT_TRUE(pExp);
    double c0[2] = {-1, -1}, c1[2] = {-1, -1};
    // The two slices are limited independently: C0 is copied whole, but only the 1 of C1 [1 0.5]
    // fits, so c1[1] keeps its -1.
    EXPECT_EQ(pExp->GetCoefficients(RUV::CSlice<double>(c0, 2), RUV::CSlice<double>(c1, 1)), 2);
    EXPECT_EQ((std::vector<double>{c0[0], c0[1], c1[0], c1[1]}), (std::vector<double>{0, 0, 1, -1}));
    EXPECT_EQ(pExp->GetExponent(), 2);

    auto* pStitch = dynamic_cast<PDFDOC::CStitchingFunction*>(fx.Make(6).get());
    ASSERT_TRUE(pStitch);
    double b[2] = {-1, -1};
    // Two pieces have one boundary between them, so b[1] is left alone.
    EXPECT_EQ(pStitch->GetBounds(RUV::CSlice<double>(b, 2)), 1);
    EXPECT_EQ(b[0], 0.5);
    EXPECT_EQ(b[1], -1);
    double el[2] = {-1, -1}, eh[2] = {-1, -1};
    // Encode [0 1 1 0] is stored as the pairs (0, 1) and (1, 0) and is split here into lower
    // values {0, 1} and upper values {1, 0}. The second piece runs backwards, so the values must
    // not be sorted within a pair.
    EXPECT_EQ(pStitch->GetEncode(RUV::CSlice<double>(el, 2), RUV::CSlice<double>(eh, 2)), 2);
    EXPECT_EQ((std::vector<double>{el[0], el[1], eh[0], eh[1]}), (std::vector<double>{0, 1, 1, 0}));

    // One sub-function: no bounds, nothing copied.
    auto* pOne = dynamic_cast<PDFDOC::CStitchingFunction*>(fx.Make(14).get());
    ASSERT_TRUE(pOne);
    // The element still holds the 0.5 of object 6, so it is reset to show that nothing is written
    // for a count of zero.
    b[0] = -1;
    EXPECT_EQ(pOne->GetBounds(RUV::CSlice<double>(b, 2)), 0);
    EXPECT_EQ(b[0], -1);

    auto* pPs = dynamic_cast<DOC::IPostScriptFunction*>(fx.Make(8).get());
    ASSERT_TRUE(pPs);
    // The program is returned as its bytes in the stream, braces and spaces included.
    EXPECT_EQ(Bytes(pPs->GetStream()), "{ 1 exch sub }");
}

TEST(PdfdocFunction, ArrayOfThreeFunctions)
{
    CFunctionFixture fx;
    ASSERT_TRUE(fx.bOpen);
    RUV::CObjectPtr<PDFDOC::CFunction> const p = fx.Make(9);
    ASSERT_TRUE(p);
    double lo[3], hi[3];
    // All three members share one input, so there is a single pair. The members each declare
    // Domain [0 1], yet the array answers with wide limits of its own instead of theirs.
    EXPECT_EQ(p->GetDomain(RUV::CSlice<double>(lo, 3), RUV::CSlice<double>(hi, 3)), 1);
    EXPECT_EQ(lo[0], -100000);
    EXPECT_EQ(hi[0], 100000);
    // There is one output for each member, hence three pairs. This call overwrites the domain
    // values in the same arrays.
    EXPECT_EQ(p->GetRange(RUV::CSlice<double>(lo, 3), RUV::CSlice<double>(hi, 3)), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lo[i], -100000);
        EXPECT_EQ(hi[i], 100000);
    }
    // The output array ends with exactly the three, whatever it held before.
    RUV::CObjectArray<DOC::IFunction*> functions;
    // Five entries are more than the three expected, so both appending to the array and
    // overwriting only its start would leave a wrong size.
    for (int i = 0; i < 5; ++i)
        functions.Add(static_cast<DOC::IFunction*>(fx.Make(5).get()));
    dynamic_cast<DOC::IArrayFunction*>(p.get())->GetFunctions(functions);
    ASSERT_EQ(functions.size(), 3);
    // The members come in the order of the PDF array, and each is the same wrapper that a direct
    // request for its object gives.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(functions[i], static_cast<DOC::IFunction*>(fx.Make(10 + i).get())) << i;
    EXPECT_EQ(fx.handler.m_records.size(), 0u) << fx.handler.Dump();
}

// Object 4 has no Order entry and gets linear, object 15 has the invalid order 2 and falls back to
// linear with one logged error, and object 16 has order 3 and gets cubic.
TEST(PdfdocFunction, InterpolationOrder)
{
    CFunctionFixture fx;
    ASSERT_TRUE(fx.bOpen);
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    struct SCase {
        int n;
        DOC::ISampledFunction::TInterpolationOrder iOrder;
        int nLogged;
    };
    for (SCase const& c : {SCase{4, DOC::ISampledFunction::eLinear, 0}, SCase{15, DOC::ISampledFunction::eLinear, 1},
                           SCase{16, DOC::ISampledFunction::eCubic, 0}}) {
        // The capture spans all cases, so the count is taken before the wrapper is made and
        // compared after GetOrder. The difference covers a message written at either step.
        int const nBefore = log.Count("Invalid interpolation order 2");
        auto* p = dynamic_cast<DOC::ISampledFunction*>(fx.Make(c.n).get());
        ASSERT_TRUE(p) << c.n;
        EXPECT_EQ(p->GetOrder(), c.iOrder) << c.n;
        EXPECT_EQ(log.Count("Invalid interpolation order 2") - nBefore, c.nLogged) << c.n;
    }
    // Nothing goes to the error context.
    EXPECT_EQ(fx.handler.m_records.size(), 0u) << fx.handler.Dump();
}

// The wrapper's values in the peer script's line form.
std::string Line(std::string const& name, PDFDOC::CFunction* p)
{
    int const nObj = p->GetObject()->GetObjNumber();
    // Calls a pair getter twice, first with empty slices to learn the count and then with vectors
    // of that size. All lower values come first, then a semicolon, then all upper values, so the
    // domain [0 1 0 1] has two zeros before the semicolon and two ones after it. pCount may be
    // null.
    auto pairs = [](auto get, int64_t* pCount) {
        int64_t const n = get(RUV::CSlice<double>(), RUV::CSlice<double>());
        std::vector<double> lo(static_cast<size_t>(n)), hi(static_cast<size_t>(n));
        get(RUV::CSlice<double>(lo.data(), lo.size()), RUV::CSlice<double>(hi.data(), hi.size()));
        if (pCount)
            *pCount = n;
        return Nums(lo) + ";" + Nums(hi);
    };
    // Lists the object numbers of the sub-functions, separated by commas, such as 5,7 for the
    // stitching function in object 6.
    auto subs = [](DOC::IFunction* pFunction, auto* pKind) {
        RUV::CObjectArray<DOC::IFunction*> functions;
        pKind->GetFunctions(functions);
        (void)pFunction;
        std::string out;
        // GetFunctions yields interface pointers, which are cast back to the wrapper class to
        // reach the PDF object. This works only for functions made by CResources, as the cast
        // result is dereferenced unchecked.
        for (int i = 0; i < functions.size(); ++i)
            out += (i ? "," : "") +
                   std::to_string(dynamic_cast<PDFDOC::CFunction*>(functions[i])->GetObject()->GetObjNumber());
        return out;
    };
    std::string const domain = pairs([p](auto l, auto u) { return p->GetDomain(l, u); }, nullptr);
    std::string const range = pairs([p](auto l, auto u) { return p->GetRange(l, u); }, nullptr);
    std::string line = "fn " + name + " " + std::to_string(nObj) + " kind=" + KindOf(p) + " domain=" + domain;
    // An array function leaves early: its object is a PDF array without a Range entry to test for,
    // so the range is written unconditionally.
    if (auto* a = dynamic_cast<PDFDOC::CArrayFunction*>(p))
        return line + " range=" + range + " subs=" + subs(p, static_cast<DOC::IArrayFunction*>(a));
    // The range is written only when the dictionary itself has the entry, which is optional for
    // exponential and stitching functions. The order in which fields are appended matters, as the
    // whole line is compared with the peer's as one string.
    if (p->GetObject()->GetEntry("Range"))
        line += " range=" + range;
    if (auto* s = dynamic_cast<PDFDOC::CSampledFunction*>(p)) {
        // As in pairs, the first call with an empty slice gives the count and the second one fills
        // the vector.
        int64_t const m = s->GetSize({});
        std::vector<int> sizes(static_cast<size_t>(m));
        s->GetSize(RUV::CSlice<int>(sizes.data(), sizes.size()));
        std::string size;
        for (size_t i = 0; i < sizes.size(); ++i)
            size += (i ? "," : "") + std::to_string(sizes[i]);
        line += " size=" + size + " bps=" + std::to_string(s->GetBitsPerSample()) +
                " order=" + std::to_string(int(s->GetOrder())) +
                " encode=" + pairs([s](auto l, auto u) { return s->GetEncode(l, u); }, nullptr) +
                " decode=" + pairs([s](auto l, auto u) { return s->GetDecode(l, u); }, nullptr) +
                " samples=" + Hex(Bytes(s->DOC::ISampledFunction::GetSamples()));
    } else if (auto* e = dynamic_cast<PDFDOC::CExponentialFunction*>(p)) {
        // One count serves both arrays, as C0 and C1 hold one value for each output.
        int64_t const n = e->GetCoefficients({}, {});
        std::vector<double> c0(static_cast<size_t>(n)), c1(static_cast<size_t>(n));
        e->GetCoefficients(RUV::CSlice<double>(c0.data(), c0.size()), RUV::CSlice<double>(c1.data(), c1.size()));
        line += " c0=" + Nums(c0) + " c1=" + Nums(c1) + " n=" + Num(e->GetExponent());
    } else if (auto* t = dynamic_cast<PDFDOC::CStitchingFunction*>(p)) {
        // A stitching function with one piece has no bounds; the vector is then empty and the
        // second call copies nothing.
        std::vector<double> bounds(static_cast<size_t>(t->GetBounds({})));
        t->GetBounds(RUV::CSlice<double>(bounds.data(), bounds.size()));
        line += " bounds=" + Nums(bounds) +
                " encode=" + pairs([t](auto l, auto u) { return t->GetEncode(l, u); }, nullptr) +
                " subs=" + subs(p, static_cast<DOC::IStitchingFunction*>(t));
    } else if (auto* q = dynamic_cast<DOC::IPostScriptFunction*>(p)) {
        line += " stream=" + Hex(Bytes(q->GetStream()));
    }
    return line;
}

// The functions of the fixture's /Properties /Fn by name (the two broken ones left out,
// as the peer script leaves them).
std::map<std::string, PDF::CObjectPtr> FixtureFunctions(PDF::CDocument& document)
{
    // The map sorts the functions by name, and the getter test compares lines by position, so the
    // peer has to list them in the same order. Every entry is put in, F1 and F0bad included, and
    // the callers deal with those two.
    std::map<std::string, PDF::CObjectPtr> out;
    PDF::CObjectPtr const pFn = document.GetPage(1).GetResources()->GetEntry("Properties")->GetEntry("Fn");
    // Dictionary positions are advanced with GetNext, so they are not assumed to be consecutive.
    for (int i = pFn->GetBegin(); i != pFn->GetEnd(); i = pFn->GetNext(i))
        out[pFn->GetKey(i)] = pFn->GetValue(i);
    return out;
}

TEST(PdfdocFunction, GettersMatchQpdfJson)
{
    std::string why;
    std::string const& path = Fixture(&why);
    if (path.empty())
        GTEST_SKIP() << "the pikepdf fixture cannot be made: " << why;
    if (!vorlex_test::HaveTool("qpdf") || !vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "qpdf or mutool is not installed";
    std::vector<std::string> peer;
    // Only lines starting with "fn " describe functions; searching backwards from position 0 can
    // match nowhere but at the start.
    for (std::string const& line : PeerLines(path, &why))
        if (line.rfind("fn ", 0) == 0)
            peer.push_back(line);
    ASSERT_EQ(peer.size(), 8u) << why;

    // The handler is declared before the document that points to it, so it is destroyed after it.
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    ASSERT_TRUE(document.Open(pdfdoctest::ReadStream(path).get(), PDF::CTextString(), false));
    PDFDOC::CResources resources;
    std::vector<std::string> ours;
    for (auto const& [name, pObject] : FixtureFunctions(document)) {
        RUV::CObjectPtr<PDFDOC::CFunction> const p = resources.CreateFunction(pObject, &handler);
        // F1 has to fail, and its report is the one counted at the end.
        if (name == "F1") {
            EXPECT_FALSE(p);
            continue;
        }
        ASSERT_TRUE(p) << name;
        // F0bad still has to give a wrapper, as asserted above, but its values are not compared
        // because the peer has no line for it.
        if (name != "F0bad")
            ours.push_back(Line(name, p.get()));
    }
    // The sizes must agree before the loop indexes both vectors.
    ASSERT_EQ(ours.size(), peer.size());
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(ours[i], peer[i]);
    // F1 (FunctionType 1) is the one report.
    EXPECT_EQ(handler.Count(c_errNotImplemented), 1) << handler.Dump();
}

// The driver reads each wrapper through the document interfaces and recreates it in the memory
// container; source and copy are then compared through the same interfaces. A getter with a wrong
// count or order can show up here without the external tools.
TEST(PdfdocFunction, CopiedIntoTheInMemoryPeerCompareEqual)
{
    std::string why;
    std::string const& path = Fixture(&why);
    if (path.empty())
        GTEST_SKIP() << "the pikepdf fixture cannot be made: " << why;
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    ASSERT_TRUE(document.Open(pdfdoctest::ReadStream(path).get(), PDF::CTextString(), false));
    PDFDOC::CResources resources;
    RUV::CObjectPtr<MemDoc::CMemContainer> const pTarget(new MemDoc::CMemContainer());
    // The driver gets a handler of its own, so problems while copying are not mixed with the
    // report that F1 causes on the reading side.
    vorlex_test::CRecordingHandler driverHandler;
    DOC::CDriver driver(&driverHandler);
    int nCopied = 0;
    for (auto const& [name, pObject] : FixtureFunctions(document)) {
        RUV::CObjectPtr<PDFDOC::CFunction> const p = resources.CreateFunction(pObject, &handler);
        // F1 has no wrapper and is left out of the count below.
        if (!p)
            continue;
        DOC::CDriver::TResourcePtr const pCopy = driver.CopyResource(p.get(), nullptr, pTarget.get());
        ASSERT_TRUE(pCopy) << name << driverHandler.Dump();
        MemDoc::CComparer comparer;
        if (auto* pArray = dynamic_cast<DOC::IArrayFunction*>(p.get())) {
            // An array's copy is made of its functions alone and has no Domain or Range of
            // its own, where ours answers the defaults of each pair: the members compare.
            EXPECT_FALSE(comparer.Resources(p.get(), pCopy.get()));
            // Checking the text pins the failure to the expected cause; a difference of another
            // kind must not pass as the known one.
            EXPECT_EQ(comparer.m_Difference, "domain or range");
            RUV::CObjectArray<DOC::IFunction*> a, b;
            pArray->GetFunctions(a);
            dynamic_cast<DOC::IArrayFunction*>(pCopy.get())->GetFunctions(b);
            // The loop indexes both arrays by the first one's size.
            ASSERT_EQ(a.size(), b.size());
            for (int i = 0; i < a.size(); ++i) {
                // Each member gets a fresh comparer, so the difference already recorded for the
                // array does not end up in its message.
                MemDoc::CComparer member;
                EXPECT_TRUE(member.Resources(a[i], b[i])) << name << " " << i << ": " << member.m_Difference;
            }
        } else {
            EXPECT_TRUE(comparer.Resources(p.get(), pCopy.get())) << name << ": " << comparer.m_Difference;
        }
        ++nCopied;
    }
    // These are the eight functions the peer describes and F0bad, which can be wrapped and copied
    // too.
    EXPECT_EQ(nCopied, 9);
    EXPECT_EQ(driverHandler.m_records.size(), 0u) << driverHandler.Dump();
    // The call counts show that the container was really asked to create these kinds, so that
    // equal results can't come from a copy that bypassed it.
    EXPECT_GT(pTarget->GetCallCount(MemDoc::eOpStitchingFunction), 0);
    EXPECT_GT(pTarget->GetCallCount(MemDoc::eOpArrayFunction), 0);
    EXPECT_GT(pTarget->GetCallCount(MemDoc::eOpSampledFunction), 0);
    EXPECT_GT(pTarget->GetCallCount(MemDoc::eOpPostScriptFunction), 0);
}

} // namespace
