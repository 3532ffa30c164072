#pragma once
#include <functional>
#include <memory>

// The microphone as talk needs it: 16-bit signed little-endian mono PCM at 8000 Hz, handed
// over in buffers of a fixed size on the source's own thread.
class IMicrophone {
public:
    using Sink = std::function<void(const char* data, int length)>;
    virtual ~IMicrophone() {}
    // Starts (again) delivering buffers of bufferBytes to sink; false when it cannot start.
    virtual bool start(int bufferBytes, Sink sink) = 0;
    // Stops at once. When it returns no sink call is running and none will come.
    virtual void stop() = 0;
};

// A new microphone: OpenAL Soft's capture (which reaches PulseAudio or ALSA) unless a
// factory was set.
std::unique_ptr<IMicrophone> CreateMicrophone();
// Null restores the default.
void SetMicrophoneFactory(std::function<std::unique_ptr<IMicrophone>()> factory);

// A source that makes silence-free test tones on its own thread, one buffer every 40 ms (a
// buffer of 640 bytes is 40 ms of 8 kHz mono): tests and machines without a capture device.
class FakeMicrophone : public IMicrophone {
public:
    FakeMicrophone();
    ~FakeMicrophone() override;
    bool start(int bufferBytes, Sink sink) override;
    void stop() override;
    // Buffers delivered since creation (any thread).
    int delivered() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
