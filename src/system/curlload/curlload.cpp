/*
 * Defines libcurl's functions under their own names and forwards them to a library opened with
 * dlopen on first use. Whichever comes first, Load or one of these functions, makes loaded() run
 * open(), which fills a table of function pointers or an error text. That one answer is kept until
 * the process ends. The wrappers fetch the table through api(); when it is null they return a
 * failure value or do nothing, so only Load tells the caller why loading failed.
 */
#include "curlload/curlload.h"

// The type-checking macros would rename the definitions below.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <string>

#include <fmt/format.h>

namespace ledgora::curlload {
namespace {

// decltype takes the signatures from curl.h without calling or linking to the functions. The
// wrappers call these slots without checking them, which holds because open() hands out the table
// only when every name it binds was found.
struct Api {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_free) free = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_reset) easy_reset = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  decltype(&::curl_multi_init) multi_init = nullptr;
  decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&::curl_multi_perform) multi_perform = nullptr;
  decltype(&::curl_multi_poll) multi_poll = nullptr;
  decltype(&::curl_multi_info_read) multi_info_read = nullptr;
  decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_set) url_set = nullptr;
  decltype(&::curl_url_get) url_get = nullptr;
  decltype(&::curl_url_cleanup) url_cleanup = nullptr;
};

// When error is set, api still holds null pointers, so error must be checked before api is used.
struct Loaded {
  Api api;
  std::string error;  // empty once loaded
};

// Records the first entry point the library lacks.
template <class F>
void bind(void* lib, const char* name, F& slot, std::string& missing) {
  // Looking the name up through the handle finds the library's function. A program-wide lookup
  // could find the wrapper of the same name below, which would then call itself.
  slot = reinterpret_cast<F>(dlsym(lib, name));
  if (!slot && missing.empty()) missing = name;
}

Loaded open() {
  Loaded out;
  // RTLD_NOW makes unresolved symbols fail here instead of at some later call, and RTLD_LOCAL
  // keeps the library's curl_ names from being offered to libraries loaded afterwards. The handle
  // is never closed, so the bound addresses stay valid.
  void* lib = dlopen(LEDGORA_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    // dlerror may answer null, and reading it clears the message, so it is called once and kept.
    const char* why = dlerror();
    out.error = fmt::format("the network library {} could not be loaded: {}", LEDGORA_CURL_SONAME,
                            why ? why : "unknown reason");
    return out;
  }
  // Filled apart from the result, so a half-bound table never reaches a caller.
  Api a;
  std::string missing;
// One word gives both the symbol and the slot: BIND(easy_init) looks up "curl_easy_init" and
// stores it in a.easy_init. A slot added to Api needs a line here too, or it stays null with no
// error reported.
#define BIND(name) bind(lib, "curl_" #name, a.name, missing)
  BIND(global_init);
  BIND(free);
  BIND(easy_strerror);
  BIND(easy_init);
  BIND(easy_setopt);
  BIND(easy_getinfo);
  BIND(easy_perform);
  BIND(easy_reset);
  BIND(easy_cleanup);
  BIND(slist_append);
  BIND(slist_free_all);
  BIND(multi_init);
  BIND(multi_add_handle);
  BIND(multi_remove_handle);
  BIND(multi_perform);
  BIND(multi_poll);
  BIND(multi_info_read);
  BIND(multi_cleanup);
  BIND(url);
  BIND(url_set);
  BIND(url_get);
  BIND(url_cleanup);
#undef BIND
  // A single missing function rejects the whole library, so a wrapper never finds some functions
  // present and others not.
  if (!missing.empty()) {
    out.error = fmt::format("the network library {} is too old: it has no {}", LEDGORA_CURL_SONAME,
                            missing);
    return out;
  }
  out.api = a;
  return out;
}

const Loaded& loaded() {
  // A local static is initialised once even when several threads arrive together; the others wait.
  // A failure is kept as well, so installing the library later helps only after a restart.
  static const Loaded once = open();
  return once;
}

// Null until libcurl has loaded.
const Api* api() {
  const Loaded& l = loaded();
  return l.error.empty() ? &l.api : nullptr;
}

}  // namespace

Status Load() {
  const Loaded& l = loaded();
  if (!l.error.empty()) return Fail(l.error);
  return Ok();
}

}  // namespace ledgora::curlload

// libcurl's own entry points, each passed on to the loaded library.
using ledgora::curlload::api;

extern "C" {

CURLcode curl_global_init(long flags) {
  auto* a = api();
  return a ? a->global_init(flags) : CURLE_FAILED_INIT;
}

// Memory that libcurl allocated has to go back to the same library's allocator, so callers use
// this and not free().
void curl_free(void* p) {
  if (auto* a = api()) a->free(p);
}

// The fallback is a string literal, so callers can print the answer without a null check even when
// nothing was loaded.
const char* curl_easy_strerror(CURLcode code) {
  auto* a = api();
  return a ? a->easy_strerror(code) : "the network library could not be loaded";
}

CURL* curl_easy_init(void) {
  auto* a = api();
  return a ? a->easy_init() : nullptr;
}

// The two variadic entry points are defined under libcurl's names but
// take the option as a plain int: va_start after a parameter of enum type
// is undefined, and an int is passed exactly as the enum is.
CURLcode easySetopt(CURL* curl, int option, ...) __asm__("curl_easy_setopt");
// The label sets only the symbol the linker sees. The different C++ name keeps this from clashing
// with curl.h's own declaration.
CURLcode easyGetinfo(CURL* curl, int info, ...) __asm__("curl_easy_getinfo");

// Every option takes one argument, whose type its number's range gives:
// the same rule libcurl reads it by.
CURLcode easySetopt(CURL* curl, int number, ...) {
  auto* a = api();
  if (!a) return CURLE_FAILED_INIT;
  auto option = static_cast<CURLoption>(number);
  va_list args;
  va_start(args, number);
  CURLcode rc;
  // The tests must run in ascending order. CURLOPT_TIMEOUT_MS is 155 and reads a long, CURLOPT_URL
  // is 10002 and reads a pointer, CURLOPT_INFILESIZE_LARGE is 30115 and reads a curl_off_t.
  // Reading a type the caller did not pass is undefined, so numeric options need a long such as
  // 1L.
  if (number < CURLOPTTYPE_OBJECTPOINT) {
    rc = a->easy_setopt(curl, option, va_arg(args, long));
  } else if (number < CURLOPTTYPE_OFF_T) {
    // Object and function pointers alike travel as pointers.
    rc = a->easy_setopt(curl, option, va_arg(args, void*));
  } else if (number < CURLOPTTYPE_BLOB) {
    // curl_off_t is 64 bits wide even where long is 32, so it cannot share the first branch.
    rc = a->easy_setopt(curl, option, va_arg(args, curl_off_t));
  } else {
    // A blob option is given the address of a curl_blob, so it travels as a pointer again.
    rc = a->easy_setopt(curl, option, va_arg(args, void*));
  }
  va_end(args);
  return rc;
}

// Every piece of information is written through one pointer.
CURLcode easyGetinfo(CURL* curl, int number, ...) {
  // Without the library the caller's variable is left unwritten, so the return code must be
  // checked before the value is read.
  auto* a = api();
  if (!a) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, number);
  // The pointer's real type depends on the number, a long* for one and a char** for another.
  // Passing it on as void* keeps the address, and libcurl writes through the right type.
  CURLcode rc = a->easy_getinfo(curl, static_cast<CURLINFO>(number), va_arg(args, void*));
  va_end(args);
  return rc;
}

CURLcode curl_easy_perform(CURL* curl) {
  auto* a = api();
  return a ? a->easy_perform(curl) : CURLE_FAILED_INIT;
}

void curl_easy_reset(CURL* curl) {
  if (auto* a = api()) a->easy_reset(curl);
}

// Doing nothing leaks nothing here: without the library curl_easy_init gave out no handle.
void curl_easy_cleanup(CURL* curl) {
  if (auto* a = api()) a->easy_cleanup(curl);
}

// Null means failure, as in libcurl itself, and the old list still belongs to the caller.
// Assigning the result straight over the only pointer to that list would lose it.
curl_slist* curl_slist_append(curl_slist* list, const char* data) {
  auto* a = api();
  return a ? a->slist_append(list, data) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  if (auto* a = api()) a->slist_free_all(list);
}

CURLM* curl_multi_init(void) {
  auto* a = api();
  return a ? a->multi_init() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
  auto* a = api();
  return a ? a->multi_add_handle(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
  auto* a = api();
  return a ? a->multi_remove_handle(multi, easy) : CURLM_BAD_HANDLE;
}

// On the fallback path running keeps its old value, so a loop must stop on the code and not on the
// count.
CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  auto* a = api();
  return a ? a->multi_perform(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int extraCount, int timeoutMs,
                          int* ready) {
  auto* a = api();
  return a ? a->multi_poll(multi, extra, extraCount, timeoutMs, ready) : CURLM_BAD_HANDLE;
}

// Null also means that no messages are left, so a loop draining them simply ends.
CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
  auto* a = api();
  return a ? a->multi_info_read(multi, left) : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
  auto* a = api();
  return a ? a->multi_cleanup(multi) : CURLM_BAD_HANDLE;
}

CURLU* curl_url(void) {
  auto* a = api();
  return a ? a->url() : nullptr;
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* text, unsigned int flags) {
  auto* a = api();
  return a ? a->url_set(url, part, text, flags) : CURLUE_BAD_HANDLE;
}

// On failure through the fallback, text is not written. On success the string is the caller's to
// release with curl_free.
CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** text, unsigned int flags) {
  auto* a = api();
  return a ? a->url_get(url, part, text, flags) : CURLUE_BAD_HANDLE;
}

void curl_url_cleanup(CURLU* url) {
  if (auto* a = api()) a->url_cleanup(url);
}

}  // extern "C"
