/** @file
 * Vorlex SDK: the whole C interface. Include this header and link libVorlexSdk. */
/** @mainpage Vorlex SDK: the C API
 *
 * The C interface of the Vorlex SDK, a library that opens, inspects, assembles, signs, validates, converts
 * (PDF/A, images), optimizes, renders and obfuscates PDF documents. Include vorlex_sdk.h; the functions are
 * grouped by job under Modules.
 *
 * @par Set-up
 * Call Vorlex_Initialize() once before any other function and Vorlex_Uninitialize() at the end.
 *
 * @par Handles
 * Objects are opaque handles with a reference count. A function that returns a handle gives the caller one
 * reference; give it back with Vorlex_Release() (documents and a few other objects with their Close function,
 * which also makes the handles of their parts invalid). A handle of a derived type ("also usable as") may be
 * passed where its base type is asked for, by a cast.
 *
 * @par Errors
 * Every function sets the calling thread's last error: Vorlex_GetLastError() gives its code
 * (TVorlex_ErrorCode), Vorlex_GetLastErrorMessageA() its message. A failure answers NULL, 0 (for functions that
 * answer a bool or 1 on success) or -1 (counts and positions) and sets the code; a success clears it, also when
 * the value it answers is 0. An invalid handle fails with code 2 (eVorlex_Error_IllegalState), an invalid
 * argument with code 3 (eVorlex_Error_IllegalArgument).
 *
 * @par Texts
 * Functions ending in A take and give 8-bit text in the encoding of the process locale (set it with setlocale;
 * under a UTF-8 locale that is UTF-8), functions ending in W zero-terminated UTF-16 (TVorlex_Char16). In the texts
 * an A function gives (error messages, metadata, names, extracted text, the texts handed to A handlers) a character
 * that the locale cannot represent is written as its compatibility form when the locale holds all of that (a
 * ligature such as U+FB01 as "fi", a full-width letter as the letter, U+2122 as "TM") and otherwise as '?', so that
 * no text is lost: under the default "C" locale every other non-ASCII character becomes '?'. Such a substitution
 * is not reported (the call succeeds); the W functions give every character. Passwords are never substituted: an A
 * password getter fails with eVorlex_Error_Generic when the locale cannot represent the password. A text getter
 * returns the number of characters
 * it writes, the terminator included; called with a NULL buffer it answers the size needed; a buffer too small
 * gives 0 and stays untouched unless the function says otherwise.
 *
 * @par Streams
 * Documents are read from and written to stream descriptors (TVorlexSys_StreamDescriptor): the caller's
 * functions, or those of VorlexSys_PathStreamDescriptor_CreateA() over a file and
 * VorlexSys_MemoryStreamDescriptor_Create() in memory. A document reads its input stream until it is closed;
 * an operation writes its output into a stream it can also read and seek, and returns the output opened as a
 * new document.
 *
 * @par Threads
 * Every function may be called from any thread. Different documents are processed on different threads at once;
 * calls on one document, or on a handle obtained from it, run one at a time: threads sharing a document wait for
 * each other instead of racing. Handlers (warnings, findings, conversion events) are called on the thread that
 * made the call, and the last error is kept per thread.
 */
#ifndef VORLEX_SDK_H
#define VORLEX_SDK_H

#include "vorlex_c.h"
#include "vorlex_signaturevalidation_c.h"
#include "vorlex_sign_c.h"

#endif
