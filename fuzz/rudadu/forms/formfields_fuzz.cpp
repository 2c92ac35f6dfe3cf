// The form field tree over arbitrary field dictionaries: the input's object texts become
// the objects of a two-page file read by our own file reader (the leading annotations on
// the pages by turns, the first object holding "/Fields" the catalog's AcroForm). The
// document's GetFormFields builds the tree; every field is looked up by its full name,
// every page widget's field through GetFormFieldFromWidget, the input's line as a name;
// the setters of each kind change the fields, new fields and widgets are made when the
// selector asks; the root is committed and stored into the document, which writes its
// revision; the top-level fields are copied into a new document and stored there.
//
// Input: a selector byte (bit 0: open for an update and write the revision; bit 1:
// GetFormFields may create the form; bit 2: the setters; bit 3: commit and store the
// root; bit 4: copy into a new document; bit 5: the line read as UTF-16 pairs; bit 6: new
// fields and widgets; bit 7: the catalog's NeedsRendering true), a text line, then object
// texts separated by zero bytes.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/forms/pdfforms.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvstream.h>

#include "pdffuzz_file.h"
#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// 64 KiB, selector byte included; longer inputs are skipped, not cut.
constexpr size_t c_nMaxInput = 1u << 16;
constexpr int c_nMaxObjects = 1024;
// Counts both pages together, so each gets at most 16. The page walk uses the same limit.
constexpr int c_nMaxAnnots = 32;
// Counted in UTF-16 units, so a line read as pairs may take up to 1024 bytes.
constexpr size_t c_nMaxLine = 512;
// The walks here are bounded on their own: the tree bounds its depth, but this harness
// must not trust that.
constexpr int c_nMaxWalkDepth = 400;
// The visit and the copy each have their own count against this limit.
constexpr int c_nMaxFields = 4000;
// Fields deeper than this are named but not looked up.
constexpr int c_nMaxLookupDepth = 48;

using TText = std::vector<unsigned short>;

// The line as zero-terminated UTF-16: one unit per byte, or per byte pair.
TText ReadLine(uint8_t const* data, size_t size, size_t& at, bool bPairs)
{
    TText text;
    // In pair mode only the first byte of a pair is tested for the newline. The bytes 00 0A
    // therefore make one unit, 0x000A, and do not end the line.
    while (at < size && data[at] != '\n' && text.size() < c_nMaxLine) {
        // A single byte left at the end of the input has no partner and becomes a unit by itself.
        if (bPairs && at + 1 < size) {
            text.push_back(static_cast<unsigned short>(data[at] << 8 | data[at + 1]));
            at += 2;
        } else {
            text.push_back(data[at++]);
        }
    }
    // The terminator is always added, so the text is never empty and its length is size() - 1.
    // Units of zero may also stand inside the line, where a zero-terminated reader stops early.
    text.push_back(0);
    // Steps over the newline, so that the first object starts behind it.
    if (at < size)
        ++at;
    return text;
}

// Splits at zero bytes and keeps empty pieces, so two zeros in a row make an empty object and
// later objects keep their numbers. A zero at the very end adds no piece, and a last piece without
// a zero runs to the end.
std::vector<std::string> Objects(uint8_t const* data, size_t size, size_t at)
{
    std::vector<std::string> objects;
    while (at < size && static_cast<int>(objects.size()) < c_nMaxObjects) {
        uint8_t const* const pEnd = static_cast<uint8_t const*>(std::memchr(data + at, 0, size - at));
        size_t const end = pEnd ? static_cast<size_t>(pEnd - data) : size;
        objects.emplace_back(reinterpret_cast<char const*>(data + at), end - at);
        at = end + 1;
    }
    return objects;
}

// Catalog 1, pages 2, pages 3 and 4 with the leading annotations by turns; objects from 5.
std::string TwoPageFile(std::vector<std::string> const& objects, bool bNeedsRendering)
{
    std::string annots[2];
    int nForm = 0;
    int nAnnots = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Object i of the input gets number 5 + i in the file. A form number of 0 means none was
        // found, so only the first match counts.
        if (nForm == 0 && objects[i].find("/Fields") != std::string::npos)
            nForm = static_cast<int>(5 + i);
        // The count equals the index only while every earlier object was an annotation. The first
        // object without "/Annot" therefore ends the list for good, even if annotations follow it.
        if (nAnnots == static_cast<int>(i) && nAnnots < c_nMaxAnnots && objects[i].find("/Annot") != std::string::npos)
            annots[nAnnots++ % 2] += std::to_string(5 + i) + " 0 R ";
    }
    std::string catalog = "<< /Type /Catalog /Pages 2 0 R";
    if (nForm)
        catalog += " /AcroForm " + std::to_string(nForm) + " 0 R";
    if (bNeedsRendering)
        catalog += " /NeedsRendering true";
    // A text's place in this vector is its object number: the catalog is 1, the page tree 2 and
    // the pages 3 and 4. Anything inserted before the input's objects would shift the references
    // built from 5 + i.
    std::vector<std::string> all = {catalog + " >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"};
    for (auto const& list : annots)
        all.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + list + "] >>");
    all.insert(all.end(), objects.begin(), objects.end());
    return pdffuzz::MakeFile(all, "1.7");
}

// State shared by the whole walk. The field count runs over all branches together, so a wide tree
// is bounded as well as a deep one. The root and the line are borrowed and must outlive the walk.
struct SContext {
    PDF::CFormFieldRoot* pRoot = nullptr;
    TText const* pLine = nullptr;
    unsigned nSelector = 0;
    int nFields = 0;
};

// Runs the setters that fit the field's kind. The line serves as the text for all of them, and its
// length picks indices, sizes and null arguments, so no further input bytes are needed.
void Change(PDF::CTerminalFormField* pField, SContext& context)
{
    unsigned short const* const szLine = context.pLine->data();
    // Leaves out the terminator. ReadLine always adds one, so this cannot wrap below zero.
    size_t const nLength = context.pLine->size() - 1;
    bool const bNew = (context.nSelector & 64) != 0;
    pField->SetDisplayName(szLine);
    // An even length passes null, so that setting no name is tried too.
    pField->SetExportName(nLength % 2 ? szLine : nullptr);
    pField->SetFlag(PDF::CFormField::eFlagRequired);
    // The type read here justifies the casts below; none of them is checked at run time.
    switch (pField->GetFieldType()) {
    case PDF::CFormField::eTypeText:
    case PDF::CFormField::eTypeCombText: {
        auto* const pText = static_cast<PDF::CTextField*>(pField);
        pText->SetText(szLine);
        // Gives -2 to 6, so negative limits are tried as well. A length of 10 gives 10 % 9 - 2 =
        // -1.
        pText->SetMaxLen(static_cast<int>(nLength % 9) - 2);
        pText->SetQuadding(static_cast<PDF::CAnnotation::TQuadding>(nLength % 3));
        pText->SetFontSize(static_cast<double>(nLength % 13));
        pText->GetFontSize();
        pText->SetFlag(PDF::CFormField::eFlagMultiline);
        // The flag was set just before, so flipping it here asks for it to be cleared again
        // through the setter of the whole value.
        pText->SetFlags(pText->GetFlags() ^ PDF::CFormField::eFlagMultiline);
        // Clears the text and sets it again, so the field goes from a value to none and back.
        pText->SetText(nullptr);
        pText->SetText(szLine);
        break;
    }
    case PDF::CFormField::eTypeCheckBox: {
        auto* const pBox = static_cast<PDF::CCheckBoxField*>(pField);
        pBox->SetChecked(!pBox->IsChecked());
        if (bNew)
            pBox->CreateNewWidget(PDF::CRect(10, 10, 30, 30));
        break;
    }
    case PDF::CFormField::eTypeRadioButton: {
        auto* const pGroup = static_cast<PDF::CRadioButtonField*>(pField);
        auto const& buttons = pGroup->GetButtons();
        // Clears the choice first, so the next call chooses from an empty state.
        pGroup->SetChosenButton(nullptr);
        // An empty group would make the remainder divide by zero. With three buttons and a length
        // of 7, button 1 is chosen.
        if (buttons.size() > 0)
            pGroup->SetChosenButton(buttons[static_cast<int>(nLength % static_cast<size_t>(buttons.size()))]);
        if (bNew) {
            // The new button may be null, in which case no widget is made for it.
            PDF::CRadioButton* const pButton = pGroup->CreateRadioButton(nLength % 2 ? szLine : nullptr);
            if (pButton)
                pButton->CreateNewWidget(PDF::CRect(40, 10, 60, 30));
            // Comes after the new button, so that the rebuilt array can take it into account.
            pGroup->RecreateOptArray();
        }
        break;
    }
    case PDF::CFormField::eTypeListBox: {
        auto* const pList = static_cast<PDF::CListBoxField*>(pField);
        auto const& items = pList->GetChoiceItems();
        if (bNew)
            pList->AddNewChoiceItem(szLine, nLength % 2 ? szLine : nullptr);
        // Chooses up to four items, so a list is also asked to hold several choices at once.
        for (int i = 0; i < items.size() && i < 4; ++i)
            pList->AppendChosenItem(items[i]);
        // The index is 0, 1 or 2 whatever the list holds, so it may lie past the end of a short
        // list.
        pList->RemoveChosenItem(static_cast<int>(nLength % 3));
        // Lengths below 3 give a negative top index.
        pList->SetTopIndex(static_cast<int>(nLength) - 3);
        pList->SetFontSize(static_cast<double>(nLength % 5));
        if (items.size() > 0)
            items[0]->SetDisplayName(szLine);
        break;
    }
    case PDF::CFormField::eTypeComboBox: {
        auto* const pCombo = static_cast<PDF::CComboBoxField*>(pField);
        auto const& items = pCombo->GetChoiceItems();
        if (items.size() > 0)
            pCombo->SetChosenItem(items[static_cast<int>(nLength % static_cast<size_t>(items.size()))]);
        // An odd length makes the item editable. The name is set in both cases, so it is also set
        // on a field without an editable item.
        pCombo->SetEditableItem((nLength % 2) != 0);
        pCombo->SetEditableItemName(szLine);
        // A negative size is passed on purpose of range: the setter has to cope with it.
        pCombo->SetFontSize(-1);
        break;
    }
    // Other kinds, push buttons among them, get only the common setters above.
    default:
        break;
    }
}

// Walks the tree from the root, parents before children. Each field is named, looked up and
// matched with its widgets, and a terminal one is then changed if the selector asks.
void Visit(PDF::CFormField* pField, SContext& context, int nDepth)
{
    // Null fields and those too deep are not counted. Once the count passes the limit, every later
    // call returns at once, so the whole walk winds down.
    if (!pField || nDepth > c_nMaxWalkDepth || ++context.nFields > c_nMaxFields)
        return;
    // A lookup costs the name's length at every level: deep fields are named only, so
    // that a chain at the tree's depth bound does not make the run crawl.
    PDF::TFieldString name;
    pField->GetFullyQualifiedFieldIdentifier(name);
    if (nDepth <= c_nMaxLookupDepth)
        context.pRoot->Lookup(name.data());
    pField->GetDA();
    pField->GetInheritedAttr("Ff");
    // Only an object with an address of its own has a number to look up; a direct dictionary is
    // skipped.
    if (RUV::IsObjectAddress(pField->GetObject()))
        context.pRoot->GetSemanticObject(pField->GetObject()->GetObjNumber());
    if (pField->IsTerminal()) {
        auto* const pTerminal = static_cast<PDF::CTerminalFormField*>(pField);
        // The widgets are matched before Change runs, since that may add new ones to the field.
        for (int i = 0; i < pTerminal->GetWidgetCount(); ++i) {
            context.pRoot->GetFormFieldFromWidget(pTerminal->GetWidget(i));
            pTerminal->GetPage(i);
        }
        if (context.nSelector & 4)
            Change(pTerminal, context);
        return;
    }
    // A field that is not terminal is treated as a sub-form. The root enters the walk the same
    // way, at depth 0.
    auto const& children = static_cast<PDF::CSubForm*>(pField)->GetChildren();
    for (int i = 0; i < children.size(); ++i)
        Visit(children[i], context, nDepth + 1);
}

// A copy of the field (and of a sub-form's children) into the output document.
RUV::CObjectPtr<PDF::CFormField> CopyField(PDF::CDocument* pOutput, PDF::CFormField* pSource, int nDepth, int& nBudget)
{
    // The budget is passed by reference and shared by all branches. When it runs out, every
    // remaining call returns an empty pointer and callers skip those fields.
    if (nDepth > c_nMaxWalkDepth || --nBudget < 0)
        return RUV::CObjectPtr<PDF::CFormField>();
    RUV::CObjectPtr<PDF::CFormField> pCopy;
    switch (pSource->GetFieldType()) {
    case PDF::CFormField::eTypeNonTerminal: {
        // The sub-form is copied by itself, and its children are then copied one by one and added
        // under their old identifiers.
        auto* const pSub = new PDF::CSubForm(pOutput, *static_cast<PDF::CSubForm*>(pSource));
        pCopy = RUV::CObjectPtr<PDF::CFormField>(pSub);
        auto const& children = static_cast<PDF::CSubForm*>(pSource)->GetChildren();
        for (int i = 0; i < children.size(); ++i) {
            // The pointer holds the child while it is being added. A child that could not be
            // copied is left out and its siblings still follow.
            RUV::CObjectPtr<PDF::CFormField> const pChild = CopyField(pOutput, children[i], nDepth + 1, nBudget);
            if (pChild)
                pSub->AddChild(children[i]->GetIdentifier(), pChild.get());
        }
        break;
    }
    case PDF::CFormField::eTypeText:
        // The copy must be made as the source's own class. Comb text has a separate case for that
        // reason.
        pCopy = RUV::CObjectPtr<PDF::CFormField>(
            new PDF::CGeneralTextField(pOutput, *static_cast<PDF::CGeneralTextField*>(pSource)));
        break;
    case PDF::CFormField::eTypeCombText:
        pCopy = RUV::CObjectPtr<PDF::CFormField>(
            new PDF::CCombTextField(pOutput, *static_cast<PDF::CCombTextField*>(pSource)));
        break;
    case PDF::CFormField::eTypePushButton:
        pCopy = RUV::CObjectPtr<PDF::CFormField>(
            new PDF::CPushButtonField(pOutput, *static_cast<PDF::CPushButtonField*>(pSource)));
        break;
    case PDF::CFormField::eTypeCheckBox:
        pCopy = RUV::CObjectPtr<PDF::CFormField>(
            new PDF::CCheckBoxField(pOutput, *static_cast<PDF::CCheckBoxField*>(pSource)));
        break;
    case PDF::CFormField::eTypeRadioButton:
        pCopy = RUV::CObjectPtr<PDF::CFormField>(
            new PDF::CRadioButtonField(pOutput, *static_cast<PDF::CRadioButtonField*>(pSource)));
        break;
    case PDF::CFormField::eTypeListBox:
        pCopy = RUV::CObjectPtr<PDF::CFormField>(
            new PDF::CListBoxField(pOutput, *static_cast<PDF::CListBoxField*>(pSource)));
        break;
    case PDF::CFormField::eTypeComboBox:
        pCopy = RUV::CObjectPtr<PDF::CFormField>(
            new PDF::CComboBoxField(pOutput, *static_cast<PDF::CComboBoxField*>(pSource)));
        break;
    // A kind not listed leaves the pointer empty, which callers treat as no copy.
    default:
        break;
    }
    return pCopy;
}

// Copies the top-level fields into a fresh document in memory. The files must be associated before
// the first copy, and the form is committed before it is stored.
void CopyIntoNewDocument(PDF::CFormFieldRoot* pRoot)
{
    // Declared before the document, so that it is destroyed after it.
    pdffuzz::CQuietHandler handler;
    PDF::CDocument output(&handler);
    if (!output.Create(PDF::CByteStreamPtr(new RUV::CMemoryStream()), PDF::CTextString(), PDF::CTextString(), -1, 0,
                       nullptr, nullptr, PDF::CString(), false))
        return;
    // Passing true lets the new document create its form, as it starts without one.
    PDF::CFormFieldRoot* const pOutputRoot = output.GetFormFields(true);
    // The copies find their dictionaries' counterparts through the files' association,
    // as the document copier registers it.
    PDF::CFile* const pInput = pRoot->GetDocument() ? pRoot->GetDocument()->GetFile() : nullptr;
    if (!pOutputRoot || !pInput || !output.GetFile()->AddInputFile(pInput))
        return;
    // One budget for all top-level fields together, not one for each.
    int nBudget = c_nMaxFields;
    auto const& children = pRoot->GetChildren();
    for (int i = 0; i < children.size(); ++i) {
        RUV::CObjectPtr<PDF::CFormField> const pCopy = CopyField(&output, children[i], 0, nBudget);
        if (!pCopy)
            continue;
        pOutputRoot->AddChild(children[i]->GetIdentifier(), pCopy.get());
        // Asked once the copy has its place under the output root, so there is a counterpart to
        // find.
        children[i]->GetOutputFormField(pOutputRoot);
    }
    pOutputRoot->Commit();
    pOutputRoot->Store();
    output.HasFormFields();
    // Undoes AddInputFile while both files still exist, before the output closes.
    output.GetFile()->RemoveInputFile(pInput);
    output.Close();
}

// Adds one field of each kind, some at the root and some in a new sub-form. Results of AddChild
// are ignored, because the line may be an empty name or one already taken. The local pointers keep
// each field alive either way, so the widget calls have a valid object.
void AddNewFields(PDF::CDocument& document, PDF::CFormFieldRoot* pRoot, TText const& line)
{
    RUV::CObjectPtr<PDF::CFormField> const pText(new PDF::CGeneralTextField(&document));
    pRoot->AddChild(line.data(), pText.get());
    static_cast<PDF::CTerminalFormField*>(pText.get())->CreateNewWidget(PDF::CRect(0, 0, 100, 20));
    // A comb field made with 4, added without a widget.
    RUV::CObjectPtr<PDF::CFormField> const pComb(new PDF::CCombTextField(&document, 4));
    static unsigned short const s_szComb[] = {'c', 'o', 'm', 'b', 0};
    pRoot->AddChild(s_szComb, pComb.get());
    RUV::CObjectPtr<PDF::CSubForm> const pSub(new PDF::CSubForm(&document));
    static unsigned short const s_szSub[] = {'s', 'u', 'b', 0};
    // The sub-form joins the root before it has children, so the later ones are added to a field
    // already in the tree.
    pRoot->AddChild(s_szSub, pSub.get());
    RUV::CObjectPtr<PDF::CFormField> const pBox(new PDF::CCheckBoxField(&document));
    // The line is used a second time, but below the sub-form, so the full name differs from that
    // of the text field at the root.
    pSub->AddChild(line.data(), pBox.get());
    static_cast<PDF::CCheckBoxField*>(pBox.get())->CreateNewWidget(PDF::CRect(0, 0, 20, 20));
    // This field and those after it get no widget, so the commit also meets fields without any.
    RUV::CObjectPtr<PDF::CFormField> const pRadio(new PDF::CRadioButtonField(&document));
    static unsigned short const s_szRadio[] = {'r', 0};
    pSub->AddChild(s_szRadio, pRadio.get());
    RUV::CObjectPtr<PDF::CFormField> const pList(new PDF::CListBoxField(&document));
    static unsigned short const s_szList[] = {'l', 0};
    pSub->AddChild(s_szList, pList.get());
    RUV::CObjectPtr<PDF::CFormField> const pCombo(new PDF::CComboBoxField(&document));
    static unsigned short const s_szCombo[] = {'o', 0};
    pSub->AddChild(s_szCombo, pCombo.get());
    RUV::CObjectPtr<PDF::CFormField> const pPush(new PDF::CPushButtonField(&document));
    static unsigned short const s_szPush[] = {'p', 0};
    pSub->AddChild(s_szPush, pPush.get());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > c_nMaxInput)
        return 0;
    // Done before the document opens, ahead of anything that could make an annotation object.
    PDF::InstallAnnotationClasses();
    unsigned const nSelector = data[0];
    size_t at = 1;
    // ReadLine moves the position past the line, and Objects starts from there, so this has to
    // come first.
    TText const line = ReadLine(data, size, at, (nSelector & 32) != 0);
    std::string const file = TwoPageFile(Objects(data, size, at), (nSelector & 128) != 0);

    // The handler, the file text and the stream are all declared so that they last until the
    // document has closed.
    pdffuzz::CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(new RUV::CMemoryStream(file.data(), static_cast<unsigned long>(file.size())));
    bool const bUpdate = (nSelector & 1) != 0;
    if (!document.Open(pInput.get(), PDF::CTextString(), bUpdate))
        return 0;
    document.GetXFANeedsRendering();
    document.HasFormFields();
    // With bit 1 clear no form may be made, so a file without one gives null and skips the whole
    // block.
    PDF::CFormFieldRoot* const pRoot = document.GetFormFields((nSelector & 2) != 0);
    if (pRoot) {
        pRoot->Lookup(line.data());
        pRoot->GetNeedAppearances();
        SContext context;
        context.pRoot = pRoot;
        context.pLine = &line;
        context.nSelector = nSelector;
        // Begins at the root with depth 0 and a field count of 0.
        Visit(pRoot, context, 0);
        // Pages are numbered from 1. This reaches widgets through the pages, including those that
        // no field in the tree lists; other annotations fail the cast and are skipped.
        for (int n = 1; n <= document.GetPageCount() && n <= 2; ++n) {
            PDF::CPage page = document.GetPage(n);
            for (int i = 0; i < page.GetAnnotCount() && i < c_nMaxAnnots; ++i)
                if (auto* const pWidget = dynamic_cast<PDF::CWidgetAnnotation*>(page.GetAnnot(i)))
                    pRoot->GetFormFieldFromWidget(pWidget);
        }
        // Added after the walk, so the new fields do not pass through the setters, but the copy
        // and the commit below do see them.
        if (nSelector & 64)
            AddNewFields(document, pRoot, line);
        // Copied before the root is committed, so changes still pending in the fields are part of
        // what the copy meets.
        if (nSelector & 16)
            CopyIntoNewDocument(pRoot);
        // The commit goes first, so that the store works on the fields' final state.
        if (nSelector & 8) {
            pRoot->Commit();
            pRoot->Store();
        }
        document.HasFormFields();
    }
    // Only a document opened for an update is written. Marking it modified first makes Flush write
    // a revision even when nothing above changed the form.
    if (bUpdate) {
        document.SetModified();
        document.Flush();
    }
    document.Close();
    return 0;
}
