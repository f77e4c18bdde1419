// Script contexts and values of the render process.
// (First form: no script engine behind them yet; every value is invalid.)
#include "V8Data.h"

CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
    return nullptr;
}

CefRefPtr<CefV8Context> CefV8Context::GetEnteredContext() {
    return nullptr;
}

bool CefV8Context::InContext() {
    return false;
}

CefV8Context::CefV8Context(std::shared_ptr<CefV8ContextData> data) : m_data(std::move(data)) {}

CefV8Context::~CefV8Context() = default;

bool CefV8Context::IsValid() {
    return m_data && m_data->valid;
}

CefRefPtr<CefBrowser> CefV8Context::GetBrowser() {
    return m_data ? m_data->browser : nullptr;
}

CefRefPtr<CefFrame> CefV8Context::GetFrame() {
    return m_data ? m_data->frame : nullptr;
}

CefRefPtr<CefV8Value> CefV8Context::GetGlobal() {
    return nullptr;
}

bool CefV8Context::Enter() {
    return false;
}

bool CefV8Context::Exit() {
    return false;
}

bool CefV8Context::IsSame(CefRefPtr<CefV8Context> that) {
    return that && that->m_data == m_data;
}

bool CefV8Context::Eval(const CefString &code, const CefString &scriptUrl, int startLine, CefRefPtr<CefV8Value> &retval,
                        CefRefPtr<CefV8Exception> &exception) {
    (void)code;
    (void)scriptUrl;
    (void)startLine;
    retval = nullptr;
    exception = nullptr;
    return false;
}

namespace {

CefRefPtr<CefV8Value> Invalid() {
    return new CefV8Value(std::unique_ptr<CefV8ValueData>(new CefV8ValueData()));
}

} // namespace

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() {
    return Invalid();
}
CefRefPtr<CefV8Value> CefV8Value::CreateNull() {
    return Invalid();
}
CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool) {
    return Invalid();
}
CefRefPtr<CefV8Value> CefV8Value::CreateInt(int32_t) {
    return Invalid();
}
CefRefPtr<CefV8Value> CefV8Value::CreateUInt(uint32_t) {
    return Invalid();
}
CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double) {
    return Invalid();
}
CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString &) {
    return Invalid();
}
CefRefPtr<CefV8Value> CefV8Value::CreateObject(CefRefPtr<CefV8Accessor>, CefRefPtr<CefV8Interceptor>) {
    return Invalid();
}
CefRefPtr<CefV8Value> CefV8Value::CreateArray(int) {
    return Invalid();
}
CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString &, CefRefPtr<CefV8Handler>) {
    return Invalid();
}

CefV8Value::CefV8Value(std::unique_ptr<CefV8ValueData> data) : m_data(std::move(data)) {}
CefV8Value::~CefV8Value() = default;

bool CefV8Value::IsValid() {
    return m_data->valid;
}
bool CefV8Value::IsUndefined() {
    return false;
}
bool CefV8Value::IsNull() {
    return false;
}
bool CefV8Value::IsBool() {
    return false;
}
bool CefV8Value::IsInt() {
    return false;
}
bool CefV8Value::IsUInt() {
    return false;
}
bool CefV8Value::IsDouble() {
    return false;
}
bool CefV8Value::IsDate() {
    return false;
}
bool CefV8Value::IsString() {
    return false;
}
bool CefV8Value::IsObject() {
    return false;
}
bool CefV8Value::IsArray() {
    return false;
}
bool CefV8Value::IsArrayBuffer() {
    return false;
}
bool CefV8Value::IsFunction() {
    return false;
}
bool CefV8Value::IsSame(CefRefPtr<CefV8Value> that) {
    return that.get() == this;
}
bool CefV8Value::GetBoolValue() {
    return false;
}
int32_t CefV8Value::GetIntValue() {
    return 0;
}
uint32_t CefV8Value::GetUIntValue() {
    return 0;
}
double CefV8Value::GetDoubleValue() {
    return 0;
}
CefString CefV8Value::GetStringValue() {
    return CefString();
}
bool CefV8Value::HasValue(const CefString &) {
    return false;
}
bool CefV8Value::HasValue(int) {
    return false;
}
bool CefV8Value::DeleteValue(const CefString &) {
    return false;
}
bool CefV8Value::DeleteValue(int) {
    return false;
}
CefRefPtr<CefV8Value> CefV8Value::GetValue(const CefString &) {
    return nullptr;
}
CefRefPtr<CefV8Value> CefV8Value::GetValue(int) {
    return nullptr;
}
bool CefV8Value::SetValue(const CefString &, CefRefPtr<CefV8Value>, PropertyAttribute) {
    return false;
}
bool CefV8Value::SetValue(int, CefRefPtr<CefV8Value>) {
    return false;
}
bool CefV8Value::GetKeys(std::vector<CefString> &keys) {
    keys.clear();
    return false;
}
int CefV8Value::GetArrayLength() {
    return 0;
}
CefString CefV8Value::GetFunctionName() {
    return CefString();
}
CefRefPtr<CefV8Handler> CefV8Value::GetFunctionHandler() {
    return nullptr;
}
CefRefPtr<CefV8Value> CefV8Value::ExecuteFunction(CefRefPtr<CefV8Value>, const CefV8ValueList &) {
    return nullptr;
}
CefRefPtr<CefV8Value> CefV8Value::ExecuteFunctionWithContext(CefRefPtr<CefV8Context>, CefRefPtr<CefV8Value>,
                                                             const CefV8ValueList &) {
    return nullptr;
}
bool CefV8Value::HasException() {
    return false;
}
CefRefPtr<CefV8Exception> CefV8Value::GetException() {
    return nullptr;
}
bool CefV8Value::ClearException() {
    return false;
}
