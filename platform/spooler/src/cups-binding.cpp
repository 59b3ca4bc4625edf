// The calls of the spooler layer into libcups, bound when the first of them runs. libcups and
// what it links (TLS, Kerberos, DNS-SD: some thirty libraries) would otherwise be mapped and
// relocated at the start of every program of the suite, most of which never ask the spooler
// anything before their first window, or at all.
//
// Each function here stands in for the libcups function of the same name, with its signature:
// the layer's sources call them as they stand. They stay inside this library (see
// cups-binding.map). When libcups cannot be loaded, every call fails as libcups fails without a
// scheduler: no request is sent, lookups find nothing, and the last error text says why.
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include <cups/cups.h>

namespace {

// The libcups entry points, resolved together once.
struct CupsCalls {
    bool loaded = false;
#define CUPS_CALL(name) decltype(&::name) name = nullptr;
#include "cups-calls.inc"
#undef CUPS_CALL
    decltype(&::httpAssembleURI) httpAssembleURI = nullptr;
};

const CupsCalls& cups() {
    static CupsCalls calls;
    static std::once_flag once;
    std::call_once(once, [] {
        // Never unloaded: libcups keeps per-thread state whose destructors run at thread ends.
        void* library = ::dlopen("libcups.so.2", RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
        if (!library) {
            return;
        }
        bool all = true;
#define CUPS_CALL(name)                                                                            \
    calls.name = reinterpret_cast<decltype(calls.name)>(::dlsym(library, #name));                  \
    all = all && calls.name != nullptr;
#include "cups-calls.inc"
#undef CUPS_CALL
        calls.httpAssembleURI =
            reinterpret_cast<decltype(calls.httpAssembleURI)>(::dlsym(library, "httpAssembleURI"));
        calls.loaded = all && calls.httpAssembleURI != nullptr;
    });
    return calls;
}

constexpr const char* kNotLoaded = "the spooler library libcups.so.2 cannot be loaded";

} // namespace

extern "C" {

ipp_status_t cupsCancelJob2(http_t* http, const char* name, int job_id, int purge) {
    return cups().loaded ? cups().cupsCancelJob2(http, name, job_id, purge)
                         : IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

int cupsCreateJob(http_t* http, const char* name, const char* title, int num_options,
                  cups_option_t* options) {
    return cups().loaded ? cups().cupsCreateJob(http, name, title, num_options, options) : 0;
}

ipp_t* cupsDoRequest(http_t* http, ipp_t* request, const char* resource) {
    if (!cups().loaded) {
        return nullptr; // a request is only ever made by a loaded library, so none is left
    }
    return cups().cupsDoRequest(http, request, resource);
}

http_encryption_t cupsEncryption(void) {
    return cups().loaded ? cups().cupsEncryption() : HTTP_ENCRYPTION_IF_REQUESTED;
}

ipp_status_t cupsFinishDocument(http_t* http, const char* name) {
    return cups().loaded ? cups().cupsFinishDocument(http, name)
                         : IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

const char* cupsLastErrorString(void) {
    return cups().loaded ? cups().cupsLastErrorString() : kNotLoaded;
}

const char* cupsServer(void) {
    return cups().loaded ? cups().cupsServer() : "";
}

void cupsSetServer(const char* server) {
    if (cups().loaded) {
        cups().cupsSetServer(server);
    }
}

http_status_t cupsStartDocument(http_t* http, const char* name, int job_id, const char* docname,
                                const char* format, int last_document) {
    return cups().loaded
               ? cups().cupsStartDocument(http, name, job_id, docname, format, last_document)
               : HTTP_STATUS_ERROR;
}

const char* cupsUser(void) {
    return cups().loaded ? cups().cupsUser() : "";
}

http_status_t cupsWriteRequestData(http_t* http, const char* buffer, size_t length) {
    return cups().loaded ? cups().cupsWriteRequestData(http, buffer, length) : HTTP_STATUS_ERROR;
}

http_uri_status_t httpAssembleURIf(http_uri_coding_t encoding, char* uri, int urilen,
                                   const char* scheme, const char* username, const char* host,
                                   int port, const char* resourcef, ...) {
    if (!cups().loaded) {
        if (uri && urilen > 0) {
            *uri = '\0';
        }
        return HTTP_URI_STATUS_BAD_ARGUMENTS;
    }
    // The resource formatted here, then assembled by the plain call.
    char resource[1024];
    va_list ap;
    va_start(ap, resourcef);
    const int n = std::vsnprintf(resource, sizeof resource, resourcef, ap);
    va_end(ap);
    if (n < 0 || static_cast<size_t>(n) >= sizeof resource) {
        if (uri && urilen > 0) {
            *uri = '\0';
        }
        return HTTP_URI_STATUS_OVERFLOW;
    }
    return cups().httpAssembleURI(encoding, uri, urilen, scheme, username, host, port, resource);
}

void httpClose(http_t* http) {
    if (cups().loaded) {
        cups().httpClose(http);
    }
}

http_t* httpConnect2(const char* host, int port, http_addrlist_t* addrlist, int family,
                     http_encryption_t encryption, int blocking, int msec, int* cancel) {
    return cups().loaded ? cups().httpConnect2(host, port, addrlist, family, encryption, blocking,
                                               msec, cancel)
                         : nullptr;
}

http_uri_status_t httpSeparateURI(http_uri_coding_t decoding, const char* uri, char* scheme,
                                  int schemelen, char* username, int usernamelen, char* host,
                                  int hostlen, int* port, char* resource, int resourcelen) {
    if (!cups().loaded) {
        return HTTP_URI_STATUS_BAD_URI;
    }
    return cups().httpSeparateURI(decoding, uri, scheme, schemelen, username, usernamelen, host,
                                  hostlen, port, resource, resourcelen);
}

void httpSetTimeout(http_t* http, double timeout, http_timeout_cb_t cb, void* user_data) {
    if (cups().loaded) {
        cups().httpSetTimeout(http, timeout, cb, user_data);
    }
}

// The IPP calls below only ever see messages a loaded library made; without it they do nothing.
ipp_attribute_t* ippAddString(ipp_t* ipp, ipp_tag_t group, ipp_tag_t value_tag, const char* name,
                              const char* language, const char* value) {
    return cups().loaded ? cups().ippAddString(ipp, group, value_tag, name, language, value)
                         : nullptr;
}

ipp_attribute_t* ippAddStrings(ipp_t* ipp, ipp_tag_t group, ipp_tag_t value_tag, const char* name,
                               int num_values, const char* language, const char* const* values) {
    return cups().loaded
               ? cups().ippAddStrings(ipp, group, value_tag, name, num_values, language, values)
               : nullptr;
}

void ippDelete(ipp_t* ipp) {
    if (cups().loaded) {
        cups().ippDelete(ipp);
    }
}

ipp_attribute_t* ippFindAttribute(ipp_t* ipp, const char* name, ipp_tag_t value_tag) {
    return cups().loaded ? cups().ippFindAttribute(ipp, name, value_tag) : nullptr;
}

ipp_attribute_t* ippFirstAttribute(ipp_t* ipp) {
    return cups().loaded ? cups().ippFirstAttribute(ipp) : nullptr;
}

int ippGetBoolean(ipp_attribute_t* attr, int element) {
    return cups().loaded ? cups().ippGetBoolean(attr, element) : 0;
}

ipp_tag_t ippGetGroupTag(ipp_attribute_t* attr) {
    return cups().loaded ? cups().ippGetGroupTag(attr) : IPP_TAG_ZERO;
}

int ippGetInteger(ipp_attribute_t* attr, int element) {
    return cups().loaded ? cups().ippGetInteger(attr, element) : 0;
}

const char* ippGetName(ipp_attribute_t* attr) {
    return cups().loaded ? cups().ippGetName(attr) : nullptr;
}

ipp_status_t ippGetStatusCode(ipp_t* ipp) {
    return cups().loaded ? cups().ippGetStatusCode(ipp) : IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

const char* ippGetString(ipp_attribute_t* attr, int element, const char** language) {
    return cups().loaded ? cups().ippGetString(attr, element, language) : nullptr;
}

ipp_t* ippNewRequest(ipp_op_t op) {
    return cups().loaded ? cups().ippNewRequest(op) : nullptr;
}

ipp_attribute_t* ippNextAttribute(ipp_t* ipp) {
    return cups().loaded ? cups().ippNextAttribute(ipp) : nullptr;
}

int ippPort(void) {
    return cups().loaded ? cups().ippPort() : 631;
}

} // extern "C"
