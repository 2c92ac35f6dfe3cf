// The value-like view of one page dictionary.
//
// A page answers its attributes with inheritance through the page tree ("Resources",
// "MediaBox", "CropBox" and "Rotate" inherit; the bleed, trim and art boxes are the
// page's own), its five boxes, its rotation, its content as one decoded stream, its
// resources, group and page-piece data; it adds content before or after the existing
// content; it converts rectangles and points between user space and the rotated space in
// which the page is shown; and it reaches its annotations, page number and unloading
// through the page object of the same page (pdfpageobject.h), which the document makes.
//
// The page dictionary's user data holds the document that loaded it. An empty page
// answers reading operations with an empty pointer, 0, false or the default box, and
// ignores writes.
#pragma once

#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfsemanticobject.h>
#include <rudadu/document/pdfvaluetypes.h>

namespace PDF {

class CAnnotation;
class CDocument;
class CGraphics;
class CPage_new;

class CPage : public CTypedObject {
public:
    // Inheritance walks stop after this many levels (or at a node met before).
    static constexpr int c_nMaxInheritDepth = 512;

    CPage() noexcept = default;
    CPage(CObjectPtr const& pPage) : CTypedObject(pPage) {}
    // A copy shares the content stream.
    CPage(CPage const& other) = default;
    CPage& operator=(CPage const& other) = default;
    // Binds another dictionary; the content stream is dropped.
    CPage& operator=(CObjectPtr const& pPage);
    ~CPage() override;

    // US Letter (0, 0, 612, 792).
    static CRect const& GetDefaultMediaBox();

    // The value under the key of the node or of the nearest node up its "Parent" chain;
    // empty when none has it or the chain loops.
    static CObjectPtr GetAttribute(CObjectPtr const& pNode, char const* szKey);
    CObjectPtr GetAttribute(char const* szKey) const { return GetAttribute(*this, szKey); }

    // The inherited "Rotate" as stored (a real truncates), 0 without one.
    int GetRotate() const;
    void SetRotate(int nRotate);

    // The inherited media box when it is an array of four; else the default. True.
    bool GetMediaBox(CRect& box) const;
    // The inherited crop box (an array of four) clipped to the media box, else the media
    // box. A crop box outside the media box gives an empty box on the media box's edge.
    bool GetCropBox(CRect& box) const;
    // The page's own box when it has one (read as a rectangle), else the crop box. True.
    bool GetBleedBox(CRect& box) const;
    bool GetTrimBox(CRect& box) const;
    bool GetArtBox(CRect& box) const;
    void SetMediaBox(CRect const& box);
    // Sets the crop box and widens the page's own media box to cover it.
    void SetCropBox(CRect const& box);
    void SetBleedBox(CRect const& box);
    void SetTrimBox(CRect const& box);
    void SetArtBox(CRect const& box);

    // The page's own "Group"; setting "Group" and "Thumb".
    CObjectPtr GetGroup() const;
    void SetGroup(CObjectPtr const& pGroup);
    void SetThumb(CObjectPtr const& pThumb);

    // The inherited resources, or empty.
    CObjectPtr GetResources() const;
    // The inherited resources (possibly shared with other pages), else a new direct
    // dictionary set as the page's own.
    CObjectPtr CreateResources();
    bool SetResources(CObjectPtr const& pResources);

    // The page's own "Contents" as stored.
    CObjectPtr GetContents() const;
    // The decoded data of a content stream, or of an array of them (nested arrays
    // included) read as one with a space between parts; empty for anything else.
    static CByteStreamPtr GetContent(CObjectPtr const& pContents);
    // The page's content, built once and kept until the content changes here.
    CByteStreamPtr GetContent();
    // New content before the existing content (nothing on a page without content).
    bool AddHeader(TByteStream* pContent);
    // New content after the existing content, compressed (at the Flate level, see
    // CFilter::CreateEncodeFilter) and written at once.
    bool AddContent(TByteStream* pContent, int iLevel = -1);
    // A drawing model over the page, owned by the caller (pdfgraphics.h); deleting it
    // appends what it drew.
    CGraphics* AddGraphics(CDocument* pDocument);

    // The "Private" data of the page's own "PieceInfo" entry under the name, or empty.
    CObjectPtr GetPieceInfo(char const* szName) const;
    // Sets it, with "LastModified" the current local time.
    bool SetPieceInfo(char const* szName, CObjectPtr const& pData);

    // Through the page object (0, null, false without one).
    int GetAnnotCount() const;
    CAnnotation* GetAnnot(int nIndex) const;
    bool AddAnnot(CAnnotation* pAnnotation);
    bool DeleteAnnot(CAnnotation* pAnnotation);
    // The page number the page object carries; 0 without one.
    int GetPageNo() const;
    // Lets the file drop an unchanged, unlocked page dictionary; its page object leaves
    // the document's list.
    void Unload();
    // The page object of this page in its document, or null.
    CPage_new* GetPageObject() const;

    // From user space to the shown page (bReverse false) or back, inside the box (null:
    // the crop box), the angle added to the page's rotation. Returns the reduced angle.
    int ConvertRect(CRect const& in, CRect& out, bool bReverse, CRect const* pBox = nullptr, int nAngle = 0) const;
    void ConvertPoint(CVector const& in, CVector& out, bool bReverse, CRect const* pBox = nullptr,
                      int nAngle = 0) const;

    // Whether the page uses transparency (pdftransparency.h).
    bool HasTransparency() const;
    // The "DeviceColorant" of the page's own "SeparationInfo" as text: at most nSize
    // units and a terminating zero after them (the buffer holds nSize + 1 units).
    bool GetDeviceColorant(unsigned short* pBuffer, int nSize) const;

private:
    CByteStreamPtr m_pContent;
};

// The angle reduced to 0 to 359.
int ReduceAngle(int nAngle) noexcept;
// Turns a rectangle or point inside a box whose lower-left corner is the origin; the
// rectangle's result is normalised. Angles other than multiples of 90 leave the input.
int _RotateRectangle(CRect const& box, CRect const& in, CRect& out, int nAngle);
void _RotatePoint(CRect const& box, CVector const& in, CVector& out, int nAngle);

} // namespace PDF
