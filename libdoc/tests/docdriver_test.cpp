// The document driver against the in-memory implementation: round trips of generated
// graphs, the memo, the reference modes and drop rules, failure injection at every
// factory operation, and cyclic graphs.
#include <libdoc/docdriver.h>

#include "memdoc.h"
#include "memgen.h"

#include <duzuru/core/ruverror.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <map>
#include <set>
#include <string>
#include <typeinfo>

namespace {

using namespace DOC;
using namespace MemDoc;

// The code that comes with a feature text such as "unknown resource type". Count looks for this
// code together with the text, while CountCode looks at the code alone.
constexpr TPDFErrorCode c_codeNotImplemented = 0x80300050;
// The code carried by errors the in-memory container throws when a test asks for eFailThrow.
constexpr TPDFErrorCode c_codeFatal = 0x8030FFFF;

// Records every report: its code and its feature text.
class CRecorder : public RUV::IErrorContext {
public:
    // The feature text stays empty when the report carried none, so a report can be counted by its
    // code even then.
    struct CReport {
        TPDFErrorCode m_code;
        std::string m_feature;
    };

    // Both the code and the text must match, so a fatal error that happened to carry the same text
    // would not be counted. The comparison adds 0 or 1.
    int Count(std::string const& feature) const
    {
        int n = 0;
        for (CReport const& r : m_Reports)
            n += r.m_code == c_codeNotImplemented && r.m_feature == feature;
        return n;
    }
    int CountCode(TPDFErrorCode code) const
    {
        int n = 0;
        for (CReport const& r : m_Reports)
            n += r.m_code == code;
        return n;
    }
    std::string Dump() const
    {
        std::string s;
        for (CReport const& r : m_Reports)
            s += std::to_string(r.m_code) + ":" + r.m_feature + "; ";
        return s;
    }

    std::vector<CReport> m_Reports;

protected:
    RUV::CErrorHandler* OnGetErrorHandler() override { return nullptr; }
    // The recorder owns the error it is given. Code and text are copied out first, because the
    // property and its string belong to the error and end with the delete.
    void OnReportError(RUV::CContextError* pError) override
    {
        CReport r{pError->GetCode(), {}};
        if (RUV::CErrorProperty* p = pError->GetProperties().Get("feature")) {
            // The text is a zero-terminated string of 16-bit units. Each unit is cut to one char,
            // which keeps ASCII intact, and that is enough for the feature names compared here. A
            // null string gives an empty text.
            for (unsigned short const* sz = p->GetString(); sz && *sz; ++sz)
                r.m_feature += static_cast<char>(*sz);
        }
        m_Reports.push_back(r);
        delete pError;
    }
    // This form carries no error object, so nothing but the code is kept, and nothing is deleted.
    void OnReport(TPDFErrorCode code, va_list) override { m_Reports.push_back({code, {}}); }
    void OnAddContextInfo(RUV::CContextError*) override {}
};

// Goes from an interface to the implementation class behind it, which holds the id and the
// finalise count. The result is null for a null pointer and for an object that is not an in-memory
// resource.
CMemResourceBase* Base(IResource const* p)
{
    return const_cast<CMemResourceBase*>(dynamic_cast<CMemResourceBase const*>(p));
}

// Returns the stream's own list, not a copy, so adding to it or clearing it edits the source, and
// reading it inspects what the target really holds.
std::vector<COperator>& Ops(IContentStream* p)
{
    return GetContent(p)->m_Operators;
}

// Checks that every resource with an id has exactly one copy and that the target made
// nothing beyond the copies, each finalised once.
void ExpectSharedOnce(CComparer const& comparer, std::vector<CMemContainer*> const& targets)
{
    // The first map collects the different copies of a source resource; the set collects the
    // target resources that the comparer reached from any source. A resource met several times
    // adds nothing new if it was shared.
    std::map<IResource const*, std::set<IResource const*>> copies;
    std::set<IResource const*> made;
    for (auto const& [a, b] : comparer.m_Pairs) {
        copies[a].insert(b);
        made.insert(b);
    }
    for (auto const& [a, bs] : copies) {
        // An id of 0 means that the resource has none. Such a resource may be copied for each use,
        // so the limit of one copy does not apply to it.
        if (Base(a)->m_nId) {
            EXPECT_EQ(bs.size(), 1u) << "a resource with an id copied more than once";
        }
    }
    // Every target resource must be a known copy, and the totals must agree. Together these
    // exclude a leftover that no page reaches as well as a copy that sits outside the given
    // containers.
    size_t nCreated = 0;
    for (CMemContainer* pTarget : targets) {
        nCreated += pTarget->GetResources().size();
        for (auto const& p : pTarget->GetResources()) {
            EXPECT_EQ(Base(p)->m_nFinalized, 1);
            EXPECT_TRUE(made.count(p.get())) << "a target resource that is no copy";
        }
    }
    EXPECT_EQ(nCreated, made.size());
}

// ---------------------------------------------------------------------------------------
// Round trips

TEST(DriverRoundTrip, GeneratedBatchesCopyStructurally)
{
    for (TIdPolicy iPolicy : {eIdsLikePdf, eIdsForAll, eIdsForNone}) {
        for (uint32_t nSeed = 1; nSeed <= 16; ++nSeed) {
            // The generator is seeded from seed and policy together, so a failure can be repeated
            // from the two numbers in its message. The factor keeps the seeds of different rounds
            // far apart, so that adding the small policy value never makes two of them meet.
            CRandomChoices choices(nSeed * 7919 + iPolicy);
            CGraphOptions options;
            // Without ids every use is a copy of its own: smaller graphs keep that small.
            if (iPolicy == eIdsForNone)
                options.m_nMaxDepth = 2;
            CGraphBuilder builder(choices, options);
            RUV::CObjectPtr<CMemBatch> pSource(new CMemBatch(iPolicy));
            // Gives one to three documents: seed 1 makes 2, seed 2 makes 3 and seed 3 makes 1.
            builder.BuildBatch(*pSource, 1 + nSeed % 3);
            RUV::CObjectPtr<CMemBatch> pTarget(new CMemBatch(iPolicy));
            CRecorder recorder;
            {
                // The driver lives in a block of its own, so its memo is gone before the
                // comparison. The target has to stand without the references the memo held.
                CDriver driver(&recorder);
                driver.CopyBatch(*pSource, *pTarget);
            }
            EXPECT_TRUE(recorder.m_Reports.empty()) << recorder.Dump();
            CComparer comparer;
            // Stops at the first difference, because the pairs collected by the comparer are
            // complete only after a full match, and ExpectSharedOnce depends on them.
            ASSERT_TRUE(comparer.Batches(*pSource, *pTarget))
                << "seed " << nSeed << " policy " << iPolicy << ": " << comparer.m_Difference;
            // Each document has a container of its own, so resources have to be gathered over all
            // of them before the totals are compared.
            std::vector<CMemContainer*> targets;
            for (auto const& pDocument : pTarget->m_Documents) {
                targets.push_back(pDocument->m_pContainer);
                EXPECT_EQ(pDocument->m_nFinalized, 1);
                for (auto const& pPage : pDocument->m_Pages) {
                    EXPECT_EQ(pPage->m_nFinalized, 1);
                    // The content of a page must be opened for writing exactly once; a second
                    // generator would mean that the page was written twice.
                    EXPECT_EQ(pPage->m_Content.m_nGenerators, 1);
                }
            }
            ExpectSharedOnce(comparer, targets);
            size_t nMade = 0;
            for (CMemContainer* p : targets)
                nMade += p->GetResources().size();
            // Kept in the test results under a name made from policy and seed, so that no two
            // graphs write to the same key.
            RecordProperty("resources" + std::to_string(iPolicy) + "_" + std::to_string(nSeed), static_cast<int>(nMade));
        }
    }
}

// What a copy made, as text: each target container's resources in the order they were
// made (kind, id, times finalised), each page's operator count, and every pair of source
// and target resource the comparer meets, each as its container and place in it.
std::string DescribeCopy(CMemBatch& source, CMemBatch& target)
{
    // The comparison runs first because it fills the list of pairs. If the batches differ, the
    // text is the difference itself, which fails the length check in the caller.
    CComparer comparer;
    if (!comparer.Batches(source, target))
        return "differs: " + comparer.m_Difference;
    std::map<IResource const*, std::string> places;
    std::string text;
    // Gives each resource a name from its side, document and position: "s0.12" is the thirteenth
    // resource of the first source document. Addresses would change from run to run, while these
    // names do not.
    auto const index = [&places](CMemBatch& batch, char const* szSide) {
        for (size_t d = 0; d < batch.m_Documents.size(); ++d) {
            auto const& resources = batch.m_Documents[d]->m_pContainer->GetResources();
            for (size_t i = 0; i < resources.size(); ++i)
                places[resources[i].get()] = szSide + std::to_string(d) + "." + std::to_string(i);
        }
    };
    index(source, "s");
    index(target, "t");
    for (size_t d = 0; d < target.m_Documents.size(); ++d) {
        CMemDocument& document = *target.m_Documents[d];
        text += "document " + std::to_string(d) + "\n";
        for (auto const& p : document.m_pContainer->GetResources()) {
            // The id and the finalise count live in the implementation class, while typeid below
            // has to be applied to the resource itself to give its dynamic type.
            CMemResourceBase const* pBase = Base(p.get());
            auto const& resource = *p;
            // The text of typeid(...).name() is chosen by the compiler. The lengths and hashes
            // recorded below depend on it, so a toolchain that names types differently, or a
            // renamed resource class, changes them without any change in the driver.
            text += std::string(typeid(resource).name()) + " id " + std::to_string(pBase->m_nId) + " finalized " +
                    std::to_string(pBase->m_nFinalized) + "\n";
        }
        for (auto const& pPage : document.m_Pages)
            text += "page " + std::to_string(pPage->m_Content.m_Operators.size()) + "\n";
    }
    // The pairs are written in the order the comparer met them. A resource that is in none of the
    // indexed containers has an empty name here, since the map creates a missing entry.
    for (auto const& [a, b] : comparer.m_Pairs)
        text += places[a] + " " + places[b] + "\n";
    return text;
}

// The 64-bit FNV-1a hash: xor in a byte, then multiply, with the product wrapping modulo 2 to the
// power of 64. It makes a long description comparable to one recorded number.
uint64_t Fnv1a(std::string const& text)
{
    uint64_t h = 14695981039346656037ull;
    // Reading the characters as unsigned char keeps bytes above 127 from being sign-extended into
    // the upper bits of the hash.
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// The copies of generated batches, recorded before the memo learnt to find a source met
// before by its address: the same resources made in the same order, shared alike.
TEST(DriverRoundTrip, CopiesOfGeneratedBatchesAreUnchanged)
{
    // Policy and seed fix the graph; length and hash fix the description of its copy. The length
    // is checked as well because it hints at the size of a change, which a hash alone cannot do.
    struct CCase {
        TIdPolicy m_iPolicy;
        uint32_t m_nSeed;
        size_t m_nLength;
        uint64_t m_nHash;
    };
    CCase const cases[] = {
        {eIdsLikePdf, 3, 56491, 0x665eb0511604bb54ull},
        {eIdsForAll, 5, 94657, 0x4dc1e0e1adf2d6f8ull},
        {eIdsForAll, 11, 210623, 0xc871f0697d16504eull},
        {eIdsForNone, 7, 332385, 0xa7e8472b7d84a045ull},
    };
    for (CCase const& c : cases) {
        // Seed, depth limit and the number of documents must stay as they were when the values
        // were recorded. A change to the graph generator changes the source and thus the numbers
        // too, even if the driver copies exactly as before.
        CRandomChoices choices(c.m_nSeed * 7919 + c.m_iPolicy);
        CGraphOptions options;
        if (c.m_iPolicy == eIdsForNone)
            options.m_nMaxDepth = 2;
        CGraphBuilder builder(choices, options);
        RUV::CObjectPtr<CMemBatch> pSource(new CMemBatch(c.m_iPolicy));
        // Always three documents here, unlike the round trips, where the number depends on the
        // seed.
        builder.BuildBatch(*pSource, 3);
        RUV::CObjectPtr<CMemBatch> pTarget(new CMemBatch(c.m_iPolicy));
        CRecorder recorder;
        {
            CDriver driver(&recorder);
            driver.CopyBatch(*pSource, *pTarget);
        }
        std::string const text = DescribeCopy(*pSource, *pTarget);
        EXPECT_EQ(text.size(), c.m_nLength) << "policy " << c.m_iPolicy << " seed " << c.m_nSeed;
        EXPECT_EQ(Fnv1a(text), c.m_nHash) << "policy " << c.m_iPolicy << " seed " << c.m_nSeed;
    }
}

// ---------------------------------------------------------------------------------------
// A source document built by hand

class DriverTest : public ::testing::Test {
protected:
    // Runs before each test, so a test starts with an empty target and a source that has one page
    // without operators. The failure counts of the target container start afresh as well.
    void SetUp() override
    {
        m_pSource = new CMemDocument;
        m_pTarget = new CMemDocument;
        m_pPage = m_pSource->AppendNewPage(RUV::CRect(0, 0, 100, 100));
    }

    CMemContainer& Source() { return *m_pSource->m_pContainer; }
    CMemContainer& Target() { return *m_pTarget->m_pContainer; }
    // Adds to the content of the first source page. The overload below adds to any content stream,
    // which is how groups, patterns and glyph procedures get theirs.
    void Add(CTempOperator op) { Ops(m_pPage).emplace_back(std::move(op)); }
    void Add(IContentStream* pStream, CTempOperator op) { Ops(pStream).emplace_back(std::move(op)); }
    // Each call has a driver of its own and so starts with an empty memo. The recorder belongs to
    // the fixture, so reports from several copies in one test add up.
    void Copy()
    {
        CDriver driver(&m_recorder);
        driver.CopyDocument(*m_pSource, *m_pTarget);
    }
    // The page is fetched with at, so a copy that made no page ends in an exception and not in a
    // read outside the list.
    std::vector<COperator>& TargetOps()
    {
        return m_pTarget->m_Pages.at(0)->m_Content.m_Operators;
    }

    // Each call makes a new resource in the source container. Two calls therefore give two spaces
    // with separate ids, which matters wherever a test counts the spaces copied.
    RUV::CObjectPtr<IColorSpace> Gray()
    {
        return Source().CreateDeviceColorSpace(IDeviceColorSpace::eDeviceGray).get();
    }
    // The smallest function that serves the tests: one input and one output, with 0 and 1 for all
    // the bounds.
    RUV::CObjectPtr<IFunction> Function()
    {
        double lo[] = {0}, hi[] = {1};
        RUV::CSlice<double> l(lo, 1), h(hi, 1);
        return Source().CreateExponentialFunction(l, h, l, h, l, h, 1).get();
    }
    // A font with no program, so no stream has to be copied for it. The name is a zero-terminated
    // string of 16-bit units, and each call makes a separate font.
    RUV::CObjectPtr<IFont> Font(IToUnicode* pToUnicode = nullptr)
    {
        CGlyphMetrics<double> widths(500.0);
        unsigned short name[] = {'F', 0};
        return Source()
            .CreateSimpleFont(name, CFontMetrics(), nullptr, pToUnicode, IStreamFont::eFormatNone, nullptr, widths,
                              false)
            .get();
    }
    // Builds a text operator with one fragment per font, each showing the letter a. The fragments
    // are handed to the parameters and those to the operator, so nothing is deleted here.
    CTempOperator Text(std::vector<IFont*> fonts)
    {
        auto* p = new CPaintTextParams(false);
        for (IFont* pFont : fonts) {
            auto* f = new CTextFragmentParams(pFont, 12);
            unsigned char const a = 'a';
            f->m_Text.AddString(&a, 1);
            p->AddFragment(f);
        }
        return COperator::Make(p);
    }
    CTempOperator Image(IImage* pImage)
    {
        return COperator::Make(new CPaintImageParams(pImage));
    }
    // Two by two pixels of 8 bits with one component need 4 bytes, which is the length of "data".
    // Without an id the image is an inline one, which the driver copies for each use.
    RUV::CObjectPtr<IImage> MakeImage(IColorSpace* pColorSpace, CMask* pMask = nullptr, CColor const* pMatte = nullptr,
                                      bool bHasId = true)
    {
        return Source().CreateImage(2, 2, 8, pColorSpace, nullptr, MakeStream("data"), nullptr, pMask, pMatte, bHasId);
    }
    CTempOperator PaintGroup(ITransparencyGroup* pGroup)
    {
        return COperator::Make(new CPaintGroupParams(pGroup));
    }
    RUV::CObjectPtr<ITransparencyGroup> Group()
    {
        return Source().CreateTransparencyGroup(RUV::CRect(0, 0, 1, 1), RUV::CTransformMatrix(), nullptr,
                                                ITransparencyGroup::eNone);
    }
    // The first target resource of kind T.
    template <class T>
    T* Made(int nIndex = 0)
    {
        for (auto const& p : Target().GetResources())
            if (auto* q = dynamic_cast<T*>(p.get()))
                if (nIndex-- == 0)
                    return q;
        return nullptr;
    }

    RUV::CObjectPtr<CMemDocument> m_pSource;
    RUV::CObjectPtr<CMemDocument> m_pTarget;
    RUV::CObjectPtr<IPage> m_pPage;
    CRecorder m_recorder;
};

TEST_F(DriverTest, PagesBoxesRotationAndMetadata)
{
    // The implementation class is needed because the test removes the media box, which the page
    // was created with.
    auto* pPage = static_cast<CMemPage*>(m_pPage.get());
    pPage->m_MediaBox.reset();
    pPage->SetRotate(270);
    RUV::CObjectPtr<IPage> pSecond = m_pSource->AppendNewPage(RUV::CRect(0, 0, 5, 5));
    pSecond->SetCropBox(RUV::CRect(1, 1, 4, 4));
    pSecond->SetArtBox(RUV::CRect(2, 2, 3, 3));
    unsigned short const value[] = {'x', 0};
    pSecond->GetMetadataGenerator(nullptr)->Append(CTempMetadataEntry("Key", value));
    m_pSource->GetMetadataGenerator(nullptr)->Append(CTempMetadataEntry("Title", value));
    Copy();
    ASSERT_EQ(m_pTarget->m_Pages.size(), 2u);
    CMemPage& first = *m_pTarget->m_Pages[0];
    // A missing media box still leads to a box in the target, the zero rectangle. The other boxes
    // are optional and stay absent, as the next check shows.
    ASSERT_TRUE(first.m_MediaBox);
    EXPECT_TRUE(*first.m_MediaBox == RUV::CRect(0, 0, 0, 0));
    EXPECT_FALSE(first.m_CropBox || first.m_TrimBox || first.m_BleedBox || first.m_ArtBox);
    EXPECT_EQ(first.m_iRotate, 270);
    CMemPage& second = *m_pTarget->m_Pages[1];
    EXPECT_TRUE(second.m_CropBox && *second.m_CropBox == RUV::CRect(1, 1, 4, 4));
    // Art box and crop box were set on the second page; trim and bleed must not appear as a side
    // effect of copying those two.
    EXPECT_TRUE(second.m_ArtBox && !second.m_TrimBox && !second.m_BleedBox);
    ASSERT_EQ(second.m_Metadata.size(), 1u);
    EXPECT_STREQ(second.m_Metadata[0].m_szKey, "Key");
    ASSERT_EQ(m_pTarget->m_Metadata.size(), 1u);
    EXPECT_EQ(m_pTarget->m_nFinalized, 1);
    EXPECT_EQ(second.m_nFinalized, 1);
}

TEST_F(DriverTest, ContentWithoutExtractorIsEmpty)
{
    Add(COperator::MakeSave());
    // The page has an operator but refuses to hand out an extractor. The target must then end up
    // with a page that is empty yet was opened for writing once.
    static_cast<CMemPage*>(m_pPage.get())->m_bNoContentExtractor = true;
    Copy();
    EXPECT_TRUE(TargetOps().empty());
    EXPECT_EQ(m_pTarget->m_Pages[0]->m_Content.m_nGenerators, 1);
}

TEST_F(DriverTest, OtherKindsPassUnchanged)
{
    Add(COperator::MakeSave());
    Add(COperator::MakeTransform(RUV::CTransformMatrix(1, 2, 3, 4, 5, 6)));
    int dummy = 0;
    // A kind the driver does not know, with a pointer to a local as its parameters. The pointer
    // has to come through as it is, without being followed or copied.
    Add(CTempOperator(42, 0, &dummy));
    Add(COperator::MakeRestore());
    Copy();
    ASSERT_EQ(TargetOps().size(), 4u);
    // The six values differ from one another, and f is the last of them, so a matrix with swapped
    // or dropped values would show.
    EXPECT_EQ(TargetOps()[1].GetMatrix()->f, 6);
    EXPECT_EQ(TargetOps()[2].m_iType, 42);
    EXPECT_EQ(TargetOps()[2].m_pParams, &dummy);
}

TEST_F(DriverTest, SharedFontWithIdIsCreatedOnce)
{
    RUV::CObjectPtr<IToUnicode> pToUnicode = Source().CreateToUnicode(MakeStream("cmap"), nullptr);
    RUV::CObjectPtr<IFont> pFont = Font(pToUnicode);
    RUV::CObjectPtr<IFont> pOther = Font(pToUnicode);
    Add(Text({pFont}));
    Add(Text({pFont, pOther}));
    Copy();
    // Three fragments use two fonts: pFont appears in both operators and is copied once, pOther
    // adds the second copy.
    EXPECT_EQ(Target().GetCallCount(eOpSimpleFont), 2);
    // The ToUnicode map has no id: copied for each font.
    EXPECT_EQ(Target().GetCallCount(eOpToUnicode), 2);
    ASSERT_EQ(TargetOps().size(), 2u);
    // Equal pointers prove that the two operators share one object, which the call count alone
    // does not show.
    EXPECT_EQ(TargetOps()[0].GetTextParams()->m_Fragments[0]->m_pFont.get(),
              TargetOps()[1].GetTextParams()->m_Fragments[0]->m_pFont.get());
}

TEST_F(DriverTest, InlineImagesAreCopiedForEachUse)
{
    RUV::CObjectPtr<IImage> pInline = MakeImage(Gray(), nullptr, nullptr, false);
    RUV::CObjectPtr<IImage> pShared = MakeImage(Gray(), nullptr, nullptr, true);
    Add(Image(pInline));
    Add(Image(pInline));
    Add(Image(pShared));
    Add(Image(pShared));
    Copy();
    // Two copies of the inline image, one for each use, plus one copy of the shared image for its
    // two uses.
    EXPECT_EQ(Target().GetCallCount(eOpImage), 3);
    // The device spaces have ids: one copy each.
    EXPECT_EQ(Target().GetCallCount(eOpDeviceColorSpace), 2);
    // The copy of an inline image must not get an id, or the target would treat it as a shared
    // resource.
    EXPECT_FALSE(static_cast<CMemResourceBase*>(Base(TargetOps()[0].GetImageParams()->m_pImage))->m_nId);
}

TEST_F(DriverTest, CheckCacheKeepsClearsAndRebinds)
{
    RUV::CObjectPtr<IColorSpace> pGray = Gray();
    RUV::CObjectPtr<CMemContainer> pOtherSource(new CMemContainer);
    RUV::CObjectPtr<CMemContainer> pOtherTarget(new CMemContainer);
    CDriver driver(&m_recorder);
    // Binds the memo to a pair of containers. With the same pair again it keeps its entries, with
    // a different source or target it starts over.
    driver.CheckCache(&Source(), &Target());
    driver.GetOrCopyMappedResource(pGray, &Source(), &Target());
    EXPECT_EQ(driver.GetResourceMap().GetCount(), 1);
    driver.CheckCache(&Source(), &Target());
    EXPECT_EQ(driver.GetResourceMap().GetCount(), 1);
    // Answered from the memo, so the factory of the target is not called a second time.
    driver.GetOrCopyMappedResource(pGray, &Source(), &Target());
    EXPECT_EQ(Target().GetCallCount(eOpDeviceColorSpace), 1);
    // Copies belong to one target, so a new target alone is enough to empty the memo, even though
    // the source and its ids stay the same.
    driver.CheckCache(&Source(), pOtherTarget);
    EXPECT_EQ(driver.GetResourceMap().GetCount(), 0);
    EXPECT_EQ(driver.GetResourceMap().GetContainer(), &Source());
    driver.GetOrCopyMappedResource(pGray, &Source(), pOtherTarget);
    EXPECT_EQ(driver.GetResourceMap().GetCount(), 1);
    driver.CheckCache(pOtherSource, pOtherTarget);
    EXPECT_EQ(driver.GetResourceMap().GetCount(), 0);
    EXPECT_EQ(driver.GetResourceMap().GetContainer(), pOtherSource.get());
    // The map answers by the ids of its own container, the source.
    RUV::CObjectPtr<IResource> pCopy = driver.CopyResource(pGray, &Source(), &Target());
    // CopyResource leaves the memo to the caller, so the copy is entered by hand. Clear names the
    // source container first, because the entry is stored under the id that container gives.
    driver.GetResourceMap().Clear(&Source());
    driver.GetResourceMap().AddEntry(pGray, pCopy);
    EXPECT_EQ(driver.GetResourceMap()[pGray], pCopy.get());
    // Delete hands back the copy it removes, so the caller still holds it after the entry has
    // gone.
    EXPECT_EQ(driver.GetResourceMap().Delete(pGray).get(), pCopy.get());
    EXPECT_EQ(driver.GetResourceMap().GetCount(), 0);
    EXPECT_TRUE(m_recorder.m_Reports.empty());
}

// A source met again is found by its address, without asking its id, for as long as the
// memo keeps its copy under that id: replacing, deleting or clearing forgets it.
TEST_F(DriverTest, SourcesMetAgainAreFoundByAddressWhileTheMemoKeepsThem)
{
    RUV::CObjectPtr<IFont> pFont = Font();
    CDriver driver(&m_recorder);
    driver.CheckCache(&Source(), &Target());
    // The container counts how often it is asked for an id. The test works with differences, as
    // building the source may already have asked.
    int const nBefore = Source().GetIdRequests();
    RUV::CObjectPtr<IResource> pFirst = driver.GetOrCopyMappedResource(pFont, &Source(), &Target());
    ASSERT_TRUE(pFirst);
    // How many requests the first copy needs is left open; what matters is that the five
    // repetitions below add none.
    int const nFirst = Source().GetIdRequests() - nBefore;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(driver.GetOrCopyMappedResource(pFont, &Source(), &Target()).get(), pFirst.get());
    EXPECT_EQ(Source().GetIdRequests() - nBefore, nFirst);
    EXPECT_EQ(Target().GetCallCount(eOpSimpleFont), 1);

    // Another copy stored under the same id is what the memo answers from then on.
    RUV::CObjectPtr<IResource> pOther = driver.CopyResource(pFont, &Source(), &Target());
    ASSERT_TRUE(pOther);
    ASSERT_NE(pOther.get(), pFirst.get());
    // The same id now leads to another copy. A shortcut by address that still pointed to the first
    // copy would give an outdated answer, so both ways must be updated together.
    driver.GetResourceMap().AddEntry(pFont, pOther);
    EXPECT_EQ(driver.GetOrCopyMappedResource(pFont, &Source(), &Target()).get(), pOther.get());
    // Deleted: the next request copies again.
    EXPECT_EQ(driver.GetResourceMap().Delete(pFont).get(), pOther.get());
    RUV::CObjectPtr<IResource> pThird = driver.GetOrCopyMappedResource(pFont, &Source(), &Target());
    ASSERT_TRUE(pThird);
    EXPECT_NE(pThird.get(), pOther.get());
    EXPECT_EQ(driver.GetOrCopyMappedResource(pFont, &Source(), &Target()).get(), pThird.get());
    // Cleared, or asked for another container: nothing is found by address.
    driver.GetResourceMap().Clear(&Source());
    // Asked directly after Clear, the map must find nothing, neither by id nor through an address
    // it remembered.
    EXPECT_EQ(driver.GetResourceMap()[pFont], nullptr);
    RUV::CObjectPtr<CMemContainer> pOtherSource(new CMemContainer);
    RUV::CObjectPtr<IResource> pFourth = driver.GetOrCopyMappedResource(pFont, &Source(), &Target());
    EXPECT_NE(pFourth.get(), pThird.get());
    EXPECT_EQ(driver.GetResourceMap().GetCount(), 1);
    // The font comes with a container that is not the one the memo is bound to. It is copied anew,
    // and the count below shows that the memo gains no entry from it.
    RUV::CObjectPtr<IResource> pElsewhere = driver.GetOrCopyMappedResource(pFont, pOtherSource, &Target());
    EXPECT_NE(pElsewhere.get(), pFourth.get());
    EXPECT_EQ(driver.GetResourceMap().GetCount(), 1);
    // The five copies are the first, the one made by CopyResource, the third after the delete, the
    // fourth after the clear and the one for the other container.
    EXPECT_EQ(Target().GetCallCount(eOpSimpleFont), 5);
    EXPECT_TRUE(m_recorder.m_Reports.empty()) << m_recorder.Dump();
}

// ---------------------------------------------------------------------------------------
// Drop rules

TEST_F(DriverTest, OperatorsWhoseResourceFailsAreDroppedOrEmptied)
{
    // One colour space is shared by the image, the path and the shading, so the target makes it
    // once and a later failure of another factory cannot be mistaken for a failure of the space.
    RUV::CObjectPtr<IColorSpace> pGray = Gray();
    Add(COperator::MakeSave());
    Add(Image(MakeImage(pGray)));
    Add(COperator::MakeRestore());
    // A path operator whose path cannot be copied stays with no path.
    auto* pPath = new CPaintPathParams(Source().CreatePath());
    pPath->m_Fill.m_pColorSpace = pGray;
    Add(COperator::Make(pPath));
    // A text operator all of whose fonts fail stays without fragments.
    RUV::CObjectPtr<IFont> pFont = Font();
    Add(Text({pFont}));
    // A group and a shading that cannot be copied.
    Add(PaintGroup(Group()));
    auto* pShading = new CPaintShadingParams(
        Source().CreateGradientShading(IGradientShading::eAxial, pGray, nullptr, {}, {}, 0, 0, 0, 1, false, false));
    Add(COperator::Make(pShading));
    // Makes the first call of the image factory return null. The count refers to this target,
    // which is why the loop below takes a new target for each case.
    Target().FailAt(eOpImage, 1, eFailNull);
    Copy();
    // Only one operation can fail at a time: run the others one by one.
    std::vector<int> kinds;
    for (COperator const& op : TargetOps())
        kinds.push_back(op.m_iType);
    // The source has the kinds 1, 5, 2, 4, 9, 7, 8. Kind 5, the image, is missing, and the others
    // keep their order.
    EXPECT_EQ(kinds, (std::vector<int>{1, 2, 4, 9, 7, 8}));

    // A dropped kind of 0 stands for cases in which the operator stays but loses its contents, as
    // for a path or a text.
    struct CCase {
        int m_iOp;
        int m_iDroppedKind;
    };
    for (CCase const& c : {CCase{eOpPath, 0}, CCase{eOpSimpleFont, 0}, CCase{eOpTransparencyGroup, 7},
                           CCase{eOpGradientShading, 8}}) {
        m_pTarget = new CMemDocument;
        Target().FailAt(c.m_iOp, 1, eFailNull);
        Copy();
        std::vector<int> got;
        for (COperator const& op : TargetOps())
            got.push_back(op.m_iType);
        std::vector<int> expected;
        // Builds the expected list from the source order by leaving out the dropped kind. For kind
        // 0 nothing matches, so all seven operators are expected.
        for (int k : {1, 5, 2, 4, 9, 7, 8})
            if (k != c.m_iDroppedKind)
                expected.push_back(k);
        EXPECT_EQ(got, expected) << OpName(c.m_iOp);
        if (c.m_iOp == eOpPath) {
            // Position 3 is the path operator, after save, image and restore; the text operator
            // follows at position 4.
            EXPECT_FALSE(TargetOps()[3].GetPathParams()->m_pPath);
        }
        if (c.m_iOp == eOpSimpleFont) {
            EXPECT_EQ(TargetOps()[4].GetTextParams()->m_Fragments.size(), 0);
        }
    }
    // A factory that returns null is handled quietly. Fatal reports come from thrown errors, and
    // none was injected here.
    EXPECT_EQ(m_recorder.CountCode(c_codeFatal), 0);
}

TEST_F(DriverTest, ImageMaskWithoutPaintIsDropped)
{
    RUV::CObjectPtr<IImageMask> pMask =
        Source().CreateImageMask(4, 4, nullptr, MakeStream("m"), nullptr, false, true, false);
    auto* p = new CPaintImageMaskParams(pMask);
    // The paint has both a colour space and a pattern, and the space is the part that will fail.
    // This shows that the pattern is given up together with the space.
    p->m_Paint.m_pColorSpace = Gray();
    RUV::CObjectPtr<ITilingPattern> pPattern = Source().CreateTilingPattern(
        true, ITilingPattern::eConstantSpacing, RUV::CRect(), RUV::CTransformMatrix(), RUV::CSize(1, 1));
    p->m_Paint.m_pPattern = pPattern.get();
    Add(COperator::Make(p));
    Target().FailAt(eOpDeviceColorSpace, 1, eFailNull);
    Copy();
    // An image mask has no colours of its own, so without a paint the operator is removed rather
    // than kept empty like a path.
    EXPECT_TRUE(TargetOps().empty());
    // The pattern was cleared with the colour space and never copied.
    EXPECT_EQ(Target().GetCallCount(eOpTilingPattern), 0);
}

TEST_F(DriverTest, PaintWithoutSpaceOrPatternKeepsItsSoftMask)
{
    RUV::CObjectPtr<ISoftMask> pMask =
        Source().CreateSoftMask(RUV::CTransformMatrix(), Group(), ISoftMask::eAlpha, nullptr);
    auto* p = new CPaintPathParams(Source().CreatePath());
    // A soft mask is set, but neither a colour space nor a pattern, which is the condition under
    // which the driver leaves the whole paint as it is.
    p->m_Fill.m_Transparency.m_pSoftMask = pMask;
    Add(COperator::Make(p));
    Copy();
    ASSERT_EQ(TargetOps().size(), 1u);
    // The pointer is the one from the source, and the mask factory was never called. Code that
    // releases the source early would have to take this reference into account.
    EXPECT_EQ(TargetOps()[0].GetPathParams()->m_Fill.m_Transparency.m_pSoftMask.get(), pMask.get());
    EXPECT_EQ(Target().GetCallCount(eOpSoftMask), 0);
}

TEST_F(DriverTest, ThrownShadingErrorReachesTheCaller)
{
    auto* p = new CPaintShadingParams(
        Source().CreateGradientShading(IGradientShading::eAxial, Gray(), nullptr, {}, {}, 0, 0, 0, 1, false, false));
    Add(COperator::Make(p));
    // In a shading operator placed directly on the page, the thrown error is not caught by the
    // driver, so it passes through CopyDocument to the test.
    Target().FailAt(eOpGradientShading, 1, eFailThrow);
    bool bThrown = false;
    try {
        Copy();
    } catch (RUV::CContextError* pError) {
        // The flag is set from the code, so an error of another kind fails the test as well. The
        // pointer is owned by the catcher and deleted here.
        bThrown = pError->GetCode() == c_codeFatal;
        delete pError;
    }
    EXPECT_TRUE(bThrown);
    // Inside a group the group's copier catches it.
    m_pTarget = new CMemDocument;
    Ops(m_pPage).clear();
    RUV::CObjectPtr<ITransparencyGroup> pGroup = Group();
    // The same shading now sits in the content of a group. The copier of the group catches the
    // error, reports it and fails, so the page loses the group operator instead.
    Add(pGroup, COperator::Make(new CPaintShadingParams(Source().CreateGradientShading(
                    IGradientShading::eAxial, Gray(), nullptr, {}, {}, 0, 0, 0, 1, false, false))));
    Add(PaintGroup(pGroup));
    Target().FailAt(eOpGradientShading, 1, eFailThrow);
    Copy();
    // One report, although two copies failed: the first error reached the caller and was never
    // reported.
    EXPECT_EQ(m_recorder.CountCode(c_codeFatal), 1);
    EXPECT_TRUE(TargetOps().empty());
    // The group made before the failure stays in the target.
    EXPECT_EQ(Target().GetCallCount(eOpTransparencyGroup), 1);
    // The two resources are the group and the gray space, which was copied for the shading before
    // the shading factory failed.
    EXPECT_EQ(Target().GetResources().size(), 2u);
}

// ---------------------------------------------------------------------------------------
// Reference modes of the colour-space, function, shading and pattern copiers

TEST_F(DriverTest, ColorSpaceReferences)
{
    CDriver driver(&m_recorder);
    // CopyResource and GetOrCopyMappedResource are called directly here, so the memo has to be
    // bound first, a step that CopyDocument saves the other tests.
    driver.CheckCache(&Source(), &Target());
    // ICC-based: an alternate that fails is left out.
    RUV::CObjectPtr<IICCBasedColorSpace> pICC = Source().CreateICCBasedColorSpace(MakeStream("icc"), Gray());
    Target().FailAt(eOpDeviceColorSpace, 1, eFailNull);
    auto pCopy = driver.CopyResource(pICC, &Source(), &Target());
    ASSERT_TRUE(pCopy);
    // The alternate is optional, so the copy succeeds without it. For the indexed space below, the
    // base is required and its failure ends the copy.
    EXPECT_FALSE(dynamic_cast<IICCBasedColorSpace*>(pCopy.get())->GetAlternate());
    EXPECT_EQ(ReadStream(dynamic_cast<IICCBasedColorSpace*>(pCopy.get())->GetProfile()), "icc");
    // Indexed: a base that fails makes the copy fail without a second report.
    unsigned char lookup[] = {1, 2, 3};
    RUV::CObjectPtr<IIndexedColorSpace> pIndexed = Source().CreateIndexedColorSpace(
        RUV::CSlice<unsigned char const>(lookup, 3),
        Source().CreateDeviceColorSpace(IDeviceColorSpace::eDeviceRGB));
    // Call numbers count from the creation of the target, and failed calls are included. The
    // alternate above was call 1, so the base of the indexed space is call 2.
    Target().FailAt(eOpDeviceColorSpace, 2, eFailThrow);
    EXPECT_FALSE(driver.CopyResource(pIndexed, &Source(), &Target()));
    // Just the thrown error is reported, once. Neither the null result before it nor the indexed
    // space that fails because of it adds a report.
    EXPECT_EQ(m_recorder.m_Reports.size(), 1u);
    EXPECT_EQ(m_recorder.CountCode(c_codeFatal), 1);
    // Separation without tint transform: the request reaches the dispatch and is reported.
    RUV::CObjectPtr<ISeparationColorSpace> pSeparation = Source().CreateSeparationColorSpace("Gold", Gray(), nullptr);
    // The missing tint transform is requested like any other resource, so a null pointer reaches
    // the dispatcher. That produces the report, and the separation is not made.
    EXPECT_FALSE(driver.CopyResource(pSeparation, &Source(), &Target()));
    EXPECT_EQ(m_recorder.Count("unknown resource type"), 1);
    // With a tint transform the name is kept.
    RUV::CObjectPtr<ISeparationColorSpace> pGold = Source().CreateSeparationColorSpace("Gold", Gray(), Function());
    // Copied through the memo on purpose, so that the spot colorant of the space below finds this
    // very copy.
    auto pGoldCopy = driver.GetOrCopyMappedResource(pGold, &Source(), &Target());
    ASSERT_TRUE(pGoldCopy);
    RUV::CBasicString<char> name;
    dynamic_cast<ISeparationColorSpace*>(pGoldCopy.get())->GetName(name);
    EXPECT_TRUE(name == "Gold");
    // DeviceN with a process space passes as many process names as it has components.
    char const* names[] = {"A", "B"};
    char const* process[] = {"C", "M", "Y", "K"};
    RUV::CObjectPtr<INChannelColorSpace> pN = Source().CreateNChannelColorSpace(
        RUV::CSlice<char const* const>(names, 2), Gray(), Function(),
        Source().CreateDeviceColorSpace(IDeviceColorSpace::eDeviceCMYK), RUV::CSlice<char const* const>(process, 4));
    pN->AddSpotColorant(pGold);
    auto pNCopy = driver.CopyResource(pN, &Source(), &Target());
    ASSERT_TRUE(pNCopy);
    auto* pNTarget = dynamic_cast<INChannelColorSpace*>(pNCopy.get());
    // The process space has four components, so the names 0 to 3 must exist and index 4 must give
    // null.
    EXPECT_STREQ(pNTarget->GetProcessColorantName(3), "K");
    EXPECT_EQ(pNTarget->GetProcessColorantName(4), nullptr);
    EXPECT_STREQ(pNTarget->GetColorantName(1), "B");
    // The spot colorant is the memoised copy of the separation.
    EXPECT_EQ(pNTarget->GetSpotColorantExtractor()->GetNext().get(),
              dynamic_cast<ISeparationColorSpace*>(pGoldCopy.get()));
}

TEST_F(DriverTest, CalibratedSpacesPassTheirValues)
{
    CColor white, black, gamma;
    white.m_nCount = 3;
    // The values are chosen to differ by position and not to be realistic. A copy that mixed up
    // white, black and gamma, or that transposed the matrix 1 to 9, would not compare equal.
    white.m_aComponents[1] = 1;
    gamma.m_nCount = 3;
    gamma.m_aComponents[2] = 2.2;
    double m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    RUV::CObjectPtr<ICalRGBColorSpace> pRGB =
        Source().CreateCalRGBColorSpace(RUV::CSlice<double>(m, 9), white, black, gamma);
    // Two pairs with different limits, so an exchange of the a* and b* ranges would be noticed.
    double range[] = {-1, 1, -2, 2};
    RUV::CObjectPtr<ILabColorSpace> pLab = Source().CreateLabColorSpace(white, black, RUV::CSlice<double const>(range, 4));
    CDriver driver(&m_recorder);
    driver.CheckCache(&Source(), &Target());
    CComparer comparer;
    EXPECT_TRUE(comparer.Resources(pRGB, driver.CopyResource(pRGB, &Source(), &Target())));
    EXPECT_TRUE(comparer.Resources(pLab, driver.CopyResource(pLab, &Source(), &Target())));
}

TEST_F(DriverTest, FunctionReferences)
{
    CDriver driver(&m_recorder);
    driver.CheckCache(&Source(), &Target());
    double lo[] = {0}, hi[] = {1};
    RUV::CSlice<double> l(lo, 1), h(hi, 1);
    RUV::CObjectArray<IFunction*> one;
    RUV::CObjectPtr<IFunction> pSub = Function();
    one.Add(static_cast<IResource*>(pSub.get()));
    double e0[] = {0}, e1[] = {1};
    // With one sub-function there are k - 1 = 0 bounds and one pair of encode values, which is why
    // the bounds are an empty slice.
    RUV::CObjectPtr<IStitchingFunction> pStitch =
        Source().CreateStitchingFunction(l, h, l, h, one, RUV::CSlice<double>(), RUV::CSlice<double>(e0, 1),
                                         RUV::CSlice<double>(e1, 1));
    auto pCopy = driver.CopyResource(pStitch, &Source(), &Target());
    ASSERT_TRUE(pCopy);
    CComparer comparer;
    EXPECT_TRUE(comparer.Resources(pStitch, pCopy)) << comparer.m_Difference;

    // Without sub-functions: no bounds (not k - 1 = -1 of them).
    RUV::CObjectArray<IFunction*> none;
    RUV::CObjectPtr<IStitchingFunction> pEmpty = Source().CreateStitchingFunction(
        l, h, l, h, none, RUV::CSlice<double>(), RUV::CSlice<double>(), RUV::CSlice<double>());
    EXPECT_TRUE(driver.CopyResource(pEmpty, &Source(), &Target()));

    // One failing sub-function empties the whole function.
    RUV::CObjectPtr<IStitchingFunction> pOther = Source().CreateStitchingFunction(
        l, h, l, h, one, RUV::CSlice<double>(), RUV::CSlice<double>(e0, 1), RUV::CSlice<double>(e1, 1));
    Target().SetIdPolicy(eIdsForNone);
    // The sub-function was remembered when the first stitching function was copied. With that
    // entry still in place the driver would not call the factory, and the failure set up next
    // would not happen.
    driver.GetResourceMap().Clear(&Source());
    // The failure is tied to an absolute call number, so the next call is the number made so far
    // plus one.
    Target().FailAt(eOpExponentialFunction, Target().GetCallCount(eOpExponentialFunction) + 1, eFailNull);
    EXPECT_FALSE(driver.CopyResource(pOther, &Source(), &Target()));

    // An array function keeps its order.
    RUV::CObjectArray<IFunction*> three;
    // Three separate functions, so each has an id of its own and the array cannot be filled with
    // one shared copy.
    std::vector<RUV::CObjectPtr<IFunction>> subs = {Function(), Function(), Function()};
    for (auto const& p : subs)
        three.Add(static_cast<IResource*>(p.get()));
    RUV::CObjectPtr<IArrayFunction> pArray = Source().CreateArrayFunction(three);
    auto pArrayCopy = driver.CopyResource(pArray, &Source(), &Target());
    ASSERT_TRUE(pArrayCopy);
    EXPECT_TRUE(comparer.Resources(pArray, pArrayCopy)) << comparer.m_Difference;

    // A PostScript program read before is passed from its start.
    RUV::CObjectPtr<IPostScriptFunction> pPS = Source().CreatePostScriptFunction(l, h, l, h, MakeStream("{ 1 add }"));
    // The injected failure has been used up by the stitching function above, so this and the copy
    // before it run without one.
    auto pPSCopy = driver.CopyResource(pPS, &Source(), &Target());
    ASSERT_TRUE(pPSCopy);
    EXPECT_EQ(ReadStream(dynamic_cast<IPostScriptFunction*>(pPSCopy.get())->GetStream()), "{ 1 add }");
}

TEST_F(DriverTest, ShadingReferences)
{
    CDriver driver(&m_recorder);
    driver.CheckCache(&Source(), &Target());
    // A gradient whose colour space fails is empty; one whose function fails has none.
    RUV::CObjectPtr<IGradientShading> pGradient = Source().CreateGradientShading(
        IGradientShading::eRadial, Gray(), Function(), RUV::CPoint(1, 2), RUV::CPoint(3, 4), 1, 2, 0, 1, true, false);
    Target().FailAt(eOpDeviceColorSpace, 1, eFailNull);
    EXPECT_FALSE(driver.CopyResource(pGradient, &Source(), &Target()));
    // The first attempt stopped at the colour space and never came to the function. The function
    // factory is therefore still at zero calls, and its first call falls into this second attempt.
    Target().FailAt(eOpExponentialFunction, 1, eFailNull);
    auto pCopy = driver.CopyResource(pGradient, &Source(), &Target());
    ASSERT_TRUE(pCopy);
    // For a gradient the function may be missing while the colour space may not, so this failure
    // leaves a usable copy.
    EXPECT_FALSE(dynamic_cast<IGradientShading*>(pCopy.get())->GetFunction());
    // Without background and box: neither; the anti-alias flag always.
    auto* pTarget = dynamic_cast<IShading*>(pCopy.get());
    CColor c;
    RUV::CRect r;
    // False means that no background was set. The copy must not turn a missing background or box
    // into one with default values.
    EXPECT_FALSE(pTarget->GetBackground(c));
    EXPECT_FALSE(pTarget->GetBoundingBox(r));

    // A mesh without colour space: one report, created without one.
    RUV::CObjectPtr<IMeshShading> pMesh =
        Source().CreateMeshShading(IMeshShading::eFreeFormTriangles, nullptr, 8, 8, 8, MakeStream("mesh"));
    pMesh->SetAntiAlias(true);
    // Whether a background exists is kept apart from its value, so setting this colour counts as
    // having one, and the copy has to carry that over.
    pMesh->SetBackground(c);
    auto pMeshCopy = driver.CopyResource(pMesh, &Source(), &Target());
    ASSERT_TRUE(pMeshCopy);
    // The absent colour space of a mesh is requested anyway and reported by the dispatcher, yet
    // the mesh is created. An image without a space, tested further down, causes no report.
    EXPECT_EQ(m_recorder.Count("unknown resource type"), 1);
    EXPECT_TRUE(dynamic_cast<IShading*>(pMeshCopy.get())->GetAntiAlias());
    EXPECT_TRUE(dynamic_cast<IShading*>(pMeshCopy.get())->GetBackground(c));
}

TEST_F(DriverTest, SoftMasksAndPatterns)
{
    CDriver driver(&m_recorder);
    driver.CheckCache(&Source(), &Target());
    CColor backdrop;
    backdrop.m_nCount = 1;
    backdrop.m_aComponents[0] = 0.5;
    RUV::CObjectPtr<ISoftMask> pAlpha = Source().CreateSoftMask(RUV::CTransformMatrix(), Group(), ISoftMask::eAlpha, nullptr);
    pAlpha->SetBackdropColor(backdrop);
    auto pAlphaCopy = driver.CopyResource(pAlpha, &Source(), &Target());
    ASSERT_TRUE(pAlphaCopy);
    // The kind of the mask decides: the backdrop colour of an alpha mask is not passed on, while
    // that of a luminosity mask is, as the next block shows.
    EXPECT_FALSE(dynamic_cast<ISoftMask*>(pAlphaCopy.get())->GetBackdropColor(backdrop));
    RUV::CObjectPtr<ISoftMask> pLuminosity =
        Source().CreateSoftMask(RUV::CTransformMatrix(), Group(), ISoftMask::eLuminosity, Function());
    pLuminosity->SetBackdropColor(backdrop);
    auto pLumCopy = driver.CopyResource(pLuminosity, &Source(), &Target());
    ASSERT_TRUE(pLumCopy);
    EXPECT_TRUE(dynamic_cast<ISoftMask*>(pLumCopy.get())->GetBackdropColor(backdrop));
    EXPECT_TRUE(dynamic_cast<ISoftMask*>(pLumCopy.get())->GetTransferFunction());

    // A shading pattern needs its shading.
    RUV::CObjectPtr<IShadingPattern> pPattern = Source().CreateShadingPattern(
        Source().CreateFunctionBasedShading(Gray(), RUV::CRect(0, 0, 1, 1), RUV::CTransformMatrix(), Function()),
        RUV::CTransformMatrix(2, 0, 0, 2, 0, 0));
    // The same sort of error that escapes from a shading operator is caught here, because the
    // shading is reached through the copier of a pattern. The pattern fails, and there is one
    // report.
    Target().FailAt(eOpFunctionBasedShading, 1, eFailThrow);
    EXPECT_FALSE(driver.CopyResource(pPattern, &Source(), &Target()));
    EXPECT_EQ(m_recorder.CountCode(c_codeFatal), 1);
    // The failure was set for the first call, so a second attempt succeeds. The failed attempt
    // must not have left anything behind that blocks it.
    EXPECT_TRUE(driver.CopyResource(pPattern, &Source(), &Target()));

    // An empty path is created empty and finalised.
    RUV::CObjectPtr<IPath> pPath = Source().CreatePath();
    auto pPathCopy = driver.CopyResource(pPath, &Source(), &Target());
    ASSERT_TRUE(pPathCopy);
    EXPECT_EQ(Base(pPathCopy)->m_nFinalized, 1);
}

// ---------------------------------------------------------------------------------------
// Fonts, encodings, images

TEST_F(DriverTest, FontReferences)
{
    CDriver driver(&m_recorder);
    driver.CheckCache(&Source(), &Target());
    CGlyphMetrics<double> widths(500.0);
    unsigned short name[] = {'T', '3', 0};
    char const* names[256] = {};
    // The table has an entry for each of the 256 codes; 65 is the code of A, and null means that
    // the code is not changed.
    names[65] = "A";
    RUV::CObjectPtr<IDifferenceEncoding> pEncoding = Source().CreateDifferenceEncoding(names, nullptr);
    RUV::CObjectPtr<IType3Font> pType3 = Source().CreateType3Font(name, CFontMetrics(), pEncoding, nullptr, widths,
                                                                  RUV::CRect(0, 0, 1, 1), RUV::CTransformMatrix());
    // The second argument separates coloured glyphs from shapes that take the current colour. Both
    // procedures get the same box, so that the different treatment of the box can be seen.
    RUV::CObjectPtr<ICharProc> pColored = Source().CreateCharProc("a", true, 600, RUV::CRect(1, 2, 3, 4));
    RUV::CObjectPtr<ICharProc> pShape = Source().CreateCharProc("b", false, 700, RUV::CRect(1, 2, 3, 4));
    Add(pShape, COperator::MakeSave());
    pType3->AddCharProc(pColored);
    pType3->AddCharProc(pShape);
    // The encoding fails: the font is empty.
    Target().FailAt(eOpDifferenceEncoding, 1, eFailNull);
    // The encoding is required for this kind of font and is copied before the glyph procedures, so
    // the attempt ends without calling their factory. The failure set next for procedure call 2
    // thus hits the second glyph.
    EXPECT_FALSE(driver.CopyResource(pType3, &Source(), &Target()));
    // A glyph procedure fails: the font has the other one.
    Target().FailAt(eOpCharProc, 2, eFailNull);
    int const nFinalized = Target().GetFinalizeCount();
    auto pCopy = driver.CopyResource(pType3, &Source(), &Target());
    ASSERT_TRUE(pCopy);
    // The count of the container goes up by exactly one for the copy of the whole font.
    EXPECT_EQ(Target().GetFinalizeCount(), nFinalized + 1);
    auto pProcs = dynamic_cast<IType3Font*>(pCopy.get())->GetCharProcExtractor(nullptr);
    RUV::CObjectPtr<ICharProc> pFirst = pProcs->GetNext();
    ASSERT_TRUE(pFirst);
    EXPECT_FALSE(pProcs->GetNext());
    // Starts with values that neither the source nor the expected result has, so the zeros below
    // must have been written by the call.
    RUV::CRect bbox(9, 9, 9, 9);
    pFirst->GetBoundingBox(bbox);
    EXPECT_TRUE(bbox == RUV::CRect(0, 0, 0, 0)); // coloured: the zero box
    // Difference encoding without base: absent base, its names.
    auto* pEncodingCopy = dynamic_cast<IDifferenceEncoding*>(
        dynamic_cast<ISimpleFont*>(pCopy.get())->GetEncoding().get());
    ASSERT_TRUE(pEncodingCopy);
    EXPECT_FALSE(pEncodingCopy->GetBase());

    // CID-keyed fonts: a map only for TrueType programs.
    CCidSystemInfo info;
    info.m_Registry = "Adobe";
    info.m_Ordering = "Japan1";
    info.m_iSupplement = 6;
    // Glyph 0 stays, and 1 and 2 are exchanged, so the map is not the identity and could not be
    // left out without a difference.
    unsigned short map[] = {0, 2, 1};
    CGlyphMetrics<CVerticalGlyphMetric> vertical;
    // Both fonts are given the same map, so the difference in the results comes from the format
    // alone.
    for (IStreamFont::TFormat iFormat : {IStreamFont::eFormatTrueType, IStreamFont::eFormatCFF}) {
        RUV::CObjectPtr<ICidKeyedStreamFont> pCid = Source().CreateCidFont(
            name, CFontMetrics(), Source().CreateStandardCmapEncoding("Identity-H", info), nullptr, iFormat,
            MakeStream("font"), widths, vertical, info, RUV::CSlice<unsigned short const>(map, 3), true);
        auto pCidCopy = driver.CopyResource(pCid, &Source(), &Target());
        ASSERT_TRUE(pCidCopy);
        // With an empty slice the call copies nothing and returns the number of entries, 3 for
        // this map. The value -1 means that the font has no map, which differs from a map of
        // length 0.
        int64_t const n = dynamic_cast<ICidKeyedFont*>(pCidCopy.get())->GetCidToGidMap({});
        EXPECT_EQ(n, iFormat == IStreamFont::eFormatTrueType ? 3 : -1);
        CCidSystemInfo copied;
        dynamic_cast<ICidKeyedFont*>(pCidCopy.get())->GetCidSystemInfo(copied);
        EXPECT_TRUE(copied == info);
    }
    // TrueType without explicit map: none.
    RUV::CObjectPtr<ICidKeyedStreamFont> pNoMap =
        Source().CreateCidFont(name, CFontMetrics(), nullptr, nullptr, IStreamFont::eFormatTrueType, nullptr, widths,
                               vertical, info, {}, false);
    auto pNoMapCopy = driver.CopyResource(pNoMap, &Source(), &Target());
    ASSERT_TRUE(pNoMapCopy);
    // The last argument of the factory said that there is no explicit map, and the copy must
    // report none rather than an empty one.
    EXPECT_EQ(dynamic_cast<ICidKeyedFont*>(pNoMapCopy.get())->GetCidToGidMap({}), -1);
    // Two failures were injected in this test, both as null results, and these leave no report.
    EXPECT_TRUE(m_recorder.m_Reports.empty()) << m_recorder.Dump();
}

TEST_F(DriverTest, ToUnicodeBaseIsCopiedOutsideTheMemo)
{
    RUV::CObjectPtr<IToUnicode> pBase = Source().CreateToUnicode(MakeStream("base"), nullptr);
    RUV::CObjectPtr<IToUnicode> pMap = Source().CreateToUnicode(MakeStream("map"), pBase);
    // Ids are given out under the policy in force when a resource is made. The two maps above have
    // none, and just the one made next gets an id.
    Source().SetIdPolicy(eIdsForAll);
    RUV::CObjectPtr<IToUnicode> pWithId = Source().CreateToUnicode(MakeStream("id"), pBase);
    CDriver driver(&m_recorder);
    driver.CheckCache(&Source(), &Target());
    driver.GetOrCopyMappedResource(pWithId, &Source(), &Target());
    driver.GetOrCopyMappedResource(pWithId, &Source(), &Target());
    // The first request copies the map and its base, 2 calls. The second is answered by the memo
    // and adds none.
    EXPECT_EQ(Target().GetCallCount(eOpToUnicode), 2);
    driver.CopyResource(pMap, &Source(), &Target());
    driver.CopyResource(pMap, &Source(), &Target());
    // CopyResource does not consult the memo for the map, and the base has no id. Each of the two
    // calls makes 2 maps, so the total is 2 + 4 = 6.
    EXPECT_EQ(Target().GetCallCount(eOpToUnicode), 6);
}

TEST_F(DriverTest, ImageMasksMattesAndIds)
{
    CDriver driver(&m_recorder);
    driver.CheckCache(&Source(), &Target());
    // Colour-key arrays of different lengths: cut to the shorter.
    RUV::CObjectPtr<CMask> pKey(new CMask(CMask::eColorKey));
    for (int i = 0; i < 3; ++i)
        pKey->m_Lower.push_back(i);
    for (int i = 0; i < 2; ++i)
        pKey->m_Upper.push_back(10 + i);
    auto pKeyCopy = driver.CopyResource(MakeImage(Gray(), pKey), &Source(), &Target());
    ASSERT_TRUE(pKeyCopy);
    CMask* pCopiedKey = dynamic_cast<IImage*>(pKeyCopy.get())->GetMask();
    ASSERT_TRUE(pCopiedKey);
    EXPECT_EQ(pCopiedKey->m_Lower.size(), 2);
    // The lower list has 0, 1, 2 and the upper one 10, 11. Each component needs a pair of limits,
    // so the third lower value, which has no partner, is dropped.
    EXPECT_EQ(pCopiedKey->m_Upper.size(), 2);
    EXPECT_EQ(pCopiedKey->m_Upper[1], 11);

    CColor matte;
    matte.m_nCount = 1;
    matte.m_aComponents[0] = 0.25;
    // A stencil mask gets no matte; a soft mask does.
    RUV::CObjectPtr<CMask> pStencil(
        new CMask(CMask::eStencil, Source().CreateImageMask(2, 2, nullptr, MakeStream("s"), nullptr, true, true, false)));
    auto pStencilCopy = driver.CopyResource(MakeImage(Gray(), pStencil, &matte), &Source(), &Target());
    ASSERT_TRUE(pStencilCopy);
    // The colour is passed in although false is expected, and it is used again for the soft mask
    // below. The test thus also needs GetMatte to leave its argument alone when there is no matte.
    EXPECT_FALSE(dynamic_cast<IImage*>(pStencilCopy.get())->GetMatte(matte));
    RUV::CObjectPtr<CMask> pSoft(new CMask(CMask::eSoftMask, MakeImage(Gray())));
    auto pSoftCopy = driver.CopyResource(MakeImage(Gray(), pSoft, &matte), &Source(), &Target());
    ASSERT_TRUE(pSoftCopy);
    CColor copiedMatte;
    // Read into a fresh colour, so the 0.25 cannot be left over from the source value.
    EXPECT_TRUE(dynamic_cast<IImage*>(pSoftCopy.get())->GetMatte(copiedMatte));
    EXPECT_EQ(copiedMatte.m_aComponents[0], 0.25);

    // A mask without image: requested, reported, kept as a mask of the kind.
    RUV::CObjectPtr<CMask> pEmptyStencil(new CMask(CMask::eStencil));
    auto pEmptyCopy = driver.CopyResource(MakeImage(Gray(), pEmptyStencil), &Source(), &Target());
    ASSERT_TRUE(pEmptyCopy);
    EXPECT_EQ(m_recorder.Count("unknown resource type"), 1);
    // The kind of the mask survives even though its image does not, so a reader of the copy can
    // still tell which sort of mask was meant.
    EXPECT_EQ(dynamic_cast<IImage*>(pEmptyCopy.get())->GetMask()->m_iKind, CMask::eStencil);

    // No colour space: created without one, nothing reported. The id flag follows the
    // source container.
    auto pNoSpace = driver.CopyResource(MakeImage(nullptr, nullptr, nullptr, false), &Source(), &Target());
    ASSERT_TRUE(pNoSpace);
    EXPECT_FALSE(dynamic_cast<IImage*>(pNoSpace.get())->GetColorSpace());
    EXPECT_TRUE(pNoSpace->IsInline());
    auto pWithId = driver.CopyResource(MakeImage(nullptr), &Source(), &Target());
    EXPECT_FALSE(pWithId->IsInline());
    // Still the one report from the mask without image; the two images without colour space added
    // none.
    EXPECT_EQ(m_recorder.m_Reports.size(), 1u);

    // Decode and intent travel.
    RUV::CObjectPtr<IImage> pDecoded = MakeImage(Gray());
    pDecoded->SetDecode(matte, matte);
    pDecoded->SetIntent(eIntentSaturation);
    auto pDecodedCopy = driver.CopyResource(pDecoded, &Source(), &Target());
    // Begins with a value other than the expected one, so a call that returned true without
    // writing the intent would be noticed.
    TRenderingIntent iIntent = eIntentPerceptual;
    EXPECT_TRUE(dynamic_cast<IImage*>(pDecodedCopy.get())->GetIntent(iIntent));
    EXPECT_EQ(iIntent, eIntentSaturation);
}

// ---------------------------------------------------------------------------------------
// Dispatch of kinds nothing copies

template <class I>
class TBare : public RUV::CObject, public I {
public:
    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

protected:
    // Says that the object is valid, so a refusal by the driver follows from the kind of the
    // resource and not from its state.
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
};

// Implements no more than the base interface, so none of the tests for a kind applies and the
// outermost dispatcher has to report it.
class CBareResource : public TBare<IResource> {};
// The classes from here on belong to a known family but to none of its concrete kinds. They get
// past the first dispatcher and must be reported by the one for their family. The overrides exist
// to make the classes instantiable.
class CBareSpace : public TBare<IColorSpace> {
    int OnGetComponentsPerPixel() const override { return 1; }
};
class CBareFunction : public TBare<IFunction> {
    int OnGetDomain(RUV::CSlice<double>, RUV::CSlice<double>) override { return 0; }
    int OnGetRange(RUV::CSlice<double>, RUV::CSlice<double>) override { return 0; }
};
class CBarePattern : public TBare<IPattern> {
    RUV::CTransformMatrix OnGetMatrix() const override { return {}; }
};
// Not a function-based shading, a gradient or a mesh, so it falls through the tests for these
// kinds and is reported with the text used for what is left over.
class CBareShading : public TBare<IShading> {
    RUV::CObjectPtr<IColorSpace> OnGetColorSpace() override { return {}; }
    bool OnGetBackground(CColor&) override { return false; }
    bool OnGetBoundingBox(RUV::CRect&) override { return false; }
    bool OnGetAntiAlias() override { return false; }
    void OnSetBackground(CColor const&) override {}
    void OnSetBoundingBox(RUV::CRect const&) override {}
    void OnSetAntiAlias(bool) override {}
};
class CBareFont : public TBare<IFont> {
    void OnGetName(RUV::CBasicString<unsigned short>&) const override {}
    void OnGetMetrics(CFontMetrics&) override {}
    void OnGetGlyphWidths(CGlyphMetrics<double>&) override {}
    RUV::CObjectPtr<IToUnicode> OnGetToUnicode() override { return {}; }
    bool OnIsEmbedded() const override { return false; }
};
class CBareEncoding : public TBare<ISimpleEncoding> {};
class CBareCmap : public TBare<ICmapEncoding> {
    void OnGetName(RUV::CBasicString<char>&) override {}
    void OnGetCidSystemInfo(CCidSystemInfo&) override {}
};
class CBareCompression : public TBare<IImageCompression> {};

TEST_F(DriverTest, UnknownKindsAreReportedByTheirDispatcher)
{
    CDriver driver(&m_recorder);
    driver.CheckCache(&Source(), &Target());
    struct CCase {
        RUV::CObjectPtr<IResource> m_pResource;
        char const* m_szFeature;
    };
    // The last row is a null pointer, which the dispatcher treats like a resource of unknown kind
    // instead of following it.
    CCase const cases[] = {
        {RUV::CObjectPtr<IResource>(new CBareResource), "unknown resource type"},
        {RUV::CObjectPtr<IResource>(new CBareSpace), "unknown color space type"},
        {RUV::CObjectPtr<IResource>(new CBareFunction), "unknown function type"},
        {RUV::CObjectPtr<IResource>(new CBarePattern), "unknown pattern type"},
        {RUV::CObjectPtr<IResource>(new CBareShading), "shading other than mesh shading"},
        {RUV::CObjectPtr<IResource>(new CBareFont), "unknown font type"},
        {RUV::CObjectPtr<IResource>(new CBareEncoding), "unknown simple encoding type"},
        {RUV::CObjectPtr<IResource>(new CBareCmap), "unknown CMap encoding type"},
        {RUV::CObjectPtr<IResource>(new CBareCompression), "unknown image compression type"},
        {RUV::CObjectPtr<IResource>(), "unknown resource type"},
    };
    for (CCase const& c : cases) {
        // Cleared for each row, so that the count of one report belongs to this resource alone.
        m_recorder.m_Reports.clear();
        EXPECT_FALSE(driver.GetOrCopyMappedResource(c.m_pResource, &Source(), &Target()));
        ASSERT_EQ(m_recorder.m_Reports.size(), 1u) << c.m_szFeature;
        EXPECT_EQ(m_recorder.Count(c.m_szFeature), 1) << m_recorder.Dump();
    }
    // An unknown kind must be recognised before any factory is called, so that no half-made
    // resource stays in the target.
    EXPECT_EQ(Target().GetTotalCalls(), 0);
}

// Kinds tested in the dispatch order: colour space before pattern, group before pattern.
class CSpaceAndPattern : public TBare<IColorSpace>, public IPattern {
    int OnGetComponentsPerPixel() const override { return 1; }
    RUV::CTransformMatrix OnGetMatrix() const override { return {}; }
};
// The group interface needs many overrides. Those that return null pointers stand for a group
// without colour space and without content.
class CGroupAndPattern : public TBare<ITransparencyGroup>, public IPattern {
    RUV::CTransformMatrix OnGetMatrix() const override { return {}; }
    void OnGetBoundingBox(RUV::CRect&) const override {}
    TOption OnGetOptions() const override { return eNone; }
    RUV::CObjectPtr<IColorSpace> OnGetColorSpace() override { return {}; }
    RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<IResource>>> OnGetResourceExtractor(RUV::IErrorContext*) override
    {
        return {};
    }
    RUV::CObjectPtr<IExtractor<COperator>> OnGetContentExtractor(RUV::IErrorContext*) override { return {}; }
    RUV::CObjectPtr<IResourceContainer> OnGetResourceContainer() override { return {}; }
    RUV::CObjectPtr<IGenerator<COperator>> OnGetContentGenerator(RUV::IErrorContext*) override { return {}; }
};

TEST_F(DriverTest, DispatchFollowsTheKindOrder)
{
    CDriver driver(&m_recorder);
    driver.CheckCache(&Source(), &Target());
    RUV::CObjectPtr<CSpaceAndPattern> pBoth(new CSpaceAndPattern);
    // The cast picks the interface through which the object is handed over. The driver has to find
    // the kind from the object itself, and the colour space is tested before the pattern.
    EXPECT_FALSE(driver.CopyResource(static_cast<IColorSpace*>(pBoth.get()), &Source(), &Target()));
    EXPECT_EQ(m_recorder.Count("unknown color space type"), 1);
    EXPECT_EQ(m_recorder.Count("unknown pattern type"), 0);
    // A group that is also a pattern is copied as a group.
    RUV::CObjectPtr<CGroupAndPattern> pGroup(new CGroupAndPattern);
    // The copy succeeds although the source gives no content extractor, so a group without one
    // counts as empty.
    EXPECT_TRUE(driver.CopyResource(static_cast<ITransparencyGroup*>(pGroup.get()), &Source(), &Target()));
    EXPECT_EQ(Target().GetCallCount(eOpTransparencyGroup), 1);
    EXPECT_EQ(m_recorder.Count("unknown pattern type"), 0);
}

TEST_F(DriverTest, FailedCopiesAreNotMemoised)
{
    RUV::CObjectPtr<IColorSpace> pGray = Gray();
    RUV::CObjectPtr<IPath> pPath = Source().CreatePath();
    CDriver driver(&m_recorder);
    driver.CheckCache(&Source(), &Target());
    Target().FailAt(eOpDeviceColorSpace, 1, eFailThrow);
    EXPECT_FALSE(driver.GetOrCopyMappedResource(pGray, &Source(), &Target()));
    // A failure must not be remembered as an answer, or the later request below would get null
    // without trying again.
    EXPECT_EQ(driver.GetResourceMap().GetCount(), 0);
    EXPECT_EQ(m_recorder.CountCode(c_codeFatal), 1);
    // A later request tries again and is remembered.
    auto pCopy = driver.GetOrCopyMappedResource(pGray, &Source(), &Target());
    ASSERT_TRUE(pCopy);
    EXPECT_EQ(driver.GetResourceMap().GetCount(), 1);
    EXPECT_EQ(driver.GetResourceMap()[pGray], pCopy.get());
    EXPECT_EQ(driver.GetOrCopyMappedResource(pGray, &Source(), &Target()).get(), pCopy.get());
    // Resources without ids never enter the memo.
    EXPECT_TRUE(driver.GetOrCopyMappedResource(pPath, &Source(), &Target()));
    EXPECT_TRUE(driver.GetOrCopyMappedResource(pPath, &Source(), &Target()));
    EXPECT_EQ(driver.GetResourceMap().GetCount(), 1);
    // Two requests made two copies, while the number of entries stayed at the one for the colour
    // space.
    EXPECT_EQ(Target().GetCallCount(eOpPath), 2);
}

// ---------------------------------------------------------------------------------------
// Failure injection at every factory operation

TEST(DriverFailures, EveryFactoryOperationNullOrThrown)
{
    for (uint32_t nSeed : {3u, 11u}) {
        CRandomChoices choices(nSeed);
        CGraphOptions options;
        // Smaller graphs than usual, because the whole document is copied again for each
        // operation, call number and failure mode.
        options.m_nMaxOperators = 6;
        CGraphBuilder builder(choices, options);
        RUV::CObjectPtr<CMemDocument> pSource(new CMemDocument);
        builder.BuildDocument(*pSource);
        // A clean copy tells how often each operation is called.
        RUV::CObjectPtr<CMemDocument> pClean(new CMemDocument);
        {
            CRecorder recorder;
            CDriver driver(&recorder);
            driver.CopyDocument(*pSource, *pClean);
        }
        // An operation the clean copy never used has a call count of 0 and is passed over by the
        // inner loop.
        for (int iOp = 0; iOp < eOpCount; ++iOp) {
            int const nCalls = pClean->m_pContainer->GetCallCount(iOp);
            // The first and the second call are enough to cover a failure with nothing yet in the
            // memo and one after a success, and they keep the number of copies bounded.
            for (int nCall = 1; nCall <= std::min(nCalls, 2); ++nCall) {
                for (TFailMode iMode : {eFailNull, eFailThrow}) {
                    RUV::CObjectPtr<CMemDocument> pTarget(new CMemDocument);
                    pTarget->m_pContainer->FailAt(iOp, nCall, iMode);
                    CRecorder recorder;
                    bool bEscaped = false;
                    try {
                        // The driver is made inside the try block, so an error that escapes also
                        // destroys it while copies are still in progress.
                        CDriver driver(&recorder);
                        driver.CopyDocument(*pSource, *pTarget);
                    } catch (RUV::CContextError* pError) {
                        bEscaped = true;
                        EXPECT_EQ(pError->GetCode(), c_codeFatal);
                        delete pError;
                    }
                    CMemContainer const& target = *pTarget->m_pContainer;
                    SCOPED_TRACE(std::string(OpName(iOp)) + " call " + std::to_string(nCall) +
                                 (iMode == eFailThrow ? " thrown" : " null"));
                    // Only the three shading factories let an error out of the copy.
                    if (bEscaped) {
                        EXPECT_TRUE(iOp == eOpMeshShading || iOp == eOpFunctionBasedShading ||
                                    iOp == eOpGradientShading);
                    }
                    // A thrown error must be seen exactly once: either it is reported, or it
                    // reaches the caller. A null result gives no fatal report in any case.
                    EXPECT_EQ(recorder.CountCode(c_codeFatal), iMode == eFailThrow && !bEscaped ? 1 : 0)
                        << recorder.Dump();
                    // Everything made stays; the failed call made nothing.
                    EXPECT_EQ(static_cast<int>(target.GetResources().size()), target.GetTotalCalls() - 1);
                    // At most once and not exactly once, because a resource whose copy was broken
                    // off may remain in the target without being finalised.
                    for (auto const& p : target.GetResources())
                        EXPECT_LE(Base(p)->m_nFinalized, 1);
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Cycles and runaway nesting

TEST_F(DriverTest, SelfPaintingGroupEndsWithOneReport)
{
    RUV::CObjectPtr<ITransparencyGroup> pGroup = Group();
    // The save operator is there to show that the rest of the group's content survives when the
    // two operators that paint the group itself are removed.
    Add(pGroup, COperator::MakeSave());
    Add(pGroup, PaintGroup(pGroup));
    Add(pGroup, PaintGroup(pGroup));
    Add(PaintGroup(pGroup));
    Add(PaintGroup(pGroup));
    Copy();
    // The group refers to itself twice and is painted twice on the page, yet there is one report.
    // A repeated reference must not flood the error context.
    EXPECT_EQ(m_recorder.Count("resource that refers to itself"), 1) << m_recorder.Dump();
    EXPECT_EQ(m_recorder.m_Reports.size(), 1u);
    EXPECT_EQ(Target().GetCallCount(eOpTransparencyGroup), 1);
    ASSERT_EQ(TargetOps().size(), 2u);
    auto* pCopy = TargetOps()[0].GetGroupParams()->m_pGroup.get();
    // Both operators on the page share the copy, so the second use came from the memo and did not
    // start the cycle again.
    EXPECT_EQ(pCopy, TargetOps()[1].GetGroupParams()->m_pGroup.get());
    ASSERT_EQ(Ops(pCopy).size(), 1u);
    EXPECT_EQ(Ops(pCopy)[0].m_iType, COperator::eSave);
}

TEST_F(DriverTest, MutuallyPaintingGroupsEnd)
{
    RUV::CObjectPtr<ITransparencyGroup> pA = Group();
    RUV::CObjectPtr<ITransparencyGroup> pB = Group();
    // Copying pA leads to pB, whose content leads back to pA while that is still being copied. The
    // cycle is cut at that point, inside the copy of pB.
    Add(pA, PaintGroup(pB));
    Add(pB, PaintGroup(pA));
    Add(PaintGroup(pA));
    Add(PaintGroup(pB));
    Copy();
    EXPECT_EQ(m_recorder.Count("resource that refers to itself"), 1);
    // One copy for each group. The second operator on the page finds the pB made inside pA, so
    // nothing is copied or reported again.
    EXPECT_EQ(Target().GetCallCount(eOpTransparencyGroup), 2);
    ASSERT_EQ(TargetOps().size(), 2u);
}

TEST_F(DriverTest, SelfPaintingPatternEnds)
{
    RUV::CObjectPtr<ITilingPattern> pPattern = Source().CreateTilingPattern(
        true, ITilingPattern::eConstantSpacing, RUV::CRect(0, 0, 1, 1), RUV::CTransformMatrix(), RUV::CSize(1, 1));
    RUV::CObjectPtr<IColorSpace> pGray = Gray();
    // Makes new parameters at each call, since an operator takes them over, while colour space and
    // pattern are the same objects each time.
    auto makeFill = [&]() {
        auto* p = new CPaintPathParams(Source().CreatePath());
        p->m_Fill.m_pColorSpace = pGray;
        p->m_Fill.m_pPattern = pPattern.get();
        return COperator::Make(p);
    };
    Add(pPattern, makeFill());
    Add(makeFill());
    Copy();
    EXPECT_EQ(m_recorder.Count("resource that refers to itself"), 1);
    ASSERT_EQ(TargetOps().size(), 1u);
    IPattern* pCopy = TargetOps()[0].GetPathParams()->m_Fill.m_pPattern.get();
    ASSERT_TRUE(pCopy);
    auto* pCell = dynamic_cast<ITilingPattern*>(pCopy);
    ASSERT_EQ(Ops(pCell).size(), 1u);
    // Inside the cell the fill loses the pattern that would close the cycle but keeps its colour
    // space. The path operator itself stays, as it does when a path fails.
    EXPECT_FALSE(Ops(pCell)[0].GetPathParams()->m_Fill.m_pPattern);
    EXPECT_TRUE(Ops(pCell)[0].GetPathParams()->m_Fill.m_pColorSpace);
}

TEST_F(DriverTest, GlyphProcedureShowingItsOwnFontEnds)
{
    CGlyphMetrics<double> widths(500.0);
    unsigned short name[] = {'T', 0};
    RUV::CObjectPtr<IType3Font> pFont = Source().CreateType3Font(name, CFontMetrics(), nullptr, nullptr, widths,
                                                                 RUV::CRect(0, 0, 1, 1), RUV::CTransformMatrix());
    RUV::CObjectPtr<ICharProc> pProc = Source().CreateCharProc("a", true, 500, RUV::CRect());
    // Closes the cycle: the font has the procedure, and the procedure shows text in that font.
    Add(pProc, Text({pFont}));
    pFont->AddCharProc(pProc);
    Add(Text({pFont}));
    Copy();
    EXPECT_EQ(m_recorder.Count("resource that refers to itself"), 1);
    ASSERT_EQ(TargetOps().size(), 1u);
    auto* pFontCopy = dynamic_cast<IType3Font*>(TargetOps()[0].GetTextParams()->m_Fragments[0]->m_pFont.get());
    ASSERT_TRUE(pFontCopy);
    RUV::CObjectPtr<ICharProc> pProcCopy = pFontCopy->GetCharProcExtractor(nullptr)->GetNext();
    ASSERT_TRUE(pProcCopy);
    ASSERT_EQ(Ops(pProcCopy).size(), 1u);
    // The fragment with the font still being copied is removed, and the text operator stays behind
    // empty, the same result as for a font that cannot be copied.
    EXPECT_EQ(Ops(pProcCopy)[0].GetTextParams()->m_Fragments.size(), 0);
}

TEST_F(DriverTest, SoftMaskPaintedWithItselfEnds)
{
    RUV::CObjectPtr<ITransparencyGroup> pGroup = Group();
    RUV::CObjectPtr<ISoftMask> pMask = Source().CreateSoftMask(RUV::CTransformMatrix(), pGroup, ISoftMask::eAlpha, nullptr);
    auto* p = new CPaintImageParams(MakeImage(Gray()));
    p->m_Transparency.m_pSoftMask = pMask;
    // The image in the group is drawn through the mask whose group this is, so the cycle runs over
    // mask, group, image and back to the mask.
    Add(pGroup, COperator::Make(p));
    auto* q = new CPaintImageParams(MakeImage(Gray()));
    q->m_Transparency.m_pSoftMask = pMask;
    Add(COperator::Make(q));
    Copy();
    EXPECT_EQ(m_recorder.Count("resource that refers to itself"), 1);
    ASSERT_EQ(TargetOps().size(), 1u);
    // The use on the page lies outside the cycle and keeps its mask. Just the use inside the group
    // of the mask is cut.
    EXPECT_TRUE(TargetOps()[0].GetImageParams()->m_Transparency.m_pSoftMask);
}

TEST_F(DriverTest, ToUnicodeLoopAndLongChainEnd)
{
    RUV::CObjectPtr<IToUnicode> pA = Source().CreateToUnicode(MakeStream("a"), nullptr);
    RUV::CObjectPtr<IToUnicode> pB = Source().CreateToUnicode(MakeStream("b"), pA);
    // The factory takes the base of a map when the map is made, so a loop can be closed only
    // afterwards through this helper.
    SetToUnicodeBase(pA, pB);
    CDriver driver(&m_recorder);
    driver.CheckCache(&Source(), &Target());
    auto pCopy = driver.CopyResource(pA, &Source(), &Target());
    ASSERT_TRUE(pCopy);
    EXPECT_EQ(m_recorder.Count("ToUnicode map that uses itself"), 1);
    RUV::CObjectPtr<IToUnicode> pBase = dynamic_cast<IToUnicode*>(pCopy.get())->GetBase();
    ASSERT_TRUE(pBase);
    // The copy keeps as much of the chain as possible: the map a with its base b, and then no base
    // where a would come again.
    EXPECT_EQ(ReadStream(pBase->GetCMap()), "b");
    EXPECT_FALSE(pBase->GetBase());

    // A chain longer than the cap.
    RUV::CObjectPtr<IToUnicode> pChain;
    // Each new map takes the previous one as its base, so the last one made is the start of a
    // chain of 100.
    for (int i = 0; i < 100; ++i)
        pChain = Source().CreateToUnicode(MakeStream("x"), pChain);
    m_recorder.m_Reports.clear();
    // Going beyond the cap shortens the chain and is reported once, but the copy as a whole still
    // succeeds.
    EXPECT_TRUE(driver.CopyResource(pChain, &Source(), &Target()));
    EXPECT_EQ(m_recorder.m_Reports.size(), 1u);
    EXPECT_EQ(m_recorder.Count("ToUnicode maps nested too deeply"), 1);
    // The two maps refer to each other through counted pointers. Without this step their counts
    // would never fall to zero, and they would not be freed.
    SetToUnicodeBase(pA, nullptr);
}

TEST_F(DriverTest, DeeplyNestedContentEndsWithOneReport)
{
    RUV::CObjectPtr<ITransparencyGroup> pInner;
    // Builds from the inside outwards: the first group is empty, each later one paints the group
    // before it, and pInner ends as the outermost of 100.
    for (int i = 0; i < 100; ++i) {
        RUV::CObjectPtr<ITransparencyGroup> pOuter = Group();
        if (pInner)
            Add(pOuter, PaintGroup(pInner));
        pInner = pOuter;
    }
    Add(PaintGroup(pInner));
    Copy();
    EXPECT_EQ(m_recorder.m_Reports.size(), 1u) << m_recorder.Dump();
    EXPECT_EQ(m_recorder.Count("content nested too deeply"), 1);
    // The depth grows by one with each group, and the first group beyond the cap is not made. The
    // number of groups in the target is therefore the cap itself, as long as the cap is below 100.
    EXPECT_EQ(Target().GetCallCount(eOpTransparencyGroup), CDriver::c_nMaxContentDepth);
}

TEST(DriverCycles, GeneratedCyclicGraphsEndAndTheirCopiesAreAcyclic)
{
    for (uint32_t nSeed = 1; nSeed <= 40; ++nSeed) {
        CRandomChoices choices(nSeed);
        CGraphOptions options;
        options.m_bCycles = true;
        options.m_nMaxDepth = 4;
        CGraphBuilder builder(choices, options);
        RUV::CObjectPtr<CMemDocument> pSource(new CMemDocument);
        builder.BuildDocument(*pSource);
        RUV::CObjectPtr<CMemDocument> pCopy(new CMemDocument);
        RUV::CObjectPtr<CMemDocument> pSecond(new CMemDocument);
        // Two recorders keep the reports apart: the first copy may cut cycles and say so, while
        // the second must have nothing to say.
        CRecorder first, second;
        {
            CDriver driver(&first);
            driver.CopyDocument(*pSource, *pCopy);
        }
        {
            CDriver driver(&second);
            driver.CopyDocument(*pCopy, *pSecond);
        }
        // Which seeds produce a cycle is left to the generator, so a copy without any report is
        // fine; a report of another kind is not.
        for (auto const& r : first.m_Reports)
            EXPECT_EQ(r.m_feature, "resource that refers to itself");
        // The first copy cut every cycle: copying it again changes nothing.
        EXPECT_TRUE(second.m_Reports.empty()) << second.Dump();
        CComparer comparer;
        // The two copies are compared with each other and not with the source, because the source
        // may have references that the first copy had to drop.
        EXPECT_TRUE(comparer.Documents(*pCopy, *pSecond)) << "seed " << nSeed << ": " << comparer.m_Difference;
    }
}

} // namespace
