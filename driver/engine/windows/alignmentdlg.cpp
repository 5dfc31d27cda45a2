/*
 * Lays out and paints the camera view and turns its keys, button and engineer dialog into signals.
 * Layout, frame and dialog position are all worked out from m_rect, which setArea only stores, so
 * setRect must run after it to move the window. Pictures enter through drawImage, while the OK
 * button and Escape both end in clickOK. Sensor changes pass through parameterChange, which also
 * keeps them in m_values for the next opening of the engineer dialog.
 */
#include "driver/engine/windows/alignmentdlg.h"

#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QScreen>

#include "ui_alignmentdlg.h"

namespace {
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 30;
constexpr int kButtonFromBottom = 120;
}  // namespace

// The window starts on the primary screen's area, moved to the origin. Without a primary screen
// the width and height are 0, so the area stays empty until setArea and setRect supply one.
AlignmentDlg::AlignmentDlg(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::AlignmentDlg>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    activateWindow();
    QRect screen;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        screen = primary->geometry();
    m_rect = QRect(QPoint(0, 0), QPoint(screen.width() - 1, screen.height() - 1));
    setRect();
    connect(ui->pushButton, &QPushButton::clicked, this, &AlignmentDlg::clickOK);
}

// Defined here and not in the header, because the unique_ptr to Ui::AlignmentDlg needs the
// complete type, which the header only forward-declares.
AlignmentDlg::~AlignmentDlg() {
    qDebug() << "alignment destroy";
}

QLabel* AlignmentDlg::pictureLabel() const {
    return ui->label;
}

QPushButton* AlignmentDlg::okButton() const {
    return ui->pushButton;
}

void AlignmentDlg::setRect() {
    // Integer layout: "/" truncates toward zero, as the area's sizes may be odd.
    const int w = m_rect.right() - m_rect.left();
    const int h = m_rect.bottom() - m_rect.top();
    setGeometry(m_rect);
    // With corners (0, 0) and (1919, 1079), w is 1919 and h is 1079: the button goes to x = 959 -
    // 50 = 909, y = 959, and the picture to x = 639, y = 299.
    ui->pushButton->setGeometry(w / 2 - kButtonWidth / 2, h - kButtonFromBottom, kButtonWidth, kButtonHeight);
    ui->label->setGeometry(w / 2 - kPictureWidth / 2, h / 2 - kPictureHeight / 2, kPictureWidth, kPictureHeight);
    ui->label->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    ui->label->setFrameShape(QFrame::Panel);
    ui->label->setAlignment(Qt::AlignCenter);
    ui->label->setText(QString());
}

void AlignmentDlg::drawImage(QImage qimage) {
    ui->label->setPixmap(QPixmap::fromImage(qimage));
}

void AlignmentDlg::clickOK() {
    setVisible(false);
    // The engine ends the view from this signal; it deletes this window only once this handler has
    // returned.
    emit workingDone(m_camera);
    // Frees the native window but not this object, so the members stay valid. It comes after the
    // signal, which relies on the deletion being deferred.
    destroy(true, true);
}

void AlignmentDlg::clickEM() {
    // Created and connected once, then reused: connecting again at each F10 would relay every
    // change several times.
    if (!m_engineer) {
        m_engineer = std::make_unique<EngineerMode>();
        connect(m_engineer.get(), &EngineerMode::parameterChange, this, &AlignmentDlg::parameterChange);
        connect(m_engineer.get(), &EngineerMode::parameterSend, this, &AlignmentDlg::parameterSend);
    }
    const int w = m_engineer->width();
    const int h = m_engineer->height();
    // The top is the middle of the area's height, not offset by the area's top.
    const int left = m_rect.left() + (m_rect.right() - m_rect.left() + 1) / 2 - w / 2;
    const int top = (m_rect.bottom() - m_rect.top() + 1) / 2 - h / 2;
    m_engineer->setGeometry(left, top, w, h);
    m_engineer->setSensorValues(m_values);
    m_engineer->initSensorParameters();
    m_engineer->setVisible(true);
}

void AlignmentDlg::parameterChange(int thresstatus, int contrast, int contrast2, int gain, int threshold,
                                   int manualthreshold) {
    // The status comes last in SensorValues but directly after the camera number in the signal.
    // All are plain ints, so the compiler would not notice a swap.
    m_values = SensorValues{contrast, contrast2, gain, threshold, manualthreshold, thresstatus};
    emit setSensorParameters(m_camera, thresstatus, contrast, contrast2, gain, threshold, manualthreshold);
}

void AlignmentDlg::parameterSend(QString addr, QString value) {
    emit setParameterSend(addr, value);
}

void AlignmentDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            clickOK();
            break;
        case Qt::Key_F10:
            clickEM();
            break;
        default:
            // Not handed to QDialog: Return, Enter and the rest do nothing here.
            event->ignore();
            break;
    }
}

void AlignmentDlg::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    const int w = m_rect.right() - m_rect.left();
    const int h = m_rect.bottom() - m_rect.top();
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, kFrameWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // For w = 1919 and h = 1079 the corners are (50, 50) and (1868, 1028).
    painter.drawRect(QRect(QPoint(kFrameInset, kFrameInset), QPoint(w - kFrameInset - 1, h - kFrameInset - 1)));
}
