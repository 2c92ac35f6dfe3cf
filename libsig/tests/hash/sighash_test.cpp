// The hash base: the value is finished once and kept, an empty answer is asked for again,
// and data added after the value was taken does not change it.
#include <libsig/hash/sighash.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Sums the octets it is given; counts how often it is asked to finish.
class CCountingHash : public SIG::CHash {
public:
    bool AddData(void const* pData, unsigned long nSize) override
    {
        for (unsigned long i = 0; i < nSize; ++i)
            m_nSum += static_cast<unsigned char const*>(pData)[i];
        return true;
    }
    char const* GetOID() const override { return "1.2.3"; }

    int m_nFinished = 0;
    int m_nEmptyAnswers = 0; // the first this many answers are empty
    unsigned m_nSum = 0;

protected:
    RUV::CObjectPtr<SIG::CDataValue> OnGetValue() override
    {
        ++m_nFinished;
        if (m_nFinished <= m_nEmptyAnswers)
            return {};
        return new SIG::CIntegerValue(static_cast<int>(m_nSum));
    }
};

TEST(Hash, ValueIsComputedOnce)
{
    RUV::CObjectPtr<CCountingHash> p = new CCountingHash();
    p->AddData("ab", 2);
    RUV::CObjectPtr<SIG::CDataValue> pFirst = p->GetValue();
    ASSERT_TRUE(pFirst);
    EXPECT_EQ(pFirst->GetIntegerValue(), 'a' + 'b');
    EXPECT_TRUE(p->AddData("c", 1));
    RUV::CObjectPtr<SIG::CDataValue> pSecond = p->GetValue();
    EXPECT_EQ(pFirst.get(), pSecond.get());
    EXPECT_EQ(pSecond->GetIntegerValue(), 'a' + 'b');
    EXPECT_EQ(p->m_nFinished, 1);
    // Every call hands out a reference of its own: the hash, this test's two and the one
    // just returned.
    EXPECT_EQ(p->GetValue()->GetRefCount(), 4);
    EXPECT_STREQ(p->GetOID(), "1.2.3");
}

TEST(Hash, EmptyAnswerIsNotKept)
{
    RUV::CObjectPtr<CCountingHash> p = new CCountingHash();
    p->m_nEmptyAnswers = 2;
    EXPECT_FALSE(p->GetValue());
    EXPECT_FALSE(p->GetValue());
    p->AddData("\x05", 1);
    RUV::CObjectPtr<SIG::CDataValue> pValue = p->GetValue();
    ASSERT_TRUE(pValue);
    EXPECT_EQ(pValue->GetIntegerValue(), 5);
    EXPECT_EQ(p->GetValue().get(), pValue.get());
    EXPECT_EQ(p->m_nFinished, 3);
}

TEST(Hash, ValueLivesAsLongAsItsHolders)
{
    RUV::CObjectPtr<SIG::CDataValue> pValue;
    {
        RUV::CObjectPtr<CCountingHash> p = new CCountingHash();
        p->AddData("\x01\x02", 2);
        pValue = p->GetValue();
    }
    ASSERT_TRUE(pValue);
    EXPECT_EQ(pValue->GetRefCount(), 1);
    EXPECT_EQ(pValue->GetIntegerValue(), 3);
}

} // namespace
