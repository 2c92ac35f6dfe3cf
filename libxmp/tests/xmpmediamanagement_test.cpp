// The media-management update made when a document is saved.
#include <libxmp/xmpmediamanagement.h>

#include <duzuru/system/ruvdate.h>

#include "xmptree_testutil.h"

using namespace xmptest;

namespace {

// One metadata root with its own handler, a fixed date and helpers that read the result back as
// plain text. Tests call Update several times on the same root to play successive saves, so each
// call starts from what the previous one left.
struct SMeta {
    CRecordingHandler handler;
    RUV::CObjectPtr<XMP::CMeta> meta{new XMP::CMeta(nullptr, nullptr, &handler)};
    XML::CUri* mm = meta->GetPredefinedSchema(XMP::eSchemaXMPMediaManagement);
    XML::CUri* evt = meta->GetPredefinedSchema(XMP::eFSchemaResourceEvent);
    // A fixed date makes the "when" field predictable: the final 60 is an offset in minutes and
    // comes out as +01:00, giving 2024-03-01T10:20:30+01:00.
    RUV::CDate when{2024, 3, 1, 10, 20, 30, -1, 60};

    bool Update(XMP::CMediaManagement::TMode eMode, bool bKeep, char16_t const* action, char16_t const* agent = nullptr,
                char16_t const* parameters = nullptr)
    {
        // The converted strings live in locals until Update returns, which keeps the c_str
        // pointers valid. An argument that was not given is passed on as null, so it stays
        // distinct from an empty text.
        U16 a = action ? U(action) : U16();
        U16 g = agent ? U(agent) : U16();
        U16 p = parameters ? U(parameters) : U16();
        return XMP::CMediaManagement::Update(meta, eMode, bKeep, agent ? g.c_str() : nullptr, when,
                                             action ? a.c_str() : nullptr, parameters ? p.c_str() : nullptr);
    }
    std::string Instance() { return Text(meta->_GetProperty(mm, XU(u"InstanceID"))); }
    static std::string Text(XMP::CNode const* p) { return p && p->_GetTextContent() ? A(p->_GetTextContent()) : "<none>"; }
    // Null means either that there is no History or that the property is not an array.
    XMP::CArray* History() { return dynamic_cast<XMP::CArray*>(meta->_GetProperty(mm, XU(u"History"))); }
    // Joins the fields of one event as name=value pairs in stored order, so an expected string
    // fixes the order of the fields as well as their values.
    std::string Fields(XMP::CNode* pEvent)
    {
        std::string out;
        auto* s = dynamic_cast<XMP::CStructure*>(pEvent);
        if (!s)
            return "<not a structure>";
        for (int i = s->GetBegin(); i != s->GetEnd(); i = s->GetNext(i)) {
            EXPECT_EQ(s->GetSchema(i), evt);
            out += A(s->GetName(i)) + "=" + Text(s->GetValue(i)) + ";";
        }
        return out;
    }
};

} // namespace

TEST(XmpMediaManagement, UpdateNeedsExistingProperties)
{
    SMeta m;
    // In update mode nothing is created: on an empty root the call succeeds without adding a
    // property or even a namespace.
    EXPECT_TRUE(m.Update(XMP::CMediaManagement::eUpdate, false, u"saved"));
    EXPECT_EQ(m.meta->GetCount(), 0);
    EXPECT_EQ(m.meta->GetNamespacePool()->GetNamespaceCount(), 0);

    m.meta->SetPropertyLiteral(m.mm, XU(u"InstanceID"), XU(u"uuid:old"));
    EXPECT_TRUE(m.Update(XMP::CMediaManagement::eUpdate, false, u"saved"));
    EXPECT_NE(m.Instance(), "uuid:old");
    // The InstanceID existed and was replaced; the History did not exist, so the "saved" event is
    // not recorded.
    EXPECT_EQ(m.History(), nullptr);
    EXPECT_EQ(A(m.meta->GetPrefix(m.mm)), "xmpMM");
}

TEST(XmpMediaManagement, CreateMakesHistory)
{
    SMeta m;
    EXPECT_TRUE(m.Update(XMP::CMediaManagement::eCreate, false, u"saved", u"Tool 2"));
    std::string const id = m.Instance();
    // The length is the 9 characters of "urn:uuid:" plus the 36 of a UUID.
    ASSERT_EQ(id.size(), 45u);
    EXPECT_EQ(id.substr(0, 9), "urn:uuid:");
    // Within the UUID the version digit stands at index 14, after 8 digits, a hyphen, 4 digits and
    // another hyphen.
    EXPECT_EQ(id[9 + 14], '4');
    for (char c : id.substr(9))
        EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << id;
    auto* history = dynamic_cast<XMP::CSeq*>(m.History());
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->size(), 1);
    EXPECT_EQ(m.Fields(history->GetAt(0)),
              "action=saved;instanceID=" + id + ";softwareAgent=Tool 2;when=2024-03-01T10:20:30+01:00;");
    EXPECT_EQ(A(m.meta->GetPrefix(m.evt)), "stEvt");
    // The InstanceID comes before the History.
    EXPECT_EQ(A(m.meta->GetName(m.meta->GetBegin())), "InstanceID");
}

TEST(XmpMediaManagement, KeepFlagAndTwoEventsForOneSave)
{
    SMeta m;
    m.meta->SetPropertyLiteral(m.mm, XU(u"InstanceID"), XU(u"uuid:old"));
    m.meta->_SetProperty(m.mm, XU(u"History"), RUV::CObjectPtr<XMP::CNode>(m.meta->CreateBag()));
    // The keep flag leaves the identifier alone, and the event then has no instanceID field. The
    // existing bag is extended and stays a bag.
    EXPECT_TRUE(m.Update(XMP::CMediaManagement::eUpdate, true, u"converted", nullptr, u"to PDF/A"));
    EXPECT_EQ(m.Instance(), "uuid:old");
    EXPECT_TRUE(m.Update(XMP::CMediaManagement::eUpdate, false, u"saved"));
    auto* history = dynamic_cast<XMP::CBag*>(m.History());
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->size(), 2);
    EXPECT_EQ(m.Fields(history->GetAt(0)), "action=converted;parameters=to PDF/A;when=2024-03-01T10:20:30+01:00;");
    EXPECT_EQ(m.Fields(history->GetAt(1)), "action=saved;instanceID=" + m.Instance() + ";when=2024-03-01T10:20:30+01:00;");
    EXPECT_NE(m.Instance(), "uuid:old");
}

TEST(XmpMediaManagement, HistoryOfAnotherKindAndPrefixes)
{
    SMeta m;
    m.meta->SetPrefix(m.mm, XU(u"mm"));
    m.meta->SetPrefix(m.evt, XU(u"ev"));
    m.meta->SetPropertyLiteral(m.mm, XU(u"History"), XU(u"not an array"));
    // A History that is not an array is replaced by a new sequence with this one event. The prefix
    // "mm" is kept, while "ev" gives way to "stEvt".
    EXPECT_TRUE(m.Update(XMP::CMediaManagement::eUpdate, false, u"saved"));
    auto* history = dynamic_cast<XMP::CSeq*>(m.History());
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->size(), 1);
    EXPECT_EQ(A(m.meta->GetPrefix(m.mm)), "mm");
    EXPECT_EQ(A(m.meta->GetPrefix(m.evt)), "stEvt");

    // No action: a new identifier, no event.
    std::string const before = m.Instance();
    EXPECT_TRUE(m.Update(XMP::CMediaManagement::eCreate, false, nullptr));
    EXPECT_NE(m.Instance(), before);
    EXPECT_EQ(m.History()->size(), 1);
}

TEST(XmpMediaManagement, RemoveAndOtherModes)
{
    SMeta m;
    m.meta->SetPropertyLiteral(m.mm, XU(u"DocumentID"), XU(u"uuid:doc"));
    EXPECT_TRUE(m.Update(XMP::CMediaManagement::eCreate, false, u"saved"));
    // The three are the DocumentID set above and the InstanceID and History made by the call.
    EXPECT_EQ(m.meta->GetCount(), 3);
    // A mode outside the known ones returns true and changes nothing; the History keeps its single
    // event.
    EXPECT_TRUE(m.Update(static_cast<XMP::CMediaManagement::TMode>(7), false, u"saved"));
    EXPECT_EQ(m.History()->size(), 1);
    // Removal takes the InstanceID and the History, and leaves the DocumentID.
    EXPECT_TRUE(m.Update(XMP::CMediaManagement::eRemove, false, nullptr));
    EXPECT_EQ(m.meta->GetCount(), 1);
    EXPECT_EQ(SMeta::Text(m.meta->_GetProperty(m.mm, XU(u"DocumentID"))), "uuid:doc");
    RUV::CDate when;
    EXPECT_TRUE(XMP::CMediaManagement::Update(nullptr, XMP::CMediaManagement::eCreate, false, nullptr, when,
                                              XU(u"saved"), nullptr));
}
