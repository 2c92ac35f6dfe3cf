// Builds an /Encrypt dictionary from arbitrary bytes (V, R, key length, the /O, /U, /OE,
// /UE and /Perms strings of any length, /P, the crypt filter method), lets the standard
// handler check a password against it and decrypt a string: nothing may read outside
// the values or crash, whatever their lengths.
//
// Input: V, R, length/8, method, then five length bytes (O, U, OE, UE, Perms), four bytes
// of P, one password length byte, and the bytes that fill the values in that order; the
// rest is the string to decrypt.
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfsecurityhandler.h>
#include <rudadu/syntax/pdfstandardsecurity.h>
#include <rudadu/syntax/pdfstring.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 14)
        return 0;
    static char const* const methods[] = {"V2", "AESV2", "AESV3", "None"};
    size_t pos = 0;
    int const nV = data[pos++] % 7;
    int const nR = data[pos++] % 8;
    int const nLength = data[pos++] * 8;
    char const* szMethod = methods[data[pos++] & 3];
    size_t lengths[5];
    for (size_t& n : lengths)
        n = data[pos++] % 80;
    int32_t const nP = static_cast<int32_t>(data[pos] | (data[pos + 1] << 8) | (data[pos + 2] << 16) |
                                            (static_cast<uint32_t>(data[pos + 3]) << 24));
    pos += 4;
    size_t const nPassword = data[pos++] % 140;

    auto take = [&](size_t n) {
        PDF::CString s;
        n = std::min(n, size - pos);
        if (n > 0)
            s.Copy(data + pos, static_cast<unsigned long>(n));
        pos += n;
        return s;
    };
    PDF::CObjectPtr dict = new PDF::CDictionaryObject();
    dict->AddEntry("Filter", new PDF::CNameObject("Standard"));
    dict->AddEntry("V", new PDF::CIntegerObject(nV));
    dict->AddEntry("R", new PDF::CIntegerObject(nR));
    dict->AddEntry("Length", new PDF::CIntegerObject(nLength));
    dict->AddEntry("P", new PDF::CIntegerObject(nP));
    char const* const keys[] = {"O", "U", "OE", "UE", "Perms"};
    for (int i = 0; i < 5; ++i)
        dict->AddEntry(keys[i], new PDF::CStringObject(take(lengths[i])));
    PDF::CObjectPtr stdCF = new PDF::CDictionaryObject();
    stdCF->AddEntry("CFM", new PDF::CNameObject(szMethod));
    PDF::CObjectPtr cf = new PDF::CDictionaryObject();
    cf->AddEntry("StdCF", stdCF);
    dict->AddEntry("CF", cf);
    dict->AddEntry("StmF", new PDF::CNameObject("StdCF"));
    dict->AddEntry("StrF", new PDF::CNameObject("StdCF"));
    PDF::CTextString const password(take(nPassword));
    PDF::CString const id = take(16);
    PDF::CString const encrypted = take(size);

    // Straight through the constructor too, so that refused parameter sets are run.
    PDF::CStandardSecurityHandler direct(dict, id);
    bool bOwner = false;
    direct.Authenticate(password, &bOwner);
    direct.SetObject(7, 0);
    PDF::CString plain;
    direct.Decrypt(encrypted, plain);
    if (plain.GetLength() > encrypted.GetLength())
        std::abort();

    std::unique_ptr<PDF::CSecurityHandler> handler(PDF::CSecurityHandler::CreateHandler(dict, id, nullptr));
    if (handler && handler->Authenticate(password, &bOwner)) {
        handler->SetObject(3, 1);
        handler->Decrypt(encrypted, plain);
        if (plain.GetLength() > encrypted.GetLength())
            std::abort();
    }
    return 0;
}
