// Portfolios: the collection dictionary with its view, the cover page, and the schema
// fields with the sort order.
#include <rudadu/creator/pdfcreator.h>

#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdflibrary.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <string>

namespace PDF {

namespace {

// The cover text keeps this far from every edge of the page.
constexpr double c_dCoverMargin = 57;

CObjectPtr Name(char const* szName)
{
    return CObjectPtr(new CNameObject(szName));
}

// D, N and S fields take their values from the collection item of each embedded file, while the
// other subtypes are read from the file's own data, such as its name or size. Types not listed
// become text fields.
char const* SubtypeOf(CCreator::TCollSchemaType type)
{
    switch (type) {
    case CCreator::eCollSchemaDate:
        return "D";
    case CCreator::eCollSchemaNumber:
        return "N";
    case CCreator::eCollSchemaFileName:
        return "F";
    case CCreator::eCollSchemaDescription:
        return "Desc";
    case CCreator::eCollSchemaModDate:
        return "ModDate";
    case CCreator::eCollSchemaCreationDate:
        return "CreationDate";
    case CCreator::eCollSchemaSize:
        return "Size";
    case CCreator::eCollSchemaCompressedSize:
        return "CompressedSize";
    default:
        return "S";
    }
}

// The name as UTF-8 (a lone surrogate as U+FFFD).
std::string FieldKey(unsigned short const* szName)
{
    std::string key;
    // szName must not be null; AddSchemaField checks that before calling. An empty name gives an
    // empty key.
    for (unsigned short const* p = szName; *p; ++p) {
        unsigned int cp = *p;
        // Looking at p[1] stays within the string, since at the last unit it is the terminator,
        // which is no low surrogate. The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00);
            // Steps over the low half, which the next round would otherwise turn into U+FFFD.
            ++p;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            key += static_cast<char>(cp);
        } else if (cp < 0x800) {
            // Two bytes: U+00E9 becomes C3 A9.
            key += static_cast<char>(0xC0 | (cp >> 6));
            key += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // Three bytes: U+20AC becomes E2 82 AC.
            key += static_cast<char>(0xE0 | (cp >> 12));
            key += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            key += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            // Four bytes, reached only through a surrogate pair: U+1F600 becomes F0 9F 98 80.
            key += static_cast<char>(0xF0 | (cp >> 18));
            key += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            key += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            key += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return key;
}

} // namespace

// An existing collection is returned as it is, with neither compliance nor view applied. A new one
// enters the catalog before the cover page is built, so a null result after that point still
// leaves the entry there, and a later call takes the early return.
CObjectPtr CCreator::CreateCollection(TPDFCompliance compliance, TCollectionView view,
                                      unsigned short const* szCoverText)
{
    CObjectPtr const& pCatalog = GetCatalog();
    CFile* const pFile = GetFile();
    if (!RUV::IsObjectAddress(pCatalog.get()) || !pFile)
        return CObjectPtr();
    CObjectPtr const pExisting = pCatalog->GetEntry("Collection");
    // Presence is decided by the key, not by the value read above.
    if (pCatalog->GetIndex("Collection") >= 0) {
        pCatalog->AddEntry("PageMode", Name("UseAttachments"));
        return pExisting;
    }

    // Set before anything is created, because the output intent further down depends on the
    // compliance in force.
    SetCompliance(compliance);
    CObjectPtr const pCollection = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pCollection.get()))
        return CObjectPtr();
    pCollection->Lock();
    pCollection->AddEntry("Type", Name("Collection"));
    // Tile uses the plain View entry, the two navigator views a Navigator dictionary with a
    // Layout. Any other view writes neither, and readers then fall back to the details view.
    if (view == eCollectionViewTile) {
        pCollection->AddEntry("View", Name("T"));
    } else if (view == eCollectionViewNavigatorDetails || view == eCollectionViewNavigatorTile) {
        CObjectPtr const pNavigator(new CDictionaryObject());
        pNavigator->AddEntry("Type", Name("Navigator"));
        pNavigator->AddEntry("Layout", Name(view == eCollectionViewNavigatorDetails ? "D" : "T"));
        pCollection->AddEntry("Navigator", pNavigator);
    }
    pCatalog->AddEntry("Collection", pCollection);
    SetModified();

    // This path logs an error yet still returns the collection; it gets no output intent and no
    // cover page.
    if (GetPageCount() > 1) {
        RUV_LOG_ERROR("Creating a collection in a document that is not empty.");
        pCatalog->AddEntry("PageMode", Name("UseAttachments"));
        return pCollection;
    }

    // PDF/A ties device colours to an output intent. The profile is written to memory and rewound
    // by Reset, so that SetOutputIntent reads it from the start. If the library cannot supply one,
    // the collection is made without it.
    if (CCompliance(GetCompliance()).IsPDFA()) {
        RUV::CObjectPtr<RUV::CMemoryStream> const pProfile(new RUV::CMemoryStream(0, 8192));
        CLibrary* const pLibrary = CLibrary::GetInstance();
        if (pLibrary && pLibrary->WritesRGBProfile(pProfile.get()) && pProfile->Reset())
            SetOutputIntent(pProfile.get());
    }

    // The cover text is read before anything of the page is made, so that text which
    // does not parse leaves no objects behind.
    bool const bCoverText = szCoverText && *szCoverText;
    CCoverText cover;
    if (bCoverText && !cover.Parse(szCoverText, pFile))
        return CObjectPtr();

    CPage page = CreatePage();
    if (!RUV::IsObjectAddress(page.get()))
        return CObjectPtr();
    CObjectPtr const pResources(new CDictionaryObject());
    page->AddEntry("Resources", pResources);
    CRect const& media = CPage::GetDefaultMediaBox();
    page.SetMediaBox(media);
    CObjectPtr const pContents = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pContents.get())) {
        // A page that is given up is unlocked first, here and after a failed layout.
        page->Unlock();
        return CObjectPtr();
    }
    if (bCoverText) {
        bool bLaidOut = false;
        {
            // The inner block releases the encoder before the result is looked at, which completes
            // the content stream before it is attached to the page.
            CByteStreamPtr const pEncoder = pContents->GetEncodeFilter("FlateDecode", CObjectPtr());
            // On a page of 595 by 842 with its origin at 0, 0 the text box runs from 57, 57 to
            // 538, 785.
            CRect const box(media.left + c_dCoverMargin, media.bottom + c_dCoverMargin, media.right - c_dCoverMargin,
                            media.top - c_dCoverMargin);
            bLaidOut = cover.Generate(this, pResources, pEncoder.get(), box);
        }
        if (!bLaidOut) {
            // The page never joins the tree; the collection stays in the catalog.
            page->Unlock();
            return CObjectPtr();
        }
    } else {
        // A single space gives the blank cover a content stream that is not empty and draws
        // nothing.
        unsigned char const space = 0x20;
        RUV::CObjectPtr<RUV::CMemoryStream> const pSpace(new RUV::CMemoryStream(&space, 1));
        pContents->Encode(pSpace.get(), nullptr, CObjectPtr());
    }
    page->AddEntry("Contents", pContents);
    AddPage(page);
    // Set last, so that a failed cover leaves the page mode as it was. Each path that returns a
    // collection sets it, which makes viewers open with the attachments shown.
    pCatalog->AddEntry("PageMode", Name("UseAttachments"));
    return pCollection;
}

// Needs the catalog's Collection entry, so CreateCollection has to come first; without it the call
// returns false and changes nothing.
bool CCreator::AddSchemaField(unsigned short const* szName, TCollSchemaType type, TCollSchemaSort sort, bool bVisible)
{
    CObjectPtr const& pCatalog = GetCatalog();
    if (!RUV::IsObjectAddress(pCatalog.get()) || !szName)
        return false;
    CObjectPtr const pCollection = pCatalog->GetEntry("Collection");
    if (!RUV::IsObjectAddress(pCollection.get()) || !pCollection->IsDictionary())
        return false;

    CObjectPtr pSchema = pCollection->GetEntry("Schema");
    // The schema is created with the first field, so a collection without fields has none.
    if (!RUV::IsObjectAddress(pSchema.get()) || !pSchema->IsDictionary()) {
        pSchema = new CDictionaryObject();
        pSchema->AddEntry("Type", Name("CollectionSchema"));
        pCollection->AddEntry("Schema", pSchema);
    }
    CObjectPtr const pField(new CDictionaryObject());
    pField->AddEntry("Type", Name("CollectionField"));
    pField->AddEntry("Subtype", Name(SubtypeOf(type)));
    CTextString name;
    name = szName;
    pField->AddEntry("N", CObjectPtr(new CStringObject(name)));
    // The counter belongs to the creator and also advances for hidden fields, so columns appear in
    // the order of the calls: three calls get n, n + 1 and n + 2.
    pField->AddEntry("O", CObjectPtr(new CIntegerObject(m_iNextSchemaFieldOrder)));
    ++m_iNextSchemaFieldOrder;
    // Fields are visible by default, so only a hidden one needs the entry.
    if (!bVisible)
        pField->AddEntry("V", CObjectPtr(new CBooleanObject(false)));
    // The key identifies the field in the schema and in Sort, and the collection items of embedded
    // files must use the same key. N above is the caption shown to the user.
    std::string const key = FieldKey(szName);
    pSchema->AddEntry(key.c_str(), pField);

    if (sort != eCollSortNone) {
        CObjectPtr pSort = pCollection->GetEntry("Sort");
        if (!RUV::IsObjectAddress(pSort.get()) || !pSort->IsDictionary()) {
            pSort = new CDictionaryObject();
            pSort->AddEntry("Type", Name("CollectionSort"));
            pSort->AddEntry("S", CObjectPtr(new CArrayObject()));
            pSort->AddEntry("A", CObjectPtr(new CArrayObject()));
            pCollection->AddEntry("Sort", pSort);
        }
        // S and A are parallel arrays: one call appends to both, so each key keeps its direction
        // at the same index. Sorting first by Date descending, then by Title ascending, gives S
        // [Date Title] and A [false true]; earlier calls take precedence.
        CObjectPtr const pKeys = pSort->GetEntry("S");
        CObjectPtr const pOrders = pSort->GetEntry("A");
        if (RUV::IsObjectAddress(pKeys.get()) && pKeys->IsArray())
            pKeys->Add(Name(key.c_str()));
        if (RUV::IsObjectAddress(pOrders.get()) && pOrders->IsArray())
            pOrders->Add(CObjectPtr(new CBooleanObject(sort == eCollSortAscending)));
    }
    SetModified();
    return true;
}

} // namespace PDF
