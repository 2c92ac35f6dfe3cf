// CGraphics over a page, a form or only a document; handing the content over to a page
// (merging the resources without retargeting the page's own names) or a form.
#include <rudadu/content/pdfgraphics.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include <cstring>
#include <map>
#include <string>

namespace PDF {

namespace {

// Two handles count as the same object if they point to one address, or if both are references
// with equal number, generation and file. Two separate direct objects differ even when their
// contents are equal, so AddToPage gives the second one a new name.
bool SameObject(CObjectPtr const& a, CObjectPtr const& b)
{
    if (a.get() == b.get())
        return true;
    if (!RUV::IsObjectAddress(a.get()) || !RUV::IsObjectAddress(b.get()))
        return false;
    return a->IsReference() && b->IsReference() && a->GetObjNumber() == b->GetObjNumber() &&
           a->GetGenNumber() == b->GetGenNumber() && a->GetFile() == b->GetFile();
}

// The category a resource name written before an operator belongs to.
char const* CategoryOf(std::string const& sOperator)
{
    if (sOperator == "Do")
        return "XObject";
    if (sOperator == "gs")
        return "ExtGState";
    if (sOperator == "sh")
        return "Shading";
    if (sOperator == "Tf")
        return "Font";
    if (sOperator == "cs" || sOperator == "CS")
        return "ColorSpace";
    if (sOperator == "scn" || sOperator == "SCN")
        return "Pattern";
    // The names before other operators, such as the intent before ri, are not resources and stay
    // as they are.
    return nullptr;
}

bool IsWhite(unsigned char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0;
}

bool IsDelimiter(unsigned char c)
{
    // strchr also finds the terminating zero of its string, so a zero byte has to be excluded
    // here; IsWhite takes it.
    return std::strchr("()<>[]{}/%", c) != nullptr && c != 0;
}

using TRenames = std::map<std::string, std::map<std::string, std::string>>;

// Rewrites the resource names of content this graphics wrote. Strings, comments and
// inline-image data (whose lengths were recorded in order) are copied untouched.
std::vector<unsigned char> RenameInContent(std::vector<unsigned char> const& in, TRenames const& renames,
                                           std::vector<uint64_t> const& inlineLengths)
{
    std::vector<unsigned char> out;
    out.reserve(in.size() + 64);
    // Name operands since the last operator: their position in out and their text.
    struct TName {
        size_t nAt;
        std::string sName;
        bool bColorSpace;
    };
    // Positions count from the byte after the slash, so a replacement leaves the slash in place.
    std::vector<TName> names;
    size_t nInline = 0;
    bool bInInlineDict = false;
    bool bNextIsColorSpace = false;
    size_t i = 0;
    size_t const n = in.size();

    // Exchanges the collected names that have a new one in their category, then forgets them all.
    // With X3 renamed to X7 under XObject, "/X3 Do" becomes "/X7 Do", while an X3 used as a font
    // keeps its name. For an inline image, names other than the colour space are passed over.
    auto replace = [&](char const* szCategory, bool bInlineSpace) {
        // Replace from the back so that the positions before stay valid.
        for (size_t k = names.size(); k-- > 0;) {
            TName const& name = names[k];
            char const* szCat = bInlineSpace ? (name.bColorSpace ? "ColorSpace" : nullptr) : szCategory;
            if (!szCat)
                continue;
            auto const itCat = renames.find(szCat);
            if (itCat == renames.end())
                continue;
            auto const it = itCat->second.find(name.sName);
            if (it == itCat->second.end())
                continue;
            out.erase(out.begin() + static_cast<std::ptrdiff_t>(name.nAt),
                      out.begin() + static_cast<std::ptrdiff_t>(name.nAt + name.sName.size()));
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(name.nAt), it->second.begin(), it->second.end());
        }
        names.clear();
    };

    while (i < n) {
        unsigned char const c = in[i];
        if (IsWhite(c)) {
            out.push_back(c);
            ++i;
        } else if (c == '%') {
            while (i < n && in[i] != '\n' && in[i] != '\r')
                out.push_back(in[i++]);
        } else if (c == '(') {
            int nDepth = 0;
            while (i < n) {
                unsigned char const d = in[i];
                out.push_back(d);
                ++i;
                // An escaped character is copied along with its backslash, so \) does not close
                // the string. Plain parentheses nest: in (a(b)c) the depth runs 1, 2, 1, 0.
                if (d == '\\' && i < n) {
                    out.push_back(in[i++]);
                } else if (d == '(') {
                    ++nDepth;
                } else if (d == ')' && --nDepth == 0) {
                    break;
                }
            }
        } else if ((c == '<' || c == '>') && i + 1 < n && in[i + 1] == c) {
            // Dictionary delimiters (of inline-image parameters).
            out.push_back(c);
            // Both characters are taken at once; otherwise the branch below would read << as the
            // start of a hex string and copy names up to the next > unseen.
            out.push_back(c);
            i += 2;
        } else if (c == '<') {
            while (i < n && in[i] != '>')
                out.push_back(in[i++]);
            if (i < n)
                out.push_back(in[i++]);
        } else if (c == '/') {
            out.push_back(c);
            ++i;
            size_t const nAt = out.size();
            std::string sName;
            while (i < n && !IsWhite(in[i]) && !IsDelimiter(in[i]))
                sName += static_cast<char>(in[i++]);
            out.insert(out.end(), sName.begin(), sName.end());
            // In an inline dictionary keys and values are both names. The name after CS is
            // therefore the only one kept: in "/CS /C1 /F /Fl" that is C1, and F and Fl are never
            // looked up.
            if (bInInlineDict) {
                if (bNextIsColorSpace) {
                    names.push_back({nAt, sName, true});
                    bNextIsColorSpace = false;
                } else {
                    bNextIsColorSpace = sName == "CS" || sName == "ColorSpace";
                }
            } else {
                names.push_back({nAt, sName, false});
            }
        } else if (IsDelimiter(c)) {
            out.push_back(c);
            ++i;
        } else {
            std::string sToken;
            while (i < n && !IsWhite(in[i]) && !IsDelimiter(in[i]))
                sToken += static_cast<char>(in[i++]);
            out.insert(out.end(), sToken.begin(), sToken.end());
            // The token has at least one character, since c is neither white space nor a
            // delimiter. Numbers and constants are operands, so the names before them must
            // survive: in "/F1 12 Tf" F1 is still waiting when Tf arrives.
            bool const bNumber = std::strchr("+-.0123456789", sToken[0]) != nullptr;
            if (bNumber || sToken == "true" || sToken == "false" || sToken == "null")
                continue;
            if (bInInlineDict) {
                if (sToken == "ID") {
                    // The names have to be replaced before the data is copied, while the
                    // dictionary is still the end of out.
                    replace(nullptr, true);
                    bInInlineDict = false;
                    bNextIsColorSpace = false;
                    // One white-space byte, then the data as written.
                    if (i < n)
                        out.push_back(in[i++]);
                    // Lengths are taken in the order in which PaintInlineImage recorded them, one
                    // for each ID.
                    uint64_t const nData = nInline < inlineLengths.size() ? inlineLengths[nInline++] : 0;
                    // Clamped to the input, so a length that is too large cannot run past its end.
                    size_t const nEnd = std::min(n, i + static_cast<size_t>(nData));
                    out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(i),
                               in.begin() + static_cast<std::ptrdiff_t>(nEnd));
                    i = nEnd;
                }
                continue;
            }
            if (sToken == "BI") {
                // Names left from before the image belong to no operator any more and must not be
                // taken for its colour space.
                names.clear();
                bInInlineDict = true;
                bNextIsColorSpace = false;
                continue;
            }
            // Called for operators without a category too, since this empties the list and keeps
            // their names from being applied to the next operator.
            replace(CategoryOf(sToken), false);
        }
    }
    return out;
}

// The result owns the stream. Callers pass its raw pointer on within one expression, and the
// temporary lives until that expression ends.
RUV::CObjectPtr<TByteStream> MakeStream(std::vector<unsigned char> const& bytes)
{
    return RUV::CObjectPtr<TByteStream>(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

} // namespace

// Shared by the constructors. It reads m_pDocument, which the member initialisers have set by
// then, and leaves m_resources to the constructor body.
void CGraphics::Init()
{
    m_pMemory = new RUV::CMemoryStream(8192, 8192);
    m_pOutput = new RUV::CBufferedOutputStream(m_pMemory.get());
    // The defaults are not entered in m_created, so the destructor deletes them one by one.
    m_pDefaultStroke = new CStroke();
    CColor black;
    black.m_nCount = 1;
    black.m_aComponents[0] = 0;
    m_pDefaultPaint = new CPaint(m_pDocument ? m_pDocument->CreateColorSpace(0) : nullptr, black, nullptr);
}

CGraphics::CGraphics(CDocument* pDocument) : m_pDocument(pDocument)
{
    Init();
    m_resources = CObjectPtr(new CDictionaryObject());
}

CGraphics::CGraphics(CPage* pPage, CDocument* pDocument) : m_pPage(pPage), m_pDocument(pDocument)
{
    Init();
    // Works on the page's own dictionary, so resources added while drawing belong to the page at
    // once and the destructor has only the content left to deliver.
    CObjectPtr pResources = pPage ? pPage->GetResources() : CObjectPtr();
    if (!RUV::IsObjectAddress(pResources.get()) || !(pResources->IsDictionary())) {
        pResources = CObjectPtr(new CDictionaryObject());
        // A page without a usable dictionary gets the new one attached, otherwise the names in the
        // content would lead nowhere.
        if (pPage && RUV::IsObjectAddress(pPage->get()))
            pPage->SetResources(pResources);
    }
    m_resources = pResources;
}

CGraphics::CGraphics(CForm* pForm, CDocument* pDocument) : m_pForm(pForm), m_pDocument(pDocument)
{
    Init();
    CObjectPtr pResources;
    if (pForm && RUV::IsObjectAddress(pForm->get())) {
        pResources = (*pForm)->GetEntry("Resources");
        // Same rule as for a page: the form's own dictionary is used, or a new one is attached to
        // the form.
        if (!RUV::IsObjectAddress(pResources.get()) || !pResources->IsDictionary()) {
            pResources = CObjectPtr(new CDictionaryObject());
            (*pForm)->AddEntry("Resources", pResources);
        }
    } else {
        pResources = CObjectPtr(new CDictionaryObject());
    }
    m_resources = pResources;
}

// Delivers the content to the page or form this object was made for, then frees the created
// resources. Page or form must therefore still exist at this point.
CGraphics::~CGraphics()
{
    if (m_pOutput) {
        std::vector<unsigned char> bytes = GetContent();
        int64_t const nLength = static_cast<int64_t>(bytes.size());
        if (m_pPage) {
            // What AddToPage handed over already is not appended twice.
            if (m_nHandedOver < 0 || nLength > m_nHandedOver) {
                // Only the tail goes to the page: with 500 bytes handed over and 560 written, the
                // last 60 are added. A negative m_nHandedOver means that nothing was handed over
                // yet.
                if (m_nHandedOver > 0)
                    bytes.erase(bytes.begin(), bytes.begin() + m_nHandedOver);
                m_pPage->AddContent(MakeStream(bytes).get());
            }
        } else if (m_pForm) {
            // A form has one stream, so it is encoded again from the whole content as soon as the
            // length has changed.
            if ((m_nHandedOver < 0 || nLength != m_nHandedOver) && RUV::IsObjectAddress(m_pForm->get()))
                (*m_pForm)->Encode(MakeStream(bytes).get(), "FlateDecode", CObjectPtr::Null);
        }
        m_pOutput = nullptr;
        m_pMemory = nullptr;
    }
    for (CGraphicsResource* pResource : m_created)
        delete pResource;
    delete m_pDefaultStroke;
    delete m_pDefaultPaint;
}

// Turns the object behind pForm into a form XObject with the content so far. A missing form is not
// an error and gives true.
bool CGraphics::SetToForm(CForm* pForm)
{
    Flush();
    if (!pForm || !RUV::IsObjectAddress(pForm->get()))
        return true;
    CObjectPtr const& form = *pForm;
    form->AddEntry("Type", CObjectPtr(new CNameObject("XObject")));
    form->AddEntry("Subtype", CObjectPtr(new CNameObject("Form")));
    form->AddEntry("FormType", CObjectPtr(new CIntegerObject(1)));
    std::vector<unsigned char> const bytes = GetContent();
    form->Encode(MakeStream(bytes).get(), "FlateDecode", CObjectPtr::Null);
    // An empty dictionary is not attached, and one that the form already has is not added again.
    if (m_resources->GetSize() > 0 && !SameObject(form->GetEntry("Resources"), m_resources))
        form->AddEntry("Resources", m_resources);
    // Tells the destructor that this form is up to date unless more is drawn.
    if (pForm == m_pForm)
        m_nHandedOver = static_cast<int64_t>(bytes.size());
    return true;
}

void CGraphics::AddToPage(CPage* pPage)
{
    if (!m_pOutput)
        return;
    Flush();
    if (!pPage || !RUV::IsObjectAddress(pPage->get()))
        return;

    // Merge the resources first: an entry the page has under the same name for another
    // object stays, and ours goes in under a new name that the content then uses.
    CResources pageResources(pPage->CreateResources());
    TRenames renames;
    if (RUV::IsObjectAddress(pageResources.get()) && RUV::IsObjectAddress(m_resources.get())) {
        for (int i = m_resources->GetBegin(); i != m_resources->GetEnd(); i = m_resources->GetNext(i)) {
            char const* szCategory = m_resources->GetKey(i);
            CObjectPtr const pCategory = m_resources->GetValue(i);
            if (!szCategory || !pCategory->IsDictionary())
                continue;
            std::string const sCategory = szCategory;
            for (int j = pCategory->GetBegin(); j != pCategory->GetEnd(); j = pCategory->GetNext(j)) {
                std::string const sName = pCategory->GetKey(j);
                CObjectPtr const pValue = pCategory->GetValue(j);
                CObjectPtr const pExisting = pageResources.GetResource(sCategory.c_str(), sName.c_str());
                // A free name is taken over unchanged, so the content needs no edit for it.
                if (!RUV::IsObjectAddress(pExisting.get()) || pExisting->GetType() == CObject::eNull) {
                    pageResources.AddResource(sCategory.c_str(), sName.c_str(), pValue);
                    continue;
                }
                // This is the usual case when the page's own dictionary is in use: name and object
                // are there already.
                if (SameObject(pExisting, pValue))
                    continue;
                // A fresh name of the same stem ("X" of "X3"); '%' cannot be in a stem
                // the pattern would read as a format.
                std::string sStem = sName;
                // Digits at the end are dropped and the pattern numbers the name anew: Im12 gives
                // Im%d. A name of digits alone has no stem left and gives R%d.
                while (!sStem.empty() && sStem.back() >= '0' && sStem.back() <= '9')
                    sStem.pop_back();
                std::string sPattern;
                for (char c : sStem)
                    if (c != '%')
                        sPattern += c;
                if (sPattern.empty())
                    sPattern.push_back('R');
                sPattern += "%d";
                char const* szNew = pageResources.AddResource(m_pDocument, sCategory.c_str(), sPattern.c_str(), pValue);
                // The rename is kept per category, since the same name may stand for a font and an
                // image at once.
                if (szNew && sName != szNew)
                    renames[sCategory][sName] = szNew;
            }
        }
    }

    std::vector<unsigned char> bytes = GetContent();
    // Taken before the renaming, because the destructor compares it with the unrenamed content. If
    // 500 bytes grew to 504 and 504 were stored, the first 4 bytes drawn later would be cut off.
    if (pPage == m_pPage)
        m_nHandedOver = static_cast<int64_t>(bytes.size());
    if (!renames.empty())
        bytes = RenameInContent(bytes, renames, m_inlineLengths);
    pPage->AddContent(MakeStream(bytes).get());
}

CGraphics* CPage::AddGraphics(CDocument* pDocument)
{
    // The caller owns the result and has to delete it while the page still exists; that is when
    // content not yet handed over reaches the page.
    return new CGraphics(this, pDocument);
}

} // namespace PDF
