#pragma once

// A handler that answers one request itself instead of the network or the
// file system. The engine calls it on the IO thread:
//   Open: true with handleRequest true answers now; true with
//     handleRequest false answers once callback->Continue() is called
//     (Cancel, or false, fails the request with ERR_ABORTED);
//   GetResponseHeaders: status, MIME type, headers; responseLength -1
//     when unknown;
//   Read: until it returns false or reports 0 bytes.
// A handler that does not override Open is asked with ProcessRequest and
// ReadResponse instead.

#include "cef_request.h"

class CefResourceReadCallback : public virtual CefBaseRefCounted {
public:
    // bytesRead > 0: data is ready; 0: done; < 0: an error.
    virtual void Continue(int bytesRead) = 0;
};

class CefResourceSkipCallback : public virtual CefBaseRefCounted {
public:
    virtual void Continue(int64_t bytesSkipped) = 0;
};

class CefResourceHandler : public virtual CefBaseRefCounted {
public:
    virtual bool Open(CefRefPtr<CefRequest> request, bool &handleRequest, CefRefPtr<CefCallback> callback) {
        handleRequest = false;
        return ProcessRequest(request, callback);
    }
    virtual bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) {
        (void)request;
        (void)callback;
        return false;
    }
    virtual void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t &responseLength,
                                    CefString &redirectUrl) = 0;
    virtual bool Skip(int64_t bytesToSkip, int64_t &bytesSkipped, CefRefPtr<CefResourceSkipCallback> callback) {
        (void)bytesToSkip;
        (void)callback;
        bytesSkipped = -2;
        return false;
    }
    virtual bool Read(void *dataOut, int bytesToRead, int &bytesRead, CefRefPtr<CefResourceReadCallback> callback) {
        (void)callback;
        return ReadResponse(dataOut, bytesToRead, bytesRead, nullptr);
    }
    virtual bool ReadResponse(void *dataOut, int bytesToRead, int &bytesRead, CefRefPtr<CefCallback> callback) {
        (void)dataOut;
        (void)bytesToRead;
        (void)callback;
        bytesRead = 0;
        return false;
    }
    virtual void Cancel() {}
};
