// The form field copier: fields into an output's field tree, widgets onto its pages;
// and the default-appearance copier that scales a font size.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfserializer.h>

#include <duzuru/core/ruvlog.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace PDF {
namespace TBX {

namespace {

// Copies form fields and their widgets into an output document, and separately rescales the font
// size in default-appearance strings. Fields come first: CopyFormField creates the output field,
// recursing through subforms and bringing the default resources along, and CopyWidget later finds
// that field through the map from input to output object numbers. Without that earlier step a
// widget is not copied. The output's form root is shared by both, and a field copied twice yields
// the same output field. CDACopier uses none of this: it relies on NextToken and ParseNumber to
// find the size before "Tf" and replaces just that part of the text.
bool IsAddress(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

// The output field of the input field's class, over the counterpart of its dictionary.
RUV::CObjectPtr<PDF::CFormField> MakeTerminalField(PDF::CDocument* pOutput, PDF::CFormField const& field)
{
    // The reported type selects the case and the cast confirms the class. If the two disagree, or
    // the type has no case, this stays null and CopyFormField returns an empty result.
    // Non-terminal fields are dealt with before this call.
    PDF::CFormField* pNew = nullptr;
    switch (field.GetFieldType()) {
    case PDF::CFormField::eTypeText:
        if (auto const* p = dynamic_cast<PDF::CGeneralTextField const*>(&field))
            pNew = new PDF::CGeneralTextField(pOutput, *p);
        break;
    case PDF::CFormField::eTypeCombText:
        if (auto const* p = dynamic_cast<PDF::CCombTextField const*>(&field))
            pNew = new PDF::CCombTextField(pOutput, *p);
        break;
    case PDF::CFormField::eTypePushButton:
        if (auto const* p = dynamic_cast<PDF::CPushButtonField const*>(&field))
            pNew = new PDF::CPushButtonField(pOutput, *p);
        break;
    case PDF::CFormField::eTypeCheckBox:
        if (auto const* p = dynamic_cast<PDF::CCheckBoxField const*>(&field))
            pNew = new PDF::CCheckBoxField(pOutput, *p);
        break;
    case PDF::CFormField::eTypeRadioButton:
        if (auto const* p = dynamic_cast<PDF::CRadioButtonField const*>(&field))
            pNew = new PDF::CRadioButtonField(pOutput, *p);
        break;
    case PDF::CFormField::eTypeListBox:
        if (auto const* p = dynamic_cast<PDF::CListBoxField const*>(&field))
            pNew = new PDF::CListBoxField(pOutput, *p);
        break;
    case PDF::CFormField::eTypeComboBox:
        if (auto const* p = dynamic_cast<PDF::CComboBoxField const*>(&field))
            pNew = new PDF::CComboBoxField(pOutput, *p);
        break;
    default:
        break;
    }
    return RUV::CObjectPtr<PDF::CFormField>(pNew);
}

// --- Default appearance tokens -------------------------------------------------------------

bool IsWhite(unsigned char c)
{
    // The six white-space characters of PDF syntax; the zero byte is one of them.
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// These end a name, number or operator without any space: in "/F1[" the name is "/F1".
bool IsDelimiter(unsigned char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

// A half-open range of offsets into the scanned text: nEnd is one past the last byte, so the
// length is nEnd - nBegin.
struct SToken {
    size_t nBegin = 0;
    size_t nEnd = 0;
};

// The next token from nPos (comments and white space skipped); false at the end.
bool NextToken(std::string const& text, size_t& nPos, SToken& token)
{
    size_t const n = text.size();
    while (nPos < n) {
        unsigned char const c = static_cast<unsigned char>(text[nPos]);
        if (IsWhite(c)) {
            ++nPos;
        } else if (c == '%') {
            // Stops at the line end, which the outer loop then skips as white space.
            while (nPos < n && text[nPos] != '\n' && text[nPos] != '\r')
                ++nPos;
        } else {
            break;
        }
    }
    // At the end of the text the token keeps its old value, so callers must look at the result
    // first.
    if (nPos >= n)
        return false;
    token.nBegin = nPos;
    unsigned char const c = static_cast<unsigned char>(text[nPos]);
    if (c == '(') {
        // A literal string: balanced parentheses, backslash escapes; unterminated runs
        // to the end.
        int nDepth = 0;
        // The scan starts on the opening parenthesis itself, which raises the depth to 1. In
        // "(a(b)c)" the depth goes 1, 2, 1, 0, and the token ends after the last parenthesis.
        while (nPos < n) {
            char const d = text[nPos++];
            // The byte after a backslash is passed over, so an escaped parenthesis does not change
            // the depth. The inner test covers a backslash that ends the text.
            if (d == '\\') {
                if (nPos < n)
                    ++nPos;
            } else if (d == '(') {
                ++nDepth;
            } else if (d == ')' && --nDepth == 0) {
                break;
            }
        }
    } else if (c == '<' && nPos + 1 < n && text[nPos + 1] == '<') {
        // Tested before the single "<", which would otherwise take a dictionary opening for a
        // hexadecimal string and run on to the next ">".
        nPos += 2;
    } else if (c == '>' && nPos + 1 < n && text[nPos + 1] == '>') {
        nPos += 2;
    } else if (c == '<') {
        // A hexadecimal string includes its ">"; without one it takes the rest of the text.
        size_t const nClose = text.find('>', nPos);
        nPos = nClose == std::string::npos ? n : nClose + 1;
    } else if (c == '/') {
        // The slash is a delimiter itself and would stop the loop at once, so it is stepped over
        // first. A lone slash is a token of one byte.
        ++nPos;
        while (nPos < n && !IsWhite(static_cast<unsigned char>(text[nPos])) &&
               !IsDelimiter(static_cast<unsigned char>(text[nPos])))
            ++nPos;
    } else if (IsDelimiter(c)) {
        // A stray bracket or closing sign is a token by itself. Every branch moves nPos forward,
        // which guarantees that a caller's loop ends.
        ++nPos;
    } else {
        while (nPos < n && !IsWhite(static_cast<unsigned char>(text[nPos])) &&
               !IsDelimiter(static_cast<unsigned char>(text[nPos])))
            ++nPos;
    }
    token.nEnd = nPos;
    return true;
}

// A PDF number: optional sign, digits with at most one period.
bool ParseNumber(std::string const& text, SToken const& token, double& dValue)
{
    // Accepts "-12.5", "12." and ".5"; refuses ".", "1.2.3", "+-1" and "1e3", since PDF numbers
    // have no exponent.
    size_t i = token.nBegin;
    if (i < token.nEnd && (text[i] == '+' || text[i] == '-'))
        ++i;
    int nDigits = 0;
    int nPoints = 0;
    for (size_t k = i; k < token.nEnd; ++k) {
        if (text[k] >= '0' && text[k] <= '9')
            ++nDigits;
        else if (text[k] == '.')
            ++nPoints;
        else
            return false;
    }
    if (nDigits == 0 || nPoints > 1)
        return false;
    dValue = std::strtod(text.substr(token.nBegin, token.nEnd - token.nBegin).c_str(), nullptr);
    // A run of digits too long for a double turns into infinity in strtod and is refused here.
    return std::isfinite(dValue);
}

} // namespace

// --- Form fields -------------------------------------------------------------------------

CFormFieldCopier::CFormFieldCopier(CInputDocument* pInput, COutputDocument* pOutput) : CCopier(pInput, pOutput, 0) {}

CFormFieldCopier::~CFormFieldCopier() = default;

RUV::CObjectPtr<PDF::CFormField> CFormFieldCopier::CopyFormField(RUV::CObjectPtr<PDF::CFormField> const& pField,
                                                                 PDF::CSubForm* pParent)
{
    using TFieldPtr = RUV::CObjectPtr<PDF::CFormField>;
    CInputDocument* const pInput = GetInput();
    COutputDocument* const pOutput = GetOutput();
    // A field that already belongs to the output is not copied onto itself.
    if (!pField || !pInput || !pOutput || pField->GetDocument() == pOutput)
        return TFieldPtr();
    // CopyWidget asks with false and gives up when there is no root, one more reason why fields
    // precede widgets.
    PDF::CFormFieldRoot* const pRoot = pOutput->GetFormFields(true);
    if (!pRoot)
        return TFieldPtr();
    // An earlier copy is returned as it is, without merging resources or setting the appearance
    // again.
    if (PDF::CFormField* const pCopied = pField->GetOutputFormField(pRoot))
        return TFieldPtr(pCopied);
    Init();
    if (pField->GetFieldType() == PDF::CFormField::eTypeNonTerminal) {
        auto const* const pSource = dynamic_cast<PDF::CSubForm const*>(pField.get());
        if (!pSource)
            return TFieldPtr();
        RUV::CObjectPtr<PDF::CSubForm> const pNew(new PDF::CSubForm(pOutput, *pSource));
        // AddChild reports success with 0. On failure the subform is abandoned before its children
        // are copied.
        if (pParent && pParent->AddChild(pField->GetIdentifier(), pNew.get()) != 0)
            return TFieldPtr();
        RUV::CObjectArray<PDF::CFormField*> const& children = pSource->GetChildren();
        for (int i = 0; i < static_cast<int>(children.size()); ++i) {
            PDF::CFormField* const pChild = children[i];
            if (!pChild)
                continue;
            // The parent is null because the next step adds the child; passing pNew would attach a
            // child subform twice. A child that cannot be copied is left out, while its siblings
            // and the subform remain.
            TFieldPtr const pCopy = CopyFormField(TFieldPtr(pChild), nullptr);
            if (pCopy)
                pNew->AddChild(pChild->GetIdentifier(), pCopy.get());
        }
        return TFieldPtr(pNew.get());
    }
    TFieldPtr const pNew = MakeTerminalField(pOutput, *pField);
    if (!pNew)
        return TFieldPtr();

    // The input form's default resources join the output's.
    PDF::CObjectPtr const pInputForm = pInput->GetCatalog()->GetEntry("AcroForm");
    // A default appearance names its font by a resource name, such as /Helv, which a viewer looks
    // up in the form's "DR". The output needs those entries for the string set below to work.
    PDF::CObjectPtr const pOutputForm = pOutput->GetCatalog()->GetEntry("AcroForm");
    PDF::CObjectPtr const pInputDR = IsAddress(pInputForm) ? pInputForm->GetEntry("DR") : PDF::CObjectPtr();
    if (IsAddress(pInputDR) && pInputDR->IsDictionary()) {
        PDF::CObjectPtr const pOutputDR = IsAddress(pOutputForm) ? pOutputForm->GetEntry("DR") : PDF::CObjectPtr();
        // Without a resource dictionary in the output the input's is copied whole; otherwise the
        // entries are merged, so those of fields copied from other inputs are kept.
        if (!IsAddress(pOutputDR) || !pOutputDR->IsDictionary()) {
            PDF::CObjectPtr const pCopy = Traverse(pInputDR, GetResourcesContext(), true);
            if (IsAddress(pCopy) && IsAddress(pOutputForm) && pOutputForm->IsDictionary())
                pOutputForm->AddEntry("DR", pCopy);
        } else {
            MergeResources(pInputDR, pOutputDR);
        }
    }
    pNew->SetDA(pField->GetDA());
    return pNew;
}

RUV::CObjectPtr<PDF::CWidgetAnnotation> CFormFieldCopier::CopyWidget(PDF::CWidgetAnnotation* pWidget,
                                                                     RUV::CObjectPtr<PDF::CPage_new> const& pPage)
{
    using TWidgetPtr = RUV::CObjectPtr<PDF::CWidgetAnnotation>;
    CInputDocument* const pInput = GetInput();
    COutputDocument* const pOutput = GetOutput();
    if (!pWidget || !pPage || !pInput || !pOutput)
        return TWidgetPtr();
    PDF::CObjectPtr const pDictionary(pWidget->Store(nullptr));
    if (!IsAddress(pDictionary))
        return TWidgetPtr();
    // A "T" entry, the partial field name, marks a dictionary that is field and widget in one, as
    // with a text field shown once. The widgets of a radio button group usually lack it, and their
    // field is a separate object.
    PDF::CObjectPtr const pFieldObject =
        IsAddress(pDictionary->GetEntry("T")) ? pDictionary : pWidget->GetFieldObject();
    if (!IsAddress(pFieldObject))
        return TWidgetPtr();
    PDF::CFormFieldRoot* const pInputRoot = pInput->GetFormFields(false);
    PDF::CFormFieldRoot* const pOutputRoot = pOutput->GetFormFields(false);
    if (!pInputRoot || !pOutputRoot)
        return TWidgetPtr();
    PDF::CTerminalFormField* const pInputField = pInputRoot->GetFormFieldFromWidget(pWidget);
    if (!pInputField)
        return TWidgetPtr();
    int const nFieldNumber = pFieldObject->GetObjNumber();
    PDF::CObjectPtr const pOutputObject =
        nFieldNumber > 0 ? GetOutputFile()->GetOutputObject(GetInputFile(), nFieldNumber) : PDF::CObjectPtr();
    // Happens when the field was not copied beforehand, and also when its object is direct, with
    // number 0, since such an object cannot be mapped.
    if (!IsAddress(pOutputObject)) {
        RUV_LOG_ERROR("Output field object not found for input object {:d}.", nFieldNumber);
        return TWidgetPtr();
    }
    // The output number leads to the field object in the output's tree; the cast turns away a
    // subform, which can hold no widgets itself.
    auto* const pOutputField =
        dynamic_cast<PDF::CTerminalFormField*>(pOutputRoot->GetSemanticObject(pOutputObject->GetObjNumber()));
    if (!pOutputField)
        return TWidgetPtr();
    Init();
    // A merged dictionary already has its counterpart from the field copy, so it goes through
    // OnFinalizeWidget; a separate widget is traversed as an object of its own, under the
    // annotation context.
    PDF::CObjectPtr const pCopy = pInputField->IsMergedWithWidget()
                                      ? OnFinalizeWidget(pDictionary)
                                      : Traverse(pDictionary, GetAnnotationContext(), true);
    if (!IsAddress(pCopy))
        return TWidgetPtr();
    TWidgetPtr const pNew(new PDF::CWidgetAnnotation(pOutputObject));
    if (!pNew->Load(pCopy.get(), pPage.get()))
        return TWidgetPtr();
    pNew->SetExportName(pWidget->GetExportName());
    // Comes after Load and the export name, so the appearance is built from a complete widget.
    if (pOutputField->NeedsAppearanceCreation())
        pNew->CreateAppearance(PDF::eAnnotAPNormal, nullptr, false);
    pOutputField->AddWidget(pNew.get(), pPage.get());
    // Follows AddWidget, so that the new widget is among those the array is rebuilt from.
    pOutputField->RecreateOptArray();
    return pNew;
}

// --- Default appearances -----------------------------------------------------------------

PDF::CObjectPtr CDACopier::Copy(PDF::CString const& da) const
{
    // The token offsets refer to this string, so it stays unchanged and the result is put together
    // separately.
    std::string const text(da.ToStringView());
    SToken previous;
    SToken last;
    int nTokens = 0;
    bool bFound = false;
    size_t nPos = 0;
    SToken token;
    // A window of two tokens slides along until the first "Tf". For "0 g /Helv 12 Tf" it stops
    // with previous on "/Helv", last on "12" and nTokens at 4. A "Tf" inside a literal string is
    // not matched, since the string is a single token.
    while (NextToken(text, nPos, token)) {
        if (token.nEnd - token.nBegin == 2 && text.compare(token.nBegin, 2, "Tf") == 0) {
            bFound = true;
            break;
        }
        previous = last;
        last = token;
        ++nTokens;
    }
    double dSize = 0.0;
    // Without a "Tf", or with one not preceded by a font name and a number, there is no
    // font size to scale: the text stays as it is.
    if (!bFound || nTokens < 2 || text[previous.nBegin] != '/' || !ParseNumber(text, last, dSize))
        return PDF::CObjectPtr(new PDF::CStringObject(da));
    char buffer[64];
    // A size of 0, which asks the viewer to choose a fitting size, remains 0 whatever the scale.
    PDF::CGenerator::sprintf(buffer, "%f", dSize * m_dScale);
    // With a scale of 0.5, "0 g /Helv 12 Tf" is rebuilt from "0 g /Helv", one separator, the
    // number for 6 and the untouched rest " Tf". Further white space or a comment between name and
    // number is dropped.
    std::string result = text.substr(0, previous.nEnd);
    // The delimiter after the font name, or one space when the number followed at once.
    if (previous.nEnd < last.nBegin && IsWhite(static_cast<unsigned char>(text[previous.nEnd])))
        result += text[previous.nEnd];
    else
        result += ' ';
    result += buffer;
    // The rest is taken over unscanned, so a second "Tf" in the same string keeps its size.
    result.append(text, last.nEnd, std::string::npos);
    PDF::CString bytes;
    // The length is passed explicitly, so zero bytes in the string survive the copy.
    bytes.Copy(reinterpret_cast<unsigned char const*>(result.data()), static_cast<unsigned long>(result.size()));
    return PDF::CObjectPtr(new PDF::CStringObject(bytes));
}

} // namespace TBX
} // namespace PDF
