#pragma once

// Chooses a file in an open Qt file dialog the way a user does: by typing its path into the name
// field and accepting. selectFile() is not enough: it leaves the name field alone while the field has
// the focus (the dialog became active first), and the dialog then accepts its own suggestion, or its
// start folder's name, which may not exist.

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QString>

inline void chooseInFileDialog(QFileDialog* dialog, const QString& path) {
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(path);
    else
        dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own accept, which checks the chosen name
}
