/* The sign API objects and options as a C caller sees them, through libVorlexSdk.so only:
 * appearances and their custom text variables, signer warning handlers, output, MDP
 * permission and signature field options with their equality and hash codes (checked
 * against python's zlib.crc32 over the same bytes), and the hash of prepared documents
 * (checked against hashlib and sha256sum of the signed bytes).
 * Usage: c_api_sign_c_test sign_c_fixtures.py */
#define _XOPEN_SOURCE 700
#include "vorlex_sdk.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "sign_c_testutil.h"

/* Reads the outcome of the latest library call by asking Failed for the success code with no
   expected text. Checks place it after the call with &&, so the call runs first and its error
   state is looked at only when the returned value was already right. */
static int Succeeded(void)
{
    return Failed(eVorlex_Error_Success, NULL);
}

/* python's zlib.crc32 of the bytes, as the signed 32-bit value Vorlex_GetHashCode gives. */
static int PythonCrc32(const unsigned char* pData, size_t nSize)
{
    /* Room for the script and two hex digits per input byte. The longest input built in these
       tests is 24 bytes, far below the point where the loop would stop early. */
    char command[4096];
    char out[64];
    size_t i, at;
    /* The text is the format string itself, so it must stay free of percent signs. It ends by
       opening a second quoted argument, which the loop fills with hex digits. */
    at = (size_t)snprintf(command, sizeof(command),
                          "/usr/bin/python3 -c 'import sys,zlib; v=zlib.crc32(bytes.fromhex(sys.argv[1])); "
                          "print(v - (1 << 32) if v >= (1 << 31) else v)' '");
    /* The margin of 3 keeps space for two digits and the closing quote, with the terminator behind
       them: the last pass can start at 4092, leaves at on 4094, and the quote and the terminator
       take the final two bytes. */
    for (i = 0; i < nSize && at + 3 < sizeof(command); ++i)
        at += (size_t)snprintf(command + at, sizeof(command) - at, "%02x", pData[i]);
    snprintf(command + at, sizeof(command) - at, "'");
    /* A command that fails gives 0, which the caller then compares like a real checksum, so a
       python that cannot run shows up as failed hash checks and not as a skipped test. */
    if (Run(command, out, sizeof(out)) != 0)
        return 0;
    /* The script has already moved values from 2^31 up into the negative range, so the text fits
       an int: 0xBB1C9167 is 3139211623 unsigned and is printed as -1155755673. */
    return (int)strtol(out, NULL, 10);
}

/* Appends the value's bytes, lowest first. */
static size_t Put32(unsigned char* p, size_t at, uint32_t v)
{
    /* Shifting fixes the byte order whatever the machine's own is: 0x6522DF69 is stored as 69 DF
       22 65. The returned offset lets calls be chained. Nothing checks the buffer's size, so the
       caller must have four bytes left at the offset. */
    int i;
    for (i = 0; i < 4; ++i)
        p[at + (size_t)i] = (unsigned char)(v >> (8 * i));
    return at + 4;
}

/* Writes eight bytes whatever the pointer size; a shorter pointer is widened first, so its upper
   bytes are zero. The caller must have eight bytes left at the offset. */
static size_t PutAddress(unsigned char* p, size_t at, const void* pAddress)
{
    uint64_t v = (uint64_t)(uintptr_t)pAddress;
    int i;
    for (i = 0; i < 8; ++i)
        p[at + (size_t)i] = (unsigned char)(v >> (8 * i));
    return at + 8;
}

/* The expected hash of objects that are equal only to themselves: the checksum of the handle's own
   address as eight bytes, lowest first. The appearance, map and signer tests compare with it, and
   the field options test relies on it indirectly through the box's hash. */
static int IdentityHash(const void* pHandle)
{
    unsigned char bytes[8];
    PutAddress(bytes, 0, pHandle);
    return PythonCrc32(bytes, 8);
}

/* A handle value below 4096 counts as null. */
#define LOW_HANDLE ((void*)(uintptr_t)4095)

/* ---------------------------------------------------------------------------
 * Appearances */

static void CheckAppearance(void)
{
    TVorlexGeomUnits_Size size = {200.0, 50.0};
    TVorlexSign_Appearance* pBox = VorlexSign_Appearance_CreateFieldBoundingBox(&size);
    /* Same size as pBox on purpose: if the two still compare unequal, the contents play no part in
       equality. */
    TVorlexSign_Appearance* pOther = VorlexSign_Appearance_CreateFieldBoundingBox(&size);
    /* A live object of the wrong type. It shows that a handle's type is checked, which null and
       low handle values alone could not show. */
    TVorlexSign_Signer* pForeign = VorlexSign_Signer_New();
    int page = 0;
    double d = -1.0;
    /* Left unset because it is read only behind a getter that returned 1; the && in each check
       keeps that order. */
    double value;
    int iValue;
    size_t i;
    /* Each edge: its getter, setter and the two texts. */
    struct {
        /* The getter returns whether a value is present and writes it through the pointer. The
           setter takes a pointer too, so that NULL can mean "remove the value". */
        int (*get)(TVorlexSign_Appearance*, double*);
        int (*set)(TVorlexSign_Appearance*, const double*);
        /* Both texts are spelled as the library is expected to report them, letter for letter, so
           they change only together with the library. */
        const char* szNull;
        const char* szNegative;
    } const edges[] = {
        {VorlexSign_Appearance_GetTop, VorlexSign_Appearance_SetTop, "The top parameter must not be null.",
         "The top parameter must be a positive number."},
        {VorlexSign_Appearance_GetRight, VorlexSign_Appearance_SetRight, "The right parameter must not be null.",
         "The rigth parameter must be a positive number."},
        {VorlexSign_Appearance_GetBottom, VorlexSign_Appearance_SetBottom, "The bottom parameter must not be null.",
         "The bottom parameter must be a positive number."},
        {VorlexSign_Appearance_GetLeft, VorlexSign_Appearance_SetLeft, "The left parameter must not be null.",
         "The left parameter must be a positive number."},
    };

    CHECK(pBox && Succeeded());
    CHECK(VorlexSign_Appearance_CreateFieldBoundingBox(NULL) == NULL && Failed(eVorlex_Error_IllegalArgument, NULL));

    /* Page number: unset, set, refused values, cleared. */
    CHECK(VorlexSign_Appearance_GetPageNumber(pBox, &page) == 0 && Succeeded());
    /* The getter's 0 with success means "not set", while 0 with an error code means the call
       failed, so these checks test the return value and the error state together. */
    iValue = 2;
    CHECK(VorlexSign_Appearance_SetPageNumber(pBox, &iValue) == 1 && Succeeded());
    CHECK(VorlexSign_Appearance_GetPageNumber(pBox, &page) == 1 && page == 2 && Succeeded());
    iValue = 0;
    CHECK(VorlexSign_Appearance_SetPageNumber(pBox, &iValue) == 0 &&
          Failed(eVorlex_Error_IllegalArgument, "The page number parameter must be greather than zero."));
    iValue = -3;
    CHECK(VorlexSign_Appearance_SetPageNumber(pBox, &iValue) == 0 && Failed(eVorlex_Error_IllegalArgument, NULL));
    /* Neither 0 nor -3 replaced the stored 2: a refused value leaves the earlier one in place. */
    CHECK(VorlexSign_Appearance_GetPageNumber(pBox, &page) == 1 && page == 2);
    CHECK(VorlexSign_Appearance_SetPageNumber(pBox, NULL) == 1 && Succeeded());
    CHECK(VorlexSign_Appearance_GetPageNumber(pBox, &page) == 0 && Succeeded());
    /* NULL clears in the setter but is an error in the getter, which has nowhere to write. The
       page number is unset here, so the pointer is refused even when there would be nothing to
       write. */
    CHECK(VorlexSign_Appearance_GetPageNumber(pBox, NULL) == 0 &&
          Failed(eVorlex_Error_IllegalArgument, "The page number parameter must not be null."));
    CHECK(VorlexSign_Appearance_GetPageNumber(NULL, &page) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The appearance object must be valid."));
    /* A NULL value is a valid request to clear, so the handle is the only thing that can be
       refused in this call and the next. */
    CHECK(VorlexSign_Appearance_SetPageNumber((TVorlexSign_Appearance*)LOW_HANDLE, NULL) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The appearance object must be valid."));
    CHECK(VorlexSign_Appearance_SetPageNumber((TVorlexSign_Appearance*)pForeign, NULL) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The appearance object must be valid."));

    /* Each edge must start out unset even after the earlier ones were set and cleared, which shows
       that the four values are stored apart from each other. */
    for (i = 0; i < sizeof(edges) / sizeof(edges[0]); ++i) {
        /* NaN needs a check of its own because every ordered comparison with it is false: a plain
           "less than zero" test would let it through. Infinity passes such a test as well. */
        double nan = NAN;
        double inf = INFINITY;
        CHECK(edges[i].get(pBox, &value) == 0 && Succeeded());
        /* Zero is the lowest accepted value, and it must read back as a set value of 0.0, distinct
           from "not set". */
        d = 0.0;
        CHECK(edges[i].set(pBox, &d) == 1 && Succeeded());
        CHECK(edges[i].get(pBox, &value) == 1 && value == 0.0 && Succeeded());
        /* 12.5 has an exact binary form, so the later comparison with == is exact. It is the value
           that the refused sets below must not disturb. */
        d = 12.5;
        CHECK(edges[i].set(pBox, &d) == 1);
        d = -0.5;
        CHECK(edges[i].set(pBox, &d) == 0 && Failed(eVorlex_Error_IllegalArgument, edges[i].szNegative));
        /* Values no PDF number can hold are refused alike. */
        CHECK(edges[i].set(pBox, &nan) == 0 && Failed(eVorlex_Error_IllegalArgument, edges[i].szNegative));
        CHECK(edges[i].set(pBox, &inf) == 0 && Failed(eVorlex_Error_IllegalArgument, edges[i].szNegative));
        /* Still 12.5 after the negative number, NaN and infinity were refused. */
        CHECK(edges[i].get(pBox, &value) == 1 && value == 12.5);
        CHECK(edges[i].get(pBox, NULL) == 0 && Failed(eVorlex_Error_IllegalArgument, edges[i].szNull));
        CHECK(edges[i].set(pBox, NULL) == 1 && Succeeded());
        CHECK(edges[i].get(pBox, &value) == 0 && Succeeded());
        CHECK(edges[i].get(NULL, &value) == 0 &&
              Failed(eVorlex_Error_IllegalState, "The appearance object must be valid."));
        /* d still holds -0.5, which a valid appearance would refuse with IllegalArgument. Getting
           IllegalState shows that the handle is checked before the value. */
        CHECK(edges[i].set((TVorlexSign_Appearance*)pForeign, &d) == 0 &&
              Failed(eVorlex_Error_IllegalState, "The appearance object must be valid."));
    }

    /* Identity equality and hash. */
    CHECK(Vorlex_Equals(pBox, pBox) == 1);
    CHECK(Vorlex_Equals(pBox, pOther) == 0);
    /* Unlike the option objects further down, whose hashes come from their contents, an appearance
       is hashed by its address. */
    CHECK(Vorlex_GetHashCode(pBox) == IdentityHash(pBox));

    Vorlex_Release(pBox);
    Vorlex_Release(pOther);
    Vorlex_Release(pForeign);
}

/* ---------------------------------------------------------------------------
 * Custom text variables */

static void CheckVariables(void)
{
    TVorlexGeomUnits_Size size = {100.0, 40.0};
    TVorlexSign_Appearance* pAppearance = VorlexSign_Appearance_CreateFieldBoundingBox(&size);
    TVorlexSign_CustomTextVariableMap* pMap = VorlexSign_Appearance_GetCustomTextVariables(pAppearance);
    /* A second request on the same appearance gives a new handle over the same variables. Both are
       kept to show what they share and to test them after the appearance is released. */
    TVorlexSign_CustomTextVariableMap* pSecond = VorlexSign_Appearance_GetCustomTextVariables(pAppearance);
    TVorlexSign_Signer* pForeign = VorlexSign_Signer_New();
    TVorlex_Char16 wName[32], wValue[32], wBuffer[64];
    char buffer[64];
    int first, second, third, it, n;

    /* Differs from the bounding box getter of the field options, which hands back the very same
       handle on each call. */
    CHECK(pMap && pSecond && pMap != pSecond && Succeeded());
    CHECK(Vorlex_Equals(pMap, pSecond) == 0 && Vorlex_Equals(pMap, pMap) == 1);
    CHECK(Vorlex_GetHashCode(pMap) == IdentityHash(pMap));
    CHECK(VorlexSign_Appearance_GetCustomTextVariables(NULL) == NULL && Failed(eVorlex_Error_IllegalState, NULL));
    /* Reads the message left by the NULL call just above, so no library call may come between.
       This function reports the same code as the other appearance functions but not their text. */
    CHECK(strcmp(LastMessage(), "The appearance object must be valid.") != 0);
    CHECK(VorlexSign_Appearance_GetCustomTextVariables((TVorlexSign_Appearance*)pForeign) == NULL &&
          Failed(eVorlex_Error_IllegalState, NULL));

    /* Empty map: begin is end. */
    CHECK(VorlexSign_CustomTextVariableMap_GetCount(pMap) == 0 && Succeeded());
    CHECK(VorlexSign_CustomTextVariableMap_GetBegin(pMap) == VorlexSign_CustomTextVariableMap_GetEnd(pMap));

    /* Only ASCII text is used, so the wide and narrow functions can be mixed freely on the same
       entries. wName stays "name" to the end of the function, while wValue is refilled several
       times. */
    ToW("name", wName);
    ToW("Alice", wValue);
    CHECK(VorlexSign_CustomTextVariableMap_SetW(pMap, wName, wValue) == 1 && Succeeded());
    CHECK(VorlexSign_CustomTextVariableMap_SetA(pMap, "place", "Zurich") == 1 && Succeeded());
    CHECK(VorlexSign_CustomTextVariableMap_SetA(pMap, "date", "today") == 1);
    /* Both map handles show the same variables. */
    CHECK(VorlexSign_CustomTextVariableMap_GetCount(pSecond) == 3 && VorlexSign_CustomTextVariableMap_GetSize(pMap) == 3);
    /* Positions are plain ints that stay with their entries. The order of insertion, name then
       place then date, gives rising positions, and -1 is kept for "no position". */
    first = VorlexSign_CustomTextVariableMap_GetW(pMap, wName);
    second = VorlexSign_CustomTextVariableMap_GetA(pMap, "place");
    third = VorlexSign_CustomTextVariableMap_GetA(pMap, "date");
    CHECK(first >= 0 && second > first && third > second && Succeeded());
    CHECK(VorlexSign_CustomTextVariableMap_GetBegin(pMap) == first);
    CHECK(VorlexSign_CustomTextVariableMap_GetNext(pMap, first) == second);
    /* The end is one past the last slot, so it is no entry itself. */
    CHECK(VorlexSign_CustomTextVariableMap_GetEnd(pMap) == third + 1);
    /* Name lookup distinguishes letter case: "name" exists, "Name" does not. */
    CHECK(VorlexSign_CustomTextVariableMap_GetA(pMap, "Name") == -1 && Failed(eVorlex_Error_NotFound, NULL));
    CHECK(VorlexSign_CustomTextVariableMap_GetW(pMap, NULL) == -1 && Failed(eVorlex_Error_IllegalArgument, NULL));
    CHECK(VorlexSign_CustomTextVariableMap_GetA(pMap, NULL) == -1 && Failed(eVorlex_Error_IllegalArgument, NULL));

    /* Texts: count with terminator, NULL buffer asks, too small gives 0 with success. */
    CHECK(VorlexSign_CustomTextVariableMap_GetKeyW(pMap, first, NULL, 0) == 5 && Succeeded());
    /* The buffer size is counted in 16-bit units, not bytes: "name" needs 4 units and the
       terminator, so 5. */
    CHECK(VorlexSign_CustomTextVariableMap_GetKeyW(pMap, first, wBuffer, 64) == 5 && EqualsW(wBuffer, "name"));
    /* Four units would hold the letters but not the terminator. Nothing is reported as an error,
       so a caller must treat 0 with success as "buffer too small" here. */
    CHECK(VorlexSign_CustomTextVariableMap_GetKeyW(pMap, first, wBuffer, 4) == 0 && Succeeded());
    CHECK(VorlexSign_CustomTextVariableMap_GetKeyA(pMap, second, buffer, sizeof(buffer)) == 6 &&
          strcmp(buffer, "place") == 0);
    CHECK(VorlexSign_CustomTextVariableMap_GetValueW(pMap, first, wBuffer, 64) == 6 && EqualsW(wBuffer, "Alice"));
    CHECK(VorlexSign_CustomTextVariableMap_GetValueA(pMap, second, NULL, 0) == 7);
    /* An exact fit is enough: "Zurich" has six letters and a terminator, so 7 works and 6, checked
       next, does not. */
    CHECK(VorlexSign_CustomTextVariableMap_GetValueA(pMap, second, buffer, 7) == 7 && strcmp(buffer, "Zurich") == 0);
    CHECK(VorlexSign_CustomTextVariableMap_GetValueA(pMap, second, buffer, 6) == 0 && Succeeded());

    /* Setting an existing name keeps its position and the count. */
    ToW("Bob", wValue);
    CHECK(VorlexSign_CustomTextVariableMap_SetW(pMap, wName, wValue) == 1);
    CHECK(VorlexSign_CustomTextVariableMap_GetW(pMap, wName) == first);
    CHECK(VorlexSign_CustomTextVariableMap_GetCount(pMap) == 3);
    /* Changes a value by position, where the Set functions go by name. The narrow and the wide
       form are both followed by a read to show that the new text arrived. */
    CHECK(VorlexSign_CustomTextVariableMap_SetValueA(pMap, second, "Basel") == 1 && Succeeded());
    CHECK(VorlexSign_CustomTextVariableMap_GetValueA(pMap, second, buffer, sizeof(buffer)) == 6 &&
          strcmp(buffer, "Basel") == 0);
    ToW("Carol", wValue);
    CHECK(VorlexSign_CustomTextVariableMap_SetValueW(pMap, first, wValue) == 1);
    CHECK(VorlexSign_CustomTextVariableMap_GetValueW(pMap, first, wBuffer, 64) == 6 && EqualsW(wBuffer, "Carol"));
    CHECK(VorlexSign_CustomTextVariableMap_SetValueW(pMap, first, NULL) == 0 &&
          Failed(eVorlex_Error_IllegalArgument, NULL));
    /* -1 is what a failed lookup returns, so passing such a result straight on is refused and does
       not touch an entry. */
    CHECK(VorlexSign_CustomTextVariableMap_SetValueA(pMap, -1, "x") == 0 && Failed(eVorlex_Error_IllegalArgument, NULL));
    CHECK(VorlexSign_CustomTextVariableMap_SetW(pMap, NULL, wValue) == 0 && Failed(eVorlex_Error_IllegalArgument, NULL));
    CHECK(VorlexSign_CustomTextVariableMap_SetA(pMap, "x", NULL) == 0 && Failed(eVorlex_Error_IllegalArgument, NULL));

    /* Removing the first keeps the others' positions; the emptied slot still counts. */
    CHECK(VorlexSign_CustomTextVariableMap_Remove(pMap, first) == 1 && Succeeded());
    /* The start moves on to the next filled slot, while the end stays where it was. Positions are
       therefore not a dense range, and end minus begin is not the number of entries. */
    CHECK(VorlexSign_CustomTextVariableMap_GetBegin(pMap) == second);
    CHECK(VorlexSign_CustomTextVariableMap_GetEnd(pMap) == third + 1);
    /* Three entries were set and one removed, so 2: the count covers live entries only, not the
       emptied slot. */
    CHECK(VorlexSign_CustomTextVariableMap_GetCount(pMap) == 2);
    CHECK(VorlexSign_CustomTextVariableMap_GetA(pMap, "place") == second);
    CHECK(VorlexSign_CustomTextVariableMap_Remove(pMap, first) == 0 && Failed(eVorlex_Error_IllegalArgument, NULL));
    /* On an emptied slot the key getter fails, but the value getter two checks below gives 0 with
       success. Only the key getter tells such a slot from a value that did not fit. */
    CHECK(VorlexSign_CustomTextVariableMap_GetKeyW(pMap, first, wBuffer, 64) == 0 &&
          Failed(eVorlex_Error_IllegalArgument, NULL));
    CHECK(VorlexSign_CustomTextVariableMap_GetValueW(pMap, first, wBuffer, 64) == 0 && Succeeded());

    /* At the end: GetValue 0 with success, GetKey code 3. */
    it = VorlexSign_CustomTextVariableMap_GetEnd(pMap);
    CHECK(VorlexSign_CustomTextVariableMap_GetValueW(pMap, it, wBuffer, 64) == 0 && Succeeded());
    CHECK(VorlexSign_CustomTextVariableMap_GetValueA(pMap, it, buffer, 64) == 0 && Succeeded());
    CHECK(VorlexSign_CustomTextVariableMap_GetKeyW(pMap, it, wBuffer, 64) == 0 &&
          Failed(eVorlex_Error_IllegalArgument, NULL));
    CHECK(VorlexSign_CustomTextVariableMap_GetKeyA(pMap, it, buffer, 64) == 0 &&
          Failed(eVorlex_Error_IllegalArgument, NULL));
    CHECK(VorlexSign_CustomTextVariableMap_GetKeyA(pMap, -7, buffer, 64) == 0 &&
          Failed(eVorlex_Error_IllegalArgument, NULL));
    /* Stepping from the end stays at the end, so a loop that makes one step too many does not run
       out of range. */
    CHECK(VorlexSign_CustomTextVariableMap_GetNext(pMap, it) == it);

    /* A loop that removes every entry as it goes. */
    n = 0;
    /* Works because removing an entry leaves the others' positions alone and GetNext can still
       step on from the slot just emptied. The end is read again on each pass. Here it visits place
       and date, so n must reach 2. */
    for (it = VorlexSign_CustomTextVariableMap_GetBegin(pMap); it != VorlexSign_CustomTextVariableMap_GetEnd(pMap);
         it = VorlexSign_CustomTextVariableMap_GetNext(pMap, it)) {
        CHECK(VorlexSign_CustomTextVariableMap_Remove(pMap, it) == 1);
        ++n;
    }
    CHECK(n == 2 && VorlexSign_CustomTextVariableMap_GetCount(pMap) == 0);
    /* Shows that a map emptied entry by entry can still be filled, and gives Clear something to
       remove. */
    CHECK(VorlexSign_CustomTextVariableMap_SetA(pMap, "again", "1") == 1);
    CHECK(VorlexSign_CustomTextVariableMap_Clear(pMap) == 1 && Succeeded());
    CHECK(VorlexSign_CustomTextVariableMap_GetCount(pMap) == 0);
    CHECK(VorlexSign_CustomTextVariableMap_GetBegin(pMap) == VorlexSign_CustomTextVariableMap_GetEnd(pMap));

    /* Null and foreign maps: code 2 with the default text; position functions -1. */
    CHECK(VorlexSign_CustomTextVariableMap_GetCount(NULL) == 0 && Failed(eVorlex_Error_IllegalState, NULL));
    /* Functions that return a position use -1 for failure because positions from 0 up are real
       ones; those that return a count, a length or a success flag use 0. */
    CHECK(VorlexSign_CustomTextVariableMap_GetBegin(NULL) == -1 && Failed(eVorlex_Error_IllegalState, NULL));
    CHECK(VorlexSign_CustomTextVariableMap_GetEnd((TVorlexSign_CustomTextVariableMap*)LOW_HANDLE) == -1 &&
          Failed(eVorlex_Error_IllegalState, NULL));
    CHECK(VorlexSign_CustomTextVariableMap_GetNext((TVorlexSign_CustomTextVariableMap*)pForeign, 0) == -1 &&
          Failed(eVorlex_Error_IllegalState, NULL));
    /* Name and value are both valid, so the refusal can only come from the handle. */
    CHECK(VorlexSign_CustomTextVariableMap_SetA((TVorlexSign_CustomTextVariableMap*)pForeign, "a", "b") == 0 &&
          Failed(eVorlex_Error_IllegalState, NULL));
    CHECK(VorlexSign_CustomTextVariableMap_Clear(NULL) == 0 && Failed(eVorlex_Error_IllegalState, NULL));
    CHECK(VorlexSign_CustomTextVariableMap_Remove(NULL, 0) == 0 && Failed(eVorlex_Error_IllegalState, NULL));
    CHECK(VorlexSign_CustomTextVariableMap_GetW(NULL, wName) == -1 && Failed(eVorlex_Error_IllegalState, NULL));
    CHECK(VorlexSign_CustomTextVariableMap_GetKeyA(NULL, 0, buffer, 64) == 0 &&
          Failed(eVorlex_Error_IllegalState, NULL));
    CHECK(VorlexSign_CustomTextVariableMap_GetValueW(NULL, 0, wBuffer, 64) == 0 &&
          Failed(eVorlex_Error_IllegalState, NULL));
    CHECK(VorlexSign_CustomTextVariableMap_SetValueW(NULL, 0, wValue) == 0 &&
          Failed(eVorlex_Error_IllegalState, NULL));

    /* Once the appearance handle is gone, the maps report code 2 instead of reaching it. */
    CHECK(VorlexSign_CustomTextVariableMap_SetA(pMap, "kept", "1") == 1);
    /* This was the only reference to the appearance, so the maps evidently do not keep it alive.
       Both still have to notice that it is gone. */
    Vorlex_Release(pAppearance);
    CHECK(VorlexSign_CustomTextVariableMap_GetCount(pMap) == 0 && Failed(eVorlex_Error_IllegalState, NULL));
    /* IllegalState and not NotFound: the map fails before it looks up the name, which was present
       until the release. */
    CHECK(VorlexSign_CustomTextVariableMap_GetA(pSecond, "kept") == -1 && Failed(eVorlex_Error_IllegalState, NULL));
    CHECK(VorlexSign_CustomTextVariableMap_SetA(pMap, "a", "b") == 0 && Failed(eVorlex_Error_IllegalState, NULL));
    CHECK(VorlexSign_CustomTextVariableMap_GetEnd(pSecond) == -1 && Failed(eVorlex_Error_IllegalState, NULL));
    /* The map handles are objects of their own and must still be released after their appearance. */
    Vorlex_Release(pMap);
    Vorlex_Release(pSecond);
    Vorlex_Release(pForeign);
}

/* ---------------------------------------------------------------------------
 * Signer */

static void HandlerA(void* pContext, const char* szMessage, TVorlexSign_WarningCategory iCategory,
                     const char* szContext)
{
    (void)pContext;
    (void)szMessage;
    (void)iCategory;
    (void)szContext;
}

/* The handlers do nothing because no signing takes place here. Only their addresses matter, as
   half of the pair that a removal has to match. */
static void HandlerW(void* pContext, const TVorlex_Char16* szMessage, TVorlexSign_WarningCategory iCategory,
                     const TVorlex_Char16* szContext)
{
    (void)pContext;
    (void)szMessage;
    (void)iCategory;
    (void)szContext;
}

static void CheckSigner(void)
{
    TVorlexSign_Signer* pSigner = VorlexSign_Signer_New();
    TVorlexSign_Signer* pOther = VorlexSign_Signer_New();
    /* The foreign object is of another type here, since signers are the type under test. */
    TVorlexSign_MdpPermissionOptions* pForeign = VorlexSign_MdpPermissionOptions_New(1);
    /* Only its address is used, as the other half of the registered pair; the value is never read. */
    int context = 0;

    CHECK(pSigner && Succeeded());
    CHECK(Vorlex_Equals(pSigner, pOther) == 0 && Vorlex_Equals(pSigner, pSigner) == 1);
    CHECK(Vorlex_GetHashCode(pSigner) == IdentityHash(pSigner));

    /* Added twice, removed twice; the third removal finds none (code 5). */
    CHECK(VorlexSign_Signer_AddWarningHandlerA(pSigner, &context, HandlerA) == 1 && Succeeded());
    /* Adding the same pair again makes a second registration and does not merge with the first, so
       each add needs its own removal. */
    CHECK(VorlexSign_Signer_AddWarningHandlerA(pSigner, &context, HandlerA) == 1);
    CHECK(VorlexSign_Signer_RemoveWarningHandlerA(pSigner, &context, HandlerA) == 1 && Succeeded());
    CHECK(VorlexSign_Signer_RemoveWarningHandlerA(pSigner, &context, HandlerA) == 1);
    CHECK(VorlexSign_Signer_RemoveWarningHandlerA(pSigner, &context, HandlerA) == 0 &&
          Failed(eVorlex_Error_NotFound, NULL));
    CHECK(VorlexSign_Signer_AddWarningHandlerW(pSigner, &context, HandlerW) == 1);
    CHECK(VorlexSign_Signer_AddWarningHandlerW(pSigner, &context, HandlerW) == 1);
    /* Context and function must both match. */
    CHECK(VorlexSign_Signer_RemoveWarningHandlerW(pSigner, NULL, HandlerW) == 0 &&
          Failed(eVorlex_Error_NotFound, NULL));
    /* Both wide registrations must still be there: the failed removal with a NULL context took
       away neither. Two removals succeed and the third finds nothing. */
    CHECK(VorlexSign_Signer_RemoveWarningHandlerW(pSigner, &context, HandlerW) == 1);
    CHECK(VorlexSign_Signer_RemoveWarningHandlerW(pSigner, &context, HandlerW) == 1);
    CHECK(VorlexSign_Signer_RemoveWarningHandlerW(pSigner, &context, HandlerW) == 0 &&
          Failed(eVorlex_Error_NotFound, NULL));

    CHECK(VorlexSign_Signer_AddWarningHandlerA(NULL, &context, HandlerA) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The signer object must be valid."));
    CHECK(VorlexSign_Signer_AddWarningHandlerW((TVorlexSign_Signer*)LOW_HANDLE, &context, HandlerW) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The signer object must be valid."));
    /* Context and function form a valid pair, so the type of the handle alone causes the refusal. */
    CHECK(VorlexSign_Signer_RemoveWarningHandlerA((TVorlexSign_Signer*)pForeign, &context, HandlerA) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The signer object must be valid."));
    CHECK(VorlexSign_Signer_RemoveWarningHandlerW(NULL, &context, HandlerW) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The signer object must be valid."));

    Vorlex_Release(pSigner);
    Vorlex_Release(pOther);
    Vorlex_Release(pForeign);
}

/* ---------------------------------------------------------------------------
 * Options */

static void CheckOutputOptions(void)
{
    TVorlexSign_OutputOptions* a = VorlexSign_OutputOptions_New();
    TVorlexSign_OutputOptions* b = VorlexSign_OutputOptions_New();
    /* The base kind of output options, used to test equality across the two kinds and to be
       refused where signing options are required. */
    TVorlexPdf_OutputOptions* pPlain = VorlexPdf_OutputOptions_New();
    TVorlexSign_Signer* pForeign = VorlexSign_Signer_New();
    unsigned char bytes[16];
    size_t at;
    int base;

    CHECK(a && b && Succeeded());
    /* Both values start at 1, which is why the expected hash below is built from two ones. */
    CHECK(VorlexSign_OutputOptions_GetRemoveSignatures(a) == 1 && Succeeded());
    CHECK(VorlexSign_OutputOptions_GetAddValidationInformation(a) == 1 && Succeeded());
    /* Signing options may be passed where plain output options are expected, and the type query
       tells the two apart. */
    CHECK(VorlexPdf_OutputOptions_GetType((TVorlexPdf_OutputOptions*)a) == eVorlexPdf_OutputOptionsType_SignOutputOptions);
    /* Two separate objects with the same values are equal, unlike appearances and signers. */
    CHECK(Vorlex_Equals(a, b) == 1);
    /* The constant pins the hash without python. It lies above the int range, so the cast turns it
       into the negative number that the library returns. */
    CHECK(Vorlex_GetHashCode(a) == (int)0xBB1C9167);
    /* The same from python: CRC-32 of the base's hash (CRC-32 of the two null hashes) and
     * both values. */
    at = Put32(bytes, 0, 0x6522DF69u);
    at = Put32(bytes, at, 0x6522DF69u);
    /* Eight bytes go in here. The result is the first of the three 32-bit values that make up the
       final input. */
    base = PythonCrc32(bytes, at);
    /* Starts again at offset 0 and overwrites the old input: base hash in bytes 0 to 3, the two
       option values in 4 to 7 and 8 to 11, so at ends at 12. */
    at = Put32(bytes, 0, (uint32_t)base);
    at = Put32(bytes, at, 1);
    at = Put32(bytes, at, 1);
    CHECK(Vorlex_GetHashCode(a) == PythonCrc32(bytes, at));

    /* Plain output options are never equal to signing ones. */
    CHECK(Vorlex_Equals(a, pPlain) == 0 && Vorlex_Equals(pPlain, a) == 0);

    CHECK(VorlexSign_OutputOptions_SetRemoveSignatures(a, 3) == 1 && Succeeded());
    CHECK(VorlexSign_OutputOptions_GetRemoveSignatures(a) == 3);
    /* Tested in both directions, since equality must not depend on which object is asked. */
    CHECK(Vorlex_Equals(a, b) == 0 && Vorlex_Equals(b, a) == 0);
    /* Unequal objects may share a hash in general, but not here: CRC-32 always differs for inputs
       of equal length that differ only within one 32-bit stretch. */
    CHECK(Vorlex_GetHashCode(a) != Vorlex_GetHashCode(b));
    /* Patches only the signature-removal value in the middle of the input. The returned offset is
       ignored, so at remains 12 and the checksum still covers all three values. */
    Put32(bytes, 4, 3);
    CHECK(Vorlex_GetHashCode(a) == PythonCrc32(bytes, at));
    /* Values are stored unchanged. */
    CHECK(VorlexSign_OutputOptions_SetAddValidationInformation(a, 42) == 1 && Succeeded());
    CHECK(VorlexSign_OutputOptions_GetAddValidationInformation(a) == 42);
    /* Brings b to the same two values by a different route. Equality and hash must match again, so
       only the current values count and not the order of the changes. */
    CHECK(VorlexSign_OutputOptions_SetRemoveSignatures(b, 3) == 1);
    CHECK(VorlexSign_OutputOptions_SetAddValidationInformation(b, 42) == 1);
    CHECK(Vorlex_Equals(a, b) == 1 && Vorlex_GetHashCode(a) == Vorlex_GetHashCode(b));

    /* 0 could also be a stored value, so a caller can recognise the failure only by the error
       state. */
    CHECK(VorlexSign_OutputOptions_GetRemoveSignatures(NULL) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The output options object must be valid."));
    CHECK(VorlexSign_OutputOptions_SetRemoveSignatures((TVorlexSign_OutputOptions*)LOW_HANDLE, 2) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The output options object must be valid."));
    /* The reverse of the type query above: plain options are not accepted where signing options
       are needed, although they are of a related kind. */
    CHECK(VorlexSign_OutputOptions_GetAddValidationInformation((TVorlexSign_OutputOptions*)pPlain) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The output options object must be valid."));
    CHECK(VorlexSign_OutputOptions_SetAddValidationInformation((TVorlexSign_OutputOptions*)pForeign, 2) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The output options object must be valid."));

    Vorlex_Release(a);
    Vorlex_Release(b);
    Vorlex_Release(pPlain);
    Vorlex_Release(pForeign);
}

static void CheckMdpPermissions(void)
{
    TVorlexSign_MdpPermissionOptions* a = VorlexSign_MdpPermissionOptions_New(eVorlexPdf_MdpPermissions_NoChanges);
    TVorlexSign_MdpPermissionOptions* b = VorlexSign_MdpPermissionOptions_New(eVorlexPdf_MdpPermissions_NoChanges);
    TVorlexSign_Signer* pForeign = VorlexSign_Signer_New();
    /* The hash input is just the permission value as four bytes. */
    unsigned char bytes[4];
    int value;

    CHECK(a && b && Succeeded());
    CHECK(VorlexSign_MdpPermissionOptions_GetPermissions(a) == 1 && Succeeded());
    CHECK(Vorlex_Equals(a, b) == 1 && Vorlex_GetHashCode(a) == Vorlex_GetHashCode(b));
    /* The fixed hash for the value 1; the loop below reaches the same value through python. */
    CHECK(Vorlex_GetHashCode(a) == (int)0x99F8B879);
    /* Leaves a at 3 while b still has its initial 1, and the inequality check after the loop
       depends on that. */
    for (value = 0; value <= 3; ++value) {
        CHECK(VorlexSign_MdpPermissionOptions_SetPermissions(a, value) == 1 && Succeeded());
        Put32(bytes, 0, (uint32_t)value);
        CHECK(Vorlex_GetHashCode(a) == PythonCrc32(bytes, 4));
    }
    CHECK(Vorlex_Equals(a, b) == 0);
    /* 77 lies outside the range tried above and is still stored as given, so the setter does no
       range check. */
    CHECK(VorlexSign_MdpPermissionOptions_SetPermissions(a, 77) == 1 && VorlexSign_MdpPermissionOptions_GetPermissions(a) == 77);
    /* Comparing objects of different types simply gives 0, whichever of them is asked. */
    CHECK(Vorlex_Equals(a, pForeign) == 0 && Vorlex_Equals(pForeign, a) == 0);

    CHECK(VorlexSign_MdpPermissionOptions_GetPermissions(NULL) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The permission options object must be valid."));
    CHECK(VorlexSign_MdpPermissionOptions_SetPermissions((TVorlexSign_MdpPermissionOptions*)pForeign, 1) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The permission options object must be valid."));
    CHECK(VorlexSign_MdpPermissionOptions_GetPermissions((TVorlexSign_MdpPermissionOptions*)LOW_HANDLE) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The permission options object must be valid."));

    Vorlex_Release(a);
    Vorlex_Release(b);
    Vorlex_Release(pForeign);
}

static void CheckFieldOptions(void)
{
    TVorlexGeomUnits_Size size = {150.0, 60.0};
    TVorlexSign_Appearance* pBox = VorlexSign_Appearance_CreateFieldBoundingBox(&size);
    TVorlexSign_Appearance* pBox2 = VorlexSign_Appearance_CreateFieldBoundingBox(&size);
    TVorlexSign_SignatureFieldOptions* a = VorlexSign_SignatureFieldOptions_New(pBox);
    /* a and b share one box, while c gets another box of the same size. With equal names, any
       difference between a and c can only come from which box they hold. */
    TVorlexSign_SignatureFieldOptions* b = VorlexSign_SignatureFieldOptions_New(pBox);
    TVorlexSign_SignatureFieldOptions* c = VorlexSign_SignatureFieldOptions_New(pBox2);
    TVorlexSign_Signer* pForeign = VorlexSign_Signer_New();
    TVorlexSign_Appearance* pGot;
    TVorlex_Char16 wName[32], wBuffer[32];
    char buffer[32];
    unsigned char bytes[64];
    size_t at, i;

    CHECK(a && b && c && Succeeded());
    /* The constructor's error names the bounding box, because that is the handle which was not
       valid. */
    CHECK(VorlexSign_SignatureFieldOptions_New(NULL) == NULL &&
          Failed(eVorlex_Error_IllegalState, "The bounding box object must be valid."));
    CHECK(VorlexSign_SignatureFieldOptions_New((TVorlexSign_Appearance*)pForeign) == NULL &&
          Failed(eVorlex_Error_IllegalState, "The bounding box object must be valid."));

    /* The field name: unset gives 0 with success; NULL and empty unset it. */
    CHECK(VorlexSign_SignatureFieldOptions_GetFieldNameW(a, NULL, 0) == 0 && Succeeded());
    ToW("Signature1", wName);
    CHECK(VorlexSign_SignatureFieldOptions_SetFieldNameW(a, wName) == 1 && Succeeded());
    /* "Signature1" has 10 units and one terminator, hence 11. Further down, a buffer of 10 gives 0
       with success, as with the map texts. */
    CHECK(VorlexSign_SignatureFieldOptions_GetFieldNameW(a, NULL, 0) == 11);
    CHECK(VorlexSign_SignatureFieldOptions_GetFieldNameW(a, wBuffer, 11) == 11 && EqualsW(wBuffer, "Signature1"));
    CHECK(VorlexSign_SignatureFieldOptions_GetFieldNameW(a, wBuffer, 10) == 0 && Succeeded());
    CHECK(VorlexSign_SignatureFieldOptions_GetFieldNameA(a, buffer, sizeof(buffer)) == 11 &&
          strcmp(buffer, "Signature1") == 0);

    /* Equality: same name and same box; letter case counts; another box is another. */
    CHECK(Vorlex_Equals(a, b) == 0);
    /* The name of b goes in through the narrow function and that of a through the wide one; they
       must still compare equal, so both forms store the same text. */
    CHECK(VorlexSign_SignatureFieldOptions_SetFieldNameA(b, "Signature1") == 1);
    CHECK(Vorlex_Equals(a, b) == 1 && Vorlex_GetHashCode(a) == Vorlex_GetHashCode(b));
    CHECK(VorlexSign_SignatureFieldOptions_SetFieldNameA(c, "Signature1") == 1);
    /* Same name and same box size, yet unequal: the box is compared by identity. */
    CHECK(Vorlex_Equals(a, c) == 0);
    CHECK(VorlexSign_SignatureFieldOptions_SetFieldNameA(b, "signature1") == 1);
    CHECK(Vorlex_Equals(a, b) == 0);
    /* The hash: CRC-32 of the name's UTF-16 units and the box's hash (its identity). */
    at = 0;
    /* Ten units without the terminator, low byte first, so the 'S' becomes 53 00. That gives 20
       bytes, to which the box's hash adds 4. */
    for (i = 0; i < 10; ++i) {
        bytes[at++] = (unsigned char)wName[i];
        bytes[at++] = (unsigned char)(wName[i] >> 8);
    }
    /* The box contributes its hash and not its address. That hash is itself the checksum of the
       address, so the input is a checksum within a checksum. */
    at = Put32(bytes, at, (uint32_t)Vorlex_GetHashCode(pBox));
    CHECK(Vorlex_GetHashCode(a) == PythonCrc32(bytes, at));

    CHECK(VorlexSign_SignatureFieldOptions_SetFieldNameA(a, "") == 1 && Succeeded());
    CHECK(VorlexSign_SignatureFieldOptions_GetFieldNameA(a, buffer, sizeof(buffer)) == 0 && Succeeded());
    /* Sets the name again so that the NULL in the next call has something to clear. */
    CHECK(VorlexSign_SignatureFieldOptions_SetFieldNameW(a, wName) == 1);
    CHECK(VorlexSign_SignatureFieldOptions_SetFieldNameW(a, NULL) == 1);
    CHECK(VorlexSign_SignatureFieldOptions_GetFieldNameW(a, wBuffer, 32) == 0 && Succeeded());

    /* The box with a reference of its own; it outlives the caller's reference. */
    pGot = VorlexSign_SignatureFieldOptions_GetBoundingBox(a);
    CHECK(pGot == pBox && Succeeded());
    /* Gives back the reference that the getter added. The next release gives up the caller's own,
       after which a and b are what keeps the box alive. */
    Vorlex_Release(pGot);
    Vorlex_Release(pBox);
    pGot = VorlexSign_SignatureFieldOptions_GetBoundingBox(a);
    CHECK(pGot == pBox);
    /* A real call on the box shows that it is still a valid object and not just an unchanged
       pointer value. */
    CHECK(VorlexSign_Appearance_SetTop(pGot, NULL) == 1);
    Vorlex_Release(pGot);

    CHECK(VorlexSign_SignatureFieldOptions_GetBoundingBox(NULL) == NULL &&
          Failed(eVorlex_Error_IllegalState, "The signature field options object must be valid."));
    CHECK(VorlexSign_SignatureFieldOptions_GetFieldNameW((TVorlexSign_SignatureFieldOptions*)pForeign, NULL, 0) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The signature field options object must be valid."));
    CHECK(VorlexSign_SignatureFieldOptions_GetFieldNameA(NULL, buffer, 32) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The signature field options object must be valid."));
    /* The name is acceptable, so only the handle can be at fault. */
    CHECK(VorlexSign_SignatureFieldOptions_SetFieldNameA((TVorlexSign_SignatureFieldOptions*)LOW_HANDLE, "x") == 0 &&
          Failed(eVorlex_Error_IllegalState, "The signature field options object must be valid."));
    CHECK(VorlexSign_SignatureFieldOptions_SetFieldNameW(NULL, wName) == 0 &&
          Failed(eVorlex_Error_IllegalState, "The signature field options object must be valid."));

    /* The box shared by a and b has no release of its own here, because the caller's reference was
       already given up above; another one would be one too many. */
    Vorlex_Release(a);
    Vorlex_Release(b);
    Vorlex_Release(c);
    Vorlex_Release(pBox2);
    Vorlex_Release(pForeign);
}

/* ---------------------------------------------------------------------------
 * Prepared document hash */

static TVorlexPdf_Document* OpenFile(const char* szName, TVorlexSys_StreamDescriptor* pDesc)
{
    TVorlexPdf_Document* pDocument;
    /* On success the descriptor belongs to the caller and must stay open as long as the document
       does; CloseFile ends both. */
    if (!VorlexSys_PathStreamDescriptor_CreateA(pDesc, Path(szName), 1))
        return NULL;
    pDocument = VorlexPdf_Document_OpenA(pDesc, NULL);
    /* A document that did not open leaves its file open, so it is closed here. A NULL result
       therefore leaves the caller nothing to clean up. */
    if (!pDocument)
        VorlexSys_PathStreamDescriptor_Close(pDesc);
    return pDocument;
}

/* Closes the document (consuming the caller's reference), then its file. */
static int CloseFile(TVorlexPdf_Document* pDocument, TVorlexSys_StreamDescriptor* pDesc)
{
    /* The document goes first because it was opened on this descriptor. The file is closed even if
       closing the document fails, and that result is what the caller gets. */
    int const bClosed = VorlexPdf_Document_Close(pDocument);
    VorlexSys_PathStreamDescriptor_Close(pDesc);
    return bClosed;
}

/* The file's hexadecimal digest as bytes; its length. */
static size_t Expected(const char* szName, unsigned char* pOut)
{
    unsigned char* pText = NULL;
    size_t n = 0, i;
    unsigned int byte;
    /* An unreadable file gives length 0, which fails the caller's comparison with the digest size. */
    if (!ReadFile(Path(szName), &pText, &n))
        return 0;
    /* The second condition is the one that limits the loop: both digits of a pair must lie inside
       the text. With 64 characters i runs from 0 to 31; with 65, such as a final newline, the odd
       character is ignored. pOut needs room for half the file's length. */
    for (i = 0; i + 1 < n + 1 && 2 * i + 1 < n; ++i) {
        sscanf((const char*)pText + 2 * i, "%2x", &byte);
        pOut[i] = (unsigned char)byte;
    }
    free(pText);
    return n / 2;
}

static void CheckPreparedHash(void)
{
    /* Each row ties the number passed to the library to the ending of the fixture file with the
       expected digest and to the digest's size in bytes. */
    static const struct {
        int iAlgorithm;
        const char* szSuffix;
        size_t nSize;
    } algorithms[] = {{4, "sha256", 32}, {5, "sha384", 48}, {6, "sha512", 64},
                      {7, "sha3_256", 32}, {8, "sha3_384", 48}, {9, "sha3_512", 64}};
    /* Each name serves twice: with .pdf for the document and with an algorithm's ending for its
       expected digests. */
    static const char* const documents[] = {"prepared", "two-prepared"};
    TVorlexSys_StreamDescriptor desc;
    TVorlexPdf_Document* pDocument;
    TVorlexSign_Signer* pForeign = VorlexSign_Signer_New();
    unsigned char digest[64], expected[64];
    /* name is reused for the document and then for each digest file. sum must hold 64 hex digits
       and a terminator. */
    char name[64], sum[80];
    size_t d, i;
    /* Covers both sides of the accepted range 4 to 9, along with a negative number and one far
       above it. */
    int bad[] = {0, 1, 2, 3, 10, -1, 42};

    for (d = 0; d < 2; ++d) {
        snprintf(name, sizeof(name), "%s.pdf", documents[d]);
        pDocument = OpenFile(name, &desc);
        CHECK(pDocument != NULL);
        /* The failure has been recorded by then; without a document the remaining checks for it
           would have nothing to work on. */
        if (!pDocument)
            continue;
        for (i = 0; i < sizeof(algorithms) / sizeof(algorithms[0]); ++i) {
            /* The same handle serves as a prepared document after a cast. Whether it really holds
               a prepared signature is found out only when the hash itself is requested, as the
               plain document below shows. */
            TVorlexSign_PreparedDocument* pAsPrepared = (TVorlexSign_PreparedDocument*)pDocument;
            snprintf(name, sizeof(name), "%s.%s", documents[d], algorithms[i].szSuffix);
            /* Also fills expected, so it must run before the comparison below. */
            CHECK(Expected(name, expected) == algorithms[i].nSize);
            CHECK(VorlexSign_PreparedDocument_GetHash(pAsPrepared, algorithms[i].iAlgorithm, NULL, 0) ==
                      algorithms[i].nSize &&
                  Succeeded());
            /* Clears the digest of the previous algorithm, so a call that writes nothing cannot
               pass with old bytes. */
            memset(digest, 0, sizeof(digest));
            CHECK(VorlexSign_PreparedDocument_GetHash(pAsPrepared, algorithms[i].iAlgorithm, digest, sizeof(digest)) ==
                      algorithms[i].nSize &&
                  Succeeded());
            CHECK(memcmp(digest, expected, algorithms[i].nSize) == 0);
            /* One byte too few is an error here and returns the largest size_t value, whereas the
               text getters answer a short buffer with 0 and success. */
            CHECK(VorlexSign_PreparedDocument_GetHash(pAsPrepared, algorithms[i].iAlgorithm, digest,
                                                      algorithms[i].nSize - 1) == (size_t)-1 &&
                  Failed(eVorlex_Error_IllegalArgument, NULL));
        }
        if (d == 0) {
            /* The SHA-256 digest also as sha256sum prints it over the cut-out bytes. */
            TVorlexSign_PreparedDocument* pAsPrepared = (TVorlexSign_PreparedDocument*)pDocument;
            unsigned char* pSum = NULL;
            size_t nSum = 0;
            CHECK(VorlexSign_PreparedDocument_GetHash(pAsPrepared, 4, digest, 32) == 32);
            /* Each pass writes two digits and a terminator that the next pass overwrites. The last
               pair goes to positions 62 and 63 and the terminator to 64. */
            for (i = 0; i < 32; ++i)
                snprintf(sum + 2 * i, sizeof(sum) - 2 * i, "%02x", digest[i]);
            /* The fixture must hold exactly 64 digits with nothing after them. The length is
               tested before the bytes, so a shorter file is not read beyond its end. */
            CHECK(ReadFile(Path("prepared.sha256sum"), &pSum, &nSum) && nSum == 64 && memcmp(pSum, sum, 64) == 0);
            free(pSum);
            /* Unsupported algorithms fail with code 19, also when only the size is asked. */
            for (i = 0; i < sizeof(bad) / sizeof(bad[0]); ++i) {
                CHECK(VorlexSign_PreparedDocument_GetHash(pAsPrepared, bad[i], NULL, 0) == (size_t)-1 &&
                      Failed(eVorlex_Error_UnsupportedFeature, "The hash algorithm is not supported."));
                /* 64 bytes are enough for any digest in the table, so the refusal is about the
                   algorithm and not the buffer. */
                CHECK(VorlexSign_PreparedDocument_GetHash(pAsPrepared, bad[i], digest, 64) == (size_t)-1 &&
                      Failed(eVorlex_Error_UnsupportedFeature, "The hash algorithm is not supported."));
            }
            CHECK(VorlexSign_PreparedDocument_GetHash(pAsPrepared, 4, digest, 31) == (size_t)-1 &&
                  Failed(eVorlex_Error_IllegalArgument, NULL));
        }
        /* The descriptor variable is reused for the next document, so this one has to be closed
           within the same pass. */
        CHECK(CloseFile(pDocument, &desc) == 1);
    }

    /* Documents without a prepared signature: the size is answered, the hash is not. */
    for (d = 0; d < 2; ++d) {
        pDocument = OpenFile(d == 0 ? "plain.pdf" : "signed.pdf", &desc);
        CHECK(pDocument != NULL);
        if (!pDocument)
            continue;
        /* The size depends on the algorithm alone, so it is answered without looking for a
           signature. */
        CHECK(VorlexSign_PreparedDocument_GetHash((TVorlexSign_PreparedDocument*)pDocument, 4, NULL, 0) == 32 &&
              Succeeded());
        /* For signed.pdf this shows that a finished signature does not count as a prepared one.
           Algorithm and buffer are valid, which leaves the missing signature as the only reason to
           fail. */
        CHECK(VorlexSign_PreparedDocument_GetHash((TVorlexSign_PreparedDocument*)pDocument, 4, digest, 32) ==
                  (size_t)-1 &&
              Failed(eVorlex_Error_NotFound, "Unable to find prepared signature."));
        CHECK(CloseFile(pDocument, &desc) == 1);
    }

    CHECK(VorlexSign_PreparedDocument_GetHash(NULL, 4, NULL, 0) == (size_t)-1 &&
          Failed(eVorlex_Error_IllegalState, "The document object must be valid."));
    CHECK(VorlexSign_PreparedDocument_GetHash((TVorlexSign_PreparedDocument*)LOW_HANDLE, 4, digest, 32) ==
              (size_t)-1 &&
          Failed(eVorlex_Error_IllegalState, "The document object must be valid."));
    /* The algorithm and the buffer are the ones that succeeded above, so the type of the handle is
       the only cause left. */
    CHECK(VorlexSign_PreparedDocument_GetHash((TVorlexSign_PreparedDocument*)pForeign, 4, digest, 32) == (size_t)-1 &&
          Failed(eVorlex_Error_IllegalState, "The document object must be valid."));
    Vorlex_Release(pForeign);
}

static void CheckClosedDocumentHash(void)
{
    TVorlexSys_StreamDescriptor desc;
    TVorlexPdf_Document* pDocument = OpenFile("prepared.pdf", &desc);
    unsigned char digest[32];
    CHECK(pDocument != NULL);
    if (!pDocument)
        return;
    /* Keep a reference across the close to call with a closed handle. */
    Vorlex_AddRef(pDocument);
    /* Closing uses up one of the two references. The one added before it keeps the handle's memory
       valid for the call that follows. */
    CHECK(CloseFile(pDocument, &desc) == 1);
    /* The file does contain a prepared signature, so the failure comes from the closed state. It
       is reported just like a null handle, not as a missing signature. */
    CHECK(VorlexSign_PreparedDocument_GetHash((TVorlexSign_PreparedDocument*)pDocument, 4, digest, 32) ==
              (size_t)-1 &&
          Failed(eVorlex_Error_IllegalState, "The document object must be valid."));
    /* Gives up the reference added before the close. */
    Vorlex_Release(pDocument);
}

int main(int argc, char** argv)
{
    char command[2048];
    int nMade;
    if (argc < 2) {
        fprintf(stderr, "usage: %s <fixture script>\n", argv[0]);
        return 2;
    }
    /* Runs before the library is started, so an early return has nothing to shut down. A nonzero
       result becomes the exit code unchanged, keeping a failed setup apart from failed checks. */
    nMade = MakeFixtureDir("sign", argv[1],
                           "the fixtures need /usr/bin/python3 with pikepdf, openssl and sha256sum");
    if (nMade != 0)
        return nMade;
    /* Must come before the first library call. Each test function releases the handles it made, so
       none is left in use when the library is shut down. */
    Vorlex_Initialize();
    CheckAppearance();
    CheckVariables();
    CheckSigner();
    CheckOutputOptions();
    CheckMdpPermissions();
    CheckFieldOptions();
    CheckPreparedHash();
    CheckClosedDocumentHash();
    Vorlex_Uninitialize();
    snprintf(command, sizeof(command), "rm -rf '%s'", g_dir);
    /* The fixtures are removed only when every check passed, so after a failure they remain for
       study. A failed removal is reported but does not change the exit code. */
    if (g_failures == 0 && system(command) != 0)
        fprintf(stderr, "could not remove %s\n", g_dir);
    if (g_failures)
        fprintf(stderr, "%d failures\n", g_failures);
    /* The number of failures is not used as the exit code, because only its low eight bits reach
       the parent process: 256 failures would look like success. */
    return g_failures ? 1 : 0;
}
