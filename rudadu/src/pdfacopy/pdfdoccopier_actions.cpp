// Action rules: only navigation survives. GoTo actions become their destinations, Named
// actions keep the four page-navigation names, JavaScript, Launch and URI actions that
// lead to an address are rebuilt as plain URI actions with a percent-encoded URI, and
// every action that can run code, play media or change the document goes (with an
// event).
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfa/pdfa_objecttests.h"

#include <rudadu/document/pdfaction.h>
#include <rudadu/document/pdffilespec.h>

#include <cstring>
#include <vector>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_msgNamedActionRemoved = 0x06430C01;
constexpr TPDFErrorCode c_msgActionRemoved = 0x06430C02;

using TUnits = std::vector<unsigned short>;

unsigned short Lower(unsigned short c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned short>(c + 32) : c;
}

// Strict UTF-8 to UTF-16; false on any malformed sequence.
bool DecodeUtf8(unsigned char const* p, int n, TUnits& out)
{
    out.clear();
    for (int i = 0; i < n;) {
        unsigned char const b = p[i];
        unsigned cp = 0;
        int nMore = 0;
        if (b < 0x80) {
            cp = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            cp = b & 0x1Fu;
            nMore = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            cp = b & 0x0Fu;
            nMore = 2;
        } else if (b >= 0xF0 && b <= 0xF4) {
            cp = b & 0x07u;
            nMore = 3;
        } else {
            return false;
        }
        if (nMore > 0 && i + nMore >= n)
            return false;
        for (int k = 1; k <= nMore; ++k) {
            if ((p[i + k] & 0xC0u) != 0x80u)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3Fu);
        }
        static unsigned const c_aMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < c_aMin[nMore] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<unsigned short>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<unsigned short>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<unsigned short>(cp));
        }
        i += nMore + 1;
    }
    return true;
}

// The address of a text string as UTF-16: UTF-16 strings as they are, bytes above 0x7F
// read as UTF-8 when that gives a text, else PDFDocEncoding.
TUnits AddressUnits(CTextString const& text)
{
    TUnits units;
    if (!text.IsUnicode()) {
        unsigned char const* const p = text.GetData();
        int const n = text.GetLength();
        bool bHigh = false;
        for (int i = 0; i < n && !bHigh; ++i)
            bHigh = p[i] > 0x7F;
        if (bHigh) {
            // A UTF-8 byte-order mark is no part of the address.
            int const nSkip = n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF ? 3 : 0;
            if (DecodeUtf8(p + nSkip, n - nSkip, units) && !units.empty())
                return units;
            units.clear();
        }
    }
    unsigned short const* const sz = text.GetUnicode();
    for (unsigned short const* q = sz; q && *q; ++q)
        units.push_back(*q);
    return units;
}

// Programs, scripts and installers of every platform: a Launch of such a file is no
// link but a way to run code.
char const* const c_aszExecutableExtensions[] = {
    "exe", "com", "pif", "bat", "cmd", "scr", "msi", "msp", "mst", "cpl", "dll", "ocx", "sys", "drv",
    "vbs", "vbe", "vb", "js", "jse", "wsf", "wsh", "ws", "wsc", "ps1", "ps1xml", "ps2", "psc1", "psm1",
    "psd1", "hta", "lnk", "url", "inf", "reg", "scf", "chm", "hlp", "msc", "gadget", "application",
    "appref-ms", "xbap", "appx", "appxbundle", "msix", "msixbundle", "jar", "jnlp", "class", "sh", "bash",
    "csh", "ksh", "zsh", "fish", "command", "tool", "desktop", "app", "appimage", "run", "bin", "out",
    "elf", "so", "py", "pyc", "pyo", "pyw", "pyz", "pl", "pm", "rb", "php", "lua", "tcl", "awk", "cgi",
    "scpt", "applescript", "workflow", "action", "osax", "deb", "rpm", "dmg", "pkg", "mpkg", "snap",
    "flatpak", "flatpakref", "apk", "xapk", "ipa", "crx", "xpi", "vsix", "iso", "img", "vhd", "vhdx"};

// The Launch target's last path part: no extension at all, or one of the table.
bool IsExecutableName(TUnits const& name)
{
    std::size_t nEnd = name.size();
    // Trailing dots and spaces are ignored by some file systems.
    while (nEnd > 0 && (name[nEnd - 1] == '.' || name[nEnd - 1] == ' '))
        --nEnd;
    std::size_t nStart = nEnd;
    while (nStart > 0 && name[nStart - 1] != '/' && name[nStart - 1] != '\\' && name[nStart - 1] != ':')
        --nStart;
    std::size_t nDot = nEnd;
    for (std::size_t i = nEnd; i > nStart + 1; --i)
        if (name[i - 1] == '.') {
            nDot = i - 1;
            break;
        }
    if (nDot == nEnd || nStart == nEnd)
        return true;
    std::size_t const nLength = nEnd - nDot - 1;
    for (char const* szExt : c_aszExecutableExtensions) {
        if (std::strlen(szExt) != nLength)
            continue;
        bool bSame = true;
        for (std::size_t i = 0; i < nLength && bSame; ++i)
            bSame = Lower(name[nDot + 1 + i]) == static_cast<unsigned char>(szExt[i]);
        if (bSame)
            return true;
    }
    return false;
}

// The scheme of a launchURL address (leading blanks and controls passed over) is one
// that only leads to a resource: http, https, ftp, mailto.
bool IsSafeScheme(TUnits const& address)
{
    std::size_t i = 0;
    while (i < address.size() && address[i] <= 0x20)
        ++i;
    std::size_t const nStart = i;
    while (i < address.size() && address[i] != ':')
        ++i;
    if (i == address.size())
        return false;
    std::size_t const nLength = i - nStart;
    for (char const* szScheme : {"http", "https", "ftp", "mailto"}) {
        if (std::strlen(szScheme) != nLength)
            continue;
        bool bSame = true;
        for (std::size_t k = 0; k < nLength && bSame; ++k)
            bSame = Lower(address[nStart + k]) == static_cast<unsigned char>(szScheme[k]);
        if (bSame)
            return true;
    }
    return false;
}

bool IsHexDigit(unsigned char c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::vector<unsigned char> ToUtf8(unsigned short const* sz)
{
    std::vector<unsigned char> out;
    for (unsigned short const* p = sz; p && *p; ++p) {
        unsigned cp = *p;
        if (cp >= 0xD800 && cp <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<unsigned char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<unsigned char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<unsigned char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<unsigned char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// One action that follows another (an element of Next), converted by the action rules:
// empty when they remove it. A GoTo stays an action there (with its own Next); one met
// before as a destination (its one counterpart) is a GoTo action again, since Next holds
// actions only.
CObjectPtr NextAction(CConverter& converter, CObjectPtr const& pAction)
{
    if (!Present(pAction) || !pAction->IsDictionary() || pAction->IsStream())
        return CObjectPtr();
    CObjectPtr pCopy;
    {
        RUV::CValueGuard<TKind> const node(converter.m_pCurrentNode, g_aAction);
        RUV::CValueGuard<bool> const chain(converter.m_bActionInChain, true);
        pCopy = converter.OnTraverse(pAction);
    }
    if (!Present(pCopy))
        return CObjectPtr();
    // A removed indirect action leaves a counterpart without value; one still being
    // copied (a chain that comes back to it) is locked and gets its value later.
    if (pCopy->GetObjNumber() > 0 && !Present(pCopy->GetValueObject()) && !pCopy->IsLocked())
        return CObjectPtr();
    if (pCopy->IsArray() || pCopy->IsString()) {
        CObjectPtr const pGoTo(new CDictionaryObject());
        pGoTo->AddEntry("S", CObjectPtr(new CNameObject("GoTo")));
        pGoTo->AddEntry("D", pCopy);
        return pGoTo;
    }
    return pCopy;
}

// The Next of an action: one action or an array of them, each through the action rules
// (a script or a launch in a chain goes like any other); empty when none is left.
CObjectPtr NextActions(CConverter& converter, CObjectPtr const& pNext)
{
    CObjectPtr pList = pNext;
    if (Present(pList) && pList->IsReference() && pList->IsArray())
        pList = pList->GetValueObject();
    if (!Present(pList) || !pList->IsArray())
        return NextAction(converter, pNext);
    CObjectPtr const pArray(new CArrayObject());
    int const nCount = pList->GetSize();
    for (int i = 0; i < nCount; ++i) {
        CObjectPtr const pCopy = NextAction(converter, pList->GetAt(i));
        if (Present(pCopy))
            pArray->Add(pCopy);
    }
    return pArray->GetSize() > 0 ? pArray : CObjectPtr();
}

} // namespace

bool urlencode(char* pOut, unsigned long nSize, unsigned short const* szText)
{
    if (!pOut || nSize == 0)
        return false;
    std::vector<unsigned char> const bytes = ToUtf8(szText);
    std::size_t const n = bytes.size();
    bool bHasPercent = false;
    bool bEncoded = true;
    for (std::size_t i = 0; i < n; ++i)
        if (bytes[i] == '%') {
            bHasPercent = true;
            if (i + 2 >= n || !IsHexDigit(bytes[i + 1]) || !IsHexDigit(bytes[i + 2])) {
                bEncoded = false;
                break;
            }
        }
    bEncoded = bEncoded && bHasPercent;

    static char const c_szHex[] = "0123456789abcdef";
    unsigned long const nRoom = nSize - 1; // the terminating zero
    unsigned long nUsed = 0;
    bool bFits = true;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char const b = bytes[i];
        char item[3];
        unsigned long nItem = 1;
        item[0] = static_cast<char>(b);
        if (b < 0x20 || b > 0x7F) {
            item[0] = '%';
            item[1] = c_szHex[b >> 4];
            item[2] = c_szHex[b & 15];
            nItem = 3;
        } else if (b == '%' && !bEncoded) {
            item[0] = '%';
            item[1] = '2';
            item[2] = '5';
            nItem = 3;
        }
        if (nUsed + nItem > nRoom) {
            bFits = false;
            break;
        }
        std::memcpy(pOut + nUsed, item, nItem);
        nUsed += nItem;
    }
    pOut[nUsed] = 0;
    return bFits;
}

CObjectPtr CConverter::OnEarlyActionRule(SDictionaryCopy& copy, bool& bDone)
{
    // Meant for this action only, not for the ones its entries lead to.
    bool const bInChain = m_bActionInChain;
    m_bActionInChain = false;
    bDone = true;
    CObjectPtr const& pAction = copy.pInput;
    CObjectPtr const pS = pAction->GetEntry("S");
    if (!Present(pS))
        return CObjectPtr();
    char const* const szType = pS->GetName();

    auto removed = [this](char const* szName) {
        OnConversionEvent(CConversionEvents::eAction, CConversionEvents::eUnspecified, c_msgActionRemoved, "action",
                          szName);
        return CObjectPtr();
    };
    // The rebuilt URI action of the address.
    auto rebuild = [&](TUnits units, CObjectPtr const& pIsMap) {
        if (units.empty())
            return removed(szType);
        units.push_back(0);
        std::vector<char> buffer(12 * (units.size() - 1) + 1, 0);
        if (!urlencode(buffer.data(), static_cast<unsigned long>(buffer.size()), units.data()))
            return removed(szType);
        CObjectPtr const pURI(new CDictionaryObject());
        pURI->AddEntry("S", CObjectPtr(new CNameObject("URI")));
        pURI->AddEntry("URI", CObjectPtr(new CStringObject(reinterpret_cast<unsigned char const*>(buffer.data()),
                                                           static_cast<int>(std::strlen(buffer.data())))));
        if (Present(pIsMap) && pIsMap->IsBoolean())
            pURI->AddEntry("IsMap", pIsMap);
        CObjectPtr const pNext = NextActions(*this, pAction->GetEntry("Next"));
        if (Present(pNext))
            pURI->AddEntry("Next", pNext);
        return pURI;
    };

    if (pS->NameIs("GoTo")) {
        CObjectPtr const pD = pAction->GetEntry("D");
        if (!Present(pD))
            return CObjectPtr();
        if (bInChain) {
            // Copied as an action, its destination and Next by the entry rules.
            bDone = false;
            return CObjectPtr();
        }
        RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aDestination);
        return OnTraverse(pD);
    }
    if (pS->NameIs("Named")) {
        CObjectPtr const pN = pAction->GetEntry("N");
        if (!Present(pN))
            return CObjectPtr();
        if (IsOneOf(pN->GetName(), {"FirstPage", "NextPage", "PrevPage", "LastPage"})) {
            bDone = false;
            return CObjectPtr();
        }
        if (pN->IsName())
            OnConversionEvent(CConversionEvents::eAction, CConversionEvents::eUnspecified, c_msgNamedActionRemoved,
                              "action", pN->GetName());
        return CObjectPtr();
    }
    if (pS->NameIs("JavaScript")) {
        TUnits const units = AddressUnits(CAction(pAction).GetURI());
        // Only an address that leads to a resource is kept: "javascript:" or "file:"
        // would carry code or a launch through the link.
        if (units.empty() || !IsSafeScheme(units))
            return removed("JavaScript");
        return rebuild(units, CObjectPtr());
    }
    if (pS->NameIs("Launch")) {
        RUV::CBasicString<unsigned short> name;
        CFileSpec(CActionLaunch(pAction).GetFileSpecification()).GetSystemIndependentFileName(name, nullptr);
        TUnits units(name.data(), name.data() + name.size());
        // A program, script or installer (or a name without extension, as programs are
        // named on many systems) is run by the viewer's file opener: no link.
        if (units.empty() || IsExecutableName(units))
            return removed("Launch");
        if (units[0] == '/') {
            static unsigned short const szFile[] = {'f', 'i', 'l', 'e', ':', '/', '/'};
            units.insert(units.begin(), szFile, szFile + 7);
        }
        return rebuild(units, CObjectPtr());
    }
    if (pS->NameIs("URI")) {
        CObjectPtr const pURI = pAction->GetEntry("URI");
        CTextString const address(pURI->GetStringValue());
        if (!pURI->IsString() || address.GetLength() == 0)
            return removed("URI");
        CObjectPtr pIsMap = pAction->GetEntry("IsMap");
        if (Present(pIsMap)) {
            RUV::CValueGuard<TKind> const node(m_pCurrentNode, nullptr);
            pIsMap = OnTraverse(pIsMap);
        }
        return rebuild(AddressUnits(address), pIsMap);
    }
    if (pS->NameIs("GoToE")) {
        if (FileSpecRemoveEmbeddedFiles(m_mapEFRefs, pAction->GetEntry("F")))
            return CObjectPtr();
        bDone = false;
        return CObjectPtr();
    }
    if (IsOneOf(szType, {"SetState", "NOP", "ImportData", "Movie", "ResetForm", "Sound", "Hide", "SetOCGState",
                         "Rendition", "Trans", "GoTo3DView", "GoToDp", "RichMediaExecute"}))
        return removed(szType);
    if (!szType)
        return CObjectPtr();
    bDone = false;
    return CObjectPtr();
}

bool CConverter::FilterActionEntry(SDictionaryCopy&, char const* szKey, CObjectPtr const&)
{
    return std::strcmp(szKey, "SD") != 0;
}

CConverter::TEntryRule CConverter::OnActionEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue,
                                                 CObjectPtr& pReplacement)
{
    if (std::strcmp(szKey, "Type") == 0) {
        pReplacement = CObjectPtr(new CNameObject("Action"));
        return eEntryReplaced;
    }
    if (std::strcmp(szKey, "Next") == 0) {
        // The actions that follow pass the same rules: copied as plain dictionaries a
        // script, a launch or a GoTo's bare destination would stay in the chain.
        pReplacement = NextActions(*this, pValue);
        return Present(pReplacement) ? eEntryReplaced : eEntryDrop;
    }
    if (std::strcmp(szKey, "D") == 0) {
        CObjectPtr const pS = copy.pInput->GetEntry("S");
        if (pS->NameIs("GoToR") || pS->NameIs("GoToE")) {
            RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aRemoteDestination);
            pReplacement = OnTraverse(pValue);
            return eEntryReplaced;
        }
    }
    return eEntryDefault;
}

CObjectPtr CConverter::OnPostAction(SDictionaryCopy&, CObjectPtr const& pResult)
{
    if (!Present(pResult))
        return pResult;
    CObjectPtr const pS = pResult->GetEntry("S");
    if (!pS->IsName())
        return CObjectPtr();
    if (pS->NameIs("GoTo") || pS->NameIs("GoToR") || pS->NameIs("GoToE")) {
        if (!Present(pResult->GetEntry("D")))
            return CObjectPtr();
        if (pS->NameIs("GoToR") && !Present(pResult->GetEntry("F")))
            return CObjectPtr();
        if (pS->NameIs("GoToE") && !Present(pResult->GetEntry("F")) && !Present(pResult->GetEntry("T")))
            return CObjectPtr();
    }
    return pResult;
}

} // namespace PDF
