// A program with one thread of Qt's besides its main thread, run by
// YqHandOff_test under ThreadSanitizer. Modes:
//   counter    both threads add to one plain counter, nothing orders them: a race
//   text       the thread emits a string to a slot on the main thread (queued)
//   posted     the thread writes a field, marks the post and emits a number;
//              the slot on the main thread reads the field
//   elsewhere  the thread adds to the counter, marks a post to an object on a
//              third thread (a QThread's event loop) and emits to it; once a
//              relaxed flag shows the post done, a queued call of the main
//              thread's own reads the counter: a race, as nothing orders the
//              main thread after a post to another thread
//   widget     the thread adds to the counter, then a widget on the X server
//              (xcb) adds to it when it paints: a race
//   dropped    the thread emits a number to a functor (CrossThreadSlot) on the
//              main thread, then stays inside a second signal of its own until
//              the main thread, once the functor ran, has disconnected it: Qt
//              then destroys the functor on the thread, with what it holds
// Exit code 0 when the main thread saw what the thread handed over. The end
// of a hand-off run is marked as well: the main thread's wait for the thread
// is as invisible to the sanitizer as the queue.
#include "YqHandOff.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int kRounds = 1000;
constexpr int kQuitBoundMs = 60000;

class Worker : public QThread {
    Q_OBJECT
public:
    explicit Worker(std::string mode) : m_mode(std::move(mode)) {}

    int counter = 0;
    std::string field;
    // The object the thread's marked post goes to.
    const QObject *target = nullptr;
    // Relaxed on purpose: seen by the sanitizer as no ordering at all.
    std::atomic<bool> posted{false};
    std::atomic<bool> holding{false};
    std::atomic<bool> letGo{false};

signals:
    void sigText(const std::string &text);
    void sigNumber(int number);
    void sigHold();

protected:
    void run() override {
        if (m_mode == "counter" || m_mode == "widget") {
            for (int i = 0; i < kRounds; ++i) {
                ++counter;
            }
            return;
        }
        if (m_mode == "elsewhere") {
            ++counter;
            YQ_HANDOFF_POST(target);
            emit sigNumber(1);
            posted.store(true, std::memory_order_relaxed);
        } else if (m_mode == "dropped") {
            emit sigNumber(1);
            // Connected directly: the emission lasts until the main thread lets go.
            emit sigHold();
        } else if (m_mode == "text") {
            emit sigText(std::string(64, 't'));
        } else {
            field.assign(64, 'f');
            YQ_HANDOFF_POST(target);
            emit sigNumber(static_cast<int>(field.size()));
        }
        // What the emission read of this object stays behind the main
        // thread's wait, which the sanitizer does not see either.
        YQ_HANDOFF_RELEASE(this);
    }

private:
    const std::string m_mode;
};

// Adds to the counter each time the X server's expose makes it paint.
class PaintedWidget : public QWidget {
public:
    explicit PaintedWidget(int &counter) : m_counter(counter) {}

protected:
    void paintEvent(QPaintEvent *) override {
        ++m_counter;
        QCoreApplication::quit();
    }

private:
    int &m_counter;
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
    worker.target = &receiver;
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

// Until the flag is set or the bound is over; relaxed, so no ordering.
bool SpinUntil(const std::atomic<bool> &flag) {
    const QDeadlineTimer bound(kQuitBoundMs);
    while (!flag.load(std::memory_order_relaxed)) {
        if (bound.hasExpired()) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

int ReadCounterOnMainThread(const Worker &worker) {
    return worker.counter;
}

int ReadCounterInOwnQueuedCall(QCoreApplication &app, const Worker &worker) {
    int seen = 0;
    QObject receiver;
    QMetaObject::invokeMethod(
        &receiver,
        [&] {
            seen = ReadCounterOnMainThread(worker);
            app.quit();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(kQuitBoundMs, &app, [&] { app.exit(2); });
    const int code = app.exec();
    return code != 0 ? code : (seen == 1 ? 0 : 1);
}

int RunElsewhere(QCoreApplication &app, Worker &worker) {
    QThread loop;
    QObject onLoop;
    onLoop.moveToThread(&loop);
    QObject::connect(&worker, &Worker::sigNumber, &onLoop, [](int) {});
    loop.start();
    worker.target = &onLoop;
    worker.start();
    const int code = SpinUntil(worker.posted) ? ReadCounterInOwnQueuedCall(app, worker) : 2;
    worker.wait();
    YQ_HANDOFF_ACQUIRE(&worker);
    loop.quit();
    loop.wait();
    return code;
}

int RunDropped(QCoreApplication &app, Worker &worker) {
    QObject receiver;
    int seen = 0;
    auto held = std::make_shared<int>(0);
    const QMetaObject::Connection slot =
        QObject::connect(&worker, &Worker::sigNumber, &receiver, yqhandoff::CrossThreadSlot([&seen, held](int number) {
            *held += number;
            seen = *held;
            QCoreApplication::quit();
        }));
    held.reset();
    QObject::connect(
        &worker, &Worker::sigHold, &worker,
        [&worker] {
            worker.holding.store(true, std::memory_order_relaxed);
            SpinUntil(worker.letGo);
        },
        Qt::DirectConnection);
    QTimer::singleShot(kQuitBoundMs, &app, [&] { app.exit(2); });
    worker.start();
    int code = app.exec();
    // The thread is inside an emission on the same sender, so Qt keeps the
    // disconnected functor until that emission ends, and drops it there.
    if (code == 0 && !SpinUntil(worker.holding)) {
        code = 2;
    }
    QObject::disconnect(slot);
    worker.letGo.store(true, std::memory_order_relaxed);
    worker.wait();
    YQ_HANDOFF_ACQUIRE(&worker);
    return code != 0 ? code : (seen == 1 ? 0 : 1);
}

int RunWidget(QCoreApplication &app, Worker &worker) {
    worker.start();
    worker.wait();
    PaintedWidget widget(worker.counter);
    widget.resize(64, 64);
    widget.show();
    QTimer::singleShot(kQuitBoundMs, &app, [&] { app.exit(2); });
    const int code = app.exec();
    return code != 0 ? code : (worker.counter > kRounds ? 0 : 1);
}

std::unique_ptr<QCoreApplication> MakeApp(const std::string &mode, int &argc, char **argv) {
    if (mode != "widget") {
        return std::make_unique<QCoreApplication>(argc, argv);
    }
    // The widget paints when the X server exposes its window, which the
    // xcb plug-in's own thread reads and its event source delivers.
    qputenv("QT_QPA_PLATFORM", "xcb");
    return std::make_unique<QApplication>(argc, argv);
}

int Run(QCoreApplication &app, const std::string &mode, Worker &worker) {
    if (mode == "counter") {
        return RunCounter(worker);
    }
    if (mode == "elsewhere") {
        return RunElsewhere(app, worker);
    }
    if (mode == "widget") {
        return RunWidget(app, worker);
    }
    if (mode == "dropped") {
        return RunDropped(app, worker);
    }
    return RunHandOff(app, worker);
}

} // namespace

int main(int argc, char **argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "counter" && mode != "text" && mode != "posted" && mode != "elsewhere" && mode != "widget" &&
        mode != "dropped") {
        std::fprintf(stderr, "usage: %s counter|text|posted|elsewhere|widget|dropped\n", argv[0]);
        return 3;
    }
    const std::unique_ptr<QCoreApplication> app = MakeApp(mode, argc, argv);
    yqhandoff::RegisterMetaType<std::string>("std::string");
    Worker worker(mode);
    return Run(*app, mode, worker);
}

#include "HandOffChild.moc"
