// File attachments: their entries read and written (the "FS" mark, "Name" only when not
// the push pin), the placement of the 10 by 20 icon, attaching an embedded file, and the
// shared 20 by 20 icon appearance (the four drawings exactly, the cache key, colour
// spaces, the opacity wrapper, the fitted rectangle), judged by poppler (pdfdetach,
// pdftoppm), mupdf and qpdf on attachments PyMuPDF made and on ours.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfembeddedfile.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdffile.h>

#include "annotation/drawing/pdfannotation_drawing_testutil.h"
#include "creator/pdfcreator_testutil.h"
#include "document/pdfdoc_testutil.h"

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using annotdrawtest::HavePython;
using vorlex_test::CLogCapture;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

std::string Box(CRect const& r)
{
    char sz[128];
    std::snprintf(sz, sizeof sz, "%g %g %g %g", r.left, r.bottom, r.right, r.top);
    return sz;
}

CColor Colour(std::vector<double> const& components)
{
    CColor color;
    color.m_nCount = static_cast<int>(components.size());
    std::copy(components.begin(), components.end(), color.m_aComponents);
    return color;
}

RUV::CBasicString<unsigned short> Wide(char const* sz)
{
    RUV::CBasicString<unsigned short> text;
    for (; *sz; ++sz)
        text += static_cast<unsigned short>(static_cast<unsigned char>(*sz));
    return text;
}

// A new document with pages of 612 by 792, in memory or at the path.
class CNewDocument {
public:
    explicit CNewDocument(int nPages = 1, std::string const& path = "")
    {
        CByteStreamPtr const pOut = path.empty() ? CByteStreamPtr(new RUV::CMemoryStream())
                                                 : pdfdoctest::NewFileStream(path);
        m_bOpen = m_document.Create(pOut, CTextString(), CTextString(), -1, 0, nullptr, nullptr, PDF::CString(), false);
        for (int i = 0; i < nPages; ++i) {
            PDF::CPage page = m_document.CreatePage();
            CObjectPtr const& pPage = page;
            pPage->AddEntry("MediaBox", pdfdoctest::Array({pdfdoctest::Int(0), pdfdoctest::Int(0),
                                                           pdfdoctest::Int(612), pdfdoctest::Int(792)}));
            m_bOpen = m_bOpen && m_document.AddPage(page);
        }
    }
    PDF::CDocument* operator->() { return &m_document; }
    PDF::CDocument& operator*() { return m_document; }
    bool IsOpen() const { return m_bOpen; }
    vorlex_test::CRecordingHandler& Handler() { return m_handler; }

private:
    vorlex_test::CRecordingHandler m_handler;
    PDF::CDocument m_document{&m_handler};
    bool m_bOpen = false;
};

// A file attachment added to page n of the document (held by the page).
CFileAttachmentAnnotation* AddAttachment(PDF::CDocument& document, int nPage, char const* szIcon = nullptr)
{
    RUV::CObjectPtr<CFileAttachmentAnnotation> const p(new CFileAttachmentAnnotation());
    if (szIcon)
        p->SetIconName(szIcon);
    PDF::CPage page = document.GetPage(nPage);
    if (!page.AddAnnot(p.get()))
        return nullptr;
    return p.get();
}

// The appearance's operators as "a b op" lines, with the generator's short forms spelt
// out as the long ones: "v" and "y" as "c" (from the current point), "b" as "h" and "B",
// "s" as "h" and "S". Graphics-state and colour operators are kept apart in pState.
std::vector<std::string> PathOperators(std::string const& joined, std::vector<std::string>* pState = nullptr)
{
    std::vector<std::string> out;
    std::string cx = "0", cy = "0", sx = "0", sy = "0";
    std::stringstream lines(joined);
    for (std::string line; std::getline(lines, line, '|');) {
        std::vector<std::string> words;
        std::stringstream parts(line);
        for (std::string w; parts >> w;)
            words.push_back(w);
        if (words.empty())
            continue;
        std::string const op = words.back();
        words.pop_back();
        auto const Join = [&](std::vector<std::string> const& a) {
            std::string s;
            for (auto const& w : a)
                s += w + " ";
            return s;
        };
        if (op == "v" && words.size() == 4) {
            out.push_back(cx + " " + cy + " " + Join(words) + "c");
        } else if (op == "y" && words.size() == 4) {
            out.push_back(Join(words) + words[2] + " " + words[3] + " c");
        } else if (op == "b" || op == "s") {
            out.push_back("h");
            out.push_back(op == "b" ? "B" : "S");
            cx = sx, cy = sy;
            continue;
        } else if (op == "m" || op == "l" || op == "c" || op == "re" || op == "h" || op == "B" || op == "f" ||
                   op == "S") {
            out.push_back(Join(words) + op);
        } else {
            if (pState)
                pState->push_back(Join(words) + op);
            continue;
        }
        if (op == "m" || op == "re")
            sx = words[0], sy = words[1];
        if (op == "h") {
            cx = sx, cy = sy;
        } else if (words.size() >= 2) {
            cx = words[words.size() - 2];
            cy = words[words.size() - 1];
        }
    }
    return out;
}

// The parts of the text between the separators.
std::vector<std::string> Split(std::string const& text, char cSeparator)
{
    std::vector<std::string> out;
    std::stringstream parts(text);
    for (std::string part; std::getline(parts, part, cSeparator);)
        out.push_back(part.substr(part.find_first_not_of(' ') == std::string::npos ? 0 : part.find_first_not_of(' ')));
    return out;
}

// The four drawings as path and paint operators, "; " between them.

std::string const c_graph =
    "0.27 0.24 19.38 19.38 re; B; "
    "6.34 1.35 3.09 8.89 re; 1.89 1.35 3.09 13.18 re; 10.79 1.35 3.09 16.25 re; 15.24 1.35 3.1 11.81 re; B; "
    "5.79 1.9 3.1 8.88 re; 1.34 1.9 3.1 13.17 re; 10.25 1.9 3.09 16.24 re; 14.7 1.9 3.09 11.8 re; B";
std::string const c_paperclip =
    "0.51 13.63 m; 0.51 13.25 0.48 4.38 0.48 3.74 c; 0.48 3.29 0.49 1.93 1.38 1.05 c; "
    "1.89 0.55 2.59 0.31 3.45 0.32 c; 5.46 0.36 6.6 1.61 6.57 3.76 c; 6.56 4.66 6.57 10.39 6.57 10.45 c; "
    "6.57 10.7 6.36 10.9 6.11 10.9 c; 5.86 10.9 5.65 10.7 5.65 10.44 c; 5.65 10.21 5.64 4.66 5.65 3.75 c; "
    "5.67 2.09 4.95 1.27 3.44 1.24 c; 2.83 1.23 2.35 1.39 2.03 1.71 c; 1.4 2.32 1.4 3.39 1.4 3.75 c; "
    "1.4 4.37 1.43 13.24 1.43 13.63 c; 1.43 13.97 1.52 15.65 3.03 15.65 c; 3.91 15.65 4.29 15.09 4.29 13.77 c; "
    "4.29 13.63 l; 4.3 13.3 4.28 9.3 4.27 7.24 c; 4.27 7.23 4.27 7.22 4.27 7.21 c; 4.28 7 4.25 6.32 3.96 6.03 c; "
    "3.87 5.94 3.76 5.89 3.6 5.9 c; 2.85 5.91 2.86 7.23 2.86 7.24 c; 2.84 10.81 l; "
    "2.83 11.07 2.63 11.27 2.37 11.27 c; 2.12 11.27 1.92 11.06 1.92 10.81 c; 1.94 7.24 l; "
    "1.93 6.47 2.26 5 3.59 4.98 c; 3.99 4.97 4.35 5.12 4.62 5.4 c; 5.21 6.01 5.2 7.06 5.19 7.24 c; "
    "5.19 7.5 5.22 13.24 5.2 13.66 c; 5.2 13.77 l; 5.21 14.92 4.92 15.61 4.51 16.03 c; "
    "4.08 16.45 3.53 16.57 3.03 16.57 c; 1.05 16.57 0.52 14.72 0.51 13.63 c; h; B";
std::string const c_tagLabel =
    "18.32 15.63 m; 5.48 15.63 l; 4.78 15.63 4.41 15.03 4.41 15.03 c; 1.75 9.23 l; 1.54 8.89 1.44 8.44 1.44 8 c; "
    "1.44 7.97 l; 1.44 7.54 1.54 7.09 1.75 6.75 c; 4.42 0.94 l; 4.42 0.94 4.78 0.35 5.48 0.35 c; 18.32 0.35 l; "
    "19.02 0.35 19.58 0.95 19.58 1.69 c; 19.58 14.29 l; 19.58 15.03 19.02 15.63 18.32 15.63 c; 3.73 7 m; "
    "3.18 7 2.74 7.44 2.74 7.98 c; 2.74 8.52 3.18 8.96 3.73 8.96 c; 4.28 8.96 4.72 8.52 4.72 7.98 c; "
    "4.72 7.44 4.28 7 3.73 7 c; h";
std::string const c_tag =
    c_tagLabel + "; f; " + c_tagLabel +
    "; S; "
    "7.52 11.86 m; 7.4 11.86 7.3 11.71 7.3 11.53 c; 7.3 11.34 7.4 11.19 7.52 11.19 c; 16.28 11.19 l; "
    "16.4 11.19 16.5 11.34 16.5 11.53 c; 16.5 11.71 16.4 11.86 16.28 11.86 c; 7.52 11.86 l; h; f; "
    "7.52 8.3 m; 7.4 8.3 7.3 8.15 7.3 7.96 c; 7.3 7.78 7.4 7.63 7.52 7.63 c; 16.28 7.63 l; "
    "16.4 7.63 16.5 7.78 16.5 7.96 c; 16.5 8.15 16.4 8.3 16.28 8.3 c; 7.52 8.3 l; h; f; "
    "7.52 4.74 m; 7.4 4.74 7.3 4.59 7.3 4.4 c; 7.3 4.21 7.4 4.06 7.52 4.06 c; 13.94 4.06 l; "
    "14.06 4.06 14.16 4.21 14.16 4.4 c; 14.16 4.59 14.06 4.74 13.94 4.74 c; 7.52 4.74 l; h; f; "
    "3.03 8.77 m; 3.03 8.77 3.47 8.41 3.32 7.89 c; 3.17 7.36 1.16 7.29 0.68 6.3 c; 0.2 5.3 0.68 2.9 0.68 2.9 c; S; "
    "2.45 1.9 m; 2.45 1.9 1.08 5.77 0.68 7.47 c; 0.33 8.96 1.71 9.16 1.71 9.16 c; S; "
    "1.28 6.43 m; 1.28 6.32 1.08 6.24 0.83 6.24 c; 0.58 6.24 0.38 6.32 0.38 6.43 c; "
    "0.38 6.54 0.58 6.63 0.83 6.63 c; 1.08 6.63 1.28 6.54 1.28 6.43 c; h; S";
std::string const c_pushPin =
    "6.63 6.35 m; 7.04 0.36 l; 7.4 6.35 l; B; "
    "11.95 19.58 m; 12.63 19.53 9.78 16.31 9.78 16.31 c; 9.78 10.26 l; 9.78 10.26 14.37 7.11 13.51 6.42 c; "
    "12.74 6.16 1.4 6.22 0.52 6.41 c; -0.51 7.17 4.33 10.25 4.33 10.25 c; 4.33 16.31 l; "
    "4.33 16.31 1.42 19.58 2.16 19.58 c; 2.91 19.58 11.27 19.63 11.95 19.58 c; h; B; "
    "4.31 16.39 m; 4.31 16.39 6.08 16.21 7.08 16.22 c; 8.02 16.23 9.65 16.39 9.65 16.39 c; S; "
    "4.53 10.11 m; 4.53 10.11 6.16 10.28 7.29 10.28 c; 8.4 10.29 9.86 10.11 9.86 10.11 c; S";

// Runs the fixture script with the arguments; its output.
std::string Fixtures(std::string const& args)
{
    int status = 0;
    std::string const out = RunCommand("/usr/bin/python3 " +
                                           ShellQuote(vorlex_test::SourceDir() +
                                                      "/pdfannotation_fileattachment_fixtures.py") +
                                           " " + args + " 2>&1",
                                       &status);
    EXPECT_EQ(status, 0) << out;
    return out;
}

// pdfdetach's list of the file's embedded files, sorted (the order differs by source).
std::string Detached(std::string const& path)
{
    std::string const out = RunCommand("pdfdetach -list " + ShellQuote(path) + " 2>&1");
    std::vector<std::string> names;
    std::stringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        size_t const n = line.find(": ");
        if (n != std::string::npos)
            names.push_back(line.substr(n + 2));
        else
            names.push_back(line);
    }
    std::sort(names.begin(), names.end());
    std::string joined;
    for (auto const& n : names)
        joined += n + "\n";
    return joined;
}

} // namespace

// A new attachment: flags 28, type 17, a markup, the push pin; stored without "Name" and
// without "FS".
TEST(PdfAnnotationFileAttachment, NewAttachmentDefaults)
{
    CNewDocument doc;
    ASSERT_TRUE(doc.IsOpen());
    CFileAttachmentAnnotation attachment;
    EXPECT_EQ(attachment.GetFlags(), 28);
    EXPECT_EQ(attachment.GetType(), CAnnotation::eAnnotFileAttachment);
    EXPECT_TRUE(attachment.IsMarkup());
    EXPECT_STREQ(attachment.GetSubtype(), "FileAttachment");
    EXPECT_STREQ(attachment.GetIconName().c_str(), "PushPin");
    EXPECT_FALSE(RUV::IsObjectAddress(attachment.GetAttachedFile().get()));
    CFileAttachmentAnnotation* const p = AddAttachment(*doc, 1);
    ASSERT_NE(p, nullptr);
    CObjectPtr const pDictionary(p->GetObject());
    ASSERT_TRUE(RUV::IsObjectAddress(pDictionary.get()));
    EXPECT_TRUE(pDictionary->GetEntry("Subtype")->NameIs("FileAttachment"));
    EXPECT_EQ(pDictionary->GetEntry("F")->GetIntegerValue(), 28);
    for (char const* szKey : {"Name", "FS"})
        EXPECT_FALSE(RUV::IsObjectAddress(pDictionary->GetEntry(szKey).get())) << szKey;
}

// SetPosition and Resize keep the icon 10 by 20 under the upper-left corner; an equal
// placement is no change; Resize is always true.
TEST(PdfAnnotationFileAttachment, PositionAndResize)
{
    struct SCase {
        char const* szWhat;
        bool bPosition; // SetPosition with (x, y) = (a, b), else Resize with a b c d
        double a, b, c, d;
        char const* szRect;
        bool bMarks;
    };
    SCase const cases[] = {
        {"position", true, 100, 700, 0, 0, "100 680 110 700", true},
        {"same position", true, 100, 700, 0, 0, "100 680 110 700", false},
        {"resize same left and top", false, 100, 500, 400, 700, "100 680 110 700", false},
        {"resize elsewhere", false, 50, 0, 60, 300, "50 280 60 300", true},
        {"resize to the same rectangle", false, 50, 280, 60, 300, "50 280 60 300", false},
        {"resize keeps the top only", false, 50, 0, 500, 301, "50 281 60 301", true},
        {"position elsewhere", true, -5, 20, 0, 0, "-5 0 5 20", true},
    };
    CFileAttachmentAnnotation attachment;
    for (SCase const& c : cases) {
        attachment.Store(nullptr); // nothing to store into: only clears the marks
        ASSERT_FALSE(attachment.IsModified()) << c.szWhat;
        if (c.bPosition)
            attachment.SetPosition(RUV::CPoint(c.a, c.b));
        else
            EXPECT_TRUE(attachment.Resize(CRect(c.a, c.b, c.c, c.d))) << c.szWhat;
        EXPECT_EQ(Box(attachment.GetRect()), c.szRect) << c.szWhat;
        EXPECT_EQ(attachment.IsModified(), c.bMarks) << c.szWhat;
    }
}

// The icon name: null always marks (and is "PushPin"), an equal name does not; any name is
// kept; "Name" is written only for a name that is neither empty nor "PushPin".
TEST(PdfAnnotationFileAttachment, IconNameAndItsEntry)
{
    CNewDocument doc;
    ASSERT_TRUE(doc.IsOpen());
    CFileAttachmentAnnotation* const p = AddAttachment(*doc, 1);
    ASSERT_NE(p, nullptr);
    CObjectPtr const pDictionary(p->GetObject());
    struct SCase {
        char const* szName;
        bool bMarks;
        char const* szIcon;
        char const* szWritten; // null: no "Name"
    };
    SCase const cases[] = {
        {nullptr, true, "PushPin", nullptr}, {"PushPin", false, "PushPin", nullptr},
        {"Graph", true, "Graph", "Graph"},   {"Graph", false, "Graph", "Graph"},
        {"PushPin", true, "PushPin", nullptr}, {"Note", true, "Note", "Note"},
        {"", true, "", nullptr},             {nullptr, true, "PushPin", nullptr},
    };
    for (SCase const& c : cases) {
        p->Store(&*doc);
        ASSERT_FALSE(p->IsModified());
        p->SetIconName(c.szName);
        EXPECT_EQ(p->IsModified(), c.bMarks) << (c.szName ? c.szName : "(null)");
        EXPECT_STREQ(p->GetIconName().c_str(), c.szIcon);
        ASSERT_EQ(p->Store(&*doc), pDictionary.get());
        if (c.szWritten)
            EXPECT_TRUE(pDictionary->GetEntry("Name")->NameIs(c.szWritten)) << c.szIcon;
        else
            EXPECT_FALSE(RUV::IsObjectAddress(pDictionary->GetEntry("Name").get())) << c.szIcon;
    }
}

// Load: "Name" as a name or else empty, "FS" held as it is (also when it is no dictionary)
// and marked with user data 1, so that an embedded file loaded from it knows an annotation
// uses it; an unmodified attachment keeps its dictionary, a changed one writes "FS" back.
TEST(PdfAnnotationFileAttachment, LoadAndStoreCases)
{
    struct SCase {
        char const* szEntries;
        char const* szIcon;
        char const* szFS; // the "FS" as its kind, or null for none
        int nFlags;
    };
    SCase const cases[] = {
        {"/FS 12 0 R /Name /Graph /F 28", "Graph", "dict", 28},
        {"/FS 12 0 R", "", "dict", 0},
        {"/FS (plain.txt) /Name (Tag)", "", "string", 0},
        {"/Name /PushPin /F 2", "PushPin", nullptr, 2},
        {"/FS << /Type /Filespec /F (direct.txt) >> /Name /Weird", "Weird", "dict", 0},
    };
    std::string annots;
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        ""};
    for (size_t i = 0; i < std::size(cases); ++i) {
        annots += std::to_string(4 + i) + " 0 R ";
        objects.push_back(std::string("<< /Type /Annot /Subtype /FileAttachment /Rect [10 10 20 30] ") +
                          cases[i].szEntries + " >>");
    }
    objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>";
    while (objects.size() < 11)
        objects.push_back("<< /Unused true >>");
    objects.push_back("<< /Type /Filespec /F (shared.txt) /EF << /F 13 0 R >> >>"); // 12
    objects.push_back("<< /Length 6 >>\nstream\nshared\nendstream");                // 13
    objects.push_back("<< /Type /Filespec /F (unused.txt) /EF << /F 13 0 R >> >>"); // 14
    std::string const path = vorlex_test::ScratchPath("attachments-load.pdf");
    vorlex_test::WriteFile(path, pdfdoctest::MakePdf(objects));
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    CByteStreamPtr const pStream = pdfdoctest::ReadStream(path);
    ASSERT_TRUE(document.Open(pStream.get(), CTextString(), false));
    PDF::CPage const page = document.GetPage(1);
    ASSERT_EQ(page.GetAnnotCount(), static_cast<int>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCase const& c = cases[i];
        auto* const p = dynamic_cast<CFileAttachmentAnnotation*>(page.GetAnnot(static_cast<int>(i)));
        ASSERT_NE(p, nullptr) << c.szEntries;
        EXPECT_STREQ(p->GetIconName().c_str(), c.szIcon) << c.szEntries;
        EXPECT_EQ(p->GetFlags(), c.nFlags) << c.szEntries;
        EXPECT_FALSE(p->IsModified()) << c.szEntries;
        CObjectPtr const pFS = p->GetAttachedFile();
        if (!c.szFS) {
            EXPECT_FALSE(RUV::IsObjectAddress(pFS.get())) << c.szEntries;
        } else {
            ASSERT_TRUE(RUV::IsObjectAddress(pFS.get())) << c.szEntries;
            EXPECT_EQ(std::string(c.szFS) == "dict", pFS->IsDictionary()) << c.szEntries;
            // Only dictionaries keep user data.
            if (pFS->IsDictionary()) {
                EXPECT_EQ(pFS->GetUserData(), reinterpret_cast<void*>(1)) << c.szEntries;
            }
        }
        // Unchanged: the dictionary as it was.
        PDF::CObject* const pDictionary = p->Store(&document);
        ASSERT_TRUE(RUV::IsObjectAddress(pDictionary));
        CObjectPtr const pDict(pDictionary);
        // Changed: written anew, "FS" the same object, "Name" by the rule.
        p->MarkChanged();
        ASSERT_EQ(p->Store(&document), pDictionary);
        EXPECT_EQ(pDict->GetEntry("FS").get(), pFS.get()) << c.szEntries;
        bool const bName = !p->GetIconName().IsEmpty() && p->GetIconName() != "PushPin";
        EXPECT_EQ(RUV::IsObjectAddress(pDict->GetEntry("Name").get()), bName) << c.szEntries;
        if (bName) {
            EXPECT_TRUE(pDict->GetEntry("Name")->NameIs(c.szIcon)) << c.szEntries;
        }
    }
    // The embedded file loaded from the marked file spec says an annotation uses it; one
    // that no annotation names does not.
    CObjectPtr const pUsed = dynamic_cast<CFileAttachmentAnnotation*>(page.GetAnnot(0))->GetAttachedFile();
    RUV::CObjectPtr<CEmbeddedFile> const pFile(new CEmbeddedFile());
    ASSERT_TRUE(pFile->Load(pUsed.get(), &document));
    EXPECT_TRUE(pFile->GetUsedInAnnot());
    RUV::CObjectPtr<CEmbeddedFile> const pOther(new CEmbeddedFile());
    ASSERT_TRUE(pOther->Load(document.GetFile()->GetObject(14, 0).get(), &document));
    EXPECT_FALSE(pOther->GetUsedInAnnot());
}

// SetAttachedFile: null is refused; a file is stored into the document (marked used by an
// annotation) and its file spec held; the same file again stores again and marks again;
// without a document nothing can be stored, so it is refused and nothing changes.
TEST(PdfAnnotationFileAttachment, AttachEmbeddedFile)
{
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    CNewDocument doc;
    ASSERT_TRUE(doc.IsOpen());
    CFileAttachmentAnnotation* const p = AddAttachment(*doc, 1);
    ASSERT_NE(p, nullptr);
    p->Store(&*doc);
    EXPECT_FALSE(p->SetAttachedFile(nullptr));
    EXPECT_FALSE(p->IsModified());
    std::string const data = "attached bytes\n";
    RUV::CObjectPtr<CEmbeddedFile> const pFile = CEmbeddedFile::Create(
        CByteStreamPtr(new RUV::CMemoryStream(data.data(), static_cast<unsigned long>(data.size()))), nullptr,
        Wide("notes.txt").data(), -1, nullptr, nullptr, Wide("Some notes").data(), nullptr);
    ASSERT_TRUE(pFile.IsValid());
    EXPECT_FALSE(pFile->GetUsedInAnnot());
    ASSERT_TRUE(p->SetAttachedFile(pFile.get()));
    EXPECT_TRUE(p->IsModified());
    EXPECT_TRUE(pFile->GetUsedInAnnot());
    CObjectPtr const pSpec = p->GetAttachedFile();
    ASSERT_TRUE(RUV::IsObjectAddress(pSpec.get()));
    EXPECT_EQ(pSpec.get(), pFile->GetObject().get());
    EXPECT_TRUE(pSpec->GetEntry("Type")->NameIs("Filespec"));
    EXPECT_TRUE(pSpec->GetEntry("EF")->IsDictionary());
    PDF::CObject* const pDictionary = p->Store(&*doc);
    ASSERT_TRUE(RUV::IsObjectAddress(pDictionary));
    EXPECT_EQ(CObjectPtr(pDictionary)->GetEntry("FS").get(), pSpec.get());
    EXPECT_TRUE(p->SetAttachedFile(pFile.get()));
    EXPECT_TRUE(p->IsModified());
    EXPECT_EQ(p->GetAttachedFile().get(), pSpec.get());

    // Without a document.
    CFileAttachmentAnnotation loose;
    RUV::CObjectPtr<CEmbeddedFile> const pOther = CEmbeddedFile::Create(
        CByteStreamPtr(new RUV::CMemoryStream(data.data(), static_cast<unsigned long>(data.size()))), nullptr,
        Wide("other.txt").data(), -1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(pOther.IsValid());
    EXPECT_FALSE(loose.SetAttachedFile(pOther.get()));
    EXPECT_FALSE(loose.IsModified());
    EXPECT_FALSE(RUV::IsObjectAddress(loose.GetAttachedFile().get()));
    EXPECT_FALSE(pOther->GetUsedInAnnot());
    EXPECT_EQ(log.Count("could not be stored"), 1);
}

// The four icons are drawn exactly, each with the settings of its table and the common
// graphics state; the content is Flate-encoded in a 20 by 20 form.
TEST(PdfAnnotationFileAttachment, IconDrawings)
{
    CNewDocument doc;
    ASSERT_TRUE(doc.IsOpen());
    struct SCase {
        char const* szIcon;
        std::string const* pPath;
        // The width and colour operators in their order, the stroke colour written before
        // the fill colour of the same path (red main colour).
        char const* szState;
    };
    SCase const cases[] = {
        {"Graph", &c_graph, "0.39 w|0 0 0 RG|1 1 1 rg|0 0 0 rg|1 0 0 rg"},
        {"Paperclip", &c_paperclip, "0.59 w|0 0 0 RG|1 0 0 rg"},
        {"Tag", &c_tag, "0.59 w|0 0 0 RG|1 0 0 rg|0 0 0 rg"},
        {"PushPin", &c_pushPin, "0.61 w|0 0 0 RG|1 0 0 rg|0.2 w"},
        {"Unknown", &c_pushPin, "0.61 w|0 0 0 RG|1 0 0 rg|0.2 w"},
    };
    for (SCase const& c : cases) {
        CFileAttachmentAnnotation* const p = AddAttachment(*doc, 1, c.szIcon);
        ASSERT_NE(p, nullptr);
        p->SetColor(CColor::CreateRgbColor(1, 0, 0));
        ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
        CObjectPtr const pForm = p->GetAppearance(eAnnotAPNormal, nullptr);
        ASSERT_TRUE(RUV::IsObjectAddress(pForm.get())) << c.szIcon;
        EXPECT_EQ(Box(CRect(pForm->GetEntry("BBox"))), "0 0 20 20");
        EXPECT_TRUE(pForm->GetEntry("Filter")->NameIs("FlateDecode"));
        EXPECT_TRUE(pForm->GetEntry("Subtype")->NameIs("Form"));
        std::vector<std::string> state;
        std::vector<std::string> const path = PathOperators(annotdrawtest::Operators(*doc, pForm), &state);
        EXPECT_EQ(path, Split(*c.pPath, ';')) << c.szIcon;
        // The common state first, written once each.
        for (char const* szOp : {"0 i", "4 M", "1 j", "0 J", "[ ] 0 d"})
            EXPECT_EQ(std::count(state.begin(), state.end(), szOp), 1) << c.szIcon << " " << szOp;
        std::string colours;
        for (auto const& s : state)
            if (s.find(" i") == std::string::npos && s.find(" M") == std::string::npos &&
                s.find(" j") == std::string::npos && s.find(" J") == std::string::npos &&
                s.find(" d") == std::string::npos)
                colours += (colours.empty() ? "" : "|") + s;
        EXPECT_EQ(colours, c.szState) << c.szIcon;
    }
}

// The key of each colour and icon, the colour space and the white and black of each kind:
// gray, RGB, CMYK, and gray with a black main colour for no colour and other counts.
TEST(PdfAnnotationFileAttachment, KeysAndColourSpaces)
{
    CNewDocument doc;
    ASSERT_TRUE(doc.IsOpen());
    struct SCase {
        std::vector<double> components;
        char const* szIcon;
        char const* szKey;
        char const* szColours; // of the graph: stroke, frame fill, bar shadows, bars
    };
    SCase const cases[] = {
        {{}, "PushPin", "FA_PushPin", nullptr},
        {{}, "", "FA_", nullptr},
        {{0, 0, 0}, "Paperclip", "FA_0.000000_0.000000_0.000000_Paperclip", nullptr},
        {{}, "Graph", "FA_Graph", "0 G|1 g|0 g"},
        {{0.5}, "Graph", "FA_0.500000_Graph", "0 G|1 g|0 g|0.5 g"},
        {{0.25, 0.5, 1}, "Graph", "FA_0.250000_0.500000_1.000000_Graph", "0 0 0 RG|1 1 1 rg|0 0 0 rg|0.25 0.5 1 rg"},
        {{0, 0, 0, 1}, "Graph", "FA_0.000000_0.000000_0.000000_1.000000_Graph", "0 0 0 1 K|0 0 0 0 k|0 0 0 1 k"},
        {{0.2, 0.4}, "Graph", "FA_0.200000_0.400000_Graph", "0 G|1 g|0 g"},
        {{0.1, 0.2, 0.3, 0.4, 0.5}, "Graph", "FA_0.100000_0.200000_0.300000_0.400000_0.500000_Graph", "0 G|1 g|0 g"},
        {{1e20}, "Note", "FA_100000000000000000000.000000_Note", nullptr},
    };
    RUV::CIObjectMap<char*>& cache = doc->GetAppearanceCache();
    for (SCase const& c : cases) {
        CFileAttachmentAnnotation* const p = AddAttachment(*doc, 1, c.szIcon);
        ASSERT_NE(p, nullptr);
        p->SetColor(Colour(c.components));
        int const nBefore = cache.GetCount();
        ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
        EXPECT_EQ(cache.GetCount(), nBefore + 1) << c.szKey;
        auto* const pEntry = dynamic_cast<PDF::CObject*>(cache.GetEntry(c.szKey));
        ASSERT_NE(pEntry, nullptr) << c.szKey;
        EXPECT_EQ(p->GetAppearance(eAnnotAPNormal, nullptr).get(), pEntry) << c.szKey;
        if (!c.szColours)
            continue;
        std::vector<std::string> state;
        PathOperators(annotdrawtest::Operators(*doc, CObjectPtr(pEntry)), &state);
        std::string colours;
        for (auto const& s : state)
            if (s.back() == 'g' || s.back() == 'G' || s.back() == 'k' || s.back() == 'K')
                colours += (colours.empty() ? "" : "|") + s;
        EXPECT_EQ(colours, c.szColours) << c.szKey;
    }
}

// In a PDF/A-1b creator without output intent the icon is drawn in the creator's apt
// spaces: CalRGB for an RGB colour, CalGray for gray (also for no colour), ICC-based CMYK,
// each named in the form's resources.
TEST(PdfAnnotationFileAttachment, CreatorSpacesSuitItsCompliance)
{
    pdfcreatortest::CNewDocument<> doc(ePDFA1b);
    // A page the page tree knows, to hold the annotations.
    PDF::CPage added = doc.creator.CreatePage();
    CObjectPtr const& pAdded = added;
    pAdded->AddEntry("MediaBox", pdfdoctest::Array({pdfdoctest::Int(0), pdfdoctest::Int(0), pdfdoctest::Int(612),
                                                    pdfdoctest::Int(792)}));
    ASSERT_TRUE(doc.creator.AddPage(added));
    int const nPage = doc.creator.GetPageCount();
    struct SCase {
        std::vector<double> components;
        char const* szFamily;
        int nOperands; // of the main colour's "sc"
    };
    SCase const cases[] = {
        {{1, 0, 0}, "/CalRGB", 3},
        {{0.5}, "/CalGray", 1},
        {{}, "/CalGray", 1},
        {{0, 0, 0, 1}, "/ICCBased", 4},
    };
    for (SCase const& c : cases) {
        RUV::CObjectPtr<CFileAttachmentAnnotation> const p(new CFileAttachmentAnnotation());
        p->SetIconName("Paperclip");
        PDF::CPage page = doc.creator.GetPage(nPage);
        ASSERT_TRUE(page.AddAnnot(p.get()));
        p->SetColor(Colour(c.components));
        ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
        CObjectPtr const pForm = p->GetAppearance(eAnnotAPNormal, nullptr);
        ASSERT_TRUE(RUV::IsObjectAddress(pForm.get()));
        CObjectPtr const pSpaces = pForm->GetEntry("Resources")->GetEntry("ColorSpace");
        ASSERT_TRUE(pSpaces->IsDictionary()) << c.szFamily;
        std::string families;
        for (int i = pSpaces->GetBegin(); i != pSpaces->GetEnd(); i = pSpaces->GetNext(i)) {
            CObjectPtr const pSpace = pSpaces->GetValue(i);
            families += "/" + std::string(pSpace->IsArray() ? pSpace->GetAt(0)->GetName() : pSpace->GetName());
        }
        EXPECT_EQ(families, c.szFamily);
        std::string const ops = annotdrawtest::Operators(doc.creator, pForm);
        EXPECT_EQ(ops.find(" rg|"), std::string::npos) << ops;
        EXPECT_EQ(ops.find(" g|"), std::string::npos) << ops;
        EXPECT_NE(ops.find(" cs|"), std::string::npos) << ops;
        EXPECT_NE(ops.find(" CS|"), std::string::npos) << ops;
    }
}

// Equal colours and icons share one form; an unknown icon has its own; an opacity not 1
// gets a wrapper of its own around the shared form, which stays unwrapped; the rectangle
// takes the 20 by 20 box hanging from its upper-left corner, without a change mark; a
// state given puts the form under that state, whatever the key.
TEST(PdfAnnotationFileAttachment, SharedIconAppearance)
{
    CNewDocument doc;
    ASSERT_TRUE(doc.IsOpen());
    CFileAttachmentAnnotation* const pTag1 = AddAttachment(*doc, 1, "Tag");
    CFileAttachmentAnnotation* const pTag2 = AddAttachment(*doc, 1, "Tag");
    CFileAttachmentAnnotation* const pFaint = AddAttachment(*doc, 1, "Tag");
    CFileAttachmentAnnotation* const pNote = AddAttachment(*doc, 1, "Note");
    CFileAttachmentAnnotation* const pPin = AddAttachment(*doc, 1);
    ASSERT_TRUE(pTag1 && pTag2 && pFaint && pNote && pPin);
    for (CFileAttachmentAnnotation* p : {pTag1, pTag2, pFaint})
        p->SetColor(CColor::CreateRgbColor(1, 0, 0));
    pFaint->SetOpacity(0.5);
    pTag1->SetPosition(RUV::CPoint(100, 700));
    pTag1->Store(nullptr);
    bool const bDateDue = pTag1->IsDateDue();

    for (CFileAttachmentAnnotation* p : {pTag1, pTag2, pFaint, pNote, pPin})
        EXPECT_TRUE(p->CreateAppearance(eAnnotAPDown, nullptr, false));
    EXPECT_EQ(Box(pTag1->GetRect()), "100 680 120 700");
    EXPECT_EQ(pTag1->IsDateDue(), bDateDue);
    EXPECT_FALSE(pTag1->GetAppearance(eAnnotAPDown, nullptr));

    RUV::CIObjectMap<char*>& cache = doc->GetAppearanceCache();
    EXPECT_EQ(cache.GetCount(), 3);
    auto* const pTagForm = dynamic_cast<PDF::CObject*>(cache.GetEntry("FA_1.000000_0.000000_0.000000_Tag"));
    auto* const pNoteForm = dynamic_cast<PDF::CObject*>(cache.GetEntry("FA_Note"));
    auto* const pPinForm = dynamic_cast<PDF::CObject*>(cache.GetEntry("FA_PushPin"));
    ASSERT_TRUE(pTagForm && pNoteForm && pPinForm);
    EXPECT_EQ(pTag1->GetAppearance(eAnnotAPNormal, nullptr).get(), pTagForm);
    EXPECT_EQ(pTag2->GetAppearance(eAnnotAPNormal, nullptr).get(), pTagForm);
    EXPECT_EQ(pNote->GetAppearance(eAnnotAPNormal, nullptr).get(), pNoteForm);
    EXPECT_EQ(pPin->GetAppearance(eAnnotAPNormal, nullptr).get(), pPinForm);
    // The unknown icon draws the push pin.
    EXPECT_EQ(annotdrawtest::Decoded(CObjectPtr(pNoteForm)), annotdrawtest::Decoded(CObjectPtr(pPinForm)));
    CObjectPtr const pWrapper = pFaint->GetAppearance(eAnnotAPNormal, nullptr);
    ASSERT_TRUE(RUV::IsObjectAddress(pWrapper.get()));
    EXPECT_NE(pWrapper.get(), pTagForm);
    EXPECT_EQ(pWrapper->GetEntry("Resources")->GetEntry("XObject")->GetEntry("MWFOForm").get(), pTagForm);
    EXPECT_FALSE(RUV::IsObjectAddress(CObjectPtr(pTagForm)->GetEntry("Resources")->GetEntry("ExtGState").get()));
    EXPECT_EQ(Box(CRect(pWrapper->GetEntry("BBox"))), "0 0 20 20");
    for (CFileAttachmentAnnotation* p : {pTag2, pFaint, pNote, pPin})
        EXPECT_EQ(p->GetRect().right - p->GetRect().left, 20);

    // A second call finds the cache; a new colour draws anew, replacing the old look.
    ASSERT_TRUE(pTag2->CreateAppearance(eAnnotAPNormal, nullptr, false));
    EXPECT_EQ(pTag2->GetAppearance(eAnnotAPNormal, nullptr).get(), pTagForm);
    pTag2->SetColor(CColor::CreateRgbColor(0, 0, 1));
    ASSERT_TRUE(pTag2->CreateAppearance(eAnnotAPNormal, nullptr, false));
    EXPECT_NE(pTag2->GetAppearance(eAnnotAPNormal, nullptr).get(), pTagForm);
    EXPECT_EQ(cache.GetCount(), 4);

    CFileAttachmentAnnotation* const pStated = AddAttachment(*doc, 1);
    ASSERT_NE(pStated, nullptr);
    EXPECT_TRUE(pStated->CreateAppearance(eAnnotAPNormal, "On", false));
    EXPECT_EQ(pStated->GetAppearance(eAnnotAPNormal, "On").get(), pPinForm);

    // Without a document nothing is drawn, and the answer is still true.
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    CFileAttachmentAnnotation loose;
    EXPECT_TRUE(loose.CreateAppearance(eAnnotAPNormal, nullptr, false));
    EXPECT_FALSE(loose.GetAppearance(eAnnotAPNormal, nullptr));
    EXPECT_EQ(log.Count("needs its document"), 1);
}

// Attachments PyMuPDF made: pdfdetach lists the same files after our Load, new
// appearances and Store in place (name-tree file included), and after storing the pages'
// annotations into a new document; every entry survives there (qpdf --json), and the
// files' bytes come out the same.
TEST(PdfAnnotationFileAttachment, PeersListTheSameFilesAfterRoundTrips)
{
    if (!vorlex_test::HaveTool("qpdf") || !vorlex_test::HaveTool("pdfdetach") || !HavePython("fitz") ||
        !HavePython("pikepdf"))
        GTEST_SKIP() << "qpdf, pdfdetach, PyMuPDF or pikepdf missing";
    std::string const dir = vorlex_test::NewScratchFolder("attachpeers");
    Fixtures("make " + ShellQuote(dir));
    std::string const original = dir + "/attachments.pdf";
    std::string const before = Detached(original);
    EXPECT_EQ(before, "7 embedded files\nfile0.txt\nfile1.txt\nfile2.txt\nfile3.txt\nfile4.txt\nsecond.bin\ntree.txt\n");

    // In place: every attachment loaded, drawn anew and rewritten.
    std::string const inPlace = dir + "/inplace.pdf";
    vorlex_test::WriteFile(inPlace, vorlex_test::ReadFile(original));
    {
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        CByteStreamPtr const pStream = pdfdoctest::ReadWriteStream(inPlace);
        ASSERT_TRUE(document.Open(pStream.get(), CTextString(), true));
        int nSeen = 0;
        for (int n = 1; n <= document.GetPageCount(); ++n) {
            PDF::CPage const page = document.GetPage(n);
            for (int i = 0; i < page.GetAnnotCount(); ++i) {
                auto* const p = dynamic_cast<CFileAttachmentAnnotation*>(page.GetAnnot(i));
                if (!p)
                    continue;
                ++nSeen;
                EXPECT_TRUE(RUV::IsObjectAddress(p->GetAttachedFile().get()));
                EXPECT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
                p->MarkChanged();
                ASSERT_TRUE(p->Store(&document));
            }
        }
        EXPECT_EQ(nSeen, 6);
        document.SetModified();
        ASSERT_TRUE(document.Close()) << handler.Dump();
    }
    std::string check;
    EXPECT_EQ(pdfdoctest::Status("qpdf --check " + ShellQuote(inPlace), &check), 0) << check;
    EXPECT_EQ(Detached(inPlace), before);

    // Into a new document (the name tree is the catalog's and stays behind).
    std::string const annotOnly = dir + "/annotonly.pdf";
    std::string const stored = dir + "/stored.pdf";
    ASSERT_EQ(annotdrawtest::StoreIntoNewDocument(annotOnly, stored), 12); // with the pop-ups
    EXPECT_EQ(Detached(stored), Detached(annotOnly));
    EXPECT_EQ(Fixtures("entries " + ShellQuote(annotOnly) + " " + ShellQuote(stored)), "annotations 12 same\n");
    EXPECT_EQ(pdfdoctest::Status("qpdf --check " + ShellQuote(stored), &check), 0) << check;
    std::string const saved = dir + "/saved";
    std::string const savedOriginal = dir + "/saved-original";
    RunCommand("mkdir -p " + ShellQuote(saved) + " " + ShellQuote(savedOriginal) + " && pdfdetach -saveall -o " +
               ShellQuote(saved) + " " + ShellQuote(stored) + " && pdfdetach -saveall -o " + ShellQuote(savedOriginal) +
               " " + ShellQuote(annotOnly));
    for (char const* szName : {"file0.txt", "file3.txt", "second.bin"}) {
        std::string const theirs = vorlex_test::ReadFile(savedOriginal + "/" + szName);
        EXPECT_FALSE(theirs.empty()) << szName;
        EXPECT_EQ(vorlex_test::ReadFile(saved + "/" + szName), theirs) << szName;
    }
}

// Our own attachments with files attached by SetAttachedFile: pdfdetach lists them; both
// poppler and mupdf paint every icon only inside its 20 by 20 rectangle, alike; qpdf shows
// equal icons and colours sharing one form object, the faint one wrapping it.
TEST(PdfAnnotationFileAttachment, PeersOnOurAttachments)
{
    if (!vorlex_test::HaveTool("qpdf") || !vorlex_test::HaveTool("pdfdetach") || !vorlex_test::HaveTool("pdftoppm") ||
        !vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "qpdf, pdfdetach, pdftoppm or mutool missing";
    std::string const dir = vorlex_test::NewScratchFolder("attachours");
    std::string const path = dir + "/ours.pdf";
    struct SMade {
        char const* szIcon;
        std::vector<double> colour;
        double dOpacity;
    };
    SMade const made[] = {
        {"PushPin", {}, 1},         {"Graph", {1, 0, 0}, 1}, {"Paperclip", {0, 0, 1}, 1}, {"Tag", {0, 0.6, 0}, 1},
        {"Graph", {1, 0, 0}, 1},    {"Tag", {0, 0.6, 0}, 1}, {"Graph", {1, 0, 0}, 0.5},   {"Paperclip", {0.3}, 1},
        {"Tag", {0, 0, 0, 1}, 1},   {"PushPin", {}, 1},
    };
    std::vector<CRect> rects;
    std::vector<int> forms;
    {
        CNewDocument doc(1, path);
        ASSERT_TRUE(doc.IsOpen());
        for (size_t i = 0; i < std::size(made); ++i) {
            CFileAttachmentAnnotation* const p = AddAttachment(*doc, 1, made[i].szIcon);
            ASSERT_NE(p, nullptr);
            p->SetPosition(RUV::CPoint(60 + 50 * static_cast<double>(i % 5), 700 - 60 * static_cast<double>(i / 5)));
            p->SetColor(Colour(made[i].colour));
            p->SetOpacity(made[i].dOpacity);
            std::string const name = "attached" + std::to_string(i) + ".txt";
            std::string const data = "file " + std::to_string(i) + "\n";
            RUV::CObjectPtr<CEmbeddedFile> const pFile = CEmbeddedFile::Create(
                CByteStreamPtr(new RUV::CMemoryStream(data.data(), static_cast<unsigned long>(data.size()))), nullptr,
                Wide(name.c_str()).data(), -1, nullptr, nullptr, nullptr, nullptr);
            ASSERT_TRUE(p->SetAttachedFile(pFile.get()));
            ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
            ASSERT_TRUE(p->Store(&*doc));
            rects.push_back(p->GetRect());
            forms.push_back(p->GetAppearance(eAnnotAPNormal, nullptr)->GetObjNumber());
        }
        doc->SetModified();
        ASSERT_TRUE(doc->Close()) << doc.Handler().Dump();
    }
    std::string check;
    EXPECT_EQ(pdfdoctest::Status("qpdf --check " + ShellQuote(path), &check), 0) << check;
    std::string expected = "10 embedded files\n";
    std::vector<std::string> names;
    for (size_t i = 0; i < std::size(made); ++i)
        names.push_back("attached" + std::to_string(i) + ".txt");
    std::sort(names.begin(), names.end());
    for (auto const& n : names)
        expected += n + "\n";
    EXPECT_EQ(Detached(path), expected);

    // Rendered at 144 dpi: every painted pixel inside some 20 by 20 rectangle, each
    // rectangle painted, and the two renderers alike.
    annotdrawtest::SImage const poppler = annotdrawtest::Poppler(path, 1, dir + "/poppler");
    annotdrawtest::SImage const mupdf = annotdrawtest::Mutool(path, 1, dir + "/mupdf.ppm");
    ASSERT_GT(poppler.nWidth, 0);
    ASSERT_GT(mupdf.nWidth, 0);
    for (CRect const& r : rects) {
        EXPECT_EQ(r.right - r.left, 20) << Box(r);
        EXPECT_EQ(r.top - r.bottom, 20) << Box(r);
    }
    for (annotdrawtest::SImage const* pImage : {&poppler, &mupdf}) {
        long nOutside = 0;
        for (int y = 0; y < pImage->nHeight; ++y)
            for (int x = 0; x < pImage->nWidth; ++x) {
                if (!pImage->Painted(x, y))
                    continue;
                bool bInside = false;
                for (CRect const& r : rects)
                    bInside = bInside || (x + 1 >= r.left * 2 - 1 && x <= r.right * 2 + 1 &&
                                          y + 1 >= (792 - r.top) * 2 - 1 && y <= (792 - r.bottom) * 2 + 1);
                nOutside += !bInside;
            }
        EXPECT_EQ(nOutside, 0);
        for (CRect const& r : rects) {
            long nPainted = 0;
            for (int y = static_cast<int>((792 - r.top) * 2); y < static_cast<int>((792 - r.bottom) * 2); ++y)
                for (int x = static_cast<int>(r.left * 2); x < static_cast<int>(r.right * 2); ++x)
                    nPainted += pImage->Painted(x, y);
            EXPECT_GT(nPainted, 100) << Box(r);
        }
    }
    double const dOverlap = annotdrawtest::Overlap(poppler, mupdf);
    EXPECT_GE(dOverlap, 0.9);

    // qpdf: the normal appearances by annotation; equal icon and colour the same object.
    std::string const json = RunCommand(
        "qpdf --json " + ShellQuote(path) +
        " | /usr/bin/python3 -c 'import json, sys\n"
        "j = json.load(sys.stdin); o = j[\"qpdf\"][1]\n"
        "page = o[\"obj:\" + j[\"pages\"][0][\"object\"]][\"value\"]\n"
        "for a in page[\"/Annots\"]:\n"
        "    n = o[\"obj:\" + a][\"value\"][\"/AP\"][\"/N\"]\n"
        "    s = o[\"obj:\" + n][\"stream\"][\"dict\"]\n"
        "    x = s.get(\"/Resources\", {}).get(\"/XObject\", {}).get(\"/MWFOForm\", \"-\")\n"
        "    print(\"|\".join([n, x, str(s[\"/BBox\"])]))\n' 2>&1");
    std::vector<std::string> normal;
    std::vector<std::string> wrapped;
    std::stringstream lines(json);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> const parts = Split(line, '|');
        ASSERT_EQ(parts.size(), 3u) << line;
        normal.push_back(parts[0]);
        wrapped.push_back(parts[1]);
        EXPECT_NE(line.find("[0, 0, 20, 20]"), std::string::npos) << line;
    }
    ASSERT_EQ(normal.size(), std::size(made)) << json;
    // Graph red 1 and 4, Tag green 3 and 5, PushPin 0 and 9 share; the faint red graph
    // wraps the red graph's form; every other pair differs.
    EXPECT_EQ(normal[1], normal[4]);
    EXPECT_EQ(normal[3], normal[5]);
    EXPECT_EQ(normal[0], normal[9]);
    EXPECT_EQ(wrapped[6], normal[1]);
    std::set<std::string> const distinct(normal.begin(), normal.end());
    EXPECT_EQ(distinct.size(), 7u);
    EXPECT_EQ(std::to_string(forms[1]) + " 0 R", normal[1]);
}
