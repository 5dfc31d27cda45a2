#include "whiteboard/dialogs/selectdirectory.h"

#include <QDir>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QSettings>

#include "ui_selectdirectory.h"

SelectDirectory::SelectDirectory(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::SelectDirectory>()) {
    ui->setupUi(this);
}

SelectDirectory::~SelectDirectory() {
    // The view still refers to the model while the form's widgets are torn down with the dialog.
    ui->treeView->setModel(nullptr);
    delete m_model;
}

void SelectDirectory::InitData(const QString& language_file) {
    m_path.clear();

    ui->treeView->setModel(nullptr);
    delete m_model;
    m_model = new QFileSystemModel(this);
    m_model->setRootPath(QString());
    m_model->setFilter(QDir::Dirs | QDir::NoDotAndDotDot);
    ui->treeView->setModel(m_model);
    ui->treeView->setRootIndex(m_model->index(QString()));  // the top of the file system
    for (int column = 1; column <= 3; ++column) {
        ui->treeView->hideColumn(column);
    }

    m_languageFile = language_file;
    SetLanguage();

    connect(ui->Okbtn, &QPushButton::clicked, this, qOverload<>(&SelectDirectory::SetFilePath), Qt::UniqueConnection);
    connect(ui->Cancelbtn, &QPushButton::clicked, this, &SelectDirectory::close, Qt::UniqueConnection);
    connect(ui->treeView, &QTreeView::clicked, this, &SelectDirectory::GetFilePath, Qt::UniqueConnection);
    // The arrow keys move the tree's current folder without a click: that folder is the choice too, and
    // Return (which the tree passes on) presses Ok, the picker's default button.
    connect(ui->treeView->selectionModel(), &QItemSelectionModel::currentChanged, this, &SelectDirectory::GetFilePath);
}

void SelectDirectory::SetLanguage() {
    QSettings file(m_languageFile, QSettings::IniFormat);
    ui->Okbtn->setText(file.value(QStringLiteral("Common/1")).toString());
    ui->Cancelbtn->setText(file.value(QStringLiteral("Common/2")).toString());
    setWindowTitle(file.value(QStringLiteral("Config/301")).toString());
}

void SelectDirectory::GetFilePath(const QModelIndex& index) {
    if (m_model == nullptr || !index.isValid()) {
        return;
    }
    m_path = m_model->fileInfo(index).absoluteFilePath();
}

void SelectDirectory::SetFilePath() {
    // The argument selects the signal, so this does not call the slot again.
    emit SetFilePath(m_path);
    close();
}
