// Helpers of the recognition-text and page-import tests: a "fonts.ini" that maps the core
// font names onto fonts-liberation2, an importer writing into memory, recognition results
// built by hand, and TIFF pages written with the library's own TIFF writer.
#pragma once

#include <rudadu/optimize/pdftiffimport.h>
#include <rudadu/syntax/pdflibrary.h>

#include "document/pdfdoc_testutil.h"

#include <libtiff/tifdocument.h>
#include <libtiff/tifocrengine.h>
#include <libtiff/tifocrstructure.h>
#include <libtiff/tifpage.h>

#include <duzuru/core/ruvstream.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace ocrtest {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

inline bool HaveLiberation()
{
    return !vorlex_test::ReadFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf").empty();
}

// The library's installed fonts and font configuration are made on first use and kept:
// dropped when the test's own configuration is set and again when the test ends, so the
// other tests of the process find the configuration they would in a process of their own.
struct CTestFonts {
    CTestFonts() { PDF::CLibrary::GetInstance()->Uninitialize(); }
    ~CTestFonts() { PDF::CLibrary::GetInstance()->Uninitialize(); }
    CTestFonts(CTestFonts const&) = delete;
    CTestFonts& operator=(CTestFonts const&) = delete;
};

// Points PDFFONTDIR at a folder whose "fonts.ini" names the Liberation fonts Arial,
// TimesNewRoman and CourierNew with their styles; without bCoreFonts the file maps
// nothing. In effect until the object that comes back is gone.
[[nodiscard]] inline std::unique_ptr<CTestFonts> UseTestFonts(bool bCoreFonts = true)
{
    std::string const dir = vorlex_test::NewScratchFolder("ocrfonts");
    std::string ini = "[replace]\n";
    if (bCoreFonts) {
        struct {
            char const* szCore;
            char const* szLiberation;
        } const families[] = {{"Arial", "LiberationSans"}, {"TimesNewRoman", "LiberationSerif"},
                              {"CourierNew", "LiberationMono"}};
        for (auto const& f : families) {
            ini += std::string(f.szCore) + "=" + f.szLiberation + "\n";
            ini += std::string(f.szCore) + ",Bold=" + f.szLiberation + "-Bold\n";
            ini += std::string(f.szCore) + ",Italic=" + f.szLiberation + "-Italic\n";
            ini += std::string(f.szCore) + ",BoldItalic=" + f.szLiberation + "-BoldItalic\n";
        }
    }
    vorlex_test::WriteFile(dir + "/fonts.ini", ini);
    setenv("PDFFONTDIR", dir.c_str(), 1);
    return std::make_unique<CTestFonts>();
}

// An importer writing a new document into memory.
struct CImporterDoc {
    vorlex_test::CRecordingHandler handler;
    PDF::CTIFFImporter importer{&handler};
    PDF::CByteStreamPtr pOutput{new RUV::CMemoryStream()};

    CImporterDoc()
    {
        EXPECT_TRUE(importer.Create(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr,
                                    PDF::CString(), false));
    }

    // Closes the document and writes it into the scratch folder; the path.
    std::string Save(std::string const& name)
    {
        EXPECT_TRUE(importer.Close());
        std::string const path = vorlex_test::ScratchPath(name + ".pdf");
        vorlex_test::WriteFile(path, pdfdoctest::Bytes(pOutput.get()));
        return path;
    }
};

inline std::vector<unsigned short> W(std::string const& s)
{
    std::vector<unsigned short> out;
    for (unsigned char c : s)
        out.push_back(c);
    out.push_back(0);
    return out;
}

// A text fragment with a box in pixels.
inline TIFF::COcrTextFragment* Fragment(std::u16string const& text, int l, int t, int r, int b, double dSize,
                                        int nFamily = 1, int nStyles = 0, int nAngle = 0, int nBaseline = -1,
                                        std::u16string const& font = u"Arial")
{
    auto* p = new TIFF::COcrTextFragment();
    p->SetText(reinterpret_cast<unsigned short const*>(text.c_str()));
    p->SetFontName(reinterpret_cast<unsigned short const*>(font.c_str()));
    p->m_nLeft = l;
    p->m_nTop = t;
    p->m_nRight = r;
    p->m_nBottom = b;
    p->m_dFontSize = dSize;
    p->m_eFontFamily = static_cast<TIFF::TPDFOCRFontFamily>(nFamily);
    p->m_eFontStyles = static_cast<TIFF::TPDFOCRFontStyle>(nStyles);
    p->m_nOrientation = nAngle;
    p->m_nBaseline = nBaseline < 0 ? b : nBaseline;
    return p;
}

// A result of one section, one text block and one paragraph holding the fragments, each
// in a word of its own, and the barcodes.
inline void FillResult(TIFF::COCRResult& result, std::vector<TIFF::COcrTextFragment*> const& fragments,
                       std::vector<TIFF::COcrBarcode*> const& barcodes = {})
{
    auto* pSection = new TIFF::COcrPageSection();
    auto* pText = new TIFF::COcrText();
    auto* pParagraph = new TIFF::COcrParagraph();
    for (TIFF::COcrTextFragment* p : fragments) {
        auto* pWord = new TIFF::COcrWord();
        pWord->m_nLeft = p->m_nLeft;
        pWord->m_nTop = p->m_nTop;
        pWord->m_nRight = p->m_nRight;
        pWord->m_nBottom = p->m_nBottom;
        pWord->Append(p);
        pParagraph->Append(pWord);
    }
    pText->Append(pParagraph);
    pSection->Append(pText);
    for (TIFF::COcrBarcode* p : barcodes)
        pSection->Append(p);
    result.Append(pSection);
}

// The XML form of a result, zero-terminated as the recognition driver writes it.
inline RUV::CObjectPtr<RUV::CMemoryStream> ResultXml(TIFF::COCRResult& result, int nWidth, int nHeight, double dRes)
{
    TIFF::COCRImageDescr descr;
    descr.m_nWidth = nWidth;
    descr.m_nHeight = nHeight;
    descr.m_dXResolution = dRes;
    descr.m_dYResolution = dRes;
    RUV::CObjectPtr<RUV::CMemoryStream> pXml(new RUV::CMemoryStream(0UL, 8192UL));
    EXPECT_TRUE(result.SaveToXML(4, pXml.get(), &descr, nullptr, nullptr));
    unsigned char const zero = 0;
    pXml->Write(&zero, 1);
    pXml->Reset();
    return pXml;
}

// One image of a TIFF being written: its shape, samples (rows of whole bytes) and tags.
struct CImageSpec {
    int nWidth = 1;
    int nHeight = 1;
    int nSamples = 1;
    int nBits = 8;
    int nPhotometric = TIFF::eBlackIsZero;
    int nCompression = TIFF::eCompressionNone;
    double dResolution = 300;
    int nOrientation = 0;
    int nSubfileType = 0;
    int aLayer[2] = {0, 0};
    double dX = 0;
    double dY = 0;
    std::string samples;
};

inline void Describe(TIFF::CImage& image, CImageSpec const& spec)
{
    image.SetSize(spec.nWidth, spec.nHeight);
    image.SetSamplesPerPixel(spec.nSamples);
    image.SetBitsPerSample(spec.nBits);
    image.SetPhotometric(spec.nPhotometric);
    image.SetCompression(spec.nCompression);
    image.SetResolution(spec.dResolution, spec.dResolution);
    image.SetOrientation(spec.nOrientation);
    image.SetNewSubfileType(spec.nSubfileType);
    image.SetImageLayer(spec.aLayer[0], spec.aLayer[1]);
    image.SetPosition(spec.dX, spec.dY);
}

// A one-page TIFF file: the page, its sub-images (listed on the page) and its
// recognition result in tag 41202.
inline std::string WriteTiff(CImageSpec const& page, std::vector<CImageSpec> const& subImages = {},
                             RUV::IBasicStream<unsigned char>* pOcrXml = nullptr)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pFile(new RUV::CMemoryStream(0UL, 8192UL));
    {
        RUV::CObjectPtr<TIFF::CDocument> pDocument(new TIFF::CDocument(pFile.get(), nullptr, true));
        EXPECT_TRUE(pDocument->IsValid());
        RUV::CObjectPtr<TIFF::CPage> pPage(pDocument->CreatePage());
        std::vector<RUV::CObjectPtr<TIFF::CImage>> subs;
        for (CImageSpec const& spec : subImages) {
            RUV::CObjectPtr<TIFF::CImage> pSub(new TIFF::CImage(pDocument.get()));
            Describe(*pSub, spec);
            RUV::CObjectPtr<RUV::CMemoryStream> pSamples(
                new RUV::CMemoryStream(spec.samples.data(), static_cast<unsigned long>(spec.samples.size())));
            pSub->SetData(pSamples.get(), true);
            EXPECT_TRUE(pSub->Write());
            subs.push_back(pSub);
        }
        Describe(*pPage, page);
        pPage->SetPageNumber(0, 1);
        if (pOcrXml)
            pPage->SetStream(41202, 2, pOcrXml);
        RUV::CObjectPtr<RUV::CMemoryStream> pSamples(
            new RUV::CMemoryStream(page.samples.data(), static_cast<unsigned long>(page.samples.size())));
        pPage->SetData(pSamples.get(), true);
        for (auto const& p : subs)
            pPage->AddSubImage(p.get());
        EXPECT_TRUE(pPage->Write());
    }
    return pdfdoctest::Bytes(pFile.get());
}

// A TIFF file opened as a document, its first page.
struct CTiffFile {
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<RUV::CMemoryStream> pStream;
    RUV::CObjectPtr<TIFF::CDocument> pDocument;
    TIFF::CPage* pPage = nullptr;

    explicit CTiffFile(std::string const& bytes)
    {
        pStream = new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size()));
        pDocument = new TIFF::CDocument(pStream.get(), &handler, false);
        if (pDocument->IsValid())
            pPage = pDocument->GetPage(1);
    }
};

} // namespace ocrtest
