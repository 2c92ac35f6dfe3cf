/*
 * Reads PDF action dictionaries through typed wrappers and builds new ones. CAction::Create picks
 * the wrapper class from the dictionary's S entry, and the getters then read the entries of the
 * dictionary the wrapper holds, with no separate state kept here. The static CreateNew functions
 * go the other way and return a bare dictionary, which can be passed to Create. Script text has a
 * path of its own: GetJavaScript turns a string or stream into a line reader, using
 * CPdfDocDecodeReader for bytes that are not marked as UTF-16, and GetURI draws on it to find an
 * address inside a script.
 */
#include <rudadu/document/pdfaction.h>
#include <rudadu/document/pdfdestination.h>
#include <rudadu/document/pdfdoc.h>

#include <duzuru/core/ruvstream.h>

#include <cstring>
#include <vector>

namespace PDF {

CAction::~CAction() = default;

// Returns a new wrapper that the caller has to take over, or null if the type is absent or not in
// the table.
CAction* CAction::Create(CObjectPtr const& pAction)
{
    // A plain CAction on the same dictionary serves just to read the type before the final class
    // is known.
    CAction const probe(pAction);
    char const* const szType = probe.GetType();
    if (!szType)
        return nullptr;
    using TMaker = CAction* (*)(CObjectPtr const&);
    struct SKind {
        char const* szName;
        TMaker make;
    };
    // The names are compared exactly, including case. A new action class has to be entered here,
    // or Create will not produce it.
    static SKind const s_aKinds[] = {
        {"GoTo", [](CObjectPtr const& p) -> CAction* { return new CActionGoTo(p); }},
        {"GoToR", [](CObjectPtr const& p) -> CAction* { return new CActionGoToR(p); }},
        {"GoToE", [](CObjectPtr const& p) -> CAction* { return new CActionGoToE(p); }},
        {"Launch", [](CObjectPtr const& p) -> CAction* { return new CActionLaunch(p); }},
        {"Thread", [](CObjectPtr const& p) -> CAction* { return new CActionThread(p); }},
        {"URI", [](CObjectPtr const& p) -> CAction* { return new CActionURI(p); }},
        {"Sound", [](CObjectPtr const& p) -> CAction* { return new CActionSound(p); }},
        {"Movie", [](CObjectPtr const& p) -> CAction* { return new CActionMovie(p); }},
        {"Hide", [](CObjectPtr const& p) -> CAction* { return new CActionHide(p); }},
        {"Named", [](CObjectPtr const& p) -> CAction* { return new CActionNamed(p); }},
        {"SubmitForm", [](CObjectPtr const& p) -> CAction* { return new CActionSubmitForm(p); }},
        {"ResetForm", [](CObjectPtr const& p) -> CAction* { return new CActionResetForm(p); }},
        {"ImportData", [](CObjectPtr const& p) -> CAction* { return new CActionImportData(p); }},
        {"JavaScript", [](CObjectPtr const& p) -> CAction* { return new CActionJavaScript(p); }},
    };
    for (SKind const& kind : s_aKinds)
        if (std::strcmp(szType, kind.szName) == 0)
            return kind.make(pAction);
    return nullptr;
}

// Null when there is no dictionary or S is not a name, so callers must test the result before
// comparing it.
char const* CAction::GetType() const
{
    if (!RUV::IsObjectAddress(get()))
        return nullptr;
    CObjectPtr const pType = (*this)->GetEntry("S");
    return pType->IsName() ? pType->GetName() : nullptr;
}

CObjectPtr CAction::GetDestination() const
{
    return (*this)->GetEntry("D");
}

// The other overload hands out D as it is stored; this one has the document look it up. Without a
// D entry or a document the result is an empty pointer.
CObjectPtr CAction::GetDestination(CDocument const* pDocument) const
{
    CObjectPtr const pDestination = GetDestination();
    if (!RUV::IsObjectAddress(pDestination.get()) || !pDocument)
        return CObjectPtr();
    return CObjectPtr(pDocument->GetDestination(pDestination));
}

// A string in the URI entry wins. Failing that, a JavaScript action is searched for an
// app.launchURL call, in the first line of the script only.
CTextString CAction::GetURI() const
{
    if (!RUV::IsObjectAddress(get()))
        return CTextString();
    CObjectPtr const pURI = (*this)->GetEntry("URI");
    if (pURI->IsString())
        return CTextString(pURI->GetStringValue());
    char const* const szType = GetType();
    if (szType && std::strcmp(szType, "JavaScript") == 0) {
        RUV::CObjectPtr<RUV::CTextInputStream> const pReader = CActionJavaScript(*this).GetJavaScript();
        unsigned short const* pLine = RUV::IsObjectAddress(pReader.get()) ? pReader->ReadLine() : nullptr;
        if (pLine && *pLine) {
            static char const s_szCall[] = "app.launchURL(";
            size_t const nCall = sizeof(s_szCall) - 1;
            std::vector<unsigned short> line;
            for (unsigned short const* p = pLine; *p; ++p)
                line.push_back(*p);
            // Stopping at i + nCall < line.size() ensures that a character follows the bracket, so
            // reading the delimiter stays within the line.
            for (size_t i = 0; i + nCall < line.size(); ++i) {
                size_t k = 0;
                while (k < nCall && line[i + k] == static_cast<unsigned char>(s_szCall[k]))
                    ++k;
                if (k != nCall)
                    continue;
                // Whatever follows the bracket is taken as the quote, so single and double quotes
                // both work. For app.launchURL("abc", true) at the start of the line, the prefix
                // has 14 characters, the quote is at 14, the text starts at 15 and the next quote
                // at 18 ends it, giving abc.
                unsigned short const delimiter = line[i + nCall];
                size_t const nFrom = i + nCall + 1;
                for (size_t j = nFrom; j < line.size(); ++j)
                    if (line[j] == delimiter) {
                        std::vector<unsigned short> text(line.begin() + static_cast<std::ptrdiff_t>(nFrom),
                                                         line.begin() + static_cast<std::ptrdiff_t>(j));
                        // The string is built from a bare pointer, so the copied part needs its
                        // own closing zero.
                        text.push_back(0);
                        return CTextString(text.data());
                    }
                // Only the first call counts; if its quote is not closed on this line, no later
                // call is tried.
                break;
            }
        }
    }
    return CTextString(pURI->GetStringValue());
}

CObjectPtr CActionGoTo::CreateNew(CObjectPtr const& pDestination)
{
    CObjectPtr const pAction(new CDictionaryObject());
    pAction->AddEntry("S", CObjectPtr(new CNameObject("GoTo")));
    pAction->AddEntry("D", pDestination);
    return pAction;
}

CObjectPtr CActionGoToR::GetFileSpecification() const
{
    return (*this)->GetEntry("F");
}

CObjectPtr CActionLaunch::GetFileSpecification() const
{
    return (*this)->GetEntry("F");
}

namespace {

// Shared by both CreateNew functions, which differ only in how the target dictionary names the
// embedded file.
CObjectPtr NewGoToE(CObjectPtr const& pTarget)
{
    CObjectPtr const pAction(new CDictionaryObject());
    pAction->AddEntry("S", CObjectPtr(new CNameObject("GoToE")));
    // The first page of the target, position and zoom kept.
    CObjectPtr const pDestination(new CArrayObject());
    // The page is given by its index, 0 being the first, since a page object of another file
    // cannot be referred to from here.
    pDestination->Add(CObjectPtr(new CIntegerObject(0)));
    pDestination->Add(CObjectPtr(new CNameObject("XYZ")));
    for (int i = 0; i < 3; ++i)
        pDestination->Add(CObjectPtr());
    pAction->AddEntry("D", pDestination);
    pAction->AddEntry("T", pTarget);
    return pAction;
}

} // namespace

// Names the embedded file by the file attachment annotation that holds it: the page in P and the
// annotation's index on that page in A, both counted from zero. R set to C says that the target is
// a child of the current document.
CObjectPtr CActionGoToE::CreateNew(int nPage, int nAnnotation)
{
    CObjectPtr const pTarget(new CDictionaryObject());
    pTarget->AddEntry("R", CObjectPtr(new CNameObject("C")));
    pTarget->AddEntry("P", CObjectPtr(new CIntegerObject(nPage)));
    pTarget->AddEntry("A", CObjectPtr(new CIntegerObject(nAnnotation)));
    return NewGoToE(pTarget);
}

// Names the embedded file by its key among the document's embedded files, so no page or annotation
// is needed.
CObjectPtr CActionGoToE::CreateNew(unsigned short const* szName)
{
    CObjectPtr const pTarget(new CDictionaryObject());
    pTarget->AddEntry("R", CObjectPtr(new CNameObject("C")));
    pTarget->AddEntry("N", CObjectPtr(new CStringObject(CTextString(szName))));
    return NewGoToE(pTarget);
}

// The entry has three states: true, false and absent. False as the return value means absent or
// not a boolean, and bNewWindow then keeps what the caller put in it.
bool CActionGoToE::GetNewWindow(bool& bNewWindow) const
{
    if (!RUV::IsObjectAddress(get()))
        return false;
    CObjectPtr const pValue = (*this)->GetEntry("NewWindow");
    if (!pValue->IsBoolean())
        return false;
    bNewWindow = pValue->GetBooleanValue();
    return true;
}

void CActionGoToE::SetNewWindow(bool bNewWindow)
{
    if (RUV::IsObjectAddress(get()))
        (*this)->AddEntry("NewWindow", CObjectPtr(new CBooleanObject(bNewWindow)));
}

// Removes the entry, which is not the same as setting it to false: GetNewWindow then reports that
// there is no setting.
void CActionGoToE::ClearNewWindow()
{
    if (RUV::IsObjectAddress(get()))
        (*this)->DeleteEntry("NewWindow");
}

CObjectPtr CActionURI::CreateNew(unsigned short const* szURI)
{
    CObjectPtr const pAction(new CDictionaryObject());
    pAction->AddEntry("S", CObjectPtr(new CNameObject("URI")));
    pAction->AddEntry("URI", CObjectPtr(new CStringObject(CTextString(szURI))));
    return pAction;
}

// Gives the script as a text reader, whether JS is a string or a stream. An empty pointer means
// that there is no dictionary or no bytes to read from.
RUV::CObjectPtr<RUV::CTextInputStream> CActionJavaScript::GetJavaScript() const
{
    if (!RUV::IsObjectAddress(get()))
        return {};
    CObjectPtr const pScript = (*this)->GetEntry("JS");
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pBytes;
    if (pScript->IsString()) {
        CString const& bytes = pScript->GetStringValue();
        pBytes = new RUV::CMemoryStream(bytes.GetData(), static_cast<unsigned long>(bytes.GetLength()));
    } else if (pScript->IsStream()) {
        pBytes = pScript->GetDecodedStream().get();
    }
    if (!RUV::IsObjectAddress(pBytes.get()))
        return {};
    unsigned char mark[2] = {0, 0};
    pBytes->Reset();
    // Looks at the first two bytes for a UTF-16 byte order mark; the rewind afterwards gives the
    // mark back to the reader, which detects the byte order from it.
    uint64_t const nMark = pBytes->Read(mark, 2);
    pBytes->Reset();
    bool const bUtf16 = nMark == 2 && ((mark[0] == 0xFE && mark[1] == 0xFF) || (mark[0] == 0xFF && mark[1] == 0xFE));
    if (bUtf16)
        return RUV::CObjectPtr<RUV::CTextInputStream>(
            new RUV::CTextInputStream(pBytes.get(), RUV::CTextStream::eEncodingDetect, false, 0, 8192));
    // Without a mark the bytes are taken as PDFDocEncoding and pass through two readers, first to
    // wide characters and then to UTF-8, which is what the text reader is told to expect.
    RUV::CObjectPtr<RUV::IBasicStream<wchar_t>> const pChars(new CPdfDocDecodeReader(pBytes.get()));
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pUtf8(new RUV::CUtf8EncodeReader(pChars.get()));
    return RUV::CObjectPtr<RUV::CTextInputStream>(
        new RUV::CTextInputStream(pUtf8.get(), RUV::CTextStream::eEncodingUTF8, false, 0, 8192));
}

CPdfDocDecodeReader::~CPdfDocDecodeReader() = default;

// Decodes one byte to one character until the request is filled or the source has no more, so a
// count below nCount is returned only at the end of the input.
uint64_t CPdfDocDecodeReader::OnRead(wchar_t* pBuffer, uint64_t nCount)
{
    if (!pBuffer || nCount == 0)
        return 0;
    uint64_t nOut = 0;
    while (nOut < nCount) {
        if (m_nPending == 0 && FillPending() == 0)
            break;
        // Takes the smaller of what is buffered and what is still wanted. For a request of 10 with
        // 4 bytes pending, it takes 4, refills, and then takes at most 6.
        uint64_t const nTake = m_nPending < nCount - nOut ? m_nPending : nCount - nOut;
        unsigned char const* p = Pending();
        for (uint64_t i = 0; i < nTake; ++i) {
            // The table leaves out tab, line feed and carriage return, which the encoding
            // has: without them a script would be a single line.
            unsigned char const b = p[i];
            bool const bSpace = b == 0x09 || b == 0x0A || b == 0x0D;
            pBuffer[nOut++] = static_cast<wchar_t>(bSpace ? b : PDFDocEncoding::ToUnicode(b));
        }
        // Only the bytes decoded in this round are given up; the rest stay pending for the next
        // call.
        ConsumePending(nTake);
    }
    return nOut;
}

} // namespace PDF
