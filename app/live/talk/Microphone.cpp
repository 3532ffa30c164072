#include "Microphone.h"
#include <AL/al.h>
#include <AL/alc.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#include <QDebug>
#include "shell/AppLog.h"

namespace {

std::function<std::unique_ptr<IMicrophone>()>& Factory() {
    static std::function<std::unique_ptr<IMicrophone>()> f;
    return f;
}

constexpr int kRate = 8000;

// A thread that runs a loop until told to stop; stop() joins it, so the loop's sink calls
// have all returned by then.
class Worker {
public:
    ~Worker() { stop(); }
    void run(std::function<void(const std::atomic<bool>&)> loop) {
        stop();
        m_stop = false;
        m_thread = std::thread([this, loop] { loop(m_stop); });
    }
    void stop() {
        m_stop = true;
        m_cv.notify_all();
        if (m_thread.joinable()) {
            if (m_thread.get_id() == std::this_thread::get_id()) m_thread.detach();
            else m_thread.join();
        }
    }
    bool running() const { return m_thread.joinable(); }
    // Sleeps until the deadline or a stop.
    void waitUntil(std::chrono::steady_clock::time_point t) {
        std::unique_lock<std::mutex> l(m_mu);
        m_cv.wait_until(l, t, [this] { return m_stop.load(); });
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mu;
    std::condition_variable m_cv;
};

class OpenAlMicrophone : public IMicrophone {
public:
    ~OpenAlMicrophone() override { stop(); }
    bool start(int bufferBytes, Sink sink) override {
        if (m_worker.running()) return true;  // starting a running capture changes nothing
        const int samples = bufferBytes / 2;
        if (samples <= 0) return false;
        // Opening the device may take a while (a sound server, a busy card): it happens on
        // the capture thread, never on the caller's.
        // Not through JACK (unless the user names the back-ends): its client library opens a
        // shared database under /dev/shm whose lock a killed process can leave held, and every
        // later open then waits for ever, and the talk key's close with it.
        if (qEnvironmentVariableIsEmpty("ALSOFT_DRIVERS")) qputenv("ALSOFT_DRIVERS", "-jack,");
        m_worker.run([this, samples, sink](const std::atomic<bool>& stopFlag) {
            ALCdevice* dev = alcCaptureOpenDevice(nullptr, kRate, AL_FORMAT_MONO16, samples * 4);
            if (!dev) {
                qCWarning(lcApp, "talk: no capture device");
                return;
            }
            alcCaptureStart(dev);
            std::vector<char> buf((size_t)samples * 2);
            while (!stopFlag) {
                ALCint ready = 0;
                alcGetIntegerv(dev, ALC_CAPTURE_SAMPLES, 1, &ready);
                while (ready >= samples && !stopFlag) {
                    alcCaptureSamples(dev, buf.data(), samples);
                    sink(buf.data(), (int)buf.size());
                    ready -= samples;
                }
                m_worker.waitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
            }
            alcCaptureStop(dev);
            alcCaptureCloseDevice(dev);
        });
        return true;
    }
    void stop() override { m_worker.stop(); }

private:
    Worker m_worker;
};

} // namespace

std::unique_ptr<IMicrophone> CreateMicrophone() {
    if (Factory()) return Factory()();
    return std::make_unique<OpenAlMicrophone>();
}

void SetMicrophoneFactory(std::function<std::unique_ptr<IMicrophone>()> factory) { Factory() = std::move(factory); }

struct FakeMicrophone::Impl {
    Worker worker;
    std::atomic<int> delivered{0};
};

FakeMicrophone::FakeMicrophone() : d(std::make_unique<Impl>()) {}
FakeMicrophone::~FakeMicrophone() { stop(); }

bool FakeMicrophone::start(int bufferBytes, Sink sink) {
    if (d->worker.running() || bufferBytes <= 0) return bufferBytes > 0;
    Impl* impl = d.get();
    impl->worker.run([impl, bufferBytes, sink](const std::atomic<bool>& stopFlag) {
        std::vector<char> buf((size_t)bufferBytes);
        const int samples = bufferBytes / 2;
        const auto period = std::chrono::microseconds((int64_t)samples * 1000000 / kRate);
        auto next = std::chrono::steady_clock::now() + period;
        int64_t n = 0;
        while (!stopFlag) {
            impl->worker.waitUntil(next);
            if (stopFlag) break;
            for (int i = 0; i < samples; i++, n++) {
                const auto v = (int16_t)(8000 * std::sin(2 * M_PI * 440.0 * (double)n / kRate));
                buf[2 * i] = (char)(v & 0xff);
                buf[2 * i + 1] = (char)((v >> 8) & 0xff);
            }
            sink(buf.data(), bufferBytes);
            impl->delivered++;
            next += period;
        }
    });
    return true;
}

void FakeMicrophone::stop() { d->worker.stop(); }

int FakeMicrophone::delivered() const { return d->delivered; }
