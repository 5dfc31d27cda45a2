// vexa-eeprom: prints the whole EEPROM image of a camera bridge (FT232H, 0403:6014) in hex, with its
// identity, its checksum's state and where the driver takes the camera's set-up record from, and can
// save the image to a file. Run it on a camera set up by the vendor's software to see where that
// software keeps the record, and keep a camera's image as a test fixture.
//
//   vexa-eeprom [--bridge N] [--save FILE]
//
// N counts the camera bridges libusb lists, from 0 (default 0). Exit code 0 when the image was read
// (and saved), 1 otherwise, 2 for a wrong command line. It only reads the bridge.

#include <cstdio>
#include <cstring>
#include <string>

#include <QCoreApplication>
#include <QSaveFile>
#include <QString>

#include "platform/ftdi/libftdibus.h"
#include "tools/vexa-eeprom/eepromreport.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: vexa-eeprom [--bridge N] [--save FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int index = 0;
    QString savePath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--bridge" && i + 1 < argc) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || value < 0 || value > 255)
                return usage();
            index = static_cast<int>(value);
        } else if (arg == "--save" && i + 1 < argc) {
            savePath = QString::fromLocal8Bit(argv[++i]);
        } else {
            return usage();
        }
    }

    ftdi::LibFtdiBus bus;
    std::uint32_t count = 0;
    if (bus.listDevices(&count) != ftdi::Status::Ok) {
        const std::string notice = bus.accessNotice();
        std::fprintf(stderr, "camera bridges cannot be listed. %s\n", notice.c_str());
        return 1;
    }
    if (static_cast<std::uint32_t>(index) >= count) {
        std::fprintf(stderr, "there is no camera bridge %d: %u camera bridges (0403:6014) are plugged in\n", index,
                     count);
        return 1;
    }
    ftdi::Handle handle = nullptr;
    if (const ftdi::Status status = bus.open(index, &handle); status != ftdi::Status::Ok) {
        const std::string notice = bus.accessNotice();
        std::fprintf(stderr, "camera bridge %d does not open (%s). %s\n", index, ftdi::statusName(status),
                     notice.c_str());
        return 1;
    }
    ftdi::eeprom::Image image{};
    const ftdi::Status status = bus.eepromImage(handle, &image);
    bus.close(handle);
    if (status != ftdi::Status::Ok) {
        std::fprintf(stderr, "the EEPROM of camera bridge %d does not read: %s\n", index, ftdi::statusName(status));
        return 1;
    }

    std::printf("Camera bridge %d of %u\n%s", index, count, eepromReport(image).c_str());

    if (!savePath.isEmpty()) {
        QSaveFile file(savePath);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size())) !=
                static_cast<qint64>(image.size()) ||
            !file.commit()) {
            std::fprintf(stderr, "the image is not saved to %s: %s\n", qPrintable(savePath),
                         qPrintable(file.errorString()));
            return 1;
        }
        std::printf("Image saved to %s\n", qPrintable(savePath));
    }
    return 0;
}
