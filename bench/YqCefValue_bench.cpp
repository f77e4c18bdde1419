// A WebCallback-sized value on its way to a page and back: QVariant to
// engine value, the process-message wire form both ways, and back to
// QVariant; against the same QVariant through QDataStream write and read.
// Two values: a 1 MiB string, and a nested QVariantMap of 10 000 entries.
#include "BrowserValueCodec.h"
#include "YqCefValueConvert.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDataStream>
#include <QVariantList>
#include <QVariantMap>

namespace {

QVariant BigString() {
    return QVariant(QString(1024 * 1024, QChar('x')));
}

// 100 maps of 100 entries: ints, doubles, short texts and small lists.
QVariant NestedMap() {
    QVariantMap outer;
    for (int i = 0; i < 100; ++i) {
        QVariantMap inner;
        for (int j = 0; j < 100; ++j) {
            const QString key = QString("k%1").arg(j, 3, 10, QChar('0'));
            switch (j % 4) {
            case 0:
                inner.insert(key, i * j);
                break;
            case 1:
                inner.insert(key, i + j / 8.0);
                break;
            case 2:
                inner.insert(key, QString("value %1/%2").arg(i).arg(j));
                break;
            default:
                inner.insert(key, QVariantList{i, j, true});
            }
        }
        outer.insert(QString("room%1").arg(i), inner);
    }
    return outer;
}

const QVariant &Value(int which) {
    static const QVariant big = BigString();
    static const QVariant nested = NestedMap();
    return which == 0 ? big : nested;
}

void EngineRoundTrip(benchmark::State &state) {
    const QVariant &source = Value(int(state.range(0)));
    for (auto _ : state) {
        CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("YqCefClientBrowser.TriggerEvent");
        CefRefPtr<CefValue> value = CefValue::Create();
        QVariantToCefValue(value, &source);
        message->GetArgumentList()->SetValue(0, value);
        std::string frame;
        browser_codec::EncodeMessage(message, frame);
        CefRefPtr<CefProcessMessage> decoded;
        browser_codec::DecodeMessage(std::string_view(frame).substr(4), decoded);
        QVariant back;
        CefValueToQVariant(&back, decoded->GetArgumentList()->GetValue(0));
        benchmark::DoNotOptimize(back);
    }
}

void DataStreamRoundTrip(benchmark::State &state) {
    const QVariant &source = Value(int(state.range(0)));
    for (auto _ : state) {
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << source;
        }
        QDataStream in(bytes);
        QVariant back;
        in >> back;
        benchmark::DoNotOptimize(back);
    }
}

} // namespace

// Argument 0: the 1 MiB string; 1: the map of 10 000 entries.
BENCHMARK(EngineRoundTrip)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DataStreamRoundTrip)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
