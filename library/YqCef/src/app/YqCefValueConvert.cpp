/*
 * Converts values between the engine's value tree and QVariant in both directions, recursing into
 * dictionaries and lists. The public entry points start at depth 0, and each container level adds
 * one. Text passes straight between the two UTF-16 forms.
 */
#include "YqCefValueConvert.h"

#include <QByteArray>
#include <QDebug>
#include <QMessageLogger>
#include <QVariantList>
#include <QVariantMap>

namespace {

// Engine text up to its first NUL.
QString ToQString(const CefString &text) {
    const std::u16string &utf16 = text.ToString16();
    // Engine text is cut at its first NUL: u"ab\0c" becomes "ab".
    const size_t end = utf16.find(u'\0');
    const size_t length = end == std::u16string::npos ? utf16.size() : end;
    // fromUtf16 takes a leading byte order mark off (and swaps the text
    // after a reversed one); any other text it copies as it is, which the
    // plain copy does without looking at every character.
    if (length > 0 && (utf16[0] == 0xFEFF || utf16[0] == 0xFFFE)) {
        return QString::fromUtf16(utf16.data(), int(length));
    }
    // QChar and char16_t are both 16-bit code units, so the buffer is reused as QChar data.
    return QString(reinterpret_cast<const QChar *>(utf16.data()), int(length));
}

// The same text as going through UTF-8, without the round trip.
CefString ToCefString(const QString &text) {
    // text.size() counts UTF-16 units, so a NUL inside a QString is kept in this direction.
    return CefString(std::u16string(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size())));
}

void ToQVariant(QVariant &target, const CefValue &source, int depth) {
    // The top value is depth 0. A container nested more than 64 levels down becomes invalid, while
    // the levels above it still convert.
    if (depth > kMaxValueDepth) {
        qWarning("Value nesting too deep");
        target = QVariant();
        return;
    }
    switch (source.GetType()) {
    // The engine's invalid and null values both become an invalid QVariant.
    case VTYPE_INVALID:
    case VTYPE_NULL:
        target = QVariant();
        return;
    case VTYPE_BOOL:
        target = QVariant(source.GetBool());
        return;
    case VTYPE_INT:
        target = QVariant(source.GetInt());
        return;
    case VTYPE_DOUBLE:
        target = QVariant(source.GetDouble());
        return;
    case VTYPE_STRING:
        target = QVariant(ToQString(source.GetString()));
        return;
    case VTYPE_BINARY: {
        const CefRefPtr<CefBinaryValue> binary = source.GetBinary();
        // The buffer is left uninitialised, then GetData fills all of it, starting at offset 0.
        QByteArray bytes(int(binary->GetSize()), Qt::Uninitialized);
        binary->GetData(bytes.data(), size_t(bytes.size()), 0);
        target = QVariant(bytes);
        return;
    }
    case VTYPE_DICTIONARY: {
        // Entries come in ascending key order, and stay so up to their
        // first NUL: each insert lands at the end, where the hint finds it
        // at once. Walked in place: no key list, no lookup a key.
        QVariantMap map;
        const bool listed =
            source.GetDictionary()->ForEachEntry([&map, depth](const CefString &key, const CefValue &value) {
                QVariant element;
                ToQVariant(element, value, depth + 1);
                map.insert(map.constEnd(), ToQString(key), element);
            });
        // Even when the walk fails, the entries read so far are still stored in the map.
        if (!listed) {
            qWarning("Failed to get cef dictionary keys");
        }
        target = QVariant(map);
        return;
    }
    case VTYPE_LIST: {
        const CefRefPtr<CefListValue> list = source.GetList();
        QVariantList elements;
        elements.reserve(int(list->GetSize()));
        for (size_t i = 0; i < list->GetSize(); ++i) {
            QVariant element;
            // Elements are converted in index order, so the QVariantList keeps the engine's order.
            ToQVariant(element, *list->GetValue(i), depth + 1);
            elements.append(element);
        }
        target = QVariant(elements);
        return;
    }
    }
    // Reached only for a type outside the switch. target is then left as it was.
    qWarning().nospace() << "Unsupported CefValueType conversion: " << int(source.GetType());
}

void ToCefValue(CefValue &target, const QVariant &source, int depth) {
    if (depth > kMaxValueDepth) {
        qWarning("Value nesting too deep");
        target.SetNull();
        return;
    }
    switch (source.type()) {
    case QVariant::Invalid:
        target.SetNull();
        return;
    case QVariant::Bool:
        target.SetBool(source.toBool());
        return;
    case QVariant::Int:
    // A Char is sent as its integer code.
    case QVariant::Char:
        target.SetInt(source.toInt());
        return;
    case QVariant::UInt:
    // The engine's integer is an int, so these types go as doubles. For example, UInt 4000000000
    // becomes 4e9. Values above 2^53 lose precision.
    case QVariant::LongLong:
    case QVariant::ULongLong:
    case QVariant::Double:
        target.SetDouble(source.toDouble());
        return;
    case QVariant::Map: {
        const QVariantMap map = source.toMap();
        CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
        dict->Reserve(size_t(map.size()));
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            CefRefPtr<CefValue> element = CefValue::Create();
            ToCefValue(*element, it.value(), depth + 1);
            // QVariantMap keys are unique, so each SetValue adds a new key.
            dict->SetValue(ToCefString(it.key()), element);
        }
        target.SetDictionary(dict);
        return;
    }
    case QVariant::List: {
        const QVariantList elements = source.toList();
        CefRefPtr<CefListValue> list = CefListValue::Create();
        list->Reserve(size_t(elements.size()));
        for (int i = 0; i < elements.size(); ++i) {
            CefRefPtr<CefValue> element = CefValue::Create();
            ToCefValue(*element, elements.at(i), depth + 1);
            // Indices are set from 0 upward, so the list has no gaps.
            list->SetValue(size_t(i), element);
        }
        target.SetList(list);
        return;
    }
    case QVariant::String:
        target.SetString(ToCefString(source.toString()));
        return;
    case QVariant::ByteArray: {
        const QByteArray bytes = source.toByteArray();
        target.SetBinary(CefBinaryValue::Create(bytes.constData(), size_t(bytes.size())));
        return;
    }
    default:
        // Types such as QVariant::Date land here, and target is left unchanged.
        qWarning().nospace() << "Unsupported QVariantType conversion: " << source.type();
    }
}

} // namespace

void CefValueToQVariant(QVariant *target, CefValue *source) {
    // If either pointer is null, only the warning is given and target is not touched.
    if (target == nullptr || source == nullptr) {
        qWarning("Invalid arguments");
        return;
    }
    ToQVariant(*target, *source, 0);
}

void QVariantToCefValue(CefValue *target, const QVariant *source) {
    if (target == nullptr || source == nullptr) {
        qWarning("Invalid arguments");
        return;
    }
    ToCefValue(*target, *source, 0);
}
