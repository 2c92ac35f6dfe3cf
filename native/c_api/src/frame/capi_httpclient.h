// The HTTP client handler: the C API's view of the TLS settings of online requests.
#pragma once

#include "capi.h"

#include <duzuru/net/ruvssl.h>

struct TVorlex_HttpClientHandler : public CApiObject {
    // Holds one reference to the context.
    explicit TVorlex_HttpClientHandler(RUV::CSslContext* pContext) : m_pContext(pContext) {}
    ~TVorlex_HttpClientHandler() override;

    using CApiObject::OnEquals;
    // Of the wrapped context, so that handlers on one context hash alike.
    int32_t GetHashCode() override { return HashAddress(m_pContext.get()); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlex_HttpClientHandler* pOther) override
    {
        return pOther && m_pContext && pOther->m_pContext.get() == m_pContext.get();
    }
    // Releases the context; the handler is invalid from then on.
    bool DoClose() override;

    RUV::CSslContext* GetContext() const noexcept { return m_pContext.get(); }

protected:
    // Valid while it holds a context that is itself valid.
    bool OnIsValid() const override;

private:
    RUV::CObjectPtr<RUV::CSslContext> m_pContext;
};
