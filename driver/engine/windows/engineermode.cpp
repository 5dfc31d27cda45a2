/*
 * Keeps one set of sensor values and mirrors it between five sliders, their LCD numbers and two
 * radio buttons. A user action on the form changes m_values, and then the whole set leaves in
 * parameterChange, not just the field that moved. In the other direction setSensorValues followed
 * by initSensorParameters fills the form without sending anything. The register texts take a
 * separate path: clickSend checks them, then either emits parameterSend or opens a warning box.
 */
#include "driver/engine/windows/engineermode.h"

#include <QMessageBox>

#include "driver/engine/link/commandframes.h"
#include "ui_engineermode.h"

EngineerMode::EngineerMode(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::EngineerMode>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::WindowStaysOnTopHint);

    const std::pair<QSlider*, QLCDNumber*> pairs[] = {
        {ui->horizontalSlider, ui->lcdNumber},     {ui->horizontalSlider_5, ui->lcdNumber_5},
        {ui->horizontalSlider_2, ui->lcdNumber_2}, {ui->horizontalSlider_3, ui->lcdNumber_3},
        {ui->horizontalSlider_4, ui->lcdNumber_4},
    };
    // valueChanged also fires when code calls setValue, so the LCD numbers follow both a drag and
    // a refill of the form.
    for (const auto& [slider, lcd] : pairs)
        connect(slider, &QSlider::valueChanged, lcd, qOverload<int>(&QLCDNumber::display));

    // Only a released handle sends: a drag shows its value on the LCD number alone.
    connect(ui->horizontalSlider, &QSlider::sliderReleased, this, &EngineerMode::valueConChange);
    connect(ui->horizontalSlider_5, &QSlider::sliderReleased, this, &EngineerMode::valueCon2Change);
    connect(ui->horizontalSlider_2, &QSlider::sliderReleased, this, &EngineerMode::valueGainChange);
    connect(ui->horizontalSlider_3, &QSlider::sliderReleased, this, &EngineerMode::valueThresholdChange);
    connect(ui->horizontalSlider_4, &QSlider::sliderReleased, this, &EngineerMode::valueManualThresholdChange);

    connect(ui->pushButton, &QPushButton::clicked, this, &EngineerMode::clickOk);
    connect(ui->pushButtonReset, &QPushButton::clicked, this, &EngineerMode::clickReset);
    connect(ui->pushButtonSend, &QPushButton::clicked, this, &EngineerMode::clickSend);
    // clicked comes from the user's click and not from setChecked, so showThresholdChoice can set
    // the buttons without sending a parameter change.
    connect(ui->radioButtonTA, &QRadioButton::clicked, this, &EngineerMode::clickTA);
    connect(ui->radioButtonMT, &QRadioButton::clicked, this, &EngineerMode::clickMT);
}

// Defined here because the unique_ptr needs the complete Ui::EngineerMode to delete it, and the
// header only declares that class.
EngineerMode::~EngineerMode() = default;

void EngineerMode::initSensorParameters() {
    showThresholdChoice(m_values.thresstatus);
    showValues();
}

// Leaves exactly one threshold slider enabled for 0 or 1. With another value the buttons and
// sliders stay as they were.
void EngineerMode::showThresholdChoice(int thresstatus) {
    if (thresstatus == 0) {
        ui->radioButtonTA->setChecked(true);
        ui->horizontalSlider_3->setEnabled(true);
        ui->horizontalSlider_4->setEnabled(false);
    } else if (thresstatus == 1) {
        ui->radioButtonMT->setChecked(true);
        ui->horizontalSlider_4->setEnabled(true);
        ui->horizontalSlider_3->setEnabled(false);
    }
}

void EngineerMode::showValues() {
    const std::pair<QSlider*, QLCDNumber*> pairs[] = {
        {ui->horizontalSlider, ui->lcdNumber},     {ui->horizontalSlider_5, ui->lcdNumber_5},
        {ui->horizontalSlider_2, ui->lcdNumber_2}, {ui->horizontalSlider_3, ui->lcdNumber_3},
        {ui->horizontalSlider_4, ui->lcdNumber_4},
    };
    // Must stay in the order of pairs, as the loop joins the two by index: horizontalSlider_5
    // stands second in both and shows contrast2.
    const int values[] = {m_values.contrast, m_values.contrast2, m_values.gain, m_values.threshold,
                          m_values.manualthreshold};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        pairs[i].first->setValue(values[i]);
        // setValue stays silent when the slider already holds the value: show it in any case.
        pairs[i].second->display(pairs[i].first->value());
    }
}

void EngineerMode::emitParameterChange() {
    emit parameterChange(m_values.thresstatus, m_values.contrast, m_values.contrast2, m_values.gain, m_values.threshold,
                         m_values.manualthreshold);
}

// The five slots of this kind read the slider at the moment its handle is released, so one drag
// gives one signal with its end value.
void EngineerMode::valueConChange() {
    m_values.contrast = ui->horizontalSlider->value();
    emitParameterChange();
}

void EngineerMode::valueCon2Change() {
    m_values.contrast2 = ui->horizontalSlider_5->value();
    emitParameterChange();
}

void EngineerMode::valueGainChange() {
    m_values.gain = ui->horizontalSlider_2->value();
    emitParameterChange();
}

void EngineerMode::valueThresholdChange() {
    m_values.threshold = ui->horizontalSlider_3->value();
    emitParameterChange();
}

void EngineerMode::valueManualThresholdChange() {
    m_values.manualthreshold = ui->horizontalSlider_4->value();
    emitParameterChange();
}

void EngineerMode::clickOk() {
    setVisible(false);
    // The dialog object stays with its alignment window; the next F10 shows it again.
    destroy(true, true);
}

// Filling the form triggers none of the sending slots, so a reset leaves as one signal with the
// complete first-run set.
void EngineerMode::clickReset() {
    m_values = SensorValues::firstRun();
    showThresholdChoice(m_values.thresstatus);
    showValues();
    emitParameterChange();
}

void EngineerMode::clickSend() {
    m_address = ui->lineEditAddr->text();
    m_value = ui->lineEditValue->text();
    QString why;
    // Only a failure that comes with a reason stops the send. A failure with an empty reason falls
    // through to the emit.
    if (!registerWriteFrame(m_address, m_value, &why) && !why.isEmpty()) {
        showRefusal(why);
        return;
    }
    emit parameterSend(m_address, m_value);
}

void EngineerMode::clickTA() {
    m_values.thresstatus = 0;
    showThresholdChoice(0);
    emitParameterChange();
}

void EngineerMode::clickMT() {
    m_values.thresstatus = 1;
    showThresholdChoice(1);
    emitParameterChange();
}

void EngineerMode::showRefusal(const QString& reason) {
    // The box deletes itself on closing and the QPointer then turns null, so the next refusal
    // builds a new one. While a box is still open, a further refusal only replaces its text.
    if (m_refusal.isNull()) {
        m_refusal = new QMessageBox(QMessageBox::Warning, windowTitle(), QString(), QMessageBox::Ok, this);
        m_refusal->setAttribute(Qt::WA_DeleteOnClose);
        m_refusal->setInformativeText(tr("Nothing was sent to the camera."));
    }
    m_refusal->setText(reason);
    // Not exec(): the dialog's own event handling goes on while the warning is shown.
    m_refusal->open();
}
