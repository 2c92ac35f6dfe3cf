// The tint spaces: Separation and DeviceN, shown through an alternate by their tint
// transform, and NChannel, which mixes its colorants' own spaces. Also the extractor over
// the spot colorants of DeviceN and NChannel spaces.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/colour/pdffunction.h>

#include <libdoc/doccms.h>

#include <cstring>

namespace PDF {

namespace {

// A null space, a negative count and a count above c_nMaxComponents all give 0, not a clamped
// maximum. Callers use the result as a component count or a byte stride, so 0 means that nothing
// of the colour is used or written.
int ComponentsOf(PDF::CColorSpace const* pSpace)
{
    int const n = pSpace ? pSpace->GetComponentsPerPixel() : 0;
    return n >= 0 && n <= CColor::c_nMaxComponents ? n : 0;
}

// One colour through the tint transform into a colour of the alternate; false without
// either. Outputs the alternate does not have are computed and not used; components it
// has beyond the outputs are 0.
bool TintColor(CFunction const* pTint, PDF::CColorSpace const* pAlternate, DOC::CColor const& color,
               DOC::CColor& alternate)
{
    // Testing the alternate here lets the callers chain this with && and dereference the alternate
    // in the second operand without a test of their own.
    if (!pTint || !pAlternate)
        return false;
    alternate.m_nCount = ComponentsOf(pAlternate);
    pTint->DoFunction(color.m_aComponents, alternate.m_aComponents);
    return true;
}

// Whether rows of nInputs tints convert: the tint transform reads that many bytes per
// pixel and fills every component of the alternate.
bool TintRowsConvert(CFunction const* pTint, PDF::CColorSpace const* pAlternate, int nInputs)
{
    // The equality of outputs and alternate components is what makes a buffer sized by the
    // alternate's component count large enough for what the function writes. The lower bound on
    // nInputs turns away a space without colorants.
    return pTint && pAlternate && pTint->GetInputCount() == nInputs &&
           pTint->GetOutputCount() == pAlternate->GetComponentsPerPixel() && nInputs >= 1;
}

// A row of tints through the tint transform into alternate samples.
void TintRow(CFunction const* pTint, PDF::CColorSpace const* pSpace, PDF::CColorSpace const* pAlternate,
             unsigned char const* pSource, unsigned char* pDestination, int nCount)
{
    // The source bytes go with the range of the tint space and the result bytes with the range of
    // the alternate; swapping the two would scale both sides wrongly. Callers have checked
    // TintRowsConvert before, since nothing is checked here.
    pTint->DoFunction(pSource, pSpace->GetRange(), pDestination, pAlternate->GetRange(), nCount);
}

// The row of tints as alternate samples in the buffer; null when rows do not convert.
unsigned char const* TintRowToBuffer(CFunction const* pTint, PDF::CColorSpace const* pSpace,
                                     PDF::CColorSpace const* pAlternate, int nInputs, unsigned char const* pSource,
                                     int nCount, CRowBuffer& buffer)
{
    // An empty row gives null as well, which callers read as failure. They therefore answer a
    // count of 0 themselves before they come here.
    if (!TintRowsConvert(pTint, pAlternate, nInputs) || nCount < 1)
        return nullptr;
    // One byte per component: 100 pixels in a four-component alternate take 400 bytes. The memory
    // stays with the buffer, so the pointer returned holds until the buffer is next used.
    unsigned char* const pRow =
        buffer.Get(static_cast<size_t>(pAlternate->GetComponentsPerPixel()) * static_cast<size_t>(nCount));
    TintRow(pTint, pSpace, pAlternate, pSource, pRow, nCount);
    return pRow;
}

// What a cached row of a tint space becomes: rows to RGB in a format, to CMYK, to gray.
enum TTintTarget { eTintRGB, eTintCMYK, eTintGray };

// A batch of tints through the tint transform and the alternate's conversion, as the
// uncached rows go.
struct CTintBatch {
    // The pointers are borrowed. A batch is built on the stack for a single row call and passed
    // down as an untyped context, so nothing here is released.
    CFunction const* pTint;
    PDF::CColorSpace const* pSpace;
    PDF::CColorSpace const* pAlternate;
    int nInputs;
    // The row the batch comes from: the scratch row keeps the size of a whole row, so
    // that batches of changing sizes do not reallocate it.
    int nRowCount;
    // The scratch row of the colour space itself, filled with alternate samples between the two
    // conversion steps.
    CRowBuffer* pBuffer;
    TTintTarget iTarget;
    // Passed on to the conversion for RGB. For CMYK and gray it merely takes part in the tag that
    // keeps cached results apart.
    DOC::CCMS::TColorFormat iFormat;

    // Static, with an untyped context, so that its address can be passed as the cache's conversion
    // callback. The context must point to a CTintBatch.
    static bool Run(void const* pContext, unsigned char const* pSource, unsigned char* pDestination, int nCount)
    {
        auto const& b = *static_cast<CTintBatch const*>(pContext);
        // A batch longer than nRowCount is refused because the scratch row below is sized for
        // nRowCount pixels. The cache meets this limit: it collects at most one batch entry per
        // pixel of the row.
        if (!TintRowsConvert(b.pTint, b.pAlternate, b.nInputs) || nCount < 1 || nCount > b.nRowCount)
            return false;
        unsigned char* const pRow = b.pBuffer->Get(static_cast<size_t>(b.pAlternate->GetComponentsPerPixel()) *
                                                   static_cast<size_t>(b.nRowCount));
        TintRow(b.pTint, b.pSpace, b.pAlternate, pSource, pRow, nCount);
        // The tints are alternate samples by now, and the alternate does the rest. Its answer goes
        // back to the cache, which drops the slots it had just reserved when the answer is false.
        switch (b.iTarget) {
        case eTintRGB:
            return b.pAlternate->ColorToRGB(pRow, pDestination, nCount, b.iFormat);
        case eTintCMYK:
            return b.pAlternate->ColorToCMYK(pRow, pDestination, nCount);
        default:
            return b.pAlternate->ColorToGray(pRow, pDestination, nCount);
        }
    }
};

// The bytes of one converted pixel of the target; 0 when it is not known.
int TargetPixelSize(TTintTarget iTarget, DOC::CCMS::TColorFormat iFormat)
{
    // The cache copies results as blocks of this many bytes, so the size has to match what
    // CTintBatch::Run writes per pixel for the same target and format.
    return iTarget == eTintRGB ? DOC::CCMS::GetPixelSize(iFormat) : iTarget == eTintCMYK ? 4 : 1;
}

// A row of tints converted through the cache; false when the row does not convert.
// The results cached belong to the target, its format and the black-point setting of
// the module, which changes the alternate's conversion.
bool TintRowCached(CTintCache& cache, DOC::CCMS const* pCMS, CTintBatch const& batch, unsigned char const* pSource,
                   unsigned char* pDestination)
{
    int const nOutput = TargetPixelSize(batch.iTarget, batch.iFormat);
    // Packs three things into one number, so that a change in one of them changes the tag. With
    // eTintCMYK as 1, a format value of 5 and compensation on, it is (1 * 256 + 5) * 2 + 1 = 523.
    // Formats stay distinct between targets as long as their values are below 256.
    int const nTarget = (static_cast<int>(batch.iTarget) * 256 + static_cast<int>(batch.iFormat)) * 2 +
                        (pCMS && pCMS->GetBlackPointCompensation() ? 1 : 0);
    return cache.Convert(pSource, batch.nInputs, pDestination, nOutput, batch.nRowCount, nTarget, &CTintBatch::Run,
                         &batch);
}

// The spot colorants of a Colorants dictionary into the map: its Separation spaces.
void ReadColorants(CDocument* pDocument, CObjectPtr const& pColorants, CSpotColorantMap& map)
{
    // An absent or malformed Colorants entry leaves the map as it was; it is no error for the
    // caller.
    if (!pColorants->IsDictionary())
        return;
    for (int i = pColorants->GetBegin(); i != pColorants->GetEnd(); i = pColorants->GetNext(i)) {
        char const* szKey = pColorants->GetKey(i);
        // An entry without a key has no name to file the space under.
        if (!szKey)
            continue;
        // The value may describe a space of another kind. The cast below lets through Separation
        // spaces and leaves the others out of the map.
        PDF::CColorSpace* const pSpace = PDF::CColorSpace::Create(pDocument, pColorants->GetValue(i));
        if (auto* pSeparation = dynamic_cast<CSeparationColorSpace*>(pSpace))
            map.AddEntry(szKey, pSeparation);
    }
}

// The Separation space behind a DOC colorant and its name; null when it is none of ours.
CSeparationColorSpace* SeparationOf(DOC::ISeparationColorSpace* pColorant, RUV::CBasicString<char>& name)
{
    // The cast goes from an interface that other classes may implement to the class of this
    // module, whose PDF object the callers need. The name is filled in just when the cast
    // succeeds, so callers must test the result before they use the name.
    auto* const pSeparation = dynamic_cast<CSeparationColorSpace*>(pColorant);
    if (pSeparation)
        pColorant->GetName(name);
    return pSeparation;
}

// Leaves the vector with exactly n entries, so that an index into it is also a component index.
// Positions beyond the array, and elements that have no name, hold an empty string instead of
// shifting the later names down.
void ReadNames(CObjectPtr const& pNames, int n, std::vector<CName>& names)
{
    names.resize(static_cast<size_t>(n));
    int const nSize = pNames->GetSize();
    for (int i = 0; i < n && i < nSize; ++i) {
        char const* szName = pNames->GetAt(i)->GetName();
        names[static_cast<size_t>(i)] = szName ? szName : "";
    }
}

// The number of colorants, cut off at c_nMaxComponents. Both constructors take their component
// count from here, which keeps loops over m_iComponents inside the fixed component array of
// CColor.
int NamesCount(CObjectPtr const& pNames)
{
    int const n = pNames->GetSize();
    return n < CColor::c_nMaxComponents ? n : CColor::c_nMaxComponents;
}

// The cache has 2 to the power of this many slots, here 4096. The hash in Convert shifts by the
// same constant, so its index stays in range when the value is changed.
constexpr int c_nCacheBits = 12;
// A row whose batch holds more than 7/8 of its pixels is poor; after this many in turn
// the next c_nDirectRows rows skip the cache.
constexpr int c_nPoorRowsToSkip = 4;
// After these rows the cache is tried again with the poor-row count back at 0, so an image whose
// later part repeats its tints gets the cache back.
constexpr int c_nDirectRows = 64;

} // namespace

// ---------------------------------------------------------------------------------------
// CTintCache

bool CTintCache::Convert(unsigned char const* pSource, int nInput, unsigned char* pDestination, int nOutput,
                         int nCount, int nTarget, TConvert pConvert, void const* pContext)
{
    // An empty row succeeds without touching the cache; a negative count fails.
    if (nCount <= 0)
        return nCount == 0;
    // The sizes must be checked before anything is copied: the input has to fit into the 64-bit
    // key and the output into the fixed array of a slot.
    if (!Fits(nInput, nOutput))
        return false;
    // The slots are allocated at the first row, so a colour space that converts no rows through
    // the cache does not pay for them.
    if (m_slots.empty())
        m_slots.resize(size_t(1) << c_nCacheBits);
    // A slot does not say which target or sizes its bytes belong to, so a change in one of them
    // empties the whole cache. The same happens before the row number would wrap to 0, the value
    // that marks an empty slot.
    if (nTarget != m_nTarget || nInput != m_nInput || nOutput != m_nOutput || m_nRow == UINT32_MAX) {
        for (CSlot& slot : m_slots)
            slot.nRow = 0;
        m_nRow = 0;
        m_nPoorRows = 0;
        m_nDirectRows = 0;
        m_nTarget = nTarget;
        m_nInput = nInput;
        m_nOutput = nOutput;
    }
    // While direct rows remain, neither the slots nor the row number are touched. What was cached
    // earlier stays valid and is found again afterwards.
    if (m_nDirectRows > 0) {
        // The conversion reads the whole row before it writes, as the uncached rows do.
        --m_nDirectRows;
        return pConvert(pContext, pSource, pDestination, nCount);
    }
    // Incremented before use, so row numbers start at 1. A slot whose nRow equals this number is
    // in use by the current row and must not be given to another tint.
    uint32_t const nRow = ++m_nRow;
    size_t const n = static_cast<size_t>(nCount);
    size_t const nIn = static_cast<size_t>(nInput);
    size_t const nOut = static_cast<size_t>(nOutput);
    // Grown only, so that rows of one image allocate nothing after the first.
    if (m_refs.size() < n)
        m_refs.resize(n);
    if (m_batchSlots.size() < n)
        m_batchSlots.resize(n);
    if (m_batchIn.size() < n * nIn)
        m_batchIn.resize(n * nIn);
    if (m_batchOut.size() < n * nOut)
        m_batchOut.resize(n * nOut);

    // Each pixel finds its result in a slot, or in the batch: a slot that this row uses
    // keeps its input, so that what the row found there stays until it is copied.
    int32_t nBatch = 0;
    // The previous pixel's key and reference, kept to shortcut runs of equal pixels.
    uint64_t nPreviousKey = 0;
    int32_t nPreviousRef = 0;
    // Fills m_refs with one reference per pixel. With an empty cache and single-byte tints 10, 10,
    // 200 that fall into different slots, the references are 0, 0, 1 and the batch holds two
    // tints. In the next row a tint of 200 is a hit, and refers to its slot by a negative number.
    for (size_t p = 0; p < n; ++p) {
        // Zeroed first because the copy fills just nIn of the eight bytes; leftover bytes would
        // make equal tints compare as different.
        uint64_t nKey = 0;
        std::memcpy(&nKey, pSource + p * nIn, nIn);
        // The test for p > 0 matters: the previous key starts as 0, which is also the key of a
        // pixel whose tints are all 0. Without it such a first pixel would take reference 0 with
        // no batch entry behind it.
        if (p > 0 && nKey == nPreviousKey) {
            m_refs[p] = nPreviousRef;
            continue;
        }
        // The multiplication spreads all input bytes into the high bits, and the shift by 52 keeps
        // the top 12 of them, giving 0 to 4095. Different tints can share a slot, so the full key
        // is compared below.
        size_t const h = static_cast<size_t>((nKey * 0x9E3779B97F4A7C15ULL) >> (64 - c_nCacheBits));
        CSlot& slot = m_slots[h];
        int32_t nRef;
        // Emptiness is told by nRow and not by the key, since a key of 0 is a valid tint.
        if (slot.nRow != 0 && slot.nKey == nKey) {
            // Two kinds of reference share one number. From 0 up it is an index into the batch,
            // for a tint first met earlier in this row whose result is not there yet. Below 0 it
            // is a slot, as -1 - h: slot 0 gives -1 and slot 5 gives -6, so slot 0 does not clash
            // with batch entry 0.
            nRef = slot.nPending >= 0 ? slot.nPending : -1 - static_cast<int32_t>(h);
            // Marks the slot as used by this row, so that a later pixel with another tint and the
            // same hash cannot overwrite the result before it is copied.
            slot.nRow = nRow;
        } else {
            nRef = nBatch;
            std::memcpy(&m_batchIn[static_cast<size_t>(nBatch) * nIn], pSource + p * nIn, nIn);
            // A slot last used by an earlier row, or empty, can be taken over: no pixel of this
            // row refers to what it holds.
            if (slot.nRow != nRow) {
                slot.nKey = nKey;
                slot.nRow = nRow;
                slot.nPending = nBatch;
                m_batchSlots[static_cast<size_t>(nBatch)] = static_cast<int32_t>(h);
            } else {
                // The slot is taken by another tint of this row. This tint is converted in the
                // batch but not kept, and if it turns up again after a different pixel it gets
                // another batch entry.
                m_batchSlots[static_cast<size_t>(nBatch)] = -1;
            }
            ++nBatch;
        }
        m_refs[p] = nRef;
        nPreviousKey = nKey;
        nPreviousRef = nRef;
    }
    // One call converts all tints that were not found. A row made up entirely of hits calls
    // nothing.
    bool const bOk = nBatch == 0 || pConvert(pContext, m_batchIn.data(), m_batchOut.data(), nBatch);
    // Runs after a failure too. A slot left with nPending set would send a later row to a batch
    // entry that belongs to this one.
    for (int32_t b = 0; b < nBatch; ++b) {
        int32_t const h = m_batchSlots[static_cast<size_t>(b)];
        if (h < 0)
            continue;
        CSlot& slot = m_slots[static_cast<size_t>(h)];
        slot.nPending = -1;
        // A reserved slot becomes usable once its output is stored. When the conversion failed it
        // is marked empty, because its key is set already and would otherwise pass for a hit.
        if (bOk)
            std::memcpy(slot.aOutput, &m_batchOut[static_cast<size_t>(b) * nOut], nOut);
        else
            slot.nRow = 0;
    }
    if (!bOk)
        return false;
    // For a row of 100 pixels, 88 conversions are poor (704 > 700) and 87 are not (696). The
    // products are 64-bit so that long rows do not overflow.
    if (static_cast<int64_t>(nBatch) * 8 > static_cast<int64_t>(nCount) * 7) {
        if (++m_nPoorRows >= c_nPoorRowsToSkip) {
            m_nPoorRows = 0;
            m_nDirectRows = c_nDirectRows;
        }
    } else {
        // The poor rows must follow one another; a single good row starts the count again.
        m_nPoorRows = 0;
    }
    // The source is not read any more from here on, so the results may be written over it. Slots
    // referred to by this row still hold what the first pass found, as none of them was handed to
    // another tint.
    for (size_t p = 0; p < n; ++p) {
        int32_t const nRef = m_refs[p];
        // Undoes the encoding of the reference: -6 becomes slot 5 again.
        unsigned char const* pFrom = nRef >= 0 ? &m_batchOut[static_cast<size_t>(nRef) * nOut]
                                               : m_slots[static_cast<size_t>(-1 - nRef)].aOutput;
        std::memcpy(pDestination + p * nOut, pFrom, nOut);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Separation

CSeparationColorSpace::CSeparationColorSpace(CDocument* pDocument, CObjectPtr const& pObject)
    : DOC::CColorSpace(ModuleOf(pDocument)), PDF::CColorSpace(pDocument, pObject)
{
    if (!pObject->IsArray())
        return;
    if (char const* szName = pObject->GetAt(1)->GetName())
        m_Name = szName;
    // These two names are handled by the code below, and the alternate and tint transform given in
    // the array are not read for them.
    bool const bAll = m_Name == "All";
    if (bAll || m_Name == "None") {
        // Every colorant, or none: the tint is black ink (or nothing) of DeviceCMYK.
        m_pAlternate = pDocument ? pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceCMYK) : nullptr;
        // Builds a PDF array of reals, so that the function below can be given as an ordinary
        // dictionary.
        auto const Numbers = [](std::initializer_list<double> values) {
            CObjectPtr const pArray(new CArrayObject());
            for (double v : values)
                pArray->Add(CObjectPtr(new CRealObject(v)));
            return pArray;
        };
        // An interpolation between C0 at tint 0 and C1 at tint 1, linear because N is 1. For All a
        // tint of 0.5 gives CMYK 0, 0, 0, 0.5; for None both ends are 0, so every tint gives no
        // ink.
        CObjectPtr const pDict(new CDictionaryObject());
        pDict->AddEntry("Domain", Numbers({0.0, 1.0}));
        pDict->AddEntry("Range", Numbers({0.0, 1.0}));
        pDict->AddEntry("N", CObjectPtr(new CIntegerObject(1)));
        pDict->AddEntry("C0", Numbers({0.0, 0.0, 0.0, 0.0}));
        pDict->AddEntry("C1", Numbers({0.0, 0.0, 0.0, bAll ? 1.0 : 0.0}));
        m_pTintFunction = new CType2Function(pDict);
    } else {
        CObjectPtr const pAlternate = pObject->GetAt(2);
        // An alternate that is the array itself would send Create back into this constructor
        // without end.
        if (RUV::IsObjectAddress(pAlternate.get()) && !IsSameObject(pAlternate, pObject))
            m_pAlternate = Create(pDocument, pAlternate);
        m_pTintFunction = CFunction::Create(pObject->GetAt(3));
    }
    // Chooses a device space by the number of values the function yields, so that a space whose
    // alternate could not be built still converts. The All and None case gets here too when there
    // is no document: its function has four outputs, which selects DeviceCMYK.
    if (!m_pAlternate && m_pTintFunction) {
        int const nOutputs = m_pTintFunction->GetOutputCount();
        char const* szAlternate = nOutputs == 1   ? "DeviceGray"
                                  : nOutputs == 3 ? "DeviceRGB"
                                  : nOutputs == 4 ? "DeviceCMYK"
                                                  : nullptr;
        m_pAlternate = Create(pDocument, szAlternate);
    }
}

CSeparationColorSpace::~CSeparationColorSpace()
{
    // The function belongs to this object, whether it was built here or read from the array. The
    // alternate is not deleted here.
    delete m_pTintFunction;
}

DOC::CColorSpace::TType CSeparationColorSpace::OnGetType() const
{
    return eSeparation;
}

char const* CSeparationColorSpace::OnGetName() const
{
    return "Separation";
}

int CSeparationColorSpace::OnGetComponentsPerPixel() const
{
    return 1;
}

char const* CSeparationColorSpace::OnGetColorantName(int nIndex) const
{
    // A Separation has a single colorant, so any index but 0 has no name.
    return nIndex == 0 ? m_Name.c_str() : nullptr;
}

bool CSeparationColorSpace::OnDecode(unsigned char const* pPixel, DOC::CColor& color) const
{
    // Maps the byte to 0 to 1: 0 gives 0.0, 51 gives 0.2 and 255 gives 1.0.
    color.m_aComponents[0] = pPixel[0] / 255.0;
    color.m_nCount = 1;
    return true;
}

bool CSeparationColorSpace::OnIsMonochrome() const
{
    // The space counts as whatever its alternate is, and without a function or an alternate it is
    // neither monochrome nor colour, since nothing can be converted.
    return m_pTintFunction && m_pAlternate && m_pAlternate->IsMonochrome();
}

bool CSeparationColorSpace::OnIsColor() const
{
    return m_pTintFunction && m_pAlternate && m_pAlternate->IsColor();
}

void CSeparationColorSpace::OnGetSeparationName(RUV::CBasicString<char>& name) const
{
    name = m_Name.c_str();
}

RUV::CObjectPtr<DOC::IColorSpace> CSeparationColorSpace::OnGetAlternateSpace() const
{
    // The cast to DOC::CColorSpace picks the base through which the interface is reached.
    return RUV::CObjectPtr<DOC::IColorSpace>(static_cast<DOC::CColorSpace*>(m_pAlternate));
}

RUV::CObjectPtr<DOC::IFunction> CSeparationColorSpace::OnGetTintTransform()
{
    return m_pTintTransform;
}

bool CSeparationColorSpace::OnColorToAlternate(unsigned char const* pSource, unsigned char* pDestination,
                                               int nCount) const
{
    // Checked ahead of the count, so an empty row still tells the caller whether this space can
    // convert at all.
    if (!TintRowsConvert(m_pTintFunction, m_pAlternate, 1))
        return false;
    if (nCount > 0)
        TintRow(m_pTintFunction, this, m_pAlternate, pSource, pDestination, nCount);
    return true;
}

bool CSeparationColorSpace::OnColorToRGB(DOC::CColor const& color, double* pRGB) const
{
    DOC::CColor alternate;
    // Single colours skip the row cache and the scratch buffer and work in doubles throughout. The
    // alternate is dereferenced just after TintColor has returned true, which implies that it is
    // not null.
    return TintColor(m_pTintFunction, m_pAlternate, color, alternate) && m_pAlternate->ColorToRGB(alternate, pRGB);
}

bool CSeparationColorSpace::OnColorToCMYK(DOC::CColor const& color, double* pCMYK) const
{
    DOC::CColor alternate;
    return TintColor(m_pTintFunction, m_pAlternate, color, alternate) && m_pAlternate->ColorToCMYK(alternate, pCMYK);
}

bool CSeparationColorSpace::OnColorToGray(DOC::CColor const& color, double& dGray) const
{
    DOC::CColor alternate;
    return TintColor(m_pTintFunction, m_pAlternate, color, alternate) && m_pAlternate->ColorToGray(alternate, dGray);
}

bool CSeparationColorSpace::OnRowToCMYK(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    // An empty row answers whether rows convert. Neither path below would do so: the cache
    // succeeds for a count of 0 without asking, and the buffer path returns null.
    if (nCount == 0)
        return TintRowsConvert(m_pTintFunction, m_pAlternate, 1);
    // Small enough inputs and outputs go through the cache, which calls back into CTintBatch::Run
    // for the tints it lacks. Otherwise the whole row is converted in two steps below.
    if (CTintCache::Fits(1, TargetPixelSize(eTintCMYK, DOC::CCMS::eFmtCMYK8))) {
        CTintBatch const batch{m_pTintFunction, this, m_pAlternate, 1,
                               nCount, &m_rowBuffer, eTintCMYK, DOC::CCMS::eFmtCMYK8};
        // The cache and the row buffer are members that change in this const method, so one space
        // must not convert two rows at the same time.
        return TintRowCached(m_tintCache, m_pCMS, batch, pSource, pDestination);
    }
    unsigned char const* pRow = TintRowToBuffer(m_pTintFunction, this, m_pAlternate, 1, pSource, nCount, m_rowBuffer);
    return pRow && m_pAlternate->ColorToCMYK(pRow, pDestination, nCount);
}

bool CSeparationColorSpace::OnRowToGray(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    if (nCount == 0)
        return TintRowsConvert(m_pTintFunction, m_pAlternate, 1);
    // Uses the same cache as the CMYK and RGB rows. Alternating between targets row by row is
    // correct but empties the cache at each change.
    if (CTintCache::Fits(1, TargetPixelSize(eTintGray, DOC::CCMS::eFmtGray8))) {
        CTintBatch const batch{m_pTintFunction, this, m_pAlternate, 1,
                               nCount, &m_rowBuffer, eTintGray, DOC::CCMS::eFmtGray8};
        return TintRowCached(m_tintCache, m_pCMS, batch, pSource, pDestination);
    }
    unsigned char const* pRow = TintRowToBuffer(m_pTintFunction, this, m_pAlternate, 1, pSource, nCount, m_rowBuffer);
    return pRow && m_pAlternate->ColorToGray(pRow, pDestination, nCount);
}

bool CSeparationColorSpace::OnRowToRGB(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                                       DOC::CCMS::TColorFormat iFormat) const
{
    if (nCount == 0)
        return TintRowsConvert(m_pTintFunction, m_pAlternate, 1);
    // The size of an RGB pixel depends on the format, so the same space may use the cache for one
    // format and the path below for another.
    if (CTintCache::Fits(1, TargetPixelSize(eTintRGB, iFormat))) {
        CTintBatch const batch{m_pTintFunction, this, m_pAlternate, 1, nCount, &m_rowBuffer, eTintRGB, iFormat};
        return TintRowCached(m_tintCache, m_pCMS, batch, pSource, pDestination);
    }
    unsigned char const* pRow = TintRowToBuffer(m_pTintFunction, this, m_pAlternate, 1, pSource, nCount, m_rowBuffer);
    return pRow && m_pAlternate->ColorToRGB(pRow, pDestination, nCount, iFormat);
}

bool CSeparationColorSpace::OnColorToXYZ(unsigned char const* pSource, unsigned short* pDestination, int nCount) const
{
    if (nCount == 0)
        return TintRowsConvert(m_pTintFunction, m_pAlternate, 1);
    // Not cached: the batch targets are RGB, CMYK and gray. The results here are 16-bit values,
    // while the scratch row holds the alternate's bytes.
    unsigned char const* pRow = TintRowToBuffer(m_pTintFunction, this, m_pAlternate, 1, pSource, nCount, m_rowBuffer);
    return pRow && m_pAlternate->ColorToXYZ(pRow, pDestination, nCount);
}

// ---------------------------------------------------------------------------------------
// CSpotColorantExtractor

CSpotColorantExtractor::CSpotColorantExtractor(CSpotColorantMap& map) : m_pMap(&map), m_iPos(map.GetBegin()) {}

CSpotColorantExtractor::~CSpotColorantExtractor() = default;

bool CSpotColorantExtractor::OnIsValid() const
{
    return true;
}

void CSpotColorantExtractor::OnReset()
{
    // The extractor keeps a pointer to the map and a position in it, not a copy, so the map has to
    // outlive the extractor.
    m_iPos = m_pMap->GetBegin();
}

RUV::CObjectPtr<DOC::ISeparationColorSpace> CSpotColorantExtractor::OnGetNext()
{
    // A colorant whose name maps to no space is passed over: an empty answer is the end.
    while (m_iPos != m_pMap->GetEnd()) {
        CSeparationColorSpace* const pSeparation = m_pMap->GetValue(m_iPos);
        // Moves on before the value is looked at, so that neither a returned colorant nor a
        // skipped one is met again in the next call.
        m_iPos = m_pMap->GetNext(m_iPos);
        if (pSeparation)
            return RUV::CObjectPtr<DOC::ISeparationColorSpace>(static_cast<DOC::ISeparationColorSpace*>(pSeparation));
    }
    return {};
}

// ---------------------------------------------------------------------------------------
// DeviceN and NChannel

CColorantsColorSpace::CColorantsColorSpace(CDocument* pDocument, CObjectPtr const& pObject)
    : DOC::CColorSpace(ModuleOf(pDocument)), PDF::CColorSpace(pDocument, pObject)
{
}

int CColorantsColorSpace::OnGetComponentsPerPixel() const
{
    // Set by the constructors of the derived classes from the length of the names array.
    return m_iComponents;
}

char const* CColorantsColorSpace::OnGetColorantName(int nIndex) const
{
    // The cast comes after the test for a negative index, which would otherwise turn into a huge
    // unsigned number.
    return nIndex >= 0 && static_cast<size_t>(nIndex) < m_aNames.size() ? m_aNames[static_cast<size_t>(nIndex)].c_str()
                                                                        : nullptr;
}

bool CColorantsColorSpace::OnDecode(unsigned char const* pPixel, DOC::CColor& color) const
{
    // The count is limited again here because the loop writes into the fixed array of CColor.
    int const n = m_iComponents < CColor::c_nMaxComponents ? m_iComponents : CColor::c_nMaxComponents;
    for (int i = 0; i < n; ++i)
        color.m_aComponents[i] = pPixel[i] / 255.0;
    color.m_nCount = n;
    return true;
}

bool CColorantsColorSpace::OnIsMonochrome() const
{
    // Decided by the alternate alone, as the tint function is not known in this class.
    return m_pAlternate && m_pAlternate->IsMonochrome();
}

bool CColorantsColorSpace::OnIsColor() const
{
    return m_pAlternate && m_pAlternate->IsColor();
}

RUV::CObjectPtr<DOC::IColorSpace> CColorantsColorSpace::OnGetAlternateSpace() const
{
    return RUV::CObjectPtr<DOC::IColorSpace>(static_cast<DOC::CColorSpace*>(m_pAlternate));
}

RUV::CObjectPtr<DOC::IFunction> CColorantsColorSpace::OnGetTintTransform()
{
    return m_pTintTransform;
}

RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::ISeparationColorSpace>>>
CColorantsColorSpace::OnGetSpotColorantExtractor()
{
    // Each call makes a new extractor with its own position, so several walks over the map can run
    // side by side. The caller's counted pointer owns it.
    return RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::ISeparationColorSpace>>>(
        new CSpotColorantExtractor(m_SpotColorants));
}

// Reads the array by position: names at 1, alternate at 2, tint transform at 3 and the optional
// attributes at 4. DOC::CColorSpace is initialised here as well as in the classes between because
// a virtual base is built by the most derived class.
CDeviceNColorSpace::CDeviceNColorSpace(CDocument* pDocument, CObjectPtr const& pObject)
    : DOC::CColorSpace(ModuleOf(pDocument)), CColorantsColorSpace(pDocument, pObject)
{
    if (!pObject->IsArray())
        return;
    CObjectPtr const pNames = pObject->GetAt(1);
    // The count has to be known before the names are read, as ReadNames sizes the vector by it.
    m_iComponents = NamesCount(pNames);
    ReadNames(pNames, m_iComponents, m_aNames);
    CObjectPtr const pAlternate = pObject->GetAt(2);
    // Guards against an array that names itself as its alternate, which would recurse. Unlike the
    // Separation constructor, nothing is substituted when no alternate results, and the
    // conversions then return false.
    if (RUV::IsObjectAddress(pAlternate.get()) && !IsSameObject(pAlternate, pObject))
        m_pAlternate = Create(pDocument, pAlternate);
    m_pTintFunction = CFunction::Create(pObject->GetAt(3));
    // The attributes are optional, and an array of four elements leaves the map of spot colorants
    // empty.
    if (pObject->GetSize() > 4)
        ReadColorants(pDocument, pObject->GetAt(4)->GetEntry("Colorants"), m_SpotColorants);
}

CDeviceNColorSpace::~CDeviceNColorSpace()
{
    // The function was created for this object alone. The spaces reached through m_pAlternate and
    // the map are not deleted here.
    delete m_pTintFunction;
}

DOC::CColorSpace::TType CDeviceNColorSpace::OnGetType() const
{
    return eDeviceN;
}

char const* CDeviceNColorSpace::OnGetName() const
{
    return "DeviceN";
}

RUV::CObjectPtr<DOC::IColorSpace> CDeviceNColorSpace::OnGetProcessColorSpace()
{
    // The process space is something the NChannel class reads from its attributes; this class has
    // none to offer, and no names for it below.
    return {};
}

char const* CDeviceNColorSpace::OnGetProcessColorantName(int)
{
    return nullptr;
}

// Records the colorant twice: in the map, which the extractor walks, and in the PDF object, so
// that the array describes the same colorants. Containers absent from the object are created on
// the way.
void CDeviceNColorSpace::OnAddSpotColorant(DOC::ISeparationColorSpace* pColorant)
{
    RUV::CBasicString<char> name;
    CSeparationColorSpace* const pSeparation = SeparationOf(pColorant, name);
    // A colorant implemented by another class has no PDF object that could be entered, so it is
    // ignored.
    if (!pSeparation)
        return;
    // Done before the object is looked at, so the extractor finds the colorant even when the
    // object is not an array.
    m_SpotColorants.AddEntry(name.data(), pSeparation);
    CObjectPtr const& pObject = GetObject();
    if (!pObject->IsArray())
        return;
    CObjectPtr pAttributes = pObject->GetAt(4);
    if (!pAttributes->IsDictionary()) {
        pAttributes = new CDictionaryObject();
        pAttributes->AddEntry("Subtype", CObjectPtr(new CNameObject("DeviceN")));
        // The attributes live at index 4, so the array needs five elements before they can be
        // stored.
        pObject->SetSize(5);
        pObject->SetAt(4, pAttributes);
    }
    CObjectPtr pColorants = pAttributes->GetEntry("Colorants");
    if (!pColorants->IsDictionary()) {
        pColorants = new CDictionaryObject();
        // The new dictionary is attached first and filled afterwards; both pointers refer to the
        // same object, so the entry added below is seen through the attributes.
        pAttributes->AddEntry("Colorants", pColorants);
    }
    // Enters the colorant's own PDF object, not a copy built from it.
    pColorants->AddEntry(name.data(), pSeparation->GetObject());
}

bool CDeviceNColorSpace::OnColorToAlternate(unsigned char const* pSource, unsigned char* pDestination,
                                            int nCount) const
{
    // The function must take exactly as many inputs as there are names. An array with three names
    // and a function of four inputs is refused here, since the function would read past each
    // pixel.
    if (!TintRowsConvert(m_pTintFunction, m_pAlternate, m_iComponents))
        return false;
    if (nCount > 0)
        TintRow(m_pTintFunction, this, m_pAlternate, pSource, pDestination, nCount);
    return true;
}

bool CDeviceNColorSpace::OnColorToRGB(DOC::CColor const& color, double* pRGB) const
{
    DOC::CColor alternate;
    // A single colour needs just a function and an alternate. The stricter match of counts that
    // rows require is not applied here.
    return TintColor(m_pTintFunction, m_pAlternate, color, alternate) && m_pAlternate->ColorToRGB(alternate, pRGB);
}

bool CDeviceNColorSpace::OnColorToCMYK(DOC::CColor const& color, double* pCMYK) const
{
    DOC::CColor alternate;
    return TintColor(m_pTintFunction, m_pAlternate, color, alternate) && m_pAlternate->ColorToCMYK(alternate, pCMYK);
}

bool CDeviceNColorSpace::OnColorToGray(DOC::CColor const& color, double& dGray) const
{
    DOC::CColor alternate;
    return TintColor(m_pTintFunction, m_pAlternate, color, alternate) && m_pAlternate->ColorToGray(alternate, dGray);
}

bool CDeviceNColorSpace::OnRowToCMYK(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    // As in the Separation class, a count of 0 asks whether rows convert and writes nothing.
    if (nCount == 0)
        return TintRowsConvert(m_pTintFunction, m_pAlternate, m_iComponents);
    // Whether the cache is used depends on the number of colorants as well as on the output size:
    // the tints of a pixel together form its key. Spaces with more colorants than the key can hold
    // take the path below.
    if (CTintCache::Fits(m_iComponents, TargetPixelSize(eTintCMYK, DOC::CCMS::eFmtCMYK8))) {
        CTintBatch const batch{m_pTintFunction, this, m_pAlternate, m_iComponents,
                               nCount, &m_rowBuffer, eTintCMYK, DOC::CCMS::eFmtCMYK8};
        return TintRowCached(m_tintCache, m_pCMS, batch, pSource, pDestination);
    }
    // Converts the row to the alternate in the scratch buffer and from there to the target. Null
    // means that the counts do not match or the row is negative in length.
    unsigned char const* pRow =
        TintRowToBuffer(m_pTintFunction, this, m_pAlternate, m_iComponents, pSource, nCount, m_rowBuffer);
    return pRow && m_pAlternate->ColorToCMYK(pRow, pDestination, nCount);
}

bool CDeviceNColorSpace::OnRowToGray(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    if (nCount == 0)
        return TintRowsConvert(m_pTintFunction, m_pAlternate, m_iComponents);
    if (CTintCache::Fits(m_iComponents, TargetPixelSize(eTintGray, DOC::CCMS::eFmtGray8))) {
        CTintBatch const batch{m_pTintFunction, this, m_pAlternate, m_iComponents,
                               nCount, &m_rowBuffer, eTintGray, DOC::CCMS::eFmtGray8};
        return TintRowCached(m_tintCache, m_pCMS, batch, pSource, pDestination);
    }
    // The tint function runs for each pixel here, with no reuse of equal neighbours.
    unsigned char const* pRow =
        TintRowToBuffer(m_pTintFunction, this, m_pAlternate, m_iComponents, pSource, nCount, m_rowBuffer);
    return pRow && m_pAlternate->ColorToGray(pRow, pDestination, nCount);
}

bool CDeviceNColorSpace::OnRowToRGB(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                                    DOC::CCMS::TColorFormat iFormat) const
{
    if (nCount == 0)
        return TintRowsConvert(m_pTintFunction, m_pAlternate, m_iComponents);
    // With RGB the pixel size comes from the format, so the format decides together with the
    // colorant count.
    if (CTintCache::Fits(m_iComponents, TargetPixelSize(eTintRGB, iFormat))) {
        CTintBatch const batch{m_pTintFunction, this, m_pAlternate, m_iComponents,
                               nCount, &m_rowBuffer, eTintRGB, iFormat};
        return TintRowCached(m_tintCache, m_pCMS, batch, pSource, pDestination);
    }
    unsigned char const* pRow =
        TintRowToBuffer(m_pTintFunction, this, m_pAlternate, m_iComponents, pSource, nCount, m_rowBuffer);
    return pRow && m_pAlternate->ColorToRGB(pRow, pDestination, nCount, iFormat);
}

// ---------------------------------------------------------------------------------------
// NChannel

namespace {

// The type of a space, an ICC-based one counting as its alternate; -1 for none.
int MixingType(PDF::CColorSpace const* pSpace)
{
    // Lets an ICC-based space with a DeviceCMYK alternate take part in CMYK mixing. Just one step
    // is followed, and an ICC-based space without an alternate gives -1.
    if (pSpace && pSpace->GetType() == DOC::CColorSpace::eICCBased)
        pSpace = pSpace->GetAlternate();
    return pSpace ? pSpace->GetType() : -1;
}

// The position of a CMYK process name, so "Yellow" gives 2. The comparison is exact, including
// case, and other names give -1.
int ProcessIndex(char const* szName)
{
    static char const* const s_names[4] = {"Cyan", "Magenta", "Yellow", "Black"};
    for (int i = 0; i < 4; ++i)
        if (!std::strcmp(szName, s_names[i]))
            return i;
    return -1;
}

} // namespace

// Finds for each colorant a one-component space that converts its tint, then decides how these are
// mixed. No tint function is read, because the mixing methods combine the results of the colorant
// spaces themselves.
CNChannelColorSpace::CNChannelColorSpace(CDocument* pDocument, CObjectPtr const& pObject)
    : DOC::CColorSpace(ModuleOf(pDocument)), CColorantsColorSpace(pDocument, pObject)
{
    if (!pObject->IsArray())
        return;
    // The conversions test this flag first, so a space built from something other than an array
    // refuses them.
    m_bArray = true;
    CObjectPtr const pNames = pObject->GetAt(1);
    CObjectPtr const pAlternateObject = pObject->GetAt(2);
    CObjectPtr const pAttributes = pObject->GetAt(4);

    m_iComponents = NamesCount(pNames);
    // Null is a lasting state and not just a start value: a colorant for which no space is found
    // below stays null, and the mixing skips it.
    m_aColorantSpaces.assign(static_cast<size_t>(m_iComponents), nullptr);
    ReadNames(pNames, m_iComponents, m_aNames);

    if (RUV::IsObjectAddress(pAlternateObject.get()) && !IsSameObject(pAlternateObject, pObject))
        m_pAlternate = Create(pDocument, pAlternateObject);

    // Declared outside the branches because the loop over the colorants and the later reading of
    // the spot colorants use them.
    CObjectPtr pProcess;
    CObjectPtr pProcessSpace;
    CObjectPtr pComponents;
    CObjectPtr pColorants;
    if (RUV::IsObjectAddress(pAttributes.get())) {
        pProcess = pAttributes->GetEntry("Process");
        if (RUV::IsObjectAddress(pProcess.get())) {
            pProcessSpace = pProcess->GetEntry("ColorSpace");
            pComponents = pProcess->GetEntry("Components");
            // The process space gets the same guard against naming this very array as the
            // alternate has.
            if (RUV::IsObjectAddress(pProcessSpace.get()) && !IsSameObject(pProcessSpace, pObject))
                m_pProcessColorSpace = Create(pDocument, pProcessSpace);
        }
        pColorants = pAttributes->GetEntry("Colorants");
    }

    // Without a process space the alternate stands in for it, so the standard CMYK names are
    // recognised there too.
    int const iProcessType = MixingType(m_pProcessColorSpace ? m_pProcessColorSpace : m_pAlternate);
    bool const bColorants = RUV::IsObjectAddress(pColorants.get());
    // The sources are tried in a fixed order: CMYK process names, then the Colorants dictionary,
    // then the Components array of the process dictionary. Moving one changes which space a name
    // gets; a colorant called Cyan over a CMYK process space is a process colorant even if the
    // dictionary has an entry of that name.
    for (int j = 0; j < m_iComponents; ++j) {
        char const* const szName = m_aNames[static_cast<size_t>(j)].c_str();
        int nIndex = -1;
        if (iProcessType == eDeviceCMYK)
            nIndex = ProcessIndex(szName);
        if (nIndex < 0 && bColorants) {
            CObjectPtr const pColorant = pColorants->GetEntry(szName);
            if (RUV::IsObjectAddress(pColorant.get()) && !IsSameObject(pColorant, pObject)) {
                // A colorant's space converts the colorant's one byte: a space of other
                // components describes no colorant (found by fuzzing: the mixing read
                // past the pixel).
                PDF::CColorSpace* const pSpace = Create(pDocument, pColorant);
                if (pSpace && pSpace->GetComponentsPerPixel() == 1)
                    m_aColorantSpaces[static_cast<size_t>(j)] = pSpace;
                // The dictionary entry settles the colorant even when its space was turned down.
                // It then stays null and is not looked up among the process components.
                continue;
            }
        }
        // Serves process spaces other than CMYK, and CMYK ones with other names. The position in
        // the array is the component index: with Red, Green, Blue, a colorant named Green gets 1.
        if (nIndex < 0 && pComponents->IsArray()) {
            for (int i = 0, nSize = pComponents->GetSize(); i < nSize; ++i)
                if (pComponents->GetAt(i)->NameIs(szName)) {
                    nIndex = i;
                    break;
                }
        }
        // A name found nowhere leaves the colorant without a space, so its tint adds nothing to
        // the mix.
        if (nIndex < 0)
            continue;
        // The index refers to a component of the process space. Where no such space is given, the
        // alternate's object takes its place, matching the choice made for iProcessType.
        CObjectPtr const& pProcessObject = RUV::IsObjectAddress(pProcessSpace.get()) ? pProcessSpace : pAlternateObject;
        CObjectPtr const pSeparation = CreateProcessColorant(m_aNames[static_cast<size_t>(j)], nIndex, pProcessObject);
        if (RUV::IsObjectAddress(pSeparation.get()))
            m_aColorantSpaces[static_cast<size_t>(j)] = Create(pDocument, pSeparation);
    }

    // Goes through the dictionary on its own, so the map may also hold Separation spaces whose
    // names are not among this space's colorants.
    if (bColorants)
        ReadColorants(pDocument, pColorants, m_SpotColorants);

    // CMYK mixing when the alternate and every colorant space are CMYK; otherwise the
    // colorants are mixed in XYZ and transformed into the alternate, as long as that
    // transform exists and writes one alternate sample per pixel.
    m_bCMYKMixing = MixingType(m_pAlternate) == eDeviceCMYK;
    // Colorants without a space have no say, as they do not take part in the mixing. A single one
    // that is not CMYK is enough to switch to XYZ.
    for (PDF::CColorSpace const* pColorant : m_aColorantSpaces)
        if (pColorant && MixingType(pColorant) != eDeviceCMYK)
            m_bCMYKMixing = false;
    if (!m_bCMYKMixing) {
        DOC::CColorProfile* const pTarget = m_pAlternate ? m_pAlternate->GetColorProfile() : nullptr;
        // Equality of the two sizes means one byte per component. The mixing advances its
        // destination by the component count, so a profile with 16-bit samples would write beyond
        // each pixel.
        if (m_pCMS && pTarget &&
            DOC::CCMS::GetPixelSize(pTarget->GetDefaultFormat()) == m_pAlternate->GetComponentsPerPixel())
            m_pXYZTransform = m_pCMS->CreateTransform(m_pCMS->GetXYZProfile(), pTarget, DOC::CCMS::eFmtXYZ16,
                                                      DOC::CCMS::eFmtDefault, DOC::CCMS::eIntentRelativeColorimetric,
                                                      m_pCMS->GetBlackPointCompensation(), true);
        // From here on a false m_bCMYKMixing implies that the transform exists.
        if (!m_pXYZTransform)
            m_bCMYKMixing = true;
    }
}

CNChannelColorSpace::~CNChannelColorSpace()
{
    // The transform was created in the constructor for this object, and is null when CMYK mixing
    // was chosen from the start.
    delete m_pXYZTransform;
}

PDF::CColorSpace* CNChannelColorSpace::DeviceCMYK() const
{
    // Created on first use, since CMYK output does not need it. Without a document the result
    // stays null, and the RGB and gray conversions then return false.
    if (!m_pDeviceCMYK && m_pDocument)
        m_pDeviceCMYK = m_pDocument->CreateColorSpace(eDeviceCMYK);
    return m_pDeviceCMYK;
}

DOC::CColorSpace::TType CNChannelColorSpace::OnGetType() const
{
    // Reported as DeviceN, so callers cannot tell the two classes apart by type or name.
    return eDeviceN;
}

char const* CNChannelColorSpace::OnGetName() const
{
    return "DeviceN";
}

RUV::CObjectPtr<DOC::IColorSpace> CNChannelColorSpace::OnGetProcessColorSpace()
{
    // Null when the attributes name no process space; the alternate that stands in during
    // construction is not reported here.
    return RUV::CObjectPtr<DOC::IColorSpace>(static_cast<DOC::CColorSpace*>(m_pProcessColorSpace));
}

char const* CNChannelColorSpace::OnGetProcessColorantName(int nIndex)
{
    // Read from the PDF object at each call, as the constructor keeps no copy of the component
    // names.
    CObjectPtr const pComponents = GetObject()->GetAt(4)->GetEntry("Process")->GetEntry("Components");
    if (!pComponents->IsArray())
        return nullptr;
    // The text belongs to the name object, which the array keeps.
    return pComponents->GetAt(nIndex)->GetName();
}

// Like the DeviceN method this enters the colorant in the map and in the object, but attributes
// are not created when the array has none.
void CNChannelColorSpace::OnAddSpotColorant(DOC::ISeparationColorSpace* pColorant)
{
    RUV::CBasicString<char> name;
    CSeparationColorSpace* const pSeparation = SeparationOf(pColorant, name);
    if (!pSeparation)
        return;
    // The map feeds the extractor alone. The mixing goes by m_aColorantSpaces, which the
    // constructor fills, so adding a colorant does not change how pixels convert.
    m_SpotColorants.AddEntry(name.data(), pSeparation);
    CObjectPtr const& pObject = GetObject();
    if (!pObject->IsArray())
        return;
    CObjectPtr const pAttributes = pObject->GetAt(4);
    CObjectPtr pColorants = pAttributes->GetEntry("Colorants");
    if (!pColorants->IsDictionary()) {
        pColorants = new CDictionaryObject();
        // Without attributes the new dictionary is kept nowhere.
        if (pAttributes->IsDictionary())
            pAttributes->AddEntry("Colorants", pColorants);
    }
    pColorants->AddEntry(name.data(), pSeparation->GetObject());
}

// Mixes pixel by pixel straight into the alternate. A colorant with tint 0, without a space or
// whose conversion fails is skipped, and the row goes on; OnRowToCMYK treats failure differently
// and gives up the row.
bool CNChannelColorSpace::OnColorToAlternate(unsigned char const* pSource, unsigned char* pDestination,
                                             int nCount) const
{
    if (!m_bArray || !m_pAlternate)
        return false;
    int const s = ComponentsOf(m_pAlternate);
    size_t const nStride = static_cast<size_t>(s);
    size_t const n = static_cast<size_t>(m_iComponents);
    for (int iPixel = 0; iPixel < nCount; ++iPixel, pSource += n, pDestination += nStride) {
        if (m_bCMYKMixing || !m_pXYZTransform) {
            // What each ink still lets through, with 255 for bare paper. Colorants multiply into
            // it, so their order matters only through rounding.
            unsigned int p[4] = {255, 255, 255, 255};
            for (size_t i = 0; i < n; ++i) {
                PDF::CColorSpace const* pColorant = m_aColorantSpaces[i];
                unsigned char cmyk[4];
                if (!pSource[i] || !pColorant || !pColorant->ColorToCMYK(pSource + i, cmyk, 1))
                    continue;
                // Two colorants of black 128 each: 127 * 255 / 255 = 127 remains after the first
                // and 127 * 127 / 255 = 63 after the second, so the sample written is 255 - 63 =
                // 192.
                for (int k = 0; k < 4; ++k)
                    p[k] = (255u - cmyk[k]) * p[k] / 255u;
            }
            // The four mixed bytes as far as the alternate's sample reaches; components
            // beyond four get 0.
            for (size_t k = 0; k < nStride; ++k)
                pDestination[k] = k < 4 && n ? static_cast<unsigned char>(255u - p[k]) : 0;
        } else {
            // Fixed point with 15 fraction bits, so 0x8000 is 1.0 and the first colorant passes
            // through unchanged.
            uint32_t X = 0x8000, Y = 0x8000, Z = 0x8000;
            for (size_t i = 0; i < n; ++i) {
                PDF::CColorSpace const* pColorant = m_aColorantSpaces[i];
                unsigned short xyz[3];
                if (!pSource[i] || !pColorant || !pColorant->ColorToXYZ(pSource + i, xyz, 1))
                    continue;
                // Two factors of 0x4000, one half each, give 0x2000, a quarter. The product of two
                // 16-bit values fits into 32 bits, and the mask brings the result back to 16.
                X = ((X * xyz[0]) >> 15) & 0xFFFFu;
                Y = ((Y * xyz[1]) >> 15) & 0xFFFFu;
                Z = ((Z * xyz[2]) >> 15) & 0xFFFFu;
            }
            unsigned short const mixed[3] = {static_cast<unsigned short>(X), static_cast<unsigned short>(Y),
                                             static_cast<unsigned short>(Z)};
            // Transforms one pixel at a time. A failure ends the row with the pixels before it
            // already written.
            if (!m_pXYZTransform->TransformColor(reinterpret_cast<unsigned char const*>(mixed), pDestination, 1))
                return false;
        }
    }
    return true;
}

bool CNChannelColorSpace::OnColorToCMYK(DOC::CColor const& color, double* pCMYK) const
{
    if (!m_bArray)
        return false;
    // The same mixing in doubles: p is what remains uncovered. Two colorants with cyan 0.5 each
    // leave 0.5 * 0.5 = 0.25, so the result is 0.75.
    double p[4] = {1.0, 1.0, 1.0, 1.0};
    for (int i = 0; i < m_iComponents; ++i) {
        PDF::CColorSpace const* pColorant = m_aColorantSpaces[static_cast<size_t>(i)];
        if (!pColorant)
            continue;
        // Each colorant space takes a single component, so the colorant's tint is repacked as a
        // colour of one.
        DOC::CColor tint;
        tint.m_aComponents[0] = color.m_aComponents[i];
        tint.m_nCount = 1;
        double cmyk[4];
        // A colorant that has a space but cannot convert fails the whole colour. The output is
        // written after the loop, so it is untouched then.
        if (!pColorant->ColorToCMYK(tint, cmyk))
            return false;
        for (int k = 0; k < 4; ++k)
            p[k] *= 1.0 - cmyk[k];
    }
    for (int k = 0; k < 4; ++k)
        pCMYK[k] = 1.0 - p[k];
    return true;
}

// Goes through mixed CMYK and the document's DeviceCMYK, whichever way of mixing the constructor
// chose; the alternate is not involved.
bool CNChannelColorSpace::OnColorToRGB(DOC::CColor const& color, double* pRGB) const
{
    DOC::CColor cmyk;
    // Set by hand because OnColorToCMYK fills in the components and does not know the colour they
    // belong to.
    cmyk.m_nCount = 4;
    if (!OnColorToCMYK(color, cmyk.m_aComponents))
        return false;
    PDF::CColorSpace const* pCMYK = DeviceCMYK();
    return pCMYK && pCMYK->ColorToRGB(cmyk, pRGB);
}

bool CNChannelColorSpace::OnColorToGray(DOC::CColor const& color, double& dGray) const
{
    DOC::CColor cmyk;
    cmyk.m_nCount = 4;
    if (!OnColorToCMYK(color, cmyk.m_aComponents))
        return false;
    PDF::CColorSpace const* pCMYK = DeviceCMYK();
    return pCMYK && pCMYK->ColorToGray(cmyk, dGray);
}

// The byte form of the mixing in OnColorToCMYK. Tints of 0 are converted here as well, unlike in
// OnColorToAlternate, so a colorant space that gives ink at tint 0 shows it.
bool CNChannelColorSpace::OnRowToCMYK(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    if (!m_bArray)
        return false;
    size_t const n = static_cast<size_t>(m_iComponents);
    for (int iPixel = 0; iPixel < nCount; ++iPixel, pSource += n, pDestination += 4) {
        unsigned int p[4] = {255, 255, 255, 255};
        for (size_t i = 0; i < n; ++i) {
            PDF::CColorSpace const* pColorant = m_aColorantSpaces[i];
            if (!pColorant)
                continue;
            unsigned char cmyk[4];
            if (!pColorant->ColorToCMYK(pSource + i, cmyk, 1))
                return false;
            // The product is at most 255 * 255 and the division truncates, so p stays within 0 to
            // 255 and the cast below loses nothing.
            for (int k = 0; k < 4; ++k)
                p[k] = p[k] * (255u - cmyk[k]) / 255u;
        }
        for (int k = 0; k < 4; ++k)
            pDestination[k] = static_cast<unsigned char>(255u - p[k]);
    }
    return true;
}

bool CNChannelColorSpace::OnRowToGray(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    if (!m_bArray)
        return false;
    // A count of 0 succeeds and a negative one fails. It has to be settled before the cast to
    // size_t below, which would turn a negative count into a huge size.
    if (nCount < 1)
        return nCount == 0;
    // The CMYK row needs four bytes per pixel and the destination has one, so the mixing cannot be
    // done in place.
    unsigned char* const pRow = m_rowBuffer.Get(4 * static_cast<size_t>(nCount));
    if (!OnRowToCMYK(pSource, pRow, nCount))
        return false;
    PDF::CColorSpace const* pCMYK = DeviceCMYK();
    return pCMYK && pCMYK->ColorToGray(pRow, pDestination, nCount);
}

bool CNChannelColorSpace::OnRowToRGB(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                                     DOC::CCMS::TColorFormat iFormat) const
{
    if (!m_bArray)
        return false;
    if (nCount < 1)
        return nCount == 0;
    // The same member buffer as for gray rows. Its content is used up before the method returns,
    // so nothing carries over between calls.
    unsigned char* const pRow = m_rowBuffer.Get(4 * static_cast<size_t>(nCount));
    if (!OnRowToCMYK(pSource, pRow, nCount))
        return false;
    PDF::CColorSpace const* pCMYK = DeviceCMYK();
    return pCMYK && pCMYK->ColorToRGB(pRow, pDestination, nCount, iFormat);
}

} // namespace PDF
