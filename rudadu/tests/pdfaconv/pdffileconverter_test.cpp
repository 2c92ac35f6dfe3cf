// The file converter: printed lines and result codes, embedded files by target part
// with nested conversion, associated files, file spec and output intent
// rules, the level premises and the bounds on nesting, data size and tree loops.
// Peers: pdfdetach -list and -saveall, qpdf --list-attachments and --check, exiftool,
// cmp, pikepdf, and our validator on the outer and the extracted inner files.
#include <rudadu/pdfaconv/pdffileconverter.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfembeddedfile.h>
#include <rudadu/pdfaconv/pdfpdfalevel.h>
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/syntax/pdfcompliance.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include "document/pdfdoc_testutil.h"
#include "pdfaconv/pdfa_converter_testutil.h"

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>
#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <dirent.h>
#include <memory>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

using namespace PDF;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

unsigned short const* U16(char16_t const* sz)
{
    return reinterpret_cast<unsigned short const*>(sz);
}

// Keeps the printed lines with the handler's indentation, and the errors it passed.
class CLinesHandler : public pdfaconv::CCaptureHandler {
protected:
    void OnReport(TPDFErrorCode code, va_list args) override
    {
        std::string line;
        if (!Format(code, args, line))
            return;
        if (m_bLineStart)
            m_printed += std::string(static_cast<std::size_t>(m_nIndent > 0 ? m_nIndent : 0) * 2, ' ');
        m_printed += line;
        m_bLineStart = !line.empty() && line.back() == '\n';
    }
};

std::string const& Fixtures()
{
    static std::string const dir = pdfapeer::RunFixtureScript("pdffileconverter_fixtures.py", "pdffileconverter");
    return dir;
}

bool HaveTools()
{
    return !Fixtures().empty() && vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdfdetach") &&
           vorlex_test::HaveTool("exiftool") && vorlex_test::HaveTool("gs");
}

#define NEED_TOOLS()                                                                                             \
    do {                                                                                                         \
        if (!HaveTools())                                                                                        \
            GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf, reportlab and Pillow, gs, qpdf, pdfdetach and " \
                            "exiftool";                                                                          \
    } while (0)

std::string Scratch(std::string const& name)
{
    return pdfapeer::ScratchFile("pdffileconverter-out", name);
}

struct SRun {
    int nResult = -1;
    std::string printed;
};

// Converts the fixture into the file; the converter is set up by the caller.
SRun ConvertFile(CFileConverter& converter, CLinesHandler& handler, std::string const& input,
                 std::string const& output, char const* szPassword = nullptr)
{
    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
    CByteStreamPtr pOut(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
    SRun run;
    run.nResult = converter.Convert(pIn.get(), CTextString(szPassword ? szPassword : ""), pOut);
    pOut = nullptr;
    run.printed = handler.m_printed;
    return run;
}

std::string Attachments(std::string const& path)
{
    return RunCommand("pdfdetach -list " + ShellQuote(path) + " 2>&1");
}

bool Contains(std::string const& text, std::string const& part)
{
    return text.find(part) != std::string::npos;
}

int Count(std::string const& text, std::string const& part)
{
    int n = 0;
    for (std::size_t i = text.find(part); i != std::string::npos; i = text.find(part, i + part.size()))
        ++n;
    return n;
}

// Our validator's verdict on a file for the compliance.
bool Conforms(std::string const& path, TPDFCompliance compliance)
{
    RUV::CAPIErrorHandler handler;
    CDocument document(&handler);
    CValidator validator(&document);
    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    bool const bOk = validator.Open(pIn.get(), CTextString(""), compliance) && validator.Validate() &&
                     validator.IsConforming();
    validator.Close();
    document.Close();
    return bOk;
}

std::string QpdfCheck(std::string const& path)
{
    int status = 0;
    std::string const out = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
    return status == 0 ? std::string("ok") : out;
}

// ---------------------------------------------------------------------------
// Embedded files by target part

TEST(PdfFileConverter, EmbeddedFilesForPdfA2)
{
    NEED_TOOLS();
    CLinesHandler handler;
    CFileConverter converter(&handler);
    converter.SetCompliance(ePDFA2b);
    converter.m_bPostAnalysis = false;
    std::string const out = Scratch("mixed-2b.pdf");
    SRun const run = ConvertFile(converter, handler, Fixtures() + "/mixed.pdf", out);
    EXPECT_EQ(QpdfCheck(out), "ok");
    std::string const list = Attachments(out);
    // Kept: the PDF files that convert (a PDF/A-1b file to PDF/A-1b, a PDF/A-3b one to
    // the outer target); removed: what is no PDF, and what does not open.
    for (char const* szKept : {"inner_a1b.pdf", "inner_a2b.pdf", "inner_a3b.pdf", "plain.pdf"})
        EXPECT_TRUE(Contains(list, szKept)) << szKept << "\n" << list << run.printed;
    for (char const* szGone : {"photo.jpg", "data.xml", "secret.pdf", "zugferd-invoice.xml", "ZUGFeRD-invoice.xml"})
        EXPECT_FALSE(Contains(list, szGone)) << szGone << "\n" << list;
    EXPECT_TRUE(Contains(run.printed, "- Processing embedded file photo.jpg.\n")) << run.printed;
    EXPECT_TRUE(Contains(run.printed, "Removed embedded file 'photo.jpg' because it cannot be converted to PDF/A. "
                                      "It is not a PDF file."))
        << run.printed;
    EXPECT_TRUE(Contains(run.printed, "* Cannot open file secret.pdf.\n")) << run.printed;
    EXPECT_TRUE(Contains(run.printed, "Removed embedded file 'secret.pdf' because it cannot be read. Invalid stream."))
        << run.printed;
    EXPECT_TRUE(Contains(run.printed, "Copied embedded file 'inner_a2b.pdf'.")) << run.printed;
    EXPECT_TRUE(Contains(run.printed, "Converted embedded file 'plain.pdf' to PDF/A-2b.") ||
                Contains(run.printed, "Copied embedded file 'plain.pdf'."))
        << run.printed;
    EXPECT_TRUE(Contains(run.printed, "embedded file 'inner_a3b.pdf' to PDF/A-2b.")) << run.printed;
    EXPECT_FALSE(Contains(run.printed, "'inner_a1b.pdf' to PDF/A-2b")) << run.printed;
    // The nested run's lines are indented below the outer ones.
    EXPECT_TRUE(Contains(run.printed, "\n    - Opening file inner_a3b.pdf.\n")) << run.printed;

    // The extracted inner files pass qpdf --check and our validator at their level.
    std::string const folder = vorlex_test::NewScratchFolder("pdffileconverter-detach");
    RunCommand("pdfdetach -saveall -o " + ShellQuote(folder) + " " + ShellQuote(out) + " 2>&1");
    EXPECT_EQ(QpdfCheck(folder + "/inner_a1b.pdf"), "ok");
    EXPECT_EQ(QpdfCheck(folder + "/inner_a3b.pdf"), "ok");
    EXPECT_EQ(QpdfCheck(folder + "/plain.pdf"), "ok");
    EXPECT_TRUE(Conforms(folder + "/inner_a2b.pdf", ePDFA2b));
    EXPECT_EQ(RunCommand("exiftool -s3 -XMP-pdfaid:Part -XMP-pdfaid:Conformance " +
                         ShellQuote(folder + "/inner_a1b.pdf")),
              "1\nB\n");
    EXPECT_EQ(RunCommand("exiftool -s3 -XMP-pdfaid:Part " + ShellQuote(folder + "/inner_a3b.pdf")), "2\n");
    // Unchanged bytes for the conforming file.
    EXPECT_EQ(RunCommand("cmp " + ShellQuote(folder + "/inner_a2b.pdf") + " " +
                         ShellQuote(Fixtures() + "/inner_a2b.pdf") + " && echo same"),
              "same\n");
    // Params: a copied file keeps its CheckSum, a converted one loses it and gets its
    // size.
    std::string const params = RunCommand(
        "/usr/bin/python3 -c \"import pikepdf,sys\n"
        "p=pikepdf.open(sys.argv[1])\n"
        "for n,f in sorted(p.attachments.items()):\n"
        "  s=f.obj.EF.F; pr=s.get('/Params', {})\n"
        "  print(n, '/CheckSum' in pr, int(pr.get('/Size', -1)) == len(s.read_bytes()), str(s.get('/Subtype')))\n\" " +
        ShellQuote(out));
    EXPECT_TRUE(Contains(params, "inner_a2b.pdf True False /application/pdf")) << params;
    EXPECT_TRUE(Contains(params, "plain.pdf False True /application/pdf")) << params;
    EXPECT_EQ(run.nResult, CFileConverter::eConversionErrors) << run.printed;
    EXPECT_TRUE(Contains(run.printed, "  * Removed embedded files.\n")) << run.printed;
}

TEST(PdfFileConverter, EmbeddedFilesForPdfA3AndInvoiceNames)
{
    NEED_TOOLS();
    struct SCase {
        char const* szName;
        bool bConvertEmbedded;
        TInvoice invoice;
    } const cases[] = {
        {"3b-keep", false, 0},
        {"3b-zugferd2", false, 0xF8},
        {"3b-convert", true, 0},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        CLinesHandler handler;
        CFileConverter converter(&handler);
        converter.SetCompliance(ePDFA3b);
        converter.m_bConvertEmbeddedForPdfA3 = c.bConvertEmbedded;
        converter.m_invoice = c.invoice;
        std::string const out = Scratch(std::string("mixed-") + c.szName + ".pdf");
        SRun const run = ConvertFile(converter, handler, Fixtures() + "/mixed.pdf", out);
        EXPECT_EQ(QpdfCheck(out), "ok");
        std::string const list = RunCommand("qpdf --list-attachments " + ShellQuote(out) + " 2>&1");
        EXPECT_TRUE(Contains(list, "photo.jpg")) << list;
        EXPECT_TRUE(Contains(list, "data.xml")) << list;
        EXPECT_TRUE(Contains(list, "ZUGFeRD-invoice.xml")) << list;
        EXPECT_TRUE(Contains(list, "secret.pdf")) << list;
        EXPECT_EQ(Contains(list, "zugferd-invoice.xml"), c.invoice == 0) << list;
        EXPECT_TRUE(Contains(run.printed, "Copied embedded file 'photo.jpg'.")) << run.printed;
        if (c.invoice) {
            EXPECT_TRUE(Contains(run.printed, "Removed embedded file 'zugferd-invoice.xml' because it cannot be "
                                              "copied. Potential conflicts with newly added invoice."))
                << run.printed;
        }
        if (c.bConvertEmbedded) {
            // Converted to the claimed part, or to the outer target without a claim;
            // the file that does not open is kept as it is.
            EXPECT_TRUE(Contains(run.printed, "embedded file 'plain.pdf' to PDF/A-3b.")) << run.printed;
            EXPECT_TRUE(Contains(run.printed, "Copied embedded file 'secret.pdf'.")) << run.printed;
        } else {
            EXPECT_FALSE(Contains(run.printed, "Processing embedded file plain.pdf.\n  - Opening")) << run.printed;
            EXPECT_TRUE(Contains(run.printed, "Copied embedded file 'plain.pdf'.")) << run.printed;
        }
        // Every embedded file of PDF/A-3 is an associated file of the document with a
        // relationship.
        std::string const af = RunCommand(
            "/usr/bin/python3 -c \"import pikepdf,sys\n"
            "p=pikepdf.open(sys.argv[1])\n"
            "print(len(p.Root.get('/AF', [])), sorted(set(str(f.get('/AFRelationship')) for f in p.Root.get('/AF', []))))\n\" " +
            ShellQuote(out));
        EXPECT_TRUE(Contains(af, "'/Unspecified'")) << af;
    }
}

TEST(PdfFileConverter, InvoiceOnPdfA3Output)
{
    NEED_TOOLS();
    CLinesHandler handler;
    CFileConverter converter(&handler);
    converter.SetCompliance(ePDFA3b);
    converter.m_bPostAnalysis = false;
    RUV::CObjectPtr<CEmbeddedFile> const pInvoice = CEmbeddedFile::Create(
        (Fixtures() + "/invoice.xml").c_str(), nullptr, U16(u"factur-x.xml"), 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(pInvoice);
    converter.SetInvoiceXml(0x7FFFF, pInvoice, "Data");
    std::string const out = Scratch("invoice-3b.pdf");
    SRun const run = ConvertFile(converter, handler, Fixtures() + "/cycle.pdf", out);
    EXPECT_EQ(QpdfCheck(out), "ok");
    EXPECT_TRUE(run.nResult == CFileConverter::eConverted || run.nResult == CFileConverter::eConversionErrors)
        << run.printed;
    std::string const list = RunCommand("qpdf --list-attachments " + ShellQuote(out) + " 2>&1");
    EXPECT_TRUE(Contains(list, "factur-x.xml")) << list << run.printed;
    std::string const xmp = RunCommand("exiftool -XMP:all " + ShellQuote(out) + " 2>&1");
    EXPECT_TRUE(Contains(xmp, "factur-x.xml")) << xmp;
    EXPECT_TRUE(Contains(xmp, "Conformance Level") || Contains(xmp, "MINIMUM")) << xmp;
}

// ---------------------------------------------------------------------------
// Mends: nesting bound, data bound, name-tree loops

TEST(PdfFileConverter, NestingIsBounded)
{
    NEED_TOOLS();
    struct SCase {
        char const* szFile;
        TPDFCompliance compliance;
        int nConverted;
        bool bCut;
    } const cases[] = {
        {"nest8.pdf", ePDFA2b, 8, false},
        {"nest9.pdf", ePDFA2b, 8, true},
        {"nest9.pdf", ePDFA3b, 8, true},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::string(c.szFile) + " " + std::to_string(c.compliance));
        CLinesHandler handler;
        CFileConverter converter(&handler);
        converter.SetCompliance(c.compliance);
        converter.m_bConvertEmbeddedForPdfA3 = true;
        std::string const out = Scratch(std::string("nest-") + std::to_string(c.compliance) + c.szFile);
        SRun const run = ConvertFile(converter, handler, Fixtures() + "/" + c.szFile, out);
        EXPECT_EQ(QpdfCheck(out), "ok");
        EXPECT_EQ(Count(run.printed, "- Processing embedded file level"), c.bCut ? 9 : 8) << run.printed;
        EXPECT_EQ(Count(run.printed, "Converted embedded file 'level"), c.nConverted) << run.printed;
        bool const bRemoved = Contains(run.printed, "Removed embedded file 'level0.pdf' because it cannot be "
                                                    "converted to PDF/A. It is nested too deeply in embedded files.");
        EXPECT_EQ(bRemoved, c.bCut && c.compliance == ePDFA2b) << run.printed;
        if (c.bCut && c.compliance == ePDFA3b) {
            EXPECT_TRUE(Contains(run.printed, "Copied embedded file 'level0.pdf'.")) << run.printed;
        }
        EXPECT_TRUE(Contains(Attachments(out), "level8.pdf") || !c.bCut);
    }
}

TEST(PdfFileConverter, EmbeddedDataIsBounded)
{
    NEED_TOOLS();
    CLinesHandler handler;
    CFileConverter converter(&handler);
    converter.SetCompliance(ePDFA2b);
    converter.m_nMaxEmbeddedFileSize = 1 << 20;
    std::string const out = Scratch("bomb-2b.pdf");
    std::string const tmp = vorlex_test::NewScratchFolder("pdffileconverter-tmp");
    setenv("TMPDIR", tmp.c_str(), 1);
    setenv("PDFTMPDIR", tmp.c_str(), 1);
    SRun const run = ConvertFile(converter, handler, Fixtures() + "/bomb.pdf", out);
    EXPECT_EQ(QpdfCheck(out), "ok");
    EXPECT_TRUE(Contains(run.printed, "* Cannot open file bomb.pdf.\n")) << run.printed;
    EXPECT_TRUE(Contains(run.printed, "* Cannot open file zeros.pdf.\n")) << run.printed;
    EXPECT_TRUE(Contains(run.printed, "Removed embedded file 'bomb.pdf' because it cannot be read. Invalid stream."))
        << run.printed;
    EXPECT_EQ(Attachments(out).find("bomb.pdf"), std::string::npos);
    // No temporary file is left, and none grew past the bound meanwhile (the copy stops
    // there; the data without a header is never copied).
    DIR* const pDir = opendir(tmp.c_str());
    int nLeft = 0;
    if (pDir) {
        while (dirent* const pEntry = readdir(pDir))
            if (pEntry->d_name[0] != '.')
                ++nLeft;
        closedir(pDir);
    }
    EXPECT_EQ(nLeft, 0) << RunCommand("ls -la " + ShellQuote(tmp));
    unsetenv("TMPDIR");
    unsetenv("PDFTMPDIR");
}

TEST(PdfFileConverter, NameTreeKidLoopEnds)
{
    NEED_TOOLS();
    CLinesHandler handler;
    CFileConverter converter(&handler);
    converter.SetCompliance(ePDFA2b);
    converter.m_bPostAnalysis = false;
    std::string const out = Scratch("cycle-2b.pdf");
    SRun const run = ConvertFile(converter, handler, Fixtures() + "/cycle.pdf", out);
    EXPECT_EQ(QpdfCheck(out), "ok");
    EXPECT_TRUE(Contains(Attachments(out), "kept.pdf")) << run.printed;
    EXPECT_EQ(run.nResult, CFileConverter::eConverted) << run.printed;
}

// ---------------------------------------------------------------------------
// Associated files and file specs

TEST(PdfFileConverter, AssociatedFilesByTarget)
{
    NEED_TOOLS();
    for (TPDFCompliance const compliance : {ePDFA2b, ePDFA3b, ePDFA1b}) {
        SCOPED_TRACE(compliance);
        CLinesHandler handler;
        CFileConverter converter(&handler);
        converter.SetCompliance(compliance);
        std::string const out = Scratch("af-" + std::to_string(compliance) + ".pdf");
        SRun const run = ConvertFile(converter, handler, Fixtures() + "/af.pdf", out);
        EXPECT_EQ(QpdfCheck(out), "ok");
        std::string const facts = RunCommand(
            "/usr/bin/python3 -c \"import pikepdf,sys\n"
            "p=pikepdf.open(sys.argv[1])\n"
            "print('tree', sorted(p.attachments.keys()))\n"
            "print('catalogAF', len(p.Root.get('/AF', [])))\n"
            "print('page2AF', len(p.pages[1].obj.get('/AF', [])))\n"
            "im=p.pages[2].Resources.XObject.Im1\n"
            "print('imageAF', len(im.get('/AF', [])))\n"
            "for a in p.pages[0].obj.get('/Annots', []):\n"
            "  fs=a.get('/FS')\n"
            "  print('annot', None if fs is None else (str(fs.get('/F')), str(fs.get('/UF')), fs.is_indirect, "
            "str(fs.get('/Type')), '/EF' in fs))\n"
            "for f in p.Root.get('/AF', []):\n"
            "  print('rel', str(f.get('/UF')), str(f.get('/AFRelationship')))\n"
            "for f in p.pages[0].obj.get('/AF', []):\n"
            "  print('page1', str(f.get('/UF')), str(f.get('/AFRelationship')))\n"
            "for f in p.pages[1].obj.get('/AF', []):\n"
            "  print('rel', str(f.get('/UF')), str(f.get('/AFRelationship')))\n\" " +
            ShellQuote(out) + " 2>&1");
        if (compliance == ePDFA2b) {
            // Three of one name: the name, then the name with 1 and 2.
            EXPECT_TRUE(Contains(facts, "'dup.pdf', 'dup.pdf1', 'dup.pdf2'")) << facts << run.printed;
            EXPECT_TRUE(Contains(facts, "'page.pdf'")) << facts;
            EXPECT_TRUE(Contains(facts, "'image.pdf'")) << facts;
            EXPECT_TRUE(Contains(facts, "catalogAF 0")) << facts;
            EXPECT_TRUE(Contains(facts, "page2AF 0")) << facts;
            EXPECT_TRUE(Contains(facts, "imageAF 0")) << facts;
        } else if (compliance == ePDFA3b) {
            EXPECT_TRUE(Contains(facts, "catalogAF 3")) << facts << run.printed;
            EXPECT_TRUE(Contains(facts, "page2AF 1")) << facts;
            EXPECT_TRUE(Contains(facts, "rel dup.pdf /Data")) << facts;
            EXPECT_TRUE(Contains(facts, "rel page.pdf /ABCD_Special")) << facts;
            // Met on page 1 outside any AF array: associated with the page.
            EXPECT_TRUE(Contains(facts, "page1 dos-uf.pdf /Unspecified")) << facts;
        } else {
            EXPECT_TRUE(Contains(facts, "tree []")) << facts;
            EXPECT_TRUE(Contains(facts, "catalogAF 0")) << facts;
        }
        // A file spec with only UF is dropped; DOS and UF give F = UF. PDF/A-1 file
        // attachments become stamps without their file spec.
        EXPECT_TRUE(Contains(facts, "annot None")) << facts;
        if (compliance != ePDFA1b) {
            EXPECT_TRUE(Contains(facts, "annot ('dos-uf.pdf', 'dos-uf.pdf'")) << facts;
            EXPECT_TRUE(Contains(facts, "'dos-uf.pdf', True, '/Filespec', True)")) << facts;
        } else {
            EXPECT_FALSE(Contains(facts, "annot (")) << facts;
        }
    }
}

TEST(PdfFileConverter, OutputIntentIdentifier)
{
    NEED_TOOLS();
    // Only the first usable intent of the input is copied, so each case is a file of its
    // own. With a profile its description, else "Custom" with the fixed Info; with Info,
    // "Custom" and the Info kept.
    for (char const* name : {"intent.pdf", "intent_info.pdf", "intent_empty.pdf"}) {
        SCOPED_TRACE(name);
        CLinesHandler handler;
        CFileConverter converter(&handler);
        converter.SetCompliance(ePDFA2b);
        std::string const out = Scratch(std::string("2b-") + name);
        SRun const run = ConvertFile(converter, handler, Fixtures() + "/" + name, out);
        EXPECT_EQ(QpdfCheck(out), "ok");
        std::string const facts = RunCommand(
            "/usr/bin/python3 -c \"import pikepdf,sys\n"
            "p=pikepdf.open(sys.argv[1])\n"
            "print(len(p.Root.OutputIntents))\n"
            "for o in p.Root.OutputIntents:\n"
            "  print(repr(str(o.get('/OutputConditionIdentifier'))), repr(str(o.get('/Info'))))\n\" " +
            ShellQuote(out) + " 2>&1");
        EXPECT_TRUE(facts.rfind("1\n", 0) == 0) << facts << run.printed;
        if (std::string(name) == "intent_info.pdf") {
            EXPECT_TRUE(Contains(facts, "'Custom' 'Printing press 7'")) << facts << run.printed;
        } else {
            bool const bDescribed = Contains(facts, "'sRGB");
            bool const bFixed = Contains(facts, "'Custom' 'No further information on intended target device or "
                                                "production condition known.'");
            EXPECT_TRUE(bDescribed || bFixed) << facts << run.printed;
        }
    }
}

// ---------------------------------------------------------------------------
// The run: result codes and lines

TEST(PdfFileConverter, ResultCodesAndLines)
{
    NEED_TOOLS();
    {
        // Not a PDF/A target: the run is aborted with the message.
        CLinesHandler handler;
        CFileConverter converter(&handler);
        converter.SetCompliance(0x1700);
        SRun const run = ConvertFile(converter, handler, Fixtures() + "/plain.pdf", Scratch("pdf17.pdf"));
        EXPECT_EQ(run.nResult, CFileConverter::eAbort);
        EXPECT_EQ(run.printed, "* Abort conversion: Invalid compliance specified.\n");
        EXPECT_TRUE(handler.Has(0x83410546u));
    }
    {
        // An input that does not open: result 1, the output file made for it removed.
        CLinesHandler handler;
        CFileConverter converter(&handler);
        std::string const out = Scratch("none.pdf");
        SRun const run = ConvertFile(converter, handler, Fixtures() + "/photo.jpg", out);
        EXPECT_EQ(run.nResult, CFileConverter::eCannotOpen);
        EXPECT_EQ(run.printed, "- Opening file " + Fixtures() + "/photo.jpg.\n* Cannot open file " + Fixtures() +
                                   "/photo.jpg.\n");
        EXPECT_NE(access(out.c_str(), F_OK), 0);
    }
    {
        // A conforming input is copied byte for byte.
        CLinesHandler handler;
        CFileConverter converter(&handler);
        converter.SetCompliance(ePDFA2b);
        std::string const in = Fixtures() + "/inner_a2b.pdf";
        std::string const out = Scratch("copied.pdf");
        SRun const run = ConvertFile(converter, handler, in, out);
        EXPECT_EQ(run.nResult, CFileConverter::eConverted) << run.printed;
        std::string const expected = "- Opening file " + in + ".\n- Analyzing " + in + ".\n- File " + in +
                                     " will be copied only since it is already conformant.\n- Performing post "
                                     "analysis for " +
                                     out + ".\n- Post analysis for " + out + " has been successful.\n- File " + in +
                                     " converted successfully.\n";
        EXPECT_EQ(run.printed, expected);
        EXPECT_EQ(RunCommand("cmp " + ShellQuote(in) + " " + ShellQuote(out) + " && echo same"), "same\n");
        EXPECT_EQ(handler.GetLastCode(), 0u);
    }
    {
        // Validate-only: conforming counts as converted, non-conforming is result 8.
        for (bool const bConforming : {true, false}) {
            CLinesHandler handler;
            CFileConverter converter(&handler);
            converter.SetCompliance(ePDFA2b);
            converter.m_bValidateOnly = true;
            std::string const in = Fixtures() + (bConforming ? "/inner_a2b.pdf" : "/plain.pdf");
            SRun const run = ConvertFile(converter, handler, in, Scratch("validate.pdf"));
            EXPECT_EQ(run.nResult, bConforming ? CFileConverter::eConverted : CFileConverter::eNotConforming)
                << run.printed;
            EXPECT_EQ(handler.Has(0x83410612u), !bConforming);
        }
    }
    {
        // A converted file: history text, the events and the summary in order.
        CLinesHandler handler;
        CFileConverter converter(&handler);
        converter.SetCompliance(ePDFA2b);
        converter.m_bPostAnalysis = false;
        std::string const out = Scratch("converted.pdf");
        SRun const run = ConvertFile(converter, handler, Fixtures() + "/mixed.pdf", out);
        EXPECT_EQ(run.nResult, CFileConverter::eConversionErrors) << run.printed;
        std::size_t const nSummary = run.printed.find("- Conversion events:\n");
        ASSERT_NE(nSummary, std::string::npos) << run.printed;
        EXPECT_TRUE(Contains(run.printed.substr(nSummary), "  * Removed embedded files.\n* Conversion errors in " +
                                                               out + ".\n"))
            << run.printed;
        EXPECT_TRUE(handler.Has(0x83410540u));
        std::string const history = RunCommand("exiftool -s3 -XMP-xmpMM:HistoryParameters " + ShellQuote(out));
        EXPECT_TRUE(Contains(history, "Converted to PDF/A-2b:")) << history;
        EXPECT_TRUE(Contains(history, "- Removed embedded files.")) << history;
        RUV::CBasicString<unsigned short> text;
        converter.GetXmpMmHistoryDetails(text);
        EXPECT_TRUE(Contains(vorlex_test::Utf8(text.data()), "Converted to PDF/A-2b:\n  - Removed embedded files.\n"))
            << vorlex_test::Utf8(text.data());
    }
}

TEST(PdfFileConverter, RestartAsPdfA2)
{
    NEED_TOOLS();
    CLinesHandler handler;
    CFileConverter converter(&handler);
    converter.SetCompliance(ePDFA1b);
    converter.m_bAutoUpgrade = true;
    converter.m_bPostAnalysis = false;
    std::string const out = Scratch("restart.pdf");
    SRun const run = ConvertFile(converter, handler, Fixtures() + "/transparent.pdf", out);
    EXPECT_EQ(Count(run.printed, "- Conformance has been upgraded to PDF/A-2. Restarting conversion.\n"), 1)
        << run.printed;
    EXPECT_EQ(Count(run.printed, "- Opening file "), 2) << run.printed;
    EXPECT_EQ(converter.GetTargetCompliance().GetCompliance(), ePDFA2u);
    EXPECT_EQ(RunCommand("exiftool -s3 -XMP-pdfaid:Part -XMP-pdfaid:Conformance " + ShellQuote(out)), "2\nU\n");
    EXPECT_FALSE(converter.m_bRestarted);
    // Without the option the PDF/A-1 run goes on.
    CLinesHandler plain;
    CFileConverter once(&plain);
    once.SetCompliance(ePDFA1b);
    once.m_bPostAnalysis = false;
    SRun const second = ConvertFile(once, plain, Fixtures() + "/transparent.pdf", Scratch("norestart.pdf"));
    EXPECT_FALSE(Contains(second.printed, "Restarting")) << second.printed;
}

TEST(PdfFileConverter, LoggedLines)
{
    NEED_TOOLS();
    vorlex_test::CLogCapture const logs({"rudadu"}, RUV::Logging::info);
    CLinesHandler handler;
    CFileConverter converter(&handler);
    converter.SetCompliance(ePDFA2b);
    converter.m_bPostAnalysis = false;
    // An update naming a code beyond the font's codes fails; the run goes on.
    static char const szUpdate[] = "[Helvetica]\n65=0041\n70000=0042\n";
    converter.m_pEncodingUpdates = RUV::CObjectPtr<TByteStream>(new RUV::CMemoryStream(
        reinterpret_cast<unsigned char const*>(szUpdate), static_cast<unsigned long>(sizeof szUpdate - 1)));
    std::string const in = Fixtures() + "/unmapped.pdf";
    SRun const run = ConvertFile(converter, handler, in, Scratch("updates.pdf"));
    EXPECT_TRUE(run.nResult == CFileConverter::eConverted || run.nResult == CFileConverter::eConversionErrors)
        << run.printed;
    EXPECT_TRUE(logs.Contains("Start conversion of file " + in + ".")) << logs.Messages().size();
    EXPECT_TRUE(logs.Contains("Failures occured during update of font encodings."));
    // A loop in the embedded-files tree and a nesting past the bound are logged.
    CLinesHandler other;
    CFileConverter loops(&other);
    loops.SetCompliance(ePDFA2b);
    loops.m_bPostAnalysis = false;
    ConvertFile(loops, other, Fixtures() + "/cycle.pdf", Scratch("cycle-logged.pdf"));
    EXPECT_TRUE(logs.Contains("Loop detected in embedded files name tree."));
    ConvertFile(loops, other, Fixtures() + "/nest9.pdf", Scratch("nest-logged.pdf"));
    EXPECT_TRUE(logs.Contains("nested more than 8 levels deep"));
}

TEST(PdfFileConverter, HistoryTextAndSummaryMarks)
{
    CLinesHandler handler;
    CFileConverter converter(&handler);
    converter.SetCompliance(ePDFA2u);
    RUV::CBasicString<unsigned short> text;
    converter.GetXmpMmHistoryDetails(text);
    EXPECT_EQ(vorlex_test::Utf8(text.data()), "Converted to PDF/A-2u");
    // Visual differences and a font substitution.
    converter.OnConversionEvent(CConversionEvents::eVisualDiff, CConversionEvents::eUnspecified, 0x06430206u);
    converter.OnConversionEvent(CConversionEvents::eFontSubst, CConversionEvents::eUnspecified,
                                U16(u"Substituted a font."));
    converter.GetXmpMmHistoryDetails(text);
    std::string const history = vorlex_test::Utf8(text.data());
    EXPECT_TRUE(history.rfind("Converted to PDF/A-2u:\n  - Visual differences in output file.\n", 0) == 0) << history;
    EXPECT_TRUE(Contains(history, "  - Font substituted.\n")) << history;
}

// ---------------------------------------------------------------------------
// Level premises

TEST(PdfFileConverter, LevelChangesByPremises)
{
    auto const premise = [](int n) {
        CPdfALevelPremise p;
        p.m_iState = n;
        return p;
    };
    struct SCase {
        TPDFCompliance from;
        int nTagging;
        int nUnicode;
        TPDFCompliance down;
        TPDFCompliance up;
    } const cases[] = {
        {ePDFA2a, 2, 0, ePDFA2u, ePDFA2a}, {ePDFA2a, 2, 2, ePDFA2b, ePDFA2a}, {ePDFA2a, 0, 2, ePDFA2b, ePDFA2a},
        {ePDFA1a, 0, 2, ePDFA1b, ePDFA1a}, {ePDFA1b, 0, 0, ePDFA1b, ePDFA1a}, {ePDFA1b, 1, 0, ePDFA1b, ePDFA1b},
        {ePDFA3b, 2, 0, ePDFA3b, ePDFA3u}, {ePDFA3b, 0, 0, ePDFA3b, ePDFA3a}, {ePDFA3b, 0, 1, ePDFA3b, ePDFA3b},
        {ePDFA3u, 1, 2, ePDFA3b, ePDFA3u}, {0x1700, 2, 2, 0x1700, 0x1700},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.nTagging) + std::to_string(c.nUnicode));
        RUV::CAPIErrorHandler handler;
        CFileConverter converter(&handler);
        converter.SetCompliance(c.from);
        converter.AutoLevelDowngrade(premise(c.nTagging), premise(c.nUnicode));
        EXPECT_EQ(converter.GetTargetCompliance().GetCompliance(), c.down);
        EXPECT_EQ(CConverter::AutoLevelUpgrade(c.from, premise(c.nTagging), premise(c.nUnicode)), c.up);
        converter.SetCompliance(c.from);
        converter.AutoLevelUpgrade(premise(c.nTagging), premise(c.nUnicode));
        EXPECT_EQ(converter.GetTargetCompliance().GetCompliance(), c.up);
    }
    // Verification: level a needs the tagging premise, a and u the Unicode premise.
    RUV::CAPIErrorHandler handler;
    CFileConverter converter(&handler);
    CPdfALevelPremise tagging = premise(2);
    tagging.m_strMessage = RUV::CBasicString<unsigned short>(U16(u"Input file contains no tagging information."));
    CPdfALevelPremise unicode = premise(2);
    unicode.m_strMessage = RUV::CBasicString<unsigned short>(U16(u"Incomplete ToUnicode information for font F."));
    for (TPDFCompliance const compliance : {ePDFA2a, ePDFA2u, ePDFA2b}) {
        converter.SetCompliance(compliance);
        std::unique_ptr<RUV::CError> const pError(converter.VerifyPdfALevelPremises(tagging, unicode));
        if (compliance == ePDFA2b) {
            EXPECT_EQ(pError, nullptr);
            continue;
        }
        ASSERT_NE(pError, nullptr);
        EXPECT_EQ(pError->GetCode(), 0x83410542u);
        unsigned short sz[512] = {};
        pError->FormatMessage(sz, 512);
        EXPECT_EQ(vorlex_test::Utf8(sz), compliance == ePDFA2a ? "File cannot be converted to meet this compliance. "
                                                                 "Input file contains no tagging information."
                                                               : "File cannot be converted to meet this compliance. "
                                                                 "Incomplete ToUnicode information for font F.");
    }
}

TEST(PdfFileConverter, PremisesOfInputs)
{
    NEED_TOOLS();
    struct SCase {
        char const* szFile;
        TPDFCompliance target;
        char const* szLine;
    } const cases[] = {
        {"plain.pdf", ePDFA2a, "- Conformance level has been downgraded to level U.\n"},
        {"tagged.pdf", ePDFA2a, nullptr},
        // A structure tree that no content refers to (an empty parent tree) is tagging
        // information all the same.
        {"tagged_empty_parents.pdf", ePDFA2a, nullptr},
        {"text.pdf", ePDFA2a, "- Conformance level has been downgraded to level "},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szFile);
        CLinesHandler handler;
        CFileConverter converter(&handler);
        converter.SetCompliance(c.target);
        converter.m_bAutoDowngrade = true;
        converter.m_bPostAnalysis = false;
        SRun const run = ConvertFile(converter, handler, Fixtures() + "/" + c.szFile,
                                     Scratch(std::string("premise-") + c.szFile));
        if (c.szLine)
            EXPECT_TRUE(Contains(run.printed, c.szLine)) << run.printed;
        else
            EXPECT_FALSE(Contains(run.printed, "downgraded")) << run.printed;
    }
    {
        // A used code with a real glyph name and no Unicode value: level u cannot be met,
        // and the refusal names the glyph with its font.
        CLinesHandler lines;
        CFileConverter unicode(&lines);
        unicode.SetCompliance(ePDFA2u);
        SRun const unmapped = ConvertFile(unicode, lines, Fixtures() + "/unmapped.pdf", Scratch("premise-u.pdf"));
        EXPECT_EQ(unmapped.nResult, CFileConverter::eAbort) << unmapped.printed;
        EXPECT_TRUE(Contains(unmapped.printed, "* Abort conversion: File cannot be converted to meet this compliance. "
                                               "Incomplete ToUnicode information for font Helvetica (glyph gfoo, code 65).\n"))
            << unmapped.printed;
    }
    {
        // The same code of a symbol font only gives reservations: level u goes on.
        CLinesHandler lines;
        CFileConverter unicode(&lines);
        unicode.SetCompliance(ePDFA2u);
        unicode.m_bPostAnalysis = false;
        SRun const symbol = ConvertFile(unicode, lines, Fixtures() + "/symbol.pdf", Scratch("premise-sym.pdf"));
        // (The run may still stop later: no installed font stands in for it.)
        EXPECT_FALSE(Contains(symbol.printed, "cannot be converted to meet this compliance")) << symbol.printed;
        EXPECT_FALSE(Contains(symbol.printed, "Incomplete ToUnicode")) << symbol.printed;
    }
    {
        // A structure tree with an empty parent tree converts at level a as it is.
        CLinesHandler lines;
        CFileConverter tagged(&lines);
        tagged.SetCompliance(ePDFA2a);
        std::string const out = Scratch("premise-empty-parents.pdf");
        SRun const empty = ConvertFile(tagged, lines, Fixtures() + "/tagged_empty_parents.pdf", out);
        EXPECT_EQ(empty.nResult, CFileConverter::eConverted) << empty.printed;
        EXPECT_TRUE(Conforms(out, ePDFA2a));
    }
    // Without the automatic downgrade an untagged input cannot become level a.
    CLinesHandler handler;
    CFileConverter converter(&handler);
    converter.SetCompliance(ePDFA2a);
    SRun const run = ConvertFile(converter, handler, Fixtures() + "/plain.pdf", Scratch("premise-a.pdf"));
    EXPECT_EQ(run.nResult, CFileConverter::eAbort) << run.printed;
    EXPECT_TRUE(Contains(run.printed, "* Abort conversion: File cannot be converted to meet this compliance. Input "
                                      "file contains no tagging information.\n"))
        << run.printed;
}

// A Type 3 font (object 5) with one square glyph (object 6) for every name of the
// Differences, showing the string.
std::string Type3Document(std::string const& differences, std::string const& shown)
{
    auto stream = [](std::string const& data) {
        return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    std::string widths;
    for (int i = 0; i < 256; ++i)
        widths += " 500";
    std::string procs;
    for (size_t i = differences.find('/'); i != std::string::npos; i = differences.find('/', i + 1))
        procs += differences.substr(i, differences.find(' ', i) - i) + " 6 0 R ";
    return pdfdoctest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /T3 5 0 R >> >> >>",
        stream("BT /T3 24 Tf 72 700 Td (" + shown + ") Tj ET"),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 700] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << " +
            procs + ">> /Encoding << /Type /Encoding /Differences [" + differences + " ] >> /FirstChar 0 /LastChar 255 "
            "/Widths [" + widths + "] /Resources << >> >>",
        stream("500 0 0 0 500 700 d1 0 0 500 700 re f"),
    });
}

// Glyph names at level u: a Type 3 bitmap font of dvips or Ghostscript names its glyphs
// by their codes, which map to the characters of their codes (the copyright sign at 169,
// not the dingbat arrow a169 names in the Zapf Dingbats), and a glyph at a control code,
// which says no more than its code, gets a private-use value instead of refusing the
// level; the TeX names of stmary, txfonts and the Washington Cyrillic fonts that manuals
// use (eulerpx's nequivalence, amsfonts' Dzh) map to their characters.
TEST(PdfFileConverter, GlyphNamesAtLevelU)
{
    struct SCase {
        char const* szName;
        std::string differences;
        std::string shown;
        std::string expected; // in pdftotext's text of the output
    } const cases[] = {
        {"code names", "1 /a1 32 /space 67 /a67 111 /a111 /a112 121 /a121 169 /a169", "Copy \251 \001",
         "Copy \xC2\xA9"},
        {"TeX names", "65 /lbag /lambdabar /bigtriangleup /rootbot /nequivalence /Dzh /rbag", "ABCDEFG",
         "\xE2\x9F\x85\xC6\x9B\xE2\x96\xB3\xE2\x8E\xB7\xE2\x89\xA2\xD0\x8F\xE2\x9F\x86"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string const input = Scratch(std::string("names-") + c.szName + ".pdf");
        vorlex_test::WriteFile(input, Type3Document(c.differences, c.shown));
        CLinesHandler lines;
        CFileConverter converter(&lines);
        converter.SetCompliance(ePDFA2u);
        std::string const output = Scratch(std::string("names-") + c.szName + "-2u.pdf");
        SRun const run = ConvertFile(converter, lines, input, output);
        EXPECT_EQ(run.nResult, CFileConverter::eConverted) << run.printed;
        EXPECT_FALSE(Contains(run.printed, "Incomplete ToUnicode")) << run.printed;
        EXPECT_TRUE(Conforms(output, ePDFA2u));
        if (vorlex_test::HaveTool("pdftotext")) {
            // The output's own map gives the text.
            std::string const text = RunCommand("pdftotext -raw -enc UTF-8 " + ShellQuote(output) + " - 2>/dev/null");
            EXPECT_TRUE(Contains(text, c.expected)) << text;
            EXPECT_FALSE(Contains(text, "\xE2\x9E\x9E")) << text;
        }
    }
}

// ---------------------------------------------------------------------------
// Records and the caller's files

TEST(PdfFileConverter, RecordsDecideRemoval)
{
    CFile file(nullptr);
    RUV::CSparsePtrArray<CEFRef*> refs;
    auto const stream = [&](int n) {
        CObjectPtr const p = file.CreateObject(n, 0, eObjStmCategoryNone);
        p->SetValueObject(CObjectPtr(new CDictionaryObject()));
        RUV::CObjectPtr<RUV::CMemoryStream> const pData(new RUV::CMemoryStream());
        p->Encode(pData.get(), nullptr, CObjectPtr());
        return p;
    };
    CObjectPtr const s1 = stream(1), s2 = stream(2), s3 = stream(3);
    auto* const pKept = new CEFRef(s1, nullptr, true);
    pKept->m_bDecided = pKept->m_bKeep = true;
    auto* const pRemoved = new CEFRef(s2, nullptr, true);
    pRemoved->m_bDecided = true;
    refs.Set(1, pKept);
    refs.Set(2, pRemoved);
    refs.Set(3, new CEFRef(s3, nullptr, true));
    auto const spec = [](std::initializer_list<CObjectPtr> streams) {
        CObjectPtr const pSpec(new CDictionaryObject());
        CObjectPtr const pEF(new CDictionaryObject());
        char const* aKeys[] = {"F", "UF", "DOS"};
        int i = 0;
        for (CObjectPtr const& p : streams)
            pEF->AddEntry(aKeys[i++], p);
        pSpec->AddEntry("EF", pEF);
        return pSpec;
    };
    EXPECT_FALSE(FileSpecRemoveEmbeddedFiles(refs, spec({s1})));
    EXPECT_TRUE(FileSpecRemoveEmbeddedFiles(refs, spec({s2})));
    EXPECT_TRUE(FileSpecRemoveEmbeddedFiles(refs, spec({s3})));
    EXPECT_FALSE(FileSpecRemoveEmbeddedFiles(refs, spec({s2, s1})));
    EXPECT_FALSE(FileSpecRemoveEmbeddedFiles(refs, spec({})));
    EXPECT_FALSE(FileSpecRemoveEmbeddedFiles(refs, spec({CObjectPtr(new CIntegerObject(4))})));
    for (int i = refs.GetBegin(); i != refs.GetEnd(); i = refs.GetNext(i))
        delete refs.GetValue(i);
}

TEST(PdfFileConverter, CallerFilesByAssociation)
{
    NEED_TOOLS();
    struct SCase {
        TPDFCompliance compliance;
        std::vector<int> expected;
    } const cases[] = {
        {ePDFA3b, {2, 3, 0, 0, 0}},
        {ePDFA2b, {-1, -1, -1, -1, -1}},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.compliance);
        CLinesHandler handler;
        CFileConverter converter(&handler);
        converter.SetCompliance(c.compliance);
        RUV::CObjectPtr<RUV::CFileStream> const pIn(
            new RUV::CFileStream((Fixtures() + "/af.pdf").c_str(), RUV::CFileStream::eRead));
        std::unique_ptr<CValidator> const pValidator(converter.DoOpen(pIn.get(), CTextString("")));
        ASSERT_NE(pValidator, nullptr);
        // Page 7 of a three-page input, the document, none, page 3, page 2.
        for (int const nAssociate : {7, 0, -1, 3, 2}) {
            CByteStreamPtr const pData(new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>("x"), 1));
            converter.m_aEmbeddedFiles.Add(
                CEmbeddedFile::Create(pData, nullptr, U16(u"f.txt"), nAssociate, nullptr, nullptr, nullptr, nullptr)
                    .get());
        }
        converter.PrepareEmbeddedFiles();
        std::vector<int> got;
        for (int i = 0; i < converter.m_aEmbeddedFiles.size(); ++i)
            got.push_back(RUV::ObjectCast<CEmbeddedFile*>(converter.m_aEmbeddedFiles[i])->GetAssociate());
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(converter.m_iNextEmbeddedFile, 0);
        converter.Close();
    }
}

// ---------------------------------------------------------------------------
// File specs the tree cannot hold, portfolios, single associated files, dates

// The documents of pdffileconverter_repairs_fixtures.py and, beside them, the validator's
// file-spec documents (pdfvalidator_embedded_fixtures.py: rule_*.pdf).
std::string const& RepairFixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("pdffileconverter-repairs");
        int status = 0;
        for (char const* szScript : {"pdffileconverter_repairs_fixtures.py", "../pdfa/pdfvalidator_embedded_fixtures.py"}) {
            RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/" + szScript) + " " +
                           ShellQuote(folder) + " 2>&1",
                       &status);
            if (status != 0)
                return std::string();
        }
        return folder;
    }();
    return dir;
}

#define NEED_REPAIR_FIXTURES()                                                                                   \
    do {                                                                                                         \
        if (RepairFixtures().empty() || !vorlex_test::HaveTool("qpdf") || !vorlex_test::HaveTool("gs"))          \
            GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf, gs and qpdf";                                  \
    } while (0)

// A pikepdf script run on the file (sys.argv[1], opened as p); its output.
std::string PikeFacts(std::string const& script, std::string const& path)
{
    return RunCommand("/usr/bin/python3 -c " +
                      ShellQuote("import pikepdf, sys\np = pikepdf.open(sys.argv[1])\n" + script) + " " +
                      ShellQuote(path) + " 2>&1");
}

struct STarget {
    TPDFCompliance compliance;
    char const* szTag;
};

// Converts a repair fixture to the target with the file converter; the output's path,
// with the run's result and lines.
std::string ConvertRepair(char const* szName, STarget const& target, SRun& run, CLinesHandler& handler)
{
    CFileConverter converter(&handler);
    converter.SetCompliance(target.compliance);
    converter.m_bPostAnalysis = false;
    std::string const out = Scratch(std::string(target.szTag) + "-" + szName);
    run = ConvertFile(converter, handler, RepairFixtures() + "/" + szName, out);
    return out;
}

// The values of the embedded-files tree that are no file spec (an integer, a stream, a
// file spec naming no file) are left out with their keys, so the tree holds file specs
// only; PDF/A-2 keeps no text file, PDF/A-3 keeps a.txt. Peers: pikepdf, qpdf --check
// and our validator.
TEST(PdfFileConverter, LanguagesAtLevelA)
{
    NEED_TOOLS();
    for (TPDFCompliance const target : {ePDFA1a, ePDFA2a}) {
        // Lang values that are no language identifiers: put right where a hyphen was
        // mistyped, else removed; the output conforms at level a.
        SCOPED_TRACE(testing::Message() << std::hex << target);
        CLinesHandler lines;
        CFileConverter tagged(&lines);
        tagged.SetCompliance(target);
        std::string const out = Scratch(target == ePDFA1a ? "premise-badlang-1a.pdf" : "premise-badlang-2a.pdf");
        SRun const bad = ConvertFile(tagged, lines, Fixtures() + "/tagged_badlang.pdf", out);
        // The repairs are of damage: the run reports conversion errors, and conforms.
        EXPECT_EQ(bad.nResult, CFileConverter::eConversionErrors) << bad.printed;
        EXPECT_TRUE(Conforms(out, target));
        EXPECT_EQ(PikeFacts("print(p.Root.Lang, p.Root.StructTreeRoot.K.K[0].get('/Lang'))\n"
                            "import re\n"
                            "print(re.findall(rb'/Lang *\\([^)]*\\)', p.pages[0].Contents.read_bytes()))\n",
                            out),
                  "en-GB None\n[b'/Lang (de-AT)']\n");
        for (char const* szEvent : {"The Lang value 'en/GB' was no language identifier; it became 'en-GB'.",
                                    "The Lang value '15-HR' was no language identifier and was removed.",
                                    "The Lang value 'de_AT' was no language identifier; it became 'de-AT'."}) {
            EXPECT_TRUE(Contains(bad.printed, szEvent)) << szEvent << "\n" << bad.printed;
        }
    }
}

TEST(PdfFileConverter, LanguageTagsThatDoNotParse)
{
    NEED_TOOLS();
    // Tags of letters and digits that parse as no tag: the longest run of first subtags
    // that parses is kept, else the value goes; each part by its own grammar.
    struct SCase {
        TPDFCompliance target;
        char const* szFacts;
        char const* szPara;
    } const cases[] = {
        {ePDFA1a, "en de\n[b'/Lang (en-GB)']\n", "de"},
        {ePDFA2a, "en de-419\n[b'/Lang (en-GB)']\n", "de-419"},
        {ePDFA3a, "en de-419\n[b'/Lang (en-GB)']\n", "de-419"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.target);
        CLinesHandler lines;
        CFileConverter converter(&lines);
        converter.SetCompliance(c.target);
        std::string const out = Scratch("badtags-" + std::to_string(c.target) + ".pdf");
        SRun const run = ConvertFile(converter, lines, Fixtures() + "/tagged_badtags.pdf", out);
        EXPECT_EQ(run.nResult, CFileConverter::eConversionErrors) << run.printed;
        EXPECT_TRUE(Conforms(out, c.target));
        EXPECT_EQ(QpdfCheck(out), "ok");
        EXPECT_EQ(PikeFacts("print(p.Root.Lang, p.Root.StructTreeRoot.K.K[0].get('/Lang'))\n"
                            "import re\n"
                            "print(re.findall(rb'/Lang *\\([^)]*\\)', p.pages[0].Contents.read_bytes()))\n",
                            out),
                  c.szFacts);
        std::string const para = std::string("The Lang value 'de-419-419' was no language identifier; it became '") +
                                 c.szPara + "'.";
        for (std::string const& event :
             {std::string("The Lang value 'en-12' was no language identifier; it became 'en'."),
              para,
              std::string("The Lang value 'en-GB-x' was no language identifier; it became "
                          "'en-GB'."),
              std::string("The Lang value 'e' was no language identifier and was removed."),
              std::string("The structure element entry T was an integer and was removed."),
              std::string("The structure element entry Alt was a name and was removed.")})
            EXPECT_TRUE(Contains(run.printed, event)) << event << "\n" << run.printed;
    }
}

// Catalog entries of another type than their key's, an output intent over an input
// profile and a type 5 halftone without the transfer function of its spot colorant:
// the output keeps none of them (the metadata written anew, the name Lang as its text,
// the other entries removed, the intent left for the default, the halftone removed) and
// conforms. Peers: qpdf --check, pikepdf.
TEST(PdfFileConverter, WhatNoPdfAKeepsIsLeftOut)
{
    NEED_TOOLS();
    std::string const facts = "import pikepdf\n"
                              "r = p.Root\n"
                              "print(isinstance(r.get('/Metadata'), pikepdf.Stream), repr(r.get('/Lang')))\n"
                              "print('/MarkInfo' in r, '/URI' in r)\n"
                              "print([bytes(i.DestOutputProfile.read_bytes()[12:16])\n"
                              "       for i in r.get('/OutputIntents', []) if '/DestOutputProfile' in i])\n"
                              "print([k for pg in p.pages\n"
                              "       for _, g in pg.Resources.get('/ExtGState', pikepdf.Dictionary()).items()\n"
                              "       for k in g.keys() if k == '/HT'])\n";
    for (TPDFCompliance const target : {ePDFA1b, ePDFA2b, ePDFA3b}) {
        SCOPED_TRACE(testing::Message() << std::hex << target);
        CLinesHandler lines;
        CFileConverter converter(&lines);
        converter.SetCompliance(target);
        std::string const out = Scratch("badtypes-" + std::to_string(target) + ".pdf");
        SRun const run = ConvertFile(converter, lines, Fixtures() + "/badtypes.pdf", out);
        EXPECT_TRUE(Conforms(out, target)) << run.printed;
        EXPECT_EQ(QpdfCheck(out), "ok");
        std::string const got = PikeFacts(facts, out);
        EXPECT_EQ(got.rfind("True pikepdf.String(\"en\")\nFalse False\n", 0), 0u) << got;
        EXPECT_EQ(got.find("scnr"), std::string::npos) << got;
        EXPECT_EQ(got.substr(got.rfind('\n', got.size() - 2)), "\n[]\n") << got;
        for (char const* szEvent : {"The Lang value /en was a name; it became the text 'en'.",
                                    "The catalog entry MarkInfo was a Boolean and was removed.",
                                    "The catalog entry URI was an integer and was removed.",
                                    "The page entry Metadata was a dictionary and was removed.",
                                    "The page entry Tabs was a string and was removed."})
            EXPECT_TRUE(Contains(run.printed, szEvent)) << szEvent << "\n" << run.printed;
    }
}

TEST(PdfFileConverter, TreeHoldsFileSpecsOnly)
{
    NEED_REPAIR_FIXTURES();
    std::string const keys = "t = p.Root.get('/Names', {}).get('/EmbeddedFiles')\n"
                             "n = list(t.Names) if t is not None and '/Names' in t else []\n"
                             "print([str(n[i]) for i in range(0, len(n), 2)])\n";
    struct SCase {
        char const* szName;
        STarget target;
        char const* szKeys;
    } const cases[] = {
        {"tree_mixed.pdf", {ePDFA2b, "2b"}, "['e.txt']\n"},
        {"tree_mixed.pdf", {ePDFA2u, "2u"}, "['e.txt']\n"},
        {"tree_mixed.pdf", {ePDFA3b, "3b"}, "['a.txt', 'e.txt']\n"},
        {"rule_no_name.pdf", {ePDFA2b, "2b"}, "[]\n"},
        {"rule_no_name.pdf", {ePDFA3b, "3b"}, "[]\n"},
        {"rule_not_dict.pdf", {ePDFA2u, "2u"}, "[]\n"},
        {"rule_not_dict.pdf", {ePDFA3b, "3b"}, "[]\n"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::string(c.szName) + " " + c.target.szTag);
        CLinesHandler handler;
        SRun run;
        std::string const out = ConvertRepair(c.szName, c.target, run, handler);
        EXPECT_TRUE(run.nResult == CFileConverter::eConverted || run.nResult == CFileConverter::eConversionErrors)
            << run.printed;
        EXPECT_EQ(QpdfCheck(out), "ok");
        EXPECT_EQ(PikeFacts(keys, out), c.szKeys);
        EXPECT_TRUE(Conforms(out, c.target.compliance));
    }
}

// A portfolio keeps what a portfolio reader can read: schema fields without a text N or a
// name Subtype, or that are no dictionary, are left out, entries of a wrong kind go (O as
// text, D as a number), and a sort order without the fields to sort by goes. PDF/A-1
// refuses a portfolio whose pages are only its cover, and converts one whose view is
// hidden without its collection. Peers: pikepdf, qpdf --check and our validator.
TEST(PdfFileConverter, CollectionKeepsWhatAPortfolioCanRead)
{
    NEED_REPAIR_FIXTURES();
    std::string const facts = "c = p.Root.get('/Collection')\n"
                              "if c is None:\n"
                              "    print('none')\n"
                              "else:\n"
                              "    print(sorted(c.keys()), sorted(c.Schema.keys()))\n"
                              "    for k in sorted(c.Schema.keys()):\n"
                              "        if k != '/Type': print(k, sorted(c.Schema[k].keys()))\n"
                              "    if '/Sort' in c: print('sort', sorted(c.Sort.keys()))\n";
    struct SCase {
        char const* szName;
        STarget target;
        char const* szFacts;
    } const cases[] = {
        {"rule_collection.pdf", {ePDFA2b, "2b"},
         "['/Schema', '/Sort', '/Type', '/View'] ['/Desc', '/Type']\n"
         "/Desc ['/N', '/Subtype', '/Type']\nsort ['/A', '/S', '/Type']\n"},
        {"rule_collection.pdf", {ePDFA3b, "3b"},
         "['/Schema', '/Sort', '/Type', '/View'] ['/Desc', '/Type']\n"
         "/Desc ['/N', '/Subtype', '/Type']\nsort ['/A', '/S', '/Type']\n"},
        {"collection_mixed.pdf", {ePDFA2u, "2u"},
         "['/Schema', '/Type', '/View'] ['/Date', '/Desc', '/Type']\n"
         "/Date ['/N', '/Subtype', '/Type', '/V']\n/Desc ['/N', '/O', '/Subtype', '/Type']\n"},
        {"collection_mixed.pdf", {ePDFA1b, "1b"}, "none\n"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::string(c.szName) + " " + c.target.szTag);
        CLinesHandler handler;
        SRun run;
        std::string const out = ConvertRepair(c.szName, c.target, run, handler);
        EXPECT_TRUE(run.nResult == CFileConverter::eConverted || run.nResult == CFileConverter::eConversionErrors)
            << run.printed;
        EXPECT_EQ(QpdfCheck(out), "ok");
        EXPECT_EQ(PikeFacts(facts, out), c.szFacts);
        EXPECT_TRUE(Conforms(out, c.target.compliance));
    }
    CLinesHandler handler;
    SRun run;
    ConvertRepair("rule_collection.pdf", {ePDFA1b, "1b"}, run, handler);
    EXPECT_EQ(run.nResult, CFileConverter::eAbort);
    EXPECT_EQ(handler.Message(0x8041011Au), "The file is a collection (PDF Portfolio).");
}

// One file spec where an AF array belongs (the catalog's and a page's) is kept for PDF/A-3
// as the array of that one, its embedded file with it; below PDF/A-3 the text files are
// removed as every other. Peers: pikepdf (the AF arrays, the embedded bytes), qpdf
// --check and our validator.
TEST(PdfFileConverter, SingleAssociatedFileBecomesAnArray)
{
    NEED_REPAIR_FIXTURES();
    std::string const facts = "def af(x):\n"
                              "    if x is None: return None\n"
                              "    if not isinstance(x, pikepdf.Array): return 'not an array'\n"
                              "    return [(bytes(e.F).decode(), e.EF.F.read_bytes()) for e in x]\n"
                              "print(af(p.Root.get('/AF')), af(p.pages[0].obj.get('/AF')))\n";
    struct SCase {
        char const* szName;
        STarget target;
        char const* szFacts;
    } const cases[] = {
        {"af_single.pdf", {ePDFA3b, "3b"}, "[('c.txt', b'hello\\n')] [('p.txt', b'page file\\n')]\n"},
        {"rule_af_not_array.pdf", {ePDFA3b, "3b"}, "[('a.txt', b'hello\\n')] None\n"},
        {"af_single.pdf", {ePDFA2b, "2b"}, "None None\n"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::string(c.szName) + " " + c.target.szTag);
        CLinesHandler handler;
        SRun run;
        std::string const out = ConvertRepair(c.szName, c.target, run, handler);
        EXPECT_TRUE(run.nResult == CFileConverter::eConverted || run.nResult == CFileConverter::eConversionErrors)
            << run.printed;
        EXPECT_EQ(QpdfCheck(out), "ok");
        EXPECT_EQ(PikeFacts(facts, out), c.szFacts);
        EXPECT_TRUE(Conforms(out, c.target.compliance));
        if (c.target.compliance == ePDFA2b) {
            EXPECT_TRUE(Contains(run.printed, "Removed embedded file 'p.txt' because it cannot be converted to PDF/A."))
                << run.printed;
        }
    }
}

// PDF/A-3: an embedded file whose ModDate is no date (a month 13 among them) gets the time
// of the conversion; a date stays as it is.
// Peers: pikepdf, qpdf --check and our validator.
TEST(PdfFileConverter, ModDateThatIsNoDateIsRenewed)
{
    NEED_REPAIR_FIXTURES();
    std::string const facts = "import re\n"
                              "for e in p.Root.AF:\n"
                              "    d = str(e.EF.F.Params.ModDate)\n"
                              "    print(bytes(e.F).decode(), d if d.startswith('D:2024') else "
                              "bool(re.match(r'D:\\d{14}', d)))\n";
    CLinesHandler handler;
    SRun run;
    std::string const out = ConvertRepair("moddate_bad.pdf", {ePDFA3b, "3b"}, run, handler);
    EXPECT_EQ(run.nResult, CFileConverter::eConverted) << run.printed;
    EXPECT_EQ(QpdfCheck(out), "ok");
    EXPECT_EQ(PikeFacts(facts, out), "text.txt True\nmonth.txt True\ngood.txt D:20240101120000Z\n");
    EXPECT_TRUE(Conforms(out, ePDFA3b));
    std::string const tree = ConvertRepair("rule_params_baddate.pdf", {ePDFA3b, "3b"}, run, handler);
    EXPECT_EQ(QpdfCheck(tree), "ok");
    EXPECT_TRUE(Conforms(tree, ePDFA3b));
}

} // namespace
