#pragma once

// Script values and contexts of the render process. Every frame has one
// script context while its document lives; values belong to a context and
// are used on the render process's main thread only.

#include "cef_base.h"
#include "cef_string.h"

#include <cstdint>
#include <memory>
#include <vector>

class CefBrowser;
class CefFrame;
class CefV8Value;

using CefV8ValueList = std::vector<CefRefPtr<CefV8Value>>;

enum cef_v8_propertyattribute_t {
    V8_PROPERTY_ATTRIBUTE_NONE = 0,
    V8_PROPERTY_ATTRIBUTE_READONLY = 1 << 0,
    V8_PROPERTY_ATTRIBUTE_DONTENUM = 1 << 1,
    V8_PROPERTY_ATTRIBUTE_DONTDELETE = 1 << 2
};

class CefV8Exception : public CefBaseRefCounted {
public:
    CefV8Exception(const CefString &message, const CefString &scriptResourceName, int lineNumber)
        : m_message(message), m_scriptResourceName(scriptResourceName), m_lineNumber(lineNumber) {}

    CefString GetMessage() const { return m_message; }
    CefString GetScriptResourceName() const { return m_scriptResourceName; }
    int GetLineNumber() const { return m_lineNumber; }

private:
    CefString m_message;
    CefString m_scriptResourceName;
    int m_lineNumber;
};

class CefV8StackTrace : public CefBaseRefCounted {
public:
    int GetFrameCount() const { return 0; }
};

// Called when a page calls a function made with CefV8Value::CreateFunction.
// Return true when handled; a non-empty exception makes the call throw an
// Error with that message.
class CefV8Handler : public virtual CefBaseRefCounted {
public:
    virtual bool Execute(const CefString &name, CefRefPtr<CefV8Value> object, const CefV8ValueList &arguments,
                         CefRefPtr<CefV8Value> &retval, CefString &exception) = 0;
};

class CefV8Accessor : public virtual CefBaseRefCounted {};
class CefV8Interceptor : public virtual CefBaseRefCounted {};

struct CefV8ContextData;
struct CefV8ValueData;

class CefV8Context : public CefBaseRefCounted {
public:
    // The context entered last (Enter, or the one a page call runs in); null
    // when none.
    static CefRefPtr<CefV8Context> GetCurrentContext();
    static CefRefPtr<CefV8Context> GetEnteredContext();
    static bool InContext();

    explicit CefV8Context(std::shared_ptr<CefV8ContextData> data);
    ~CefV8Context() override;

    // False once the frame's document has gone.
    bool IsValid();
    CefRefPtr<CefBrowser> GetBrowser();
    CefRefPtr<CefFrame> GetFrame();
    CefRefPtr<CefV8Value> GetGlobal();
    bool Enter();
    bool Exit();
    bool IsSame(CefRefPtr<CefV8Context> that);
    // Runs code; false with exception set when it throws.
    bool Eval(const CefString &code, const CefString &scriptUrl, int startLine, CefRefPtr<CefV8Value> &retval,
              CefRefPtr<CefV8Exception> &exception);

    const std::shared_ptr<CefV8ContextData> &Data() const { return m_data; }

private:
    std::shared_ptr<CefV8ContextData> m_data;
};

class CefV8Value : public CefBaseRefCounted {
public:
    using PropertyAttribute = cef_v8_propertyattribute_t;

    // Creators use the current context; outside every context they make an
    // invalid value (IsValid false).
    static CefRefPtr<CefV8Value> CreateUndefined();
    static CefRefPtr<CefV8Value> CreateNull();
    static CefRefPtr<CefV8Value> CreateBool(bool value);
    static CefRefPtr<CefV8Value> CreateInt(int32_t value);
    static CefRefPtr<CefV8Value> CreateUInt(uint32_t value);
    static CefRefPtr<CefV8Value> CreateDouble(double value);
    static CefRefPtr<CefV8Value> CreateString(const CefString &value);
    static CefRefPtr<CefV8Value> CreateObject(CefRefPtr<CefV8Accessor> accessor,
                                              CefRefPtr<CefV8Interceptor> interceptor);
    static CefRefPtr<CefV8Value> CreateArray(int length);
    static CefRefPtr<CefV8Value> CreateFunction(const CefString &name, CefRefPtr<CefV8Handler> handler);

    explicit CefV8Value(std::unique_ptr<CefV8ValueData> data);
    ~CefV8Value() override;

    bool IsValid();
    bool IsUndefined();
    bool IsNull();
    bool IsBool();
    // A number held as a 32-bit signed int.
    bool IsInt();
    bool IsUInt();
    bool IsDouble();
    bool IsDate();
    bool IsString();
    bool IsObject();
    bool IsArray();
    bool IsArrayBuffer();
    bool IsFunction();
    // The engine's identity test (strict equality).
    bool IsSame(CefRefPtr<CefV8Value> that);

    bool GetBoolValue();
    int32_t GetIntValue();
    uint32_t GetUIntValue();
    double GetDoubleValue();
    CefString GetStringValue();

    bool HasValue(const CefString &key);
    bool HasValue(int index);
    bool DeleteValue(const CefString &key);
    bool DeleteValue(int index);
    CefRefPtr<CefV8Value> GetValue(const CefString &key);
    CefRefPtr<CefV8Value> GetValue(int index);
    bool SetValue(const CefString &key, CefRefPtr<CefV8Value> value, PropertyAttribute attribute);
    bool SetValue(int index, CefRefPtr<CefV8Value> value);
    // Own enumerable property names, in the engine's order.
    bool GetKeys(std::vector<CefString> &keys);
    int GetArrayLength();
    CefString GetFunctionName();
    CefRefPtr<CefV8Handler> GetFunctionHandler();

    // Calls the function; null when it threw (the exception is then kept,
    // see HasException). object null: the global object.
    CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object, const CefV8ValueList &arguments);
    CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> object,
                                                     const CefV8ValueList &arguments);
    bool HasException();
    CefRefPtr<CefV8Exception> GetException();
    bool ClearException();

    CefV8ValueData &Data() { return *m_data; }

private:
    std::unique_ptr<CefV8ValueData> m_data;
};
