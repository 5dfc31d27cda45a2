// The live camera view as a program of its own, for the system test on a real X server: the engine
// with the simulated cameras of a scene file, and a stand-in for the tray controller that holds the
// set-up record. It opens the view of camera 0 and reports on standard output what a test script
// needs to drive the real windows with real X input and to check its screenshots:
//
//   view <camera> <left> <top> <right> <bottom>     a view window appeared (its area, right/bottom exclusive)
//   pictures <count> <mean grey>                    pictures drawn so far and the last one's mean
//   engineer <gain x> <gain y> <ok x> <ok y> <addr x> <addr y> <value x> <value y> <send x> <send y>
//                                                   the engineer dialog is shown: global points of its
//                                                   gain slider's handle, its OK button, register fields, Send
//   saved <camera> <contrast> <contrast2> <gain> <thresstatus>   the sensor values were saved
//   register <camera> <address> <value>              a register write frame reached a camera (hex)
//   refusal <ok x> <ok y> <text>                    the engineer dialog shows a refused register write
//   paused <count>                                  stepping stopped and every queued picture drawn
//   dumped <path>                                   the window's current picture written as PNG
//   done                                            the last view closed; the program ends with 0
//
// Commands on standard input, one a line: "pause", "resume", "dump <path>".
//
// The scene's cameras must use stepped pacing: the probe queues three pictures per camera every
// 40 ms, so that a picture's last bytes and the next marker share a read.

#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QSocketNotifier>
#include <QStyle>
#include <QTextStream>
#include <QTimer>

#include "camsim/scene.h"
#include "camsim/simbus.h"
#include "driver/engine/enginehost.h"
#include "driver/engine/vexamaincontrol.h"
#include "driver/engine/windows/alignmentdlg.h"
#include "driver/engine/windows/engineermode.h"
#include "platform/notify/localcenter.h"
#include "platform/pointer/recordingposter.h"

namespace {

void say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

class ProbeHost : public QObject, public EngineHost {
public:
    DriverSetup& driverSetup() override { return setup; }
    QString calibrationText(int) const override { return {}; }
    int languageIndex() const override { return 1; }
    QString bundleFolder() const override { return QDir::tempPath(); }
    void saveSensorParameters(int devNum) override {
        say(QStringLiteral("saved %1 %2 %3 %4 %5")
                .arg(devNum)
                .arg(setup.Contrast.load())
                .arg(setup.Contrast2.load())
                .arg(setup.Gain.load())
                .arg(setup.ThresholdStatus.load()));
    }
    DriverSetup setup;
};

QPoint centre(const QWidget* widget) {
    return widget->mapToGlobal(widget->rect().center());
}

QPoint handleCentre(const QSlider* slider) {
    const int length = slider->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, slider);
    const int position = QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), slider->value(),
                                                         slider->width() - length);
    return slider->mapToGlobal(QPoint(position + length / 2, slider->height() / 2));
}

double meanGrey(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    }
    return image.isNull() ? 0.0 : sum / (static_cast<double>(image.width()) * image.height());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = QApplication::arguments();
    const int sceneAt = static_cast<int>(args.indexOf(QStringLiteral("--scene")));
    if (sceneAt < 0 || sceneAt + 1 >= args.size()) {
        std::fputs("usage: liveview_probe --scene FILE [--lens N] [--first-run]\n", stderr);
        return 2;
    }
    QString error;
    std::unique_ptr<camsim::SimBus> bus = camsim::loadScene(args[sceneAt + 1], &error);
    if (!bus) {
        std::fprintf(stderr, "scene: %s\n", qPrintable(error));
        return 2;
    }
    // The live view moves no cursor and posts no pen.
    pointer::RecordingPoster poster;
    notify::LocalCenter center;
    ProbeHost host;
    const int lensAt = static_cast<int>(args.indexOf(QStringLiteral("--lens")));
    host.setup.LensSelect = lensAt >= 0 && lensAt + 1 < args.size() ? args[lensAt + 1].toInt() : 1;
    host.setup.FirstRun = args.contains(QStringLiteral("--first-run"));

    auto* engine = new vexamaincontrol(EngineServices{*bus, poster, center});
    engine->setParent(&host);
    engine->InitDeviceCheck();
    engine->GetMonitorInf();
    if (!engine->isReady()) {
        std::fputs("no camera ready\n", stderr);
        return 2;
    }
    const int cameras = engine->cameraCount();

    // Pictures drawn, counted after the window's own drawImage (connected before this).
    std::uint64_t drawn = 0;
    double lastMean = 0;
    bool stepping = true;
    bool pausePending = false;
    std::uint64_t pauseLast = 0;
    int stillTurns = 0;
    std::uint64_t reportedDrawn = 0;

    AlignmentDlg* knownWindow = nullptr;
    bool sawWindow = false;
    bool engineerReported = false;
    bool refusalReported = false;
    std::vector<std::size_t> framesSeen(static_cast<std::size_t>(cameras), 0);

    auto watchWindow = [&] {
        AlignmentDlg* window = engine->alignmentWindow();
        if (window != knownWindow && window != nullptr) {
            knownWindow = window;
            sawWindow = true;
            engineerReported = false;
            QObject::connect(engine, &vexamaincontrol::newFrame, window, [&, window](const QImage& image) {
                ++drawn;
                lastMean = meanGrey(image);
                Q_UNUSED(window);
            });
            const QRect a = window->area();
            say(QStringLiteral("view %1 %2 %3 %4 %5")
                    .arg(window->cameraNumber())
                    .arg(a.left())
                    .arg(a.top())
                    .arg(a.right())
                    .arg(a.bottom()));
        }
        knownWindow = window;
        if (window != nullptr) {
            EngineerMode* dialog = window->engineerMode();
            const bool shown = dialog != nullptr && dialog->isVisible();
            if (shown && !engineerReported) {
                engineerReported = true;
                const QPoint gain = handleCentre(dialog->findChild<QSlider*>(QStringLiteral("horizontalSlider_2")));
                const QPoint ok = centre(dialog->findChild<QPushButton*>(QStringLiteral("pushButton")));
                const QPoint addr = centre(dialog->findChild<QLineEdit*>(QStringLiteral("lineEditAddr")));
                const QPoint value = centre(dialog->findChild<QLineEdit*>(QStringLiteral("lineEditValue")));
                const QPoint send = centre(dialog->findChild<QPushButton*>(QStringLiteral("pushButtonSend")));
                say(QStringLiteral("engineer %1 %2 %3 %4 %5 %6 %7 %8 %9 %10")
                        .arg(gain.x())
                        .arg(gain.y())
                        .arg(ok.x())
                        .arg(ok.y())
                        .arg(addr.x())
                        .arg(addr.y())
                        .arg(value.x())
                        .arg(value.y())
                        .arg(send.x())
                        .arg(send.y()));
            } else if (!shown) {
                engineerReported = false;
            }
            QMessageBox* box = dialog != nullptr ? dialog->findChild<QMessageBox*>() : nullptr;
            const bool boxShown = box != nullptr && box->isVisible();
            if (boxShown && !refusalReported) {
                refusalReported = true;
                QAbstractButton* okButton = box->button(QMessageBox::Ok);
                const QPoint ok = okButton != nullptr ? centre(okButton) : QPoint();
                say(QStringLiteral("refusal %1 %2 %3").arg(ok.x()).arg(ok.y()).arg(box->text()));
            } else if (!boxShown) {
                refusalReported = false;
            }
        }
        for (int c = 0; c < cameras; ++c) {
            const std::vector<camsim::FrameRecord> log = bus->camera(c)->frameLog();
            for (std::size_t i = framesSeen[static_cast<std::size_t>(c)]; i < log.size(); ++i) {
                const auto& b = log[i].bytes;
                if (b[1] == 0x03) {
                    say(QStringLiteral("register %1 %2 %3")
                            .arg(c)
                            .arg((b[2] << 8) | b[3], 4, 16, QLatin1Char('0'))
                            .arg(b[4], 2, 16, QLatin1Char('0')));
                }
            }
            framesSeen[static_cast<std::size_t>(c)] = log.size();
        }
        if (drawn != reportedDrawn) {
            reportedDrawn = drawn;
            say(QStringLiteral("pictures %1 %2").arg(drawn).arg(lastMean, 0, 'f', 2));
        }
        if (sawWindow && window == nullptr) {
            say(QStringLiteral("done"));
            QCoreApplication::exit(0);
        }
    };

    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, watchWindow);
    watcher.start(50);

    QTimer stepper;
    QObject::connect(&stepper, &QTimer::timeout, [&] {
        if (pausePending) {
            // Every queued picture has been read and drawn once the count stands still for a few
            // turns of this timer (a picture takes a few milliseconds from camera to window).
            stillTurns = drawn == pauseLast ? stillTurns + 1 : 0;
            pauseLast = drawn;
            if (stillTurns >= 3) {
                pausePending = false;
                say(QStringLiteral("paused %1").arg(drawn));
            }
            return;
        }
        if (!stepping)
            return;
        for (int c = 0; c < cameras; ++c) {
            camsim::SimCamera* camera = bus->camera(c);
            if (camera->isStreaming())
                camera->step(3);
        }
    });
    stepper.start(40);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[4096];
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        line[n] = '\0';
        for (const QString& command : QString::fromLocal8Bit(line).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (command == QLatin1String("pause")) {
                stepping = false;
                pausePending = true;
                pauseLast = drawn;
                stillTurns = 0;
            } else if (command == QLatin1String("resume")) {
                stepping = true;
            } else if (command.startsWith(QLatin1String("dump "))) {
                const QString path = command.mid(5).trimmed();
                AlignmentDlg* window = engine->alignmentWindow();
                const bool ok = window != nullptr && window->pictureLabel()->pixmap().save(path, "PNG");
                say(ok ? QStringLiteral("dumped %1").arg(path) : QStringLiteral("dump failed"));
            }
        }
    });

    engine->StartDisplay(0);
    const int code = QApplication::exec();
    watcher.stop();
    stepper.stop();
    engine->StopDevice();
    delete engine;
    return code;
}
