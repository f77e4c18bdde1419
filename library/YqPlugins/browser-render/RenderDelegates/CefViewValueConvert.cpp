/*
 * Converts values both ways between page scripts and process messages. Script values go through
 * ScriptConverter, whose one counter is shared by every argument of a ScriptArgumentsToList call,
 * so the value budget covers the whole call. Message values go through ToScript, which only depth
 * bounds. Both walk containers recursively, adding one to depth per level, and turn what they
 * cannot carry into null.
 */
#include "CefViewValueConvert.h"

namespace CefViewValueConvert {

namespace {

// Script to message, with the value budget shared by one whole call.
class ScriptConverter {
public:
    // Each value that passes the first check counts one, null and undefined included, whether or
    // not anything is stored for it; a container counts once for itself before its members.
    CefRefPtr<CefValue> Convert(const CefRefPtr<CefV8Value> &value, int depth) {
        CefRefPtr<CefValue> result = CefValue::Create(); // null
        if (!value || depth > kMaxConvertDepth || m_used >= kMaxConvertValues) {
            return result;
        }
        ++m_used;
        if (value->IsNull() || value->IsUndefined()) {
            return result;
        }
        if (value->IsBool()) {
            result->SetBool(value->GetBoolValue());
        } else if (value->IsInt()) {
            result->SetInt(value->GetIntValue());
        } else if (value->IsUInt() || value->IsDouble()) {
            // Unsigned values go through double, so one above the int range keeps its number
            // instead of wrapping; those that fit an int were already taken as int above.
            result->SetDouble(value->GetDoubleValue());
        } else if (value->IsString()) {
            result->SetString(value->GetStringValue());
        } else if (value->IsArrayBuffer() || value->IsDate()) {
            // null
        } else if (depth >= kMaxConvertDepth) {
            // A container here would hold values past the limit: null.
        } else if (value->IsArray()) {
            result->SetList(ConvertArray(value, depth));
        } else if (value->IsObject()) {
            result->SetDictionary(ConvertObject(value, depth));
        }
        return result;
    }

private:
    CefRefPtr<CefListValue> ConvertArray(const CefRefPtr<CefV8Value> &array, int depth) {
        CefRefPtr<CefListValue> list = CefListValue::Create();
        const int length = array->GetArrayLength();
        // The budget ends the loop early and leaves a short list: an array of two million holes
        // counts 1 for itself, then 999,999 undefined members, so the list holds 999,999 nulls.
        for (int i = 0; i < length && m_used < kMaxConvertValues; ++i) {
            list->SetValue(size_t(i), Convert(array->GetValue(i), depth + 1));
        }
        return list;
    }

    CefRefPtr<CefDictionaryValue> ConvertObject(const CefRefPtr<CefV8Value> &object, int depth) {
        CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
        std::vector<CefString> keys;
        object->GetKeys(keys);
        for (const CefString &key : keys) {
            if (m_used >= kMaxConvertValues) {
                break;
            }
            dictionary->SetValue(key, Convert(object->GetValue(key), depth + 1));
        }
        return dictionary;
    }

    size_t m_used = 0;
};

// Unlike the script side, nothing counts values here and only depth limits the walk; a missing
// value gives null while an invalid one gives undefined.
CefRefPtr<CefV8Value> ToScript(const CefRefPtr<CefValue> &value, int depth) {
    if (!value || depth > kMaxConvertDepth) {
        return CefV8Value::CreateNull();
    }
    switch (value->GetType()) {
    case VTYPE_INVALID:
        return CefV8Value::CreateUndefined();
    case VTYPE_BOOL:
        return CefV8Value::CreateBool(value->GetBool());
    case VTYPE_INT:
        return CefV8Value::CreateInt(value->GetInt());
    case VTYPE_DOUBLE:
        return CefV8Value::CreateDouble(value->GetDouble());
    case VTYPE_STRING:
        return CefV8Value::CreateString(value->GetString());
    case VTYPE_DICTIONARY: {
        if (depth >= kMaxConvertDepth) {
            return CefV8Value::CreateNull();
        }
        const CefRefPtr<CefDictionaryValue> dictionary = value->GetDictionary();
        CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr, nullptr);
        CefDictionaryValue::KeyList keys;
        dictionary->GetKeys(keys);
        for (const CefString &key : keys) {
            object->SetValue(key, ToScript(dictionary->GetValue(key), depth + 1), V8_PROPERTY_ATTRIBUTE_NONE);
        }
        return object;
    }
    case VTYPE_LIST: {
        if (depth >= kMaxConvertDepth) {
            return CefV8Value::CreateNull();
        }
        const CefRefPtr<CefListValue> list = value->GetList();
        // The array is made at its final length, then filled index by index.
        CefRefPtr<CefV8Value> array = CefV8Value::CreateArray(int(list->GetSize()));
        for (size_t i = 0; i < list->GetSize(); ++i) {
            array->SetValue(int(i), ToScript(list->GetValue(i), depth + 1));
        }
        return array;
    }
    default: // null, binary
        return CefV8Value::CreateNull();
    }
}

} // namespace

// One converter serves all arguments, so a budget used up by an earlier argument leaves the later
// ones null, while each still gets its own index.
void ScriptArgumentsToList(const CefV8ValueList &arguments, const CefRefPtr<CefListValue> &list) {
    ScriptConverter converter;
    for (size_t i = 0; i < arguments.size(); ++i) {
        list->SetValue(i, converter.Convert(arguments[i], 1));
    }
}

CefRefPtr<CefV8Value> MessageToScript(const CefRefPtr<CefValue> &value) {
    return ToScript(value, 1);
}

} // namespace CefViewValueConvert
