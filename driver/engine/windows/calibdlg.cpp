/*
 * Paints the calibration screens and keeps the target table they are drawn from. The caller sets
 * rectangle and lens, then runs one of the two Initial methods, which place the window and fill
 * the table for the same area size. After that, paintEvent picks the screen from mode. The fields
 * are public and plain, so writing mode does not repaint by itself; refreshPoint or
 * setCurrentTarget requests that. Escape hides the window, resets it and reports through
 * workingDone.
 */
#include "driver/engine/windows/calibdlg.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

// The pictures are compiled into the library; a static library needs its resources registered,
// once per process.
static void initCalibrationResources() {
    // The macro declares an external function, so it has to be used in a function outside any
    // namespace.
    Q_INIT_RESOURCE(calibration);
}

static void ensureCalibrationResources() {
    // A static local is initialised on the first call only, so later windows skip the
    // registration.
    static const bool registered = [] {
        initCalibrationResources();
        return true;
    }();
    Q_UNUSED(registered);
}

CalibDlg::CalibDlg(QWidget* parent) : QDialog(parent) {
    ensureCalibrationResources();
    setObjectName(QStringLiteral("CalibDlg"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("CalibDlg"));
    QMetaObject::connectSlotsByName(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    activateWindow();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, a 640 x 480 area is the fallback, so the rectangle is never empty
    // at the start.
    const QRect g = screen != nullptr ? screen->geometry() : QRect(0, 0, 640, 480);
    rectangle = QRect(QPoint(0, 0), QPoint(g.width() - 1, g.height() - 1));
}

CalibDlg::~CalibDlg() {
    qDebug() << "calibDlg destroy";
}

// Rectangle and lens must be set before this call: changing them later neither moves the window
// nor refills the table.
void CalibDlg::InitialMCalibration() {
    setGeometry(rectangle.left(), rectangle.top(), areaWidth(), areaHeight());
    refpoints::fillTargetsForLens(targets, lens, refpoints::TargetOrder::ColumnByColumn, areaWidth(), areaHeight());
}

void CalibDlg::InitialACalibration() {
    setGeometry(rectangle.left(), rectangle.top(), areaWidth(), areaHeight());
    refpoints::fillTargetsForLens(targets, lens, refpoints::TargetOrder::RowByRow, areaWidth(), areaHeight());
}

void CalibDlg::refreshPoint() {
    update();
}

void CalibDlg::setCurrentTarget(int target) {
    currentTarget = target;
    update();
}

void CalibDlg::keyPressEvent(QKeyEvent* event) {
    // Only Escape does anything; Return and Enter must not close the dialog behind the engine's back.
    if (event->key() != Qt::Key_Escape)
        return;
    // Hidden and reset before the signal, so its receiver finds the window already back at the
    // black screen and target 0.
    setVisible(false);
    mode = BlackScreen;
    currentTarget = 0;
    emit workingDone(cameraNumber);
}

void CalibDlg::closeEvent(QCloseEvent*) {
    destroy(true, true);
}

void CalibDlg::paintEvent(QPaintEvent*) {
    // A painter on a widget may only be used during its paint event, so it is created here and
    // handed down to the drawing methods.
    QPainter painter(this);
    switch (mode) {
        case BlackScreen:
            OnDrawScreen1(painter);
            break;
        case ManualTargets:
            OnDrawPoint(painter);
            break;
        case CirclePattern:
            OnDrawPattern(painter);
            break;
        case WhiteScreen:
            OnDrawScreen2(painter);
            break;
        default:
            break;
    }
}

void CalibDlg::fillArea(QPainter& painter, const QColor& colour) {
    // The default pen outlines the area with one black pixel, which the camera sees as the edge.
    painter.setPen(QPen(Qt::black));
    painter.setBrush(QBrush(colour, Qt::SolidPattern));
    painter.drawRect(0, 0, areaWidth(), areaHeight());
}

void CalibDlg::OnDrawScreen1(QPainter& painter) {
    fillArea(painter, Qt::black);
}

void CalibDlg::OnDrawScreen2(QPainter& painter) {
    fillArea(painter, Qt::white);
}

void CalibDlg::OnDrawPattern(QPainter& painter) {
    fillArea(painter, Qt::white);
    // The pattern always has 16 circles in the automatic order, whatever table a run left.
    refpoints::fillTargets(targets, 16, refpoints::TargetOrder::RowByRow, areaWidth(), areaHeight());
    const int markerRow = ceiling == 1 ? 3 : 0;
    painter.setPen(QPen(Qt::black));
    painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            const PointF32& t = targets[column + 4 * row];
            const int xi = static_cast<int>(t.x);
            const int yi = static_cast<int>(t.y);
            // The outer columns and the marker row get large circles: 4 in the marker row and 2 in
            // each of the other three rows, 10 large and 6 small in all. The marker row shows
            // which way up the pattern is.
            const bool large = column == 0 || column == 3 || row == markerRow;
            const int r = large ? kLargeRadius : kSmallRadius;
            // QRect corners are inclusive, hence the - 1: for xi = 200 and r = 60 the square runs
            // from 140 to 259, exactly 120 pixels.
            painter.drawEllipse(QRect(QPoint(xi - r, yi - r), QPoint(xi + r - 1, yi + r - 1)));
        }
    }
}

void CalibDlg::OnDrawPoint(QPainter& painter) {
    OnChangePointPosition(painter);
}

void CalibDlg::OnChangePointPosition(QPainter& painter) {
    const int w = areaWidth();
    const int h = areaHeight();
    const QImage background(QStringLiteral(":/VexaPointer/irpen"));
    const QImage marker(QStringLiteral(":/VexaPointer/pen1"));
    // The 1024 x 768 source is stretched to the area, whatever its proportions. If the picture
    // fails to load, the marker and text are still drawn.
    if (!background.isNull())
        painter.drawImage(QRect(0, 0, w, h), background, QRect(0, 0, 1024, 768));

    const int count = refpoints::targetCountForLens(lens);
    // A lens without targets gives count 0, and an index outside the table's used part draws no
    // marker, so targets is never read out of range.
    if (count != 0 && currentTarget >= 0 && currentTarget < count && !marker.isNull()) {
        const PointF32& t = targets[currentTarget];
        // The integer division gives 56, so the odd-sized marker has its middle pixel on the
        // target: for x = 500 it covers 444 to 556.
        const int left = static_cast<int>(t.x - kMarkerSize / 2);
        const int top = static_cast<int>(t.y - kMarkerSize / 2);
        painter.drawImage(QPoint(left, top), marker, QRect(0, 0, kMarkerSize, kMarkerSize));
    }

    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setPen(QPen(Qt::white));
    painter.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    painter.setFont(font());
    // The box starts at half the height and is centred across: for w = 1920 and h = 1080 it spans
    // x 510 to 1409 and y 540 to 639.
    const QRect box(QPoint(w / 2 - kTextWidth / 2, h / 2), QPoint(w / 2 + kTextWidth / 2 - 1, h / 2 + kTextHeight - 1));
    painter.drawText(box, Qt::AlignCenter, instructionText1 + QStringLiteral("\r\n\r\n") + instructionText2);
}
