// Widgets from arbitrary dictionaries and field chains: the input's object texts become the
// objects of a one-page file whose first ones are the page's annotations, parsed by our own
// file reader; the first object holding "/Fields" is the catalog's AcroForm. Each widget is
// loaded (with its Parent chain, loops included), answers the inherited and field lookups,
// draws its normal, rollover and down appearances without a state and for its own, "Off"
// and "Yes" states, makes new-widget appearances, gets new appearance characteristics when
// the selector asks, and is stored; the document is written back when the selector asks.
// The number formatting runs over the input's script and value lines.
//
// Input: a selector byte (bit 0: states; bit 1: the force flag; bit 2: stored; bit 3:
// written back; bit 4: new-widget appearances; bit 5: new MK with colours; bit 6: value and
// script read as UTF-16 pairs), a script line, a value line, then object texts separated by
// zero bytes.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>

#include "annotfuzz_file.h"
#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t c_nMaxInput = 1u << 16;
constexpr int c_nMaxObjects = 24;
constexpr int c_nMaxAnnots = 12;
constexpr size_t c_nMaxLine = 4096;

// One line of the input as zero-terminated UTF-16: one unit per byte, or per byte pair.
std::vector<unsigned short> ReadLine(uint8_t const* data, size_t size, size_t& at, bool bPairs)
{
    std::vector<unsigned short> text;
    while (at < size && data[at] != '\n' && text.size() < c_nMaxLine) {
        if (bPairs && at + 1 < size && data[at + 1] != '\n') {
            text.push_back(static_cast<unsigned short>(data[at] << 8 | data[at + 1]));
            at += 2;
        } else {
            text.push_back(data[at++]);
        }
    }
    text.push_back(0);
    if (at < size)
        ++at;
    return text;
}

void Lookups(PDF::CWidgetAnnotation& widget)
{
    PDF::CObject* const pForm = widget.GetAcroForm();
    for (char const* szKey : {"FT", "Ff", "V", "DA", "Q", "MaxLen", "Opt", "TI", "I", "T", "Kids", "RV"}) {
        widget.GetInheritedAttr(szKey, pForm);
        widget.GetInheritedAttr(szKey, nullptr);
        PDF::CWidgetAnnotation::GetInheritedAttr(widget.GetFieldObject().get(), szKey, pForm);
        widget.GetFieldAttr(szKey);
    }
    widget.GetFieldType();
    widget.GetFieldFlags();
    widget.IsVariableText();
    widget.GetAppearanceState();
}

void Draw(PDF::CWidgetAnnotation& widget, unsigned nSelector)
{
    bool const bForce = (nSelector & 2) != 0;
    std::string const state = widget.GetAppearanceState() ? widget.GetAppearanceState() : "";
    for (int nKey = PDF::eAnnotAPNormal; nKey <= PDF::eAnnotAPDown; ++nKey) {
        widget.CreateAppearance(nKey, nullptr, bForce);
        if (nSelector & 1) {
            widget.CreateAppearance(nKey, "Off", bForce);
            widget.CreateAppearance(nKey, "Yes", bForce);
            if (!state.empty())
                widget.CreateAppearance(nKey, state.c_str(), bForce);
        }
    }
    if (nSelector & 16) {
        widget.CreateAppearanceForNewWidget(PDF::eAnnotAPNormal, "Off");
        widget.CreateAppearanceForNewWidget(PDF::eAnnotAPDown, "Yes");
        widget.CreateAppearanceForNewWidget(PDF::eAnnotAPNormal, nullptr);
    }
}

void Exercise(PDF::CWidgetAnnotation& widget, PDF::CDocument& document, unsigned nSelector)
{
    Lookups(widget);
    Draw(widget, nSelector);
    if (nSelector & 32) {
        RUV::CObjectPtr<PDF::CAppearanceCharacts> const pCharacts(new PDF::CAppearanceCharacts());
        if (PDF::CAppearanceCharacts const* pOld = widget.GetAppearanceCharacts())
            pCharacts->Load(pOld->GetObject());
        pCharacts->SetBackgroundColor(PDF::CColor::CreateRgbColor(0.9, 0.9, 1));
        pCharacts->SetBorderColor(PDF::CColor::CreateRgbColor(0, 0, 1));
        widget.SetAppearanceCharacts(pCharacts);
        Draw(widget, nSelector);
    }
    if (nSelector & 4) {
        widget.Store(&document);
        widget.UpdateFieldDictFromObject();
        Lookups(widget);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > c_nMaxInput)
        return 0;
    PDF::InstallAnnotationClasses();
    unsigned const nSelector = data[0];
    size_t at = 1;
    bool const bPairs = (nSelector & 64) != 0;
    std::vector<unsigned short> const script = ReadLine(data, size, at, bPairs);
    std::vector<unsigned short> const value = ReadLine(data, size, at, bPairs);
    {
        RUV::CBasicString<unsigned short> formatted;
        PDF::JSNumberFormat(formatted, value.data(), script.data());
        (void)formatted.size();
    }

    std::vector<std::string> const objects = annotfuzz::Objects(data, size, at, c_nMaxObjects);
    int const nAnnots = annotfuzz::LeadingAnnots(objects, c_nMaxAnnots);
    int nForm = 0;
    for (size_t i = 0; i < objects.size() && nForm == 0; ++i)
        if (objects[i].find("/Fields") != std::string::npos)
            nForm = static_cast<int>(4 + i);

    pdffuzz::CQuietHandler handler;
    std::string const file = annotfuzz::OnePageFile(objects, nAnnots, nForm);
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(new RUV::CMemoryStream(file.data(), static_cast<unsigned long>(file.size())));
    bool const bUpdate = (nSelector & 8) != 0;
    if (!document.Open(pInput.get(), PDF::CTextString(), bUpdate))
        return 0;
    if (document.GetPageCount() >= 1) {
        PDF::CPage page = document.GetPage(1);
        int const nCount = page.GetAnnotCount();
        for (int i = 0; i < nCount && i < c_nMaxAnnots; ++i)
            if (auto* const pWidget = dynamic_cast<PDF::CWidgetAnnotation*>(page.GetAnnot(i)))
                Exercise(*pWidget, document, nSelector);
    }
    if (bUpdate && (nSelector & 4)) {
        document.SetModified();
        document.Flush();
    }
    document.Close();
    return 0;
}
