// Colour spaces against the peers: swatch pages, one square per colour in every kind of
// space, written here and rendered by mutool (gray, RGB and spaces shown through
// DeviceRGB) and by Ghostscript with this library's CMYK, RGB and gray profiles
// (DeviceCMYK, ICC-based, Lab, CalGray, CalRGB and tint spaces over them); the centre
// pixel of each square against ColorToRGB of the same colour in the same space.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/syntax/pdflibrary.h>

#include "document/pdfcolor_testutil.h"

#include <libdoc/doccms.h>

#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;

namespace {

// Side of a square in points. The pages are rendered at 72 dpi, so it is also the side in pixels,
// and the centre lies 12 pixels from the edges.
constexpr int c_nCell = 24;
constexpr int c_nColumns = 10;
std::string const c_iccDir = "/usr/share/color/icc/";

// A missing profile is reported as a failure, but the test goes on with an empty string.
std::string Profile(std::string const& name)
{
    std::string const bytes = vorlex_test::ReadFile(c_iccDir + name);
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

// Fixed notation, since PDF numbers have no exponent form. Compare sends its colours through here
// as well, so both sides work with the same four decimals.
std::string Number(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4f", v);
    return buffer;
}

// A page of squares: each square one colour of one of the sheet's colour spaces.
class CSwatchSheet {
public:
    // A further object of the file (profiles, functions); its number.
    int AddObject(std::string const& text)
    {
        // Objects are numbered by position: the first one added is 5, the next 6. Nothing may be
        // inserted or removed later, because definitions already contain these numbers.
        m_objects.push_back(text);
        return c_nFirstObject + static_cast<int>(m_objects.size()) - 1;
    }
    // A colour space (an object of the file); its index.
    int AddSpace(std::string const& definition)
    {
        // The result is an index into m_spaces and also the number in the resource name /CS0, /CS1
        // and so on. It is not the object number.
        m_spaces.push_back(AddObject(definition));
        return static_cast<int>(m_spaces.size()) - 1;
    }
    void Add(int iSpace, std::vector<std::vector<double>> const& colours)
    {
        // Drawn and compared alike: the same space and colour fill both halves of the item.
        for (auto const& colour : colours)
            m_items.push_back({iSpace, colour, iSpace, colour, true});
    }
    // A square drawn in one colour and compared with another colour of another space.
    void AddAs(int iDrawSpace, std::vector<double> const& drawn, int iSpace, std::vector<double> const& colour)
    {
        m_items.push_back({iDrawSpace, drawn, iSpace, colour, true});
    }
    // A square drawn and not compared.
    void AddUnchecked(int iSpace, std::vector<double> const& colour)
    {
        // The square still takes a cell, so the ones after it keep the positions that Compare
        // works out from the item index.
        m_items.push_back({iSpace, colour, iSpace, colour, false});
    }

    // Lays the squares out row by row from the top left, in the order they were added, and returns
    // the path of the file. Compare repeats the same layout, so a change to one has to be made in
    // the other.
    std::string Write(std::string const& name) const
    {
        // Rounds up to whole rows: 7 squares need (7 + 9) / 10 = 1 row, 11 need 2.
        int const nRows = (static_cast<int>(m_items.size()) + c_nColumns - 1) / c_nColumns;
        int const nWidth = c_nColumns * c_nCell, nHeight = nRows * c_nCell;
        std::ostringstream content;
        for (size_t i = 0; i < m_items.size(); ++i) {
            int const x = static_cast<int>(i % c_nColumns) * c_nCell;
            // PDF counts y from the bottom edge. With two rows the page is 48 high, the first row
            // starts at y = 24 and the second at 0.
            int const y = nHeight - (static_cast<int>(i / c_nColumns) + 1) * c_nCell;
            // cs selects the space and has to come before scn, whose operands are read as
            // components of the current space.
            content << "/CS" << m_items[i].iDrawSpace << " cs";
            for (double v : m_items[i].drawn)
                content << " " << Number(v);
            content << " scn " << x << " " << y << " " << c_nCell << " " << c_nCell << " re f\n";
        }
        std::string resources = "<< /ColorSpace << ";
        for (size_t i = 0; i < m_spaces.size(); ++i)
            resources += "/CS" + std::to_string(i) + " " + std::to_string(m_spaces[i]) + " 0 R ";
        resources += ">> >>";
        // These four are objects 1 to 4, and their order has to fit the references 2 0 R, 3 0 R
        // and 4 0 R in them. c_nFirstObject is the number that follows.
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(nWidth) + " " + std::to_string(nHeight) +
                "] /Resources " + resources + " /Contents 4 0 R >>",
            pdfcolortest::Stream("", content.str()),
        };
        objects.insert(objects.end(), m_objects.begin(), m_objects.end());
        std::string const path = vorlex_test::ScratchPath(name);
        vorlex_test::WriteFile(path, pdfdoctest::MakePdf(objects, "1.7"));
        return path;
    }

    // Every square's colour through ColorToRGB against the rendered pixel.
    void Compare(std::string const& path, pdfcolortest::CImage const& image, int nTolerance,
                 std::string const& peer) const
    {
        ASSERT_FALSE(image.Empty()) << peer << " rendered nothing";
        vorlex_test::CRecordingHandler handler;
        CDocument document(&handler);
        // Opens the very file the peer rendered, so the spaces are read from the same definitions
        // on both sides.
        ASSERT_TRUE(document.Open(pdfdoctest::ReadStream(path).get(), CTextString(), false));
        int nWorst = 0;
        int nCompared = 0;
        for (size_t i = 0; i < m_items.size(); ++i) {
            Item const& item = m_items[i];
            // Only the comparison is skipped; i still advances, so the later squares are looked up
            // in their own cells.
            if (!item.bCheck)
                continue;
            ++nCompared;
            // The object number leads to the space in the opened document and, less
            // c_nFirstObject, to its text in m_objects for the messages.
            int const nObject = m_spaces[static_cast<size_t>(item.iSpace)];
            PDF::CColorSpace* pSpace = PDF::CColorSpace::Create(&document, document.GetFile()->GetObject(nObject, 0));
            ASSERT_NE(pSpace, nullptr) << m_objects[static_cast<size_t>(nObject - c_nFirstObject)].substr(0, 80);
            DOC::CColor color;
            color.m_nCount = static_cast<int>(item.colour.size());
            // Rounded by way of the text written on the page: a third would be 0.3333 here too,
            // not the full double.
            for (size_t k = 0; k < item.colour.size(); ++k)
                color.m_aComponents[k] = std::stod(Number(item.colour[k]));
            double rgb[3];
            ASSERT_TRUE(pSpace->ColorToRGB(color, rgb)) << "space " << item.iSpace;
            // Image rows are counted from the top, so y is not turned round as it is in Write.
            // Item 12 is in column 2 of row 1, with its centre at x = 60, y = 36.
            int const x = static_cast<int>(i % c_nColumns) * c_nCell + c_nCell / 2;
            int const y = static_cast<int>(i / c_nColumns) * c_nCell + c_nCell / 2;
            unsigned char const* pPixel = image.At(x, y);
            std::string colour;
            for (double v : item.colour)
                colour += Number(v) + " ";
            for (int k = 0; k < 3; ++k) {
                // Rounded to the nearest step, so 0.5 becomes 128. The tolerance is in these steps
                // of 1/255 and applies to each channel by itself.
                int const ours = static_cast<int>(std::lround(rgb[k] * 255.0));
                int const diff = std::abs(ours - pPixel[k]);
                nWorst = std::max(nWorst, diff);
                EXPECT_LE(diff, nTolerance)
                    << peer << ": space " << item.iSpace << " ("
                    << m_objects[static_cast<size_t>(nObject - c_nFirstObject)].substr(0, 60) << ") colour " << colour
                    << "channel " << k << ": ours " << ours << ", peer " << int(pPixel[k]);
            }
        }
        // Printed on success as well, which shows how much of the tolerance is used up.
        std::printf("%s: %d swatches, largest difference %d/255\n", peer.c_str(), nCompared, nWorst);
    }

private:
    // Must stay one above the number of fixed objects in Write, or the references in the added
    // definitions would point to the wrong objects.
    static constexpr int c_nFirstObject = 5;
    // What is painted and what is computed are held apart, so that a square can stand in for a
    // colour of another space. The aggregate initialisers in the Add methods rely on this field
    // order.
    struct Item {
        int iDrawSpace;
        std::vector<double> drawn;
        int iSpace;
        std::vector<double> colour;
        bool bCheck;
    };
    std::vector<std::string> m_objects;
    // Object numbers, indexed by what AddSpace returned.
    std::vector<int> m_spaces;
    std::vector<Item> m_items;
};

// The library's own profiles, written for Ghostscript.
std::string LibraryProfiles()
{
    // Filled by the first call; later calls in the same process return the same options and do not
    // write the files again.
    static std::string options;
    if (!options.empty())
        return options;
    CLibrary* pLibrary = CLibrary::GetInstance();
    // Takes the writing method as a member pointer, so the three profiles share the handling of
    // path and stream.
    auto const Write = [&](char const* szName, bool (CLibrary::*pWrite)(RUV::IBasicStream<unsigned char>*)) {
        std::string const path = vorlex_test::ScratchPath(szName);
        // Removes the file of an earlier run first, so that a profile Ghostscript reads comes from
        // this one.
        std::remove(path.c_str());
        RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
        EXPECT_TRUE((pLibrary->*pWrite)(pFile.get())) << szName;
        pFile = nullptr;
        return path;
    };
    std::string const cmyk = Write("vorlex-cmyk.icc", &CLibrary::WriteCMYKProfile);
    std::string const rgb = Write("vorlex-srgb.icc", &CLibrary::WritesRGBProfile);
    std::string const gray = Write("vorlex-gray.icc", &CLibrary::WriteGrayProfile);
    // The RGB profile serves as both input default and output profile, so the rendered pixels are
    // in the RGB space that this library writes out as its own.
    options = "-sDefaultCMYKProfile=" + vorlex_test::ShellQuote(cmyk) + " -sDefaultRGBProfile=" +
              vorlex_test::ShellQuote(rgb) + " -sOutputICCProfile=" + vorlex_test::ShellQuote(rgb) +
              " -sDefaultGrayProfile=" + vorlex_test::ShellQuote(gray);
    return options;
}

std::vector<std::vector<double>> Tints()
{
    // Quarter steps fall exactly on the five samples of the type 0 functions, the others between
    // two of them. 0.63 lies just past the bound at 0.6 of the type 3 functions. Both ends are
    // included.
    return {{0}, {0.1}, {0.25}, {0.4}, {0.5}, {0.63}, {0.75}, {0.9}, {1}};
}

// The four tint-transform types from one input into three or four outputs over [0 1];
// moderate ones keep their outputs inside the gamut of the output profile, where a
// difference of one input step changes the output by less than one step.
void AddTintFunctions(CSwatchSheet& sheet, std::vector<int>& functions, int nOutputs, bool bModerate)
{
    // Any count other than 3 is treated as four outputs. The type 0 and type 4 functions need this
    // array, as it tells how many outputs they have.
    std::string const range = nOutputs == 3 ? "[0 1 0 1 0 1]" : "[0 1 0 1 0 1 0 1]";
    // Tint 0 is white in the stronger RGB set and no ink in both CMYK sets; the moderate RGB set
    // starts at a light gray instead.
    std::string const c0 = nOutputs == 3 ? (bModerate ? "[0.8 0.8 0.7]" : "[1 1 1]") : "[0 0 0 0]";
    std::string const c1 = nOutputs == 3 ? (bModerate ? "[0.3 0.5 0.6]" : "[0.2 0.5 0.9]")
                                         : (bModerate ? "[0.1 0.5 0.3 0.2]" : "[0.1 0.7 0.3 0.2]");
    // Type 2.
    functions.push_back(sheet.AddObject("<< /FunctionType 2 /Domain [0 1] /C0 " + c0 + " /C1 " + c1 + " /N 1.6 >>"));
    // Type 0, five samples per output.
    std::string samples;
    // All outputs of one sample stand together, so k is the inner loop. Moderate samples stay
    // within 40 to 149. The others use the whole byte and may jump: the third output goes from 247
    // at i = 1 to 44 at i = 2.
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < nOutputs; ++k)
            samples += static_cast<char>(bModerate ? 40 + (i * 31 + k * 47) % 110 : (i * 53 + k * 97) % 256);
    functions.push_back(sheet.AddObject(pdfcolortest::Stream(
        "/FunctionType 0 /Domain [0 1] /Range " + range + " /Size [5] /BitsPerSample 8", samples)));
    // Type 3 of two type 2 pieces.
    functions.push_back(sheet.AddObject(
        "<< /FunctionType 3 /Domain [0 1] /Functions [<< /FunctionType 2 /Domain [0 1] /C0 " + c0 + " /C1 " + c1 +
        " /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 " + c1 + " /C1 " + c0 +
        " /N 2 >>] /Bounds [0.6] /Encode [0 1 0 1] >>"));
    // Type 4.
    std::string program;
    // Each program has to leave exactly nOutputs values on the stack. The stronger RGB one gives
    // x/2, 1 - x and x squared, so 0.4 becomes 0.2, 0.6, 0.16. The stronger CMYK one gives 0.8x,
    // 0.3x, x squared and 0.1x.
    if (nOutputs == 3)
        program = bModerate ? "{ dup 0.5 mul 0.2 add exch dup 0.6 exch 0.4 mul sub exch dup mul 0.5 mul 0.2 add }"
                            : "{ dup 0.5 mul exch dup 1 exch sub exch dup mul }";
    else
        program = bModerate ? "{ dup 0.4 mul exch dup 0.3 mul exch dup dup mul 0.4 mul exch 0.1 mul }"
                            : "{ dup 0.8 mul exch dup 0.3 mul exch dup dup mul exch 0.1 mul }";
    functions.push_back(sheet.AddObject(
        pdfcolortest::Stream("/FunctionType 4 /Domain [0 1] /Range " + range, program)));
}

} // namespace

TEST(PdfColorPeers, GrayRGBAndSpacesOverDeviceRGBAgainstMutool)
{
    if (!vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "mutool missing";
    CSwatchSheet sheet;
    int const gray = sheet.AddSpace("/DeviceGray");
    sheet.Add(gray, {{0}, {0.2}, {0.4}, {0.5}, {0.6}, {0.8}, {1}});
    int const rgb = sheet.AddSpace("/DeviceRGB");
    sheet.Add(rgb, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.2, 0.4, 0.6}, {0.9, 0.7, 0.1}, {0.5, 0.5, 0.5}, {1, 1, 1}});
    // Four entries of three bytes for the indices 0 to 3; white space inside a hex string is
    // ignored.
    int const indexed = sheet.AddSpace("[/Indexed /DeviceRGB 3 <FF0000 00FF80 2040C0 FFFFFF>]");
    sheet.Add(indexed, {{0}, {1}, {2}, {3}});
    // The table as a stream this time: six bytes for two RGB entries. The length is passed
    // explicitly because the data is binary.
    int const lookup = sheet.AddObject(pdfcolortest::Stream("", std::string("\x10\x80\xF0\xC0\x40\x20", 6)));
    int const indexedStream = sheet.AddSpace("[/Indexed /DeviceRGB 1 " + std::to_string(lookup) + " 0 R]");
    sheet.Add(indexedStream, {{0}, {1}});
    // A gray base takes one byte per entry, so three bytes cover the indices 0 to 2.
    int const indexedGray = sheet.AddSpace("[/Indexed /DeviceGray 2 <0080FF>]");
    sheet.Add(indexedGray, {{0}, {1}, {2}});

    std::vector<int> functions;
    AddTintFunctions(sheet, functions, 3, false);
    for (int f : functions) {
        // The function's object number is part of the name, so that every one of these spaces has
        // a colorant of its own.
        int const s = sheet.AddSpace("[/Separation /Spot" + std::to_string(f) + " /DeviceRGB " + std::to_string(f) + " 0 R]");
        sheet.Add(s, Tints());
    }
    int const sepGray =
        sheet.AddSpace("[/Separation /Ink /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0.1] /N 1 >>]");
    sheet.Add(sepGray, Tints());
    // For inputs a and b the program leaves ab, 1 - b and a/2: 0.3 and 0.7 give 0.21, 0.3, 0.15.
    int const dn4 = sheet.AddObject(pdfcolortest::Stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]",
                                                         "{ 2 copy mul 3 1 roll 1 exch sub exch 0.5 mul }"));
    int const deviceN4 = sheet.AddSpace("[/DeviceN [/A /B] /DeviceRGB " + std::to_string(dn4) + " 0 R]");
    sheet.Add(deviceN4, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.3, 0.7}, {0.5, 0.5}});
    std::string samples;
    // The first input varies fastest in a sampled function, so i belongs to /A and j to /B. The
    // colour 0.25, 0.75 falls halfway between samples in both directions and gives about 63.5,
    // 190.5, 135 in bytes.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            samples += static_cast<char>(i * 127);
            samples += static_cast<char>(j * 127);
            samples += static_cast<char>(255 - i * 60 - j * 60);
        }
    int const dn0 = sheet.AddObject(pdfcolortest::Stream(
        "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Size [3 3] /BitsPerSample 8", samples));
    int const deviceN0 = sheet.AddSpace("[/DeviceN [/A /B] /DeviceRGB " + std::to_string(dn0) + " 0 R]");
    sheet.Add(deviceN0, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.25, 0.75}, {0.5, 0.5}});
    // No square uses this space; it is only listed in the page's resources.
    int const pattern = sheet.AddSpace("[/Pattern /DeviceRGB]");
    (void)pattern;

    std::string const path = sheet.Write("swatch-mutool.pdf");
    // Without spot rendering: spots through their tint transforms, not blended from
    // their full-strength colour.
    sheet.Compare(path, pdfcolortest::RenderMutool(path, 72, "-O 0"), 2, "mutool");
}

TEST(PdfColorPeers, CMYKICCAndCIESpacesAgainstGhostscript)
{
    if (!vorlex_test::HaveTool("gs"))
        GTEST_SKIP() << "gs missing";
    CSwatchSheet sheet;
    int const cmyk = sheet.AddSpace("/DeviceCMYK");
    sheet.Add(cmyk, {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0.2, 0.4, 0.6, 0.1},
                     {0.7, 0.1, 0.3, 0.4}, {1, 1, 1, 1}, {0.5, 0.5, 0.5, 0.5}});

    struct {
        char const* szProfile;
        int nComponents;
    } const profiles[] = {
        {"sRGB.icc", 3},
        {"compatibleWithAdobeRGB1998.icc", 3},
        {"LStar-RGB.icc", 3},
        {"ghostscript/rommrgb.icc", 3},
        {"ghostscript/default_cmyk.icc", 4},
        {"ghostscript/ps_cmyk.icc", 4},
        {"Gray.icc", 1},
        {"ghostscript/sgray.icc", 1},
    };
    // Holds the object numbers of the profile streams, not indices of spaces. The fixed indices 1,
    // 4 and 5 further down pick entries by their position in the table above, so reordering it
    // changes the alternates.
    std::vector<int> iccSpaces;
    for (auto const& profile : profiles) {
        // The count goes into the stream as /N and also chooses the colours below, so it has to
        // agree with the profile itself.
        int const stream = sheet.AddObject(
            pdfcolortest::Stream("/N " + std::to_string(profile.nComponents), Profile(profile.szProfile)));
        int const s = sheet.AddSpace("[/ICCBased " + std::to_string(stream) + " 0 R]");
        iccSpaces.push_back(stream);
        if (profile.nComponents == 3)
            sheet.Add(s, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.2, 0.4, 0.6}, {0.9, 0.7, 0.1}, {0.5, 0.5, 0.5}, {1, 1, 1}});
        else if (profile.nComponents == 4)
            sheet.Add(s, {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0.2, 0.4, 0.6, 0.1},
                          {0.7, 0.1, 0.3, 0.4}});
        else
            sheet.Add(s, {{0}, {0.25}, {0.5}, {0.75}, {1}});
    }

    // Ghostscript 10.00 paints every colour of the first Lab space a page uses black; a
    // first square that is not compared takes that.
    sheet.AddUnchecked(sheet.AddSpace("[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-99 99 -99 99] >>]"), {50, 0, 0});
    // Squares are painted in the order they are added, so this loop has to stay behind the
    // unchecked one. Without /Range the limits of a and b are -100 to 100; the colours used here
    // fit both ranges.
    for (std::string const white : {"[0.9642 1 0.8249]", "[0.9505 1 1.089]", "[0.9807 1 1.1822]"}) {
        int const lab = sheet.AddSpace("[/Lab << /WhitePoint " + white + " >>]");
        sheet.Add(lab, {{50, 0, 0}, {100, 0, 0}, {0, 0, 0}, {60, 40, -30}, {30, -20, 50}, {75, 60, 60}, {45, -70, -10}});
        int const labRange = sheet.AddSpace("[/Lab << /WhitePoint " + white + " /Range [-128 127 -128 127] >>]");
        sheet.Add(labRange, {{50, 0, 0}, {70, 100, -60}, {20, -100, 90}});
    }
    // The gamma applies to the component: 0.5 to the power 1.8 is about 0.287 of the white's
    // luminance.
    int const calGray = sheet.AddSpace("[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 1.8 >>]");
    sheet.Add(calGray, {{0}, {0.25}, {0.5}, {0.75}, {1}});
    int const calGrayD50 = sheet.AddSpace("[/CalGray << /WhitePoint [0.9642 1 0.8249] /Gamma 2.2 >>]");
    sheet.Add(calGrayD50, {{0.1}, {0.5}, {0.9}});
    // CalRGB with the D50 white: the module adapts other white points by scaling XYZ,
    // Ghostscript with the Bradford transform, which a comparison would measure instead.
    int const calRGB = sheet.AddSpace(
        "[/CalRGB << /WhitePoint [0.9642 1 0.8249] /Gamma [2.2 2.2 2.2] /Matrix [0.4361 0.2225 0.0139 0.3851 0.7169 "
        "0.0971 0.1431 0.0606 0.7142] >>]");
    // The three columns of the matrix add up to about 0.9643, 1, 0.8252, so 1, 1, 1 comes out
    // practically as the white point.
    sheet.Add(calRGB, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.2, 0.4, 0.6}, {0.5, 0.5, 0.5}, {1, 1, 1}});
    int const calRGB18 = sheet.AddSpace(
        "[/CalRGB << /WhitePoint [0.9642 1 0.8249] /Gamma [1.8 1.8 1.8] /Matrix [0.4497 0.2446 0.0252 0.3163 0.6720 "
        "0.1412 0.1845 0.0833 0.7230] >>]");
    sheet.Add(calRGB18, {{0.9, 0.1, 0.2}, {0.3, 0.8, 0.4}, {0.2, 0.4, 0.6}, {0.5, 0.5, 0.5}});
    // Gamma and matrix take their defaults, 1 and the identity, so the components are X, Y and Z
    // themselves.
    int const calRGBLinear = sheet.AddSpace("[/CalRGB << /WhitePoint [0.9642 1 0.8249] >>]");
    sheet.Add(calRGBLinear, {{0.5, 0.5, 0.5}, {0.6, 0.4, 0.3}});

    // Tint spaces over DeviceCMYK and over ICC alternates.
    std::vector<int> cmykFunctions, iccCMYKFunctions, rgbFunctions;
    // Each call appends four functions, so the three loops below add 12 spaces with nine squares
    // each.
    AddTintFunctions(sheet, cmykFunctions, 4, false);
    AddTintFunctions(sheet, iccCMYKFunctions, 4, true);
    AddTintFunctions(sheet, rgbFunctions, 3, true);
    for (int f : cmykFunctions)
        sheet.Add(sheet.AddSpace("[/Separation /Spot /DeviceCMYK " + std::to_string(f) + " 0 R]"), Tints());
    for (int f : iccCMYKFunctions)
        sheet.Add(sheet.AddSpace("[/Separation /Spot [/ICCBased " + std::to_string(iccSpaces[5]) + " 0 R] " +
                                 std::to_string(f) + " 0 R]"),
                  Tints());
    for (int f : rgbFunctions)
        sheet.Add(sheet.AddSpace("[/Separation /Spot [/ICCBased " + std::to_string(iccSpaces[1]) + " 0 R] " +
                                 std::to_string(f) + " 0 R]"),
                  Tints());
    // Tint 0.3 is compared with a square painted 0 0 0 0.3 in DeviceCMYK, not with the one its own
    // definition would paint.
    int const all = sheet.AddSpace("[/Separation /All /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>]");
    // Ghostscript paints All as gray on an RGB page; the space is black ink of
    // DeviceCMYK, which is what the square shows.
    for (double t : {0.0, 0.3, 0.7, 1.0})
        sheet.AddAs(cmyk, {0, 0, 0, t}, all, {t});
    // Inputs a and b become ab/2, a, b and a constant 0.2 of black, so even 0, 0 is not paper
    // white; 0.3, 0.7 gives 0.105, 0.3, 0.7, 0.2.
    int const dn = sheet.AddObject(pdfcolortest::Stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
                                                        "{ 2 copy mul 0.5 mul 3 1 roll 0.2 }"));
    sheet.Add(sheet.AddSpace("[/DeviceN [/A /B] /DeviceCMYK " + std::to_string(dn) + " 0 R]"),
              {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.3, 0.7}});
    // The same function over a CMYK profile, so that only the alternate space differs from the
    // squares before.
    sheet.Add(sheet.AddSpace("[/DeviceN [/A /B] [/ICCBased " + std::to_string(iccSpaces[4]) + " 0 R] " +
                             std::to_string(dn) + " 0 R]"),
              {{0, 0}, {1, 0}, {0.3, 0.7}});
    // NChannel: Cyan is the process colorant, Orange a spot whose Separation adds
    // magenta and yellow; the tint transform gives what the mixing gives, so that a
    // peer evaluating it shows the same colour.
    int const orange = sheet.AddObject(
        "[/Separation /Orange /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.5 1 0] /N 1 >>]");
    // Leaves the first input as cyan, half the second as magenta, the second as yellow and no
    // black: 0.2, 0.9 becomes 0.2, 0.45, 0.9, 0. This has to stay in step with the /C1 of Orange,
    // 0 0.5 1 0.
    int const nTint = sheet.AddObject(pdfcolortest::Stream(
        "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ dup 0.5 mul exch 0 }"));
    sheet.Add(sheet.AddSpace("[/DeviceN [/Cyan /Orange] /DeviceCMYK " + std::to_string(nTint) +
                             " 0 R << /Subtype /NChannel /Colorants << /Orange " + std::to_string(orange) +
                             " 0 R >> >>]"),
              {{0, 0}, {1, 0}, {0, 1}, {0.5, 0.5}, {0.2, 0.9}});

    std::string const path = sheet.Write("swatch-gs.pdf");
    // The profile options make Ghostscript convert with this library's own profiles; with its
    // built-in ones the pixels would also show the difference between the profiles. Up to 4 steps
    // are accepted here, against 2 for mutool.
    sheet.Compare(path, pdfcolortest::RenderGhostscript(path, 72, LibraryProfiles()), 4, "gs");
}
