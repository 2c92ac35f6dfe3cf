// Object maps and the copying associations between files.
#include <rudadu/syntax/pdfcopier.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdffileassociation.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfxref.h>

#include "pdfstore_testutil.h"

#include <gtest/gtest.h>

#include <memory>

using namespace pdfstoretest;
using PDF::CByteStreamPtr;
using PDF::CFile;
using PDF::CObjectMap;
using PDF::CObjectPtr;
using PDF::CString;

namespace {

// A null handler is enough because these tests look at no messages. Create gives the file an empty
// memory stream as its output, so one helper serves for both inputs and outputs.
std::unique_ptr<CFile> NewFile()
{
    auto pFile = std::make_unique<CFile>(nullptr);
    pFile->Create(CByteStreamPtr(new RUV::CMemoryStream()), CString(), false);
    return pFile;
}

} // namespace

TEST(PdfObjectMap, SparseNumbersCostTheirBlocksOnly)
{
    CObjectMap map;
    EXPECT_EQ(map.GetEntry(5), 0);
    EXPECT_EQ(map.GetEntry(-1), 0);
    EXPECT_EQ(map.GetEntry(0x7FFFFFFF), 0);
    EXPECT_TRUE(map.SetSize(100000));
    EXPECT_EQ(map.GetBlockCount(), 0);
    // The counts fit blocks of 2048 numbers: 7 and 2047 share the first, 2048 starts the second
    // and 0x7FFFFF00 lies in a third. The negative number is ignored, so five calls leave three
    // blocks. The SetSize before them made none.
    map.AddEntry(7, 70);
    map.AddEntry(2047, 1);
    map.AddEntry(2048, 2);
    map.AddEntry(0x7FFFFF00, 9);
    map.AddEntry(-3, 4);
    EXPECT_EQ(map.GetBlockCount(), 3);
    EXPECT_EQ(map.GetEntry(7), 70);
    EXPECT_EQ(map.GetEntry(8), 0);
    EXPECT_EQ(map.GetEntry(2048), 2);
    EXPECT_EQ(map.GetEntry(0x7FFFFF00), 9);
    EXPECT_EQ(map.GetEntry(-3), 0);
    // Delete empties an entry but keeps its block, and a number whose block was never made, such
    // as 500000, must not cause one to appear. Clear gives the blocks back and leaves a map that
    // can be filled again.
    map.Delete(7);
    map.Delete(500000);
    EXPECT_EQ(map.GetEntry(7), 0);
    EXPECT_EQ(map.GetBlockCount(), 3);
    map.Clear();
    EXPECT_EQ(map.GetBlockCount(), 0);
    EXPECT_EQ(map.GetEntry(2048), 0);
    map.AddEntry(1, 11);
    EXPECT_EQ(map.GetEntry(1), 11);
}

TEST(PdfFileAssociation, InputFilesKeepTheirNumberAndSlotsAreReused)
{
    auto output = NewFile();
    auto a = NewFile();
    auto b = NewFile();
    EXPECT_EQ(output->GetInputFileNo(a.get()), -1);
    EXPECT_FALSE(output->AddInputFile(nullptr));
    EXPECT_TRUE(output->AddInputFile(a.get()));
    EXPECT_TRUE(output->AddInputFile(b.get()));
    EXPECT_EQ(output->GetInputFileNo(a.get()), 0);
    EXPECT_EQ(output->GetInputFileNo(b.get()), 1);
    EXPECT_TRUE(output->AddInputFile(a.get()));
    EXPECT_EQ(output->GetInputFileNo(a.get()), 0);
    // Removing a must not shift b, whose associations hang on number 1. Added back, a gets 2, the
    // next number after those handed out, and not its old 0.
    output->RemoveInputFile(a.get());
    EXPECT_EQ(output->GetInputFileNo(a.get()), -1);
    EXPECT_TRUE(output->AddInputFile(a.get()));
    EXPECT_EQ(output->GetInputFileNo(a.get()), 2);
    EXPECT_EQ(output->GetInputFileNo(b.get()), 1);
}

TEST(PdfFileAssociation, OutputObjectsAreMadeOnceUntilTheAssociationIsRemoved)
{
    auto output = NewFile();
    auto input = NewFile();
    // Not registered: nothing.
    bool bCreated = true;
    // bCreated starts as true, so the false checked next proves that a refused call writes it too.
    EXPECT_FALSE(output->CreateOutputObject(input.get(), 5, bCreated, 9));
    EXPECT_FALSE(bCreated);
    EXPECT_FALSE(output->CreateOutputObject(nullptr, 5, bCreated, 9));
    EXPECT_FALSE(output->GetOutputObject(nullptr, 5));
    ASSERT_TRUE(output->AddInputFile(input.get()));
    // Never associated: empty.
    EXPECT_FALSE(output->GetOutputObject(input.get(), 5));
    EXPECT_FALSE(output->GetOutputObject(input.get(), 0));

    CObjectPtr const first = output->CreateOutputObject(input.get(), 5, bCreated, 3);
    ASSERT_TRUE(first);
    EXPECT_TRUE(bCreated);
    EXPECT_EQ(first->GetObjStmCategory(), 3);
    EXPECT_EQ(first->GetFile(), output.get());
    CObjectPtr const again = output->CreateOutputObject(input.get(), 5, bCreated, 3);
    EXPECT_FALSE(bCreated);
    EXPECT_EQ(again.get(), first.get());
    EXPECT_EQ(output->GetOutputObject(input.get(), 5).get(), first.get());

    output->RemoveAssociation(input.get(), 5);
    EXPECT_FALSE(output->GetOutputObject(input.get(), 5));
    // The first object still exists in the output, so the one made now has to take another number.
    // From here on input 5 leads to this new object.
    CObjectPtr const other = output->CreateOutputObject(input.get(), 5, bCreated, 3);
    EXPECT_TRUE(bCreated);
    EXPECT_NE(other->GetObjNumber(), first->GetObjNumber());

    // Input number 0 makes a new object each time and records nothing.
    CObjectPtr const z1 = output->CreateOutputObject(input.get(), 0, bCreated, 9);
    CObjectPtr const z2 = output->CreateOutputObject(input.get(), 0, bCreated, 9);
    EXPECT_NE(z1->GetObjNumber(), z2->GetObjNumber());

    // Explicit pairs; number 0 is ignored.
    output->SetAssociation(input.get(), 9, first->GetObjNumber());
    EXPECT_EQ(output->GetOutputObject(input.get(), 9).get(), first.get());
    output->SetAssociation(input.get(), 0, first->GetObjNumber());
    EXPECT_FALSE(output->GetOutputObject(input.get(), 0));
    // This removal is given an object instead of a number. Its object number, 9, selects the pair
    // to drop.
    CObjectPtr const inputObject = input->CreateObject(9, 0, 9);
    output->RemoveAssociation(input.get(), inputObject);
    EXPECT_FALSE(output->GetOutputObject(input.get(), 9));
}

TEST(PdfFileAssociation, ClosingEitherFileDissolvesTheAssociation)
{
    // The output closes (and goes) first: the input holds no pointer to it afterwards.
    auto input = NewFile();
    {
        auto output = NewFile();
        // Making the copier is what registers the input with the output; nothing here calls
        // AddInputFile. The copier is still alive when the output closes.
        PDF::CObjectCopier copier(input.get(), output.get(), 9);
        EXPECT_EQ(output->GetInputFileNo(input.get()), 0);
        output->Close();
        EXPECT_EQ(output->GetInputFileNo(input.get()), -1);
    }
    // Closing the input now touches nothing that is gone (ASan watches).
    input->Close();

    // The input closes first: the output forgets it.
    auto output = NewFile();
    {
        auto other = NewFile();
        PDF::CObjectCopier copier(other.get(), output.get(), 9);
        EXPECT_EQ(output->GetInputFileNo(other.get()), 0);
        other->Close();
        EXPECT_EQ(output->GetInputFileNo(other.get()), -1);
        bool bCreated = false;
        EXPECT_FALSE(output->CreateOutputObject(other.get(), 1, bCreated, 9));
    }
    // A file destroyed without Close dissolves its associations too.
    {
        auto other = NewFile();
        PDF::CObjectCopier copier(other.get(), output.get(), 9);
        // The number is 1 because the file closed above had 0, and numbers move on until the
        // output itself closes. After that Close the next input gets 0 again.
        EXPECT_EQ(output->GetInputFileNo(other.get()), 1);
    }
    output->Close();
    // And the numbering starts again after a close.
    auto later = NewFile();
    EXPECT_TRUE(output->AddInputFile(later.get()));
    EXPECT_EQ(output->GetInputFileNo(later.get()), 0);
}
