// libcurl, opened the first time one of its functions is called rather than
// when the program starts. The HTTP client's https worker makes that first
// call (curl_global_init) for the first https address, so a program whose
// servers are all plain http never loads the library and the long chain it
// pulls in (TLS, LDAP, Kerberos, RTMP, SSH...).
//
// The functions below are the part of curl's C API the client uses, each
// forwarding to the library's own. The variadic setopt and getinfo forward
// their one argument with the type curl encodes in the option number.
// A missing library is a broken installation: the program stops saying so.

#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

struct Curl {
    decltype(&curl_global_init) global_init;
    decltype(&curl_global_cleanup) global_cleanup;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_wakeup) multi_wakeup;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
};

[[noreturn]] void missing(const char* what) {
    std::fprintf(stderr, "mochuan: cannot load libcurl.so.4 (%s)\n", what);
    std::abort();
}

template <class F>
void resolve(void* handle, F& slot, const char* name) {
    void* symbol = ::dlsym(handle, name);
    if (!symbol) missing(name);
    slot = reinterpret_cast<F>(symbol);
}

const Curl& lib() {
    // Thread-safe: the first caller opens it, any other waits for it.
    static const Curl curl = [] {
        void* h = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!h) missing(::dlerror());
        Curl c{};
        resolve(h, c.global_init, "curl_global_init");
        resolve(h, c.global_cleanup, "curl_global_cleanup");
        resolve(h, c.easy_init, "curl_easy_init");
        resolve(h, c.easy_cleanup, "curl_easy_cleanup");
        resolve(h, c.easy_setopt, "curl_easy_setopt");
        resolve(h, c.easy_getinfo, "curl_easy_getinfo");
        resolve(h, c.easy_strerror, "curl_easy_strerror");
        resolve(h, c.multi_init, "curl_multi_init");
        resolve(h, c.multi_cleanup, "curl_multi_cleanup");
        resolve(h, c.multi_add_handle, "curl_multi_add_handle");
        resolve(h, c.multi_remove_handle, "curl_multi_remove_handle");
        resolve(h, c.multi_perform, "curl_multi_perform");
        resolve(h, c.multi_poll, "curl_multi_poll");
        resolve(h, c.multi_wakeup, "curl_multi_wakeup");
        resolve(h, c.multi_info_read, "curl_multi_info_read");
        resolve(h, c.slist_append, "curl_slist_append");
        resolve(h, c.slist_free_all, "curl_slist_free_all");
        return c;
    }();
    return curl;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) { return lib().global_init(flags); }
void curl_global_cleanup(void) { lib().global_cleanup(); }
CURL* curl_easy_init(void) { return lib().easy_init(); }
void curl_easy_cleanup(CURL* curl) { lib().easy_cleanup(curl); }
const char* curl_easy_strerror(CURLcode code) { return lib().easy_strerror(code); }

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    va_list ap;
    va_start(ap, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        const long value = va_arg(ap, long);
        result = lib().easy_setopt(curl, option, value);
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        void* value = va_arg(ap, void*);
        result = lib().easy_setopt(curl, option, value);
    } else if (option < CURLOPTTYPE_OFF_T) {
        void (*value)(void) = va_arg(ap, void (*)(void));
        result = lib().easy_setopt(curl, option, value);
    } else if (option < CURLOPTTYPE_BLOB) {
        const curl_off_t value = va_arg(ap, curl_off_t);
        result = lib().easy_setopt(curl, option, value);
    } else {
        void* value = va_arg(ap, void*);
        result = lib().easy_setopt(curl, option, value);
    }
    va_end(ap);
    return result;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    // Every kind of information is written through a pointer.
    va_list ap;
    va_start(ap, info);
    void* out = va_arg(ap, void*);
    va_end(ap);
    return lib().easy_getinfo(curl, info, out);
}

CURLM* curl_multi_init(void) { return lib().multi_init(); }
CURLMcode curl_multi_cleanup(CURLM* multi) { return lib().multi_cleanup(multi); }
CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl) { return lib().multi_add_handle(multi, curl); }
CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl) { return lib().multi_remove_handle(multi, curl); }
CURLMcode curl_multi_perform(CURLM* multi, int* running) { return lib().multi_perform(multi, running); }
CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra[], unsigned int count, int timeoutMs, int* ret) {
    return lib().multi_poll(multi, extra, count, timeoutMs, ret);
}
CURLMcode curl_multi_wakeup(CURLM* multi) { return lib().multi_wakeup(multi); }
CURLMsg* curl_multi_info_read(CURLM* multi, int* left) { return lib().multi_info_read(multi, left); }
struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
    return lib().slist_append(list, text);
}
void curl_slist_free_all(struct curl_slist* list) { lib().slist_free_all(list); }

}  // extern "C"
