// Script contexts and values of the render process, over QJSEngine.
#include "V8Data.h"

#include <QJSEngine>
#include <QVariant>

#include <vector>

namespace browser_engine {

namespace {

// A function-local static built on first use. Push, Pop and CurrentContext all go through it, so
// Enter/Exit and ContextScope nest last-in, first-out.
std::vector<std::shared_ptr<CefV8ContextData>> &ContextStack() {
    static std::vector<std::shared_ptr<CefV8ContextData>> stack; // render process main thread only
    return stack;
}

// Has no context and valid stays false, so every Is* test answers false, every Get* gives its zero
// value and GetValue gives nullptr.
CefRefPtr<CefV8Value> InvalidValue() {
    return new CefV8Value(std::unique_ptr<CefV8ValueData>(new CefV8ValueData()));
}

// A new value in the current context; invalid outside every context.
CefRefPtr<CefV8Value> MakeValue(const std::function<QJSValue(QJSEngine &)> &make) {
    // The innermost entered context decides where the value lives; a released context is treated
    // like no context at all.
    const std::shared_ptr<CefV8ContextData> context = CurrentContext();
    if (!context || !context->valid) {
        return InvalidValue();
    }
    return WrapValue(context, make(*context->engine));
}

QJSValue Helper(const std::shared_ptr<CefV8ContextData> &context, const char *name) {
    return context->helpers.property(QString::fromLatin1(name));
}

// For an Error object the message property is the text; anything else thrown becomes its string
// form. A missing lineNumber reads as 0 through toInt.
CefRefPtr<CefV8Exception> ExceptionOf(const QJSValue &error) {
    const QString message = error.isError() ? error.property(QStringLiteral("message")).toString() : error.toString();
    return new CefV8Exception(FromQString(message), FromQString(error.property(QStringLiteral("fileName")).toString()),
                              error.property(QStringLiteral("lineNumber")).toInt());
}

} // namespace

void PushContext(const std::shared_ptr<CefV8ContextData> &context) {
    ContextStack().push_back(context);
}

// Popping an empty stack does nothing.
void PopContext() {
    if (!ContextStack().empty()) {
        ContextStack().pop_back();
    }
}

// The top entry is returned even if that context has since been released, so callers still check
// valid.
std::shared_ptr<CefV8ContextData> CurrentContext() {
    return ContextStack().empty() ? nullptr : ContextStack().back();
}

// Each registered wrapper is detached: it drops its QJSValue, turns invalid and forgets the
// context, so its destructor no longer touches the set cleared here. Clearing functions makes
// CallHandler return undefined for every id. The engine pointer is left set; later code checks
// valid before using it.
void ReleaseContext(const std::shared_ptr<CefV8ContextData> &context) {
    context->valid = false;
    for (CefV8ValueData *value : context->values) {
        value->value = QJSValue();
        value->valid = false;
        value->context.reset();
    }
    context->values.clear();
    context->functions.clear();
    context->helpers = QJSValue();
    context->nativeValue = QJSValue();
}

// Without a valid context the wrapper is still made but stays invalid and unregistered. Otherwise
// its address goes into context->values, so ReleaseContext can reach it; moving the unique_ptr
// into CefV8Value keeps that address.
CefRefPtr<CefV8Value> WrapValue(const std::shared_ptr<CefV8ContextData> &context, const QJSValue &value) {
    std::unique_ptr<CefV8ValueData> data(new CefV8ValueData());
    if (context && context->valid) {
        data->context = context;
        data->value = value;
        data->valid = true;
        context->values.insert(data.get());
    }
    return new CefV8Value(std::move(data));
}

// Both sides hold UTF-16 code units, so the buffer is reinterpreted without conversion.
QString ToQString(const CefString &text) {
    const std::u16string &utf16 = text.ToString16();
    return QString(reinterpret_cast<const QChar *>(utf16.data()), int(utf16.size()));
}

CefString FromQString(const QString &text) {
    return CefString(std::u16string(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size())));
}

QJSValue CallHandler(const std::shared_ptr<CefV8ContextData> &context, int id, const QJSValue &self,
                     const QJSValue &arguments) {
    const auto found = context->functions.find(id);
    // An unknown id or a released context makes the page call yield undefined without an error.
    if (!context->valid || found == context->functions.end()) {
        return QJSValue();
    }
    const CefV8ContextData::Function function = found->second; // the handler may drop the entry
    CefV8ValueList list;
    // arguments is read as an array-like: its length bounds the loop and each element is wrapped,
    // so a length of 3 gives three CefV8Value arguments.
    const int length = arguments.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < length; ++i) {
        list.push_back(WrapValue(context, arguments.property(quint32(i))));
    }
    CefRefPtr<CefV8Value> retval;
    CefString exception;
    {
        // The context is entered only around Execute, so values the handler creates land in this
        // context; the scope pops it again afterwards.
        const ContextScope scope(context);
        function.handler->Execute(function.name, WrapValue(context, self), list, retval, exception);
    }
    if (!exception.empty()) {
        // The handler may have released the context; the engine is then left alone and the page
        // call just yields undefined.
        if (context->valid) {
            context->engine->throwError(ToQString(exception));
        }
        return QJSValue();
    }
    // A null or invalid retval gives undefined.
    if (retval && retval->IsValid()) {
        return retval->Data().value;
    }
    return QJSValue();
}

} // namespace browser_engine

using namespace browser_engine;

// A wrapper that is still registered removes itself. After ReleaseContext its context was reset,
// so lock() fails and the already-cleared set is not touched.
CefV8ValueData::~CefV8ValueData() {
    if (const std::shared_ptr<CefV8ContextData> owner = context.lock()) {
        owner->values.erase(this);
    }
}

// Each call wraps the same shared data in a new object, so contexts are compared with IsSame, not
// by pointer.
CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
    const std::shared_ptr<CefV8ContextData> context = CurrentContext();
    return context ? new CefV8Context(context) : nullptr;
}

// The entered context and the current one are the same stack top here.
CefRefPtr<CefV8Context> CefV8Context::GetEnteredContext() {
    return GetCurrentContext();
}

bool CefV8Context::InContext() {
    return CurrentContext() != nullptr;
}

CefV8Context::CefV8Context(std::shared_ptr<CefV8ContextData> data) : m_data(std::move(data)) {}

CefV8Context::~CefV8Context() = default;

// A wrapper without data, or with data released since, reads as invalid.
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
    if (!IsValid()) {
        return InvalidValue();
    }
    return WrapValue(m_data, m_data->engine->globalObject());
}

// Every successful Enter needs an Exit while this context is still the innermost.
bool CefV8Context::Enter() {
    if (!IsValid()) {
        return false;
    }
    PushContext(m_data);
    return true;
}

// An Exit out of order returns false and leaves the stack as it was.
bool CefV8Context::Exit() {
    if (CurrentContext() != m_data) {
        return false;
    }
    PopContext();
    return true;
}

bool CefV8Context::IsSame(CefRefPtr<CefV8Context> that) {
    return that && that->m_data == m_data;
}

bool CefV8Context::Eval(const CefString &code, const CefString &scriptUrl, int startLine, CefRefPtr<CefV8Value> &retval,
                        CefRefPtr<CefV8Exception> &exception) {
    (void)scriptUrl;
    (void)startLine;
    // Both outputs are reset first, so no failure path leaves results from an earlier call.
    retval = nullptr;
    exception = nullptr;
    if (!IsValid()) {
        return false;
    }
    QJSValue outcome;
    {
        const ContextScope scope(m_data);
        // The evalCode helper's result is read as an object with ok and either v, the value, or e,
        // the thrown error.
        outcome = Helper(m_data, "evalCode").call({QJSValue(ToQString(code))});
    }
    // The evaluated code may have released this context; then false comes back with no exception
    // and nothing is wrapped.
    if (!m_data->valid) {
        return false;
    }
    if (!outcome.property(QStringLiteral("ok")).toBool()) {
        exception = ExceptionOf(outcome.property(QStringLiteral("e")));
        return false;
    }
    retval = WrapValue(m_data, outcome.property(QStringLiteral("v")));
    return true;
}

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() {
    return MakeValue([](QJSEngine &) { return QJSValue(QJSValue::UndefinedValue); });
}

CefRefPtr<CefV8Value> CefV8Value::CreateNull() {
    return MakeValue([](QJSEngine &) { return QJSValue(QJSValue::NullValue); });
}

CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) {
    return MakeValue([value](QJSEngine &) { return QJSValue(value); });
}

CefRefPtr<CefV8Value> CefV8Value::CreateInt(int32_t value) {
    return MakeValue([value](QJSEngine &) { return QJSValue(int(value)); });
}

CefRefPtr<CefV8Value> CefV8Value::CreateUInt(uint32_t value) {
    return MakeValue([value](QJSEngine &) { return QJSValue(uint(value)); });
}

CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value) {
    return MakeValue([value](QJSEngine &) { return QJSValue(value); });
}

CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString &value) {
    // The lambda captures value by reference; this is sound because MakeValue calls it before
    // returning.
    return MakeValue([&value](QJSEngine &) { return QJSValue(ToQString(value)); });
}

CefRefPtr<CefV8Value> CefV8Value::CreateObject(CefRefPtr<CefV8Accessor> accessor,
                                               CefRefPtr<CefV8Interceptor> interceptor) {
    (void)accessor; // properties are plain: no accessor or interceptor is called
    (void)interceptor;
    return MakeValue([](QJSEngine &engine) { return engine.newObject(); });
}

CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
    // A negative length is clamped, so CreateArray(-5) gives an empty array.
    return MakeValue([length](QJSEngine &engine) { return engine.newArray(uint(std::max(0, length))); });
}

CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString &name, CefRefPtr<CefV8Handler> handler) {
    const std::shared_ptr<CefV8ContextData> context = CurrentContext();
    // A null handler gives an invalid value and registers nothing.
    if (!context || !context->valid || !handler) {
        return InvalidValue();
    }
    // Ids count up from 1 per context and are not reset when functions is cleared. The
    // makeFunction helper builds the page function from the id and name.
    const int id = context->nextFunction++;
    context->functions[id] = {name, handler};
    return WrapValue(context, Helper(context, "makeFunction").call({QJSValue(id), QJSValue(ToQString(name))}));
}

CefV8Value::CefV8Value(std::unique_ptr<CefV8ValueData> data) : m_data(std::move(data)) {}

CefV8Value::~CefV8Value() = default;

bool CefV8Value::IsValid() {
    return m_data->valid;
}

bool CefV8Value::IsUndefined() {
    return m_data->valid && m_data->value.isUndefined();
}

bool CefV8Value::IsNull() {
    return m_data->valid && m_data->value.isNull();
}

bool CefV8Value::IsBool() {
    return m_data->valid && m_data->value.isBool();
}

bool CefV8Value::IsInt() {
    return m_data->valid && m_data->value.isNumber() && m_data->value.toVariant().type() == QVariant::Int;
}

bool CefV8Value::IsUInt() {
    if (!m_data->valid || !m_data->value.isNumber()) {
        return false;
    }
    const double number = m_data->value.toNumber();
    // The range check comes before the cast. 7 passes, 7.5 fails because it truncates to 7, and -1
    // fails the range check.
    return number >= 0 && number <= 4294967295.0 && number == double(uint32_t(number));
}

// Any number counts, integral or not, so IsInt and IsDouble can both be true.
bool CefV8Value::IsDouble() {
    return m_data->valid && m_data->value.isNumber();
}

bool CefV8Value::IsDate() {
    return m_data->valid && m_data->value.isDate();
}

bool CefV8Value::IsString() {
    return m_data->valid && m_data->value.isString();
}

bool CefV8Value::IsObject() {
    return m_data->valid && m_data->value.isObject();
}

bool CefV8Value::IsArray() {
    return m_data->valid && m_data->value.isArray();
}

// The context is locked first because the test runs in script through the isArrayBuffer helper.
bool CefV8Value::IsArrayBuffer() {
    const std::shared_ptr<CefV8ContextData> context = m_data->context.lock();
    return m_data->valid && context && m_data->value.isObject() &&
           Helper(context, "isArrayBuffer").call({m_data->value}).toBool();
}

bool CefV8Value::IsFunction() {
    return m_data->valid && m_data->value.isCallable();
}

bool CefV8Value::IsSame(CefRefPtr<CefV8Value> that) {
    // Strict equality: two wrappers of one object match, and so do equal primitives such as 1 and
    // 1; NaN never matches.
    return that && m_data->valid && that->m_data->valid && m_data->value.strictlyEquals(that->m_data->value);
}

bool CefV8Value::GetBoolValue() {
    // An invalid value is false; otherwise script truthiness applies, so an empty string gives
    // false.
    return m_data->valid && m_data->value.toBool();
}

int32_t CefV8Value::GetIntValue() {
    return m_data->valid ? m_data->value.toInt() : 0;
}

uint32_t CefV8Value::GetUIntValue() {
    return m_data->valid ? m_data->value.toUInt() : 0;
}

double CefV8Value::GetDoubleValue() {
    return m_data->valid ? m_data->value.toNumber() : 0;
}

CefString CefV8Value::GetStringValue() {
    // Only a real string gives text; a number is not converted and yields an empty CefString.
    return m_data->valid && m_data->value.isString() ? FromQString(m_data->value.toString()) : CefString();
}

bool CefV8Value::HasValue(const CefString &key) {
    return IsObject() && m_data->value.hasProperty(ToQString(key));
}

bool CefV8Value::HasValue(int index) {
    // Index keys are looked up by their decimal string, which is how script names array elements.
    return IsObject() && index >= 0 && m_data->value.hasProperty(QString::number(index));
}

bool CefV8Value::DeleteValue(const CefString &key) {
    return IsObject() && m_data->value.deleteProperty(ToQString(key));
}

bool CefV8Value::DeleteValue(int index) {
    return IsObject() && index >= 0 && m_data->value.deleteProperty(QString::number(index));
}

// nullptr means the receiver is no object. A missing property wraps undefined, and a context gone
// since wraps an invalid value.
CefRefPtr<CefV8Value> CefV8Value::GetValue(const CefString &key) {
    if (!IsObject()) {
        return nullptr;
    }
    return WrapValue(m_data->context.lock(), m_data->value.property(ToQString(key)));
}

CefRefPtr<CefV8Value> CefV8Value::GetValue(int index) {
    if (!IsObject() || index < 0) {
        return nullptr;
    }
    return WrapValue(m_data->context.lock(), m_data->value.property(quint32(index)));
}

bool CefV8Value::SetValue(const CefString &key, CefRefPtr<CefV8Value> value, PropertyAttribute attribute) {
    const std::shared_ptr<CefV8ContextData> context = m_data->context.lock();
    // The live context is required even for a plain assignment.
    if (!IsObject() || !value || !value->IsValid() || !context) {
        return false;
    }
    if (attribute == V8_PROPERTY_ATTRIBUTE_NONE) {
        m_data->value.setProperty(ToQString(key), value->m_data->value);
        return true;
    }
    // Any attribute flag goes through the define helper with three booleans. READONLY|DONTENUM,
    // for example, passes true, true, false; the helper's result is returned.
    const QJSValue outcome = Helper(context, "define")
                                 .call({m_data->value, QJSValue(ToQString(key)), value->m_data->value,
                                        QJSValue((attribute & V8_PROPERTY_ATTRIBUTE_READONLY) != 0),
                                        QJSValue((attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM) != 0),
                                        QJSValue((attribute & V8_PROPERTY_ATTRIBUTE_DONTDELETE) != 0)});
    return outcome.toBool();
}

bool CefV8Value::SetValue(int index, CefRefPtr<CefV8Value> value) {
    if (!IsObject() || index < 0 || !value || !value->IsValid()) {
        return false;
    }
    m_data->value.setProperty(quint32(index), value->m_data->value);
    return true;
}

bool CefV8Value::GetKeys(std::vector<CefString> &keys) {
    // keys is emptied first, so a failed call leaves an empty list. The names come from the keys
    // helper as an array-like read up to its length.
    keys.clear();
    const std::shared_ptr<CefV8ContextData> context = m_data->context.lock();
    if (!IsObject() || !context) {
        return false;
    }
    const QJSValue names = Helper(context, "keys").call({m_data->value});
    const int length = names.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < length; ++i) {
        keys.push_back(FromQString(names.property(quint32(i)).toString()));
    }
    return true;
}

int CefV8Value::GetArrayLength() {
    // Non-arrays report 0. The script length property is used, so a sparse [ , , 5] reports 3.
    return IsArray() ? m_data->value.property(QStringLiteral("length")).toInt() : 0;
}

CefString CefV8Value::GetFunctionName() {
    return IsFunction() ? FromQString(m_data->value.property(QStringLiteral("name")).toString()) : CefString();
}

CefRefPtr<CefV8Handler> CefV8Value::GetFunctionHandler() {
    return nullptr; // handlers stay with their context
}

// Runs in the context the function value was made in; a wrapper whose context is gone returns
// nullptr.
CefRefPtr<CefV8Value> CefV8Value::ExecuteFunction(CefRefPtr<CefV8Value> object, const CefV8ValueList &arguments) {
    const std::shared_ptr<CefV8ContextData> context = m_data->context.lock();
    if (!IsFunction() || !context) {
        return nullptr;
    }
    return ExecuteFunctionWithContext(new CefV8Context(context), object, arguments);
}

CefRefPtr<CefV8Value> CefV8Value::ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                             CefRefPtr<CefV8Value> object,
                                                             const CefV8ValueList &arguments) {
    // Cleared first, so HasException reflects only this call.
    m_data->exception = nullptr;
    if (!IsFunction() || !context || !context->IsValid()) {
        return nullptr;
    }
    const std::shared_ptr<CefV8ContextData> data = context->Data();
    QJSValue list = data->engine->newArray(uint(arguments.size()));
    for (size_t i = 0; i < arguments.size(); ++i) {
        // A null or invalid argument is passed as undefined, so the script still sees the full
        // argument count.
        const bool usable = arguments[i] && arguments[i]->IsValid();
        list.setProperty(quint32(i), usable ? arguments[i]->m_data->value : QJSValue(QJSValue::UndefinedValue));
    }
    const QJSValue self = object && object->IsValid() ? object->m_data->value : QJSValue(QJSValue::UndefinedValue);
    QJSValue outcome;
    {
        const ContextScope scope(data);
        // The call helper answers in the same ok/v/e shape as evalCode, so a throw in the function
        // becomes the stored exception.
        outcome = Helper(data, "call").call({m_data->value, self, list});
    }
    // The function may have released its own context; then the result is dropped.
    if (!data->valid) {
        return nullptr;
    }
    if (!outcome.property(QStringLiteral("ok")).toBool()) {
        m_data->exception = ExceptionOf(outcome.property(QStringLiteral("e")));
        return nullptr;
    }
    return WrapValue(data, outcome.property(QStringLiteral("v")));
}

bool CefV8Value::HasException() {
    return m_data->exception != nullptr;
}

CefRefPtr<CefV8Exception> CefV8Value::GetException() {
    return m_data->exception;
}

bool CefV8Value::ClearException() {
    m_data->exception = nullptr;
    return true;
}
