// The internals of document assembly: the copier option bits that page copy options stand
// for, the usage values they report, the appends that report a usage event, and the
// refusal of output options of another kind.
#include "capi_testutil.h"
#include "document/vorlex_c_impl.h"
#include "assembly/vorlex_doc_assembler.h"

#include <rudadu/splmrg/pdfsplmrg.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vorlex_test_pdf.h"

namespace {

using capitest::LastMessage;

// The literal pins c_nDefaultPageCopyBits itself. A changed default fails here even if the options
// object and the constant still agree with each other.
TEST(PageCopyBits, DefaultsAreTheBitsOfNoOptions)
{
    TVorlexDocumentAssembly_PageCopyOptions options;
    EXPECT_EQ(options.GetCopyOptionBits(), c_nDefaultPageCopyBits);
    EXPECT_EQ(c_nDefaultPageCopyBits, 0x4E3Fu);
}

// Each row starts from fresh options and changes one member, so a wrong bit can be traced to that
// member. Flattening turns on its own bit and drops the copy bit: m_iLinks at 2 sets
// ePdfFlattenLinks and clears ePdfCopyLinks, while 3 clears both.
TEST(PageCopyBits, EveryMemberAndValue)
{
    using T = TVorlexDocumentAssembly_PageCopyOptions;
    // The pointer to member lets one loop drive members of the same type. nSet must be on and
    // nCleared off after the change, so the two masks of a row must not overlap.
    struct TCase {
        int32_t T::*pMember;
        int32_t iValue;
        uint32_t nSet;
        uint32_t nCleared;
    } const cases[] = {
        {&T::m_iLinks, 2, PDF::ePdfFlattenLinks, PDF::ePdfCopyLinks},
        {&T::m_iLinks, 3, 0, PDF::ePdfCopyLinks | PDF::ePdfFlattenLinks},
        {&T::m_iAnnotations, 2, PDF::ePdfFlattenAnnotations, PDF::ePdfCopyAnnotations},
        {&T::m_iAnnotations, 3, 0, PDF::ePdfCopyAnnotations | PDF::ePdfFlattenAnnotations},
        {&T::m_iFormFields, 2, PDF::ePdfFlattenFormFields, PDF::ePdfCopyFormFields},
        {&T::m_iFormFields, 3, 0, PDF::ePdfCopyFormFields | PDF::ePdfFlattenFormFields},
        {&T::m_iFormFields, 0, 0, PDF::ePdfCopyFormFields | PDF::ePdfFlattenFormFields},
        {&T::m_iUnsignedSignatures, 2, PDF::ePdfFlattenUnsignedSignatures, PDF::ePdfCopyUnsignedSignatures},
        {&T::m_iUnsignedSignatures, 3, 0, PDF::ePdfCopyUnsignedSignatures | PDF::ePdfFlattenUnsignedSignatures},
        {&T::m_iSignedSignatures, 1, PDF::ePdfFlattenSignedSignatures, 0},
        {&T::m_iSignedSignatures, 5, 0, PDF::ePdfFlattenSignedSignatures},
        {&T::m_iNamedDestinations, 2, 0, PDF::ePdfCopyNamedDestinations},
        {&T::m_iFormFieldConflictResolution, 2, PDF::ePdfRenameConflictingFields, 0},
        {&T::m_iFormFieldConflictResolution, 3, 0, PDF::ePdfRenameConflictingFields},
        // The rotation is no option bit.
        {&T::m_iPageRotation, 3, 0, 0},
    };
    // Three checks split the word without a gap: the bits that must be on, those that must be off,
    // and all the others.
    for (TCase const& c : cases) {
        T options;
        options.*c.pMember = c.iValue;
        uint32_t const n = options.GetCopyOptionBits();
        EXPECT_EQ(n & c.nSet, c.nSet) << c.iValue;
        EXPECT_EQ(n & c.nCleared, 0u) << c.iValue;
        // The bits outside both masks must keep their default, which catches a member that
        // disturbs a bit it does not own. In the rotation row both masks are 0, so the whole word
        // has to equal the default.
        EXPECT_EQ(n & ~(c.nSet | c.nCleared), c_nDefaultPageCopyBits & ~(c.nSet | c.nCleared)) << c.iValue;
        // No row names this bit, and it has to stay on whatever the row changes.
        EXPECT_NE(n & PDF::ePdfCopyOptionalContent, 0u);
    }
    using TSwitch = bool T::*;
    // The Boolean members need a table of their own, since a pointer to an int32_t member cannot
    // point to a bool.
    struct TSwitchCase {
        TSwitch pMember;
        uint32_t nBit;
    } const switches[] = {
        {&T::m_bCopyOutlineItems, PDF::ePdfCopyOutlineItems},
        {&T::m_bCopyAssociatedFiles, PDF::ePdfCopyAssociatedFiles},
        {&T::m_bCopyLogicalStructure, PDF::ePdfCopyLogicalStructure},
        {&T::m_bOptimizeResources, PDF::ePdfOptimizeResources},
    };
    // Switching a member off must remove exactly its own bit, so the whole word is compared and
    // not just the bit.
    for (TSwitchCase const& c : switches) {
        T options;
        options.*c.pMember = false;
        EXPECT_EQ(options.GetCopyOptionBits(), c_nDefaultPageCopyBits & ~c.nBit);
    }
}

TEST(PageCopyBits, UsageValuesAreTheMembers)
{
    // Two members leave their defaults and three are read untouched, so the test shows both that
    // changes arrive and that defaults are reported as they are.
    TVorlexDocumentAssembly_PageCopyOptions options;
    options.m_iAnnotations = 2;
    options.m_bOptimizeResources = false;
    Analytics::TPageCopyOptionsValues const values = options.GetUsageValues();
    EXPECT_EQ(values.iAnnotations, 2);
    EXPECT_FALSE(values.bOptimizeResources);
    EXPECT_TRUE(values.bLogicalStructure);
    EXPECT_EQ(values.iSignedSignatures, 2);
    EXPECT_EQ(values.iFormFieldConflictResolution, 1);
}

TEST(Assembler, RefusesSigningOutputOptions)
{
    // The caller stream counts its releases, which is how the test sees what became of the stream
    // after the refusal.
    capitest::TCallerStream stream;
    TVorlexSys_StreamDescriptor desc = stream.Descriptor();
    // Writes are not looked at before the type check.
    desc.pfWrite = [](void*, void const*, size_t n) -> ptrdiff_t { return static_cast<ptrdiff_t>(n); };
    // The pointer converts to the output options type that New accepts, so the compiler lets it
    // through and the refusal has to happen at run time.
    RUV::CObjectPtr<TVorlexSign_OutputOptions> const pSign(new TVorlexSign_OutputOptions());
    EXPECT_EQ(VorlexDocumentAssembly_DocumentAssembler_New(&desc, pSign.get(), nullptr), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    EXPECT_EQ(LastMessage(), "The type of the output options object is not supported.");
    // The stream is released once although New returned null: by the time of the type check it had
    // been taken over, and a failing New has to give it back.
    EXPECT_EQ(stream.releases, 1);
}

// A well-formed file of n empty pages.
std::string PlainPdf(int nPages)
{
    // An object's number is its position in the vector plus one: the catalog is 1, the page tree 2
    // and the pages start at 3. Inserting an object ahead of the pages would break every reference
    // below.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    // For three pages this gives "3 0 R 4 0 R 5 0 R ", matching the order in which the page
    // objects are pushed below.
    for (int i = 0; i < nPages; ++i)
        kids += std::to_string(3 + i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(nPages) + " >>");
    for (int i = 0; i < nPages; ++i)
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>");
    return vorlex_test::PdfOfObjects(objects, std::string(), "%PDF-1.4\n");
}

// Owns a memory stream of the SDK for one scope. Documents and assemblers that use desc must be
// closed before this object goes.
struct TMemoryDescriptor {
    TVorlexSys_StreamDescriptor desc{};
    TMemoryDescriptor() { VorlexSys_MemoryStreamDescriptor_Create(&desc); }
    // Delegating to the default constructor creates the stream before the body fills it.
    explicit TMemoryDescriptor(std::string const& bytes) : TMemoryDescriptor()
    {
        desc.pfWrite(desc.pHandle, bytes.data(), bytes.size());
        // Writing leaves the position at the end, so the stream is rewound for a reader that
        // starts at the first byte.
        desc.pfSeek(desc.pHandle, 0);
    }
    ~TMemoryDescriptor() { VorlexSys_MemoryStreamDescriptor_Close(&desc); }
};

// Each test runs in a process of its own; fewer events than a batch stay queued.
TEST(Assembler, UsageEventsOnlyForTheListedOutcomes)
{
    // The tracker is one instance for the whole process, so the counts below are taken relative to
    // nStart and not as absolute numbers.
    Analytics::CUsageTracker& tracker = Analytics::CUsageTracker::Instance();
    tracker.SetUsageTracking(true);
    auto queued = [&] { return tracker.GetSender().GetQueueSize(); };
    size_t const nStart = queued();

    TMemoryDescriptor input(PlainPdf(3));
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&input.desc, nullptr);
    ASSERT_NE(pDocument, nullptr) << LastMessage();
    TMemoryDescriptor output;
    TVorlexDocumentAssembly_DocumentAssembler* const pAssembler =
        VorlexDocumentAssembly_DocumentAssembler_New(&output.desc, nullptr, nullptr);
    ASSERT_NE(pAssembler, nullptr);
    TVorlexDocumentAssembly_DocumentCopyOptions* const pMetadata = VorlexDocumentAssembly_DocumentCopyOptions_New();
    // With this flag the first append uses up the single metadata copy, which sets up the
    // repetition refusal further down.
    VorlexDocumentAssembly_DocumentCopyOptions_SetCopyMetadata(pMetadata, 1);

    // Pages count from 1, so zero is out of range. Starting at two, the first append takes pages 2
    // and 3 of the three, which is why the result has 2 pages.
    int const zero = 0, two = 2;
    // A success: one event.
    EXPECT_EQ(VorlexDocumentAssembly_DocumentAssembler_Append(pAssembler, pDocument, &two, nullptr, pMetadata, nullptr),
              1);
    EXPECT_EQ(queued(), nStart + 1);
    // Argument, range and repetition checks: none.
    EXPECT_EQ(VorlexDocumentAssembly_DocumentAssembler_Append(pAssembler, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(VorlexDocumentAssembly_DocumentAssembler_Append(pAssembler, pDocument, &zero, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(VorlexDocumentAssembly_DocumentAssembler_Append(pAssembler, pDocument, nullptr, nullptr, pMetadata, nullptr),
              0);
    EXPECT_EQ(LastMessage(), "The metadata have already been copied.");
    EXPECT_EQ(queued(), nStart + 1);

    // A refused merge: one event.
    TVorlexPdf_Conformance const pdfa2b = eVorlexPdf_Conformance_PdfA2B;
    // The input claims no PDF/A conformance, so an archive output passes the argument checks and
    // then refuses the merge itself.
    TMemoryDescriptor archive;
    TVorlexDocumentAssembly_DocumentAssembler* const pArchive =
        VorlexDocumentAssembly_DocumentAssembler_New(&archive.desc, nullptr, &pdfa2b);
    ASSERT_NE(pArchive, nullptr);
    EXPECT_EQ(VorlexDocumentAssembly_DocumentAssembler_Append(pArchive, pDocument, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Conformance);
    EXPECT_EQ(queued(), nStart + 2);

    // Appends after Assemble: one event each.
    TVorlexPdf_Document* const pResult = VorlexDocumentAssembly_DocumentAssembler_Assemble(pAssembler);
    ASSERT_NE(pResult, nullptr) << LastMessage();
    EXPECT_EQ(VorlexPdf_Document_GetPageCount(pResult), 2);
    // Assemble queues no event of its own; the count is still that of the success and the refused
    // merge.
    EXPECT_EQ(queued(), nStart + 2);
    EXPECT_EQ(VorlexDocumentAssembly_DocumentAssembler_Append(pAssembler, pDocument, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(queued(), nStart + 3);

    // With tracking off, nothing.
    tracker.SetUsageTracking(false);
    // The same refused merge added an event while tracking was on, so an unchanged count can be
    // put down to the switch.
    EXPECT_EQ(VorlexDocumentAssembly_DocumentAssembler_Append(pArchive, pDocument, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(queued(), nStart + 3);

    // The handles go first, while the memory streams they work on still exist; those are closed by
    // their destructors at the end of the scope.
    VorlexPdf_Document_Close(pResult);
    VorlexDocumentAssembly_DocumentAssembler_Close(pArchive);
    VorlexDocumentAssembly_DocumentAssembler_Close(pAssembler);
    Vorlex_Release(pMetadata);
    VorlexPdf_Document_Close(pDocument);
}

} // namespace
