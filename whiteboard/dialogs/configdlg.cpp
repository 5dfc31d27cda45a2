/*
 * Edits a private copy of the settings: SetConfigData fills the widgets from a record, and
 * SaveConfigData reads them back into that record and emits it. Until then the widgets alone hold
 * the changes, so Cancel just closes and emits nothing. InitData comes before SetConfigData,
 * because it fills the combo boxes in which the latter selects and makes the connections that keep
 * the slider numbers current. SetLanguage touches only captions and tab texts.
 */
#include "whiteboard/dialogs/configdlg.h"

#include <array>
#include <utility>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPixmap>
#include <QSettings>
#include <QStyle>

#include "ui_configdlg.h"
#include "whiteboard/dialogs/dialogresources.h"
#include "whiteboard/dialogs/dialogtexts.h"
#include "whiteboard/dialogs/selectdirectory.h"

namespace {

// Each name serves as QColor name, combo text and stored setting, so it must be one QColor knows,
// and renaming it would stop saved settings from matching.
constexpr std::array<const char*, 17> kPaperColours = {"white",  "maroon", "purple", "navy", "blue",    "cyan",
                                                       "lime",   "green",  "olive",  "teal", "magenta", "red",
                                                       "orange", "yellow", "silver", "gray", "black"};

// Number of keys read from the language index, counted from 1.
constexpr int kLanguageNames = 21;

const QString kTraceStyle = QStringLiteral("QPushButton {border-image: url(:/Config/trace);}");

void setPathText(QLineEdit* edit, const QString& path) {
    edit->setText(path);
    // Shows a long path from its beginning; the tooltip gives the whole of it.
    edit->setCursorPosition(0);
    edit->setToolTip(path);
}

// Asks for a picture, starting at `location`; a chosen one goes into `edit` and becomes the next start.
void choosePicture(QWidget* parent, QString& location, QLineEdit* edit) {
    const QString file = QFileDialog::getOpenFileName(parent, QStringLiteral("Open"), location,
                                                      QStringLiteral("Images (*.gif *.png *.bmp *.jpg)"));
    // A cancelled dialog returns an empty name; the field and the next starting place then stay as
    // they were.
    if (!file.isEmpty()) {
        location = file;
        setPathText(edit, file);
    }
}

}  // namespace

ConfigDlg::ConfigDlg(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::ConfigDlg>()) {
    initConfigDialogResources();
    ui->setupUi(this);
}

ConfigDlg::~ConfigDlg() = default;

void ConfigDlg::InitData(int screen_count, const QString& language_folder, const QString& language_file,
                         int language_index) {
    // Disabling only stops the user from changing the box. SetConfigData still sets it and
    // SaveConfigData still reads it, so the stored choice survives a session with one screen.
    if (screen_count == 1) {
        ui->dual_check->setEnabled(false);
    }

    // Deleting the old chooser also drops its connections, so a repeated InitData leaves one
    // chooser and one link to it.
    delete m_selectDirectory;
    m_selectDirectory = new SelectDirectory(this);
    m_selectDirectory->InitData(language_file);

    m_imageLocation = QStringLiteral("c:");

    ui->note_colorcombo->clear();
    const int swatchHeight = style()->pixelMetric(QStyle::PM_SmallIconSize);
    for (const char* name : kPaperColours) {
        QPixmap swatch(32, swatchHeight);
        swatch.fill(QColor(QLatin1String(name)));
        ui->note_colorcombo->addItem(QLatin1String(name));
        // The swatch goes into the decoration role, so the item's text stays the bare colour name
        // that saving and lookup use.
        ui->note_colorcombo->setItemData(ui->note_colorcombo->count() - 1, swatch, Qt::DecorationRole);
    }

    ui->opt_langcombo->clear();
    QSettings index(QDir(language_folder).filePath(QStringLiteral("LangIndex.lng")), QSettings::IniFormat);
    index.beginGroup(QStringLiteral("Language"));
    for (int key = 1; key <= kLanguageNames; ++key) {
        // A missing key still adds an empty entry. That keeps each position equal to key - 1, so
        // key 5 is at index 4 and the stored index picks the same language.
        ui->opt_langcombo->addItem(index.value(QString::number(key)).toString());
    }
    index.endGroup();
    ui->opt_langcombo->setCurrentIndex(language_index);

    ui->keybtn->setStyleSheet(
        QStringLiteral("QPushButton {border-image: url(:/Config/key);}"
                       "QPushButton:pressed {border-image: url(:/Config/keypress);}"));
    ui->note_bgdel->setStyleSheet(kTraceStyle);
    ui->note_logodel->setStyleSheet(kTraceStyle);

    // Unique connections let InitData run again without a click acting twice. Qt can detect
    // duplicates only for member functions, so a lambda could not be used this way.
    connect(ui->okbtn, &QPushButton::clicked, this, qOverload<>(&ConfigDlg::SaveConfigData), Qt::UniqueConnection);
    connect(ui->cancelbtn, &QPushButton::clicked, this, &ConfigDlg::close, Qt::UniqueConnection);
    connect(ui->keybtn, &QPushButton::clicked, this, &ConfigDlg::ShowVirtualKeyboard, Qt::UniqueConnection);
    connect(m_selectDirectory, qOverload<QString>(&SelectDirectory::SetFilePath), this, &ConfigDlg::SetProjectFoloder);
    connect(ui->folder_pathbtn, &QPushButton::clicked, this, &ConfigDlg::ShowDirectoryDlg, Qt::UniqueConnection);
    connect(ui->note_bgslider, &QSlider::valueChanged, this, &ConfigDlg::SetNoteBgTrans, Qt::UniqueConnection);
    connect(ui->note_logoslider, &QSlider::valueChanged, this, &ConfigDlg::SetNoteLogoTrans, Qt::UniqueConnection);
    connect(ui->note_bgdel, &QPushButton::clicked, this, &ConfigDlg::DeleteBgPath, Qt::UniqueConnection);
    connect(ui->note_logodel, &QPushButton::clicked, this, &ConfigDlg::DeleteLogoPath, Qt::UniqueConnection);
    connect(ui->note_bgbtn, &QPushButton::clicked, this, &ConfigDlg::LoadBgImage, Qt::UniqueConnection);
    connect(ui->note_logobtn, &QPushButton::clicked, this, &ConfigDlg::LoadLogoImage, Qt::UniqueConnection);

    // The update page is kept in the form but never offered.
    const int updatePage = ui->tabwidget->indexOf(ui->update);
    if (updatePage >= 0) {
        ui->tabwidget->removeTab(updatePage);
    }
    ui->info_vertxt->hide();
    ui->info_updatebtn->hide();
    ui->tabwidget->setCurrentIndex(0);
}

void ConfigDlg::SetLanguage(QVector<QString>& common, QVector<QString>& config, QVector<QString>& menu) {
    m_commonTexts = &common;
    m_configTexts = &config;
    m_menuTexts = &menu;

    const auto configText = [this](int key) { return listText(m_configTexts, LanguageLists::Config, key); };
    ui->okbtn->setText(listText(m_commonTexts, LanguageLists::Common, 1));
    ui->cancelbtn->setText(listText(m_commonTexts, LanguageLists::Common, 2));
    setWindowTitle(configText(300));

    // Pairs each page with its text key. Tabs are found through their page because positions shift
    // when InitData removes one; a page without a tab is skipped.
    const std::array<std::pair<QWidget*, int>, 5> tabs = {{
        {ui->folder, 301},
        {ui->note, 312},
        {ui->dual, 315},
        {ui->opt, 332},
        {ui->info, 323},
    }};
    for (const auto& [page, key] : tabs) {
        const int tab = ui->tabwidget->indexOf(page);
        if (tab >= 0) {
            ui->tabwidget->setTabText(tab, configText(key));
            ui->tabwidget->setTabToolTip(tab, configText(key));
        }
    }

    ui->folder_group->setTitle(configText(302));
    ui->folder_txt->setText(configText(303));
    ui->note_group->setTitle(configText(313));
    ui->note_colortxt->setText(configText(314));
    ui->note_bgtxt->setText(configText(350));
    ui->dual_group->setTitle(configText(316));
    ui->dual_check->setText(configText(317));
    ui->dual_txt->setText(configText(318));
    ui->opt_group1->setTitle(configText(333));
    ui->opt_clearlabel->setText(configText(334));
    ui->opt_cursorlabel->setText(configText(386));
    ui->opt_group2->setTitle(configText(335));
    ui->opt_toolposlabel->setText(configText(341));
    ui->opt_group3->setTitle(listText(m_menuTexts, LanguageLists::Menu, 817));
    ui->opt_txt->setText(configText(318));

    ui->note_bgtrans_txt->setText(configText(351));
    ui->note_logotxt->setText(configText(352));
    ui->note_logotrans_txt->setText(configText(353));

    // The language file gives the address, which is also the text shown.
    const QString site = configText(381);
    // Both values are filled in by one arg call, so a percent sequence inside the site text is not
    // taken for a placeholder.
    ui->info_website->setText(QStringLiteral("<a href=\"%1/\">%2</a>").arg(site, site));
}

void ConfigDlg::SetConfigData(const ConfigInfomation& config_data) {
    // The whole record is kept, so a field without an input widget, such as version, goes back
    // unchanged when saving.
    m_configData = config_data;

    setPathText(ui->folder_edit, m_configData.proj);
    ui->dual_check->setChecked(m_configData.dual);
    ui->opt_clearcheck->setChecked(m_configData.erase);
    ui->opt_cursorcheck->setChecked(m_configData.cursor);
    ui->opt_toolpos_save->setChecked(m_configData.toolsave);
    ui->opt_langcombo->setCurrentIndex(m_configData.language);

    ui->info_frame->setStyleSheet(QStringLiteral("border-image: url(:/Config/about);"));
    ui->info_verson->setText(QStringLiteral("Version : %1").arg(m_configData.version));

    const int colour = ui->note_colorcombo->findText(m_configData.color, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // An unknown colour gives -1. Selecting that would empty the combo box, so the current choice
    // is kept, and it is what SaveConfigData would then store.
    if (colour >= 0) {
        ui->note_colorcombo->setCurrentIndex(colour);
    }

    ui->note_bgedit->setText(m_configData.bgfile);
    ui->note_logoedit->setText(m_configData.logofile);
    // A changed slider value emits valueChanged, which updates the number beside it through
    // SetNoteBgTrans or SetNoteLogoTrans.
    ui->note_bgslider->setValue(m_configData.bgtrans);
    ui->note_logoslider->setValue(m_configData.logotrans);
}

// Overwrites the record from the widgets without checking the values, then emits it before the
// dialog closes.
void ConfigDlg::SaveConfigData() {
    m_configData.proj = ui->folder_edit->text();
    m_configData.color = ui->note_colorcombo->currentText();
    m_configData.bgfile = ui->note_bgedit->text();
    m_configData.bgtrans = ui->note_bgslider->value();
    m_configData.logofile = ui->note_logoedit->text();
    m_configData.logotrans = ui->note_logoslider->value();
    m_configData.dual = ui->dual_check->isChecked();
    m_configData.erase = ui->opt_clearcheck->isChecked();
    m_configData.cursor = ui->opt_cursorcheck->isChecked();
    m_configData.toolsave = ui->opt_toolpos_save->isChecked();
    m_configData.language = ui->opt_langcombo->currentIndex();

    emit CallSaveConfigData(m_configData);
    close();
}

void ConfigDlg::ShowDirectoryDlg() {
    if (m_selectDirectory != nullptr) {
        // show() returns at once; the chosen folder arrives later through SetFilePath and
        // SetProjectFoloder.
        m_selectDirectory->show();
    }
}

void ConfigDlg::SetProjectFoloder(const QString& path) {
    // Changes only the field; the record takes the path when SaveConfigData runs.
    setPathText(ui->folder_edit, path);
}

void ConfigDlg::LoadBgImage() {
    // Shares its starting place with LoadLogoImage, so a picture chosen for one is where the other
    // begins.
    choosePicture(this, m_imageLocation, ui->note_bgedit);
}

void ConfigDlg::LoadLogoImage() {
    choosePicture(this, m_imageLocation, ui->note_logoedit);
}

void ConfigDlg::DeleteBgPath() {
    // An empty field is how "no picture" is stored: SaveConfigData copies the empty text into
    // bgfile.
    ui->note_bgedit->clear();
}

void ConfigDlg::DeleteLogoPath() {
    ui->note_logoedit->clear();
}

void ConfigDlg::SetNoteBgTrans(int value) {
    // Only the displayed number; the value saved is read from the slider itself.
    ui->note_bgtrans_val->setText(QString::number(value));
}

void ConfigDlg::SetNoteLogoTrans(int value) {
    ui->note_logotrans_val->setText(QString::number(value));
}

void ConfigDlg::ShowVirtualKeyboard() {
    // The dialog opens no keyboard itself and leaves that to whoever is connected to the signal.
    emit CallVirtualKeyboard();
}
