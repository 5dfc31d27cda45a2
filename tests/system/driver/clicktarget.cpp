// A plain window for system tests that something clicks: frameless, at the geometry given on the
// command line, it prints each mouse press and release with the global position, one line each, as
// "press X Y" and "release X Y", and "shown" once it is mapped.
//
//   clicktarget X Y WIDTH HEIGHT

#include <cstdio>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace {

class ClickTarget : public QWidget {
public:
    ClickTarget() : QWidget(nullptr, Qt::FramelessWindowHint) {
        setWindowTitle(QStringLiteral("clicktarget"));
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::darkGreen);
        setPalette(p);
        setAutoFillBackground(true);
    }

protected:
    void showEvent(QShowEvent*) override { say("shown", QPoint()); }
    void mousePressEvent(QMouseEvent* event) override { say("press", event->globalPosition().toPoint()); }
    void mouseReleaseEvent(QMouseEvent* event) override { say("release", event->globalPosition().toPoint()); }

private:
    static void say(const char* what, QPoint at) {
        std::printf("%s %d %d\n", what, at.x(), at.y());
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: clicktarget X Y WIDTH HEIGHT\n");
        return 2;
    }
    ClickTarget window;
    window.setGeometry(atoi(argv[1]), atoi(argv[2]), atoi(argv[3]), atoi(argv[4]));
    window.show();
    return QApplication::exec();
}
