// The base of the PDF colour spaces, the factory that picks the kind of a colour-space
// object and shares instances per document, and the device spaces.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>

#include <libdoc/doccms.h>

#include <cstring>
#include <new>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errInvalidColorSpace = 0x83410617u;
// Keys are built in buffers of this size.
constexpr unsigned long c_nKey = 256;
// Colour spaces nested deeper than this (a base of a base of ...) are not made: real
// files nest three or four levels, and each level is a frame of the factory.
constexpr int c_nMaxNesting = 32;
// DeviceN spaces of more colorants are refused: a colour holds 32 components.
constexpr int c_nMaxColorants = 32;

// The identity of a colour-space object under construction: an indirect object by its
// file and number (several references to one object meet), a direct one by address.
struct CIdentity {
    // The file for an indirect object, the object's own address for a direct one.
    void const* m_pOwner;
    // The object number, or 0 for a direct object.
    int m_nNumber;

    bool operator==(CIdentity const& other) const noexcept
    {
        return m_pOwner == other.m_pOwner && m_nNumber == other.m_nNumber;
    }
};

CIdentity IdentityOf(CObjectPtr const& pObject)
{
    // Two separate references to object 12 of one file have different addresses but the same
    // identity, which is what lets a loop through references be noticed.
    if (pObject->IsReference())
        return {pObject->GetFile(), pObject->GetObjNumber()};
    return {pObject.get(), 0};
}

// The objects whose colour spaces the factory is making on this thread, innermost last:
// a base or alternate that leads back to one of them is a cycle and gives no space.
thread_local CIdentity t_aUnderConstruction[c_nMaxNesting];
// Entries below this count are in use. The stack is per thread, so another thread making the same
// space is not taken for a cycle.
thread_local int t_nUnderConstruction = 0;

// Holds one place on the stack of objects under construction for as long as it lives. It converts
// to false when the stack is full or the object is already on it, and the factory then gives up.
// Guards are locals of nested calls, so they end in reverse order and each removes its own entry.
class CConstructionGuard {
public:
    explicit CConstructionGuard(CObjectPtr const& pObject)
    {
        CIdentity const identity = IdentityOf(pObject);
        if (t_nUnderConstruction >= c_nMaxNesting)
            return;
        for (int i = 0; i < t_nUnderConstruction; ++i)
            if (t_aUnderConstruction[i] == identity)
                return;
        t_aUnderConstruction[t_nUnderConstruction++] = identity;
        m_bEntered = true;
    }
    ~CConstructionGuard()
    {
        // A guard that did not enter must not lower the count, or it would remove the entry of an
        // outer call.
        if (m_bEntered)
            --t_nUnderConstruction;
    }
    // A copy would lower the count a second time.
    CConstructionGuard(CConstructionGuard const&) = delete;
    CConstructionGuard& operator=(CConstructionGuard const&) = delete;

    explicit operator bool() const noexcept { return m_bEntered; }

private:
    bool m_bEntered = false;
};

// The terminator is part of the key. Adding, finding and deleting must all use this length, or an
// entry would not be found again.
unsigned long KeyLength(char const* szKey)
{
    return static_cast<unsigned long>(std::strlen(szKey) + 1);
}

} // namespace

// ---------------------------------------------------------------------------------------
// CRowBuffer

unsigned char* CRowBuffer::Get(size_t nSize)
{
    // A request for the same size returns the same memory with its old contents. Any other size
    // frees it, so earlier pointers become invalid; size 0 frees it and returns null.
    if (nSize != m_nSize) {
        delete[] m_pData;
        // Pointer and size are reset before the allocation: if new throws, the object is left
        // empty and does not keep a freed address.
        m_pData = nullptr;
        m_nSize = 0;
        if (nSize) {
            m_pData = new unsigned char[nSize];
            m_nSize = nSize;
        }
    }
    return m_pData;
}

// ---------------------------------------------------------------------------------------
// CColorSpace

PDF::CColorSpace::CColorSpace(CDocument* pDocument, CObjectPtr const& pObject)
    : DOC::CColorSpace(ModuleOf(pDocument)), CPtrSemanticObject(pObject), m_pDocument(pDocument)
{
}

PDF::CColorSpace::~CColorSpace()
{
    // Comes first, and also for a detached space, so that no object keeps the address of a
    // destroyed space in its user data.
    Unlink();
    if (!m_pDocument)
        return;
    // The key under which the definition was recorded: that of the direct object, or for
    // an indirect array that of its value (the profile key of an ICC-based space).
    CObjectPtr const& pObject = GetObject();
    CObjectPtr const pKeyed = pObject->IsReference() ? pObject->GetValueObject() : pObject;
    char key[c_nKey];
    if (RUV::IsObjectAddress(pKeyed.get()) && GetHash(pKeyed, key, c_nKey)) {
        unsigned long const nKey = KeyLength(key);
        // The entry is removed only if it leads to this space; another space may be recorded under
        // the same key and must stay reachable.
        if (m_pDocument->m_mapColorSpaces.GetEntry(key, nKey) == static_cast<PDF::CColorSpace*>(this))
            m_pDocument->m_mapColorSpaces.Delete(key, nKey);
    }
}

DOC::CCMS* PDF::CColorSpace::ModuleOf(CDocument* pDocument)
{
    return pDocument ? pDocument->GetCMS(false) : nullptr;
}

// True for one address or for two references to the same object number in the same file. A missing
// object matches nothing, not even another missing one.
bool PDF::CColorSpace::IsSameObject(CObjectPtr const& pElement, CObjectPtr const& pObject)
{
    if (!RUV::IsObjectAddress(pElement.get()) || !RUV::IsObjectAddress(pObject.get()))
        return false;
    if (pElement.get() == pObject.get())
        return true;
    return pElement->IsReference() && pObject->IsReference() && pElement->GetFile() == pObject->GetFile() &&
           pElement->GetObjNumber() == pObject->GetObjNumber();
}

void PDF::CColorSpace::Link(CObjectPtr const& pObject)
{
    // The address is stored as a CPtrSemanticObject pointer because the factory casts the user
    // data back to exactly that type. With several base classes the address of the whole object
    // may differ from it.
    CPtrSemanticObject* const pSelf = this;
    pObject->SetUserData(pSelf);
    // Each object is remembered once. One space can have several links, since different indirect
    // arrays may name the same profile.
    for (CObjectPtr const& pLinked : m_aLinks)
        if (pLinked.get() == pObject.get())
            return;
    m_aLinks.push_back(pObject);
}

void PDF::CColorSpace::Unlink()
{
    CPtrSemanticObject* const pSelf = this;
    for (CObjectPtr const& pLinked : m_aLinks)
        if (pLinked->GetUserData() == pSelf)
            pLinked->SetUserData(nullptr);
    m_aLinks.clear();
}

// Cuts the space off from its document: the links go, and the destructor will no longer touch the
// document's map. A space that outlives its document has to be detached first, as it would
// otherwise use a dead pointer.
void PDF::CColorSpace::DetachDocument()
{
    Unlink();
    m_pDocument = nullptr;
}

bool PDF::CColorSpace::OnIsValid() const
{
    return true;
}

DOC::CColorSpace* PDF::CColorSpace::OnGetAlternate() const
{
    return GetAlternate();
}

DOC::CColorSpace* PDF::CColorSpace::OnGetBase() const
{
    return GetBase();
}

void PDF::CColorSpace::OnFinalize()
{
    Finalize();
}

void PDF::CColorSpace::Finalize()
{
    CObjectPtr const& pObject = GetObject();
    if (RUV::IsObjectAddress(pObject.get()))
        pObject->Store(true);
}

// Knows the device names, their short forms from inline images and Pattern. The comparison is
// exact, and another name, such as one defined in a resource dictionary, gives null. The instance
// comes from the document.
PDF::CColorSpace* PDF::CColorSpace::Create(CDocument* pDocument, char const* szName)
{
    if (!szName || !pDocument)
        return nullptr;
    int iType = -1;
    if (!std::strcmp(szName, "DeviceGray") || !std::strcmp(szName, "G"))
        iType = DOC::CColorSpace::eDeviceGray;
    else if (!std::strcmp(szName, "DeviceRGB") || !std::strcmp(szName, "RGB"))
        iType = DOC::CColorSpace::eDeviceRGB;
    else if (!std::strcmp(szName, "DeviceCMYK") || !std::strcmp(szName, "CMYK"))
        iType = DOC::CColorSpace::eDeviceCMYK;
    else if (!std::strcmp(szName, "Pattern"))
        iType = DOC::CColorSpace::ePattern;
    return iType < 0 ? nullptr : pDocument->CreateColorSpace(iType);
}

// Tries the cheap answers first: the object's link, then the key map, then the plain names. Only
// after that is a space built, handed to the document and recorded for the next call. Null means
// the definition is unusable, nested too deeply or part of a cycle, and callers have to expect it.
PDF::CColorSpace* PDF::CColorSpace::Create(CDocument* pDocument, CObjectPtr const& pObject)
{
    // Every definition needs the document's module and list; none is made without.
    if (!pDocument || !RUV::IsObjectAddress(pObject.get()))
        return nullptr;
    bool const bIndirect = pObject->IsReference();

    // The object link answers an indirect object already seen. The user data may belong
    // to another layer: only an address of this document's colour spaces is taken.
    if (bIndirect) {
        void* const pData = pObject->GetUserData();
        if (pData && pDocument->IsColorSpaceOf(pData))
            if (auto* pLinked = dynamic_cast<PDF::CColorSpace*>(static_cast<CPtrSemanticObject*>(pData)))
                return pLinked;
    }

    char key[c_nKey];
    key[0] = 0;
    // An indirect object's key would only be its number, which the link already covers, and names
    // are answered by the document. So only direct arrays and other direct objects are looked up
    // here.
    if (!bIndirect && !pObject->IsName()) {
        if (GetHash(pObject, key, c_nKey)) {
            if (auto* pCached = static_cast<PDF::CColorSpace*>(pDocument->m_mapColorSpaces.GetEntry(key, KeyLength(key))))
                return pCached;
        } else {
            // A failed GetHash may leave text behind. An empty first character is the sign, tested
            // at the end, that there is nothing to record.
            key[0] = 0;
        }
    }

    if (pObject->IsName())
        return Create(pDocument, pObject->GetName());

    // Stays in force until the return, so it covers the constructors below, which call Create for
    // their bases. If object 7 is an Indexed array whose base is [/Pattern 7 0 R], the inner
    // request for 7 finds it on the stack and returns null, and the pattern is left without a
    // base.
    CConstructionGuard const guard(pObject);
    if (!guard)
        return nullptr;

    if (!pObject->IsArray()) {
        if (!pObject->IsStream())
            return nullptr;
        // A profile stream used as the colour space itself.
        CObjectPtr const pArray(new CArrayObject());
        pArray->Add(CObjectPtr(new CNameObject("ICCBased")));
        pArray->Add(pObject);
        // The wrapped array goes through the factory again, so it gets the profile's key and
        // shares the space of ordinary arrays naming that stream. The error is reported only when
        // a space results.
        PDF::CColorSpace* const pSpace = Create(pDocument, pArray);
        if (pSpace)
            RUV::IErrorContext::ReportError(pDocument->GetFile(), new CError(c_errInvalidColorSpace, 0));
        return pSpace;
    }

    CObjectPtr const pFamily = pObject->GetAt(0);
    char const* const szFamily = pFamily->IsName() ? pFamily->GetName() : nullptr;
    if (!szFamily)
        return nullptr;

    PDF::CColorSpace* pSpace = nullptr;
    if (!std::strcmp(szFamily, "CalGray")) {
        pSpace = new CCalGrayColorSpace(pDocument, pObject);
    } else if (!std::strcmp(szFamily, "CalRGB")) {
        pSpace = new CCalRGBColorSpace(pDocument, pObject);
    } else if (!std::strcmp(szFamily, "CalCMYK")) {
        // The calibration values are ignored and the space is treated as DeviceCMYK.
        pSpace = pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceCMYK);
    } else if (!std::strcmp(szFamily, "Lab")) {
        pSpace = new CLabColorSpace(pDocument, pObject);
    } else if (!std::strcmp(szFamily, "ICCBased")) {
        // Arrays naming one profile stream share one space, whatever the array.
        if (bIndirect) {
            // The key is taken from the array behind the reference. If objects 5 and 6 are both
            // [/ICCBased 12 0 R], both give icc_12: the second finds the first one's space and is
            // only linked to it.
            if (GetHash(pObject->GetValueObject(), key, c_nKey))
                pSpace = static_cast<PDF::CColorSpace*>(pDocument->m_mapColorSpaces.GetEntry(key, KeyLength(key)));
            else
                key[0] = 0;
        }
        if (!pSpace)
            pSpace = new CICCBasedColorSpace(pDocument, pObject);
    } else if (!std::strcmp(szFamily, "Indexed") || !std::strcmp(szFamily, "I")) {
        pSpace = new CIndexedColorSpace(pDocument, pObject);
    } else if (!std::strcmp(szFamily, "Pattern")) {
        pSpace = new CPatternColorSpace(pDocument, pObject);
    } else if (!std::strcmp(szFamily, "Separation")) {
        pSpace = new CSeparationColorSpace(pDocument, pObject);
    } else if (!std::strcmp(szFamily, "DeviceN")) {
        if (pObject->GetAt(1)->GetSize() > c_nMaxColorants)
            return nullptr;
        CObjectPtr const pSubtype = pObject->GetAt(4)->GetEntry("Subtype");
        // The attributes dictionary is the optional fifth element; without this subtype the plain
        // DeviceN class is used.
        if (pSubtype->NameIs("NChannel"))
            pSpace = new CNChannelColorSpace(pDocument, pObject);
        else
            pSpace = new CDeviceNColorSpace(pDocument, pObject);
    } else {
        // Another family is tried as a plain name, so [/DeviceRGB] gives the device space. Extra
        // elements are reported as an error but do not prevent the result.
        PDF::CColorSpace* const pNamed = Create(pDocument, szFamily);
        if (pNamed && pObject->GetSize() > 1)
            RUV::IErrorContext::ReportError(pDocument->GetFile(), new CError(c_errInvalidColorSpace, 0));
        return pNamed;
    }
    if (!pSpace)
        return nullptr;

    pDocument->KeepColorSpace(pSpace);
    if (bIndirect) {
        void* const pData = pObject->GetUserData();
        // User data of another layer is not overwritten. Such an object stays without a link, and
        // unless a key answers for it, a later request builds the space anew.
        if (!pData || pDocument->IsColorSpaceOf(pData))
            pSpace->Link(pObject);
    }
    // A key is present here only for a direct definition that could be keyed or for an indirect
    // ICC-based array.
    if (key[0])
        pDocument->m_mapColorSpaces.AddEntry(key, KeyLength(key), static_cast<PDF::CColorSpace*>(pSpace));
    return pSpace;
}

// Makes the definition of a Separation space that shows one channel of a process space as a
// colorant of its own. The result is an array for Create, not a finished space, and it is null if
// the process space cannot be made or has no such channel.
CObjectPtr PDF::CColorSpace::CreateProcessColorant(CName const& name, int nIndex, CObjectPtr const& pProcess)
{
    PDF::CColorSpace* const pProcessSpace = Create(m_pDocument, pProcess);
    if (!pProcessSpace)
        return CObjectPtr();
    int const n = pProcessSpace->GetComponentsPerPixel();
    CFile* const pFile = m_pDocument->GetFile();
    if (n < 1 || n > CColor::c_nMaxComponents || nIndex < 0 || nIndex >= n || !pFile)
        return CObjectPtr();

    CObjectPtr const pZero(new CRealObject(0.0));
    CObjectPtr const pOne(new CRealObject(1.0));
    CObjectPtr const pC0(new CArrayObject());
    CObjectPtr const pC1(new CArrayObject());
    for (int i = 0; i < n; ++i) {
        // Four components are taken as inks, where tint 0 is all zeros; otherwise tint 0 is all
        // ones. For channel 1 of four, C0 is 0 0 0 0 and C1 is 0 1 0 0. For channel 1 of three, C0
        // is 1 1 1 and C1 is 0 1 0.
        pC0->Add(n == 4 ? pZero : pOne);
        pC1->Add(i == nIndex ? pOne : pZero);
    }
    CObjectPtr const pDomain(new CArrayObject());
    pDomain->Add(pZero);
    pDomain->Add(pOne);

    CObjectPtr const pFunction = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pFunction.get()))
        return CObjectPtr();
    pFunction->AddEntry("Type", CObjectPtr(new CNameObject("Function")));
    // Type 2 is exponential interpolation, which with N = 1 is a straight line from C0 to C1. Tint
    // 0.5 for channel 1 of four gives 0 0.5 0 0.
    pFunction->AddEntry("FunctionType", CObjectPtr(new CIntegerObject(2)));
    pFunction->AddEntry("Domain", pDomain);
    pFunction->AddEntry("C0", pC0);
    pFunction->AddEntry("C1", pC1);
    pFunction->AddEntry("N", CObjectPtr(new CIntegerObject(1)));

    CObjectPtr const pArray(new CArrayObject());
    pArray->Add(CObjectPtr(new CNameObject("Separation")));
    pArray->Add(CObjectPtr(new CNameObject(name.c_str())));
    pArray->Add(pProcess);
    pArray->Add(pFunction);
    return pArray;
}

// Device spaces are equal when their types are, even as separate instances. Pattern spaces are
// compared by their bases, and other kinds only by address, so two instances with equal parameters
// count as different.
bool CompareColorSpace(PDF::CColorSpace const* pA, PDF::CColorSpace const* pB)
{
    // Pattern spaces nest at most as deep as the factory builds.
    for (int nDepth = 0; nDepth <= c_nMaxNesting; ++nDepth) {
        // Two missing spaces are equal, which also makes two patterns without a base equal; one
        // missing space differs from a present one.
        if (!pA || !pB)
            return pA == pB;
        int const iType = pA->GetType();
        if (iType != pB->GetType())
            return false;
        if (iType == DOC::CColorSpace::eDeviceGray || iType == DOC::CColorSpace::eDeviceRGB ||
            iType == DOC::CColorSpace::eDeviceCMYK)
            return true;
        if (iType != DOC::CColorSpace::ePattern)
            return pA == pB;
        pA = pA->GetBase();
        pB = pB->GetBase();
    }
    return pA == pB;
}

// ---------------------------------------------------------------------------------------
// Device spaces

CDeviceGrayColorSpace::CDeviceGrayColorSpace(CDocument* pDocument)
    : DOC::CColorSpace(ModuleOf(pDocument)), PDF::CColorSpace(pDocument, CObjectPtr()),
      DOC::CDeviceGrayColorSpace(ModuleOf(pDocument))
{
    // The base is constructed with an empty object pointer, and the name is put in afterwards, so
    // this space has a definition to return like one read from a file. The cast makes the
    // assignment go to the object pointer and not to the colour space.
    static_cast<CObjectPtr&>(*this) = new CNameObject("DeviceGray");
}

CDeviceRGBColorSpace::CDeviceRGBColorSpace(CDocument* pDocument)
    : DOC::CColorSpace(ModuleOf(pDocument)), PDF::CColorSpace(pDocument, CObjectPtr()),
      DOC::CDeviceRGBColorSpace(ModuleOf(pDocument))
{
    static_cast<CObjectPtr&>(*this) = new CNameObject("DeviceRGB");
}

CDeviceCMYKColorSpace::CDeviceCMYKColorSpace(CDocument* pDocument)
    : DOC::CColorSpace(ModuleOf(pDocument)), PDF::CColorSpace(pDocument, CObjectPtr()),
      DOC::CDeviceCMYKColorSpace(ModuleOf(pDocument))
{
    static_cast<CObjectPtr&>(*this) = new CNameObject("DeviceCMYK");
}

} // namespace PDF
