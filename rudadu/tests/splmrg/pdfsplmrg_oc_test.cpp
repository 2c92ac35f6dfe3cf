// Optional content and output intents of split and merge: inputs' optional-content
// properties appended to the output's (labels, default configuration, the lists that are
// and are not carried over) and the output's first output intent, read back with pikepdf.
#include "pdfsplmrg_share_testutil.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace splmrgtest;

namespace {

// The compliance test looks this code up in the handler's records, so a CopyOC that fails for some
// other reason doesn't pass there.
constexpr TPDFErrorCode c_errInvalidCompliance = 0x83410546u;

std::string Out(std::string const& name)
{
    // The static is set on the first call only, so the tests of this file that run in one process
    // write into one folder. Each output therefore needs a name of its own.
    static std::string const dir = vorlex_test::NewScratchFolder("splmrg-oc");
    return dir + "/" + name;
}

// The optional-content properties of a file as "key=json" lines: groups by their names,
// texts as they are. "same" tells whether every group the lists name is one of "OCGs" and
// "page" whether the first page's properties use those groups.
std::map<std::string, std::string> ReadLayers(std::string const& pdf)
{
    // The script tests for a group before the general dictionary branch, otherwise a group would
    // print as its whole dictionary and not as "G:name". Keys are sorted and separators carry no
    // spaces, so the C++ side can compare whole lines as text. Groups count as the same only by
    // object and generation number; two groups of equal name stay different in "distinct", "same"
    // and "page".
    std::string const out = Pike(pdf, R"(
import json
def show(o):
    if isinstance(o, pikepdf.Dictionary) and o.get('/Type') == '/OCG':
        return 'G:' + str(o.Name)
    if isinstance(o, pikepdf.Array):
        return [show(x) for x in o]
    if isinstance(o, pikepdf.Dictionary):
        return {str(k): show(v) for k, v in o.items()}
    if isinstance(o, (pikepdf.String, pikepdf.Name)):
        return str(o)
    return repr(o)
def line(k, v):
    print(k + '=' + json.dumps(v, separators=(',', ':'), ensure_ascii=False, sort_keys=True))
props = pdf.Root.get('/OCProperties')
line('present', props is not None)
if props is not None:
    line('indirect', props.is_indirect)
    groups = props.get('/OCGs', pikepdf.Array())
    ids = set(g.objgen for g in groups)
    line('OCGs', show(groups))
    line('distinct', len(ids) == len(groups))
    line('Configs', show(props.get('/Configs')) if '/Configs' in props else None)
    d = props.D
    for key in ['/Name', '/Order', '/OFF', '/ON', '/BaseState', '/AS', '/RBGroups', '/Locked', '/ListMode', '/Intent']:
        line(key[1:], show(d[key]) if key in d else None)
    refs = []
    def walk(o):
        if isinstance(o, pikepdf.Dictionary) and o.get('/Type') == '/OCG':
            refs.append(o.objgen)
        elif isinstance(o, pikepdf.Array):
            for x in o: walk(x)
        elif isinstance(o, pikepdf.Dictionary):
            for k, v in o.items(): walk(v)
    walk(d)
    line('same', all(r in ids for r in refs))
    page = []
    for p in pdf.pages:
        res = p.obj.get('/Resources')
        if res is not None and '/Properties' in res:
            page += [v.objgen in ids for k, v in res.Properties.items()]
    line('page', page)
)");
    // Splits the script's output into a map. Without optional content the script prints the
    // "present" line alone, so no other key exists then.
    std::map<std::string, std::string> lines;
    size_t nStart = 0;
    while (nStart < out.size()) {
        size_t const nEnd = out.find('\n', nStart);
        // A last line without a newline is taken to the end of the text.
        std::string const text = out.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart);
        // Only the first '=' splits, so a value may hold more of them: "Name="a=b"" gives the key
        // "Name" and the value "a=b" in its quotes.
        size_t const nEqual = text.find('=');
        // Lines without '=', such as the text of a Python error if Pike passes it on, gather under
        // "?" and so show up in the Dump of a failing check.
        if (nEqual != std::string::npos)
            lines[text.substr(0, nEqual)] = text.substr(nEqual + 1);
        else if (!text.empty())
            lines["?"] += text + "\n";
        // Needed before the step below: npos + 1 wraps to 0, and the loop would start again at the
        // first line for ever.
        if (nEnd == std::string::npos)
            break;
        nStart = nEnd + 1;
    }
    return lines;
}

std::string Get(std::map<std::string, std::string> const& lines, std::string const& key)
{
    // "<missing>" means the script never printed the key. That differs from "null", which it
    // prints for an entry absent from the default configuration, so a check for "null" can't pass
    // on a script that broke off.
    auto const it = lines.find(key);
    return it == lines.end() ? "<missing>" : it->second;
}

std::string Dump(std::map<std::string, std::string> const& lines)
{
    // Used as the message of failing checks: one wrong entry is shown together with all the
    // others, in key order.
    std::string text;
    for (auto const& [key, value] : lines)
        text += key + "=" + value + "\n";
    return text;
}

// Copies the first page of each input into a new output, with CopyOC before the pages
// as asked; returns the output's path.
struct SInput {
    // A full path, as Share returns it, not a bare fixture name.
    std::string file;
    // False leaves the optional content to the option bits given to Assemble.
    bool bCopyOC;
    // Empty stands for "no text given" and reaches CopyOC as a null pointer.
    std::u16string label;
    // Counts when no text is given: true then asks for the title or the file name as label, false
    // for no label. With a text the label appears even when this is false, as "Given łabel" shows.
    bool bLabel;
};

// Callers get the path even after a failure. The failure itself is recorded by the EXPECT lines,
// so the checks that follow in the caller may fail as well.
std::string Assemble(std::string const& name, std::vector<SInput> const& inputs, int nOptions = 0x0003)
{
    std::string const path = Out(name);
    vorlex_test::CRecordingHandler handler;
    TOutputPtr const pOutput = CreateOutput(path, &handler);
    // EXPECT and an explicit return, because the ASSERT macros return without a value and don't
    // compile in a function that returns a string.
    EXPECT_TRUE(pOutput);
    if (!pOutput)
        return path;
    // Holds the inputs open until the output has been closed, as its Close may still need them.
    // CopiesOutliveAnInputClosedFirst covers the opposite order.
    std::vector<TInputPtr> opened;
    for (SInput const& input : inputs) {
        TInputPtr const pInput = OpenInput(input.file, &handler);
        EXPECT_TRUE(pInput) << input.file;
        // An input that can't be opened is recorded as a failure and skipped; the rest are still
        // copied.
        if (!pInput)
            continue;
        opened.push_back(pInput);
        // One copier for each input, gone at the end of its round and so before either document is
        // closed.
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), nOptions);
        if (input.bCopyOC) {
            // CopyOC takes its text as unsigned short units while the label is char16_t, hence the
            // cast. The pointer refers to the caller's SInput, which lives through the call.
            auto const* szLabel =
                input.label.empty() ? nullptr : reinterpret_cast<unsigned short const*>(input.label.c_str());
            EXPECT_TRUE(copier.CopyOC(szLabel, input.bLabel)) << input.file << "\n" << handler.Dump();
        }
        EXPECT_TRUE(copier.CopyPages(1, 1)) << input.file << "\n" << handler.Dump();
    }
    // The result is checked with the handler's records as message, since errors may first turn up
    // while the file is finished.
    EXPECT_TRUE(pOutput->Close()) << handler.Dump();
    for (TInputPtr const& pInput : opened)
        pInput->Close();
    return path;
}

} // namespace

TEST(SplMrgOC, TwoInputsAppendedWithLabels)
{
    if (!HaveShareFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers (qpdf, poppler) missing";
    // Both inputs ask for a label without giving a text, so the labels found in "Order" below come
    // from the documents themselves.
    std::string const merged =
        Assemble("labelled.pdf", {{Share("layers1.pdf"), true, u"", true}, {Share("layers2.pdf"), true, u"", true}});
    std::string log;
    EXPECT_TRUE(QpdfClean(merged, &log)) << log;
    auto const oc = ReadLayers(merged);
    std::string const all = Dump(oc);
    EXPECT_EQ(Get(oc, "present"), "true") << all;
    EXPECT_EQ(Get(oc, "indirect"), "true") << all;
    // Groups stand in the order in which the inputs were appended, and within an input in its own
    // order.
    EXPECT_EQ(Get(oc, "OCGs"), R"(["G:a1","G:a2","G:a3","G:b1","G:b2"])") << all;
    EXPECT_EQ(Get(oc, "distinct"), "true") << all;
    EXPECT_EQ(Get(oc, "Name"), R"("Initial View")") << all;
    // With a label, an input's whole order becomes one sub-array headed by that text: "First
    // layers" is followed by a1, the nested array with a2, and a3. Two inputs therefore give two
    // top-level elements.
    EXPECT_EQ(Get(oc, "Order"),
              R"([["First layers","G:a1",["nested","G:a2"],"G:a3"],["Second layers","G:b1",["nested","G:b2"]]])")
        << all;
    // Off in either input.
    EXPECT_EQ(Get(oc, "OFF"), R"(["G:a1","G:b2"])") << all;
    // Each input keeps radio-button groups of its own, so switching on b1 turns off b2 but leaves
    // the groups of the first input alone.
    EXPECT_EQ(Get(oc, "RBGroups"), R"([["G:a1","G:a2"],["G:b1","G:b2"]])") << all;
    EXPECT_EQ(Get(oc, "Locked"), R"(["G:a3","G:b2"])") << all;
    // The two entries have equal event and category and still stay separate, each with the group
    // of its own input.
    EXPECT_EQ(
        Get(oc, "AS"),
        R"([{"/Category":["/Zoom"],"/Event":"/View","/OCGs":["G:a1"]},{"/Category":["/Zoom"],"/Event":"/View","/OCGs":["G:b1"]}])")
        << all;
    // The alternate configuration keeps its "BaseState" and "ON". Only the default configuration
    // goes without them, as the next checks show.
    EXPECT_EQ(Get(oc, "Configs"), R"([{"/BaseState":"/OFF","/Name":"Alternate","/ON":["G:a1"]}])") << all;
    // Not carried over: the base state, "ON", and the entries that are not merged.
    EXPECT_EQ(Get(oc, "ON"), "null") << all;
    EXPECT_EQ(Get(oc, "BaseState"), "null") << all;
    EXPECT_EQ(Get(oc, "ListMode"), "null") << all;
    EXPECT_EQ(Get(oc, "Intent"), "null") << all;
    // The lists and the copied pages name the groups of "OCGs".
    EXPECT_EQ(Get(oc, "same"), "true") << all;
    // Four uses of groups over the two pages, each resolving to an object listed in "OCGs" and not
    // to a second copy of it.
    EXPECT_EQ(Get(oc, "page"), "[true,true,true,true]") << all;
}

TEST(SplMrgOC, LabelsAreTheTextTheTitleOrTheFileName)
{
    if (!HaveShareFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers (qpdf, poppler) missing";
    // One input for each way to a label: asked for without a text, given as a text with the flag
    // false, and neither.
    std::string const merged = Assemble("labels.pdf",
                                        {{Share("named/report.pdf"), true, u"", true},
                                         {Share("layers2.pdf"), true, u"Given łabel", false},
                                         {Share("layers_off.pdf"), true, u"", false}});
    auto const oc = ReadLayers(merged);
    std::string const all = Dump(oc);
    // No title: the file's name, extension included; a given text; no label at all.
    EXPECT_EQ(
        Get(oc, "Order"),
        R"([["report.pdf","G:r1",["nested","G:r2"]],["Given łabel","G:b1",["nested","G:b2"]],"G:c1",["nested","G:c2"],"G:c3"])")
        << all;
    // layers_off.pdf had base state OFF with c2 and c3 on: opening made c1 an OFF entry.
    EXPECT_EQ(Get(oc, "OFF"), R"(["G:b2","G:c1"])") << all;
    // Nothing is lost by leaving out base state and "ON": a missing base state means on, so c2 and
    // c3 show, and c1 is hidden by its "OFF" entry.
    EXPECT_EQ(Get(oc, "BaseState"), "null") << all;
    EXPECT_EQ(Get(oc, "ON"), "null") << all;
    // The labels don't touch the group names, and all seven groups are listed whether or not their
    // input got a label.
    EXPECT_EQ(Get(oc, "OCGs"), R"(["G:r1","G:r2","G:b1","G:b2","G:c1","G:c2","G:c3"])") << all;
    std::string log;
    EXPECT_TRUE(QpdfClean(merged, &log)) << log;
}

TEST(SplMrgOC, PageRangesAppendOptionalContentWithTheOption)
{
    if (!HaveShareFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers (qpdf, poppler) missing";
    // With 0x0800 the set-up of each range appends the input's optional content.
    std::string const merged = Assemble(
        "option.pdf", {{Share("layers1.pdf"), false, u"", false}, {Share("layers2.pdf"), false, u"", false}}, 0x0803);
    // CopyOC was not called here, so whatever is found came with CopyPages.
    auto const oc = ReadLayers(merged);
    std::string const all = Dump(oc);
    EXPECT_EQ(Get(oc, "OCGs"), R"(["G:a1","G:a2","G:a3","G:b1","G:b2"])") << all;
    // Groups appended this way get no label: the elements of both orders follow each other at the
    // top level, without a sub-array for each input.
    EXPECT_EQ(Get(oc, "Order"), R"(["G:a1",["nested","G:a2"],"G:a3","G:b1",["nested","G:b2"]])") << all;
    EXPECT_EQ(Get(oc, "same"), "true") << all;
    EXPECT_EQ(Get(oc, "page"), "[true,true,true,true]") << all;
    std::string log;
    EXPECT_TRUE(QpdfClean(merged, &log)) << log;

    // Without it, and without CopyOC, the output has none.
    std::string const plain = Assemble(
        "no-option.pdf", {{Share("layers1.pdf"), false, u"", false}, {Share("layers2.pdf"), false, u"", false}});
    // "present" is printed in either case, so "false" also proves that the script ran; a failed
    // script would give "<missing>".
    EXPECT_EQ(Get(ReadLayers(plain), "present"), "false");
}

TEST(SplMrgOC, AnInputWithoutOptionalContentChangesNothing)
{
    if (!HaveShareFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers (qpdf, poppler) missing";
    // Assemble expects CopyOC to return true here too: having nothing to append is no failure,
    // even when a label is asked for.
    std::string const merged = Assemble("none.pdf", {{Share("plain.pdf"), true, u"", true}});
    EXPECT_EQ(Get(ReadLayers(merged), "present"), "false");
    // After one with optional content: the output's stay as they were.
    std::string const after =
        Assemble("after.pdf", {{Share("layers2.pdf"), true, u"", false}, {Share("plain.pdf"), true, u"", true}});
    auto const oc = ReadLayers(after);
    // No empty "plain.pdf" entry appears, although the second input asked for a label.
    EXPECT_EQ(Get(oc, "Order"), R"(["G:b1",["nested","G:b2"]])") << Dump(oc);
}

TEST(SplMrgOC, ClosedDocumentsAndIncompatibleComplianceFail)
{
    // Peers are not asked for, because this test only looks at return values and objects in memory
    // and reads no file back.
    if (!HaveShareFixtures())
        GTEST_SKIP() << "fixtures could not be made (python3 with pikepdf and reportlab)";
    TInputPtr const pInput = OpenInput(Share("layers1.pdf"));
    ASSERT_TRUE(pInput);
    {
        // An output never created.
        TOutputPtr const pOutput = NewOutput();
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0x0003);
        EXPECT_FALSE(copier.CopyOC(nullptr, true));
    }
    {
        // A PDF 2.0 output takes no PDF 1.x input.
        vorlex_test::CRecordingHandler handler;
        TOutputPtr const pOutput = CreateOutput(Out("pdf20.pdf"), &handler);
        ASSERT_TRUE(pOutput);
        // The qualified name calls the base class's version directly, without virtual dispatch. It
        // has to come before CopyOC, which is where the compliance of input and output is
        // compared.
        pOutput->PDF::CDocument::SetCompliance(ePDF20);
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0x0003);
        EXPECT_FALSE(copier.CopyOC(nullptr, true));
        EXPECT_TRUE(handler.Has(c_errInvalidCompliance)) << handler.Dump();
        // The refusal must also leave the catalog as it was, with no half-made optional-content
        // entry.
        EXPECT_FALSE(RUV::IsObjectAddress(pOutput->GetCatalog()->GetEntry("OCProperties").get()));
        pOutput->Close();
    }
    pInput->Close();
}

// --- Output intents -------------------------------------------------------------------

TEST(SplMrgOC, TheFirstOutputIntentStays)
{
    if (!HaveShareFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers (qpdf, poppler) missing";
    std::string const path = Out("intents.pdf");
    vorlex_test::CRecordingHandler handler;
    TOutputPtr const pOutput = CreateOutput(path, &handler);
    ASSERT_TRUE(pOutput);
    TInputPtr const pPlain = OpenInput(Share("plain.pdf"), &handler);
    TInputPtr const pSRGB = OpenInput(Share("pdfa_srgb.pdf"), &handler);
    TInputPtr const pCMYK = OpenInput(Share("pdfa_cmyk.pdf"), &handler);
    ASSERT_TRUE(pPlain && pSRGB && pCMYK);
    // Guards the test itself: if the input had no intent, the checks on the second copier would
    // say nothing about copying one.
    EXPECT_TRUE(RUV::IsObjectAddress(pSRGB->GetOutputIntent().get()));
    {
        // No intent in the input: true, and the output stays without.
        PDF::CSplMrgCopier copier(pPlain.get(), pOutput.get(), 0x0003);
        EXPECT_TRUE(copier.CopyOutputIntent()) << handler.Dump();
        EXPECT_FALSE(RUV::IsObjectAddress(pOutput->GetOutputIntent().get()));
        EXPECT_TRUE(copier.CopyPages(1, 1));
    }
    {
        PDF::CSplMrgCopier copier(pSRGB.get(), pOutput.get(), 0x0003);
        EXPECT_TRUE(copier.CopyOutputIntent()) << handler.Dump();
        EXPECT_TRUE(RUV::IsObjectAddress(pOutput->GetOutputIntent().get()));
        EXPECT_TRUE(copier.CopyPages(1, 1));
    }
    {
        // Another intent later: refused, the first one stays.
        PDF::CSplMrgCopier copier(pCMYK.get(), pOutput.get(), 0x0003);
        // Both the inner step and the public call refuse, and the copier stays usable: the page of
        // this input is still copied below.
        EXPECT_FALSE(copier.OnCopyOutputIntent());
        EXPECT_FALSE(copier.CopyOutputIntent());
        EXPECT_TRUE(copier.CopyPages(1, 1));
    }
    EXPECT_TRUE(pOutput->Close()) << handler.Dump();
    pPlain->Close();
    pSRGB->Close();
    pCMYK->Close();

    std::string log;
    EXPECT_TRUE(QpdfClean(path, &log)) << log;
    // Compares the decoded profile with the file on the machine, so that sRGB.icc must be the one
    // the fixture was made with.
    std::string const out = Pike(path, R"(
intents = pdf.Root.get('/OutputIntents', pikepdf.Array())
print(len(intents))
for i in intents:
    print(i.S, i.OutputConditionIdentifier, i.DestOutputProfile.N, i.DestOutputProfile.read_bytes() == open('/usr/share/color/icc/sRGB.icc', 'rb').read())
)");
    // One intent, and it is the first: N is 3 for an RGB profile, where a CMYK one would show 4.
    EXPECT_EQ(out, "1\n/GTS_PDFA1 sRGB.icc 3 True\n");
}

TEST(SplMrgOC, CopiesOutliveAnInputClosedFirst)
{
    // No fixtures are needed, since the input is written by hand below.
    if (!HavePeers())
        GTEST_SKIP() << "peers (qpdf, poppler) missing";
    // "OCGs" naming a group, a stream and a page outside the range: their copies must not
    // read from the input once it is gone.
    std::string const data = "0 0 1 rg 10 10 50 50 re f";
    // The numbers must run from 1 without gaps, because the offsets are later written as
    // consecutive xref entries. "OCGs" names 6, a real group, 5, the content stream of the copied
    // page, and 4, the page that is not copied.
    std::vector<std::pair<int, std::string>> const objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [6 0 R 5 0 R 4 0 R] /D << /Order [6 0 R] >> >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 5 0 R >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 7 0 R >>"},
        {5, "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream"},
        {6, "<< /Type /OCG /Name (g) >>"},
        {7, "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream"},
    };
    std::string pdf = "%PDF-1.5\n";
    std::vector<size_t> offsets;
    for (auto const& [n, body] : objects) {
        // Taken before the object is appended, so it points at its "n 0 obj" line. Object 1 starts
        // at 9, the length of "%PDF-1.5" and its newline.
        offsets.push_back(pdf.size());
        pdf += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    }
    size_t const xref = pdf.size();
    // Eight entries, 0 to 7: the free head of the list is written here, the seven objects by the
    // loop.
    pdf += "xref\n0 8\n0000000000 65535 f \n";
    for (size_t const offset : offsets) {
        char line[32];
        // An xref entry is exactly 20 bytes: 10 digits, a space, 5 digits, a space, "n", a space
        // and the newline. Object 1 gives "0000000009 00000 n".
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size 8 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    std::string const input = Out("oc-streams.pdf");
    vorlex_test::WriteFile(input, pdf);

    std::string const path = Out("oc-streams-merged.pdf");
    vorlex_test::CRecordingHandler handler;
    TOutputPtr const pOutput = CreateOutput(path, &handler);
    ASSERT_TRUE(pOutput);
    {
        TInputPtr pInput = OpenInput(input, &handler);
        ASSERT_TRUE(pInput);
        {
            // The inner block ends the copier's life before the input it points to is closed.
            PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0x0803);
            EXPECT_TRUE(copier.CopyOC(nullptr, true)) << handler.Dump();
            EXPECT_TRUE(copier.CopyPages(1, 1)) << handler.Dump();
        }
        pInput->Close();
        // Drops the test's own reference as well, so nothing here keeps the input alive while the
        // output is written.
        pInput = nullptr;
    }
    EXPECT_TRUE(pOutput->Close()) << handler.Dump();
    std::string log;
    EXPECT_TRUE(QpdfClean(path, &log)) << log;
    // Page object 4 is reachable through "OCGs", but it must not become a page of the output.
    EXPECT_EQ(PageCount(path), 1);
}
