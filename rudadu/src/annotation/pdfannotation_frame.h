// The appearance frame of lines, polygons, polylines and ink: a form over the annotation's
// rectangle moved to the origin, its content Flate-encoded and written with 6 significant
// digits, colours in the device colour space of their component count, the opacity
// wrapper when the markup opacity is not 1, and the form set for the key and state asked
// for. Also the parts that the fixed-size icons of notes and file attachments share: their
// paths, their cache keys and their appearance shared through the document's cache.
// Private to the annotation area.
#pragma once

#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/syntax/pdfobject.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace PDF {

class CBaseAnnotBorder;
class CColor;
class CColorSpace;
class CDocument;
class CMarkupAnnotation;
class CName;
class CString;

// The device colour space of a colour of nCount components: 1 gray, 3 RGB, 4 CMYK, from
// the creator when the document is one (so that it suits its compliance), else the
// document's own. Null for any other count and without a document.
CColorSpace* AnnotDeviceColorSpace(CDocument* pDocument, int nCount);
// The fill space of an interior colour, as for any colour: a count of 2 or more than 4
// has none (a gray space would take operands it cannot use), so such a colour fills
// nothing.
CColorSpace* AnnotInteriorColorSpace(CDocument* pDocument, int nCount);

// The bytes of a rich-text entry: a string's, or a stream's decoded data cut at 16 MiB
// (logged); false for anything else.
bool ReadRichText(CObjectPtr const& pValue, CString& out);

// Where the content of a new appearance form is written, Flate encoded at zlib's default
// level as it comes, the compressor told the content is short so that it starts with
// zlib's small state instead of clearing its large one for every form. Releasing the
// stream completes the content. Empty when no encoder could be made.
CByteStreamPtr AppearanceWriter(CObjectPtr const& pForm);

// A path step of an icon: "m" and "l" take two numbers, "c" six, "h" none.
struct SIconStep {
    char cOp;
    double a[6];
};

// Traces the steps into the generator; a step of any other letter is passed over.
void TraceIcon(CContentGeneratorEx& g, SIconStep const* pSteps, size_t nSteps);

template <size_t N>
void TraceIcon(CContentGeneratorEx& g, SIconStep const (&steps)[N])
{
    TraceIcon(g, steps, N);
}

// A new form over (0, 0, width, height) drawn by draw, with its own resources, Flate
// encoded and written with 6 significant digits; every graphics parameter it sets is
// written, as the form is drawn wherever a viewer puts it. Empty when it could not be made.
CObjectPtr DrawIconForm(CDocument* pDocument, double dWidth, double dHeight,
                        std::function<void(CContentGeneratorEx&)> const& draw);

// The key of an icon in the document's appearance cache: the prefix, each component in
// C's fixed-point form followed by "_", then the icon name. A huge component is written
// in full, so that no two colours share a cut key.
std::string IconCacheKey(char const* szPrefix, CColor const& color, CName const& icon);

// Sets the normal appearance for the state to the icon form cached under the key, made by
// makeForm and entered in the cache when it has none. An opacity other than 1 gets this
// annotation's own wrapper; the shared form stays without one. The rectangle (the
// annotation's) then takes the box's size, keeping its upper-left corner, as no change of
// its own. Failures are logged naming the annotation as szWhat, and set nothing. Only with
// a document that has a file.
void SetSharedIconAppearance(CMarkupAnnotation& annotation, CRect& rect, std::string const& key, char const* szState,
                             char const* szWhat, std::function<CObjectPtr()> const& makeForm);

// Maps the whole pairs of the points by the matrix in place (a last number without its
// partner stays as it is). The box of the mapped points, NaN coordinates passed over; with
// no point mapped (no pairs, or only NaNs) its left is above its right.
RUV::CRect MapPointPairs(RUV::CBasicArray<double>& a, RUV::CTransformMatrix const& matrix);

class CAnnotAppearanceFrame {
public:
    // A new form over (0, 0, width, height) of the annotation's rectangle in its document,
    // with a new resources dictionary and a generator writing 6 significant digits into
    // the form's Flate encoder. Not open without a document or when the form cannot be made.
    explicit CAnnotAppearanceFrame(CMarkupAnnotation& annotation);
    // An unfinished frame sets nothing.
    ~CAnnotAppearanceFrame();
    CAnnotAppearanceFrame(CAnnotAppearanceFrame const&) = delete;
    CAnnotAppearanceFrame& operator=(CAnnotAppearanceFrame const&) = delete;

    bool IsOpen() const noexcept { return m_generator.has_value(); }
    // Only while open.
    CContentGeneratorEx& Generator() noexcept { return *m_generator; }
    // What turns page points into form points: minus the rectangle's left and bottom.
    double OffsetX() const noexcept { return m_dOffsetX; }
    double OffsetY() const noexcept { return m_dOffsetY; }

    // Sets the stroke colour space and colour when the colour has 1, 3 or 4 components and
    // its space can be made; whether it did.
    bool SetStrokeColor(CColor const& color);
    // Sets the fill colour space of the interior colour (its colour is left to the caller
    // or the line-ending drawing); whether the colour has components and a space.
    bool SetInteriorColorSpace(CColor const& interior);
    // Sets the fill colour space and the fill colour; whether it did.
    bool SetFillColor(CColor const& interior);
    // The line width as stored and, for a dashed border, its dashes with phase 0.
    void SetLineStyle(CBaseAnnotBorder const& border);

    // Ends the content, sets the form's Resources, wraps it for the opacity when that is
    // not exactly 1, and sets it as the appearance for the key and state. False (nothing
    // set) when the frame is not open or the content could not be finished.
    bool Finish(int nKey, char const* szState);

private:
    CMarkupAnnotation& m_annotation;
    CDocument* m_pDocument = nullptr;
    CObjectPtr m_pForm;
    CObjectPtr m_pResources;
    CByteStreamPtr m_pWriter;
    std::optional<CContentGeneratorEx> m_generator;
    double m_dOffsetX = 0;
    double m_dOffsetY = 0;
};

} // namespace PDF
