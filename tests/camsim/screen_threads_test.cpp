// The screen content is set on one thread while a reader thread streams pictures that render it and
// the target tapper looks at it: under ThreadSanitizer this shows any unguarded access.

#include <atomic>
#include <chrono>
#include <thread>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "camsim/simbus.h"
#include "tests/camsim/camsimtesting.h"

namespace camsim {
namespace {

using namespace camsim::testing;

TEST(ScreenThreads, ContentChangesWhileAReaderStreamsAndTheUserTaps) {
    CameraBench bench;
    TargetTapConfig taps;
    taps.enabled = true;
    bench.bus.targetTapper().setConfig(taps);
    bench.camera->setUnpaced();
    ASSERT_EQ(bench.write(penTrackingSequence()), ftdi::Status::Ok);

    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> bytes{0};
    // The reader publishes the picture count itself, so the waiting thread below does not contend
    // for the camera's lock with it (under ThreadSanitizer that contention alone can starve it).
    std::atomic<std::uint64_t> pictures{0};
    std::thread reader([&] {
        std::vector<char> buffer(65536);
        while (!done.load()) {
            std::uint32_t returned = 0;
            bench.bus.read(bench.handle, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &returned);
            bytes += returned;
            pictures = bench.camera->picturesSent();
        }
    });

    // A quarter of the desktop is enough to change what the camera sees; each change is rendered
    // and searched for the marker in full, which is slow under the sanitizer.
    QImage screen(960, 540, QImage::Format_RGB32);
    constexpr int kChanges = 16;
    for (int k = 0; k < kChanges; ++k) {
        screen.fill(k % 2 ? Qt::white : Qt::black);
        QPainter(&screen).fillRect(100 + 10 * k, 100, 60, 60, Qt::red);  // a marker-like red patch
        bench.bus.screenContent().set(screen, {});
        // A picture queued after the change renders it; wait until the reader has taken one.
        const std::uint64_t before = pictures.load();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (pictures.load() < before + 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        if (pictures.load() < before + 2) {
            ADD_FAILURE() << "the reader stalled at change " << k;
            break;  // the reader is joined below in any case
        }
        (void)bench.bus.targetTapper().taps();
    }
    done = true;
    reader.join();
    EXPECT_GT(bytes.load(), 0u);
    EXPECT_GE(bench.camera->picturesSent(), 2u * kChanges);
}

}  // namespace
}  // namespace camsim
