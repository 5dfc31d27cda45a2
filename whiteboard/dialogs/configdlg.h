#pragma once

// The settings dialog: edits a copy of the whiteboard's settings record (project folder, white-board
// paper colour and picture, dual screen, erase question, pen cursor, keeping the toolbar edge, language)
// and hands the edited copy back through CallSaveConfigData on Ok. Cancel and the title-bar close hand
// back nothing; every opening refills the widgets from the record given, so abandoned edits are dropped.
//
// Created once by the main window as its Qt child and hidden between uses. The text lists are the
// window's, borrowed. GUI thread only.

#include <memory>

#include <QDialog>
#include <QString>
#include <QVector>

#include "whiteboard/settings/configinfomation.h"

class SelectDirectory;

namespace Ui {
class ConfigDlg;
}

class ConfigDlg : public QDialog {
    Q_OBJECT

public:
    explicit ConfigDlg(QWidget* parent = nullptr);
    ~ConfigDlg() override;

    // `screen_count`: screens at start-up (one screen disables the dual choice); `language_folder`: where
    // LangIndex.lng lies; `language_file`: the language file in use, for the folder picker's captions;
    // `language_index`: the language to select at first.
    void InitData(int screen_count, const QString& language_folder, const QString& language_file, int language_index);
    // The window's Common, Config and Menu lists (borrowed); sets the captions and the web link.
    void SetLanguage(QVector<QString>& common, QVector<QString>& config, QVector<QString>& menu);
    // Copies the settings into the working copy and fills the widgets from it.
    void SetConfigData(const ConfigInfomation& config_data);

public slots:
    // Ok: reads the widgets into the working copy, emits it and closes.
    void SaveConfigData();
    void ShowDirectoryDlg();
    void SetProjectFoloder(const QString& path);
    void LoadBgImage();
    void LoadLogoImage();
    void DeleteBgPath();
    void DeleteLogoPath();
    void SetNoteBgTrans(int value);
    void SetNoteLogoTrans(int value);
    void ShowVirtualKeyboard();

signals:
    void CallSaveConfigData(ConfigInfomation config_data);
    void CallVirtualKeyboard();

private:
    std::unique_ptr<Ui::ConfigDlg> ui;
    SelectDirectory* m_selectDirectory = nullptr;  // Qt child; made by InitData
    QString m_imageLocation;                       // where the picture file dialogs start
    ConfigInfomation m_configData;                 // the working copy
    QVector<QString>* m_commonTexts = nullptr;
    QVector<QString>* m_configTexts = nullptr;
    QVector<QString>* m_menuTexts = nullptr;
};
