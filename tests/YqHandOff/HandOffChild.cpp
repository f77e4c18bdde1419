// A program with one thread of Qt's besides its main thread, run by
// YqHandOff_test under ThreadSanitizer. Modes:
//   counter  both threads add to one plain counter, nothing orders them: a race
//   text     the thread emits a string to a slot on the main thread (queued)
//   posted   the thread writes a field, marks the post and emits a number;
//            the slot on the main thread reads the field
// Exit code 0 when the main thread saw what the thread handed over. The end
// of a hand-off run is marked as well: the main thread's wait for the thread
// is as invisible to the sanitizer as the queue.
#include "YqHandOff.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kRounds = 1000;
constexpr int kQuitBoundMs = 60000;

class Worker : public QThread {
    Q_OBJECT
public:
    explicit Worker(std::string mode) : m_mode(std::move(mode)) {}

    int counter = 0;
    std::string field;

signals:
    void sigText(const std::string &text);
    void sigNumber(int number);

protected:
    void run() override {
        if (m_mode == "counter") {
            for (int i = 0; i < kRounds; ++i) {
                ++counter;
            }
            return;
        }
        if (m_mode == "text") {
            emit sigText(std::string(64, 't'));
        } else {
            field.assign(64, 'f');
            YQ_HANDOFF_POST();
            emit sigNumber(static_cast<int>(field.size()));
        }
        // What the emission read of this object stays behind the main
        // thread's wait, which the sanitizer does not see either.
        YQ_HANDOFF_RELEASE(this);
    }

private:
    const std::string m_mode;
};

int RunCounter(Worker &worker) {
    worker.start();
    for (int i = 0; i < kRounds; ++i) {
        ++worker.counter;
    }
    worker.wait();
    return worker.counter > 0 ? 0 : 1;
}

int RunHandOff(QCoreApplication &app, Worker &worker) {
    std::string seen;
    QObject receiver;
    QObject::connect(&worker, &Worker::sigText, &receiver, [&](const std::string &text) {
        seen = text;
        app.quit();
    });
    QObject::connect(&worker, &Worker::sigNumber, &receiver, [&](int number) {
        seen = worker.field.substr(0, static_cast<size_t>(number));
        app.quit();
    });
    QTimer::singleShot(kQuitBoundMs, &app, [&] { app.exit(2); });
    worker.start();
    const int code = app.exec();
    worker.wait();
    YQ_HANDOFF_ACQUIRE(&worker);
    return code != 0 ? code : (seen.size() == 64 ? 0 : 1);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    yqhandoff::RegisterMetaType<std::string>("std::string");
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "counter" && mode != "text" && mode != "posted") {
        std::fprintf(stderr, "usage: %s counter|text|posted\n", argv[0]);
        return 3;
    }
    Worker worker(mode);
    return mode == "counter" ? RunCounter(worker) : RunHandOff(app, worker);
}

#include "HandOffChild.moc"
