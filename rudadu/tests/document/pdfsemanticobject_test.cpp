// The semantic and typed object bases: binding, the modified flag, and the Type and
// Subtype tests and setters, also over empty wrappers.
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfsemanticobject.h>

#include <gtest/gtest.h>

namespace {

using PDF::CObjectPtr;

// Checks that a semantic object shares ownership of the syntax object it is bound to, seen through
// reference counts, and that typed wrappers read and write their entries in the dictionary itself.
// All dictionaries are built in memory, with Name supplying the name objects. The order inside
// each test matters, since later expectations rest on the binding, flag and entries left by
// earlier calls.
CObjectPtr Name(char const* sz)
{
    return CObjectPtr(new PDF::CNameObject(sz));
}

TEST(SemanticObject, LoadBindsAndStoreClearsTheFlag)
{
    RUV::CObjectPtr<PDF::CSemanticObject> const pObject(new PDF::CSemanticObject());
    EXPECT_EQ(pObject->GetObject(), nullptr);
    EXPECT_FALSE(pObject->IsModified());
    EXPECT_TRUE(pObject->Load(nullptr));
    EXPECT_EQ(pObject->GetObject(), nullptr);
    // Loading null leaves nothing bound, yet it still sets the flag.
    EXPECT_TRUE(pObject->IsModified());

    CObjectPtr const pDictionary(new PDF::CDictionaryObject());
    EXPECT_TRUE(pObject->Load(pDictionary.get()));
    EXPECT_EQ(pObject->GetObject(), pDictionary.get());
    // One reference is held by pDictionary and one by pObject.
    EXPECT_EQ(pDictionary->GetRefCount(), 2);
    EXPECT_EQ(pObject->Store(nullptr), nullptr) << "the base has nothing to write";
    EXPECT_FALSE(pObject->IsModified());

    CObjectPtr const pOther(new PDF::CDictionaryObject());
    pObject->Load(pOther.get());
    EXPECT_EQ(pDictionary->GetRefCount(), 1) << "the previous object is released";
    EXPECT_EQ(pOther->GetRefCount(), 2);
}

TEST(TypedObject, TypeAndSubtype)
{
    CObjectPtr const pDictionary(new PDF::CDictionaryObject());
    pDictionary->AddEntry("Type", Name("Page"));
    pDictionary->AddEntry("Subtype", CObjectPtr(new PDF::CStringObject(PDF::CString("Form"))));
    PDF::CTypedObject const typed(pDictionary);
    EXPECT_TRUE(typed.TypeIs("Page"));
    EXPECT_FALSE(typed.TypeIs("page"));
    EXPECT_STREQ(typed.GetType(), "Page");
    // A string with the text is no name.
    EXPECT_FALSE(typed.SubtypeIs("Form"));
    EXPECT_EQ(typed.GetSubtype(), nullptr);

    // Copies wrap the same dictionary.
    PDF::CTypedObject copy = typed;
    // The setter has to replace the string entry with a name, or SubtypeIs would stay false as it
    // was above.
    copy.SetSubtype("Image");
    EXPECT_TRUE(typed.SubtypeIs("Image"));
    copy.SetType("XObject");
    EXPECT_STREQ(typed.GetType(), "XObject");
    // Held by pDictionary, typed and copy, one reference each.
    EXPECT_EQ(pDictionary->GetRefCount(), 3);
}

TEST(TypedObject, EmptyWrapperAnswersNeutrally)
{
    PDF::CTypedObject empty;
    EXPECT_FALSE(empty.TypeIs("Page"));
    EXPECT_FALSE(empty.SubtypeIs("Page"));
    EXPECT_EQ(empty.GetType(), nullptr);
    EXPECT_EQ(empty.GetSubtype(), nullptr);
    // Setters on an empty wrapper do nothing: no dictionary is created for them, so get() stays
    // null.
    empty.SetType("Page");
    empty.SetSubtype("Form");
    EXPECT_EQ(empty.get(), nullptr);
    PDF::CTypedObject const missing(CObjectPtr(new PDF::CDictionaryObject()));
    EXPECT_FALSE(missing.TypeIs("Page"));
    EXPECT_EQ(missing.GetType(), nullptr);
}

} // namespace
