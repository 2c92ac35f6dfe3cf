// Walking recognition results: the depth-first traverser, the stack visitor and the
// tab-separated writer.
#include <libtiff/tifocrstructure.h>

#include <duzuru/core/ruvtextstream.h>

namespace TIFF {

// ---------------------------------------------------------------------------
// The traverser: every container walks its children, leaves do nothing.

void COcrTraverser::Visit(COCRResult& element) { VisitContainer(element); }
// Each overload passes its element on with its concrete type, so that the children are reached
// through the container interface of that type. This holds for the overloads below except the two
// leaves.
void COcrTraverser::Visit(COcrHeader& element) { VisitContainer(element); }
void COcrTraverser::Visit(COcrFooter& element) { VisitContainer(element); }
void COcrTraverser::Visit(COcrPageSection& element) { VisitContainer(element); }
void COcrTraverser::Visit(COcrArtifact& element) { VisitContainer(element); }
void COcrTraverser::Visit(COcrIncutGroup& element) { VisitContainer(element); }
void COcrTraverser::Visit(COcrIncut& element) { VisitContainer(element); }
void COcrTraverser::Visit(COcrFootnote& element) { VisitContainer(element); }
void COcrTraverser::Visit(COcrPicture& element) { VisitContainer(element); }
// A visitor that needs barcodes has to supply its own body, as CCsvSerializer does.
void COcrTraverser::Visit(COcrBarcode&) {}
void COcrTraverser::Visit(COcrTable& element) { VisitContainer(element); }
void COcrTraverser::Visit(COcrTableRow& element) { VisitContainer(element); }
void COcrTraverser::Visit(COcrTableCell& element) { VisitContainer(element); }
void COcrTraverser::Visit(COcrCaption& element) { VisitContainer(element); }
void COcrTraverser::Visit(COcrText& element) { VisitContainer(element); }
void COcrTraverser::Visit(COcrList& element) { VisitContainer(element); }
void COcrTraverser::Visit(COcrListItem& element) { VisitContainer(element); }
void COcrTraverser::Visit(COcrHeading& element) { VisitContainer(element); }
void COcrTraverser::Visit(COcrParagraph& element) { VisitContainer(element); }
void COcrTraverser::Visit(COcrWord& element) { VisitContainer(element); }
void COcrTraverser::Visit(COcrTextFragment&) {}

// ---------------------------------------------------------------------------
// The stack: containers start their walk over, every element is pushed.

void COcrStack::Visit(COCRResult& element)
{
    // A container walked earlier, for example by a copier, is read from its first child again. The
    // rewind happens on push and not on pop, so a container keeps its position while elements
    // above it on the stack are handled. Pushing one that is already on the stack would lose that
    // position.
    element.SetCursor(0);
    m_stack.push_back(&element);
}
void COcrStack::Visit(COcrHeader& element)
{
    element.SetCursor(0);
    m_stack.push_back(&element);
}
void COcrStack::Visit(COcrFooter& element)
{
    element.SetCursor(0);
    m_stack.push_back(&element);
}
void COcrStack::Visit(COcrPageSection& element)
{
    element.SetCursor(0);
    m_stack.push_back(&element);
}
void COcrStack::Visit(COcrArtifact& element)
{
    element.SetCursor(0);
    m_stack.push_back(&element);
}
void COcrStack::Visit(COcrIncutGroup& element)
{
    element.SetCursor(0);
    m_stack.push_back(&element);
}
void COcrStack::Visit(COcrIncut& element)
{
    element.SetCursor(0);
    m_stack.push_back(&element);
}
void COcrStack::Visit(COcrFootnote& element)
{
    element.SetCursor(0);
    m_stack.push_back(&element);
}
void COcrStack::Visit(COcrPicture& element)
{
    element.SetCursor(0);
    m_stack.push_back(&element);
}
// A leaf has no cursor to rewind.
void COcrStack::Visit(COcrBarcode& element) { m_stack.push_back(&element); }
void COcrStack::Visit(COcrTable& element)
{
    element.SetCursor(0);
    m_stack.push_back(&element);
}
void COcrStack::Visit(COcrTableRow& element)
{
    element.SetCursor(0);
    m_stack.push_back(&element);
}
void COcrStack::Visit(COcrTableCell& element)
{
    element.SetCursor(0);
    m_stack.push_back(&element);
}
void COcrStack::Visit(COcrCaption& element)
{
    element.SetCursor(0);
    m_stack.push_back(&element);
}
void COcrStack::Visit(COcrText& element)
{
    element.SetCursor(0);
    m_stack.push_back(&element);
}
void COcrStack::Visit(COcrList& element)
{
    element.SetCursor(0);
    m_stack.push_back(&element);
}
void COcrStack::Visit(COcrListItem& element)
{
    element.SetCursor(0);
    m_stack.push_back(&element);
}
void COcrStack::Visit(COcrHeading& element)
{
    element.SetCursor(0);
    m_stack.push_back(&element);
}
void COcrStack::Visit(COcrParagraph& element)
{
    element.SetCursor(0);
    m_stack.push_back(&element);
}
void COcrStack::Visit(COcrWord& element)
{
    element.SetCursor(0);
    m_stack.push_back(&element);
}
void COcrStack::Visit(COcrTextFragment& element) { m_stack.push_back(&element); }

// Goes through Accept because SetCursor has to be called on the concrete container type, which the
// dispatch to the matching Visit supplies. Null is ignored and leaves the depth unchanged, so a
// Pop that follows would return an older element.
void COcrStack::Push(IOcrElement* pElement)
{
    if (pElement != nullptr)
        pElement->Accept(*this);
}

// Hands the element back without deleting it: the stack holds plain pointers into the tree, and
// the elements must stay alive while they are on it. Null means an empty stack and cannot be a
// stored entry, because Push refuses null.
IOcrElement* COcrStack::Pop()
{
    if (m_stack.empty())
        return nullptr;
    IOcrElement* p = m_stack.back();
    m_stack.pop_back();
    return p;
}

// Leaves the top and its cursor as they are, so a caller can go on from the child at which the
// container stopped.
IOcrElement* COcrStack::Peek() const
{
    return m_stack.empty() ? nullptr : m_stack.back();
}

// ---------------------------------------------------------------------------
// The tab-separated form.

namespace {

// Ten columns. The Print calls of the two visitors must keep the same number and order, since
// nothing checks them against this line.
char const s_szCsvHeader[] = "FontSize\tFontName\tFontFamily\tFontStyles\tBaseline\tLeft\tTop\tRight\tBottom\tString\n";

} // namespace

CCsvSerializer::CCsvSerializer() = default;
CCsvSerializer::~CCsvSerializer() = default;

// One line for each fragment with text; a null or empty text writes nothing. Enums are cast to int
// and strings to plain pointers because a variable argument list does not convert to the type that
// the format names.
void CCsvSerializer::Visit(COcrTextFragment& element)
{
    if (element.m_pText == nullptr || element.m_pText[0] == 0)
        return;
    // The text stream reports a sink that refuses bytes only when it is flushed, so
    // each line is pushed through on its own.
    m_pStream->Print("%f\t%S\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%S\n", element.m_dFontSize,
                     static_cast<unsigned short const*>(element.m_szFontName), static_cast<int>(element.m_eFontFamily),
                     static_cast<int>(element.m_eFontStyles), element.m_nBaseline, element.m_nLeft, element.m_nTop,
                     element.m_nRight, element.m_nBottom, static_cast<unsigned short const*>(element.m_pText));
    // A failure is remembered and the walk goes on, so later lines are still tried. A later
    // success does not set the flag back.
    if (!m_pStream->Flush())
        m_bSuccess = false;
}

// Fits a barcode into the text columns as a run of size 11 in the mono family, with the font name
// telling hex values from plain ones. m_nBottom is printed twice, as the baseline and as the lower
// edge. The size must be written 11.0, since %f reads a double from the argument list.
void CCsvSerializer::Visit(COcrBarcode& element)
{
    m_pStream->Print("%f\t%s\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%S\n", 11.0, element.m_bHex ? "BarcodeHex" : "Barcode",
                     static_cast<int>(ePDFOCRFontFamilyMono), static_cast<int>(ePDFOCRFontStyleBarcode),
                     element.m_nBottom, element.m_nLeft, element.m_nTop, element.m_nRight, element.m_nBottom,
                     static_cast<unsigned short const*>(element.m_pValue));
    if (!m_pStream->Flush())
        m_bSuccess = false;
}

bool CCsvSerializer::Serialize(RUV::IBasicStream<unsigned char>* pStream, COCRResult& result)
{
    if (pStream == nullptr || !pStream->IsValid())
        return false;
    m_pStream = new RUV::CTextOutputStream(pStream, RUV::CTextStream::eEncodingLocale, false,
                                           RUV::CTextStream::eLineEndingLF);
    // The header is flushed on its own, so a sink that refuses bytes ends the call before the tree
    // is walked.
    if (!m_pStream->Print(s_szCsvHeader) || !m_pStream->Flush())
        return false;
    // Set before Accept because the visitors can only lower it; a serializer used twice would
    // otherwise report the earlier failure again.
    m_bSuccess = true;
    result.Accept(*this);
    return m_bSuccess;
}

bool COCRResult::SaveToCSV(RUV::IBasicStream<unsigned char>* pStream)
{
    // A new serializer for each call, so no stream or failure flag carries over. A result without
    // text or barcodes still gets the header line and returns true.
    CCsvSerializer serializer;
    return serializer.Serialize(pStream, *this);
}

} // namespace TIFF
